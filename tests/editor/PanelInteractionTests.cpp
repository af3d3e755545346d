/*
 * Drives VeskPanel controls without a window, by calling their mouse and wheel handlers directly
 * with events from the fixture's mouseEvent, and checks the resulting values and flags.
 * GestureCounter records the begin, end and value traffic of each action. PanelInputTest adds drag
 * and click helpers built on those handlers, and ValueEditorTest adds opening the typed-value
 * editor and sending it a key. The cases cover knob and switch drags, the wheel, restoring
 * defaults, lamp keys, delta and Auto Set, the right-click menu, hit shapes, the logo area, hover
 * state and the value editor.
 */
#include "PanelFixture.h"

using kelvor::ui::VeskPanel;
using namespace vesk::test;

// Mouse gestures on the panel's controls: each change one host gesture, counted by a listener
// on the parameter.

namespace
{
// These are local coordinates as floats, so a 148 x 148 knob gives (74, 74).
juce::Point<float> centreOf (const juce::Component& c) { return c.getLocalBounds().getCentre().toFloat(); }

// The wheel is neither smooth nor inertial, so each call stands for one plain wheel event.
juce::MouseWheelDetails wheel (float dy, float dx = 0.0f, bool reversed = false)
{
    juce::MouseWheelDetails w;
    w.deltaX = dx;
    w.deltaY = dy;
    w.isReversed = reversed;
    w.isSmooth = false;
    w.isInertial = false;
    return w;
}
}  // namespace

class PanelInputTest : public PanelTest
{
protected:
    // A left-button drag: down at the centre, moves by each vertical offset, up at the last.
    void drag (VeskPanel::Control& c, std::initializer_list<float> offsets, int extraMods = 0)
    {
        // Each offset is measured from the press point, not from the previous move: offsets -10,
        // -9, -100 put the pointer 10, 9 and then 100 pixels above the centre.
        const auto down = centreOf (c);
        c.mouseDown (mouseEvent (c, down, leftButton (extraMods), down));
        auto last = down;

        for (auto dy : offsets)
        {
            last = down.translated (0.0f, dy);
            c.mouseDrag (mouseEvent (c, last, leftButton (extraMods), down, 1, true));
        }

        // The release keeps the extra keys but drops the left button, and it counts as dragged
        // only when at least one move was sent.
        c.mouseUp (mouseEvent (c, last, juce::ModifierKeys (extraMods), down, 1, offsets.size() > 0));
    }

    // A click is a drag with no moves, so press and release happen at the same point.
    void click (VeskPanel::Control& c, int extraMods = 0) { drag (c, {}, extraMods); }
};

TEST_F (PanelInputTest, KnobDragIsOneGestureWithATwoPixelDeadZone)
{
    auto& attack = control ("attack");
    const auto start = attack.controlPosition();

    {
        GestureCounter g (*attack.parameter);
        drag (attack, { -1.0f, 1.0f });
        // Moves of one pixel either way stay inside the dead zone and send no value, yet the press
        // still opens and closes a gesture.
        EXPECT_EQ (g.values, 0);
        EXPECT_EQ (g.begins, 1);
        EXPECT_EQ (g.ends, 1);
    }

    {
        GestureCounter g (*attack.parameter);
        drag (attack, { -2.0f });
        // Two pixels give 0.01 of the travel, which works out to 200 pixels for the whole travel
        // without Shift.
        EXPECT_NEAR (attack.controlPosition(), start + 0.01f, 1e-6f);  // the first 2 pixels count
        EXPECT_EQ (g.begins, 1);
        EXPECT_EQ (g.ends, 1);
        EXPECT_EQ (g.values, 1);
        EXPECT_TRUE (g.valueInsideGesture);
    }

    // Past the dead zone there is none: back by one pixel moves it.
    setPlain ("attack", -15.0f);
    {
        const auto before = attack.controlPosition();
        GestureCounter g (*attack.parameter);
        drag (attack, { -10.0f, -9.0f, -100.0f });
        EXPECT_EQ (g.values, 3);
        EXPECT_EQ (g.begins, 1);
        EXPECT_EQ (g.ends, 1);
        // The control ends at its last pointer offset of 100 pixels, which is 0.5 of the travel at
        // 200 pixels per travel, while each of the three moves sends its own value.
        EXPECT_NEAR (attack.controlPosition(), before + 0.5f, 1e-6f);
    }

    // Shift: 1000 pixels for the whole travel; a drag beyond the end stops there.
    {
        const auto before = attack.controlPosition();
        drag (attack, { -100.0f }, juce::ModifierKeys::shiftModifier);
        EXPECT_NEAR (attack.controlPosition(), before + 0.1f, 1e-6f);
        drag (attack, { -1000.0f });
        // A drag of 1000 pixels is far more than the 200 needed, so the position clamps at the
        // top.
        EXPECT_FLOAT_EQ (attack.controlPosition(), 1.0f);
    }

    // A drag that stays at the end sends nothing.
    GestureCounter g (*attack.parameter);
    drag (attack, { -40.0f });
    EXPECT_EQ (g.values, 0);
    // The press still opens a gesture, but only the begin count is checked here.
    EXPECT_EQ (g.begins, 1);
}

