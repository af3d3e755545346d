// The keys in the CLAP module's window, embedded by our test host in an X window of its own,
// with real clicks and typing through the X server. Clicking its own controls gives the host's
// window the keyboard, as Ardour does.

#include "ClapTestHost.h"
#include "support/EditorScenes.h"
#include "support/WindowManagerAtoms.h"
#include "support/X11Window.h"
#include "support/XTestInput.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <chrono>
#include <clocale>
#include <thread>

namespace
{
using namespace vesk::test;

// Each test gets the module's editor embedded in a 1000×369 X window, shown, with the host's
// timers run for it. The hand sends real pointer and key events through the X server.
class ClapInput : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (std::getenv ("DISPLAY") == nullptr || ! ensureWindowManagerAtoms())
            GTEST_SKIP() << "needs an X display";

        // The order matters: home first, then the module, then the instance created from it.
        home = std::make_unique<PluginHome> (VESK_TEST_SCRATCH_DIR);
        module = std::make_unique<ClapModule> (VESK_CLAP_MODULE);
        ASSERT_TRUE (module->isLoaded()) << module->error();
        instance = std::make_unique<PluginInstance> (
            module->factory()->create_plugin (module->factory(), host.get(), "com.toladsp.vesk"));
        ASSERT_TRUE (*instance);
        ASSERT_TRUE (instance->init());

        gui = instance->extension<clap_plugin_gui_t> (CLAP_EXT_GUI);
        ASSERT_NE (gui, nullptr);
        // The editor is created, then parented, then shown; each step must succeed before the next
        // is tried.
        ASSERT_TRUE (gui->create (instance->get(), CLAP_WINDOW_API_X11, false));
        clap_window_t window {};
        window.api = CLAP_WINDOW_API_X11;
        window.x11 = parent.id();
        ASSERT_TRUE (gui->set_parent (instance->get(), &window));
        ASSERT_TRUE (gui->show (instance->get()));
        // Set only after all three steps succeed, so TearDown hides and destroys only an editor
        // that was shown.
        shown = true;

        // Waits up to 100 rounds of at least 10 ms each for the window to become viewable, then
        // gives the host 300 ms more. A window that never becomes viewable does not fail here.
        for (int i = 0; i < 100 && ! isWindowViewable (parent.id()); ++i)
            runHost (10);
        runHost (300);
        ASSERT_TRUE (hand.isValid());
    }

    void TearDown() override
    {
        if (shown)
        {
            // The editor is hidden before it is destroyed, and the timers run for 20 ms more so
            // pending work is served.
            gui->hide (instance->get());
            gui->destroy (instance->get());
            runHost (20);
        }
    }

    /** The host's main thread for a while: its timers drive the plug-in's message loop. */
    void runHost (int milliseconds)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (milliseconds);
        // A do-while loop, so even a call with 0 ms fires the timers once. Timers fire only while
        // a valid instance exists.
        do
        {
            if (instance != nullptr && *instance)
                host.fireTimers (instance->get());
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        } while (std::chrono::steady_clock::now() < end);
    }

    // Read fresh on each call, because a window manager may move the window after it is mapped.
    ScreenPoint origin() const
    {
        ScreenPoint p;
        parent.screenPosition (p.x, p.y);
        return p;
    }

    // Turns a spot relative to the panel into screen coordinates. It queries the window's position
    // twice.
    std::pair<int, int> at (ScreenPoint place) const { return { origin().x + place.x, origin().y + place.y }; }

    bool waitUntil (const std::function<bool()>& done)
    {
        return settleUntil ([this] { runHost (5); }, done);
    }

    void click (ScreenPoint place)
    {
        const auto [x, y] = at (place);
        hand.click (x, y);
        runHost (60);
    }

    void tap (ScreenPoint place)
    {
        const auto [x, y] = at (place);
        hand.tap (x, y);
        runHost (60);
    }

    void hostControlClicked()
    {
        // The host's own window takes the keyboard, as when a host control is clicked. The host
        // then runs so the plug-in can see the focus loss.
        setInputFocus (parent.id());
        runHost (60);
    }

    /** A click that the host's window takes the keyboard for, before the plug-in's view takes
        it back, with no turn for the plug-in in between (a window manager and a toolkit's
        window do this together at every click in the view). */
    void clickThroughHost (ScreenPoint place)
    {
        // The pointer moves first, the focus then goes to the host's window, and the press follows
        // with no host run in between.
        const auto [x, y] = at (place);
        hand.moveTo (x, y);
        setInputFocus (parent.id());
        hand.tapHere();
        runHost (60);
    }

    // Reads the name from the presetName attribute of the saved state. Returns empty if saving
    // fails or the state holds no XML.
    std::string presetName()
    {
        const auto bytes = instance->saveState();
        if (! bytes.has_value())
            return {};
        const auto xml = juce::AudioProcessor::getXmlFromBinary (bytes->data(), (int) bytes->size());
        return xml != nullptr ? xml->getStringAttribute ("presetName").toStdString() : std::string();
    }

    std::unique_ptr<PluginHome> home;  // before the module reads its settings
    std::unique_ptr<ClapModule> module;
    TestHost host;
    X11Window parent { 1000, 369 };
    std::unique_ptr<PluginInstance> instance;
    const clap_plugin_gui_t* gui = nullptr;
    bool shown = false;
    XTestInput hand { [this] { runHost (2); } };
};
}  // namespace

