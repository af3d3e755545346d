/*
 * MIDI learn is tested end to end through a real processor. Controllers arrive as host blocks
 * through processBlock or processBlockBypassed, and the map only captures learns and values there.
 * Parameters move later, when the platform's timerCallback or applyPendingMidi runs. The fixture
 * logs every gesture and host-notified value in order and counts the map's change broadcasts, so a
 * test can assert exactly which gestures happened and when. The final tests cover the stored form:
 * the ValueTree that save writes, its XML round trip, and which children restore accepts or drops.
 */
#include "platform/MidiLearnMap.h"
#include "processor/VeskProcessor.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <ostream>
#include <vector>

namespace kelvor
{
// Lets gtest print a Mapping as {cc, paramId} when a mappings comparison fails; it is found by
// argument-dependent lookup in Mapping's namespace.
void PrintTo (const MidiLearnMap::Mapping& mapping, std::ostream* os)
{
    *os << "{" << mapping.cc << ", " << mapping.paramId << "}";
}
}  // namespace kelvor

namespace
{
using kelvor::MidiLearnMap;
using Mapping = MidiLearnMap::Mapping;
using Mappings = std::vector<Mapping>;

// One controller change for block(); the number and value go straight into controllerEvent.
struct Controller
{
    int channel;  // 1 .. 16
    int number;
    int value;
};

/** Every gesture and host-notified value, in order, as "begin mix", "set mix 1", "end mix". */
class ParameterEventLog : public juce::AudioProcessorListener
{
public:
    // The log adds itself as a listener here and removes itself in the destructor. As a fixture
    // member declared after the processor, it is destroyed before the processor.
    explicit ParameterEventLog (juce::AudioProcessor& p) : processor (p) { processor.addListener (this); }
    ~ParameterEventLog() override { processor.removeListener (this); }

    // Returns the log and empties it, so each assertion sees only the events since the previous
    // take.
    juce::StringArray take()
    {
        auto taken = events;
        events.clear();
        return taken;
    }

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override
    {
        events.add ("set " + idAt (index) + " " + juce::String (value));
    }

    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override
    {
        events.add ("begin " + idAt (index));
    }

    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override
    {
        events.add ("end " + idAt (index));
    }

private:
    juce::String idAt (int index) const
    {
        // Maps a listener index back to a parameter ID through the processor's parameter order,
        // which is the order the log strings use.
        return dynamic_cast<juce::AudioProcessorParameterWithID*> (processor.getParameters()[index])->paramID;
    }

    juce::AudioProcessor& processor;
    juce::StringArray events;
};

// Counts delivered change callbacks; changeMessages() reads the count and resets it.
class ChangeCounter : public juce::ChangeListener
{
public:
    void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }
    int count = 0;
};

class MidiLearnTest : public ::testing::Test
{
protected:
    MidiLearnTest()
    {
        processor.setPlayConfigDetails (2, 2, 48000.0, 512);
        processor.prepareToPlay (48000.0, 512);
        // Attached after preparation, so each test starts with a counter at zero.
        map.addChangeListener (&changes);
    }

    ~MidiLearnTest() override { map.removeChangeListener (&changes); }

    /** One host block carrying these controller changes, through the processor's audio path. */
    void block (std::initializer_list<Controller> controllers, bool bypassed = false)
    {
        juce::MidiBuffer midi;
        // Each controller gets the next sample position, so later entries in the list come later
        // in the block.
        int position = 0;
        for (const auto& c : controllers)
            midi.addEvent (juce::MidiMessage::controllerEvent (c.channel, c.number, c.value), position++);

        blockWith (midi, bypassed);
    }

    void blockWith (juce::MidiBuffer& midi, bool bypassed = false)
    {
        // A silent 64-sample stereo buffer; only the MIDI matters here.
        juce::AudioBuffer<float> buffer (2, 64);
        buffer.clear();
        if (bypassed)
            processor.processBlockBypassed (buffer, midi);
        else
            processor.processBlock (buffer, midi);
    }

    /** Learns a controller for the parameter through the audio path and applies its value. */
    void learn (const char* paramId, int cc, int value = 0)
    {
        // Arm, complete the learn with one controller on channel 1, then run the timer so the
        // value is applied. ASSERT_EQ here returns only from this helper: the caller is marked
        // failed but keeps running.
        map.startLearn (paramId);
        block ({ { 1, cc, value } });
        platform.timerCallback();
        ASSERT_EQ (map.ccForParam (paramId), cc);
    }

