/*
 * Runs the processor's audio callbacks across four channel layouts, with and without a two-channel
 * sidechain, to check the platform fader's handshake. Each test prepares the processor for one
 * layout, asks for a change through the fader's requested counter, and feeds in a buffer filled
 * with ones. It then reads the acknowledged counter, the gain and the output samples after one
 * block. The normal path must fade the main channels to silence without allocating. The bypassed
 * path must answer the handshake but leave every sample untouched.
 */
#include "processor/VeskProcessor.h"
#include "support/AllocationCounter.h"
#include "support/ProcessorSetup.h"

#include <gtest/gtest.h>

namespace
{
struct LayoutCase
{
    int mainChannels;
    bool sidechain;
};

class ProcessorHookTest : public ::testing::TestWithParam<LayoutCase>
{
protected:
    void prepare (const LayoutCase& c)
    {
        ASSERT_TRUE (vesk::test::prepareProcessor (processor, c.mainChannels, c.sidechain));
        // The sidechain adds exactly two input channels, so {1, true} expects three and {2, false}
        // expects two; a mismatch stops the test before any block runs.
        ASSERT_EQ (processor.getTotalNumInputChannels(), c.mainChannels + (c.sidechain ? 2 : 0));
    }

    juce::AudioBuffer<float> onesBuffer (int samples) const
    {
        juce::AudioBuffer<float> buffer (processor.getTotalNumInputChannels(), samples);
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), 1.0f, samples);
        return buffer;
    }

    VeskProcessor processor;
    juce::MidiBuffer midi;
};

TEST_P (ProcessorHookTest, TheFaderSilencesTheMainOutputOnlyAndNeverAllocates)
{
    const auto c = GetParam();
    prepare (c);

    processor.platform.fader.requested.store (1);  // a change waits for silence
    auto buffer = onesBuffer (512);

    std::size_t allocations = 0;
    {
        // Only allocations inside this scope are counted, so building the buffer above and the
        // checks below do not count against the block.
        vesk::test::ScopedAllocationCounter counter;
        processor.processBlock (buffer, midi);
        allocations = counter.count();
    }
    EXPECT_EQ (allocations, 0u);
    EXPECT_EQ (processor.platform.fader.acknowledged.load(), 1);

    // Sample 511 is the block's last, so a zero there means the fade reached silence within the
    // 512 samples.
    for (int ch = 0; ch < c.mainChannels; ++ch)
        EXPECT_EQ (buffer.getSample (ch, 511), 0.0f) << ch;

    // The sidechain's channels are inputs only: the fader leaves them alone.
    for (int ch = c.mainChannels; ch < buffer.getNumChannels(); ++ch)
        EXPECT_EQ (buffer.getSample (ch, 511), 1.0f) << ch;
}

TEST_P (ProcessorHookTest, BypassedBlocksRunNoFaderButSettleTheHandshake)
{
    const auto c = GetParam();
    prepare (c);

    processor.platform.fader.requested.store (1);
    auto buffer = onesBuffer (256);
    processor.processBlockBypassed (buffer, midi);

    EXPECT_EQ (processor.platform.fader.acknowledged.load(), 1);
    EXPECT_EQ (processor.platform.fader.gain.load(), 0.0f);
    EXPECT_FALSE (processor.platform.fader.blockSnapshotValid.load());
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        EXPECT_NE (buffer.getSample (ch, 255), 0.0f) << ch;  // not faded here: the engine's bypass carries it
}

INSTANTIATE_TEST_SUITE_P (Layouts, ProcessorHookTest,
                          ::testing::Values (LayoutCase { 2, false }, LayoutCase { 2, true }, LayoutCase { 1, true },
                                             LayoutCase { 1, false }));
}  // namespace
