// Where the keys go: a musician's sequences of clicks, menus and typing, sent through the X
// server to the editor's real window, and what they leave behind (a saved file, a value, a
// closed overlay). Each sequence runs on a display of its own, with and without a window
// manager (two executables from this one file).

#include "editor/VeskEditor.h"
#include "kit/Dialogs.h"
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
#include "support/UiEvents.h"
#include "support/WindowManagerAtoms.h"
#include "support/X11Window.h"
#include "support/XTestInput.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>

namespace
{
namespace keys = tola::settings::keys;

/** Runs the message loop for a while: posted calls, timers, X events. */
void settle (int milliseconds)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;
    do
    {
        vesk::test::dispatchPendingMessages();
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    } while (juce::Time::getMillisecondCounter() < end);
}

template <typename Type>
Type* findChild (juce::Component& parent, std::function<bool (Type&)> matches = {})
{
    for (auto* child : parent.getChildren())
    {
        if (auto* typed = dynamic_cast<Type*> (child); typed != nullptr && child->isVisible() && (! matches || matches (*typed)))
            return typed;

        if (auto* deeper = findChild<Type> (*child, matches))
            return deeper;
    }
    return nullptr;
}

juce::Button* findButton (juce::Component& parent, const juce::String& text)
{
    return findChild<juce::Button> (parent,
                                    [&text] (juce::Button& b) { return b.getButtonText() == text || b.getName() == text; });
}

/** The open popup-menu windows, the first-opened first. */
std::vector<juce::Component*> menuWindows()
{
    std::vector<juce::Component*> menus;
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* c = desktop.getComponent (i); c != nullptr && c->getName() == "menu" && c->isVisible())
            menus.push_back (c);
    return menus;
}

/** A row of an open menu by its text (the row's accessible title), or null. */
juce::Component* menuRow (const juce::String& text)
{
    for (auto* menu : menuWindows())
        for (auto* row : menu->getChildren())
            if (auto* handler = row->getAccessibilityHandler(); handler != nullptr && handler->getTitle() == text)
                return row;
    return nullptr;
}

//==============================================================================
/** What a sequence starts from. */
struct Start
{
    bool quickStart = false;  // the quick-start panel opens with the editor (its first opening)
    bool userPreset = false;  // a user preset "Room Kick" exists
};

/** The editor in a host's top-level window, a plain X window standing for the host's own
    widgets beside it, and a hand on the X server's mouse and keyboard. */
class Session
{
public:
    explicit Session (Start start)
    {
        auto* settings = tola::settings::settingsFile();
        settings->setValue (keys::quickStartAtStartup, false);
        settings->setValue (keys::quickStartShown, ! start.quickStart);
        settings->setValue (keys::presetKeepOpen, false);

        if (start.userPreset)
            processor.platform.savePresetAs ("Room Kick", {}, true);
        processor.platform.loadPreset (0, false);

        editor = std::make_unique<VeskEditor> (processor);
        window =
            std::make_unique<vesk::test::DesktopWindow> (juce::Rectangle<int> (60, 200, editor->getWidth(), editor->getHeight()));
        window->addAndMakeVisible (*editor);

        // Until the window is on the screen (a window manager maps it in its own time, and then
        // gives it the keyboard, as a hand waits to see it before typing) and the editor's own
        // start-up calls have run.
        const bool managed = vesk::test::windowManagerRunning();
        for (int i = 0; i < 200 && ! (windowMapped() && (! managed || windowHasKeyboard())); ++i)
            settle (10);
        for (int i = 0; i < 200 && start.quickStart && editor->getQuickStart() == nullptr; ++i)
            settle (10);  // it opens once the window is on the screen
        settle (60);
    }

    ~Session()
    {
        // Menus and dialogs go with the editor; let their closing run before the window goes.
        juce::PopupMenu::dismissAllActiveMenus();
        settle (50);
        window->removeChildComponent (editor.get());
        editor.reset();
        window.reset();
        settle (50);
    }

