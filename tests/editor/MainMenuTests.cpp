/*
 * Tests buildMainMenu through a fixture that plays the editor. MenuFixture fills a MainMenuContext
 * whose callbacks only record strings in calls, and rowsOf flattens a PopupMenu into plain Row
 * values. rowNamed then looks a row up by its text. Each test builds a menu, compares its rows'
 * text, right-hand text, tips, ticks and enabled states, and then runs actions. It checks the
 * recorded calls, stored settings, parameter values and gesture counts. The context is built anew
 * for every menu, so fixture fields such as scale, feed and owner must be set before rows() is
 * called. Resetting owner afterwards shows which actions still work once the editor is gone.
 */
#include "../services/ScratchHome.h"
#include "../services/TestFeedKeys.h"
#include "editor/HelpTexts.h"
#include "editor/MainMenu.h"
#include "editor/MenuRows.h"
#include "processor/VeskProcessor.h"
#include "services/SettingsFile.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

namespace
{
using kelvor::ui::buildMainMenu;
using kelvor::ui::MainMenuContext;
using vesk::test::ScratchHome;
using vesk::test::testFeedKeys;

// Both strings are built from UTF-8 bytes. dot joins a tip's heading to its text, and ellipsis
// ends the rows that open a dialog.
const juce::String ellipsis (juce::CharPointer_UTF8 ("\xe2\x80\xa6"));
const juce::String dot (juce::CharPointer_UTF8 (" \xc2\xb7 "));

/** One row of a menu as the user sees it. */
struct Row
{
    // right holds the item's shortcut key text, which the menu uses for a row's current value (ON,
    // OFF, 100 %, CC 7); tip stays empty unless the row is a TipRow.
    juce::String text, right, tip;
    bool enabled = false, ticked = false, separator = false, header = false;
    std::shared_ptr<juce::PopupMenu> subMenu;  // a copy: the row outlives the menu it came from
    std::function<void()> action;
};

std::vector<Row> rowsOf (const juce::PopupMenu& menu)
{
    std::vector<Row> rows;

    // The iterator is built without recursive search, so it walks only this menu's own items;
    // tests read a submenu by calling rowsOf on its copied subMenu.
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        Row r;
        r.text = item.text;
        r.right = item.shortcutKeyDescription;
        r.enabled = item.isEnabled;
        r.ticked = item.isTicked;
        r.separator = item.isSeparator;
        r.header = item.isSectionHeader;
        if (item.subMenu != nullptr)
            r.subMenu = std::make_shared<juce::PopupMenu> (*item.subMenu);
        r.action = item.action;

        // Only rows built as a TipRow carry a tooltip; the submenu tests rely on plain items
        // giving an empty tip.
        if (auto* tipRow = dynamic_cast<tola::TipRow*> (item.customComponent.get()))
            r.tip = tipRow->getTooltip();

        rows.push_back (std::move (r));
    }

    return rows;
}

const Row& rowNamed (const std::vector<Row>& rows, const juce::String& text)
{
    for (const auto& r : rows)
        if (r.text == text)
            return r;

    // After the failure is recorded, the caller gets a default Row with empty text, null action
    // and null subMenu instead of a dangling reference.
    static const Row none;
    ADD_FAILURE() << "no row " << text;
    return none;
}

/** The editor's side of the menu, with every operation recorded. */
struct MenuFixture
{
    MenuFixture()
    {
        // The update checker is given a URL from the settings file, while the fetcher below
        // replaces the network request: every fetch returns whatever feed holds when check runs.
        tola::settings::settingsFile()->setValue ("updateUrl", "https://feed.example.com/updates/vesk.json");
        checker.fetcher = [this] (const juce::URL&, const juce::String&, int, int) { return feed; };
    }

