// What each further plug-in instance costs in memory: its audio path is a fixed set of members
// that no sample rate or block size enlarges, and the heap it holds stays small, with every
// read-only table (the factory presets, the parameter texts) shared by the whole process.

#include "processor/VeskProcessor.h"
#include "support/AllocationCounter.h"
#include "support/MallocCounter.h"
#include "support/ProcessorSetup.h"

#include <gtest/gtest.h>

#include <malloc.h>

#include <memory>
#include <vector>

namespace
{
std::size_t heapInUse()
{
    const auto heap = mallinfo2();
    return heap.uordblks + heap.hblkhd;
}

/** One block of quiet noise through the processor, as a host plays it. */
void playOneBlock (VeskProcessor& processor, int blockSize)
{
    juce::AudioBuffer<float> buffer (processor.getTotalNumInputChannels(), blockSize);
    juce::Random random (3);
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < blockSize; ++i)
            buffer.setSample (ch, i, (random.nextFloat() - 0.5f) * 0.1f);
    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);
}

TEST (InstanceFootprint, PreparingAtAnySampleRateAndBlockSizeAllocatesNothing)
{
    // The engine's buffers are members sized for its own 256-sample chunks: no rate and no block
    // size makes an instance bigger, and preparing it never reaches for the heap.
    struct Case
    {
        double sampleRate;
        int blockSize;
    };
    const Case cases[] = { { 22050.0, 32 }, { 44100.0, 64 }, { 48000.0, 512 }, { 96000.0, 2048 }, { 192000.0, 8192 } };

    VeskProcessor processor;
    ASSERT_TRUE (vesk::test::prepareProcessor (processor, 2, true));
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.sampleRate << " Hz, " << c.blockSize << " samples");
        processor.setRateAndBufferSizeDetails (c.sampleRate, c.blockSize);

        std::size_t allocations = 0;
        {
            vesk::test::ScopedAllocationCounter counter;
            processor.prepareToPlay (c.sampleRate, c.blockSize);
            allocations = counter.count();
        }
        EXPECT_EQ (allocations, 0u);
        playOneBlock (processor, c.blockSize);
    }
}

TEST (InstanceFootprint, EachFurtherInstanceHoldsOnlyItsAudioAndItsState)
{
    if (! vesk::test::ScopedMallocCounter::isAvailable())
        GTEST_SKIP() << "the sanitizers keep the heap's figures to themselves";

    // The first instance also builds what the process shares (the factory table, the timer
    // thread): only the instances after it count.
    auto makeInstance = []
    {
        auto processor = std::make_unique<VeskProcessor>();
        EXPECT_TRUE (vesk::test::prepareProcessor (*processor, 2, true, 192000.0, 8192));
        playOneBlock (*processor, 8192);
        juce::MemoryBlock state;
        processor->getStateInformation (state);
        processor->setStateInformation (state.getData(), (int) state.getSize());  // a project reopened
        return processor;
    };
    std::vector<std::unique_ptr<VeskProcessor>> instances;
    instances.push_back (makeInstance());

    constexpr int further = 4;
    const auto before = heapInUse();
    for (int i = 0; i < further; ++i)
        instances.push_back (makeInstance());
    const auto perInstance = (heapInUse() - before) / further;

    // About 53 kB today: the processor object with its engine (about 21 kB), the 18 parameters
    // and their value tree, the platform and the restored state it keeps as the base of the next
    // save. A copy of the factory table per instance would add some 40 kB, audio buffers sized
    // for this rate and block size far more.
    EXPECT_LT (perInstance, 80u * 1024u);
    RecordProperty ("heapBytesPerInstance", std::to_string (perInstance));
}
}  // namespace
