#include "editor/VeskPanel.h"
#include "processor/VeskProcessor.h"
#include "support/AllocationCounter.h"
#include "support/LockCounter.h"
#include "support/ProcessorSetup.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

// The panel watches the audio side only by polling: with a panel alive, ticking and painting on
// the message thread, the audio thread still neither allocates nor locks.

TEST (PanelRealtime, ProcessBlockStaysLockAndAllocationFreeWithAPanelTicking)
{
    VeskProcessor processor;
    ASSERT_TRUE (vesk::test::prepareProcessor (processor, 2, true, 48000.0, 256));
    processor.state.getParameter ("attack")->setValueNotifyingHost (0.9f);
    processor.state.getParameter ("sustain")->setValueNotifyingHost (0.2f);

    kelvor::ui::VeskPanel panel (processor, [] (const juce::String& id) { return id; });
    panel.setMidiLabels ("attack", { { 7, "sustain" } });

    std::atomic<bool> done { false };
    std::atomic<int> ticks { 0 };
    std::size_t allocations = 0, locks = 0;
    int blocks = 0;

    std::thread audio (
        [&]
        {
            juce::AudioBuffer<float> buffer (processor.getTotalNumInputChannels(), 256);
            juce::MidiBuffer midi;
            midi.ensureSize (64);
            int n = 0;

            // Hits every 50 ms, so the meters have something to publish.
            auto fill = [&]
            {
                for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
                    for (int i = 0; i < 256; ++i)
                        buffer.setSample (ch, i, (n + i) % 2400 < 200 ? 0.8f * std::sin (0.05f * (float) (n + i)) : 0.0f);
                n += 256;
            };

            vesk::test::ScopedAllocationCounter allocationCounter;
            vesk::test::ScopedLockCounter lockCounter;

            for (; blocks < 600; ++blocks)
            {
                // In step with the message thread: a panel tick every 50 blocks at least.
                while (ticks.load() < blocks / 50 + 1)
                    std::this_thread::yield();

                fill();
                processor.processBlock (buffer, midi);
            }

            allocations = allocationCounter.count();
            locks = lockCounter.count();
            done = true;
        });

    // The message thread meanwhile: timer ticks and full paints, as a shown editor does.
    bool sawSignal = false;
    juce::Image frame (juce::Image::RGB, 1320, 420, true);

    while (! done)
    {
        panel.timerCallback();
        sawSignal = sawSignal || std::abs (panel.ladder (0).meter) > 0.1f || std::abs (panel.ladder (1).meter) > 0.1f;
        juce::Graphics g (frame);
        panel.paintEntireComponent (g, true);
        ++ticks;
    }

    audio.join();
    EXPECT_EQ (blocks, 600);
    EXPECT_EQ (allocations, 0u);
    EXPECT_EQ (locks, 0u);
    EXPECT_GE (ticks.load(), 12);
    EXPECT_TRUE (sawSignal);
}
