#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

namespace tola::clap
{
/** One change the plug-in itself made to a parameter, on its way to the host. */
struct ParameterEvent
{
    enum class Kind : std::uint8_t
    {
        gestureBegin,
        value,
        gestureEnd
    };

    Kind kind = Kind::value;
    int index = 0;       // the parameter's index in the processor
    float value = 0.0f;  // normalised; only for Kind::value
};

/** Bounded lock-free queue of plug-in parameter events. Any number of threads may push at
    once (the message thread, a state restore, the audio thread); one thread at a time pops:
    the audio thread in process, or the main thread in flush while the plug-in is inactive.
    It never allocates after construction; a push into a full queue drops the event. */
class ParameterEventQueue
{
public:
    static constexpr std::size_t capacity = 1024;  // power of two

    ParameterEventQueue() noexcept;

    /** False when the queue is full (the event is dropped). */
    bool push (const ParameterEvent& event) noexcept;

    /** False when the queue is empty. */
    bool pop (ParameterEvent& event) noexcept;

private:
    struct Cell
    {
        std::atomic<std::size_t> sequence { 0 };
        ParameterEvent event;
    };

    static constexpr std::size_t mask = capacity - 1;
    static_assert ((capacity & mask) == 0, "capacity must be a power of two");

    std::array<Cell, capacity> cells;
    alignas (64) std::atomic<std::size_t> enqueuePosition { 0 };
    alignas (64) std::atomic<std::size_t> dequeuePosition { 0 };
};
}  // namespace tola::clap
