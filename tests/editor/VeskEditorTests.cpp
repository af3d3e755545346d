/*
 * Exercises the plugin editor from outside: the scale-fitting rules, the size and layout it opens
 * with, how host resizes and corner drags store a scale, keyboard shortcuts, the top bar's wiring
 * to the platform, dialogs, tooltips, MIDI labels, the look-and-feel it installs, and audio with
 * the editor open. The fixture builds its members in declaration order, so a fixed display area is
 * injected before the processor and every editor exist, and it is removed after they are gone.
 * Each test opens editors through `open()` and drives the shared processor and its platform
 * directly, then reads back sizes, stored settings, parameter values or pixels. Tests that need
 * real windows skip when no X display is available.
 */
#include "editor/EditorScale.h"
#include "kit/Dialogs.h"
#include "editor/MenuRows.h"
#include "editor/VeskEditor.h"
#include "kit/GlassKit.h"
#include "processor/VeskProcessor.h"
#include "services/ScratchHome.h"
#include "services/SettingsFile.h"
#include "support/AllocationCounter.h"
#include "support/ProcessorSetup.h"
#include "support/UiEvents.h"
#include "support/WindowManagerAtoms.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
using kelvor::ui::EditorScale;
using vesk::test::mouseEventAt;

/** Gives every editor made while it lives a display of the test's choosing (or none). */
struct InjectedDisplay
{
    // Keeps the current static lookup before replacing it. The lambda captures `area` by value, so
    // it outlives the argument. It ignores the component and gives every editor the same area;
    // `std::nullopt` means no display, which the opening table shows is treated as a 1920 x 1040
    // area.
    explicit InjectedDisplay (std::optional<juce::Rectangle<int>> area) : saved (VeskEditor::displayUserArea)
    {
        VeskEditor::displayUserArea = [area] (const juce::Component&) { return area; };
    }

    // Nested injections unwind in reverse order: the per-row one inside a test hands back the
    // fixture's area, and the fixture's own injection hands back whatever was there before the
    // test.
    ~InjectedDisplay() { VeskEditor::displayUserArea = saved; }

    // The lookup that was in place before this object, put back by the destructor.
    VeskEditor::DisplayAreaLookup saved;
};

/** Records parameter changes and gestures of one parameter, in order. */
struct GestureLog : juce::AudioProcessorParameter::Listener
{
    // One entry per callback, in arrival order. Tests compare the whole vector, so the text
    // matters: `juce::String (0.0f)` gives "value 0".
    std::vector<juce::String> events;

    void parameterValueChanged (int, float value) override { events.push_back ("value " + juce::String (value)); }
    // The parameter index is ignored because the log is attached to one parameter at a time.
    void parameterGestureChanged (int, bool starting) override { events.push_back (starting ? "begin" : "end"); }
};

// Member order is load-bearing: `display` is declared before `processor`, so the injected area is
// in force before any editor is made and is restored only after the processor is destroyed.
// `platform` is a reference into `processor`, so it must come after it.
class VeskEditorTest : public ::testing::Test
{
protected:
    vesk::test::ScratchHome home;
    InjectedDisplay display { juce::Rectangle<int> (0, 0, 1920, 1040) };
    VeskProcessor processor;
    kelvor::Platform& platform = processor.platform;

    std::unique_ptr<VeskEditor> open() { return std::make_unique<VeskEditor> (processor); }

    // The check short-circuits, so the window-manager atoms are only tried when DISPLAY is set.
    static bool haveDisplay() { return std::getenv ("DISPLAY") != nullptr && vesk::test::ensureWindowManagerAtoms(); }

    // Reads a parameter in its plain range by converting its normalised value back. The id must
    // name a parameter of `processor.state`, since the result of `getParameter` is dereferenced.
    float plain (const char* id)
    {
        auto* p = processor.state.getParameter (id);
        return p->convertFrom0to1 (p->getValue());
    }