    MainMenuContext context()
    {
        // The owner pointer is dereferenced here, so a context can only be built while owner is
        // set; tests that reset it build their rows first.
        MainMenuContext c { processor, processor.state, processor.platform.midiMap, checker, *owner };
        c.scale = scale;
        // These five steps become the five UI size submenu rows, 75 % to 200 %.
        c.scaleSteps = { 0.75f, 1.0f, 1.25f, 1.5f, 2.0f };
        c.showUpdateAlert = [this] (const tola::online::UpdateInfo& info) { calls.add ("alert " + info.latest); };
        c.loadInitPreset = [this] { calls.add ("init"); };
        c.loadPresetFile = [this] { calls.add ("load file"); };
        c.savePresetFile = [this] { calls.add ("save file"); };
        c.rebuildBrowser = [this] { calls.add ("rebuild browser"); };
        c.setTooltipsEnabled = [this] (bool on) { calls.add (juce::String ("tooltips ") + (on ? "on" : "off")); };
        c.chooseScale = [this] (float s) { calls.add ("scale " + juce::String (s, 2)); };
        c.setDelta = [this] (bool on) { calls.add (juce::String ("delta ") + (on ? "on" : "off")); };
        c.checkNow = [this] { calls.add ("check now"); };
        // Returns fixed text, so the Copy system info row records "copy support text".
        c.supportInfo = [] { return juce::String ("support text"); };
        c.copyToClipboard = [this] (const juce::String& text) { calls.add ("copy " + text); };
        c.showAbout = [this] { calls.add ("about"); };
        c.presetFolder = home.folder().getChildFile ("config/Presets");
        c.logFolder = home.folder().getChildFile ("config/logs");
        // Records only the folder's last name, for example "open Presets" or "open logs", and
        // reports success.
        c.openFolder = [this] (const juce::File& folder)
        {
            calls.add ("open " + folder.getFileName());
            return true;
        };
        c.openManual = [this] { calls.add ("manual"); };
        return c;
    }

    std::vector<Row> rows() { return rowsOf (buildMainMenu (context())); }

    // Builds a fresh menu on every call, so a row reflects the settings left by the previous run.
    void run (const juce::String& text)
    {
        const auto all = rows();
        const auto& r = rowNamed (all, text);
        ASSERT_TRUE (r.action != nullptr) << text;
        r.action();
    }

    // getParameter's pointer is dereferenced, so id must name a parameter of the processor.
    juce::RangedAudioParameter& parameter (const char* id) { return *processor.state.getParameter (id); }

    ScratchHome home;
    VeskProcessor processor;
    // Feeds are checked against the test public key; a feed signed with the matching private key
    // via signFeedText is accepted.
    tola::online::UpdateChecker checker { testFeedKeys().publicKey };
    juce::String feed;
    // Stands for the editor that owns the menu; resetting it simulates the editor closing while
    // the menu's rows are still held.
    std::unique_ptr<juce::Component> owner = std::make_unique<juce::Component>();
    float scale = 1.0f;
    juce::StringArray calls;
};

/** Counts the change gestures of a parameter. */
struct GestureCounter : juce::AudioProcessorParameter::Listener
{
    // Registers on construction and unregisters on destruction, so the counter must be destroyed
    // before the parameter it watches.
    explicit GestureCounter (juce::AudioProcessorParameter& p) : parameter (p) { parameter.addListener (this); }
    ~GestureCounter() override { parameter.removeListener (this); }

    void parameterValueChanged (int, float) override {}
    // A change wrapped in one begin and end gesture leaves begun at 1 and ended at 1.
    void parameterGestureChanged (int, bool starting) override { (starting ? begun : ended)++; }

    juce::AudioProcessorParameter& parameter;
    int begun = 0, ended = 0;
};

