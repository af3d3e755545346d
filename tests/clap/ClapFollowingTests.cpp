// Through the CLAP test host and the real window: what follows a quick-start tile's double
// click reaches what lies there; a preset put back from the trash is listed in the open list; a
// hidden preset's tile keeps its settings line. Built twice: on a bare display and under a
// window manager.

#include "ClapTestHost.h"
#include "support/EditorScenes.h"
#include "support/WindowManagerAtoms.h"
#include "support/X11Window.h"
#include "support/XTestInput.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace
{
using namespace vesk::test;

/** The plug-in's home comes first: HOME must point at it before the module is loaded. */
class ClapFollowing : public ::testing::Test
{
protected:
    explicit ClapFollowing (bool quickStartShown = true) : home (VESK_TEST_SCRATCH_DIR, quickStartShown) {}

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
    }

    void TearDown() override
    {
        if (gui == nullptr || ! shown)
            return;
        gui->hide (instance->get());
        gui->destroy (instance->get());
        for (int i = 0; i < 20; ++i)
            settle();
    }

    void settle()
    {
        host.fireTimers (instance->get());
        std::this_thread::sleep_for (std::chrono::milliseconds (2));
    }

    /** Opens the editor in the host's window; its top-left on the screen. */
    ScreenPoint open()
    {
        // Mapped once the editor is in it, as hosts do; a window manager frames it then.
        parent = std::make_unique<X11Window> (1000, 369, 0, 0, false);
        clap_window_t window { CLAP_WINDOW_API_X11, {} };
        window.x11 = parent->id();
        shown = gui->create (instance->get(), CLAP_WINDOW_API_X11, false) && gui->set_parent (instance->get(), &window)
                && gui->show (instance->get());
        parent->map();

        // A window manager may frame and move the window a while after it is mapped: the
        // position counts once it has held still and the editor is drawn there.
        ScreenPoint origin { -1, -1 }, last { -2, -2 };
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds (10);
        while ((origin.x != last.x || origin.y != last.y || ! isWindowViewable (parent->id())
                || panelMarginBrightness (origin) < 15.0)
               && std::chrono::steady_clock::now() < end)
        {
            last = origin;
            for (int i = 0; i < 40; ++i)
                settle();
            parent->screenPosition (origin.x, origin.y);
        }
        return origin;
    }

    std::function<void()> settler()
    {
        return [this] { settle(); };
    }

    PluginHome home;
    ClapModule module { VESK_CLAP_MODULE };
    TestHost host;
    std::unique_ptr<PluginInstance> instance;
    const clap_plugin_gui_t* gui = nullptr;
    std::unique_ptr<X11Window> parent;
    bool shown = false;
    XTestInput input { [this] { settle(); } };
};

class ClapAfterTileDoubleClick : public ClapFollowing, public ::testing::WithParamInterface<AfterTileDoubleClick>
{
protected:
    ClapAfterTileDoubleClick() : ClapFollowing (false) {}  // the quick start opens with the editor
};
}  // namespace

TEST_P (ClapAfterTileDoubleClick, ReachesWhatLiesThere)
{
    const auto origin = open();
    ASSERT_TRUE (shown);
    // Plain values and defaults, by name.
    const ParameterReader parameters { [this] (const std::string& name)
                                       { return instance->value (instance->parameterNamed (name)->id).value_or (-1.0e9); },
                                       [this] (const std::string& name)
                                       { return instance->parameterNamed (name)->default_value; } };
    EXPECT_EQ (playAfterTileDoubleClick (input, origin, GetParam(), settler(), parameters), "");
}

INSTANTIATE_TEST_SUITE_P (Then, ClapAfterTileDoubleClick,
                          ::testing::Values (AfterTileDoubleClick::knobElsewhere, AfterTileDoubleClick::sameSpotLater,
                                             AfterTileDoubleClick::tileOfReopenedQuickStart),
                          [] (const auto& testCase) { return std::string (nameOf (testCase.param)); });

TEST_F (ClapFollowing, APresetPutBackFromTheTrashIsListedInTheOpenList)
{
    home.putPresetInTrash ("Returning");
    const auto origin = open();
    ASSERT_TRUE (shown);
    EXPECT_TRUE (anArrivingPresetIsListed (
        input, origin, "Returning", [&] { ASSERT_TRUE (home.restorePresetFromTrash ("Returning")); }, settler()));
}

TEST_F (ClapFollowing, AHiddenPresetsQuickStartTileKeepsItsSettingsLine)
{
    const auto origin = open();
    ASSERT_TRUE (shown);
    EXPECT_EQ (hidingKeepsTheTileLine (input, origin, settler()), "");
    EXPECT_NE (home.settingsText().find ("Kick In Punch"), std::string::npos) << "not hidden";
}