    // Wraps one value change in a begin/end gesture, as a knob drag would, so listeners see a
    // complete gesture around the value.
    void drag (const char* id, float plainValue)
    {
        auto* p = processor.state.getParameter (id);
        p->beginChangeGesture();
        p->setValueNotifyingHost (p->convertTo0to1 (plainValue));
        p->endChangeGesture();
    }
};
}  // namespace

//==============================================================================
TEST (EditorScale, FittingTable)
{
    // One case: the stored scale, the display area's size, and the scale that fitting should pick.
    struct Row
    {
        float stored;
        int width, height;
        float expected;
    };
    // The editor is 1000 x 369 at scale 1. The comments' numbers show the area is reduced before
    // comparing: 1290 x 582 leaves 1250 x 462, which fits 1.25 x (1000 x 369) = 1250 x 461.25.
    // With 581 the height left is 461, which is less than 461.25, so fitting falls back to 1.0.
    const Row rows[] = {
        { 2.0f, 1920, 1040, 1.5f },                                // 1880 < 2000: the largest step that fits
        { 2.0f, 2560, 1400, 2.0f },                                // fits as it is
        { 1.1f, 1100, 500, 1.0f },                                 // 1.1 does not fit, 1.0 does
        { 1.1f, 1200, 600, 1.1f },                                 // a corner-dragged scale that fits stays
        { 1.75f, 1700, 1000, 1.5f },                               // steps never exceed the stored scale: 1.5, not 2
        { 2.0f, 800, 400, 1.0f },                                  // nothing fits: never below 1
        { 0.75f, 100, 100, 0.75f },                                // at or below 1: never changed
        { 1.0f, 100, 100, 1.0f },    { 1.25f, 1290, 582, 1.25f },  // just fits: 1250 <= 1250 and 461.25 <= 462
        { 1.25f, 1290, 581, 1.0f },                                // 461.25 > 461
    };

    for (const auto& r : rows)
        EXPECT_FLOAT_EQ (EditorScale::fitToArea (r.stored, r.width, r.height), r.expected)
            << r.stored << " on " << r.width << " x " << r.height;

    // Out-of-range stored scales are sanitised: zero and negative values become 1, values below
    // the 0.75 minimum clamp up to it, and values above 2 clamp down to 2.
    EXPECT_FLOAT_EQ (EditorScale::sanitise (0.0f), 1.0f);
    EXPECT_FLOAT_EQ (EditorScale::sanitise (-1.0f), 1.0f);
    EXPECT_FLOAT_EQ (EditorScale::sanitise (0.5f), 0.75f);
    EXPECT_FLOAT_EQ (EditorScale::sanitise (5.0f), 2.0f);
}

TEST_F (VeskEditorTest, OpensAtTheStoredScaleFittedToTheDisplayAndKeepsTheStoredValue)
{
    struct Row
    {
        float stored;
        std::optional<juce::Rectangle<int>> area;
        int width, height;
    };
    // Width is 1000 times the fitted scale, and height is 369 times it, rounded. For example, 1.5
    // gives 553.5, which rounds to 554, and 0.75 gives 276.75, which rounds to 277. A stored 0.0
    // means never set and opens at scale 1.
    const Row rows[] = {
        { 0.0f, juce::Rectangle<int> (0, 0, 1920, 1040), 1000, 369 },  // not set
        { 2.0f, juce::Rectangle<int> (0, 0, 1920, 1040), 1500, 554 },
        { 2.0f, juce::Rectangle<int> (0, 0, 2560, 1400), 2000, 738 },
        { 1.1f, juce::Rectangle<int> (0, 0, 1100, 500), 1000, 369 },
        { 0.75f, juce::Rectangle<int> (0, 0, 640, 480), 750, 277 },
        { 2.0f, std::nullopt, 1500, 554 },  // no display: a 1920 x 1040 area
    };

    for (const auto& r : rows)
    {
        SCOPED_TRACE (r.stored);
        // Replaces the fixture's area for this row only; it is restored when the loop body ends.
        InjectedDisplay injected (r.area);
        platform.setUiScale (r.stored);

        auto editor = open();
        EXPECT_EQ (editor->getWidth(), r.width);
        EXPECT_EQ (editor->getHeight(), r.height);
        // The view is scaled by a transform, so its x factor equals the window width over the
        // 1000-pixel base.
        EXPECT_FLOAT_EQ (editor->getView().getTransform().mat00, (float) r.width / 1000.0f);
        EXPECT_FLOAT_EQ (platform.uiScale.load(), r.stored);  // fitting never stores
    }
}

