/*
 * Tests the transition fader that silences audio around a state change. Once requested runs ahead
 * of applied, process scales every channel by a gain that falls along a raised-cosine curve. The
 * gain stays at zero until the platform applies, then stays there for a hold of holdMs before
 * fading back to 1. FaderRig feeds a constant 1.0, so the output is the gain itself. Its raise and
 * apply bump the two counters the way the message thread and the platform would. The tests read
 * back acknowledged, holdSamples, abandoned and silentSamples to check each stage at several
 * sample rates.
 */
#include "engine/TransitionFader.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace
{
// The hold after silence, which the timeline cases expect to be 960 samples at 48 kHz and 882 at
// 44.1 kHz.
constexpr double holdMs = 20.0;

/** A fader with a two-channel signal of constant 1.0, so the output is the fade level itself. */
struct FaderRig
{
    explicit FaderRig (double rate) : sampleRate (rate) {}

    TransitionFader fader;
    double sampleRate;

    /** Runs one block; returns channel 0's output. */
    std::vector<float> block (int n)
    {
        // Both channels start at 1.0, so after process each sample equals the gain applied to it.
        std::vector<float> left (static_cast<size_t> (n), 1.0f), right (static_cast<size_t> (n), 1.0f);
        float* channels[] = { left.data(), right.data() };
        fader.process (channels, 2, n, sampleRate, holdMs);
        // Every channel must get the same gain, so the two outputs must match sample for sample.
        EXPECT_EQ (left, right);
        return left;
    }

    float gainAfterOneSample()
    {
        block (1);
        // The gain left in the fader after that one sample, which the loops below step through one
        // sample at a time.
        return fader.gain.load();
    }

    /** One-sample blocks until the gain is at the level; returns how many it took (or -1). */
    int samplesUntilGain (float level, int limit = 100000)
    {
        // Stops only when the gain equals the level exactly, so a fade must land on 0.0f or 1.0f
        // rather than near it; the limit stops a fader that never arrives from looping for ever.
        for (int n = 1; n <= limit; ++n)
            if (gainAfterOneSample() == level)
                return n;

        return -1;
    }

    // A request counts as pending while requested is ahead of applied, so raising it starts a
    // fade-out.
    void raise() { fader.requested.fetch_add (1); }
    // Marks every request raised so far as applied, which ends the wait at silence.
    void apply() { fader.applied.store (fader.requested.load()); }
};

// Expected lengths in samples for one rate: one-sample blocks until the gain is 0, the hold, and
// the fade-in including its first sample.
struct TimelineCase
{
    double sampleRate;
    int fadeOutSamples;
    int holdSamples;
    int fadeInSamples;
};

class FaderTimeline : public ::testing::TestWithParam<TimelineCase>
{
};

TEST_P (FaderTimeline, FadesOutHoldsThenFadesInWithTheExpectedLengths)
{
    const auto c = GetParam();
    FaderRig rig (c.sampleRate);

    rig.raise();
    // Reaching silence acknowledges the request and fixes the hold length from holdMs and the
    // rate.
    EXPECT_EQ (rig.samplesUntilGain (0.0f), c.fadeOutSamples);
    EXPECT_EQ (rig.fader.acknowledged.load(), 1);
    EXPECT_EQ (rig.fader.holdSamples.load(), c.holdSamples);

    // Silent until the platform applies, however long that takes (well within the give-up time).
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ (rig.block (16), std::vector<float> (16, 0.0f));

    rig.apply();
    int held = 0;
    // Each pass runs one sample, and the loop ends on the first non-zero gain. That sample is the
    // first of the fade-in, so held counts the hold alone.
    while (rig.gainAfterOneSample() == 0.0f)
        ++held;

    EXPECT_EQ (held, c.holdSamples);
    EXPECT_EQ (rig.samplesUntilGain (1.0f) + 1, c.fadeInSamples);  // the first fade-in sample was taken above
    // A completed transition records no abandon and leaves the silence count at zero.
    EXPECT_EQ (rig.fader.abandoned.load(), 0);
    EXPECT_EQ (rig.fader.silentSamples.load(), 0);
}

// 48 kHz gives 241, 960 and 480 samples; 44.1 kHz gives 221, 882 and 441, so the hold is 20 ms and
// the fade-in 10 ms at either rate.
INSTANTIATE_TEST_SUITE_P (SampleRates, FaderTimeline,
                          ::testing::Values (TimelineCase { 48000.0, 241, 960, 480 }, TimelineCase { 44100.0, 221, 882, 441 },
                                             TimelineCase { 0.0, 221, 882, 441 },  // treated as 44100
                                             TimelineCase { -1.0, 221, 882, 441 }));

TEST (TransitionFader, PassesAudioBitIdenticalWithNoRequest)
{
    TransitionFader fader;
    std::mt19937 random (7);
    std::uniform_real_distribution<float> noise (-2.0f, 2.0f);

    std::vector<float> left (512), right (512);
    for (size_t i = 0; i < left.size(); ++i)
    {
        left[i] = noise (random);
        right[i] = noise (random);
    }
    // A denormal and a NaN check that pass-through keeps exact bit patterns; memcmp is used
    // because NaN never compares equal to itself.
    left[3] = std::numeric_limits<float>::denorm_min();
    right[5] = std::numeric_limits<float>::quiet_NaN();
    const auto leftIn = left, rightIn = right;

    float* channels[] = { left.data(), right.data() };
    fader.process (channels, 2, 512, 48000.0, holdMs);

    EXPECT_EQ (std::memcmp (left.data(), leftIn.data(), left.size() * sizeof (float)), 0);
    EXPECT_EQ (std::memcmp (right.data(), rightIn.data(), right.size() * sizeof (float)), 0);
}

TEST (TransitionFader, ACompletedTransitionEndsInBitIdenticalPassThrough)
{
    FaderRig rig (48000.0);
    rig.raise();
    rig.block (512);
    rig.apply();
    for (int i = 0; i < 8; ++i)
        rig.block (512);

    // 512 samples cover the 241-sample fade-out, and 8 × 512 cover the 960-sample hold and the
    // 480-sample fade-in, so the gain must be exactly 1 again.
    ASSERT_EQ (rig.fader.gain.load(), 1.0f);
    EXPECT_EQ (rig.block (64), std::vector<float> (64, 1.0f));
}

TEST (TransitionFader, FadesAreRaisedCosineCurvesWithoutSteps)
{
    FaderRig rig (48000.0);
    rig.raise();
    const auto out = rig.block (300);

    // Raised cosine of the linear position; the steepest slope is pi/2 per unit of position.
    const float maxStep = 1.5708f / 240.0f + 1.0e-6f;
    // Starting from 1, the gain before the fade, lets the first sample's drop be checked too;
    // maxStep is the pi/2 slope times the 1/240 position step, plus float tolerance.
    float previous = 1.0f;
    for (size_t i = 0; i < out.size(); ++i)
    {
        // Position after sample i, clamped at 0, so samples past the 240-sample fade are expected
        // to stay silent.
        const float position = std::max (1.0f - static_cast<float> (i + 1) / 240.0f, 0.0f);
        EXPECT_NEAR (out[i], 0.5f - 0.5f * std::cos (3.14159265f * position), 2.0e-5f) << i;
        EXPECT_LE (out[i], previous) << i;
        EXPECT_LE (previous - out[i], maxStep) << i;
        previous = out[i];
    }
}

TEST (TransitionFader, GivesUpAfterAQuarterSecondOfSilenceAndFadesBackIn)
{
    FaderRig rig (48000.0);
    rig.raise();

    constexpr int blockSize = 64;
    int silentBlocks = 0;
    int blocks = 0;
    bool reachedSilence = false;

    // The block cap ends the loop if the fader never gives up, so a failure is reported instead of
    // hanging.
    while (rig.fader.abandoned.load() == 0 && blocks < 1000)
    {
        const auto out = rig.block (blockSize);
        ++blocks;
        // A gain of 0 after a block marks silence; from then on, every block must end silent until
        // the fader abandons.
        if (rig.fader.gain.load() == 0.0f)
        {
            reachedSilence = true;
            ++silentBlocks;
        }
        if (reachedSilence)
        {
            EXPECT_EQ (out.back(), 0.0f);
        }
    }

    EXPECT_EQ (rig.fader.abandoned.load(), 1);
    // The count passes 0.25 s (12000 samples) in the 188th silent block.
    EXPECT_EQ (silentBlocks, 188);
    // Giving up clears the silence count, as a completed transition does.
    EXPECT_EQ (rig.fader.silentSamples.load(), 0);

    // Not pending any more: the 20 ms hold, then the 10 ms fade-in, and no second fade-out.
    int held = 0;
    while (rig.gainAfterOneSample() == 0.0f)
        ++held;
    EXPECT_EQ (held, 960);
    EXPECT_EQ (rig.samplesUntilGain (1.0f) + 1, 480);
    EXPECT_EQ (rig.block (64), std::vector<float> (64, 1.0f));
}

TEST (TransitionFader, ANewRequestDuringTheFadeInReversesWithoutAJump)
{
    FaderRig rig (48000.0);
    rig.raise();
    rig.block (512);
    rig.apply();
    // 960 + 240 runs through the hold and half of the 480-sample fade-in, where the raised cosine
    // is near 0.5.
    rig.block (960 + 240);  // the hold, then half of the fade-in
    const float reached = rig.fader.gain.load();
    ASSERT_NEAR (reached, 0.5f, 0.01f);

    rig.raise();
    // The reversed fade must fall by 1/240 per sample from the gain it reached, which is the
    // fade-out rate at 48 kHz, with no jump on its first sample.
    const float outStep = static_cast<float> (1.0 / 240.0);
    float previous = reached;
    for (int i = 0; i < 200; ++i)
    {
        const float g = rig.gainAfterOneSample();
        if (g == 0.0f)
            break;
        EXPECT_NEAR (previous - g, outStep, 1.0e-6f) << i;
        previous = g;
    }
    EXPECT_EQ (rig.fader.gain.load(), 0.0f);
}

TEST (TransitionFader, ARequestAppliedBeforeSilenceFadesInAtOnceWithoutAHold)
{
    FaderRig rig (48000.0);
    rig.raise();
    // 120 samples is half of the 240-sample fade-out, so the gain is still above 0.
    rig.block (120);
    const float reached = rig.fader.gain.load();
    ASSERT_GT (reached, 0.0f);

    rig.apply();
    EXPECT_GT (rig.gainAfterOneSample(), reached);
    EXPECT_EQ (rig.fader.acknowledged.load(), 0);  // never silent, never acknowledged
}

TEST (TransitionFader, ARequestDuringTheHoldKeepsTheOutputSilentUntilItIsApplied)
{
    FaderRig rig (48000.0);
    rig.raise();
    rig.block (512);
    rig.apply();
    rig.block (500);  // inside the 960-sample hold
    ASSERT_EQ (rig.fader.gain.load(), 0.0f);

    rig.raise();
    for (int i = 0; i < 50; ++i)
        ASSERT_EQ (rig.block (64), std::vector<float> (64, 0.0f)) << i;
    // The second request is acknowledged at once because the output is already silent.
    EXPECT_EQ (rig.fader.acknowledged.load(), 2);

    rig.apply();
    int held = 0;
    while (rig.gainAfterOneSample() == 0.0f)
        ++held;
    EXPECT_EQ (held, 960);  // a full hold again, not the remainder of the first one
}

TEST (TransitionFader, NegativeHoldCountsAsNone)
{
    TransitionFader fader;
    fader.requested.store (1);
    std::vector<float> samples (512, 1.0f);
    float* channels[] = { samples.data() };
    // One channel with a hold of -5 ms; reaching silence must set a hold of 0 samples.
    fader.process (channels, 1, 512, 48000.0, -5.0);
    EXPECT_EQ (fader.holdSamples.load(), 0);

    fader.applied.store (1);
    // With no hold, the first sample after apply already starts the fade-in.
    fader.process (channels, 1, 1, 48000.0, -5.0);
    EXPECT_GT (fader.gain.load(), 0.0f);
}

TEST (TransitionFader, WorksFromTheBlockSnapshotWhenOneWasTaken)
{
    TransitionFader fader;
    std::vector<float> samples (64, 1.0f);
    float* channels[] = { samples.data() };

    // The message thread raised a request after the block started: this block still passes.
    fader.requested.store (1);
    fader.blockRequested.store (0);
    fader.blockApplied.store (0);
    // The snapshot says nothing was requested when the block began, so this block follows it
    // rather than the live requested value. Process then marks the snapshot as used.
    fader.blockSnapshotValid.store (true);
    fader.process (channels, 1, 64, 48000.0, holdMs);
    EXPECT_EQ (samples, std::vector<float> (64, 1.0f));
    EXPECT_FALSE (fader.blockSnapshotValid.load());

    // Without a fresh snapshot the live fields count.
    fader.process (channels, 1, 64, 48000.0, holdMs);
    EXPECT_LT (fader.gain.load(), 1.0f);
}

TEST (TransitionFader, NeverAllocates)
{
    TransitionFader fader;
    std::vector<float> left (256, 0.5f), right (256, 0.5f);
    float* channels[] = { left.data(), right.data() };

    std::size_t allocations = 0;
    {
        // Only calls made inside this scope are counted.
        vesk::test::ScopedAllocationCounter counter;
        fader.requested.store (1);
        // 4 × 256 samples pass the 241-sample fade-out, and 10 × 256 pass the hold and fade-in, so
        // every stage runs under the counter.
        for (int i = 0; i < 4; ++i)
            fader.process (channels, 2, 256, 48000.0, holdMs);
        fader.applied.store (1);
        for (int i = 0; i < 10; ++i)
            fader.process (channels, 2, 256, 48000.0, holdMs);
        allocations = counter.count();
    }
    EXPECT_EQ (allocations, 0u);
    EXPECT_EQ (fader.gain.load(), 1.0f);
}
}  // namespace
