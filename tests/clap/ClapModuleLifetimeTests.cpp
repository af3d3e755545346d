// VESK.clap's life in a host process: a host that exits without letting go of the plug-in, the
// module's threads around clap_entry's deinit, and two hosts that each drive an instance from a
// main thread of their own.

#include "ClapHostRuns.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <dlfcn.h>
#include <memory>
#include <pthread.h>
#include <string>
#include <thread>

namespace
{
using namespace vesk::test;

// A thread that takes its time to leave once its routine has returned, as on a loaded machine
// or with other libraries' thread-specific data to clean up: while this is on, every thread
// that names itself (JUCE's threads do as they start) lingers for 100 ms on its way out.
std::atomic<bool> threadsLinger { false };

pthread_key_t lingeringKey()
{
    static const auto key = []
    {
        pthread_key_t made {};
        pthread_key_create (&made, [] (void*) { std::this_thread::sleep_for (std::chrono::milliseconds (100)); });
        return made;
    }();
    return key;
}

const TestHost::Options drivesNoLoop { false, true, false };

/** A host that offers neither timers nor fds opens VESK's editor and, once it is drawn and its
    timers tick on the module's own thread, leaves by exit: no destroy, no deinit, no dlclose. */
[[noreturn]] void openTheEditorAndExit()
{
    auto* module = new ClapModule (VESK_CLAP_MODULE);
    const auto* factory = module->factory();
    if (factory == nullptr)
        std::_Exit (10);

    auto* instance = new Instance (*factory, drivesNoLoop);
    if (! instance->initialised || instance->gui == nullptr)
        std::_Exit (11);

    auto* parent = new X11Window (1000, 369);
    clap_window_t window { CLAP_WINDOW_API_X11, {} };
    window.x11 = parent->id();
    const auto* p = instance->plugin.get();
    if (! instance->gui->create (p, CLAP_WINDOW_API_X11, false) || ! instance->gui->set_parent (p, &window)
        || ! instance->gui->show (p))
        std::_Exit (12);

    if (! runHostsUntil ({ instance }, [&] { return editorDrawn (*parent, 1000, 369); }))
        std::_Exit (13);

    std::this_thread::sleep_for (std::chrono::milliseconds (100));
    std::exit (0);
}
}  // namespace

// The module's calls come here (the executable exports it): a thread naming itself is marked.
extern "C" int pthread_setname_np (pthread_t thread, const char* name)
{
    static const auto real = reinterpret_cast<int (*) (pthread_t, const char*)> (dlsym (RTLD_NEXT, "pthread_setname_np"));

    if (threadsLinger.load() && pthread_equal (thread, pthread_self()))
        pthread_setspecific (lingeringKey(), reinterpret_cast<void*> (1));

    return real (thread, name);
}

TEST (ClapModuleLifetime, AHostThatExitsWithTheEditorOpenExitsCleanly)
{
    ASSERT_NE (std::getenv ("DISPLAY"), nullptr) << "runs on a display of its own (own-display.sh)";
    GTEST_FLAG_SET (death_test_style, "threadsafe");

    for (int run = 0; run < 12; ++run)
        EXPECT_EXIT (openTheEditorAndExit(), ::testing::ExitedWithCode (0), "") << "run " << run;
}

TEST (ClapModuleLifetime, NoThreadOfTheModuleIsLeftWhenTheHostHasUnloadedIt)
{
    // The module's message thread (this host drives no loop), JUCE's timer thread and the image
    // decoders all run while the editor is open; once the host has destroyed the instance and
    // called deinit, the module may be unmapped at once, so none may still be on its way out.
    ASSERT_NE (std::getenv ("DISPLAY"), nullptr) << "runs on a display of its own (own-display.sh)";
    const auto before = threadNames();
    lingeringKey();
    threadsLinger = true;

    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE ("round " + std::to_string (round));
        auto module = std::make_unique<ClapModule> (VESK_CLAP_MODULE);
        ASSERT_TRUE (module->isLoaded()) << module->error();

        {
            Instance instance (*module->factory(), drivesNoLoop);
            ASSERT_TRUE (instance.initialised && instance.gui != nullptr);
            const auto* p = instance.plugin.get();

            X11Window parent (1000, 369);
            clap_window_t window { CLAP_WINDOW_API_X11, {} };
            window.x11 = parent.id();
            ASSERT_TRUE (instance.gui->create (p, CLAP_WINDOW_API_X11, false));
            ASSERT_TRUE (instance.gui->set_parent (p, &window));
            ASSERT_TRUE (instance.gui->show (p));
            EXPECT_TRUE (runHostsUntil ({ &instance }, [&] { return editorDrawn (parent, 1000, 369); }));
            instance.gui->destroy (p);
        }

        module.reset();  // deinit, then dlclose
        EXPECT_EQ (threadNames(), before);
    }

    threadsLinger = false;
}
