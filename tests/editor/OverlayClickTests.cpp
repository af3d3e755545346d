// Clicks that close an overlay, through the real window: the press that closes the preset list
// or the quick start, and the rest of the same double click, never reach the panel, the bar or
// a new overlay underneath. Each case runs on an X display of its own.

#include "editor/VeskEditor.h"
#include "editor/VeskPanel.h"
#include "overlays/PresetBrowser.h"
#include "overlays/PresetMetaPlate.h"
#include "overlays/QuickStartPanel.h"
#include "platform/FactoryPresets.h"
#include "platform/PresetFile.h"
#include "platform/UserPresetStore.h"
#include "processor/VeskProcessor.h"
#include "services/ScratchHome.h"
#include "services/SettingsFile.h"
#include "services/SettingsKeys.h"
#include "support/MessagePump.h"
#include "support/UiEvents.h"
#include "support/WindowManagerAtoms.h"
#include "support/XTestInput.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

namespace
{
using Control = kelvor::ui::VeskPanel::Control;
using Kind = kelvor::ui::VeskPanel::ControlKind;
namespace keys = tola::settings::keys;

// The parameters a preset sets.
const juce::StringArray presetIds { "attack", "sustain", "attackTone", "sustainTone", "speed",  "band",   "focus",
                                    "mix",    "output",  "clip",       "autoGain",    "scGain", "stmode", "bite" };

template <typename Type>
Type* findChild (juce::Component& parent)
{
    for (auto* child : parent.getChildren())
    {
        if (auto* found = dynamic_cast<Type*> (child))
            return found;
        if (auto* deeper = findChild<Type> (*child))
            return deeper;
    }
    return nullptr;
}

juce::Button* findButton (juce::Component& parent, const juce::String& text)
{
    for (auto* child : parent.getChildren())
    {
        if (auto* button = dynamic_cast<juce::Button*> (child); button != nullptr && button->getButtonText() == text)
            return button;
        if (auto* found = findButton (*child, text))
            return found;
    }
    return nullptr;
}

class OverlayClickTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (! vesk::test::ensureWindowManagerAtoms() || ! input.isValid())
            GTEST_SKIP() << "needs an X display with XTest";

        auto* settings = tola::settings::settingsFile();
        settings->setValue (keys::quickStartShown, true);  // no quick start of its own
        settings->setValue (keys::presetKeepOpen, false);

