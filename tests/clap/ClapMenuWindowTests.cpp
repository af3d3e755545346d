// The editor's menus in the CLAP module's window, in an X11 window our test host gives it,
// under real pointer input: the host sees only the screen.

#include "ClapTestHost.h"
#include "support/ModuleWindowMenus.h"
#include "support/WindowManagerAtoms.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace vesk::test;

TEST (ClapMenuWindow, TipsSubmenuClicksSizeAndRepaintInTheModulesWindow)
{
    ASSERT_TRUE (ensureWindowManagerAtoms());
    ASSERT_TRUE (useHomeForMenuChecks (VESK_MODULE_MENUS_HOME));

    ClapModule module { VESK_CLAP_MODULE };
    ASSERT_TRUE (module.isLoaded()) << module.error();
    TestHost host;
    const auto* factory = module.factory();
    ASSERT_NE (factory, nullptr);
    PluginInstance instance (factory->create_plugin (factory, host.get(), "com.toladsp.vesk"));
    ASSERT_TRUE (instance && instance.init());
    const auto* plugin = instance.get();
    const auto* gui = instance.extension<clap_plugin_gui_t> (CLAP_EXT_GUI);
    ASSERT_NE (gui, nullptr);

    // The host's main thread: its timers drive the plug-in's messages; the X server gets time.
    const auto runFor = [&] (int milliseconds)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (milliseconds);
        do
        {
            host.fireTimers (plugin);
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        } while (std::chrono::steady_clock::now() < end);
    };

    X11Window parent (1100, 420);
    clap_window_t window { CLAP_WINDOW_API_X11, {} };
    window.x11 = parent.id();
    ASSERT_TRUE (gui->create (plugin, CLAP_WINDOW_API_X11, false));
    ASSERT_TRUE (gui->set_scale (plugin, 1.0));
    ASSERT_TRUE (gui->set_parent (plugin, &window));
    ASSERT_TRUE (gui->show (plugin));
    runFor (400);

    const auto width = [&]
    {
        std::uint32_t w = 0, h = 0;
        return gui->get_size (plugin, &w, &h) ? (int) w : -1;
    };
    ASSERT_EQ (width(), 1000);

    int x = 0, y = 0;
    ASSERT_TRUE (parent.screenPosition (x, y));
    XTestInput input ([&] { runFor (5); });
    ASSERT_TRUE (input.isValid());
    checkMenusInModuleWindow (input, { x, y, runFor, width });

    gui->destroy (plugin);
    runFor (50);
}
