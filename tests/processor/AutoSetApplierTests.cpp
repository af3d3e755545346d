/*
 * Tests how the processor takes analyser results from its engine and applies them on the timer.
 * The publish helper plays the audio thread: it writes a result into the engine's ring and
 * advances ringWrite. timerCallback then drains the ring, applies the newest result to the speed,
 * band, focus, attack and sustain parameters, turns autoSet off and records the category.
 * expectApplied checks all of that against one proposal. The later tests run audio through
 * processBlock, or restore saved state, and count how many results were applied.
 */
#include "engine/AutoSetAnalyser.h"
#include "processor/VeskProcessor.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
class AutoSetApplierTest : public ::testing::Test
{
protected:
    VeskProcessor processor;

    // What the audio thread does when the analyser reports.
    void publish (const AutoSetResult& r)
    {
        auto& e = processor.engine;
        // The slot is filled before ringWrite advances, so a reader that stops at ringWrite never
        // reaches a slot not yet written.
        const int w = e.ringWrite.load();
        // The unsigned modulo wraps the ever-growing write count onto the fixed ring.
        e.resultRing[static_cast<unsigned> (w) % TransientEngine::ringSize] = r;
        e.ringWrite.store (w + 1);
    }

    // Reads the raw, unnormalised value, so results compare in their own units.
    float plain (const char* id) { return processor.state.getRawParameterValue (id)->load(); }

    void expectApplied (const AutoSetResult& r)
    {
        // speed and band are whole choices held as floats, so they must match exactly.
        EXPECT_EQ (plain ("speed"), static_cast<float> (r.speed));
        EXPECT_EQ (plain ("band"), static_cast<float> (r.band));
        // Relative tolerance: a focus of 700 allows an error of 0.007.
        EXPECT_NEAR (plain ("focus"), r.focus, r.focus * 1.0e-5f);
        EXPECT_NEAR (plain ("attack"), r.attack, 1.0e-5f);
        EXPECT_NEAR (plain ("sustain"), r.sustain, 1.0e-5f);
        EXPECT_EQ (plain ("autoSet"), 0.0f);
        EXPECT_EQ (processor.currentCategory.load(), r.category);
    }
};

TEST_F (AutoSetApplierTest, AppliesOnlyTheNewestOfTheResultsWaitingAtATick)
{
    // Before any result, the count is 0, the category is -1 and the name is empty.
    processor.timerCallback();  // nothing waiting
    EXPECT_EQ (processor.autoSetAppliedCount.load(), 0);
    EXPECT_EQ (processor.currentCategory.load(), -1);
    EXPECT_EQ (processor.currentCategoryName(), "");

    processor.setBoolParam ("autoSet", true);
    publish (autoSetProposal (3));
    // Two results land between ticks; only the second should be applied, and the count rises by
    // one, not two.
    publish (autoSetProposal (0));  // two within one tick
    processor.timerCallback();

    expectApplied (autoSetProposal (0));
    EXPECT_EQ (processor.autoSetAppliedCount.load(), 1);
    EXPECT_EQ (processor.currentCategoryName(), "KICK");
    // Equal read and write indices show both results were consumed, not just the applied one.
    EXPECT_EQ (processor.engine.ringRead.load(), processor.engine.ringWrite.load());

    processor.timerCallback();  // drained: nothing more
    EXPECT_EQ (processor.autoSetAppliedCount.load(), 1);

    // autoSet was turned off by the first apply, yet a newly published result is still applied at
    // the next tick.
    publish (autoSetProposal (8));
    processor.timerCallback();
    expectApplied (autoSetProposal (8));
    EXPECT_EQ (processor.autoSetAppliedCount.load(), 2);
    EXPECT_EQ (processor.currentCategoryName(), "VOCAL");
}

