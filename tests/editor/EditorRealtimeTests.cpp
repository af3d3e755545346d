// The audio thread while editors open, refresh and close on the message thread: no allocation
// and no lock in processBlock. An executable of its own, since the lock counter replaces the
// pthread lock calls for the whole program.

#include "editor/VeskEditor.h"
#include "processor/VeskProcessor.h"
#include "services/ScratchHome.h"
#include "support/AllocationCounter.h"
#include "support/LockCounter.h"
#include "support/ProcessorSetup.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

TEST (EditorRealtime, AudioNeitherAllocatesNorLocksWhileEditorsOpenAndClose)
{
    vesk::test::ScratchHome home;
    VeskProcessor processor;
    ASSERT_TRUE (vesk::test::prepareProcessor (processor, 2, true));

    std::atomic<bool> stop { false }, started { false };
    std::atomic<std::size_t> allocations { 0 }, locks { 0 };
    std::atomic<int> blocks { 0 };

    std::thread audio (
        [&]
        {
            juce::AudioBuffer<float> buffer (processor.getTotalNumInputChannels(), 512);
            juce::MidiBuffer midi;
            midi.ensureSize (256);
            started = true;

            while (! stop.load())
            {
                vesk::test::ScopedAllocationCounter allocationCounter;
                vesk::test::ScopedLockCounter lockCounter;
                for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
                    juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), 0.25f, 512);
                processor.processBlock (buffer, midi);
                allocations += allocationCounter.count();
                locks += lockCounter.count();
                ++blocks;
            }
        });

    while (! started.load())
        std::this_thread::yield();

    for (int round = 0; round < 6; ++round)
    {
        auto editor = std::make_unique<VeskEditor> (processor);
        for (int tick = 0; tick < 10; ++tick)
            editor->timerCallback();
        editor->getTopBar().onSlot (round % 2);
        editor->applyScale (round % 2 == 0 ? 1.5f : 1.0f, false);
        processor.state.getParameter ("delta")->setValueNotifyingHost (1.0f);
        editor.reset();  // switches delta off in a gesture
        const auto target = blocks.load() + 3;
        while (blocks.load() < target)
            std::this_thread::yield();
    }

    stop = true;
    audio.join();
    EXPECT_GT (blocks.load(), 0);
    EXPECT_EQ (allocations.load(), 0u);
    EXPECT_EQ (locks.load(), 0u);
}