TEST_F (PanelInputTest, SwitchDragStepsEveryThirtySixPixels)
{
    auto& speed = control ("speed");

    struct Case
    {
        int fromStep;
        float dy;  // down positive
        int toStep;
    };

    // The cases show 36 pixels per step, clamping at both ends with no wrap: -35 stays put, -500
    // stops at step 2, and 71 down from step 2 goes only one step.
    const Case cases[] = {
        { 0, -35.0f, 0 }, { 0, -36.0f, 1 }, { 0, -72.0f, 2 }, { 0, -500.0f, 2 },
        { 0, 40.0f, 0 },  { 2, 36.0f, 1 },  { 2, 71.0f, 1 },  { 1, -1.5f, 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.fromStep) + " by " + juce::String (c.dy));
        speed.parameter->setValueNotifyingHost (speed.stepToValue (c.fromStep));
        GestureCounter g (*speed.parameter);
        drag (speed, { c.dy });
        EXPECT_EQ (speed.currentStep(), c.toStep);
        EXPECT_EQ (g.begins, 1);
        EXPECT_EQ (g.ends, 1);
        // A drag that leaves the step unchanged sends no value.
        EXPECT_EQ (g.values, c.fromStep == c.toStep ? 0 : 1);
    }
}

TEST_F (PanelInputTest, SwitchClickAdvancesAndWrapsWheelStopsAtTheEnds)
{
    auto& speed = control ("speed");
    speed.parameter->setValueNotifyingHost (0.0f);

    // Clicks wrap around: 0, 1, 2 and back to 0.
    for (int expected : { 1, 2, 0, 1 })
    {
        GestureCounter g (*speed.parameter);
        click (speed);
        EXPECT_EQ (speed.currentStep(), expected);
        EXPECT_EQ (g.begins, 1);
        EXPECT_EQ (g.ends, 1);
        EXPECT_TRUE (g.valueInsideGesture);
    }

    // Ctrl+click on a switch is a plain click.
    click (speed, juce::ModifierKeys::commandModifier);
    // The plain click moves the switch from step 1 to step 2 and opens no value editor.
    EXPECT_EQ (speed.currentStep(), 2);
    EXPECT_EQ (panel->getValueEditor(), nullptr);

    GestureCounter g (*speed.parameter);
    speed.mouseWheelMove (mouseEvent (speed, centreOf (speed)), wheel (0.1f));
    // At the top step an upward wheel event opens and closes a gesture but sends no value.
    EXPECT_EQ (speed.currentStep(), 2);
    EXPECT_EQ (g.values, 0);
    EXPECT_EQ (g.begins, 1);
    EXPECT_EQ (g.ends, 1);

    speed.mouseWheelMove (mouseEvent (speed, centreOf (speed)), wheel (-3.0f));
    // A delta of -3 moves the switch by only one step, the same as a small delta would.
    EXPECT_EQ (speed.currentStep(), 1);
    speed.mouseWheelMove (mouseEvent (speed, centreOf (speed)), wheel (0.0f, -0.2f));  // horizontal
    EXPECT_EQ (speed.currentStep(), 0);
    speed.mouseWheelMove (mouseEvent (speed, centreOf (speed)), wheel (-0.2f, 0.0f, true));  // reversed
    EXPECT_EQ (speed.currentStep(), 1);
    EXPECT_EQ (g.begins, 4);
    EXPECT_EQ (g.ends, 4);
    // Of the four wheel events, the first was blocked at the end, which leaves three values.
    EXPECT_EQ (g.values, 3);
}