    bool windowHasKeyboard() const
    {
        auto* peer = window->getPeer();
        return peer != nullptr
               && vesk::test::focusedWindow() == (unsigned long) (juce::pointer_sized_uint) peer->getNativeHandle();
    }

    bool windowMapped() const
    {
        auto* peer = window->getPeer();
        return peer != nullptr
               && vesk::test::isWindowViewable ((unsigned long) (juce::pointer_sized_uint) peer->getNativeHandle());
    }

    //==========================================================================
    // Where things are on the screen.
    static juce::Point<int> onScreen (juce::Component& c, juce::Point<float> local)
    {
        return c.localPointToGlobal (local).roundToInt();
    }

    static juce::Point<int> centreOf (juce::Component& c) { return onScreen (c, c.getLocalBounds().toFloat().getCentre()); }

    juce::Point<int> control (const juce::String& id)
    {
        auto* c = editor->getPanel().findControl (id);
        EXPECT_NE (c, nullptr) << id;
        return c != nullptr ? centreOf (*c) : juce::Point<int>();
    }

    /** A point of the panel that no control and not the logo covers. */
    juce::Point<int> panelBackground()
    {
        auto& panel = editor->getPanel();
        for (int y = 150; y < 400; y += 10)
            for (int x = 380; x < 1200; x += 10)
                if (panel.getComponentAt (x, y) == &panel
                    && onScreen (panel, { (float) x, (float) y }).y < window->getScreenBounds().getBottom() - 5)
                    return onScreen (panel, { (float) x, (float) y });
        ADD_FAILURE() << "no free spot on the panel";
        return {};
    }

    juce::Point<int> barKey (const juce::String& name)
    {
        auto* key = findButton (editor->getTopBar(), name);
        EXPECT_NE (key, nullptr) << name;
        return key != nullptr ? centreOf (*key) : juce::Point<int>();
    }

    juce::Point<int> barSpot (float x, float y) { return onScreen (editor->getTopBar(), { x, y }); }

    tola::PresetMetaPlate* plate() { return findChild<tola::PresetMetaPlate> (editor->getView()); }

    juce::TextEditor* plateField (int index)
    {
        auto* p = plate();
        return p != nullptr ? dynamic_cast<juce::TextEditor*> (p->getChildComponent (index)) : nullptr;
    }

    /** Runs the message loop until the condition holds (what a hand waits to see before it goes
        on), at most two seconds; false without. */
    static bool waitFor (const std::function<bool()>& done)
    {
        for (int i = 0; i < 200 && ! done(); ++i)
            settle (10);
        return done();
    }

    /** SAVE AS clicked (or tapped), and the plate on the screen. */
    void saveAs (bool quickly = false)
    {
        const auto key = barKey ("SAVE AS");
        quickly ? tap (key) : click (key);
        EXPECT_TRUE (waitFor ([this] { return plate() != nullptr; })) << "no plate";
    }

    /** The preset name box clicked, and the list on the screen. */
    void openBrowser()
    {
        click (barSpot (200.0f, 19.0f));
        EXPECT_TRUE (waitFor ([this] { return editor->getBrowser() != nullptr; })) << "no preset list";
    }

    juce::Point<int> inBrowser (juce::Point<float> local)
    {
        auto* browser = editor->getBrowser();
        EXPECT_NE (browser, nullptr);
        return browser != nullptr ? onScreen (*browser, local) : juce::Point<int>();
    }

    juce::Point<int> browserTab (const juce::String& tab)
    {
        auto* browser = editor->getBrowser();
        const auto index = browser != nullptr ? browser->getTabs().indexOf (tab) : -1;
        EXPECT_GE (index, 0) << tab;
        return inBrowser ({ 133.0f, 122.0f + 31.0f * (float) index });
    }

