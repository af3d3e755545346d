/*
 * Tests the right-click menu built for one parameter: its rows, ticks, shortcut text and help
 * line, and what each row's action does to the parameter, the MIDI learn map and the editor
 * callbacks. rowsOf flattens a built menu into Row values, so the tests compare texts and call
 * actions directly without showing the menu. The fixture owns a real processor, an owner component
 * the menu context refers to, and two callbacks: one supplies help text and one records
 * value-editor requests. build passes all of them through context() on each call.
 */
#include "support/WindowManagerAtoms.h"
#include "editor/ControlMenu.h"
#include "processor/VeskProcessor.h"
#include "services/ScratchHome.h"
#include "support/MessagePump.h"

#include <gtest/gtest.h>

namespace
{
using vesk::test::ScratchHome;

/** One row of a menu as the user sees it. */
struct Row
{
    juce::String text, right;
    bool ticked = false, enabled = true, separator = false, header = false;
    // The item's own action, copied so that a test can run it after the menu itself is gone.
    std::function<void()> action;
};

std::vector<Row> rowsOf (const juce::PopupMenu& menu)
{
    std::vector<Row> rows;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        rows.push_back ({ item.text, item.shortcutKeyDescription, item.isTicked, item.isEnabled, item.isSeparator,
                          item.isSectionHeader, item.action });
    }
    return rows;
}

juce::StringArray textsOf (const std::vector<Row>& rows)
{
    juce::StringArray texts;
    // Separators become "---" so that they show up in text comparisons.
    for (const auto& r : rows)
        texts.add (r.separator ? "---" : r.text);
    return texts;
}

juce::StringArray strings (std::initializer_list<juce::String> list)
{
    juce::StringArray result;
    for (const auto& s : list)
        result.add (s);
    return result;
}

const Row& rowNamed (const std::vector<Row>& rows, const juce::String& text)
{
    for (const auto& r : rows)
        if (r.text == text)
            return r;
    // On a miss the test records a failure and gets a shared default row, so a reference is still
    // returned.
    ADD_FAILURE() << "no row " << text;
    static Row none;
    return none;
}

/** Counts change gestures on one parameter. */
struct GestureCounter final : juce::AudioProcessorParameter::Listener
{
    // Registers on construction and unregisters on destruction, so the counts cover exactly the
    // counter's lifetime.
    explicit GestureCounter (juce::AudioProcessorParameter& p) : parameter (p) { parameter.addListener (this); }
    ~GestureCounter() override { parameter.removeListener (this); }

    void parameterValueChanged (int, float) override { ++changes; }
    // One callback counts both edges of a gesture; starting picks which counter rises.
    void parameterGestureChanged (int, bool starting) override { (starting ? begins : ends)++; }

    juce::AudioProcessorParameter& parameter;
    int begins = 0, ends = 0, changes = 0;
};

class ControlMenuTest : public ::testing::Test
{
protected:
    juce::PopupMenu build (const juce::String& id) { return kelvor::ui::buildControlMenu (context(), id); }

    kelvor::ui::ControlMenuContext context()
    {
        // The help callback returns an empty string for ids without an entry, such as "attack",
        // which then gets no help row. The value-editor callback only records the id it was asked
        // for.
        return { processor.state, processor.platform.midiMap, *owner,
                 [this] (const juce::String& id) { return help.count (id) ? help[id] : juce::String(); },
                 [this] (const juce::String& id) { valueEditorFor.add (id); } };
    }

    // Converts the parameter's normalized value to its plain range, so a choice reads as its
    // index: SLOW is 2.
    float plain (const char* id)
    {
        auto* p = processor.state.getParameter (id);
        return p->convertFrom0to1 (p->getValue());
    }

    void learn (int cc, const char* id)
    {
        // Builds a map tree with one CC-to-parameter entry and restores the processor's map from
        // it.
        juce::ValueTree tree (kelvor::MidiLearnMap::treeType);
        juce::ValueTree child (kelvor::MidiLearnMap::ccType);
        child.setProperty (kelvor::MidiLearnMap::ccProperty, cc, nullptr);
        child.setProperty (kelvor::MidiLearnMap::paramProperty, id, nullptr);
        tree.appendChild (child, nullptr);
        processor.platform.midiMap.restore (tree);
    }