TEST_F (ClapInput, SaveAsTypesTheNameAfterTheHostHadTheKeys)
{
    const auto file = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
                          .getChildFile ("Tola DSP/VESK/Presets/From The Clap Host.vesk");

    ASSERT_TRUE (waitForPanel (origin(), [this] { runHost (5); }));
    // The margin's brightness before the plate opens; the dim check after save-as compares against
    // it.
    const auto clear = panelMarginBrightness (origin());
    click (spots::panel);
    hostControlClicked();
    tap (spots::saveAsKey);
    ASSERT_TRUE (waitUntil ([&] { return panelMarginIsDimmed (origin(), clear); })) << "no plate";
    // Ctrl+A selects the field's text, so the typed name replaces it instead of adding to it.
    hand.key ("a", "ctrl");
    hand.type ("From The Clap Host");
    hand.key ("Return");

    EXPECT_TRUE (waitUntil ([&] { return file.existsAsFile(); }));
    EXPECT_EQ (presetName(), "From The Clap Host");
}

TEST_F (ClapInput, TheFieldClickedTakesTheTypingWhenTheHostTookTheKeysWithTheClick)
{
    const auto file = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
                          .getChildFile ("Tola DSP/VESK/Presets/Through The Host.vesk");

    ASSERT_TRUE (waitForPanel (origin(), [this] { runHost (5); }));
    const auto clear = panelMarginBrightness (origin());
    clickThroughHost (spots::saveAsKey);
    ASSERT_TRUE (waitUntil ([&] { return panelMarginIsDimmed (origin(), clear); })) << "no plate";
    hand.key ("a", "ctrl");
    hand.type ("Through The Host");
    // Moving to the second field also goes through the host's focus grab. The typing must still
    // land in the field that was clicked.
    clickThroughHost (spots::plateDescription);
    hand.type ("typed in the second field");
    hand.key ("Return");

    ASSERT_TRUE (waitUntil ([&] { return file.existsAsFile(); }));
    const auto saved = juce::parseXML (file);
    ASSERT_NE (saved, nullptr);
    EXPECT_EQ (saved->getStringAttribute ("presetDescription"), "typed in the second field");
}

TEST_F (ClapInput, BrowserSearchThenDownAndReturnLoads)
{
    ASSERT_TRUE (nameBoxOpensTheList (hand, origin(), [this] { runHost (5); }));
    hostControlClicked();
    tap (spots::listSearch);
    // Down moves the selection to the first match, and Return loads it.
    hand.type ("snare top");  // "Snare Top Crack", then "Drum Bus Snap Top": Down selects the first
    hand.key ("Down");
    hand.key ("Return");

    EXPECT_TRUE (waitUntil ([&] { return presetName() == "Snare Top Crack"; })) << presetName();
}

TEST_F (ClapInput, BrowserSearchIgnoresCaseInOtherScriptsWithoutALocale)
{
    ::setlocale (LC_ALL, "C");                          // as a host that sets none
    home->addPreset ("\xd0\x91\xd0\xb0\xd1\x81 Soft");  // "Бас Soft"

    ASSERT_TRUE (nameBoxOpensTheList (hand, origin(), [this] { runHost (5); }));
    hostControlClicked();
    tap (spots::listSearch);
    hand.type ("\xd0\xb1\xd0\xb0\xd1\x81");  // "бас"
    hand.key ("Return");

    EXPECT_TRUE (waitUntil ([&] { return presetName() == "\xd0\x91\xd0\xb0\xd1\x81 Soft"; })) << presetName();
}