TEST (MainMenu, EveryRowWithoutAnUpdate)
{
    MenuFixture f;
    const auto rows = f.rows();

    struct Expected
    {
        juce::String text, right, tip;
        bool separator = false, header = false;
    };

    const auto help = [] (const char* id) { return tola::parameterHelpTable (id); };
    // A separator checks only the separator flag; a header checks its text but no tip.
    const auto sep = Expected { {}, {}, {}, true };
    const auto header = [] (const char* name) { return Expected { name, {}, {}, false, true }; };

    // The full top-level menu in order when no update is known, with each switch and choice at its
    // default value shown in the right-hand text.
    const std::vector<Expected> expected = {
        { "Init preset", "", "INIT" + dot + "every musical control back to its default (the session settings stay)" },
        { "Load preset file" + ellipsis, "", "LOAD FILE" + dot + "opens a .vesk preset file from anywhere" },
        { "Save preset file" + ellipsis, "", "SAVE FILE" + dot + "saves the current settings as a .vesk file to share" },
        { "Open presets folder", "", "PRESETS FOLDER" + dot + "opens the folder with your user presets" },
        { "Show hidden presets", "OFF",
          "HIDDEN PRESETS" + dot + "show the factory presets you hid (right-click a preset > Hide)" },
        { "Keep preset list open", "OFF",
          "KEEP OPEN" + dot
              + "on: a click in the preset list loads the preset and the list stays open (audition); off: a click loads it and closes the list" },
        sep,
        { "UI size", "100 %",
          "UI SIZE" + dot + "window size from 75 to 200 % (100 % by default); the corner grip resizes freely" },
        { "Tooltips", "ON", "TOOLTIPS" + dot + "show or hide these help balloons" },
        sep,
        header ("SOUND"),
        { "Stereo", "LINK", help ("stmode") },
        { "Speed", "MED", help ("speed") },
        { "Band", "FULL", help ("band") },
        { "Clip", "ON", help ("clip") },
        { "Auto gain", "ON", help ("autoGain") },
        { "External sidechain", "OFF", help ("extSc") },
        sep,
        header ("LISTEN"),
        { "Delta", "OFF", help ("delta") },
        sep,
        { "MIDI learn", "",
          "MIDI" + dot + "learn a controller for a control, forget one, or clear them all (right-click a control too)" },
        sep,
        { "Check for updates", "ON",
          "UPDATES" + dot + "once a day at most, when the plug-in opens; a plain request, no personal data" },
        { "Check now", "", "CHECK NOW" + dot + "look for a newer version right away" },
        sep,
        { "User manual", "", "MANUAL" + dot + "opens the PDF user manual" },
        { "Copy system info", "",
          "SYSTEM INFO" + dot
              + "copies version, format, host, OS, sample rate, buffer and latency for support (no personal data)" },
        { "Open log folder", "",
          "LOG FOLDER" + dot + "vesk.log: what the plug-in did (load, sample rate, errors); attach it to a support e-mail" },
        { "About VESK", "v1.0.3", "ABOUT" + dot + "version, build, credits and the user manual" },
    };

    // The exact count comes first so missing or extra rows fail before the row-by-row checks index
    // both vectors.
    ASSERT_EQ (rows.size(), expected.size());

    for (size_t i = 0; i < rows.size(); ++i)
    {
        const auto& r = rows[i];
        const auto& e = expected[i];
        EXPECT_EQ (r.separator, e.separator) << i;
        EXPECT_EQ (r.header, e.header) << i;
        if (e.separator)
            continue;

        EXPECT_EQ (r.text, e.text) << i;
        EXPECT_EQ (r.right, e.right) << e.text;
        // No top-level row uses a tick mark; states are shown as right-hand text instead.
        EXPECT_FALSE (r.ticked) << e.text;

        // Section headers stop here: they carry no tip, action or submenu.
        if (e.header)
            continue;

        EXPECT_EQ (r.tip, e.tip) << e.text;
        EXPECT_TRUE (r.tip.isNotEmpty()) << e.text;
        EXPECT_TRUE (r.enabled) << e.text;
        EXPECT_NE (r.action == nullptr, r.subMenu == nullptr) << e.text;  // a row acts or opens a submenu
    }
}