    /** Change messages delivered since the last call (the broadcaster folds a burst into one). */
    int changeMessages()
    {
        // Change messages are delivered asynchronously; dispatching them here makes them reach the
        // counter before it is read.
        map.dispatchPendingMessages();
        const int delivered = changes.count;
        changes.count = 0;
        return delivered;
    }

    // normalised reads the 0..1 value the host sees, and plain reads the raw value in the
    // parameter's own range.
    float normalised (const char* paramId) const { return processor.state.getParameter (paramId)->getValue(); }
    float plain (const char* paramId) const { return processor.state.getRawParameterValue (paramId)->load(); }

    void setNormalised (const char* paramId, float value)
    {
        // Notifies the host, so the log records a "set" event with no gesture around it.
        processor.state.getParameter (paramId)->setValueNotifyingHost (value);
    }

    VeskProcessor processor;
    kelvor::Platform& platform = processor.platform;
    MidiLearnMap& map = platform.midiMap;
    ChangeCounter changes;
    ParameterEventLog log { processor };
};

TEST_F (MidiLearnTest, ALearnedControllerMovesItsParameterInOneGestureOnTheNextTick)
{
    // Start mix at 0 and clear the log, so the learn with value 127 shows as a full move to 1.
    setNormalised ("mix", 0.0f);
    log.take();

    map.startLearn ("mix");
    EXPECT_EQ (map.learningParamId(), "mix");
    EXPECT_EQ (changeMessages(), 1);

    block ({ { 3, 7, 127 } });  // any channel learns
    EXPECT_EQ (map.learningParamId(), "");
    EXPECT_EQ (map.ccForParam ("mix"), 7);
    EXPECT_EQ (plain ("mix"), 0.0f) << "the audio thread only captures";
    EXPECT_TRUE (log.take().isEmpty());

    // The timer applies the captured 127 as a single begin, set, end gesture, which puts mix at
    // 100 in its plain range.
    platform.timerCallback();
    EXPECT_EQ (log.take(), juce::StringArray ({ "begin mix", "set mix 1", "end mix" }));
    EXPECT_EQ (plain ("mix"), 100.0f);
    EXPECT_EQ (changeMessages(), 1) << "the learn relabels the panel";

    // Nothing new: no gesture, no message.
    EXPECT_EQ (platform.applyPendingMidi(), 0);
    EXPECT_EQ (changeMessages(), 0);

    // The learned controller keeps driving it, on any channel, the last value in a block winning.
    block ({ { 16, 7, 10 }, { 1, 7, 0 } });
    // Counts one moved parameter; only the block's last value, 0, reaches mix.
    EXPECT_EQ (platform.applyPendingMidi(), 1);
    EXPECT_EQ (log.take(), juce::StringArray ({ "begin mix", "set mix 0", "end mix" }));
    EXPECT_EQ (changeMessages(), 0) << "moving a mapped controller changes no label";

    // The same value again moves nothing.
    block ({ { 1, 7, 0 } });
    // A captured value equal to the parameter's current one is not counted and makes no gesture.
    EXPECT_EQ (platform.applyPendingMidi(), 0);
    EXPECT_TRUE (log.take().isEmpty());
}

TEST_F (MidiLearnTest, BypassedBlocksCaptureToo)
{
    map.startLearn ("output");
    block ({ { 1, 20, 127 } }, true);
    EXPECT_EQ (platform.applyPendingMidi(), 1);
    EXPECT_EQ (map.ccForParam ("output"), 20);
    // 127 takes output to 18, its top; processBlockBypassed completes the learn and captures the
    // value just as processBlock does.
    EXPECT_EQ (plain ("output"), 18.0f);
}

