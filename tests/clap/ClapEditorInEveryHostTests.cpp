// VESK.clap's editor in each kind of host: one whose timer drives JUCE's messages (and that
// watches the plug-in's file descriptors too), one that only watches descriptors, and one
// that offers neither, where the plug-in runs JUCE's messages on a thread of its own. Each
// case has a bare X server of its own (no window manager, so no window-manager atoms until
// someone makes them) and keeps Xlib's default error handler, as a host that never installs
// one does: any X error the plug-in causes ends the process.

#include "ClapHostRuns.h"
#include "support/XErrorLog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace
{
using namespace vesk::test;

struct HostKind
{
    const char* name;
    TestHost::Options options;
};

void PrintTo (const HostKind& kind, std::ostream* out) { *out << kind.name; }

const HostKind hostKinds[] = {
    { "TimerAndFdSupport", { true, true, true } },
    { "FdSupportOnly", { false, true, true } },
    { "NeitherTimerNorFdSupport", { false, true, false } },
};

/** Writes the window's pixels as a PPM image into VESK_SCREENSHOT_DIR, when that is set. */
void saveScreenshot (const X11Window& window, const std::string& name)
{
    const auto* dir = std::getenv ("VESK_SCREENSHOT_DIR");
    if (dir == nullptr)
        return;

    int w = 0, h = 0;
    const auto pixels = window.capture (w, h);
    std::ofstream out (std::string (dir) + "/" + name + ".ppm", std::ios::binary);
    out << "P6\n" << w << " " << h << "\n255\n";
    for (const auto p : pixels)
    {
        const char rgb[] = { (char) ((p >> 16) & 0xff), (char) ((p >> 8) & 0xff), (char) (p & 0xff) };
        out.write (rgb, 3);
    }
}

class ClapEditorInEveryHost : public ::testing::TestWithParam<HostKind>
{
protected:
    void SetUp() override
    {
        ASSERT_NE (std::getenv ("DISPLAY"), nullptr) << "runs on a display of its own (own-display.sh)";
        threadsBefore = threadNames().size();
        module = std::make_unique<ClapModule> (VESK_CLAP_MODULE);
        ASSERT_TRUE (module->isLoaded()) << module->error();
        factory = module->factory();
        ASSERT_NE (factory, nullptr);
    }

    /** Unloads the module: nothing of it may keep running. */
    void unloadModule()
    {
        module.reset();
        EXPECT_EQ (countThreadsNamed ("VESK messages", 0), 0);
        EXPECT_EQ (threadNames().size(), threadsBefore) << ::testing::PrintToString (threadNames());
    }

    bool ownsMessageThread() const { return ! GetParam().options.timerSupport && ! GetParam().options.fdSupport; }

    std::size_t threadsBefore = 0;
    std::unique_ptr<ClapModule> module;
    const clap_plugin_factory_t* factory = nullptr;
};

TEST_P (ClapEditorInEveryHost, OpensDrawsResizesScalesAndClosesTwiceWhileAudioRuns)
{
    auto instance = std::make_unique<Instance> (*factory, GetParam().options);
    ASSERT_TRUE (instance->initialised);
    const auto* p = instance->plugin.get();
    const auto* gui = instance->gui;
    ASSERT_NE (gui, nullptr);

    EXPECT_TRUE (gui->is_api_supported (p, CLAP_WINDOW_API_X11, false));
    const char* api = nullptr;
    bool floating = true;
    ASSERT_TRUE (gui->get_preferred_api (p, &api, &floating));
    EXPECT_STREQ (api, CLAP_WINDOW_API_X11);
    EXPECT_FALSE (floating);

    const auto ownThreads = ownsMessageThread() ? 1 : 0;
    EXPECT_EQ (countThreadsNamed ("VESK messages", ownThreads), ownThreads) << ::testing::PrintToString (threadNames());
    if (GetParam().options.fdSupport)
    {
        EXPECT_FALSE (instance->host.watchedFds().empty()) << "JUCE's message queue is watched from the start";
    }

    X11Window parent (1920, 800);
    ASSERT_TRUE (parent.isValid());
    clap_window_t window { CLAP_WINDOW_API_X11, {} };
    window.x11 = parent.id();

    auto audio = std::make_unique<AudioThread> (instance->plugin);

    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE ("round " + std::to_string (round));

        ASSERT_TRUE (gui->create (p, CLAP_WINDOW_API_X11, false));
        ASSERT_TRUE (gui->set_parent (p, &window));
        ASSERT_TRUE (gui->show (p));

        std::uint32_t w = 0, h = 0;
        ASSERT_TRUE (gui->get_size (p, &w, &h));
        EXPECT_NEAR ((double) w / h, 1000.0 / 369.0, 0.01);
        EXPECT_TRUE (runHostsUntil ({ instance.get() }, [&] { return editorDrawn (parent, w, h); }))
            << "drawn share " << drawnShare (parent, (int) w, (int) h);
        saveScreenshot (parent, std::string (GetParam().name) + "-round" + std::to_string (round) + "-open");

        // The host's main thread keeps calling while the editor draws: state, parameters.
        const auto saved = instance->plugin.saveState();
        ASSERT_TRUE (saved.has_value());
        EXPECT_TRUE (instance->plugin.loadState (*saved));
        EXPECT_TRUE (instance->plugin.valueToText (instance->plugin.parameters()[0].id, 0.5).has_value());

        // The host's resize, checked first as hosts do, reaches the window and is painted.
        std::uint32_t rw = 1250, rh = 461;
        ASSERT_TRUE (gui->adjust_size (p, &rw, &rh));
        ASSERT_TRUE (gui->set_size (p, rw, rh));
        ASSERT_TRUE (gui->get_size (p, &w, &h));
        EXPECT_EQ (std::make_pair (w, h), std::make_pair (rw, rh));
        EXPECT_TRUE (runHostsUntil ({ instance.get() }, [&] { return editorDrawn (parent, w, h); }))
            << "drawn share " << drawnShare (parent, (int) w, (int) h);
        saveScreenshot (parent, std::string (GetParam().name) + "-round" + std::to_string (round) + "-resized");

        // The host's scale: the same editor in 1.5 times as many pixels.
        ASSERT_TRUE (gui->set_scale (p, 1.5));
        ASSERT_TRUE (gui->get_size (p, &w, &h));
        EXPECT_NEAR (w, rw * 1.5, 1.0);
        EXPECT_NEAR (h, rh * 1.5, 1.0);
        EXPECT_TRUE (runHostsUntil ({ instance.get() }, [&] { return editorDrawn (parent, w, h); }))
            << "drawn share " << drawnShare (parent, (int) w, (int) h);
        saveScreenshot (parent, std::string (GetParam().name) + "-round" + std::to_string (round) + "-scaled");

        ASSERT_TRUE (gui->hide (p));
        EXPECT_TRUE (runHostsUntil ({ instance.get() }, [&] { return drawnShare (parent, (int) w, (int) h) < 0.01; }))
            << "hidden, the parent shows its own black again";

        gui->destroy (p);
        EXPECT_EQ (parent.childCount(), 0) << "the editor's window is gone with it";
        runHostsFor ({ instance.get() }, 100);
    }

    EXPECT_GT (audio->blocks.load(), 0);
    EXPECT_FALSE (audio->failed.load());
    EXPECT_EQ (instance->host.registrationsOffMainThread.load(), 0);

    audio.reset();
    instance.reset();
    EXPECT_EQ (countThreadsNamed ("VESK messages", 0), 0) << "the last instance takes the thread with it";
    unloadModule();
}