TEST (MainMenu, AnUpdateComesFirstAndOpensTheAlert)
{
    MenuFixture f;
    // The signed feed announces 1.1.0, and the check must accept it before the menu is built,
    // because the menu reads the checker's result.
    f.feed = vesk::test::signFeedText (R"({"product": "VESK", "latest": "1.1.0"})", testFeedKeys().privateKey);
    ASSERT_TRUE (f.checker.check (true));

    const auto rows = f.rows();
    // The update row is inserted above Init preset, so every other row shifts down by one.
    EXPECT_EQ (rows[0].text, "Update available: 1.1.0" + ellipsis);
    EXPECT_TRUE (rows[0].text.endsWith (juce::String::charToString (0x2026)));
    EXPECT_EQ (rows[0].tip, "UPDATE" + dot + "what is new, and the download link");
    EXPECT_EQ (rows[1].text, "Init preset");

    rows[0].action();
    EXPECT_EQ (f.calls, juce::StringArray ("alert 1.1.0"));
}

TEST (MainMenu, EachRowDoesItsWork)
{
    MenuFixture f;
    auto* settings = tola::settings::settingsFile();

    struct Case
    {
        const char* row;
        juce::StringArray calls;
    };

    // Row texts are raw UTF-8 bytes and are converted at the run call. An empty list means the row
    // only stores a setting. Tooltips starts ON, so running it requests off, and Delta starts OFF,
    // so it requests on.
    const Case cases[] = {
        { "Init preset", { "init" } },
        { "Load preset file\xe2\x80\xa6", { "load file" } },
        { "Save preset file\xe2\x80\xa6", { "save file" } },
        { "Open presets folder", { "open Presets" } },
        { "Show hidden presets", { "rebuild browser" } },
        { "Keep preset list open", {} },
        { "Tooltips", { "tooltips off" } },
        { "Delta", { "delta on" } },
        { "Check for updates", {} },
        { "Check now", { "check now" } },
        { "User manual", { "manual" } },
        { "Copy system info", { "copy support text" } },
        { "Open log folder", { "open logs" } },
        { "About VESK", { "about" } },
    };

    for (const auto& c : cases)
    {
        // Cleared per case so each row is checked against only its own calls.
        f.calls.clear();
        f.run (juce::String (juce::CharPointer_UTF8 (c.row)));
        EXPECT_EQ (f.calls, c.calls) << c.row;
    }

    // The switched settings are stored at once, and the menu shows them the next time.
    EXPECT_EQ (settings->getValue ("showHiddenPresets"), "1");
    EXPECT_EQ (settings->getValue ("presetKeepOpen"), "1");
    EXPECT_EQ (settings->getValue ("tooltips"), "0");
    EXPECT_EQ (settings->getValue ("checkForUpdates"), "0");
    EXPECT_TRUE (f.processor.state.getParameter ("delta")->getValue() < 0.5f);  // only asked for; the editor sets it

    // Built anew after the runs, so the right-hand text shows the values just stored.
    const auto rows = f.rows();
    for (const auto* text : { "Show hidden presets", "Keep preset list open" })
        EXPECT_EQ (rowNamed (rows, text).right, "ON");
    for (const auto* text : { "Tooltips", "Check for updates" })
        EXPECT_EQ (rowNamed (rows, text).right, "OFF");

    // The folders were made when they were missing.
    EXPECT_TRUE (f.home.folder().getChildFile ("config/Presets").isDirectory());
    EXPECT_TRUE (f.home.folder().getChildFile ("config/logs").isDirectory());
}