    ScratchHome home;
    VeskProcessor processor;
    std::unique_ptr<juce::Component> owner = std::make_unique<juce::Component>();
    std::map<juce::String, juce::String> help { { "speed", juce::String::fromUTF8 ("SPEED \xc2\xb7 how fast it follows") },
                                                { "bypass", juce::String::fromUTF8 ("IN \xc2\xb7 the effect in or out") },
                                                { "focus", juce::String::fromUTF8 ("FOCUS \xc2\xb7 the split") } };
    juce::StringArray valueEditorFor;
};

TEST_F (ControlMenuTest, ChoiceMenuTicksTheCurrentChoiceAndSetsOneInOneGesture)
{
    const auto rows = rowsOf (build ("speed"));

    EXPECT_EQ (textsOf (rows), strings ({ "Speed", "FAST", "MED", "SLOW", "---", "MIDI learn", "---", help["speed"] }));
    EXPECT_TRUE (rows[0].header);
    EXPECT_FALSE (rows[1].ticked);
    EXPECT_TRUE (rows[2].ticked);  // MED is the default
    EXPECT_FALSE (rows[3].ticked);

    const auto& helpRow = rows.back();
    EXPECT_FALSE (helpRow.enabled);
    EXPECT_EQ (helpRow.action, nullptr);
    EXPECT_TRUE (helpRow.text.startsWith ("SPEED"));
    for (const auto& r : rows)
        EXPECT_TRUE (r.right.isEmpty()) << r.text;

    GestureCounter gestures (*processor.state.getParameter ("speed"));
    // Choosing SLOW must set the value inside a single begin/end gesture pair, and the rebuilt
    // menu then ticks SLOW.
    rowNamed (rows, "SLOW").action();
    EXPECT_FLOAT_EQ (plain ("speed"), 2.0f);
    EXPECT_EQ (gestures.begins, 1);
    EXPECT_EQ (gestures.ends, 1);

    EXPECT_TRUE (rowNamed (rowsOf (build ("speed")), "SLOW").ticked);
}

TEST_F (ControlMenuTest, SwitchMenuOffersOffAndOn)
{
    auto rows = rowsOf (build ("bypass"));
    EXPECT_EQ (textsOf (rows), strings ({ "Bypass", "Off", "On", "---", "MIDI learn", "---", help["bypass"] }));
    EXPECT_TRUE (rows[1].ticked);
    EXPECT_FALSE (rows[2].ticked);
    EXPECT_TRUE (rows.back().text.startsWith ("IN"));

    GestureCounter gestures (*processor.state.getParameter ("bypass"));
    rowNamed (rows, "On").action();
    EXPECT_FLOAT_EQ (processor.state.getParameter ("bypass")->getValue(), 1.0f);
    EXPECT_EQ (gestures.begins, 1);
    EXPECT_EQ (gestures.ends, 1);

    rows = rowsOf (build ("bypass"));
    EXPECT_FALSE (rows[1].ticked);
    EXPECT_TRUE (rows[2].ticked);
}

TEST_F (ControlMenuTest, ContinuousMenuResetsToDefaultAndOpensTheValueEditor)
{
    const auto rows = rowsOf (build ("focus"));
    const juce::String typeValue (juce::CharPointer_UTF8 ("Type a value\xe2\x80\xa6"));
    auto* focus = processor.state.getParameter ("focus");
    // The default row shows the default value's text, cut to at most 24 characters.
    const auto defaultRow = "Default (" + focus->getText (focus->getDefaultValue(), 24) + ")";

    EXPECT_EQ (textsOf (rows), strings ({ "Focus", defaultRow, typeValue, "---", "MIDI learn", "---", help["focus"] }));
    EXPECT_TRUE (defaultRow.endsWith ("Hz)"));
    EXPECT_EQ (rows[1].right, "Dbl-click");
    EXPECT_TRUE (rows[2].right.isEmpty());

    // The default row makes its gesture even when the value is the default already.
    GestureCounter gestures (*focus);
    rows[1].action();
    EXPECT_EQ (gestures.begins, 1);
    EXPECT_EQ (gestures.ends, 1);

    // 0.9 normalized moves focus off its default, so the next default-row action must bring it
    // back to 700.
    focus->setValueNotifyingHost (0.9f);
    rows[1].action();
    EXPECT_FLOAT_EQ (plain ("focus"), 700.0f);

    rows[2].action();
    EXPECT_EQ (valueEditorFor, juce::StringArray ("focus"));
}