    juce::Point<int> inOverlay (const juce::String& text)
    {
        waitFor ([this, &text]
                 { return editor->getOverlay() != nullptr && findButton (*editor->getOverlay(), text) != nullptr; });
        auto* overlay = editor->getOverlay();
        auto* button = overlay != nullptr ? findButton (*overlay, text) : nullptr;
        EXPECT_NE (button, nullptr) << text;
        return button != nullptr ? centreOf (*button) : juce::Point<int>();
    }

    /** A row of an open menu (a submenu opens a moment after its row is hovered), once its
        menu has been up long enough to take a click (a quarter of a second). */
    juce::Point<int> row (const juce::String& text)
    {
        juce::Component* r = nullptr;
        for (int i = 0; i < 100 && (r = menuRow (text)) == nullptr; ++i)
            settle (10);

        EXPECT_NE (r, nullptr) << "menu row " << text;
        settle (260);
        return r != nullptr ? centreOf (*r) : juce::Point<int>();
    }

    //==========================================================================
    void click (juce::Point<int> p, int button = 1)
    {
        hand.click (p.x, p.y, button);
        settle (30);
    }

    /** A row of an open menu, clicked as a hand does: the button held for a moment (a menu looks
        at the button on a timer of its own and misses a shorter press). */
    void pick (const juce::String& rowText)
    {
        const auto p = row (rowText);
        hand.moveTo (p.x, p.y);
        hand.press();
        settle (80);
        hand.release();
        settle (30);
    }

    /** A quick click, press and release arriving together. */
    void tap (juce::Point<int> p)
    {
        hand.tap (p.x, p.y);
        settle (30);
    }

    void key (const std::string& name, const std::string& modifiers = {})
    {
        hand.key (name, modifiers);
        settle (20);
    }

    void type (const std::string& text)
    {
        hand.type (text);
        settle (20);
    }

    /** What a host does when its own widgets are clicked: the keyboard goes to its window. */
    void hostTakesKeys()
    {
        hostWidgets.takeInputFocus();
        settle (30);
    }

    /** A click in a host whose window takes the keyboard at every click, before the editor's
        window takes it back (as a window manager and a toolkit's window together do for the
        window a plug-in's view is embedded in): the keys leave and return with the click, and
        the editor sees all three at once. */
    void clickThroughHost (juce::Point<int> p)
    {
        hand.moveTo (p.x, p.y);
        hostWidgets.takeInputFocus();
        hand.tapHere();
        settle (30);
    }

    //==========================================================================
    bool userPresetSaved (const juce::String& name) const { return kelvor::userPresetFile (name).existsAsFile(); }
    juce::String presetName() const { return processor.platform.currentName(); }
    float value (const char* id) const { return processor.state.getParameter (id)->getValue(); }
    float plain (const char* id) const
    {
        auto* p = processor.state.getParameter (id);
        return p->convertFrom0to1 (p->getValue());
    }
    static bool setting (const char* key) { return tola::settings::settingsFile()->getBoolValue (key, false); }

    juce::String noted;  // something a sequence remembers on its way

    vesk::test::ScratchHome home;
    VeskProcessor processor;
    std::unique_ptr<VeskEditor> editor;
    std::unique_ptr<vesk::test::DesktopWindow> window;
    vesk::test::X11Window hostWidgets { 200, 100 };
    vesk::test::XTestInput hand { [] { vesk::test::dispatchPendingMessages(); } };
};

//==============================================================================
struct Sequence
{
    const char* name;
    Start start;
    std::function<void (Session&)> steps;
    std::function<void (Session&)> expect;
};

std::ostream& operator<< (std::ostream& out, const Sequence& s) { return out << s.name; }

const juce::String typeAValue = juce::String::fromUTF8 ("Type a value\xe2\x80\xa6");