TEST (MainMenu, RowsThatNeedTheEditorDoNothingOnceItIsGone)
{
    MenuFixture f;
    // Starts Stereo at LINK so the later M/S choice visibly moves it from 0 to 1.
    f.parameter ("stmode").setValueNotifyingHost (0.0f);
    const auto rows = f.rows();
    // The rows and their actions were copied before the editor goes away, so the actions below run
    // with no owner.
    f.owner.reset();

    // Runs every top-level action once, including the switches, which flip what they showed: Clip
    // from ON to 0, External sidechain from OFF to 1, and Check for updates from ON to off.
    for (const auto& r : rows)
        if (r.action != nullptr)
            r.action();

    // Only the rows that hold their own data worked: the folders, the update setting, the
    // manual and the sound switches; no editor operation ran.
    EXPECT_EQ (f.calls, juce::StringArray ("open Presets", "manual", "open logs"));
    EXPECT_FALSE (tola::online::getCheckForUpdates());
    EXPECT_EQ (f.parameter ("clip").getValue(), 0.0f);
    EXPECT_EQ (f.parameter ("extSc").getValue(), 1.0f);
    // The "(absent)" default proves the hidden-presets row wrote nothing once the editor was gone.
    EXPECT_EQ (tola::settings::settingsFile()->getValue ("showHiddenPresets", "(absent)"), "(absent)");

    const auto& stereo = rowNamed (rows, "Stereo");
    // Index 2 of the Stereo submenu is M/S, whose normalised value is 1.0.
    rowsOf (*stereo.subMenu)[2].action();
    EXPECT_EQ (f.parameter ("stmode").getValue(), 1.0f);
}

TEST (MainMenu, UiSizeRows)
{
    MenuFixture f;

    struct Case
    {
        float scale;
        const char* right;
        int ticked;  // -1: none
    };

    // 1.25 ticks step 2, 0.75 step 0 and 2.0 step 4; 1.1 matches no step, so nothing is ticked,
    // yet the row still shows "110 %".
    for (const auto& c :
         { Case { 1.25f, "125 %", 2 }, Case { 1.1f, "110 %", -1 }, Case { 0.75f, "75 %", 0 }, Case { 2.0f, "200 %", 4 } })
    {
        f.scale = c.scale;
        const auto rows = f.rows();
        const auto& size = rowNamed (rows, "UI size");
        EXPECT_EQ (size.right, c.right);

        const auto steps = rowsOf (*size.subMenu);
        ASSERT_EQ (steps.size(), 5u);

        const char* texts[] = { "75 %", "100 %", "125 %", "150 %", "200 %" };
        for (int i = 0; i < 5; ++i)
        {
            EXPECT_EQ (steps[(size_t) i].text, texts[i]);
            EXPECT_EQ (steps[(size_t) i].right, "");
            EXPECT_EQ (steps[(size_t) i].tip, "");
            EXPECT_EQ (steps[(size_t) i].ticked, i == c.ticked) << c.scale << " " << texts[i];
        }
    }

    f.calls.clear();
    // Step 4 is the 200 % row; the scale is recorded with two decimals as "scale 2.00".
    rowsOf (*rowNamed (f.rows(), "UI size").subMenu)[4].action();
    EXPECT_EQ (f.calls, juce::StringArray ("scale 2.00"));
}