TEST_F (PanelInputTest, WheelMovesAKnobByAFixedStepPerEvent)
{
    auto& sustain = control ("sustain");
    GestureCounter g (*sustain.parameter);

    // Shift: 0.004 of the travel, a 25th of sustain's 3 dB interval around 0 dB.
    sustain.mouseWheelMove (mouseEvent (sustain, centreOf (sustain), juce::ModifierKeys::shiftModifier), wheel (0.01f));
    EXPECT_NEAR (plain ("sustain"), 0.12f, 1e-4f);

    sustain.mouseWheelMove (mouseEvent (sustain, centreOf (sustain)), wheel (-5.0f));
    // The -5 delta moves the knob by the same fixed step per event as any other downward event,
    // not by five times it.
    EXPECT_NEAR (sustain.controlPosition(), 0.484f, 1e-5f);
    EXPECT_EQ (g.begins, 2);
    EXPECT_EQ (g.ends, 2);
    EXPECT_EQ (g.values, 2);
    EXPECT_TRUE (g.valueInsideGesture);

    // No delta, no gesture.
    sustain.mouseWheelMove (mouseEvent (sustain, centreOf (sustain)), wheel (0.0f));
    EXPECT_EQ (g.begins, 2);

    // Lamp keys ignore the wheel.
    GestureCounter clip (param ("clip"));
    auto& clipKey = control ("clip");
    clipKey.mouseWheelMove (mouseEvent (clipKey, centreOf (clipKey)), wheel (1.0f));
    // The lamp key sends neither a gesture begin nor a value.
    EXPECT_EQ (clip.begins + clip.values, 0);
}

TEST_F (PanelInputTest, AltClickAndDoubleClickRestoreTheDefault)
{
    auto& mix = control ("mix");
    setPlain ("mix", 40.0f);

    GestureCounter g (*mix.parameter);
    click (mix, juce::ModifierKeys::altModifier);
    // Mix is at 40, and Alt+click sets it to its default of 100 in a single gesture.
    EXPECT_FLOAT_EQ (plain ("mix"), 100.0f);
    EXPECT_EQ (g.begins, 1);
    EXPECT_EQ (g.ends, 1);
    EXPECT_EQ (g.values, 1);

    // A double click at the default sends nothing; the gestures still pair.
    mix.mouseDoubleClick (mouseEvent (mix, centreOf (mix), leftButton(), centreOf (mix), 2));
    EXPECT_EQ (g.values, 1);
    EXPECT_EQ (g.begins, g.ends);

    setPlain ("mix", 10.0f);
    mix.mouseDoubleClick (mouseEvent (mix, centreOf (mix), leftButton(), centreOf (mix), 2));
    EXPECT_FLOAT_EQ (plain ("mix"), 100.0f);
    // The right-button double click is followed by no assertion.
    mix.mouseDoubleClick (mouseEvent (mix, centreOf (mix), rightButton(), centreOf (mix), 2));

    // Alt+click on a switch sets its default; on a lamp key it is a plain click.
    auto& speed = control ("speed");
    speed.parameter->setValueNotifyingHost (1.0f);
    click (speed, juce::ModifierKeys::altModifier);
    // The switch starts at its top value, and Alt+click lands on step 1, the default this test
    // expects.
    EXPECT_EQ (speed.currentStep(), 1);

    const auto clipWas = param ("clip").getValue();
    click (control ("clip"), juce::ModifierKeys::altModifier);
    // On a lamp key, Alt+click toggles the value like a plain click.
    EXPECT_NE (param ("clip").getValue(), clipWas);
}

TEST_F (PanelInputTest, LampKeysToggleAtTheClickAndCloseTheGestureAtRelease)
{
    for (const char* id : { "clip", "autoGain", "extSc" })
    {
        SCOPED_TRACE (id);
        auto& key = control (id);
        const auto was = key.parameter->getValue();
        GestureCounter g (*key.parameter);

        // The value flips on the press itself, and the gesture stays open until the release.
        key.mouseDown (mouseEvent (key, centreOf (key), leftButton(), centreOf (key)));
        EXPECT_NE (key.parameter->getValue(), was);
        EXPECT_EQ (g.begins, 1);
        EXPECT_EQ (g.ends, 0);
        key.mouseUp (mouseEvent (key, centreOf (key), {}, centreOf (key)));
        EXPECT_EQ (g.ends, 1);
        EXPECT_EQ (g.values, 1);
    }

    // The IN key and the small LED both switch bypass.
    for (int kind : { VeskPanel::inLamp, VeskPanel::bypassLed })
    {
        // Both kinds are tied to the same bypass parameter, so the kind argument decides which
        // control is clicked.
        auto& key = control ("bypass", kind);
        const auto was = key.parameter->getValue();
        click (key);
        EXPECT_NE (key.parameter->getValue(), was);
    }
}

