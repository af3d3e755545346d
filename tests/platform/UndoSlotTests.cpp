/*
 * Tests the platform's undo history and its A/B slots against a processor the fixture prepares.
 * Each knob drag is wrapped in a change gesture, so it becomes a single undo step that never
 * fades. Preset loads, switches to a filled slot, and the undos and redos of those steps raise a
 * fade request, counted through platform.fader.requested. The tests check their effect after
 * finishFade. A BroadcastCounter registered on the platform's change broadcaster lets tests see
 * whether an action announced a change once pending messages are dispatched.
 */
#include "platform/Platform.h"
#include "platform/UserPresetStore.h"
#include "PlatformFixture.h"
#include "processor/VeskProcessor.h"
#include "services/ScratchHome.h"

#include <gtest/gtest.h>

namespace
{
using namespace kelvor;
using vesk::test::ScratchHome;

using vesk::test::fakeNowMs;

struct BroadcastCounter : juce::ChangeListener
{
    int count = 0;
    // Counts each change message delivered; the count only moves when messages are dispatched.
    void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }
};

class UndoSlotTest : public vesk::test::PlatformFixture
{
protected:
    UndoSlotTest()
    {
        prepare();
        platform.changeBroadcaster.addChangeListener (&broadcasts);
    }

    // Unregisters before the counter member is destroyed, so the broadcaster keeps no pointer to
    // it.
    ~UndoSlotTest() override { platform.changeBroadcaster.removeChangeListener (&broadcasts); }

    /** One knob drag: a gesture around a few moves, as the panel sends it. */
    void drag (const char* id, std::initializer_list<float> plainValues)
    {
        auto* p = processor.state.getParameter (id);
        p->beginChangeGesture();
        for (float v : plainValues)
            p->setValueNotifyingHost (p->convertTo0to1 (v));
        p->endChangeGesture();
    }

    // The tests compare this counter before and after an action to tell whether it asked for a
    // fade.
    int fadesRequested() const { return platform.fader.requested.load(); }

    int broadcastsSoFar()
    {
        // Change messages are delivered asynchronously; dispatching them here makes the count
        // include every message sent so far.
        platform.changeBroadcaster.dispatchPendingMessages();
        return broadcasts.count;
    }

    BroadcastCounter broadcasts;
};

//==============================================================================
TEST_F (UndoSlotTest, UndoWithoutHistoryDoesNothing)
{
    audioFlows();
    EXPECT_FALSE (platform.canUndo());
    EXPECT_FALSE (platform.canRedo());

    platform.undo();
    platform.redo();
    // With nothing to undo or redo, no fade is requested and the identity stays on Default.
    EXPECT_EQ (fadesRequested(), 0);
    EXPECT_EQ (id(), (PresetIdentity { "Default", PresetBank::factory, 0 }));
}

TEST_F (UndoSlotTest, UndoingAndRedoingALoadFadesAndBringsTheIdentityBack)
{
    drag ("output", { 1.0f, 2.0f });
    ASSERT_TRUE (platform.loadFactoryPreset ("Room Tame"));

    audioFlows();
    platform.undo();
    EXPECT_EQ (fadesRequested(), 1);
    EXPECT_EQ (id().name, "Room Tame");  // waits for silence

    finishFade();
    EXPECT_EQ (id(), (PresetIdentity { "Default", PresetBank::factory, 0 }));
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    // The undo restores the values from before the load: Default's sustain and the output set by
    // the earlier drag.
    EXPECT_FLOAT_EQ (value ("sustain"), 0.0f);
    EXPECT_FLOAT_EQ (value ("output"), 2.0f);
    EXPECT_TRUE (platform.canRedo());

    platform.redo();
    EXPECT_EQ (fadesRequested(), 2);
    finishFade();
    EXPECT_EQ (id().name, "Room Tame");
    // The redo brings back Room Tame's program 20 and its values, including its output of 0.
    EXPECT_EQ (processor.getCurrentProgram(), 20);
    EXPECT_FLOAT_EQ (value ("sustain"), -9.0f);
    EXPECT_FLOAT_EQ (value ("output"), 0.0f);
    EXPECT_FALSE (platform.canRedo());

    // Back past the load to the knob drag: that step does not fade.
    platform.undo();
    finishFade();
    // The previous undo returned to Default, which was fade 3; this one reverts the drag, a knob
    // step, so the count stays at 3.
    platform.undo();
    EXPECT_EQ (fadesRequested(), 3);
    EXPECT_FLOAT_EQ (value ("output"), 0.0f);
    EXPECT_FALSE (platform.canUndo());
}

