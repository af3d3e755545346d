#pragma once

#include <atomic>
#include <cstdint>

/** The click-free change handshake shared by the platform (message thread) and the audio thread.

    The platform raises a fade request by counting `requested` up; the audio side fades the output
    out over 5 ms, reports silence through `acknowledged`, keeps it silent until the platform has
    applied the change (`applied`), holds the silence a little longer so the engine's ramps settle,
    and fades back in over 10 ms. A message thread that never answers is given up on after 0.25 s
    of silence (`abandoned`).

    Both threads touch the fields, so each is an atomic used with relaxed ordering: nothing else is
    published through them, and on x86-64 these are the same plain loads and stores. Counters only
    count up and are compared for equality, so wrapping is harmless. */
struct TransitionFader
{
    static constexpr auto relaxed = std::memory_order_relaxed;

    std::atomic<std::int32_t> requested { 0 };      // message thread: latest fade request
    std::atomic<std::int32_t> applied { 0 };        // message thread: latest request whose change is applied
    std::atomic<std::int32_t> acknowledged { 0 };   // audio thread: latest request that reached silence
    std::atomic<float> gain { 1.0f };               // audio thread: 0 silent .. 1 full level
    std::atomic<std::int32_t> abandoned { 0 };      // audio thread: latest request given up on
    std::atomic<std::int64_t> silentSamples { 0 };  // audio thread: samples held silent while waiting
    std::atomic<std::int32_t> holdSamples { 0 };    // audio thread: silent samples still to hold

    // Taken by the platform's audio hook at the start of a normal block, so the whole block
    // works from one view of the request even if the message thread moves on meanwhile.
    std::atomic<std::int32_t> blockRequested { 0 };
    std::atomic<std::int32_t> blockApplied { 0 };
    std::atomic<bool> blockSnapshotValid { false };

    static constexpr double fadeOutSeconds = 0.005;
    static constexpr double fadeInSeconds = 0.010;
    static constexpr double giveUpSeconds = 0.25;
    static constexpr double fallbackSampleRate = 44100.0;

    /** Audio thread: fades the channels in place. No lock, no allocation. */
    void process (float* const* channels, int numChannels, int numSamples, double sampleRate, double holdMs) noexcept;
};

static_assert (std::atomic<std::int64_t>::is_always_lock_free && std::atomic<float>::is_always_lock_free
                   && std::atomic<std::int32_t>::is_always_lock_free && std::atomic<bool>::is_always_lock_free,
               "the audio thread must never wait on the fader's fields");