TEST_P (ClapEditorInEveryHost, TwoInstancesDrawAtOnceAndTheSecondOutlivesTheFirst)
{
    auto first = std::make_unique<Instance> (*factory, GetParam().options);
    auto second = std::make_unique<Instance> (*factory, GetParam().options);
    ASSERT_TRUE (first->initialised && second->initialised);
    ASSERT_TRUE (first->gui != nullptr && second->gui != nullptr);
    const auto ownThreads = ownsMessageThread() ? 1 : 0;
    EXPECT_EQ (countThreadsNamed ("VESK messages", ownThreads), ownThreads) << "one message thread for the whole module";

    X11Window parentA (1000, 369, 0, 0), parentB (1000, 369, 0, 400);
    clap_window_t windowA { CLAP_WINDOW_API_X11, {} }, windowB { CLAP_WINDOW_API_X11, {} };
    windowA.x11 = parentA.id();
    windowB.x11 = parentB.id();

    auto audioA = std::make_unique<AudioThread> (first->plugin);
    auto audioB = std::make_unique<AudioThread> (second->plugin);

    for (auto [instance, window] : { std::pair (first.get(), &windowA), std::pair (second.get(), &windowB) })
    {
        const auto* p = instance->plugin.get();
        ASSERT_TRUE (instance->gui->create (p, CLAP_WINDOW_API_X11, false));
        ASSERT_TRUE (instance->gui->set_parent (p, window));
        ASSERT_TRUE (instance->gui->show (p));
    }

    EXPECT_TRUE (runHostsUntil ({ first.get(), second.get() },
                                [&] { return editorDrawn (parentA, 1000, 369) && editorDrawn (parentB, 1000, 369); }));

    // The first instance goes entirely; JUCE's descriptors pass to the second one's host.
    first->gui->destroy (first->plugin.get());
    audioA.reset();
    first.reset();

    if (GetParam().options.fdSupport)
    {
        EXPECT_FALSE (second->host.watchedFds().empty());
    }

    // The second still follows the host: made smaller, it paints its new size, and the rest
    // of its parent goes black.
    const auto* p = second->plugin.get();
    std::uint32_t w = 750, h = 277;
    ASSERT_TRUE (second->gui->set_size (p, w, h));
    EXPECT_TRUE (
        runHostsUntil ({ second.get() }, [&] { return editorDrawn (parentB, w, h) && drawnShare (parentB, 1000, 369) < 0.8; }));

    second->gui->destroy (p);
    EXPECT_EQ (parentB.childCount(), 0);

    EXPECT_GT (audioB->blocks.load(), 0);
    EXPECT_FALSE (audioB->failed.load());
    audioB.reset();
    second.reset();
    unloadModule();
}