TEST_F (VeskEditorTest, LayoutPlacesTheBarOverTheWindowOntoThePanel)
{
    auto editor = open();
    EXPECT_EQ (tola::glassAccentOf (editor->getTopBar()), juce::Colour (0xFFF0B04A));  // the overlays' accent is the product's

    EXPECT_EQ (editor->getView().getBounds(), juce::Rectangle<int> (0, 0, 1000, 369));
    EXPECT_EQ (editor->getTopBar().getBounds(), juce::Rectangle<int> (0, 0, 1000, 40));
    auto& panel = editor->getPanel();
    EXPECT_EQ (panel.getParentComponent()->getBounds(), juce::Rectangle<int> (0, 40, 1000, 329));
    // The panel keeps its 1320 x 420 design size; its transform maps it into the 1000 x 329 holder
    // that sits under the 40-pixel bar.
    EXPECT_EQ (panel.getBounds(), juce::Rectangle<int> (0, 0, 1320, 420));

    // The panel's design x 44 .. 1276 and y 5 fill the holder.
    const auto t = panel.getTransform();
    juce::Point<float> topLeft (44.0f, 5.0f), right (1276.0f, 5.0f);
    t.transformPoint (topLeft.x, topLeft.y);
    t.transformPoint (right.x, right.y);
    EXPECT_NEAR (topLeft.x, 0.0f, 1.0e-3f);
    EXPECT_NEAR (topLeft.y, 0.0f, 1.0e-3f);
    EXPECT_NEAR (right.x, 1000.0f, 1.0e-3f);

    // The limits are 0.75 and 2.0 times 1000 x 369, rounded up to whole pixels (276.75 becomes
    // 277). The ratio locks height to width as the window is resized.
    auto* constrainer = editor->getConstrainer();
    ASSERT_NE (constrainer, nullptr);
    EXPECT_EQ (constrainer->getMinimumWidth(), 750);
    EXPECT_EQ (constrainer->getMinimumHeight(), 277);
    EXPECT_EQ (constrainer->getMaximumWidth(), 2000);
    EXPECT_EQ (constrainer->getMaximumHeight(), 738);
    EXPECT_DOUBLE_EQ (constrainer->getFixedAspectRatio(), 1000.0 / 369.0);
    EXPECT_TRUE (editor->isResizable());
}

TEST_F (VeskEditorTest, ApplyScaleShowsButDoesNotStoreAndAResizeStores)
{
    auto editor = open();

    // Passing false shows the scale without storing it, so `uiScale` keeps its unset 0.
    editor->applyScale (1.5f, false);
    EXPECT_EQ (editor->getWidth(), 1500);
    EXPECT_EQ (editor->getHeight(), 554);
    EXPECT_FLOAT_EQ (editor->getScale(), 1.5f);
    EXPECT_FLOAT_EQ (platform.uiScale.load(), 0.0f);

    // 9.0 is clamped to the maximum scale of 2, giving 2000 wide.
    editor->applyScale (9.0f, false);
    EXPECT_EQ (editor->getWidth(), 2000);

    // A host resize becomes the stored choice; one within 0.0001 of the scale stores nothing.
    editor->setSize (1250, 461);
    EXPECT_FLOAT_EQ (platform.uiScale.load(), 1.25f);
    EXPECT_FLOAT_EQ (editor->getView().getTransform().mat00, 1.25f);
    // The store is cleared first, so 0 afterwards can only mean the second resize stored nothing.
    // 1250 x 462 still gives scale 1.25, which equals the current scale.
    platform.setUiScale (0.0f);
    editor->setSize (1250, 462);
    EXPECT_FLOAT_EQ (platform.uiScale.load(), 0.0f);
}