TEST (MainMenu, ChoiceSubmenusShowTheCurrentChoiceAndTheDefault)
{
    MenuFixture f;
    auto& stmode = f.parameter ("stmode");
    stmode.setValueNotifyingHost (1.0f);  // M/S

    struct Case
    {
        const char* row;
        juce::StringArray names;
        int defaultIndex;
    };

    const Case cases[] = { { "Stereo", { "LINK", "L/R", "M/S" }, 0 },
                           { "Speed", { "FAST", "MED", "SLOW" }, 1 },
                           { "Band", { "FULL", "LOW", "HIGH" }, 0 } };

    const auto rows = f.rows();
    EXPECT_EQ (rowNamed (rows, "Stereo").right, "M/S");

    for (const auto& c : cases)
    {
        const auto choices = rowsOf (*rowNamed (rows, c.row).subMenu);
        ASSERT_EQ (choices.size(), (size_t) c.names.size()) << c.row;
        // Only Stereo was moved off its default; the other two must tick their default choice.
        const int current = juce::String (c.row) == "Stereo" ? 2 : c.defaultIndex;

        for (int i = 0; i < c.names.size(); ++i)
        {
            const auto& choice = choices[(size_t) i];
            EXPECT_EQ (choice.text, c.names[i]);
            // The right-hand text marks the default choice, independent of which one is ticked.
            EXPECT_EQ (choice.right, i == c.defaultIndex ? "default" : "") << c.names[i];
            EXPECT_EQ (choice.ticked, i == current) << c.names[i];
            EXPECT_EQ (choice.tip, "");
        }
    }

    GestureCounter gestures (stmode);
    rowsOf (*rowNamed (rows, "Stereo").subMenu)[1].action();  // L/R
    // Three choices map to 0, 0.5 and 1.0, so L/R at index 1 gives 0.5, set inside a single
    // gesture.
    EXPECT_FLOAT_EQ (stmode.getValue(), 0.5f);
    EXPECT_EQ (gestures.begun, 1);
    EXPECT_EQ (gestures.ended, 1);
}

TEST (MainMenu, ASwitchSetsTheOppositeOfWhatItShowed)
{
    MenuFixture f;
    auto& clip = f.parameter ("clip");
    clip.setValueNotifyingHost (0.0f);

    const auto rows = f.rows();
    EXPECT_EQ (rowNamed (rows, "Clip").right, "OFF");

    clip.setValueNotifyingHost (1.0f);  // changed while the menu was open
    GestureCounter gestures (clip);
    // The row was built when Clip showed OFF, so its action sets ON even though Clip is already
    // on; the value stays 1 and the gesture is still sent.
    rowNamed (rows, "Clip").action();

    EXPECT_EQ (clip.getValue(), 1.0f);
    EXPECT_EQ (gestures.begun, 1);
    EXPECT_EQ (gestures.ended, 1);
}

