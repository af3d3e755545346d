/*
 * Tests the platform object owned by VeskProcessor. It covers the preset identity (name, bank and
 * slot), the host program index worked out from that identity, undo actions that change the
 * identity, UI scale clamping, bank text parsing, and the timer that splits long undo
 * transactions. The fixture attaches a host listener that counts program-change notifications and
 * a change listener that counts platform broadcasts. Broadcasts are asynchronous, so
 * broadcastsSoFar dispatches pending messages before reading the count. The undo-split tests fill
 * transactions with DummyAction and call timerCallback directly, then probe whether the next
 * recorded action opens a new transaction.
 */
#include "platform/Platform.h"
#include "processor/VeskProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <thread>

namespace
{
using kelvor::Platform;
using kelvor::PresetIdentity;
namespace PresetBank = kelvor::PresetBank;

// Counts only notifications whose details flag a program change. That is how the tests tell
// whether setIdentity reached the host's program display; parameter notifications are ignored.
struct HostDisplayRecorder : juce::AudioProcessorListener
{
    int programChanges = 0;
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
    {
        if (details.programChanged)
            ++programChanges;
    }
};

// Counts callbacks from the platform's change broadcaster. Delivery is asynchronous, so the tests
// read it only through broadcastsSoFar.
struct BroadcastCounter : juce::ChangeListener
{
    int count = 0;
    void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }
};

// An undo step that always succeeds and changes nothing. It is used to fill a transaction with an
// exact number of actions.
struct DummyAction : juce::UndoableAction
{
    bool perform() override { return true; }
    bool undo() override { return true; }
};

class PlatformIdentityTest : public ::testing::Test
{
protected:
    // Both listeners attach before any test body runs, so both counters start at zero against a
    // freshly built processor.
    PlatformIdentityTest()
    {
        processor.addListener (&host);
        platform.changeBroadcaster.addChangeListener (&broadcasts);
    }

    ~PlatformIdentityTest() override
    {
        // Detaching here keeps the processor and its platform from holding pointers to host and
        // broadcasts. Those members are destroyed before the processor itself.
        platform.changeBroadcaster.removeChangeListener (&broadcasts);
        processor.removeListener (&host);
    }

    /** Delivers the asynchronous change messages now. */
    int broadcastsSoFar()
    {
        // No message loop runs in a test, so queued change messages would never arrive on their
        // own. Dispatching them here makes the count current at each call.
        platform.changeBroadcaster.dispatchPendingMessages();
        return broadcasts.count;
    }

    VeskProcessor processor;
    // A reference into the processor. It is declared after processor so that it binds to an
    // already constructed object.
    Platform& platform = processor.platform;
    HostDisplayRecorder host;
    BroadcastCounter broadcasts;
};

TEST_F (PlatformIdentityTest, ANewPlatformStartsAtTheDefaultPreset)
{
    // A fresh processor reports the factory bank's Default, slot 0, both as its identity and as
    // host program 0, with an empty undo history.
    EXPECT_EQ (platform.currentName(), "Default");
    EXPECT_EQ (platform.currentBank(), PresetBank::factory);
    EXPECT_EQ (platform.activeSlot(), 0);
    EXPECT_EQ (platform.identity(), (PresetIdentity { "Default", PresetBank::factory, 0 }));
    EXPECT_EQ (platform.currentProgram(), 0);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_FALSE (processor.undoManager.canUndo());
    // A uiScale of 0 is the unset value, the same one the clamping test below stores for zero,
    // negative and NaN requests. The platform's timer runs every 33 ms.
    EXPECT_EQ (platform.uiScale.load(), 0.0f);
    EXPECT_EQ (platform.getTimerInterval(), 33);
    EXPECT_EQ (platform.stateType.toString(), "VESK");
}

