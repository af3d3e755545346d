/*
 * Renders the real menus, the preset plate over a view and the dialogs into PNG files for visual
 * checking. Each menu goes through shootMenu: it is shown asynchronously, the test waits until its
 * window is on the desktop, snapshots it at scales 1 and 2, and then dismisses it. The fixture's
 * constructor prepares the window manager atoms before any window opens. Its destructor closes
 * leftover menus and dialogs so that one test's windows never reach the next. The last test lays
 * each menu over a snapshot of the editor at three UI sizes, at the offset where the editor shows
 * it.
 */
#include "support/WindowManagerAtoms.h"
#include "support/SampleUpdateFeeds.h"
#include "editor/ControlMenu.h"
#include "kit/Dialogs.h"
#include "editor/HelpTexts.h"
#include "editor/MainMenu.h"
#include "kit/MenuLook.h"
#include "editor/MenuRows.h"
#include "editor/PresetSaveFlows.h"
#include "overlays/PresetBrowser.h"
#include "overlays/PresetMetaPlate.h"
#include "editor/PresetBrowserCallbacks.h"
#include "processor/VeskProcessor.h"
#include "services/ScratchHome.h"
#include "services/SettingsFile.h"
#include "services/TestFeedKeys.h"
#include "support/MessagePump.h"
#include "support/ScreenImage.h"
#include "support/UiEvents.h"
#include "editor/VeskEditor.h"

#include <gtest/gtest.h>

// Renders the real components (menu windows, the plate over a view, the dialogs) into PNG files
// in the build tree, at scale 1 and 2, for looking at after every visible change.
namespace
{
using vesk::test::pumpMessages;

// Every image lands in the folder named by the build's VESK_SCREENSHOT_DIR definition.
const juce::File outputFolder (VESK_SCREENSHOT_DIR);

void writePng (const juce::Image& image, const juce::String& name)
{
    // A failed write marks the test failed but lets it go on, and names the file in the message.
    EXPECT_TRUE (vesk::test::writePng (image, outputFolder, name)) << name;
}

void snapshot (juce::Component& c, const juce::String& name)
{
    // Each component is written twice: "menu-rows" gives "menu-rows_1x" and "menu-rows_2x", the
    // second rendered at twice the pixel size.
    for (const float scale : { 1.0f, 2.0f })
        writePng (c.createComponentSnapshot (c.getLocalBounds(), true, scale), name + (scale > 1.0f ? "_2x" : "_1x"));
}

/** The newest top-level window that is a popup menu. */
juce::Component* findMenuWindow()
{
    auto& desktop = juce::Desktop::getInstance();
    // Walks from the last desktop index down, so when a submenu is open beside its parent, the
    // submenu is found.
    for (int i = desktop.getNumComponents(); --i >= 0;)
        if (auto* c = desktop.getComponent (i); c != nullptr && c->isVisible() && c->getName() == "menu")
            return c;
    return nullptr;
}

/** The menu window shown last, once it is on the desktop (a loaded machine may take a while). */
juce::Component* openMenuWindow()
{
    juce::Component* window = nullptr;
    // Polls instead of sleeping; the assignment inside the predicate keeps the window found on the
    // successful poll, and the result stays null if the wait gives up.
    vesk::test::pumpMessagesUntil ([&] { return (window = findMenuWindow()) != nullptr; });
    return window;
}

/** A stand-in for the editor's view: a warm panel with a few shapes, so the blur shows. */
class FakeView final : public juce::Component
{
public:
    // A gradient, a 40 px header strip and six ellipses 150 px apart whose alpha rises from 0.5 by
    // 0.08 per step up to 0.9, so a translucent panel over it has varied content to blur.
    void paint (juce::Graphics& g) override
    {
        g.setGradientFill (
            juce::ColourGradient (juce::Colour (0xFF3A1A24), 0, 0, juce::Colour (0xFF1A0C12), 0, (float) getHeight(), false));
        g.fillAll();
        g.setColour (juce::Colour (0xFF2B1928));
        g.fillRect (0, 0, getWidth(), 40);
        for (int i = 0; i < 6; ++i)
        {
            g.setColour (juce::Colour (0xFFE4A43C).withAlpha (0.5f + 0.08f * (float) i));
            g.fillEllipse (80.0f + (float) i * 150.0f, 150.0f, 90.0f, 90.0f);
        }
        g.setColour (juce::Colour (0xFFEFE6D6));
        g.setFont (24.0f);
        g.drawText ("VESK", 20, 8, 200, 24, juce::Justification::centredLeft);
    }
};

class MenuScreenshots : public ::testing::Test
{
protected:
    // Runs before any test body opens a window, which is when the atoms must already be in place.
    MenuScreenshots() { vesk::test::ensureWindowManagerAtoms(); }