        processor = std::make_unique<VeskProcessor>();
        editor = std::make_unique<VeskEditor> (*processor);
        window.addAndMakeVisible (*editor);
        input.sync();
    }

    void TearDown() override
    {
        editor.reset();
        processor.reset();
    }

    kelvor::ui::VeskPanel& panel() { return editor->getPanel(); }

    float value (const juce::String& id) { return processor->state.getParameter (id)->getValue(); }

    /** The panel control a press at this screen point would reach once the overlay is gone. */
    Control* controlBeneath (juce::Point<int> screenPoint)
    {
        auto& p = panel();
        return dynamic_cast<Control*> (p.getComponentAt (p.getLocalPoint (nullptr, screenPoint)));
    }

    /** Every preset parameter set away from its default and stored as user presets "Probe 1" to
        "Probe 8"; then the default preset again. A click on any knob, switch or lamp would move
        one of these values. */
    void saveProbePresets()
    {
        for (const auto& id : presetIds)
        {
            auto* parameter = processor->state.getParameter (id);
            const auto def = parameter->getDefaultValue();
            const auto steps = parameter->getNumSteps();
            const auto away = steps == 2 ? 1.0f - def : steps <= 3 ? (def < 0.25f ? 0.5f : 0.0f) : (def < 0.5f ? 0.8f : 0.2f);
            parameter->setValueNotifyingHost (away);
        }

        for (int i = 1; i <= 8; ++i)
            ASSERT_EQ (processor->platform.savePresetAs ("Probe " + juce::String (i), {}, true), 0);

        processor->platform.loadPreset (0, false);
    }

    /** The values the probe presets store, as normalised values. */
    std::map<juce::String, float> probeValues()
    {
        const auto preset = kelvor::readPresetFile (kelvor::userPresetFile ("Probe 1"));
        EXPECT_TRUE (preset.has_value());
        std::map<juce::String, float> result;
        for (const auto& id : presetIds)
        {
            auto* parameter = processor->state.getParameter (id);
            result[id] = parameter->convertTo0to1 ((float) preset->values[juce::Identifier (id)]);
        }
        return result;
    }

    void expectValues (const std::map<juce::String, float>& expected)
    {
        for (const auto& [id, v] : expected)
            EXPECT_NEAR (value (id), v, 1.0e-5f) << id;
    }

    /** Opens the preset list showing only the probe presets (typed into its search box). */
    tola::PresetBrowser& openProbeList()
    {
        editor->showPresetBrowser (true);
        input.sync();
        auto* browser = editor->getBrowser();
        EXPECT_NE (browser, nullptr);
        auto* search = findChild<juce::TextEditor> (*browser);
        const auto box = search->getScreenBounds().getCentre();
        input.click (box.x, box.y);
        input.type ("Probe");
        EXPECT_EQ (browser->visibleItems().size(), 8u);
        return *browser;
    }

    /** A point on a row of the list above a panel control of that kind; none when no row lies
        above one. */
    std::optional<juce::Point<int>> rowPointAbove (tola::PresetBrowser& browser, int kind)
    {
        for (int row = 0; row < browser.rowsShown(); ++row)
        {
            // From the name column on: the star cell would toggle a favourite instead.
            for (int x = 300; x < browser.getWidth() - 40; x += 4)
            {
                const auto screen = browser.localPointToGlobal (juce::Point<int> (x, 140 + 40 * row + 19));
                if (auto* control = controlBeneath (screen);
                    control != nullptr && control->kind == kind && presetIds.contains (control->parameter->getParameterID()))
                    return screen;
            }
        }
        return std::nullopt;
    }

    /** A point on a quick-start tile that lies over this panel control, and the tile; none when
        no tile lies over it. */
    std::optional<std::pair<juce::Point<int>, int>> tilePointAbove (Control* control, int skipTile = -1)
    {
        auto* quickStart = editor->getQuickStart();
        for (int i = 0; quickStart != nullptr && i < (int) kelvor::quickStartTiles().size(); ++i)
        {
            if (i == skipTile)
                continue;
            const auto bounds = quickStart->tileBounds (i);
            for (int y = bounds.getY() + 4; y < bounds.getBottom() - 4; y += 4)
                for (int x = bounds.getX() + 4; x < bounds.getRight() - 4; x += 4)
                    if (const auto screen = quickStart->localPointToGlobal (juce::Point<int> (x, y));
                        controlBeneath (screen) == control)
                        return std::make_pair (screen, i);
        }
        return std::nullopt;
    }

    /** Runs the message loop for this long: real time for the double-click interval to pass. */
    void waitMs (int ms)
    {
        const auto end = juce::Time::getMillisecondCounterHiRes() + ms;
        while (juce::Time::getMillisecondCounterHiRes() < end)
        {
            vesk::test::dispatchPendingMessages();
            juce::Thread::sleep (5);
        }
    }

    vesk::test::ScratchHome home;
    vesk::test::DesktopWindow window { { 0, 0, 1000, 369 } };
    vesk::test::XTestInput input { [] { vesk::test::dispatchPendingMessages(); } };
    std::unique_ptr<VeskProcessor> processor;
    std::unique_ptr<VeskEditor> editor;
};

struct RowCase
{
    const char* name;
    int kind;
};

void PrintTo (const RowCase& rowCase, std::ostream* os) { *os << rowCase.name; }

class ListRowDoubleClick : public OverlayClickTest, public ::testing::WithParamInterface<RowCase>
{
};
}  // namespace

