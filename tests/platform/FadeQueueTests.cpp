/*
 * Tests Platform's fade queue. A parameter change passed to run either runs at once, when no audio
 * is audible, or waits until the audio thread's fader has faded out and acknowledged. The
 * message-thread timer then runs the queued work and marks it applied, and the fader holds silence
 * and fades back in. A fake millisecond clock drives the "audio is flowing" window and the wait
 * limits. Counters on the fader (requested, acknowledged, applied, abandoned) expose each side of
 * the handshake. The last test swaps in the real clock and a real audio thread.
 */
#include "platform/Platform.h"
#include "processor/VeskProcessor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace
{
using kelvor::Platform;

// Global so the plain function pointer handed to setClock can read it; tests move time by
// assigning or adding to it.
double fakeNowMs = 0.0;
double fakeClock() { return fakeNowMs; }

class FadeQueueTest : public ::testing::Test
{
protected:
    // Starts the fake clock well above zero before any block, then prepares at 48 kHz.
    FadeQueueTest()
    {
        fakeNowMs = 10000.0;
        platform.setClock (&fakeClock);
        prepare (48000.0);
    }

    // Restores the real clock so no later test sees this fixture's fake time.
    ~FadeQueueTest() override { platform.setClock (nullptr); }

    void prepare (double sampleRate)
    {
        // Neutral settings without clipper and auto gain pass the signal through, so what the
        // tests see is the fader alone.
        processor.setBoolParam ("clip", false);
        processor.setBoolParam ("autoGain", false);
        processor.setPlayConfigDetails (2, 2, sampleRate, 512);
        processor.prepareToPlay (sampleRate, 512);
    }

    /** One host block of constant 1.0 through the processor; returns channel 0. */
    std::vector<float> audioBlock (int samples = 480, bool bypassed = false)
    {
        juce::AudioBuffer<float> buffer (2, samples);
        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), 1.0f, samples);

        // Bypassed blocks go through processBlockBypassed, which is what turns audio "not flowing"
        // in InaudibleAudioNeverWaits.
        if (bypassed)
            processor.processBlockBypassed (buffer, midi);
        else
            processor.processBlock (buffer, midi);

        return { buffer.getReadPointer (0), buffer.getReadPointer (0) + samples };
    }

    /** Only the platform's audio hook: audio keeps flowing, but no fader answers. */
    void hookOnly (int samples)
    {
        // Calls the platform's hook directly, skipping the processor's fader. Blocks keep
        // arriving, but nobody ever acknowledges a fade.
        juce::AudioBuffer<float> buffer (2, samples);
        platform.processBlock (buffer, midi, false);
    }

    // The action appends its name to `ran`, so tests can assert both whether and in what order
    // queued actions ran.
    std::function<void()> record (const char* name)
    {
        return [this, name] { ran.add (name); };
    }

    VeskProcessor processor;
    // A reference into the processor, so the clock, queue and fader under test belong to the
    // processor that processes the blocks.
    Platform& platform = processor.platform;
    juce::MidiBuffer midi;
    juce::StringArray ran;
};

TEST_F (FadeQueueTest, WithTheHostStoppedAChangeAppliesAtOnce)
{
    // Never a block.
    platform.run (record ("first"), true);
    EXPECT_EQ (ran, juce::StringArray ("first"));
    // requested stays 0: with no audio, no fade was asked of the fader.
    EXPECT_EQ (platform.fader.requested.load(), 0);

    // Blocks of 10 ms: audio counts as flowing for 100 ms after the last one.
    audioBlock (480);
    // 480 samples at 48 kHz is 10 ms; 100.5 ms later the block has fallen out of the flowing
    // window.
    fakeNowMs += 100.5;
    EXPECT_FALSE (platform.isAudioFlowing());
    platform.run (record ("second"), true);
    EXPECT_EQ (ran, juce::StringArray ({ "first", "second" }));
    EXPECT_EQ (platform.fader.requested.load(), 0);
    // 33 ms is the idle timer rate the platform returns to once nothing waits.
    EXPECT_EQ (platform.getTimerInterval(), 33);
}