TEST_F (VeskEditorTest, DraggingTheCornerStoresTheScale)
{
    auto editor = open();

    juce::Component* corner = nullptr;  // its mouse handlers are public through Component
    // The corner is found by type among the editor's children; if there were several, the last one
    // would be used.
    for (auto* child : editor->getChildren())
        if (dynamic_cast<juce::ResizableCornerComponent*> (child) != nullptr)
            corner = child;
    ASSERT_NE (corner, nullptr);
    // An 18-pixel square in the bottom-right corner of the 1000 x 369 editor.
    EXPECT_EQ (corner->getBounds(), juce::Rectangle<int> (1000 - 18, 369 - 18, 18, 18));

    // Drag 500 px to the right: the fixed aspect ratio brings the height along.
    const juce::Point<float> down (9.0f, 9.0f);
    // Moving 500 pixels right takes the width from 1000 to 1500, so the scale is 1.5. The height,
    // 553.5, may round either way, hence the tolerance of 1.
    corner->mouseDown (mouseEventAt (*corner, down));
    corner->mouseDrag (
        mouseEventAt (*corner, down + juce::Point<float> (500.0f, 0.0f), juce::ModifierKeys::leftButtonModifier, true, down));
    corner->mouseUp (
        mouseEventAt (*corner, down + juce::Point<float> (500.0f, 0.0f), juce::ModifierKeys::leftButtonModifier, true, down));

    EXPECT_EQ (editor->getWidth(), 1500);
    EXPECT_NEAR (editor->getHeight(), 554, 1);
    EXPECT_FLOAT_EQ (platform.uiScale.load(), 1.5f);
    EXPECT_FLOAT_EQ (editor->getScale(), 1.5f);
}

TEST_F (VeskEditorTest, KeyboardShortcuts)
{
    auto editor = open();
    const auto ctrl = juce::ModifierKeys::ctrlModifier;
    const auto shift = juce::ModifierKeys::shiftModifier;

    struct Row
    {
        int key;
        int mods;
        bool consumed;
        const char* effect;  // "undo", "redo", "copy" or "" (nothing)
    };
    // Undo is Ctrl+Z in either case. Redo is Ctrl+Shift+Z or Ctrl+Y. Copying the slot is
    // Ctrl+Shift+C. Ctrl+C, Ctrl+Shift+Y, plain or Shift-only Z, and Ctrl+X are not consumed and
    // change nothing.
    const Row rows[] = {
        { 'Z', ctrl, true, "undo" },
        { 'z', ctrl, true, "undo" },
        { 'Z', ctrl | shift, true, "redo" },
        { 'Y', ctrl, true, "redo" },
        { 'y', ctrl, true, "redo" },
        { 'Y', ctrl | shift, false, "" },
        { 'C', ctrl, false, "" },
        { 'C', ctrl | shift, true, "copy" },
        { 'Z', 0, false, "" },
        { 'Z', shift, false, "" },
        { 'X', ctrl, false, "" },
    };

    for (const auto& r : rows)
    {
        SCOPED_TRACE (juce::String::charToString ((juce::juce_wchar) r.key) + " mods " + juce::String (r.mods));

        // A fresh history: the attack knob moved from 0 to 3, then undone, so that undo and
        // redo are both possible.
        processor.undoManager.clearUndoHistory();
        // Three separate transactions set attack to 0, 3 and 6, and one undo goes back to 3. From
        // there, undo yields 0 and redo yields 6, so each row can tell its effect from the value
        // alone.
        drag ("attack", 0.0f);
        platform.startNewTransaction();
        drag ("attack", 3.0f);
        platform.startNewTransaction();
        drag ("attack", 6.0f);
        platform.startNewTransaction();
        platform.undo();
        ASSERT_FLOAT_EQ (plain ("attack"), 3.0f);
        // Each row starts on slot A with the bar's label matching the platform, so a copy is the
        // only thing that can show "COPIED".
        platform.selectSlot (0);
        editor->getTopBar().setSlotState (0, platform.copyLabel());

        EXPECT_EQ (editor->keyPressed (juce::KeyPress (r.key, juce::ModifierKeys (r.mods), 0)), r.consumed);

        const juce::String effect (r.effect);
        EXPECT_FLOAT_EQ (plain ("attack"), effect == "undo" ? 0.0f : effect == "redo" ? 6.0f : 3.0f);
        EXPECT_EQ (editor->getTopBar().copyKey.getButtonText() == "COPIED", effect == "copy");
        // Puts the label back by hand, since the copy flash would otherwise still be showing in
        // the next row.
        editor->getTopBar().copyKey.setButtonText (platform.copyLabel());
    }
}