TEST_F (MidiLearnTest, ChannelModeControllersAndShortEventsNeverLearnNorMove)
{
    learn ("output", 7, 64);
    map.startLearn ("mix");
    log.take();

    // Controllers 120 and up are channel mode numbers: with a learn armed none is taken, and
    // mapped controller 7 keeps its 64.
    for (const int number : { 120, 121, 123, 127 })
        block ({ { 1, number, 0 } });

    const std::uint8_t twoBytes[] = { 0xb0, 0x07 };
    // None of these is a complete controller change: a controller status missing its value byte, a
    // note-on and a pitch bend.
    const std::uint8_t noteOn[] = { 0x90, 0x07, 0x7f };
    const std::uint8_t pitchBend[] = { 0xe0, 0x00, 0x00 };
    juce::MidiBuffer midi;
    midi.addEvent (twoBytes, 2, 0);
    midi.addEvent (noteOn, 3, 1);
    midi.addEvent (pitchBend, 3, 2);
    ASSERT_EQ (midi.getNumEvents(), 3);
    blockWith (midi);

    EXPECT_EQ (platform.applyPendingMidi(), 0);
    EXPECT_TRUE (log.take().isEmpty());
    EXPECT_EQ (map.learningParamId(), "mix") << "still waiting for a real controller";
    EXPECT_EQ (map.mappings(), (Mappings { { 7, "output" } }));

    block ({ { 1, 119, 127 } });  // the last learnable controller
    EXPECT_EQ (map.ccForParam ("mix"), 119);
}

TEST_F (MidiLearnTest, OnlyTheFirstControllerOfABlockCompletesALearn)
{
    learn ("output", 11);
    map.startLearn ("attack");
    log.take();

    // 10 completes the attack learn; 11, already mapped, moves output in the same block; 12 is
    // unmapped and ignored.
    block ({ { 1, 10, 127 }, { 1, 11, 127 }, { 1, 12, 127 } });
    platform.timerCallback();

    EXPECT_EQ (map.mappings(), (Mappings { { 10, "attack" }, { 11, "output" } }));
    EXPECT_EQ (log.take(), juce::StringArray ({ "begin attack", "set attack 1", "end attack",  //
                                                "begin output", "set output 1", "end output" }));
}

TEST_F (MidiLearnTest, LearningMovesAControllerAndAParameterWithoutLeavingDoubles)
{
    // A controller and a parameter each belong to at most one mapping, so relearning moves both
    // without leaving a stale pair behind.
    learn ("output", 7);
    learn ("mix", 5);

    // Armed again, "mix" keeps controller 5 until a new one arrives.
    map.startLearn ("mix");
    EXPECT_EQ (map.ccForParam ("mix"), 5);

    // Controller 7 drove "output": now it drives only "mix", and 5 drives nothing.
    block ({ { 1, 7, 127 } });
    EXPECT_EQ (map.mappings(), (Mappings { { 7, "mix" } }));
    EXPECT_EQ (map.ccForParam ("output"), -1);
    platform.timerCallback();
    log.take();

    block ({ { 1, 5, 0 } });
    // Controller 5 lost its parameter, so its value is not pending.
    EXPECT_EQ (platform.applyPendingMidi(), 0);
    block ({ { 1, 7, 0 } });
    platform.timerCallback();
    EXPECT_EQ (log.take(), juce::StringArray ({ "begin mix", "set mix 0", "end mix" }));
}

TEST_F (MidiLearnTest, ChoicesAndSwitchesMoveInWholeSteps)
{
    // Both are learned with value 0, which the timer applies at once before the cases start.
    learn ("speed", 1);
    learn ("clip", 2);

    struct Case
    {
        int cc, value;
        const char* paramId;
        float expected;  // normalised
    };

    // speed: FAST 0 .. 31, MED 32 .. 95, SLOW 96 .. 127; clip switches at the middle.
    const Case cases[] = { { 1, 0, "speed", 0.0f },   { 1, 31, "speed", 0.0f }, { 1, 32, "speed", 0.5f },
                           { 1, 64, "speed", 0.5f },  { 1, 95, "speed", 0.5f }, { 1, 96, "speed", 1.0f },
                           { 1, 127, "speed", 1.0f }, { 2, 63, "clip", 0.0f },  { 2, 64, "clip", 1.0f } };

    for (const auto& c : cases)
    {
        // Each case sends one value and applies it straight away; the expected values come from
        // the split described above.
        block ({ { 1, c.cc, c.value } });
        platform.timerCallback();
        EXPECT_EQ (normalised (c.paramId), c.expected) << c.paramId << " " << c.value;
    }
}