TEST_P (ClapEditorInEveryHost, AHostThatDestroysItsWindowBeforeTheEditorMeetsNoXError)
{
    // Some hosts destroy their window (and with it the editor's) before they destroy the
    // editor. The editor keeps ticking until then; any X request on its gone window would end
    // this process (Xlib's default handler).
    auto instance = std::make_unique<Instance> (*factory, GetParam().options);
    ASSERT_TRUE (instance->initialised && instance->gui != nullptr);
    const auto* p = instance->plugin.get();

    auto parent = std::make_unique<X11Window> (1000, 369);
    ASSERT_TRUE (instance->showEditorIn (*parent));
    auto audio = std::make_unique<AudioThread> (instance->plugin);
    EXPECT_TRUE (runHostsUntil ({ instance.get() }, [&] { return editorDrawn (*parent, 1000, 369); }));

    parent.reset();
    runHostsFor ({ instance.get() }, 600);  // more than two of the editor's looks at its window
    EXPECT_TRUE (instance->gui->hide (p));
    instance->gui->destroy (p);
    runHostsFor ({ instance.get() }, 100);

    audio.reset();
    instance.reset();
    unloadModule();
}

TEST (ClapEditorAcrossHosts, AHostThatDrivesTheLoopTakesItOverAndHandsItBack)
{
    // Two hosts in one process (a plug-in host inside a DAW): one that offers neither timers
    // nor fds, one whose timer drives JUCE. The editor opened in the first keeps working while
    // the second's main thread runs JUCE's messages, and after it has gone.
    ASSERT_NE (std::getenv ("DISPLAY"), nullptr) << "runs on a display of its own (own-display.sh)";
    const auto threadsBefore = threadNames().size();
    auto module = std::make_unique<ClapModule> (VESK_CLAP_MODULE);
    ASSERT_TRUE (module->isLoaded()) << module->error();
    const auto* factory = module->factory();
    ASSERT_NE (factory, nullptr);

    auto plain = std::make_unique<Instance> (*factory, TestHost::Options { false, true, false });
    ASSERT_TRUE (plain->initialised && plain->gui != nullptr);
    const auto* p = plain->plugin.get();
    EXPECT_EQ (countThreadsNamed ("VESK messages", 1), 1);

    X11Window parent (1500, 554);
    ASSERT_TRUE (plain->showEditorIn (parent));
    EXPECT_TRUE (runHostsUntil ({ plain.get() }, [&] { return editorDrawn (parent, 1000, 369); }));

    // The timer host arrives: the module's thread stops, and its timer serves both editors' messages.
    auto timed = std::make_unique<Instance> (*factory, TestHost::Options { true, true, false });
    ASSERT_TRUE (timed->initialised);
    EXPECT_EQ (countThreadsNamed ("VESK messages", 0), 0);
    EXPECT_TRUE (plain->gui->is_api_supported (p, CLAP_WINDOW_API_X11, false));
    ASSERT_TRUE (plain->gui->set_size (p, 1500, 554));
    EXPECT_TRUE (runHostsUntil ({ timed.get() }, [&] { return editorDrawn (parent, 1500, 554); }));

    // It goes: the module's thread comes back and the editor follows the next resize.
    timed.reset();
    EXPECT_EQ (countThreadsNamed ("VESK messages", 1), 1);
    ASSERT_TRUE (plain->gui->set_size (p, 750, 277));
    EXPECT_TRUE (
        runHostsUntil ({ plain.get() }, [&] { return editorDrawn (parent, 750, 277) && drawnShare (parent, 1500, 554) < 0.5; }));

    plain->gui->destroy (p);
    plain.reset();
    module.reset();
    EXPECT_EQ (countThreadsNamed ("VESK messages", 0), 0);
    EXPECT_EQ (threadNames().size(), threadsBefore) << ::testing::PrintToString (threadNames());
}

INSTANTIATE_TEST_SUITE_P (Hosts, ClapEditorInEveryHost, ::testing::ValuesIn (hostKinds),
                          [] (const ::testing::TestParamInfo<HostKind>& kind) { return std::string (kind.param.name); });
}  // namespace

// Xlib's default error handler, as a host that never installs one keeps it: the first X error
// ends the process and fails the test.
int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    vesk::test::useXlibDefaultErrorHandler();
    return RUN_ALL_TESTS();
}
