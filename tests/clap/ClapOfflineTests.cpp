// VESK.clap on a network whose nameserver never answers: the host opens the window with the
// daily update check due and then, while the check's name lookup hangs, closes the window,
// destroys the plug-in and unloads the module, as a host does when a project is closed.

#include "ClapTestHost.h"
#include "support/PrivateResolver.h"
#include "support/X11Window.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

namespace
{
using namespace vesk::test;
using Clock = std::chrono::steady_clock;

TEST (ClapOffline, ClosingWhileANameLookupHangsReturnsAtOnce)
{
    if (std::string skip; ! inChildWhileNoNameserverAnswers (skip))
    {
        if (! skip.empty())
            GTEST_SKIP() << skip;
        return;
    }

    // The child: a host on a network whose lookups hang. This test program's own copy of the
    // plug-in's code has spent its daily check in this home before the test began: due again.
    TemporaryHome::writeSettings (std::getenv ("HOME"), updateCheckDueOnALookedUpName());

    Clock::time_point closing;
    {
        ClapModule module (VESK_CLAP_MODULE);
        ASSERT_TRUE (module.isLoaded()) << module.error();
        const auto* factory = module.factory();
        ASSERT_NE (factory, nullptr);

        TestHost host;
        X11Window parent (1000, 369);
        ASSERT_TRUE (parent.isValid());

        auto instance = std::make_unique<PluginInstance> (factory->create_plugin (factory, host.get(), "com.toladsp.vesk"));
        ASSERT_TRUE (*instance);
        ASSERT_TRUE (instance->init());

        const auto* p = instance->get();
        const auto* gui = instance->extension<clap_plugin_gui_t> (CLAP_EXT_GUI);
        ASSERT_NE (gui, nullptr);

        clap_window_t window {};
        window.api = CLAP_WINDOW_API_X11;
        window.x11 = parent.id();
        ASSERT_TRUE (gui->create (p, CLAP_WINDOW_API_X11, false));
        ASSERT_TRUE (gui->set_parent (p, &window));
        ASSERT_TRUE (gui->show (p));

        // The window's check is under way once the nameserver has heard its question.
        const auto* marker = std::getenv (firstQueryMarkerVariable);
        ASSERT_NE (marker, nullptr);
        bool asked = false;
        for (const auto until = Clock::now() + std::chrono::seconds (10); ! asked && Clock::now() < until;)
        {
            host.fireTimers (p);
            asked = waitForFile (marker, 10);
        }
        ASSERT_TRUE (asked) << "the update check never asked the nameserver";

        closing = Clock::now();
        gui->destroy (p);
        instance.reset();
    }  // the module's deinit, then dlclose

    const auto ms = std::chrono::duration<double, std::milli> (Clock::now() - closing).count();
    std::printf ("VESK.clap: closing the window, destroying the plug-in and unloading the module took %.0f ms\n", ms);
    EXPECT_LT (ms, 1000.0);
}
}  // namespace