TEST_F (VeskEditorTest, TopBarKeysReachThePlatform)
{
    auto editor = open();
    auto& bar = editor->getTopBar();

    // A real click on the next key moves away from the starting preset, which proves the bar's
    // click reaches the platform.
    vesk::test::clickAt (bar, bar.nextKey.getBounds().getCentre());
    const auto afterNext = platform.currentName();
    EXPECT_NE (afterNext, "Default");

    bar.onPrev();
    EXPECT_EQ (platform.currentName(), "Default");
    bar.onNext();
    bar.onLoadDefault();
    EXPECT_EQ (platform.currentName(), "Default");

    bar.onSlot (1);
    EXPECT_EQ (platform.activeSlot(), 1);
    // Slot indices are clamped to the two slots: 7 gives 1, and -3 gives 0.
    bar.onSlot (7);  // clamped
    EXPECT_EQ (platform.activeSlot(), 1);
    bar.onSlot (-3);
    EXPECT_EQ (platform.activeSlot(), 0);

    bar.onCopy();
    EXPECT_EQ (bar.copyKey.getButtonText(), "COPIED");

    // Slot selection is undoable: undo returns to slot B, the slot before the last selection, and
    // redo returns to slot A.
    bar.onUndo();  // back to slot B
    EXPECT_EQ (platform.activeSlot(), 1);
    bar.onRedo();
    EXPECT_EQ (platform.activeSlot(), 0);

    // SAVE on a factory preset and SAVE AS open the preset information plate over the view.
    const auto children = editor->getView().getNumChildComponents();
    // The plate is added as one child of the view, which the count before and after shows.
    bar.onSave();
    EXPECT_EQ (editor->getView().getNumChildComponents(), children + 1);

    // MENU opens the main menu, a popup and not an overlay, which closes with the editor below;
    // the badge does nothing while no update is known. (The name box and the logo open
    // overlays: EditorOverlayTests.)
    bar.onMenu();
    bar.onBadge();  // no update known: nothing
    EXPECT_FALSE (editor->hasOverlay());
}

TEST_F (VeskEditorTest, ARightClickOnAControlOpensItsMenuAndClosingTheEditorClosesDialogs)
{
    if (! haveDisplay())
        GTEST_SKIP() << "needs an X display (scripts/test.sh provides one)";

    vesk::test::DesktopWindow hostWindow;
    auto editor = open();
    hostWindow.addAndMakeVisible (*editor);

    editor->getPanel().onControlMenu ("attack");
    vesk::test::dispatchPendingMessages();
    // Returns true only if a menu was open, which proves the control's menu appeared.
    EXPECT_TRUE (juce::PopupMenu::dismissAllActiveMenus());

    // A message box is open when the window closes: it goes with it.
    editor->getSaveFlows().showMessage ("Something to say.");
    // The message box is counted among open dialogs. After the editor is destroyed and pending
    // messages are dispatched, the count is zero.
    EXPECT_EQ (tola::openDialogs().size(), 1);
    hostWindow.removeChildComponent (editor.get());
    editor.reset();
    vesk::test::dispatchPendingMessages();
    EXPECT_EQ (tola::openDialogs().size(), 0);
}