TEST_F (ControlMenuTest, LearnRowsFollowTheMapAndTheArmedTarget)
{
    auto& map = processor.platform.midiMap;

    struct Case
    {
        int cc;  // -1: none learned
        bool armed;
        juce::StringArray learnRows;
    };

    // The four cases cover learned or not against armed or not. Arming replaces the learn row with
    // a cancel row, and a learned CC always adds a clear row that names it.
    const Case cases[] = {
        { -1, false, { "MIDI learn" } },
        { 21, false, { "MIDI learn (now CC 21)", "Clear MIDI (CC 21)" } },
        { -1, true, { "Cancel MIDI learn" } },
        { 21, true, { "Cancel MIDI learn", "Clear MIDI (CC 21)" } },
    };

    for (const auto& c : cases)
    {
        map.clearAll();
        if (c.cc >= 0)
            learn (c.cc, "attack");
        if (c.armed)
            map.startLearn ("attack");

        const auto rows = rowsOf (build ("attack"));
        juce::StringArray learnRows;
        for (const auto& r : rows)
            if (r.text.containsIgnoreCase ("MIDI"))
            {
                learnRows.add (r.text);
                EXPECT_TRUE (r.enabled && ! r.ticked && r.right.isEmpty()) << r.text;
            }

        EXPECT_EQ (learnRows, c.learnRows) << c.cc << " " << (int) c.armed;
        // "attack" has no help line here: the menu ends with the learn rows.
        EXPECT_EQ (rows.back().text, c.learnRows[c.learnRows.size() - 1]);
    }

    // The rows do what they say.
    map.clearAll();
    learn (21, "attack");
    // The three actions run in order on the same mapping: arm learning, cancel it, then clear the
    // CC, after which the map reports -1.
    rowNamed (rowsOf (build ("attack")), "MIDI learn (now CC 21)").action();
    EXPECT_EQ (map.learningParamId(), "attack");
    rowNamed (rowsOf (build ("attack")), "Cancel MIDI learn").action();
    EXPECT_TRUE (map.learningParamId().isEmpty());
    rowNamed (rowsOf (build ("attack")), "Clear MIDI (CC 21)").action();
    EXPECT_EQ (map.ccForParam ("attack"), -1);

    // Armed for another control: this one still offers plain learn.
    map.startLearn ("sustain");
    // Arming another parameter leaves this menu's learn row plain, found at index 4 of the texts.
    EXPECT_EQ (textsOf (rowsOf (build ("attack"))).indexOf ("MIDI learn"), 4);
}

TEST_F (ControlMenuTest, RowsThatNeedTheEditorDoNothingOnceItIsGone)
{
    const auto rows = rowsOf (build ("focus"));
    auto* focus = processor.state.getParameter ("focus");
    focus->setValueNotifyingHost (0.9f);

    // Destroying the owner after the rows were extracted means the rows that need the editor must
    // then do nothing.
    owner.reset();

    rowNamed (rows, "MIDI learn").action();
    rows[2].action();  // "Type a value…"
    EXPECT_TRUE (processor.platform.midiMap.learningParamId().isEmpty());
    EXPECT_TRUE (valueEditorFor.isEmpty());

    // The value rows hold the parameter, which lives as long as the processor.
    rows[1].action();
    EXPECT_FLOAT_EQ (plain ("focus"), 700.0f);
}

TEST_F (ControlMenuTest, UnknownParameterGivesAnEmptyMenuThatIsNotShown)
{
    const auto menu = build ("noSuchParameter");
    EXPECT_EQ (menu.getNumItems(), 0);
    // An empty menu counts as having no rows, while a known parameter's menu has some.
    EXPECT_FALSE (kelvor::ui::hasRows (menu));
    EXPECT_TRUE (kelvor::ui::hasRows (build ("speed")));

    vesk::test::ensureWindowManagerAtoms();
    juce::LookAndFeel_V4 look;
    juce::Component panel;
    panel.setBounds (100, 100, 300, 100);
    // The panel is put on the desktop and made visible so that a menu can be shown from it.
    panel.addToDesktop (0);
    panel.setVisible (true);

    kelvor::ui::showControlMenu (menu, look, panel);
    // dismissAllActiveMenus reports whether any menu was open, so false here proves the empty menu
    // was never shown.
    EXPECT_FALSE (juce::PopupMenu::dismissAllActiveMenus());

    kelvor::ui::showControlMenu (build ("speed"), look, panel);
    EXPECT_TRUE (juce::PopupMenu::dismissAllActiveMenus());
    // Drains the queued messages left by the dismissed menu before the panel and look-and-feel are
    // destroyed.
    vesk::test::pumpMessages();
}
}  // namespace