    ~MenuScreenshots() override
    {
        // Menus and modal dialogs left open by a failed assertion are closed here, and the pump
        // lets them go before the next test starts.
        juce::PopupMenu::dismissAllActiveMenus();
        for (auto* dialog : tola::openDialogs())
            dialog->exitModalState (0);
        pumpMessages();
    }

    void shootMenu (juce::PopupMenu menu, const juce::String& name)
    {
        // The menu is taken by value, so the look is set on this copy only.
        menu.setLookAndFeel (&look);
        // A 1 by 1 target area at (200, 200) places the menu at the same screen spot on every run.
        menu.showMenuAsync (juce::PopupMenu::Options().withTargetScreenArea ({ 200, 200, 1, 1 }));
        pumpMessages();
        auto* window = openMenuWindow();
        // A failing ASSERT returns from this helper only, so the calling test carries on to its
        // next shot.
        ASSERT_NE (window, nullptr);
        snapshot (*window, name);
        // Dismissing and pumping here keeps findMenuWindow from returning this window for the next
        // shot.
        juce::PopupMenu::dismissAllActiveMenus();
        pumpMessages();
    }

    vesk::test::ScratchHome home;
    tola::MenuLook look;
};

TEST_F (MenuScreenshots, ControlMenusAndALearnSubmenu)
{
    VeskProcessor processor;
    juce::Component owner;
    kelvor::ui::ControlMenuContext context { processor.state, processor.platform.midiMap, owner, tola::parameterHelpTable,
                                             [] (const juce::String&) {} };

    shootMenu (kelvor::ui::buildControlMenu (context, "speed"), "control-menu-speed");

    // One mapping, CC 21 to "focus", restored into the processor's map so the focus menu is drawn
    // in its learned state.
    juce::ValueTree map (kelvor::MidiLearnMap::treeType);
    juce::ValueTree cc (kelvor::MidiLearnMap::ccType);
    cc.setProperty (kelvor::MidiLearnMap::ccProperty, 21, nullptr);
    cc.setProperty (kelvor::MidiLearnMap::paramProperty, "focus", nullptr);
    map.appendChild (cc, nullptr);
    processor.platform.midiMap.restore (map);
    shootMenu (kelvor::ui::buildControlMenu (context, "focus"), "control-menu-focus-learned");

    // Rows with long texts beside right-hand texts, as the main menu's learn submenu has them.
    juce::PopupMenu learn;
    // Only the "attackTone" row is ticked, so one shot shows a ticked row and unticked rows side
    // by side.
    for (const auto* id : { "attack", "sustainTone", "attackTone", "scGain" })
        learn.addItem (tola::menuItem (
            processor.state.getParameter (id)->getName (32), "CC 119", [] {}, true, juce::String (id) == "attackTone"));
    juce::PopupMenu main;
    main.addSectionHeader ("SOUND");
    main.addItem (tola::withTip (tola::menuItem (
                                     "Clip", "ON", [] {}, true, false),
                                 juce::String::fromUTF8 ("CLIP \xc2\xb7 soft clip")));
    main.addItem (tola::menuItem (
        "Auto gain", "OFF", [] {}, true, false));
    main.addItem (tola::menuItem ("MIDI learn", learn, "2 CC"));
    main.addSeparator();
    // A disabled row with no action, drawn as the placeholder text of an empty list.
    main.addItem (tola::menuItem ("No mappings yet", "Right-click a control", nullptr, false, false));
    shootMenu (main, "menu-rows");

    // With the base made non-opaque, the background is drawn into a cleared ARGB image, so the PNG
    // keeps the panel's own alpha.
    look.setOpaqueBase (false);
    juce::Image glass (juce::Image::ARGB, 240, 120, true);
    {
        // The Graphics lives in its own scope, so it is gone before the image is written.
        juce::Graphics g (glass);
        look.drawPopupMenuBackgroundWithOptions (g, 240, 120, {});
    }
    writePng (glass, "menu-panel-translucent");
}

TEST_F (MenuScreenshots, MainMenuWithAnUpdateAndTheMidiLearnSubmenu)
{
    VeskProcessor processor;
    juce::Component owner;

    // A newer version known, so that the update row shows.
    tola::settings::settingsFile()->setValue ("updateUrl", "https://feed.example.com/updates/vesk.json");
    // The fetcher is replaced by one that returns feed text signed with the test keys, so the
    // check succeeds without any network access.
    tola::online::UpdateChecker checker { vesk::test::testFeedKeys().publicKey };
    checker.fetcher = [] (const juce::URL&, const juce::String&, int, int)
    { return vesk::test::signFeedText (R"({"product": "VESK", "latest": "1.1.0"})", vesk::test::testFeedKeys().privateKey); };
    ASSERT_TRUE (checker.check (true));

    juce::ValueTree map (kelvor::MidiLearnMap::treeType);
    // Two mappings, CC 7 to "attack" and CC 21 to "focus", plus a learn started on "sustain", fill
    // the MIDI learn submenu with both kinds of rows.
    for (const auto& [cc, id] : { std::pair { 7, "attack" }, std::pair { 21, "focus" } })
        map.appendChild (juce::ValueTree (kelvor::MidiLearnMap::ccType, { { kelvor::MidiLearnMap::ccProperty, cc },
                                                                          { kelvor::MidiLearnMap::paramProperty, id } }),
                         nullptr);
    processor.platform.midiMap.restore (map);
    processor.platform.midiMap.startLearn ("sustain");
    // 1.0 is the top of the normalised range.
    processor.state.getParameter ("stmode")->setValueNotifyingHost (1.0f);

    kelvor::ui::MainMenuContext context { processor, processor.state, processor.platform.midiMap, checker, owner };
    context.scale = 1.25f;
    context.scaleSteps = { 0.75f, 1.0f, 1.25f, 1.5f, 2.0f };
    context.showUpdateAlert = [] (const tola::online::UpdateInfo&) {};
    // The chained assignment gives every void callback the same no-op.
    context.loadInitPreset = context.loadPresetFile = context.savePresetFile = context.checkNow = context.showAbout = [] {};
    context.setTooltipsEnabled = context.setDelta = [] (bool) {};
    context.chooseScale = [] (float) {};
    context.supportInfo = [] { return juce::String(); };
    context.copyToClipboard = [] (const juce::String&) {};
    context.openFolder = [] (const juce::File&) { return true; };
    context.openManual = [] {};

    const auto menu = kelvor::ui::buildMainMenu (context);
    shootMenu (menu, "main-menu");

    // Only the top-level rows are searched; the one titled "MIDI learn" has its submenu shot on
    // its own.
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (it.getItem().text == "MIDI learn")
            shootMenu (*it.getItem().subMenu, "main-menu-midi-learn");
}

TEST_F (MenuScreenshots, PresetBrowserRowMenus)
{
    // The browser's own callbacks over a real platform: a user preset (a favourite) and a
    // factory one, as the row menu shows them on a right click.
    VeskProcessor processor;
    // The save must return 0 before the browser's item list can be expected to hold "My Kick".
    ASSERT_EQ (processor.platform.savePresetAs ("My Kick", {}, false), 0);
    auto callbacks = kelvor::ui::presetCallbacks (processor);
    callbacks.editMeta = [] (const tola::PresetBrowser::Item&) {};
    // Only the user preset is a favourite, so the two row menus differ in their favourite rows.
    callbacks.getFavourites = [] { return juce::StringArray { "U:My Kick" }; };
    tola::PresetBrowser browser (callbacks);

    const auto items = callbacks.items();
    for (const auto& [name, shot] :
         { std::pair { "My Kick", "browser-row-menu-user" }, std::pair { "Kick In Punch", "browser-row-menu-factory" } })
    {
        // The structured binding is copied into an init-capture because C++17 lambdas cannot
        // capture structured bindings.
        const auto item = std::find_if (items.begin(), items.end(), [name = name] (const auto& i) { return i.name == name; });
        ASSERT_NE (item, items.end()) << name;
        shootMenu (browser.rowMenu (*item), shot);
    }
}

TEST_F (MenuScreenshots, PlateWithChipsAndTheDialogs)
{
    juce::Component editor;
    FakeView view;
    editor.setBounds (100, 100, 1000, 369);
    view.setBounds (0, 0, 1000, 369);
    editor.addAndMakeVisible (view);
    // The editor stands on the desktop so the plate and dialogs have an on-screen parent.
    editor.addToDesktop (0);
    editor.setVisible (true);

    auto options = kelvor::ui::plateOptions();
    // Reading categories[2] requires at least three categories from plateOptions.
    const tola::PresetMetaPlate::Values values { "Snare Crack",
                                                 options.categories[2],
                                                 { "snare", "punch", "drums", "bright", "tight", "room", "crack" },
                                                 "More stick, less ring." };
    // show returns a raw pointer; the test deletes the plate itself once both shots are taken.
    auto* plate = tola::PresetMetaPlate::show (view, "Save preset", true, values, options, nullptr, 1.0f);
    pumpMessages();
    snapshot (view, "plate-save-as");

    // Tag entry with a suggestion showing.
    plate->mouseDown (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(),
                                        plate->getChipLayout().trailing.getCentre(), {}, 0, 0, 0, 0, 0, plate, plate,
                                        juce::Time::getCurrentTime(), {}, juce::Time::getCurrentTime(), 1, false));
    // The text is set without a change message, and the repaint then draws the entry with its
    // suggestion.
    plate->getTagBox().setText ("kic", false);
    plate->repaint();
    pumpMessages();
    snapshot (view, "plate-tag-entry");
    delete plate;