TEST_F (VeskEditorTest, RefreshTopBarShowsIdentityUndoStateSlotAndBadge)
{
    auto editor = open();
    auto& bar = editor->getTopBar();

    struct Row
    {
        int bank;
        const char* label;
    };
    // The last row uses an unknown bank number (7), which is shown as FACTORY.
    for (const auto& r : { Row { kelvor::PresetBank::user, "USER" }, Row { kelvor::PresetBank::file, "FILE" },
                           Row { kelvor::PresetBank::factory, "FACTORY" }, Row { 7, "FACTORY" } })
    {
        platform.setIdentity ({ "Some Preset", r.bank, 0 }, false);
        editor->refreshTopBar();
        EXPECT_EQ (bar.getPresetName(), "Some Preset");
        EXPECT_EQ (bar.getBankText(), r.label);
    }

    EXPECT_FALSE (bar.undoKey.isEnabled());
    EXPECT_FALSE (bar.redoKey.isEnabled());
    // Drags mix through the gesture helper; once refreshed, the bar offers undo only. After an
    // undo it offers redo only.
    drag ("mix", 50.0f);
    editor->refreshTopBar();
    EXPECT_TRUE (bar.undoKey.isEnabled());
    EXPECT_FALSE (bar.redoKey.isEnabled());
    platform.undo();
    editor->refreshTopBar();
    EXPECT_FALSE (bar.undoKey.isEnabled());
    EXPECT_TRUE (bar.redoKey.isEnabled());

    platform.selectSlot (1);
    editor->refreshTopBar();
    EXPECT_EQ (bar.getActiveSlot(), 1);
    EXPECT_EQ (bar.copyKey.getButtonText(), juce::String::fromUTF8 ("B \xe2\x86\x92 A"));

    // The change message reaches the bar without a call from the test.
    platform.setIdentity ({ "Through Broadcast", kelvor::PresetBank::user, 0 }, false);
    // Delivers the queued change message at once, so the bar updates without `refreshTopBar`.
    platform.changeBroadcaster.dispatchPendingMessages();
    EXPECT_EQ (bar.getPresetName(), "Through Broadcast");

    // No check has run in this process: no badge.
    EXPECT_TRUE (bar.getBadgeText().isEmpty());
}

TEST_F (VeskEditorTest, MidiLabelsFollowTheLearnMap)
{
    // The panel prints "CC" and the controller number in amber under a learned control.
    auto editor = open();
    auto& panel = editor->getPanel();
    auto* mix = panel.findControl ("mix");
    ASSERT_NE (mix, nullptr);
    // A 12-pixel strip that starts 2 pixels above the mix control's bottom edge, where the label
    // is drawn.
    const auto labelArea = juce::Rectangle<int> (mix->getX(), mix->getBottom() - 2, mix->getWidth(), 12);

    const auto amberPixels = [&]
    {
        const auto image = panel.createComponentSnapshot (labelArea, true, 1.0f);
        int count = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
            {
                const auto c = image.getPixelAt (x, y);
                // A pixel counts as amber when red is high, green is moderate and blue is low; the
                // bool adds as 0 or 1.
                count += c.getRed() > 180 && c.getGreen() > 120 && c.getGreen() < 190 && c.getBlue() < 110;
            }
        return count;
    };

    const auto before = amberPixels();
    juce::ValueTree map (kelvor::MidiLearnMap::treeType);
    map.appendChild (juce::ValueTree (kelvor::MidiLearnMap::ccType)
                         .setProperty (kelvor::MidiLearnMap::ccProperty, 7, nullptr)
                         .setProperty (kelvor::MidiLearnMap::paramProperty, "mix", nullptr),
                     nullptr);
    platform.midiMap.restore (map);
    platform.midiMap.dispatchPendingMessages();  // the change message relabels the panel
    // Requires more than 10 extra amber pixels, so slight differences in antialiasing cannot pass
    // as a label.
    EXPECT_GT (amberPixels(), before + 10);
}