// The sequences a musician's hands run, with what they must leave behind.
const Sequence sequences[] = {
    //== After a popup menu, the next field opened takes the typing.
    { "ControlMenuEscapedThenSaveAs",
      {},
      [] (Session& s)
      {
          s.click (s.control ("attack"), 3);
          s.key ("Escape");
          s.saveAs();
          s.key ("a", "ctrl");
          s.type ("After Menu");
          s.key ("Return");
      },
      [] (Session& s)
      {
          EXPECT_TRUE (Session::waitFor ([&s] { return s.userPresetSaved ("After Menu"); }));
          EXPECT_TRUE (Session::waitFor ([&s] { return s.presetName() == "After Menu"; })) << s.presetName();
          EXPECT_TRUE (Session::waitFor ([&s] { return s.plate() == nullptr; }));
          EXPECT_TRUE (menuWindows().empty()) << "Return opened a menu";
      } },

    { "ChoiceSubmenuThenSaveAs",
      {},
      [] (Session& s)
      {
          s.click (s.barKey ("menu"));
          const auto stereo = s.row ("Stereo");
          s.hand.moveTo (stereo.x, stereo.y);  // hovering opens the submenu
          s.pick ("M/S");
          s.saveAs();
          s.key ("a", "ctrl");
          s.type ("Wide");
          s.key ("Return");
      },
      [] (Session& s)
      {
          EXPECT_EQ (juce::roundToInt (s.plain ("stmode")), 2);
          EXPECT_TRUE (Session::waitFor ([&s] { return s.userPresetSaved ("Wide"); }));
      } },

    { "TypeAValueFromTheControlMenu",
      {},
      [] (Session& s)
      {
          s.click (s.control ("attack"), 3);
          s.pick (typeAValue);
          ASSERT_TRUE (s.waitFor ([&s] { return s.editor->getPanel().getValueEditor() != nullptr; }));
          s.type ("6");
          s.key ("Return");
          EXPECT_NEAR (s.plain ("attack"), 6.0f, 0.01f);
          s.key ("z", "ctrl");  // the keys are back with the editor once the box has closed
      },
      [] (Session& s)
      {
          EXPECT_NEAR (s.plain ("attack"), 0.0f, 0.01f) << "Ctrl+Z did not undo";
          EXPECT_TRUE (Session::waitFor ([&s] { return s.editor->getPanel().getValueEditor() == nullptr; }));
          EXPECT_TRUE (menuWindows().empty());
      } },

    { "EditPlateFromTheBrowsersRowMenu",
      { false, true },
      [] (Session& s)
      {
          s.openBrowser();
          s.click (s.browserTab ("User"));
          s.click (s.inBrowser ({ 400.0f, 159.0f }), 3);
          s.pick ("Edit category / tags...");
          ASSERT_TRUE (s.waitFor ([&s] { return s.plate() != nullptr; }));
          s.type ("Big room");
          s.key ("Return");
      },
      [] (Session&)
      {
          const auto preset = kelvor::readPresetFile (kelvor::userPresetFile ("Room Kick"));
          ASSERT_TRUE (preset.has_value());
          EXPECT_EQ (preset->meta.description, "Big room");
      } },

    { "RenameFromTheBrowsersRowMenu",
      { false, true },
      [] (Session& s)
      {
          s.openBrowser();
          s.click (s.browserTab ("User"));
          s.click (s.inBrowser ({ 400.0f, 159.0f }), 3);
          s.pick ("Rename...");
          ASSERT_TRUE (s.waitFor ([] { return ! tola::openDialogs().isEmpty(); })) << "no question";
          settle (100);
          s.type ("Big Room Kick");  // over the old name, selected
          s.key ("Return");
          // As a musician would, once the question has gone from the screen.
          ASSERT_TRUE (s.waitFor ([] { return tola::openDialogs().isEmpty(); })) << "the question stayed";
          settle (200);
          s.key ("Escape");  // the keys are back with the list, which closes
      },
      [] (Session& s)
      {
          EXPECT_TRUE (Session::waitFor ([&s] { return s.userPresetSaved ("Big Room Kick"); }));
          EXPECT_FALSE (s.userPresetSaved ("Room Kick"));
          EXPECT_TRUE (Session::waitFor ([&s] { return ! s.editor->hasOverlay(); })) << "Escape did not reach the list";
      } },

    { "BrowserSearchAfterAMenu",
      {},
      [] (Session& s)
      {
          s.click (s.control ("sustain"), 3);
          s.key ("Escape");
          s.openBrowser();
          s.click (s.inBrowser ({ 300.0f, 75.0f }));  // the search box
          s.type ("snare top");
          s.key ("Return");
      },
      [] (Session& s)
      {
          EXPECT_TRUE (Session::waitFor ([&s] { return s.presetName() == "Snare Top Crack"; })) << s.presetName();
          EXPECT_TRUE (Session::waitFor ([&s] { return ! s.editor->hasOverlay(); }));
      } },

    //== A click never leaves the keyboard on a key.
    { "NextKeyThenPanelThenReturn",
      {},
      [] (Session& s)
      {
          s.click (s.barKey ("next"));
          s.noted = s.presetName();
          s.click (s.panelBackground());
          s.key ("Return");
          s.key ("space");
      },
      [] (Session& s)
      {
          EXPECT_NE (s.noted, "Default");
          EXPECT_EQ (s.presetName(), s.noted) << "stepped more than once";
      } },

    { "EmptyPartOfTheBarThenReturn",
      {},
      [] (Session& s)
      {
          s.click (s.barSpot (700.0f, 20.0f));
          s.key ("Return");
          s.key ("space");
      },
      [] (Session& s)
      {
          EXPECT_TRUE (menuWindows().empty()) << "Return opened the main menu";
          EXPECT_TRUE (Session::waitFor ([&s] { return s.presetName() == "Default"; })) << s.presetName();
      } },

    { "KeepOpenThenDownAndReturn",
      {},
      [] (Session& s)
      {
          s.openBrowser();
          s.click (s.inOverlay ("KEEP OPEN"));
          s.key ("Down");
          s.key ("Return");
      },
      [] (Session& s)
      {
          EXPECT_TRUE (s.setting (keys::presetKeepOpen)) << "Return toggled KEEP OPEN again";
          EXPECT_TRUE (Session::waitFor ([&s] { return ! s.editor->hasOverlay(); })) << "Return did not load and close";
          EXPECT_NE (s.presetName(), "Default");
      } },

    { "QuickStartToggleThenReturn",
      { true },
      [] (Session& s)
      {
          auto* toggle = findChild<juce::ToggleButton> (*s.editor->getOverlay());
          ASSERT_NE (toggle, nullptr);
          s.click (Session::centreOf (*toggle).withX (toggle->getScreenX() + 12));
          s.key ("Return");
      },
      [] (Session& s)
      {
          EXPECT_TRUE (s.setting (keys::quickStartAtStartup)) << "Return unticked the toggle";
          EXPECT_TRUE (Session::waitFor ([&s] { return ! s.editor->hasOverlay(); })) << "Return did not START";
          EXPECT_EQ (s.presetName(), kelvor::quickStartTiles().front().presetName);
      } },

    { "QuickStartAtStartupThenEscape",
      { true },
      [] (Session& s)
      {
          ASSERT_NE (s.editor->getQuickStart(), nullptr);
          s.key ("Escape");
      },
      [] (Session& s) { EXPECT_TRUE (Session::waitFor ([&s] { return ! s.editor->hasOverlay(); })); } },

    { "KeysFollowingThePointerReachTheQuickStart",
      { true },
      [] (Session& s)
      {
          if (vesk::test::windowManagerRunning())
              GTEST_SKIP() << "a window manager gives the keyboard to windows itself";
          ASSERT_NE (s.editor->getQuickStart(), nullptr);
          vesk::test::letKeyboardFollowPointer();
          const auto over = Session::centreOf (*s.editor->getQuickStart());
          s.hand.moveTo (over.x, over.y);
          settle (60);
          s.key ("Right");
          s.key ("Return");
      },
      [] (Session& s)
      {
          EXPECT_TRUE (Session::waitFor ([&s] { return ! s.editor->hasOverlay(); })) << "Return did not START";
          EXPECT_EQ (s.presetName(), kelvor::quickStartTiles()[1].presetName);
      } },

    //== The search box hands Up, Down and Return to the list. Typing leaves the selection where it
    //== was, so the first Down selects the first row shown; the current preset, hidden by the
    //== search, is never what Return loads.
    { "SearchThenDownAndReturn",
      {},
      [] (Session& s)
      {
          s.openBrowser();
          s.click (s.inBrowser ({ 300.0f, 75.0f }));
          s.type ("kick");
          s.key ("Down");
          s.key ("Down");
          s.key ("Up");
          s.key ("Return");
      },
      [] (Session& s)
      {
          EXPECT_TRUE (Session::waitFor ([&s] { return s.presetName() == "Kick In Punch"; })) << s.presetName();
          EXPECT_TRUE (Session::waitFor ([&s] { return ! s.editor->hasOverlay(); }));
      } },

    { "KnobMovedThenSearchAndReturn",
      {},
      [] (Session& s)
      {
          auto* attack = s.processor.state.getParameter ("attack");
          attack->setValueNotifyingHost (attack->convertTo0to1 (9.0f));
          s.openBrowser();
          s.click (s.inBrowser ({ 300.0f, 75.0f }));
          s.type ("kick");
          s.key ("Return");
      },
      [] (Session& s)
      {
          EXPECT_TRUE (Session::waitFor ([&s] { return s.presetName() == "Kick In Punch"; })) << s.presetName();
          EXPECT_TRUE (Session::waitFor ([&s] { return ! s.editor->hasOverlay(); }));
          EXPECT_TRUE (Session::waitFor ([&s] { return std::abs (s.plain ("attack") - 6.0f) < 0.01f; })) << s.plain ("attack");
      } },

    { "SearchWithoutHitsThenReturn",
      {},
      [] (Session& s)
      {
          auto* attack = s.processor.state.getParameter ("attack");
          attack->setValueNotifyingHost (attack->convertTo0to1 (9.0f));
          s.openBrowser();
          s.click (s.inBrowser ({ 300.0f, 75.0f }));
          s.type ("zzzz");
          s.key ("Return");
      },
      [] (Session& s)
      {
          settle (150);
          EXPECT_TRUE (s.editor->hasOverlay()) << "Return closed the list";
          EXPECT_EQ (s.presetName(), "Default");
          EXPECT_NEAR (s.plain ("attack"), 9.0f, 0.01f) << "Return loaded a preset";
      } },

    //== Every overlay takes the keys, whatever opened it.
    { "AboutFromTheMainMenuThenEscape",
      {},
      [] (Session& s)
      {
          s.click (s.barKey ("menu"));
          s.pick ("About VESK");
          ASSERT_TRUE (s.waitFor ([&s] { return s.editor->hasOverlay(); }));
          s.key ("Escape");
      },
      [] (Session& s) { EXPECT_TRUE (Session::waitFor ([&s] { return ! s.editor->hasOverlay(); })); } },

    { "CheckForUpdatesThenEscape",
      {},
      [] (Session& s)
      {
          s.click (s.barKey ("menu"));
          s.pick ("About VESK");
          s.click (s.inOverlay ("CHECK FOR UPDATES"));
          settle (200);
          s.key ("Escape");
      },
      [] (Session& s) { EXPECT_TRUE (Session::waitFor ([&s] { return ! s.editor->hasOverlay(); })); } },

    //== A value box ends with a click anywhere else.
    { "ValueBoxThenPanelBackground",
      {},
      [] (Session& s)
      {
          s.click (s.control ("attack"), 3);
          s.pick (typeAValue);
          ASSERT_TRUE (s.waitFor ([&s] { return s.editor->getPanel().getValueEditor() != nullptr; }));
          s.type ("9");
          s.click (s.panelBackground());
      },
      [] (Session& s)
      {
          EXPECT_TRUE (Session::waitFor ([&s] { return s.editor->getPanel().getValueEditor() == nullptr; }));
          EXPECT_NEAR (s.plain ("attack"), 0.0f, 0.01f);
      } },

    //== The host takes the keyboard for its own widgets, then the musician comes back.
    { "HostWidgetThenSaveAs",
      {},
      [] (Session& s)
      {
          s.click (s.panelBackground());
          s.hostTakesKeys();
          s.saveAs (true);
          s.key ("a", "ctrl");
          s.type ("Back From Host");
          s.key ("Return");
      },
      [] (Session& s) { EXPECT_TRUE (Session::waitFor ([&s] { return s.userPresetSaved ("Back From Host"); })); } },

    { "HostWidgetThenAnotherFieldOfThePlate",
      {},
      [] (Session& s)
      {
          s.saveAs();
          s.key ("a", "ctrl");
          s.type ("Plate Name");
          s.hostTakesKeys();
          ASSERT_NE (s.plateField (1), nullptr);
          s.tap (Session::centreOf (*s.plateField (1)));
          s.type ("in the description");
          s.key ("Return");
      },
      [] (Session&)
      {
          const auto preset = kelvor::readPresetFile (kelvor::userPresetFile ("Plate Name"));
          ASSERT_TRUE (preset.has_value());
          EXPECT_EQ (preset->meta.description, "in the description");
      } },

    { "HostTakesTheKeysAtEveryClick",
      {},
      [] (Session& s)
      {
          s.clickThroughHost (s.barKey ("SAVE AS"));
          ASSERT_TRUE (s.waitFor ([&s] { return s.plate() != nullptr; }));
          s.key ("a", "ctrl");
          s.type ("Clicked Through");
          ASSERT_NE (s.plateField (1), nullptr);
          s.clickThroughHost (Session::centreOf (*s.plateField (1)));
          s.type ("the second field");
          s.key ("Return");
      },
      [] (Session&)
      {
          const auto preset = kelvor::readPresetFile (kelvor::userPresetFile ("Clicked Through"));
          ASSERT_TRUE (preset.has_value());
          EXPECT_EQ (preset->meta.description, "the second field");
      } },

    { "HostWidgetThenEscapeClosesThePlate",
      {},
      [] (Session& s)
      {
          s.click (s.panelBackground());
          s.hostTakesKeys();
          s.saveAs (true);
          s.key ("Escape");
      },
      [] (Session& s)
      {
          EXPECT_TRUE (Session::waitFor ([&s] { return s.plate() == nullptr; }));
          EXPECT_TRUE (Session::waitFor ([&s] { return s.presetName() == "Default"; })) << s.presetName();
      } },
};

class KeyboardFocus : public ::testing::TestWithParam<Sequence>
{
};

TEST_P (KeyboardFocus, KeysGoWhereTheMusicianExpects)
{
    if (! vesk::test::ensureWindowManagerAtoms())
        GTEST_SKIP() << "no X display";

    const auto& sequence = GetParam();
    Session session (sequence.start);
    ASSERT_TRUE (session.hand.isValid());
    sequence.steps (session);
    if (IsSkipped() || HasFatalFailure())
        return;
    settle (100);
    sequence.expect (session);
}

INSTANTIATE_TEST_SUITE_P (Sequences, KeyboardFocus, ::testing::ValuesIn (sequences),
                          [] (const ::testing::TestParamInfo<Sequence>& sequence) { return std::string (sequence.param.name); });
}  // namespace