    // The dialog joins openDialogs, whose first entry is snapshotted and then closed with result
    // 0.
    tola::askYesNo (&editor, &look, "Save preset", "A preset named \"Snare Crack\" exists. Replace it?", "REPLACE", "CANCEL",
                    nullptr);
    pumpMessages();
    snapshot (*tola::openDialogs().getFirst(), "dialog-replace");
    tola::openDialogs().getFirst()->exitModalState (0);

    // The update alert as a short feed, a release's feed and an absurd feed make it.
    auto shortFeed = vesk::test::shortUpdateFeed();
    auto longFeed = vesk::test::longUpdateFeed();

    // 300 notes of about 2,700 characters each (27 characters repeated 100 times, plus a prefix)
    // push the alert far past any normal length.
    auto absurdFeed = vesk::test::shortUpdateFeed();
    absurdFeed.latest = "1.1.0-beta2";
    absurdFeed.notes.clear();
    for (int i = 0; i < 300; ++i)
        absurdFeed.notes.add ("Note " + juce::String (i + 1) + ": "
                              + juce::String::repeatedString ("a rather long release note ", 100));

    for (const auto& [feed, name] :
         { std::pair { &shortFeed, "dialog-update" }, std::pair { &longFeed, "dialog-update-long-feed" },
           std::pair { &absurdFeed, "dialog-update-absurd-feed" } })
    {
        tola::showUpdateAlert (&editor, &look, tola::online::updateAlertText (*feed), "https://vesk.example/get", "vesk.example",
                               [] (const juce::String&) {});
        pumpMessages();
        snapshot (*tola::openDialogs().getFirst(), name);
        tola::openDialogs().getFirst()->exitModalState (0);
        // Pumping after each close lets the dialog leave openDialogs, so getFirst finds the next
        // alert and not this one.
        pumpMessages();
    }
    editor.removeFromDesktop();
}