TEST_F (PlatformIdentityTest, SetIdentityMovesTheProgramIndexAndTellsTheHostOnlyWhenItChanges)
{
    struct Step
    {
        PresetIdentity identity;
        int program;
        bool hostTold;
    };

    // Each row holds the identity to set, the host program expected after it, and whether the host
    // hears of it. The program is the name's list position only for the factory bank with an exact
    // name; user and file banks and unknown names give 0, and the slot never matters. The host is
    // told only when the program moves: 7 to 7 stays silent, 20 to 0 is told, and 0 to 0 twice
    // stays silent.
    const Step steps[] = {
        { { "Snare Top Crack", PresetBank::factory, 0 }, 7, true },
        { { "Snare Top Crack", PresetBank::factory, 1 }, 7, false },  // same index: broadcast only
        { { "Room Tame", PresetBank::factory, 1 }, 20, true },
        { { "My Kick", PresetBank::user, 1 }, 0, true },
        { { "room tame", PresetBank::factory, 0 }, 0, false },  // not in the table
        { { "Room Tame", PresetBank::file, 0 }, 0, false },     // files never have a program
        { { "Kick Out Body", PresetBank::factory, 0 }, 3, true },
        { { "Default", PresetBank::factory, 0 }, 0, true },
    };

    // Takes the broadcasts delivered so far as the baseline, so each step below must add exactly
    // one.
    int broadcastCount = broadcastsSoFar();
    for (const auto& step : steps)
    {
        const int hostBefore = host.programChanges;
        platform.setIdentity (step.identity, true);

        EXPECT_EQ (platform.identity(), step.identity) << step.identity.name;
        EXPECT_EQ (platform.currentProgram(), step.program) << step.identity.name;
        EXPECT_EQ (host.programChanges - hostBefore, step.hostTold ? 1 : 0) << step.identity.name;
        // Every setIdentity broadcasts exactly once, whether or not the program index moved.
        EXPECT_EQ (broadcastsSoFar(), ++broadcastCount) << step.identity.name;
    }

    // Without notifyHost the host hears nothing even when the index moves.
    const int hostBefore = host.programChanges;
    platform.setIdentity ({ "Toms Punch", PresetBank::factory, 0 }, false);
    // The index still moves, to 12 for Toms Punch; only the host notification is held back.
    EXPECT_EQ (platform.currentProgram(), 12);
    EXPECT_EQ (host.programChanges, hostBefore);
}

// Perform, undo and redo each apply one identity and tell the host, because each moves the program
// between 36 and 0. The host counter therefore reads 1, 2, 3.
TEST_F (PlatformIdentityTest, IdentityActionsUndoAndRedoTheIdentity)
{
    const PresetIdentity before = platform.identity();
    const PresetIdentity after { "Bass Pluck", PresetBank::factory, 0 };

    auto& undo = processor.undoManager;
    // Opens a named transaction, so the identity action becomes an undo step of its own.
    undo.beginNewTransaction ("Preset: Bass Pluck");
    undo.perform (new Platform::IdentityAction (platform, before, after));
    EXPECT_EQ (platform.identity(), after);
    EXPECT_EQ (platform.currentProgram(), 36);
    EXPECT_EQ (host.programChanges, 1);

    ASSERT_TRUE (undo.undo());
    EXPECT_EQ (platform.identity(), before);
    EXPECT_EQ (platform.currentProgram(), 0);
    EXPECT_EQ (host.programChanges, 2);

    ASSERT_TRUE (undo.redo());
    EXPECT_EQ (platform.identity(), after);
    EXPECT_EQ (host.programChanges, 3);
}

// The DummyAction gives the shared undo manager a history before a second Platform is built over
// the same processor and undo manager.
TEST_F (PlatformIdentityTest, APlatformLeavesNoUndoStepBehindThatRefersToIt)
{
    auto& undo = processor.undoManager;
    undo.perform (new DummyAction());
    ASSERT_TRUE (undo.canUndo());

    {
        // A platform starts with an empty history...
        Platform other (processor, processor, processor.state, &undo);
        // Building a Platform cleared the step recorded before it.
        EXPECT_FALSE (undo.canUndo());

        undo.beginNewTransaction();
        // This action refers to other, which is destroyed at the closing brace just below.
        undo.perform (new Platform::IdentityAction (other, other.identity(), { "Toms Punch", PresetBank::factory, 0 }));
        ASSERT_TRUE (undo.canUndo());
    }

    // ...and takes its identity actions with it when it goes.
    EXPECT_FALSE (undo.canUndo());
    // Nothing is left to redo either, so the action was dropped with its platform rather than
    // undone.
    EXPECT_FALSE (undo.canRedo());
}

// Each pair is a requested scale and the stored result. Above 2 clamps to 2, and a positive value
// below 0.75 rises to 0.75. Zero, negatives and NaN store 0, the unset value. Values inside the
// range are kept as given.
TEST_F (PlatformIdentityTest, UiScaleIsClampedOrUnset)
{
    const std::pair<float, float> cases[] = { { 5.0f, 2.0f },   { 0.5f, 0.75f }, { -1.0f, 0.0f },  { 0.0f, 0.0f },
                                              { 1.25f, 1.25f }, { 2.0f, 2.0f },  { 0.75f, 0.75f }, { std::nanf (""), 0.0f } };

    for (const auto& [requested, stored] : cases)
    {
        platform.setUiScale (requested);
        EXPECT_EQ (platform.uiScale.load(), stored) << requested;
    }
}