TEST_F (MidiLearnTest, RepeatingAnyValueMakesNoFurtherGesture)
{
    // Bipolar, logarithmic, percent, choice and switch ranges: a value that comes back from the
    // parameter with float rounding must still count as unchanged.
    for (const auto* paramId : { "attack", "sustain", "focus", "mix", "stmode", "delta" })
    {
        // Each parameter learns controller 30 in turn, which takes 30 away from the one before, so
        // only the current parameter moves.
        learn (paramId, 30);

        for (int value = 0; value < 128; ++value)
        {
            // The value is applied once, then sent again. After the parameter's own rounding, the
            // second send must still count as unchanged.
            block ({ { 1, 30, value } });
            platform.timerCallback();
            block ({ { 1, 30, value } });
            EXPECT_EQ (platform.applyPendingMidi(), 0) << paramId << " " << value;
        }
    }
}

// Time moves only when the test assigns fakeNowMs.
double fakeNowMs = 0.0;
double fakeClock() { return fakeNowMs; }

TEST_F (MidiLearnTest, TheTimerAppliesControllersWhileAFadeWaits)
{
    fakeNowMs = 5000.0;
    platform.setClock (&fakeClock);  // this platform only: the fixture's processor is fresh per test

    learn ("mix", 7, 127);
    block ({});  // audio flows

    bool loadRan = false;
    // The load is deferred behind a fade rather than run at once: audio has flowed, and the
    // argument is true.
    platform.run ([&loadRan] { loadRan = true; }, true);
    ASSERT_FALSE (loadRan) << "the change should wait for a fade";

    // Only the audio hook, so no fader acknowledges and the fade keeps waiting.
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 7, 0), 0);
    juce::AudioBuffer<float> buffer (2, 64);
    platform.processBlock (buffer, midi, false);
    // The timer still applies controller 7's value 0 to mix, while the load keeps waiting.
    platform.timerCallback();

    EXPECT_FALSE (loadRan);
    EXPECT_EQ (plain ("mix"), 0.0f);

    // applyQueued runs the deferred load, showing that it was queued and not dropped.
    platform.applyQueued();
    EXPECT_TRUE (loadRan);
}

TEST_F (MidiLearnTest, ControllerGesturesDoNotCutTheUserUndoStep)
{
    learn ("mix", 7, 127);
    processor.undoManager.clearUndoHistory();

    // A change without a gesture, recorded in the current transaction.
    setNormalised ("attack", 0.75f);
    // copyState flushes pending parameter values into the state tree, so the change reaches the
    // undo manager's current transaction.
    [[maybe_unused]] const auto flushed = processor.state.copyState();
    ASSERT_EQ (processor.undoManager.getNumActionsInCurrentTransaction(), 1);

    // The controller gesture then adds mix's change to that same transaction.
    block ({ { 1, 7, 0 } });
    platform.timerCallback();
    [[maybe_unused]] const auto flushedAgain = processor.state.copyState();

    // Cutting would have opened a new transaction holding only "mix".
    EXPECT_EQ (processor.undoManager.getNumActionsInCurrentTransaction(), 2);
}

TEST_F (MidiLearnTest, ArmingDisarmingAndUnmappingSendMessagesOnlyWhenSomethingChanged)
{
    // None of these calls changes anything: arming an unknown parameter, cancelling nothing, and
    // forgetting an unmapped or unknown parameter all broadcast nothing.
    map.startLearn ("no such parameter");
    map.cancelLearn();
    map.forgetParam ("mix");  // has no controller
    map.forgetParam ("no such parameter");
    EXPECT_EQ (map.learningParamId(), "");
    EXPECT_EQ (changeMessages(), 0);

    learn ("mix", 7);
    learn ("output", 8);
    // Drains the two learns' messages, so the counts below start from zero.
    changeMessages();

    map.forgetParam ("mix");
    EXPECT_EQ (changeMessages(), 1);
    EXPECT_EQ (map.mappings(), (Mappings { { 8, "output" } }));

    map.startLearn ("mix");
    map.cancelLearn();
    EXPECT_EQ (changeMessages(), 1);
    // Controller 9 arrives after the cancel and is not learned.
    block ({ { 1, 9, 127 } });
    EXPECT_EQ (map.ccForParam ("mix"), -1) << "a cancelled learn takes nothing";

    // clearAll disarms an armed learn and drops values already captured.
    map.startLearn ("attack");
    // The block's value 0 for attack is still unapplied when clearAll runs; the 0 from
    // applyPendingMidi below shows it was dropped.
    block ({ { 1, 8, 0 } });  // learns 8 for attack
    map.startLearn ("sustain");
    log.take();
    map.clearAll();
    EXPECT_EQ (changeMessages(), 1);
    EXPECT_EQ (map.learningParamId(), "");
    EXPECT_TRUE (map.mappings().empty());
    EXPECT_EQ (platform.applyPendingMidi(), 0);
    EXPECT_TRUE (log.take().isEmpty());

    // With no mappings left, controller 8 drives nothing.
    block ({ { 1, 8, 127 } });
    EXPECT_EQ (platform.applyPendingMidi(), 0);
}