TEST_F (PanelInputTest, DeltaGoesThroughTheProcessorAutoSetIsATrigger)
{
    auto& delta = control ("delta");
    {
        GestureCounter g (*delta.parameter);
        click (delta);
        // A single click sets delta with one gesture and leaves the control out of its dragging
        // state.
        EXPECT_GE (delta.parameter->getValue(), 0.5f);
        EXPECT_EQ (g.begins, 1);
        EXPECT_EQ (g.ends, 1);
        EXPECT_EQ (g.values, 1);
        EXPECT_FALSE (delta.dragging);
    }

    auto& autoSet = control ("autoSet");
    GestureCounter g (*autoSet.parameter);
    click (autoSet);
    EXPECT_GE (autoSet.parameter->getValue(), 0.5f);
    EXPECT_EQ (panel->statusText(), "LISTENING");
    click (autoSet);
    EXPECT_LT (autoSet.parameter->getValue(), 0.5f);
    EXPECT_EQ (g.values, 2);
    // Auto Set changes its value twice without any gesture begin or end.
    EXPECT_EQ (g.begins + g.ends, 0);
}

TEST_F (PanelInputTest, RightClickOpensTheControlMenuAndChangesNothing)
{
    juce::StringArray asked;
    panel->onControlMenu = [&] (const juce::String& id) { asked.add (id); };

    auto& led = control ("bypass", VeskPanel::bypassLed);
    GestureCounter g (*led.parameter);
    led.mouseDown (mouseEvent (led, centreOf (led), rightButton(), centreOf (led)));
    led.mouseUp (mouseEvent (led, centreOf (led), rightButton(), centreOf (led)));
    // The menu callback receives the parameter ID, and the right click sends no gesture or value.
    EXPECT_EQ (asked.joinIntoString (","), "bypass");
    EXPECT_EQ (g.begins + g.ends + g.values, 0);

    auto& attack = control ("attack");
    attack.mouseDown (mouseEvent (attack, centreOf (attack), rightButton(), centreOf (attack)));
    attack.mouseDrag (mouseEvent (attack, centreOf (attack).translated (0, -50), rightButton(), centreOf (attack), 1, true));
    attack.mouseUp (mouseEvent (attack, centreOf (attack), rightButton(), centreOf (attack)));
    EXPECT_EQ (asked.joinIntoString (","), "bypass,attack");
    // A right-button drag of 50 pixels upward still leaves attack at 0.
    EXPECT_FLOAT_EQ (plain ("attack"), 0.0f);

    // Without a menu handler nothing happens at all.
    panel->onControlMenu = nullptr;
    led.mouseDown (mouseEvent (led, centreOf (led), rightButton(), centreOf (led)));
    EXPECT_EQ (g.begins + g.values, 0);
}

TEST_F (PanelInputTest, APanelClosedInTheMiddleOfADragEndsItsGesture)
{
    auto& attack = control ("attack");
    GestureCounter g (*attack.parameter);
    const auto down = centreOf (attack);
    attack.mouseDown (mouseEvent (attack, down, leftButton(), down));
    attack.mouseDrag (mouseEvent (attack, down.translated (0, -20), leftButton(), down, 1, true));
    panel.reset();
    // Destroying the panel in the middle of a drag sends the closing end. The counter is attached
    // to the parameter, not the panel, so it still records that end.
    EXPECT_EQ (g.begins, 1);
    EXPECT_EQ (g.ends, 1);
    EXPECT_EQ (g.values, 1);
}