TEST_F (MenuScreenshots, TheEditorsMenusAtEachUiSize)
{
    // The editor's own menus, shown as it shows them, drawn at their own scale over the editor:
    // the main menu below the MENU key, a control menu where a right click on SPEED opens it.
    tola::settings::settingsFile()->setValue ("quickStartShown", true);
    VeskProcessor processor;
    auto editor = std::make_unique<VeskEditor> (processor);
    vesk::test::DesktopWindow window ({ 0, 0, 2000, 738 });
    window.addAndMakeVisible (*editor);

    // The menu is drawn at its own desktop scale and the editor at 1. The canvas covers the union
    // of both, so a menu overhanging the editor still fits: a 200 px menu at x 900 over a 1000 px
    // editor gives a canvas 1100 px wide.
    const auto compose = [&] (juce::Component& menu, juce::Point<int> at, const juce::String& name)
    {
        const auto scale = menu.getDesktopScaleFactor();
        const auto drawn = menu.createComponentSnapshot (menu.getLocalBounds(), true, scale);
        const auto under = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);
        const auto area = under.getBounds().getUnion (drawn.getBounds() + at);
        juce::Image shot (juce::Image::RGB, area.getRight(), area.getBottom(), true);
        juce::Graphics g (shot);
        g.drawImageAt (under, 0, 0);
        g.drawImageAt (drawn, at.x, at.y);
        writePng (shot, name);
    };

    // The labels become part of each file name, for example "ui-075-main-menu".
    for (const auto& [uiSize, label] : { std::pair { 0.75f, "075" }, std::pair { 1.0f, "100" }, std::pair { 2.0f, "200" } })
    {
        editor->applyScale (uiSize, false);
        pumpMessages();

        editor->showMainMenu();
        auto* menu = openMenuWindow();
        ASSERT_NE (menu, nullptr);
        // The difference of the two screen positions is the menu's offset inside the editor's
        // snapshot.
        compose (*menu, menu->getScreenPosition() - editor->getScreenPosition(), juce::String ("ui-") + label + "-main-menu");
        juce::PopupMenu::dismissAllActiveMenus();
        pumpMessages();

        editor->showControlMenu ("speed");
        menu = openMenuWindow();
        ASSERT_NE (menu, nullptr);
        // The control menu is laid at the centre of the SPEED control, where a right click would
        // open it, and not at its window's own position.
        const auto knob = editor->getLocalArea (editor->getPanel().findControl ("speed"),
                                                editor->getPanel().findControl ("speed")->getLocalBounds());
        compose (*menu, knob.getCentre(), juce::String ("ui-") + label + "-control-menu-speed");
        juce::PopupMenu::dismissAllActiveMenus();
        pumpMessages();
    }

    // The editor is detached from the window before both leave scope.
    window.removeChildComponent (editor.get());
}
}  // namespace