TEST_F (UndoSlotTest, EachKnobDragIsOneStepAndANewChangeDropsTheRedo)
{
    drag ("attack", { 1.0f, 2.0f, 3.0f });
    drag ("attack", { 4.0f, 5.0f });
    drag ("mix", { 50.0f });

    audioFlows();
    platform.undo();
    // The last drag is undone first; attack keeps 5, the end of the second drag, because each drag
    // is its own step.
    EXPECT_FLOAT_EQ (value ("mix"), 100.0f);
    EXPECT_FLOAT_EQ (value ("attack"), 5.0f);
    platform.undo();
    EXPECT_FLOAT_EQ (value ("attack"), 3.0f);
    EXPECT_EQ (fadesRequested(), 0);  // knob steps never fade

    EXPECT_TRUE (platform.canRedo());
    drag ("sustain", { -2.0f });
    // A new change made after undos clears the redo steps.
    EXPECT_FALSE (platform.canRedo());

    platform.undo();
    EXPECT_FLOAT_EQ (value ("sustain"), 0.0f);
    EXPECT_FLOAT_EQ (value ("attack"), 3.0f);
}

TEST_F (UndoSlotTest, SyncingWritesOnlyValuesThatReallyDiffer)
{
    auto attack = processor.state.state.getChildWithProperty ("id", "attack");
    ASSERT_TRUE (attack.isValid());

    // A stored text within float rounding of the parameter stays as it is...
    attack.setProperty ("value", "-3.0000002", nullptr);
    EXPECT_FLOAT_EQ (value ("attack"), -3.0f);
    // -3.0000002 rounds to the parameter's -3, so syncing keeps the stored text.
    platform.syncStateToParameters();
    EXPECT_EQ (attack.getProperty ("value"), juce::var ("-3.0000002"));

    // ...one the parameter could not take is replaced by what it holds.
    attack.setProperty ("value", 40.0, nullptr);
    // 40 is more than attack can hold; the parameter reads 15, and syncing writes that back.
    EXPECT_FLOAT_EQ (value ("attack"), 15.0f);
    platform.syncStateToParameters();
    EXPECT_FLOAT_EQ (static_cast<float> (attack.getProperty ("value")), 15.0f);

    EXPECT_FALSE (platform.canUndo());  // never recorded
}

//==============================================================================
TEST_F (UndoSlotTest, AFirstVisitToSlotBCopiesTheCurrentSettingsWithoutAFade)
{
    drag ("attack", { 4.0f });
    audioFlows();
    const int broadcastsBefore = broadcastsSoFar();

    // The first visit to B copies A's settings into it, so no value changes and no fade is
    // requested.
    platform.selectSlot (1);
    EXPECT_EQ (fadesRequested(), 0);
    EXPECT_EQ (id(), (PresetIdentity { "Default", PresetBank::factory, 1 }));
    EXPECT_FLOAT_EQ (value ("attack"), 4.0f);
    // From B, the copy action goes the other way.
    EXPECT_EQ (platform.copyLabel(), juce::String (juce::CharPointer_UTF8 ("B \xe2\x86\x92 A")));
    EXPECT_GT (broadcastsSoFar(), broadcastsBefore);

    // One step holding only the slot change.
    EXPECT_EQ (processor.undoManager.getUndoDescription(), "A/B: B");
    platform.undo();
    EXPECT_EQ (fadesRequested(), 1);
    finishFade();
    EXPECT_EQ (id().slot, 0);
    EXPECT_FLOAT_EQ (value ("attack"), 4.0f);
}