TEST_F (MidiLearnTest, ParameterNamesAndIndexesResolveOnlyInsideTheList)
{
    // 18 parameters, attack first and autoSet last. Out-of-range indexes give "", and IDs that
    // differ by case or a trailing space give -1.
    const int count = processor.getParameters().size();
    EXPECT_EQ (count, 18);
    EXPECT_EQ (map.paramIdAt (0), "attack");
    EXPECT_EQ (map.paramIdAt (count - 1), "autoSet");
    EXPECT_EQ (map.paramIndex ("autoSet"), count - 1);

    for (const int index : { -1, count, 1 << 30 })
        EXPECT_EQ (map.paramIdAt (index), "") << index;

    for (const auto* id : { "", "Mix", "mix ", "nothing" })
        EXPECT_EQ (map.paramIndex (id), -1) << id;
}

//==============================================================================
// The stored form.

juce::ValueTree controllerChild (const juce::var& cc, const juce::var& param, const juce::Identifier& type = MidiLearnMap::ccType)
{
    // A void argument leaves that property out, so a case can test a child missing cc or param.
    juce::ValueTree child (type);
    if (! cc.isVoid())
        child.setProperty (MidiLearnMap::ccProperty, cc, nullptr);
    if (! param.isVoid())
        child.setProperty (MidiLearnMap::paramProperty, param, nullptr);
    return child;
}

TEST_F (MidiLearnTest, TheStoredFormListsMappingsByControllerAndRoundTripsThroughXml)
{
    learn ("output", 90);
    learn ("mix", 7);
    learn ("speed", 0);

    // Saved children are ordered by controller number, not by learn order: learned as 90, 7, 0,
    // they are written as 0, 7, 90.
    const auto saved = map.save();
    EXPECT_EQ (saved.toXmlString (juce::XmlElement::TextFormat().singleLine().withoutHeader()),
               "<MIDI><CC cc=\"0\" param=\"speed\"/><CC cc=\"7\" param=\"mix\"/><CC cc=\"90\" param=\"output\"/></MIDI>");

    // Through XML the numbers come back as texts, as they do from a host's project.
    VeskProcessor other;
    // After parsing XML the properties are strings, yet restore must give the same mappings and an
    // equivalent saved tree.
    other.platform.midiMap.restore (juce::ValueTree::fromXml (saved.toXmlString()));
    EXPECT_EQ (other.platform.midiMap.mappings(), map.mappings());
    EXPECT_TRUE (other.platform.midiMap.save().isEquivalentTo (saved));

    // An empty map is an empty child.
    map.clearAll();
    EXPECT_EQ (map.save().toXmlString (juce::XmlElement::TextFormat().singleLine().withoutHeader()), "<MIDI/>");
}

TEST_F (MidiLearnTest, RestoreReplacesTheMapDisarmsLearnAndBroadcasts)
{
    learn ("attack", 3);
    map.startLearn ("sustain");
    changeMessages();

    juce::ValueTree tree (MidiLearnMap::treeType);
    tree.appendChild (controllerChild (12, "mix"), nullptr);
    // Restore replaces the map instead of merging: attack loses controller 3, the armed sustain
    // learn is cancelled, and one broadcast is sent.
    map.restore (tree);

    EXPECT_EQ (map.mappings(), (Mappings { { 12, "mix" } }));
    EXPECT_EQ (map.learningParamId(), "");
    EXPECT_EQ (changeMessages(), 1);

    // A state without the child clears the map.
    map.restore (juce::ValueTree());
    EXPECT_TRUE (map.mappings().empty());
    // Clearing a non-empty map also broadcasts once.
    EXPECT_EQ (changeMessages(), 1);
}