TEST (MainMenu, MidiLearnRows)
{
    MenuFixture f;
    auto& map = f.processor.platform.midiMap;

    {
        const auto rows = f.rows();
        EXPECT_EQ (rowNamed (rows, "MIDI learn").right, "");
        const auto midi = rowsOf (*rowNamed (rows, "MIDI learn").subMenu);
        ASSERT_EQ (midi.size(), 5u);  // Learn, separator, the empty row, separator, Clear all
        EXPECT_EQ (midi[0].text, "Learn");
        EXPECT_EQ (midi[0].tip, "LEARN" + dot + "pick a control, then move a knob or fader on your MIDI controller");
        EXPECT_EQ (midi[2].text, "No mappings yet");
        EXPECT_EQ (midi[2].right, "Right-click a control");
        EXPECT_FALSE (midi[2].enabled);
        EXPECT_EQ (midi[4].text, "Clear all");
        EXPECT_FALSE (midi[4].enabled);

        // One row per automatable parameter, in the processor's order.
        const auto learn = rowsOf (*midi[0].subMenu);
        juce::StringArray names;
        // Learn rows list only automatable parameters, named with at most 32 characters.
        for (auto* p : f.processor.getParameters())
            if (p->isAutomatable())
                names.add (p->getName (32));

        ASSERT_EQ (learn.size(), (size_t) names.size());
        for (size_t i = 0; i < learn.size(); ++i)
            EXPECT_EQ (learn[i].text, names[(int) i]);

        // Choosing a parameter in Learn starts learning for its id.
        rowNamed (learn, "Sustain").action();
        EXPECT_EQ (map.learningParamId(), "sustain");
    }

    // A saved mapping tree with CC 20 on mix and CC 7 on attack is restored, then learning starts
    // for sustain.
    juce::ValueTree tree (kelvor::MidiLearnMap::treeType);
    for (const auto& [cc, id] : { std::pair { 20, "mix" }, std::pair { 7, "attack" } })
        tree.appendChild (juce::ValueTree (kelvor::MidiLearnMap::ccType, { { kelvor::MidiLearnMap::ccProperty, cc },
                                                                           { kelvor::MidiLearnMap::paramProperty, id } }),
                          nullptr);
    map.restore (tree);
    map.startLearn ("sustain");

    const auto rows = f.rows();
    // The right-hand text counts the mappings, here "2 CC".
    EXPECT_EQ (rowNamed (rows, "MIDI learn").right, "2 CC");
    const auto midi = rowsOf (*rowNamed (rows, "MIDI learn").subMenu);

    std::vector<juce::String> texts;
    // Flattens each row to one string: separators become "-", and right-hand text follows " | ".
    for (const auto& r : midi)
        texts.push_back (r.separator ? "-" : r.text + (r.right.isNotEmpty() ? " | " + r.right : ""));

    // Cancel learn appears only while learning, and the Forget rows list CC 7 before CC 20
    // although the tree lists CC 20 first.
    EXPECT_EQ (texts, (std::vector<juce::String> { "Learn", "Cancel learn | Sustain", "-", "Forget CC 7  Attack",
                                                   "Forget CC 20  Mix", "-", "Clear all" }));
    EXPECT_EQ (midi[3].tip, "FORGET" + dot + "removes this controller from the control");
    EXPECT_TRUE (midi[6].enabled);

    const auto learn = rowsOf (*midi[0].subMenu);
    EXPECT_TRUE (rowNamed (learn, "Sustain").ticked);
    EXPECT_FALSE (rowNamed (learn, "Attack").ticked);
    EXPECT_EQ (rowNamed (learn, "Attack").right, "CC 7");
    EXPECT_EQ (rowNamed (learn, "Mix").right, "CC 20");
    EXPECT_EQ (rowNamed (learn, "Sustain").right, "");

    // midi[1] cancels learning, midi[4] forgets CC 20 on mix while CC 7 stays, and midi[6] clears
    // every mapping.
    midi[1].action();
    EXPECT_EQ (map.learningParamId(), "");
    midi[4].action();
    EXPECT_EQ (map.ccForParam ("mix"), -1);
    EXPECT_EQ (map.ccForParam ("attack"), 7);
    midi[6].action();
    EXPECT_TRUE (map.mappings().empty());
}

TEST (MainMenu, AMissingOperationLeavesItsRowDisabled)
{
    MenuFixture f;
    auto context = f.context();
    // Setting an operation to null disables its row, while rows whose operations remain set stay
    // enabled.
    context.showAbout = nullptr;
    context.checkNow = nullptr;

    const auto rows = rowsOf (buildMainMenu (context));
    EXPECT_FALSE (rowNamed (rows, "About VESK").enabled);
    EXPECT_FALSE (rowNamed (rows, "Check now").enabled);
    EXPECT_TRUE (rowNamed (rows, "User manual").enabled);
}

// openOwnFolder creates a missing folder, nested ones included, before opening it. An unnamed File
// opens nothing, and a path held by a file cannot become a folder, so it opens nothing as well.
TEST (MainMenu, AFolderIsMadeBeforeItOpensAndNeverWhenUnnamed)
{
    ScratchHome home;
    juce::Array<juce::File> opened;
    const auto open = [&opened] (const juce::File& folder)
    {
        opened.add (folder);
        return true;
    };

    const auto folder = home.folder().getChildFile ("a/b/Presets");
    kelvor::ui::openOwnFolder (folder, open);
    kelvor::ui::openOwnFolder (juce::File(), open);

    // A file in the way: the folder cannot be made and nothing opens.
    const auto blocked = home.folder().getChildFile ("file");
    blocked.replaceWithText ("x");
    kelvor::ui::openOwnFolder (blocked, open);

    EXPECT_EQ (opened, juce::Array<juce::File> { folder });
    EXPECT_TRUE (folder.isDirectory());
}
}  // namespace