TEST_F (VeskEditorTest, TooltipsSwitchOnAndOff)
{
    if (! haveDisplay())
        GTEST_SKIP() << "needs an X display (scripts/test.sh provides one)";

    auto editor = open();  // the settings default: on
    auto* tips = editor->getTooltipWindow();
    ASSERT_NE (tips, nullptr);
    EXPECT_EQ (tips->getParentComponent(), editor.get());
    EXPECT_TRUE (tips->isAlwaysOnTop());
    EXPECT_EQ (tips->findColour (juce::TooltipWindow::backgroundColourId), juce::Colour (0xFFF3EAD3));
    EXPECT_EQ (tips->findColour (juce::TooltipWindow::textColourId), juce::Colour (0xFF1D1A10));
    EXPECT_EQ (tips->findColour (juce::TooltipWindow::outlineColourId), juce::Colour (0x00000000));

    // Enabling again keeps the same window. Disabling removes it, and disabling twice is harmless.
    editor->setTooltipsEnabled (true);
    EXPECT_EQ (editor->getTooltipWindow(), tips);  // unchanged
    editor->setTooltipsEnabled (false);
    EXPECT_EQ (editor->getTooltipWindow(), nullptr);
    editor->setTooltipsEnabled (false);
    EXPECT_EQ (editor->getTooltipWindow(), nullptr);

    // The stored setting decides at opening.
    tola::settings::settingsFile()->setValue ("tooltips", "0");
    EXPECT_EQ (open()->getTooltipWindow(), nullptr);
}

TEST_F (VeskEditorTest, ClosingTheWindowSwitchesDeltaOffAsOneGesture)
{
    auto* delta = processor.state.getParameter ("delta");
    GestureLog log;

    {
        auto editor = open();
        // Delta is switched on before the log is attached, so the log records only what closing
        // the editor does: one gesture that sets it to 0.
        delta->setValueNotifyingHost (1.0f);
        delta->addListener (&log);
    }
    delta->removeListener (&log);

    EXPECT_EQ (delta->getValue(), 0.0f);
    EXPECT_EQ (log.events, (std::vector<juce::String> { "begin", "value 0", "end" }));

    // Off already: closing touches nothing.
    log.events.clear();
    delta->addListener (&log);
    // Opens and closes an editor at once, with delta already off.
    open().reset();
    delta->removeListener (&log);
    EXPECT_TRUE (log.events.empty());
}

TEST_F (VeskEditorTest, TwoEditorsAliveAndTheDefaultLookFollowsTheNewest)
{
    VeskProcessor second;
    auto first = open();
    // Each new editor makes its menu look the process-wide default look-and-feel.
    EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), &first->getMenuLook());

    auto other = std::make_unique<VeskEditor> (second);
    EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), &other->getMenuLook());

    // Closing the first keeps the second one's default.
    first.reset();
    EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), &other->getMenuLook());

    // Both work on their own processors.
    other->getTopBar().onSlot (1);
    EXPECT_EQ (second.platform.activeSlot(), 1);
    EXPECT_EQ (platform.activeSlot(), 0);

    const auto* otherLook = &other->getMenuLook();
    other.reset();
    // The last editor to close takes its look out of the default, so the default no longer points
    // at a destroyed object.
    EXPECT_NE (&juce::LookAndFeel::getDefaultLookAndFeel(), otherLook);  // reset by the editor that set it

    // The other order: the newest closes first and resets the default; the older keeps its own look.
    first = open();
    other = std::make_unique<VeskEditor> (second);
    other.reset();
    // When the newer editor closes first, the default moves off both looks, yet the older editor
    // still draws with its own look.
    EXPECT_NE (&juce::LookAndFeel::getDefaultLookAndFeel(), &first->getMenuLook());
    EXPECT_EQ (&first->getLookAndFeel(), &first->getMenuLook());
}

