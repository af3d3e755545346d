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
#include <thread>

namespace
{
using namespace vesk::test;
using Clock = std::chrono::steady_clock;

constexpr const char* markerVariable = "VESK_TEST_QUERY_MARKER";

// The daily check is due (never made), and its feed lies on a name that must be looked up.
const TemporaryHome::Settings checkDue { { "updateUrl", "https://vesk-feed.test/updates/vesk.json" } };

TEST (ClapOffline, ClosingWhileANameLookupHangsReturnsAtOnce)
{
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "needs an X display (scripts/test.sh provides one)";

    if (! insidePrivateResolver())
    {
        if (const auto why = privateResolverUnavailable(); ! why.empty())
            GTEST_SKIP() << why;

        LoopbackNameserver silent (LoopbackNameserver::Mode::silent);
        ASSERT_TRUE (silent.isRunning()) << "cannot listen on a loopback address's port 53";

        const TemporaryHome home (checkDue);
        const auto marker = home.path() + "/queried";
        silent.markFirstQueryIn (marker);

        const auto child = runThisTestUnderResolver (resolvConfFor ({ &silent }),
                                                     { "HOME=" + home.path(), std::string (markerVariable) + "=" + marker });
        EXPECT_FALSE (child.timedOut);
        EXPECT_EQ (child.status, 0) << "the host process did not end normally";
        EXPECT_GE (silent.queries(), 1);
        return;
    }

    // The child: a host on a network whose lookups hang. This test program's own copy of the
    // plug-in's code has spent its daily check in this home before the test began: due again.
    TemporaryHome::writeSettings (std::getenv ("HOME"), checkDue);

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
        const auto* marker = std::getenv (markerVariable);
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