TEST_F (FadeQueueTest, InaudibleAudioNeverWaits)
{
    struct Case
    {
        const char* name;
        std::function<void()> setUp;
    };

    // Each case makes running audio inaudible in a different way; the change must then run at
    // once.
    const Case cases[] = {
        { "offline rendering", [this] { processor.setNonRealtime (true); } },
        { "bypass on", [this] { processor.state.getParameter ("bypass")->setValueNotifyingHost (1.0f); } },
        { "bypassed blocks", [this] { audioBlock (480, true); } },
    };

    for (const auto& c : cases)
    {
        audioBlock();
        ASSERT_TRUE (platform.isAudioFlowing()) << c.name;
        c.setUp();
        EXPECT_FALSE (platform.isAudioFlowing()) << c.name;

        ran.clear();
        platform.run (record ("load"), true);
        EXPECT_EQ (ran, juce::StringArray ("load")) << c.name;
        EXPECT_EQ (platform.fader.requested.load(), 0) << c.name;

        // Undoes every case's setup so the next case starts from audible audio.
        processor.setNonRealtime (false);
        processor.state.getParameter ("bypass")->setValueNotifyingHost (0.0f);
    }
}

TEST_F (FadeQueueTest, WhileAudioPlaysAChangeWaitsForSilenceThenFadesBackIn)
{
    audioBlock();
    platform.run (record ("load"), true);

    EXPECT_TRUE (ran.isEmpty());
    EXPECT_EQ (platform.fader.requested.load(), 1);
    // While a fade is pending, the timer polls every 2 ms.
    EXPECT_EQ (platform.getTimerInterval(), 2);

    platform.timerCallback();  // nothing acknowledged yet
    EXPECT_TRUE (ran.isEmpty());

    const auto fadingOut = audioBlock (480);  // 241 samples of fade-out, then silence
    EXPECT_LT (fadingOut[0], 1.0f);
    EXPECT_EQ (fadingOut[300], 0.0f);
    // The block that faded out is also the one that acknowledged the request.
    EXPECT_EQ (platform.fader.acknowledged.load(), 1);

    fakeNowMs += 2.0;
    platform.timerCallback();
    EXPECT_EQ (ran, juce::StringArray ("load"));
    EXPECT_EQ (platform.fader.applied.load(), 1);
    // Once the queue is empty, the timer drops back to its 33 ms idle rate.
    EXPECT_EQ (platform.getTimerInterval(), 33);

    // 960 samples of held silence, then 480 of fade-in.
    const auto held = audioBlock (960);
    // 960 samples is 20 ms of hold at 48 kHz, followed by a 10 ms fade-in that reaches exactly 1.0
    // on its last sample.
    EXPECT_EQ (held, std::vector<float> (960, 0.0f));
    const auto fadingIn = audioBlock (480);
    EXPECT_GT (fadingIn[0], 0.0f);
    EXPECT_LT (fadingIn[400], 1.0f);
    EXPECT_EQ (fadingIn[479], 1.0f);
    // After the fade-in, audio passes untouched.
    EXPECT_EQ (audioBlock (64), std::vector<float> (64, 1.0f));
}

TEST_F (FadeQueueTest, AChangeThatAsksForNoFadeRunsAtOnceWhileIdle)
{
    audioBlock();
    platform.run (record ("copy"), false);
    EXPECT_EQ (ran, juce::StringArray ("copy"));
    EXPECT_EQ (platform.fader.requested.load(), 0);
}

TEST_F (FadeQueueTest, ChangesQueuedBehindAWaitingFadeRunInOrderUnderOneFade)
{
    audioBlock();
    platform.run (record ("first load"), true);
    platform.run (record ("second load"), true);
    platform.run (record ("slot copy"), false);  // asks for no fade, still never overtakes

    EXPECT_TRUE (ran.isEmpty());
    EXPECT_EQ (platform.fader.requested.load(), 1);

    audioBlock();
    platform.timerCallback();
    // One drain runs all three in queue order, and one fade covers them all (applied is 1).
    EXPECT_EQ (ran, juce::StringArray ({ "first load", "second load", "slot copy" }));
    EXPECT_EQ (platform.fader.applied.load(), 1);
}