// Keep-open off: the first click loads the preset and closes the list; the second press of the
// double click would reset a knob or step a switch underneath.
TEST_P (ListRowDoubleClick, LoadsThePresetAndNothingUnderTheList)
{
    saveProbePresets();
    const auto expected = probeValues();
    auto& browser = openProbeList();

    const auto point = rowPointAbove (browser, GetParam().kind);
    ASSERT_TRUE (point.has_value()) << "no row above a " << GetParam().name;
    auto* beneath = controlBeneath (*point);
    const auto id = beneath->parameter->getParameterID();

    input.doubleClick (point->x, point->y);
    vesk::test::dispatchPendingMessages();

    EXPECT_FALSE (editor->hasOverlay());
    EXPECT_TRUE (processor->platform.currentName().startsWith ("Probe"));
    expectValues (expected);

    // A fresh click elsewhere passes at once: the shield only takes the rest of that double click.
    auto* other = panel().findControl (id == "speed" ? "band" : "speed");
    const auto before = other->currentStep();
    const auto centre = other->getScreenBounds().getCentre();
    input.click (centre.x, centre.y);
    EXPECT_EQ (other->currentStep(), (before + 1) % other->steps) << "a click beside the closed list";
}

INSTANTIATE_TEST_SUITE_P (UnderTheRow, ListRowDoubleClick,
                          ::testing::Values (RowCase { "knob", Kind::knob }, RowCase { "switch", Kind::stepSwitch }),
                          [] (const auto& testCase) { return std::string (testCase.param.name); });

// No lamp lies under a row of the list; the quick start's tiles lie over the DELTA and Auto Set
// lamps. A double click on a tile loads its preset, and the lamps stay as they were.
TEST_F (OverlayClickTest, QuickStartTileDoubleClickLoadsItsPresetAndNothingUnderIt)
{
    editor->showQuickStart (true);
    input.sync();
    auto* quickStart = editor->getQuickStart();
    ASSERT_NE (quickStart, nullptr);

    auto* delta = panel().findControl ("delta");
    ASSERT_NE (delta, nullptr);
    std::optional<juce::Point<int>> point;
    int tile = -1;
    for (int i = 0; i < (int) kelvor::quickStartTiles().size() && ! point; ++i)
    {
        const auto bounds = quickStart->tileBounds (i);
        for (int y = bounds.getY() + 4; y < bounds.getBottom() - 4 && ! point; y += 4)
            for (int x = bounds.getX() + 4; x < bounds.getRight() - 4 && ! point; x += 4)
                if (const auto screen = quickStart->localPointToGlobal (juce::Point<int> (x, y));
                    controlBeneath (screen) == delta)
                {
                    point = screen;
                    tile = i;
                }
    }
    ASSERT_TRUE (point.has_value()) << "no tile over the DELTA lamp";

    const auto& name = kelvor::quickStartTiles()[(size_t) tile].presetName;
    const auto& entry = kelvor::factoryPresetList()[(size_t) kelvor::factoryIndex (name)];

    input.doubleClick (point->x, point->y);
    // The third press of a fast triple click too.
    input.click (point->x, point->y);
    vesk::test::dispatchPendingMessages();

    EXPECT_FALSE (editor->hasOverlay());
    EXPECT_EQ (processor->platform.currentName(), name);
    EXPECT_LT (value ("delta"), 0.5f);
    for (const auto& v : entry.values)
    {
        auto* parameter = processor->state.getParameter (v.id);
        EXPECT_NEAR (value (v.id), parameter->convertTo0to1 (v.value), 1.0e-5f) << v.id;
    }
}

// BROWSE ALL closes the quick start and opens the list in its place; the second press of a
// double click on it would land on the list's SAVE AS... key and open the information plate.
TEST_F (OverlayClickTest, BrowseAllDoubleClickOpensTheListAndPressesNothingOnIt)
{
    editor->showQuickStart (true);
    input.sync();
    auto* browseAll = findButton (*editor->getQuickStart(), "BROWSE ALL");
    ASSERT_NE (browseAll, nullptr);
    const auto point = browseAll->getScreenBounds().getCentre();
    const auto before = processor->platform.currentName();

    input.doubleClick (point.x, point.y);
    vesk::test::dispatchPendingMessages();

    auto* browser = editor->getBrowser();
    ASSERT_NE (browser, nullptr);
    auto* saveAs = findButton (*browser, "SAVE AS...");
    ASSERT_TRUE (saveAs->getScreenBounds().contains (point)) << "the list's SAVE AS... key is no longer there";
    EXPECT_EQ (findChild<tola::PresetMetaPlate> (editor->getView()), nullptr);
    EXPECT_EQ (processor->platform.currentName(), before);
}