// Parsing is exact and case-sensitive: only the three lower-case names map to their own banks. Any
// other text, including other letter cases or a leading space, falls back to factory.
TEST (PresetBankText, ParsesExactlyAndWritesTheThreeNames)
{
    const std::pair<const char*, int> parsed[] = {
        { "factory", PresetBank::factory }, { "user", PresetBank::user },     { "file", PresetBank::file },
        { "User", PresetBank::factory },    { "FILE", PresetBank::factory },  { "", PresetBank::factory },
        { " user", PresetBank::factory },   { "other", PresetBank::factory },
    };

    for (const auto& [text, bank] : parsed)
        EXPECT_EQ (PresetBank::fromText (text), bank) << text;

    EXPECT_EQ (PresetBank::toText (PresetBank::factory), "factory");
    EXPECT_EQ (PresetBank::toText (PresetBank::user), "user");
    EXPECT_EQ (PresetBank::toText (PresetBank::file), "file");
}

// The host's program list is the factory list, 67 entries. Index 0 is plain Default, and every
// other name carries its category and a dash in front. Indices outside 0 to 66 give an empty name,
// and the processor answers exactly as the platform does.
TEST_F (PlatformIdentityTest, TheHostSeesTheFactoryListAsItsPrograms)
{
    EXPECT_EQ (platform.programCount(), 67);
    EXPECT_EQ (processor.getNumPrograms(), 67);

    const std::pair<int, const char*> names[] = {
        { 0, "Default" },
        { 1, "Kick - Kick In Punch" },
        { 7, "Snare & Toms - Snare Top Crack" },
        { 20, "Cymbals & Room - Room Tame" },
        { 66, "Mix & FX - Dark Hit Bright Tail" },
        { 67, "" },
        { -1, "" },
    };

    for (const auto& [index, name] : names)
    {
        EXPECT_EQ (platform.programName (index), name) << index;
        EXPECT_EQ (processor.getProgramName (index), name) << index;
    }

    // Setting a factory identity with notifyHost true moves the processor's current program to
    // Room Tame's index.
    platform.setIdentity ({ "Room Tame", PresetBank::factory, 0 }, true);
    EXPECT_EQ (processor.getCurrentProgram(), 20);
}

//==============================================================================
class UndoSplitTest : public PlatformIdentityTest
{
protected:
    // Records n actions into whatever transaction is open; it never begins a new one.
    void performActions (int n)
    {
        for (int i = 0; i < n; ++i)
            processor.undoManager.perform (new DummyAction());
    }

    /** Whether the next recorded change opens a new transaction. */
    bool nextChangeStartsANewStep()
    {
        // Probes by recording one action. If that action is alone in the current transaction, the
        // transaction open before it had been closed. The probe itself adds an action, which later
        // counts include.
        performActions (1);
        return processor.undoManager.getNumActionsInCurrentTransaction() == 1;
    }

    /** Host gestures may come from any thread; there they only count. */
    void gestureOnAnotherThread (bool begin)
    {
        // Runs on a fresh thread that is joined at once, so the gesture call has finished before
        // this returns.
        auto* attack = processor.state.getParameter ("attack");
        std::thread (
            [attack, begin]
            {
                if (begin)
                    attack->beginChangeGesture();
                else
                    attack->endChangeGesture();
            })
            .join();
    }
};

// The cut happens at a tick, not at the 256th action. After 255 actions the tick leaves the step
// open, and the probe adds the 256th to it. Only the next tick sees 256 and closes the step.
TEST_F (UndoSplitTest, TheTimerCutsLongUngesturedStepsAt256Changes)
{
    auto& undo = processor.undoManager;

    undo.beginNewTransaction();
    performActions (255);
    platform.timerCallback();
    EXPECT_FALSE (nextChangeStartsANewStep());  // 255, then 256 in one step

    platform.timerCallback();
    EXPECT_TRUE (nextChangeStartsANewStep());
}