TEST_F (PanelInputTest, KnobsAndSwitchesAreRoundTargets)
{
    auto& attack = control ("attack");  // 148 x 148
    EXPECT_TRUE (attack.hitTest (74, 74));
    EXPECT_TRUE (attack.hitTest (74, 0));
    EXPECT_TRUE (attack.hitTest (0, 74));
    // The corner point (5, 5) is about 97.6 pixels from the centre (74, 74), beyond the radius of
    // 74, so it misses; the same holds for (143, 143).
    EXPECT_FALSE (attack.hitTest (5, 5));
    EXPECT_FALSE (attack.hitTest (143, 143));

    auto& clip = control ("clip");
    // The clip key's corner hits, so lamp keys are not round.
    EXPECT_TRUE (clip.hitTest (0, 0));
    EXPECT_TRUE (clip.hitTest (41, 50));

    // Through the panel: a corner of a knob's square belongs to the panel itself.
    panel->setVisible (true);
    // Attack sits at 298, 103, so the panel point (300, 105) is its local (2, 2), which falls
    // outside the circle and therefore belongs to the panel; (372, 177) is the knob's centre.
    EXPECT_EQ (panel->getComponentAt (juce::Point<int> (300, 105)), panel.get());
    EXPECT_EQ (panel->getComponentAt (juce::Point<int> (372, 177)), &attack);
}

TEST_F (PanelInputTest, TheLogoAreaOpensTheQuickStart)
{
    int opened = 0;
    panel->onLogoClick = [&] { ++opened; };

    auto up = [&] (juce::Point<float> p, juce::ModifierKeys mods = {}, bool dragged = false)
    { panel->mouseUp (mouseEvent (*panel, p, mods, dragged ? p.translated (30, 0) : p, 1, dragged)); };

    up ({ 80.0f, 36.0f });
    up ({ 249.5f, 115.5f });
    EXPECT_EQ (opened, 2);

    // The accepted and rejected points bracket the edges: x 80 and 249.5 fall inside while 79.5
    // and 250 fall outside, and y 115.5 falls inside while 116 falls outside.
    up ({ 250.0f, 80.0f });
    up ({ 100.0f, 116.0f });
    up ({ 79.5f, 50.0f });
    up ({ 150.0f, 70.0f }, rightButton());
    up ({ 150.0f, 70.0f }, {}, true);
    // Right-button releases and dragged releases do not call the handler.
    EXPECT_EQ (opened, 2);

    panel->onLogoClick = nullptr;
    up ({ 150.0f, 70.0f });
}

TEST_F (PanelInputTest, ReadoutFollowsHoverAndStaysDuringADrag)
{
    auto& speed = control ("speed");
    speed.mouseEnter (mouseEvent (speed, centreOf (speed)));
    EXPECT_TRUE (speed.hover);
    speed.mouseExit (mouseEvent (speed, { -5.0f, -5.0f }));
    EXPECT_FALSE (speed.hover);

    auto& attack = control ("attack");
    const auto down = centreOf (attack);
    attack.mouseDown (mouseEvent (attack, down, leftButton(), down));
    attack.mouseDrag (mouseEvent (attack, down.translated (0, -30), leftButton(), down, 1, true));
    attack.mouseExit (mouseEvent (attack, down.translated (0, -300)));
    // Leaving the control during a drag keeps moved set, and the release clears it along with
    // dragging.
    EXPECT_TRUE (attack.moved);
    attack.mouseUp (mouseEvent (attack, down.translated (0, -300), {}, down, 1, true));
    EXPECT_FALSE (attack.moved);
    EXPECT_FALSE (attack.dragging);
}

//==============================================================================
class ValueEditorTest : public PanelInputTest
{
protected:
    juce::TextEditor& open (const juce::String& id)
    {
        panel->showValueEditor (id);
        auto* editor = panel->getValueEditor();
        EXPECT_NE (editor, nullptr);
        return *editor;
    }

    // The key press goes straight to the editor. The queue is then drained because the editor
    // closes through a posted call.
    void type (juce::TextEditor& editor, const juce::String& text, int key = juce::KeyPress::returnKey)
    {
        editor.setText (text, true);
        editor.keyPressed (juce::KeyPress (key));
        runPendingMessages();
    }
};