TEST_F (MidiLearnTest, RestoreSkipsChildrenThatNameNoLearnableControllerOrNoParameter)
{
    struct Case
    {
        juce::var cc;
        juce::var param;
        int expectedCc;  // -1: skipped
    };

    // Accepted: whole numbers 0 to 119 given as ints, integral doubles, 64-bit ints or decimal
    // text with surrounding spaces. Refused: 120 and above, negatives, fractions, NaN, infinity,
    // booleans, missing values and text that is not a plain whole decimal. Also refused:
    // controller text too large for 32 bits, and parameter IDs that do not match exactly.
    const Case cases[] = {
        { 0, "mix", 0 },
        { 119, "mix", 119 },
        { "119", "mix", 119 },
        { " 42 ", "mix", 42 },
        { 7.0, "mix", 7 },
        { juce::int64 (5), "mix", 5 },
        { 120, "mix", -1 },
        { 127, "mix", -1 },
        { 128, "mix", -1 },
        { -1, "mix", -1 },
        { "-1", "mix", -1 },
        { "abc", "mix", -1 },  // a plain text-to-int conversion would make this controller 0
        { "", "mix", -1 },
        { "7x", "mix", -1 },
        { "1e2", "mix", -1 },
        { "4294967303", "mix", -1 },  // wraps to 7 in a 32-bit conversion
        { 7.5, "mix", -1 },
        { std::numeric_limits<double>::quiet_NaN(), "mix", -1 },
        { std::numeric_limits<double>::infinity(), "mix", -1 },
        { true, "mix", -1 },
        { juce::var(), "mix", -1 },
        { 7, "no such parameter", -1 },
        { 7, "Mix", -1 },
        { 7, "", -1 },
        { 7, juce::var(), -1 },
    };

    for (const auto& c : cases)
    {
        // Each case starts with output mapped to 50, so an empty result proves restore cleared the
        // old map even when it adds nothing.
        learn ("output", 50);  // restore must clear this whatever the child says

        juce::ValueTree tree (MidiLearnMap::treeType);
        tree.appendChild (controllerChild (c.cc, c.param), nullptr);
        map.restore (tree);

        const auto expected = c.expectedCc < 0 ? Mappings {} : Mappings { { c.expectedCc, "mix" } };
        EXPECT_EQ (map.mappings(), expected) << c.cc.toString() << " / " << c.param.toString();
    }
}

TEST_F (MidiLearnTest, RestoreKeepsOneControllerPerParameterAndOneParameterPerController)
{
    juce::ValueTree tree (MidiLearnMap::treeType);
    tree.appendChild (controllerChild (1, "mix"), nullptr);
    tree.appendChild (controllerChild (2, "mix"), nullptr);  // "mix" moves to 2
    tree.appendChild (controllerChild (3, "attack"), nullptr);
    tree.appendChild (controllerChild (3, "sustain"), nullptr);             // 3 now drives "sustain" only
    tree.appendChild (controllerChild (9, "output", "Whatever"), nullptr);  // any child type is read
    // 200 is outside the learnable range, so the child is dropped and bite stays unmapped.
    tree.appendChild (controllerChild (200, "bite"), nullptr);
    map.restore (tree);

    // Later children win: mix ends on 2, controller 3 on sustain, and the other-typed child still
    // maps 9 to output.
    EXPECT_EQ (map.mappings(), (Mappings { { 2, "mix" }, { 3, "sustain" }, { 9, "output" } }));
    EXPECT_EQ (map.ccForParam ("attack"), -1);
    EXPECT_EQ (map.ccForParam ("bite"), -1);

    // The restored map drives parameters like a learned one.
    block ({ { 1, 9, 127 } });
    // The restored mapping behaves like a learned one: 127 takes output to 18.
    EXPECT_EQ (platform.applyPendingMidi(), 1);
    EXPECT_EQ (plain ("output"), 18.0f);
}
}  // namespace
