// A double click on a quick-start tile loads its preset and closes the panel; what follows it
// reaches what lies there, through the CLAP test host and the real window. Built twice: on a
// bare display and under a window manager.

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

class ClapAfterTileDoubleClick : public ::testing::TestWithParam<AfterTileDoubleClick>
{
protected:
    ClapAfterTileDoubleClick() : home (VESK_TEST_SCRATCH_DIR, false) {}  // the quick start opens with the editor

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

    void settle()
    {
        host.fireTimers (instance->get());
        std::this_thread::sleep_for (std::chrono::milliseconds (2));
    }

    /** A parameter's plain value and default, by name. */
    ParameterReader parameters() const
    {
        return { [this] (const std::string& name) { return instance->value (instance->parameterNamed (name)->id).value_or (-1.0e9); },
                 [this] (const std::string& name) { return instance->parameterNamed (name)->default_value; } };
    }

    PluginHome home;
    ClapModule module { VESK_CLAP_MODULE };
    TestHost host;
    std::unique_ptr<PluginInstance> instance;
    const clap_plugin_gui_t* gui = nullptr;
    XTestInput input { [this] { settle(); } };
};
}  // namespace

TEST_P (ClapAfterTileDoubleClick, ReachesWhatLiesThere)
{
    X11Window parent (1000, 369);
    clap_window_t window { CLAP_WINDOW_API_X11, {} };
    window.x11 = parent.id();
    ASSERT_TRUE (gui->create (instance->get(), CLAP_WINDOW_API_X11, false));
    ASSERT_TRUE (gui->set_parent (instance->get(), &window));
    ASSERT_TRUE (gui->show (instance->get()));
    for (int i = 0; i < 40; ++i)
        settle();

    ScreenPoint origin;
    ASSERT_TRUE (parent.screenPosition (origin.x, origin.y));
    EXPECT_EQ (playAfterTileDoubleClick (input, origin, GetParam(), [this] { settle(); }, parameters()), "");

    gui->hide (instance->get());
    gui->destroy (instance->get());
    for (int i = 0; i < 20; ++i)
        settle();
}

INSTANTIATE_TEST_SUITE_P (Then, ClapAfterTileDoubleClick,
                          ::testing::Values (AfterTileDoubleClick::knobElsewhere, AfterTileDoubleClick::sameSpotLater,
                                             AfterTileDoubleClick::tileOfReopenedQuickStart),
                          [] (const auto& testCase) { return std::string (nameOf (testCase.param)); });