TEST_F (VeskEditorTest, QuickStartDueTableAndActAfterTheEditorIsGone)
{
    struct Row
    {
        bool atStartup, shown, seen, due;
    };
    // The four rows give: due when started at startup, or when the quick start is neither shown
    // nor seen; otherwise not due.
    for (const auto& r : { Row { false, false, false, true }, Row { false, true, false, false },
                           Row { false, false, true, false }, Row { true, true, true, true } })
        EXPECT_EQ (VeskEditor::quickStartDue (r.atStartup, r.shown, r.seen), r.due);

    auto editor = open();
    int calls = 0;
    // The action runs only while the editor is alive. After the reset it does nothing, and `calls`
    // stays at 1.
    auto action = tola::act<VeskEditor> (*editor, [&calls] (VeskEditor&) { ++calls; });
    action();
    EXPECT_EQ (calls, 1);
    editor.reset();
    action();
    EXPECT_EQ (calls, 1);

    // The posted start-up call and first-show fit find the editor gone and do nothing.
    vesk::test::dispatchPendingMessages();
}

TEST_F (VeskEditorTest, AudioRunsWithoutAllocatingWhileTheEditorIsOpen)
{
    ASSERT_TRUE (vesk::test::prepareProcessor (processor, 2, false));
    auto editor = open();
    juce::AudioBuffer<float> buffer (processor.getTotalNumInputChannels(), 512);
    juce::MidiBuffer midi;

    std::size_t allocations = 0;
    {
        // Counts allocations only inside this scope: 16 blocks of 512 samples, each refilled with
        // 0.25 before processing.
        vesk::test::ScopedAllocationCounter counter;
        for (int i = 0; i < 16; ++i)
        {
            for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
                juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), 0.25f, 512);
            processor.processBlock (buffer, midi);
        }
        // The count is read before the counter leaves scope.
        allocations = counter.count();
    }
    EXPECT_EQ (allocations, 0u);

    // The editor's timers run between blocks as they would on the message thread.
    for (int i = 0; i < 8; ++i)
        editor->timerCallback();
}

TEST_F (VeskEditorTest, OnTheDesktopUnderTheClapNameTheWindowsScaleIsLeftAlone)
{
    if (! haveDisplay())
        GTEST_SKIP() << "needs an X display (scripts/test.sh provides one)";

    // A processor made here reports the format "CLAP" (the VST3 wrapper sets its own type).
    ASSERT_EQ (processor.wrapperType, juce::AudioProcessor::wrapperType_Undefined);

    juce::Component hostWindow;
    hostWindow.setBounds (100, 100, 1200, 600);
    hostWindow.addToDesktop (0);
    const auto* peer = hostWindow.getPeer();
    ASSERT_NE (peer, nullptr);
    const auto scaleBefore = peer->getPlatformScaleFactor();
    const auto boundsBefore = peer->getBounds();

    // A stored 2.0 on the injected 1920 x 1040 area fits to 1.5, giving 1500 wide. The stored 2.0
    // is left as it is, and the host window's peer keeps its scale factor and bounds.
    platform.setUiScale (2.0f);
    auto editor = open();
    hostWindow.addAndMakeVisible (*editor);
    hostWindow.setVisible (true);
    EXPECT_EQ (peer->getPlatformScaleFactor(), scaleBefore);
    EXPECT_EQ (peer->getBounds(), boundsBefore);

    // The first-show fit runs once, on the injected 1920 x 1040 display.
    vesk::test::dispatchPendingMessages();
    EXPECT_EQ (editor->getWidth(), 1500);
    EXPECT_FLOAT_EQ (platform.uiScale.load(), 2.0f);
    hostWindow.removeChildComponent (editor.get());
}