TEST_F (AutoSetApplierTest, WritesSixSeparateGesturesInOrderEvenForUnchangedValues)
{
    struct Recorder : juce::AudioProcessorParameter::Listener
    {
        juce::StringArray events;
        void parameterValueChanged (int index, float) override { events.add ("value " + juce::String (index)); }
        void parameterGestureChanged (int index, bool starting) override
        {
            events.add ((starting ? "begin " : "end ") + juce::String (index));
        }
    } recorder;

    // The values are already the proposal's: every one is written all the same.
    const auto r = autoSetProposal (9);
    // autoSet is included because the apply writes it too.
    const char* ids[] = { "speed", "band", "focus", "attack", "sustain", "autoSet" };
    for (auto id : ids)
        processor.state.getParameter (id)->addListener (&recorder);
    // Sets each value to what proposal 9 holds, so the tick writes values that do not change.
    for (auto [id, v] :
         { std::pair { "speed", 1.0f }, { "band", 0.0f }, { "focus", 700.0f }, { "attack", 2.0f }, { "sustain", 0.0f } })
    {
        auto* p = processor.state.getParameter (id);
        p->setValueNotifyingHost (p->convertTo0to1 (v));
    }

    // Drops the events from the setup writes, leaving only the tick's.
    recorder.events.clear();
    publish (r);
    processor.timerCallback();
    for (auto id : ids)
        processor.state.getParameter (id)->removeListener (&recorder);

    juce::StringArray expected;
    // Each parameter must get its own begin, value and end, in this order of ids.
    for (auto id : ids)
    {
        const auto index = juce::String (processor.state.getParameter (id)->getParameterIndex());
        expected.add ("begin " + index);
        expected.add ("value " + index);
        expected.add ("end " + index);
    }
    // Joining the events into one string makes a failure print the whole sequence.
    EXPECT_EQ (recorder.events.joinIntoString (","), expected.joinIntoString (","));
    expectApplied (r);
}

TEST_F (AutoSetApplierTest, CategoryNameIsEmptyOutsideTheTable)
{
    // -1, 10 and 1000 fall outside the table and must give empty names.
    for (const auto& [category, name] :
         { std::pair { -1, "" }, { 0, "KICK" }, { 4, "ROOM / OVERHEADS" }, { 9, "FULL MIX" }, { 10, "" }, { 1000, "" } })
    {
        processor.currentCategory.store (category);
        EXPECT_EQ (processor.currentCategoryName(), juce::String (name)) << category;
    }
}

// 3.5 s of a -20 dBFS tone through processBlock, with a timer tick every ~30 ms.
void playTone (VeskProcessor& processor)
{
    // 350 blocks of 480 samples make 168000 samples, which is 3.5 s at 48 kHz.
    juce::AudioBuffer<float> buffer (2, 480);
    juce::MidiBuffer midi;
    int n = 0;
    for (int block = 0; block < 350; ++block)
    {
        for (int i = 0; i < 480; ++i, ++n)
            for (int ch = 0; ch < 2; ++ch)
                buffer.setSample (ch, i, 0.1f * std::sin (0.03f * (float) n));
        processor.processBlock (buffer, midi);
        // Every third block is 1440 samples, which is 30 ms.
        if (block % 3 == 0)
            processor.timerCallback();
    }
    // A last tick applies anything published during the final blocks.
    processor.timerCallback();
}

TEST_F (AutoSetApplierTest, ListensToTheHostBlocksAndAppliesWhatItHears)
{
    processor.setRateAndBufferSizeDetails (48000.0, 480);
    processor.prepareToPlay (48000.0, 480);
    processor.setBoolParam ("autoSet", true);
    playTone (processor);

    // Exactly one result is applied, though the tone lasts seconds and the timer ticks many times.
    EXPECT_EQ (processor.autoSetAppliedCount.load(), 1);
    const int category = processor.currentCategory.load();
    // The category must lie within the 0..9 range of the name table before it is used as a
    // proposal index.
    ASSERT_GE (category, 0);
    ASSERT_LE (category, 9);
    expectApplied (autoSetProposal (category));
    EXPECT_NE (processor.currentCategoryName(), "");
}

TEST_F (AutoSetApplierTest, ARestoredProjectNeverStartsListening)
{
    processor.setBoolParam ("autoSet", true);
    juce::MemoryBlock saved;
    processor.getStateInformation (saved);

    VeskProcessor restored;  // restored before prepareToPlay, as hosts do on loading a project
    restored.setStateInformation (saved.getData(), (int) saved.getSize());
    restored.setRateAndBufferSizeDetails (48000.0, 480);
    restored.prepareToPlay (48000.0, 480);
    playTone (restored);
    EXPECT_EQ (restored.autoSetAppliedCount.load(), 0);
    // A ringWrite of 0 shows the analyser published nothing at all, not only that nothing was
    // applied.
    EXPECT_EQ (restored.engine.ringWrite.load(), 0);
}
}  // namespace