TEST_F (ValueEditorTest, OpensOverTheControlWithTheCurrentValueSelected)
{
    setPlain ("attack", 3.46f);
    auto& editor = open ("attack");
    // The value is shown with a sign and one decimal, and the whole seven-character text is
    // selected.
    EXPECT_EQ (editor.getText(), "+3.5 dB");
    EXPECT_EQ (editor.getHighlightedRegion(), juce::Range<int> (0, 7));
    EXPECT_EQ (editor.getBounds(), juce::Rectangle<int> (298 + 74 - 40, 103 + 74 - 11, 80, 22));  // centred on 298, 103, 148, 148
    EXPECT_EQ (editor.getParentComponent(), panel.get());
    EXPECT_TRUE (editor.isVisible());
    EXPECT_EQ (editor.getJustificationType(), juce::Justification::centred);

    // Odd sizes: halves are dropped (the CLIP key is 42 x 51 at 84, 246).
    EXPECT_EQ (open ("clip").getBounds(), juce::Rectangle<int> (84 + 21 - 40, 246 + 25 - 11, 80, 22));
    EXPECT_EQ (open ("focus").getBounds(), juce::Rectangle<int> (952 + 26 - 40, 307 + 26 - 11, 80, 22));

    // Unknown IDs, and parameters without a control, open nothing.
    auto* current = panel->getValueEditor();
    // stmode is a parameter with no control and nothing is a bad ID, so neither call replaces the
    // open editor.
    panel->showValueEditor ("stmode");
    panel->showValueEditor ("nothing");
    EXPECT_EQ (panel->getValueEditor(), current);
}

TEST_F (ValueEditorTest, ReturnSetsTheTypedValueInOneGesture)
{
    struct Case
    {
        const char* id;
        const char* text;
        float expected;  // plain
        int values;
    };

    // Typed values clamp to the range: 99 becomes 15, -99 becomes -15, and 20000 on focus becomes
    // 8000. Text that is not a number still sends one value, 0, while blank text sends none.
    const Case cases[] = {
        { "attack", "3.5", 3.5f, 1 },      { "attack", "-2dB", -2.0f, 1 },   { "attack", "99", 15.0f, 1 },
        { "attack", "-99 dB", -15.0f, 1 }, { "focus", "20000", 8000.0f, 1 }, { "attack", "junk", 0.0f, 1 },
        { "attack", "  ", 0.0f, 0 },       { "attack", "", 0.0f, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.id) + " '" + c.text + "'");
        // Attack starts at 5, so every typed result changes it and sends one value. The blank
        // cases first reset it to 0 so that the expected 0 holds without any change.
        setPlain ("attack", 5.0f);
        if (c.values == 0)
            setPlain ("attack", 0.0f);
        GestureCounter g (param (c.id));

        type (open (c.id), c.text);
        EXPECT_NEAR (plain (c.id), c.expected, 1e-3f);
        EXPECT_EQ (g.values, c.values);
        EXPECT_EQ (g.begins, c.values);
        EXPECT_EQ (g.ends, c.values);
        EXPECT_TRUE (g.valueInsideGesture);
        EXPECT_EQ (panel->getValueEditor(), nullptr);  // closed either way
    }
}

TEST_F (ValueEditorTest, EscapeAndFocusLossCloseWithoutChanges)
{
    setPlain ("mix", 50.0f);
    GestureCounter g (param ("mix"));

    type (open ("mix"), "20", juce::KeyPress::escapeKey);
    EXPECT_EQ (panel->getValueEditor(), nullptr);

    auto& editor = open ("mix");
    editor.setText ("30", true);
    editor.focusLost (juce::Component::focusChangedDirectly);
    runPendingMessages();
    EXPECT_EQ (panel->getValueEditor(), nullptr);

    EXPECT_FLOAT_EQ (plain ("mix"), 50.0f);
    // Neither Escape nor a loss of focus applies the typed text, and neither opens a gesture.
    EXPECT_EQ (g.begins + g.values, 0);
}

TEST_F (ValueEditorTest, CtrlClickOpensItAndANewOneReplacesTheOld)
{
    auto& output = control ("output");
    click (output, juce::ModifierKeys::commandModifier);
    auto* first = panel->getValueEditor();
    ASSERT_NE (first, nullptr);
    // Command+click opens the editor centred on the control instead of starting a drag.
    EXPECT_EQ (first->getBounds().getCentre(), output.getBounds().getCentre());
    EXPECT_FALSE (output.dragging);

    // The first one's pending close must not close its successor.
    first->onEscapeKey();
    auto& second = open ("bite");
    runPendingMessages();
    EXPECT_EQ (panel->getValueEditor(), &second);
    EXPECT_EQ (panel->getNumChildComponents(), 19);

    // A close that runs after the panel is gone does nothing.
    second.onEscapeKey();
    panel.reset();
    runPendingMessages();
}
