#pragma once

// VESK.clap's editor in an X11 window our test host gives it, for the checks of its menus under
// real pointer input (support/ModuleWindowMenus.h): the host sees only the screen.

#include "ClapTestHost.h"
#include "support/ModuleWindowMenus.h"
#include "support/WindowManagerAtoms.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

namespace vesk::test
{
class ClapMenuWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (ensureWindowManagerAtoms());
        ASSERT_TRUE (useHomeForMenuChecks (VESK_MODULE_MENUS_HOME));
        ASSERT_TRUE (module.isLoaded()) << module.error();
        const auto* factory = module.factory();
        ASSERT_NE (factory, nullptr);
        instance = std::make_unique<PluginInstance> (factory->create_plugin (factory, host.get(), "com.toladsp.vesk"));
        ASSERT_TRUE (*instance && instance->init());
        gui = instance->extension<clap_plugin_gui_t> (CLAP_EXT_GUI);
        ASSERT_NE (gui, nullptr);
        ASSERT_TRUE (input.isValid());
    }

    void TearDown() override
    {
        if (gui != nullptr && shown)
        {
            gui->destroy (instance->get());
            runFor (50);
        }
    }

    /** The host's main thread: its timers drive the plug-in's messages; the X server gets time. */
    void runFor (int milliseconds) const
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (milliseconds);
        do
        {
            host.fireTimers (instance->get());
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        } while (std::chrono::steady_clock::now() < end);
    }

    int editorWidth() const
    {
        std::uint32_t w = 0, h = 0;
        return gui->get_size (instance->get(), &w, &h) ? (int) w : -1;
    }

    /** Embeds the editor at 100 % in a host window of the given size at (x, y) (without a window
        manager it stays there, off the screen's edge too). */
    ModuleEditorWindow open (int width, int height, int x, int y)
    {
        parent = std::make_unique<X11Window> (width, height, x, y);
        clap_window_t window { CLAP_WINDOW_API_X11, {} };
        window.x11 = parent->id();
        const auto* plugin = instance->get();
        EXPECT_TRUE (gui->create (plugin, CLAP_WINDOW_API_X11, false));
        EXPECT_TRUE (gui->set_scale (plugin, 1.0));
        EXPECT_TRUE (gui->set_parent (plugin, &window));
        EXPECT_TRUE (gui->show (plugin));
        shown = true;
        runFor (400);
        EXPECT_EQ (editorWidth(), 1000);
        return place();
    }

    /** Where the editor is now, as the host's window says. */
    ModuleEditorWindow place() const
    {
        int x = 0, y = 0;
        EXPECT_TRUE (parent->screenPosition (x, y));
        return { x, y, [this] (int ms) { runFor (ms); }, [this] { return editorWidth(); } };
    }

    ClapModule module { VESK_CLAP_MODULE };
    TestHost host;
    std::unique_ptr<PluginInstance> instance;
    const clap_plugin_gui_t* gui = nullptr;
    bool shown = false;
    std::unique_ptr<X11Window> parent;
    XTestInput input { [this] { runFor (5); } };
};
}  // namespace vesk::test
