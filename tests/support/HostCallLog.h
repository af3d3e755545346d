#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace vesk::test
{
/** What a plug-in tells its host (parameter changes, display updates), as a listener of the
    processor or of the host's instance receives it: on which thread, and whether the host had
    begun to tear the instance down by then (the test says when with tearingDown). */
struct HostCallLog final : juce::AudioProcessorListener
{
    struct Call
    {
        std::thread::id thread;
        bool duringTeardown;
        int parameterIndex;  // -1 for a display update
    };

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override { note (index); }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override { note (-1); }

    /** The calls so far, leaving none behind. */
    std::vector<Call> take()
    {
        const std::lock_guard<std::mutex> guard (lock);
        return std::exchange (calls, {});
    }

    /** How many of the calls so far came from another thread than this one. */
    static int fromOtherThreads (const std::vector<Call>& list)
    {
        int count = 0;
        for (const auto& call : list)
            count += call.thread != std::this_thread::get_id() ? 1 : 0;
        return count;
    }

    /** The calls for a failure message: what each was and whether it came on this thread. */
    static juce::String describe (const std::vector<Call>& list)
    {
        juce::StringArray lines;
        for (const auto& call : list)
            lines.add (
                (call.parameterIndex < 0 ? juce::String ("display update") : "parameter " + juce::String (call.parameterIndex))
                + (call.thread == std::this_thread::get_id() ? " on this thread" : " on another thread"));
        return lines.joinIntoString ("; ");
    }

    std::atomic<bool> tearingDown { false };

private:
    void note (int parameterIndex)
    {
        const std::lock_guard<std::mutex> guard (lock);
        calls.push_back ({ std::this_thread::get_id(), tearingDown.load(), parameterIndex });
    }

    std::mutex lock;
    std::vector<Call> calls;
};
}  // namespace vesk::test