TEST_F (UndoSlotTest, SwitchingBetweenFilledSlotsFadesAndRestoresValuesAndNames)
{
    ASSERT_TRUE (platform.loadFactoryPreset ("Room Tame"));
    platform.selectSlot (1);
    ASSERT_TRUE (platform.loadFactoryPreset ("Kick In Punch"));
    const float kickSustain = value ("sustain");
    drag ("mix", { 80.0f });

    audioFlows();
    platform.selectSlot (0);
    EXPECT_EQ (fadesRequested(), 1);
    finishFade();
    EXPECT_EQ (id(), (PresetIdentity { "Room Tame", PresetBank::factory, 0 }));
    EXPECT_FLOAT_EQ (value ("sustain"), -9.0f);
    // Mix is back at 100 because the drag to 80 was made in slot B.
    EXPECT_FLOAT_EQ (value ("mix"), 100.0f);
    EXPECT_EQ (processor.getCurrentProgram(), 20);
    // Each switch is recorded as one step named after the selected slot.
    EXPECT_EQ (processor.undoManager.getUndoDescription(), "A/B: A");

    platform.selectSlot (1);
    finishFade();
    EXPECT_EQ (id(), (PresetIdentity { "Kick In Punch", PresetBank::factory, 1 }));
    EXPECT_FLOAT_EQ (value ("mix"), 80.0f);
    EXPECT_FLOAT_EQ (value ("sustain"), kickSustain);

    // Selecting the active slot does nothing; other numbers are clamped.
    const int fades = fadesRequested();
    platform.selectSlot (1);
    // 7 clamps to slot 1, which is already active, so neither call fades.
    platform.selectSlot (7);
    EXPECT_EQ (fadesRequested(), fades);
    EXPECT_EQ (id().slot, 1);

    // -3 clamps to slot 0, which is a real switch and fades.
    platform.selectSlot (-3);
    finishFade();
    EXPECT_EQ (id().slot, 0);
    EXPECT_EQ (id().name, "Room Tame");
}

TEST_F (UndoSlotTest, CopyingMakesBothSlotsTheCurrentSettings)
{
    EXPECT_EQ (platform.copyLabel(), juce::String (juce::CharPointer_UTF8 ("A \xe2\x86\x92 B")));
    ASSERT_TRUE (platform.loadFactoryPreset ("Room Tame"));
    platform.selectSlot (1);
    drag ("attack", { 6.0f });
    platform.selectSlot (0);  // A: Room Tame; B: attack 6
    ASSERT_FLOAT_EQ (value ("attack"), 0.0f);

    drag ("bite", { 20.0f });
    const auto stepsBefore = processor.undoManager.getUndoDescriptions();
    const int broadcastsBefore = broadcastsSoFar();

    audioFlows();
    // Copying adds no undo step, requests no fade and sends no change message.
    platform.copySlotToOther();
    EXPECT_EQ (fadesRequested(), 0);
    EXPECT_EQ (processor.undoManager.getUndoDescriptions(), stepsBefore);
    EXPECT_EQ (broadcastsSoFar(), broadcastsBefore);
    EXPECT_EQ (id().slot, 0);

    // B now holds A's settings and name: switching changes no value, only the slot.
    platform.selectSlot (1);
    EXPECT_EQ (fadesRequested(), 1);  // a filled slot always asks
    finishFade();
    EXPECT_EQ (id(), (PresetIdentity { "Room Tame", PresetBank::factory, 1 }));
    EXPECT_FLOAT_EQ (value ("attack"), 0.0f);
    EXPECT_FLOAT_EQ (value ("bite"), 20.0f);
    EXPECT_EQ (processor.undoManager.getUndoDescription(), "A/B: B");
}

TEST_F (UndoSlotTest, ACopyWhileALoadWaitsRunsAfterIt)
{
    audioFlows();
    ASSERT_TRUE (platform.loadFactoryPreset ("Room Tame"));
    // The copy is requested while the load waits for its fade, and it must take the loaded
    // settings.
    platform.copySlotToOther();

    finishFade();
    platform.selectSlot (1);
    finishFade();

    // B was copied after the load had run.
    EXPECT_EQ (id(), (PresetIdentity { "Room Tame", PresetBank::factory, 1 }));
    // -9 is Room Tame's sustain, so B holds the values as they were after the load.
    EXPECT_FLOAT_EQ (value ("sustain"), -9.0f);
}

TEST_F (UndoSlotTest, RenamingAUserPresetRenamesItInTheSlots)
{
    Preset preset;
    preset.name = "Kick";
    preset.values.set ("attack", 7.0);
    juce::String saved;
    ASSERT_EQ (saveUserPreset (preset, false, saved), 0);

    ASSERT_TRUE (platform.loadUserPreset ("Kick"));
    platform.selectSlot (1);  // A and B both hold "Kick"
    ASSERT_TRUE (platform.loadFactoryPreset ("Room Tame"));

    // Both slots hold Kick, so the rename must update the name stored in each.
    ASSERT_TRUE (platform.renamePreset ("Kick", "Big Kick"));
    // A shows the new name in the user bank, with the preset's values unchanged.
    platform.selectSlot (0);
    EXPECT_EQ (id(), (PresetIdentity { "Big Kick", PresetBank::user, 0 }));
    EXPECT_FLOAT_EQ (value ("attack"), 7.0f);
}
}  // namespace