TEST_F (FadeQueueTest, AnActionQueuedWhileTheQueueDrainsRunsInTheSameDrain)
{
    audioBlock();
    platform.run (
        [this]
        {
            ran.add ("outer");
            // Queued while the drain runs, so it lands at the back, after "after", and rides the
            // same fade without requesting another.
            platform.run (record ("inner"), true);
        },
        true);
    platform.run (record ("after"), false);

    audioBlock();
    platform.timerCallback();
    EXPECT_EQ (ran, juce::StringArray ({ "outer", "after", "inner" }));
    EXPECT_EQ (platform.fader.requested.load(), 1);
    EXPECT_EQ (platform.fader.applied.load(), 1);
    EXPECT_EQ (platform.getTimerInterval(), 33);
}

TEST_F (FadeQueueTest, ApplyQueuedRunsEverythingAndReleasesTheFade)
{
    audioBlock();
    platform.run (record ("load"), true);
    // applyQueued runs the queue without waiting for an acknowledgement and releases the pending
    // fade.
    platform.applyQueued();
    EXPECT_EQ (ran, juce::StringArray ("load"));
    EXPECT_EQ (platform.fader.applied.load(), 1);
    EXPECT_EQ (platform.getTimerInterval(), 33);

    // Idle: nothing to run, nothing to release.
    platform.applyQueued();
    EXPECT_EQ (platform.fader.applied.load(), 1);
}

// Expected flowing window and fade wait limit, in milliseconds, for a block size at 44.1 kHz.
struct WindowCase
{
    int blockSamples;
    double flowingWindowMs;
    double waitLimitMs;
};

class FadeWindowTest : public FadeQueueTest, public ::testing::WithParamInterface<WindowCase>
{
};

TEST_P (FadeWindowTest, AudioCountsAsFlowingAndTheWaitEndsAfterTheBlockBasedLimits)
{
    const auto c = GetParam();
    prepare (44100.0);

    // Every time in this test is measured from the same start, the moment of the first hook-only
    // block.
    const double start = fakeNowMs;
    hookOnly (c.blockSamples);
    fakeNowMs = start + c.flowingWindowMs - 0.05;
    EXPECT_TRUE (platform.isAudioFlowing());
    fakeNowMs = start + c.flowingWindowMs + 0.05;
    EXPECT_FALSE (platform.isAudioFlowing());

    // Blocks keep coming but nothing fades (no fader runs): the wait ends at the limit.
    fakeNowMs = start;
    hookOnly (c.blockSamples);
    platform.run (record ("load"), true);
    ASSERT_EQ (platform.fader.requested.load(), 1);

    // A block arrives just before each tick, so audio still counts as flowing; only the wait limit
    // can release the change.
    fakeNowMs = start + c.waitLimitMs - 0.1;
    hookOnly (c.blockSamples);
    platform.timerCallback();
    EXPECT_TRUE (ran.isEmpty());

    fakeNowMs = start + c.waitLimitMs + 0.1;
    hookOnly (c.blockSamples);
    platform.timerCallback();
    EXPECT_EQ (ran, juce::StringArray ("load"));
}

// 2048 samples is 46.44 ms, and four blocks make 185.76. 8192 samples is 185.76 ms, with four
// blocks making 743.04 and three blocks plus 5 ms making 562.28. 64-sample blocks give 100 and
// 200.
INSTANTIATE_TEST_SUITE_P (BlockSizes, FadeWindowTest,
                          ::testing::Values (WindowCase { 2048, 185.76, 200.0 },   // 46.4 ms blocks
                                             WindowCase { 8192, 743.04, 562.28 },  // 185.8 ms blocks
                                             WindowCase { 64, 100.0, 200.0 }));

