// The keys after the editor's menus, questions, messages and file chooser close, in the CLAP
// module's window embedded by our test host: real clicks and typing through the X server, each
// case on a display of its own. The same scenes play in the VST3 module's window (tests/host).

#include "ClapTestHost.h"
#include "support/KeysAfterDialogs.h"
#include "support/WindowManagerAtoms.h"
#include "support/X11Window.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace
{
using namespace vesk::test;

class ClapDialogs : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (! ensureWindowManagerAtoms() || ! input.isValid())
            GTEST_SKIP() << "needs an X display with XTest";

        ASSERT_TRUE (module.isLoaded()) << module.error();
        const auto* factory = module.factory();
        instance = std::make_unique<PluginInstance> (factory->create_plugin (factory, host.get(), "com.toladsp.vesk"));
        ASSERT_TRUE (*instance);
        ASSERT_TRUE (instance->init());
        gui = instance->extension<clap_plugin_gui_t> (CLAP_EXT_GUI);
        ASSERT_NE (gui, nullptr);

        clap_window_t window { CLAP_WINDOW_API_X11, {} };
        window.x11 = parent.id();
        ASSERT_TRUE (gui->create (instance->get(), CLAP_WINDOW_API_X11, false));
        ASSERT_TRUE (gui->set_parent (instance->get(), &window));
        ASSERT_TRUE (gui->show (instance->get()));
        shown = true;

        for (int i = 0; i < 100 && ! isWindowViewable (parent.id()); ++i)
            runHost (10);
        runHost (300);
    }

    void TearDown() override
    {
        if (shown)
        {
            gui->hide (instance->get());
            gui->destroy (instance->get());
            runHost (20);
        }
    }

    /** The host's main thread for a while: its timers drive the plug-in's message loop. */
    void runHost (int milliseconds)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (milliseconds);
        do
        {
            host.fireTimers (instance->get());
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        } while (std::chrono::steady_clock::now() < end);
    }

    std::string presetName()
    {
        const auto bytes = instance->saveState();
        if (! bytes.has_value())
            return {};
        const auto xml = juce::AudioProcessor::getXmlFromBinary (bytes->data(), (int) bytes->size());
        return xml != nullptr ? xml->getStringAttribute ("presetName").toStdString() : std::string();
    }

    /** The module as a scene sees it, once the window manager (when one runs) has put the
        host's window on the screen and it stays there. */
    ModuleInHost moduleOnScreen()
    {
        ScreenPoint origin { -1, -1 };
        for (int i = 0, still = 0; i < 50 && still < 3; ++i)
        {
            runHost (100);

            // A window manager just started may not have seen the first map request.
            if (i == 10 && ! isWindowViewable (parent.id()))
                parent.map();

            ScreenPoint now;
            parent.screenPosition (now.x, now.y);
            still = isWindowViewable (parent.id()) && now.x == origin.x && now.y == origin.y ? still + 1 : 0;
            origin = now;
        }
        return { origin, [this] { runHost (5); }, [this] { return presetName(); } };
    }

    PluginHome home { VESK_TEST_SCRATCH_DIR };  // before the module reads its settings
    ClapModule module { VESK_CLAP_MODULE };
    TestHost host;
    X11Window parent { 1000, 369 };
    std::unique_ptr<PluginInstance> instance;
    const clap_plugin_gui_t* gui = nullptr;
    bool shown = false;
    XTestInput input { [this] { runHost (2); } };
};

class ClapKeysAfter : public ::testing::WithParamInterface<KeysAfter>, public ClapDialogs
{
};
}  // namespace

TEST_P (ClapKeysAfter, KeysGoBackWhereTheyWere) { EXPECT_EQ (playKeysAfter (input, home, moduleOnScreen(), GetParam()), ""); }

TEST_F (ClapDialogs, QuestionsOpenOverTheList) { EXPECT_EQ (questionsOpenOverTheList (input, moduleOnScreen(), 10), ""); }

INSTANTIATE_TEST_SUITE_P (Scenes, ClapKeysAfter, ::testing::ValuesIn (allKeysAfterScenes),
                          [] (const auto& testCase) { return std::string (nameOf (testCase.param)); });