namespace
{
// What follows the double click that closed the quick start, each a click of its own.
enum class After
{
    knobElsewhere,       // at once, a double click on a knob beside the closed tile
    sameSpotLater,       // past the double-click time, a double click at the same spot
    tileOfReopenedPanel  // at once, a double click on another tile of a reopened quick start
};

struct AfterCase
{
    const char* name;
    After after;
};

void PrintTo (const AfterCase& afterCase, std::ostream* os) { *os << afterCase.name; }

class AfterTheClosingDoubleClick : public OverlayClickTest, public ::testing::WithParamInterface<AfterCase>
{
};
}  // namespace

// The shield takes the rest of the double click that closed the quick start, and nothing more:
// the next double click, at once elsewhere or later at the same spot, reaches what lies there.
TEST_P (AfterTheClosingDoubleClick, ReachesWhatLiesThere)
{
    editor->showQuickStart (true);
    input.sync();
    auto* sustain = panel().findControl ("sustain");
    auto* attack = panel().findControl ("attack");
    ASSERT_NE (sustain, nullptr);
    ASSERT_NE (attack, nullptr);

    // The tile over the SUSTAIN knob when there is one, else any tile over a knob.
    auto spot = tilePointAbove (sustain);
    if (! spot.has_value())
        spot = tilePointAbove (attack);
    ASSERT_TRUE (spot.has_value()) << "no tile over a knob";
    auto* knob = controlBeneath (spot->first);

    input.doubleClick (spot->first.x, spot->first.y);
    vesk::test::dispatchPendingMessages();
    ASSERT_FALSE (editor->hasOverlay());
    const auto& tiles = kelvor::quickStartTiles();
    ASSERT_EQ (processor->platform.currentName(), tiles[(size_t) spot->second].presetName);

    switch (GetParam().after)
    {
        case After::knobElsewhere:
        case After::sameSpotLater:
        {
            auto* target = GetParam().after == After::sameSpotLater ? knob : (knob == sustain ? attack : sustain);
            auto* parameter = target->parameter;
            parameter->setValueNotifyingHost (parameter->getDefaultValue() < 0.5f ? 0.9f : 0.1f);

            auto point = spot->first;
            if (GetParam().after == After::sameSpotLater)
                waitMs (juce::MouseEvent::getDoubleClickTimeout() + 50);
            else
                point = target->getScreenBounds().getCentre();

            input.doubleClick (point.x, point.y);
            vesk::test::pumpMessagesUntil ([&] { return parameter->getValue() == parameter->getDefaultValue(); }, 1000);
            EXPECT_FLOAT_EQ (parameter->getValue(), parameter->getDefaultValue()) << "the double click did not reset the knob";
            break;
        }
        case After::tileOfReopenedPanel:
        {
            editor->showQuickStart (true);
            input.sync();
            auto* quickStart = editor->getQuickStart();
            ASSERT_NE (quickStart, nullptr);
            const int other = spot->second == 0 ? 1 : 0;
            const auto point = quickStart->localPointToGlobal (quickStart->tileBounds (other).getCentre());

            input.doubleClick (point.x, point.y);
            vesk::test::pumpMessagesUntil ([&] { return ! editor->hasOverlay(); }, 1000);
            EXPECT_FALSE (editor->hasOverlay()) << "the double click only selected the tile";
            EXPECT_EQ (processor->platform.currentName(), tiles[(size_t) other].presetName);
            break;
        }
    }
}

INSTANTIATE_TEST_SUITE_P (Then, AfterTheClosingDoubleClick,
                          ::testing::Values (AfterCase { "aKnobElsewhere", After::knobElsewhere },
                                             AfterCase { "theSameSpotLater", After::sameSpotLater },
                                             AfterCase { "anotherTileOfTheReopenedQuickStart", After::tileOfReopenedPanel }),
                          [] (const auto& testCase) { return std::string (testCase.param.name); });