TEST_F (FadeQueueTest, AudioThatStopsDuringTheWaitLetsTheNextTickApply)
{
    audioBlock();
    platform.run (record ("load"), true);
    platform.timerCallback();
    ASSERT_TRUE (ran.isEmpty());

    fakeNowMs += 150.0;  // no block since: the host stopped
    platform.timerCallback();
    EXPECT_EQ (ran, juce::StringArray ("load"));
}

TEST_F (FadeQueueTest, BypassedBlocksAcknowledgeAndTheNextNormalBlockStartsSilent)
{
    audioBlock();
    platform.run (record ("load"), true);

    audioBlock (480, true);
    EXPECT_EQ (platform.fader.acknowledged.load(), 1);
    // A bypassed block acknowledges at once and drops the gain to 0.
    EXPECT_EQ (platform.fader.gain.load(), 0.0f);

    platform.timerCallback();
    EXPECT_EQ (ran, juce::StringArray ("load"));

    // The fader never faded this request out, so there is no hold: it fades in from silence.
    const auto out = audioBlock (480);
    // Starts near silence and reaches 1.0 only on the last sample of the 480-sample fade-in.
    EXPECT_LT (out[0], 1.0e-4f);
    EXPECT_LT (out[478], 1.0f);
    EXPECT_EQ (out[479], 1.0f);

    // With nothing pending a bypassed block opens the fader fully.
    platform.fader.gain.store (0.3f);
    // With nothing pending, a bypassed block resets the gain to fully open.
    audioBlock (64, true);
    EXPECT_EQ (platform.fader.gain.load(), 1.0f);
}

TEST_F (FadeQueueTest, AMessageThreadThatNeverAppliesSilencesTheOutputForAtMostAQuarterSecond)
{
    audioBlock();
    platform.run (record ("load"), true);

    // The timer never runs: count the silent output samples until the fader gives up.
    int silent = 0;
    // Feeds blocks until the fader gives up on the message thread, with at most 100 blocks as a
    // guard.
    for (int block = 0; block < 100 && platform.fader.abandoned.load() == 0; ++block)
        for (float s : audioBlock (480))
            silent += s == 0.0f ? 1 : 0;

    EXPECT_EQ (platform.fader.abandoned.load(), 1);
    // 12000 samples is 250 ms at 48 kHz; the extra 480 allows for the block in which the limit
    // falls.
    EXPECT_LE (silent, 12000 + 480);
    // After abandoning, the fader holds and fades back in; 960 + 480 samples covers both.
    EXPECT_GT (audioBlock (960 + 480).back(), 0.99f);

    // The late tick still runs the change; the fader does not fade again for it.
    platform.timerCallback();
    EXPECT_EQ (ran, juce::StringArray ("load"));
    EXPECT_EQ (audioBlock (64), std::vector<float> (64, 1.0f));
}

TEST_F (FadeQueueTest, TheHandshakeHoldsUpWithARealAudioThread)
{
    // Real clock and a real second thread: run this under ThreadSanitizer to check the fields.
    platform.setClock (nullptr);

    // `stop` ends the audio loop, and `blocks` proves the audio thread is running before the first
    // change.
    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 };
    std::thread audio (
        [&]
        {
            juce::AudioBuffer<float> buffer (2, 64);
            juce::MidiBuffer events;
            while (! stop.load())
            {
                buffer.clear();
                processor.processBlock (buffer, events);
                blocks.fetch_add (1);
                std::this_thread::yield();
            }
        });

    while (blocks.load() == 0)
        std::this_thread::yield();

    int applied = 0;
    for (int change = 0; change < 20; ++change)
    {
        // `applied` is a plain int because queued actions run on this thread, inside
        // timerCallback.
        platform.run ([&applied] { ++applied; }, true);

        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (10);
        // Ticks until this change has run, or until 10 s pass so a broken handshake fails instead
        // of hanging.
        while (applied <= change && std::chrono::steady_clock::now() < deadline)
        {
            platform.timerCallback();
            std::this_thread::yield();
        }
    }

    stop.store (true);
    audio.join();

    EXPECT_EQ (applied, 20);
    // Every requested fade was applied, none left pending.
    EXPECT_EQ (platform.fader.applied.load(), platform.fader.requested.load());
}
}  // namespace