TEST_F (UndoSplitTest, AStreamOnOneParameterIsCutEvery256RecordedChanges)
{
    // Repeated changes of one property merge into one undo action: only the platform's own count
    // of recorded changes can tell how long the stream has run.
    processor.setPlayConfigDetails (2, 2, 48000.0, 512);
    // Prepared with two channels at 48 kHz, so processBlock can run the MIDI blocks below.
    processor.prepareToPlay (48000.0, 512);

    auto* sustain = processor.state.getParameter ("sustain");
    // Sends one silent 64-sample block carrying CC 21 on channel 1 at its first sample, then calls
    // applyPendingMidi on this thread. Both the learn and each MIDI change below go through it.
    auto controllerBlock = [this] (int value)
    {
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::controllerEvent (1, 21, value), 0);
        juce::AudioBuffer<float> buffer (2, 64);
        buffer.clear();
        processor.processBlock (buffer, midi);
        platform.applyPendingMidi();
    };
    // Learning is armed for sustain, so the CC in the first block becomes its controller, as the
    // assertion checks.
    platform.midiMap.startLearn ("sustain");
    controllerBlock (0);
    ASSERT_EQ (platform.midiMap.ccForParam ("sustain"), 21);

    struct Source
    {
        const char* what;
        std::function<void (int)> change;  // one change of "sustain" with no gesture around it
    };
    // Values alternate so every call is a real change that the state records. Host automation
    // flips between 0.25 and 0.75 normalised, and MIDI between CC values 32 and 96.
    const Source sources[] = {
        { "host automation", [&] (int i) { sustain->setValueNotifyingHost (i % 2 == 0 ? 0.25f : 0.75f); } },
        { "MIDI learn", [&] (int i) { controllerBlock (i % 2 == 0 ? 32 : 96); } },
    };

    for (const auto& source : sources)
    {
        SCOPED_TRACE (source.what);
        auto& undo = processor.undoManager;
        // The history is cleared for each source, so both runs count steps from empty.
        undo.clearUndoHistory();

        // Recorded as the value-tree state's timer records them: one flush after each change.
        int changesMade = 0;  // consecutive changes alternate between two values
        auto record = [&] (int n)
        {
            for (int i = 0; i < n; ++i)
            {
                source.change (changesMade++);
                // Taken only for its side effect. As the comment above says, this flush stands
                // where the state's timer records the change.
                [[maybe_unused]] const auto flushed = processor.state.copyState();
                platform.timerCallback();
            }
        };

        // Trace: 255 changes make one step holding one merged action. The 256th still joins it,
        // and the tick after it closes the step. The next 256 open and fill a second step, and one
        // more opens a third, giving 1, 1, 2, 3 descriptions.
        record (255);
        EXPECT_EQ (undo.getUndoDescriptions().size(), 1);
        EXPECT_EQ (undo.getNumActionsInCurrentTransaction(), 1) << "one merged action";

        record (1);  // the 256th: the tick after it cuts the step
        EXPECT_EQ (undo.getUndoDescriptions().size(), 1);
        record (256);
        EXPECT_EQ (undo.getUndoDescriptions().size(), 2);
        record (1);
        EXPECT_EQ (undo.getUndoDescriptions().size(), 3);
    }
}

// The three parameters take turns, and each one's value flips every third change, so every change
// differs from that parameter's last value. 768 changes make three runs of 256, hence three steps;
// the tick after the final change closes the third.
TEST_F (UndoSplitTest, AStreamOnSeveralParametersIsCutLikewise)
{
    auto& undo = processor.undoManager;
    undo.clearUndoHistory();
    const char* ids[] = { "attack", "sustain", "mix" };

    for (int i = 0; i < 3 * 256; ++i)
    {
        auto* p = processor.state.getParameter (ids[i % 3]);
        p->setValueNotifyingHost ((i / 3) % 2 == 0 ? 0.25f : 0.75f);
        [[maybe_unused]] const auto flushed = processor.state.copyState();
        platform.timerCallback();
    }

    EXPECT_EQ (undo.getUndoDescriptions().size(), 3);
    EXPECT_EQ (undo.getNumActionsInCurrentTransaction(), 0) << "the 768th change closed the third step";
}

// The stray end must leave the open-gesture count at 0. Had it gone to -1, the begin would bring
// it back to 0, and the first tick would cut after 300 actions.
TEST_F (UndoSplitTest, NoCutWhileAGestureIsOpenAnywhere)
{
    auto& undo = processor.undoManager;

    // An end without a begin must not leave the count below zero.
    gestureOnAnotherThread (false);
    gestureOnAnotherThread (true);

    undo.beginNewTransaction();
    performActions (300);
    platform.timerCallback();
    EXPECT_FALSE (nextChangeStartsANewStep());

    // Ending the only open gesture brings the count to 0. The next tick then cuts the step of 300
    // actions plus the probe's.
    gestureOnAnotherThread (false);
    platform.timerCallback();
    EXPECT_TRUE (nextChangeStartsANewStep());
}

// On the message thread, both beginChangeGesture and endChangeGesture close the open transaction
// at once, without waiting for a tick, so each probe finds itself alone.
TEST_F (UndoSplitTest, AGestureOnTheMessageThreadStartsANewStep)
{
    processor.undoManager.beginNewTransaction();
    performActions (3);

    auto* attack = processor.state.getParameter ("attack");
    attack->beginChangeGesture();
    EXPECT_TRUE (nextChangeStartsANewStep());
    performActions (2);
    attack->endChangeGesture();
    EXPECT_TRUE (nextChangeStartsANewStep());
}
}  // namespace
