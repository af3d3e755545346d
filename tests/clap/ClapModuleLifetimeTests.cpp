// VESK.clap's life in a host process: a host that exits without letting go of the plug-in, the
// module's threads around clap_entry's deinit, and two hosts that each drive an instance from a
// main thread of their own.

#include "ClapHostRuns.h"
#include "support/ForkedExit.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <memory>
#include <mutex>
#include <pthread.h>
#include <string>
#include <thread>
#include <utility>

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

// A host that exits without letting go of the plug-in leaves what both hold to the system: its
// choice, which the leak checker (in a sanitizer build) is told not to report.
std::atomic<bool> exitingWithThePlugInHeld { false };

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
    if (! instance->showEditorIn (*parent))
        std::_Exit (12);

    if (! runHostsUntil ({ instance }, [&] { return editorDrawn (*parent, 1000, 369); }))
        std::_Exit (13);

    std::this_thread::sleep_for (std::chrono::milliseconds (100));
    exitingWithThePlugInHeld = true;
    std::exit (0);
}
}  // namespace

extern "C" int __lsan_is_turned_off() { return exitingWithThePlugInHeld.load() ? 1 : 0; }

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

    for (int run = 0; run < 8; ++run)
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
            ASSERT_TRUE (instance.showEditorIn (parent));
            EXPECT_TRUE (runHostsUntil ({ &instance }, [&] { return editorDrawn (parent, 1000, 369); }));
            instance.gui->destroy (p);
        }

        module.reset();  // deinit, then dlclose
        EXPECT_EQ (threadNames(), before);
    }

    threadsLinger = false;
}

TEST (ClapModuleLifetime, AChildForkedWhileTheThreadsRunEndsByExitAtOnce)
{
    // A host forks with an instance alive and its threads running, and the child calls exit(0)
    // (a crash reporter, a scanner whose exec failed). The child has none of those threads, only
    // copies of their records and of the locks they held: the module's exit must neither wait for
    // them nor join them. A host without the plug-in leaves in well under a second.
    ASSERT_NE (std::getenv ("DISPLAY"), nullptr) << "runs on a display of its own (own-display.sh)";
    ClapModule module (VESK_CLAP_MODULE);
    ASSERT_TRUE (module.isLoaded()) << module.error();

    const TestHost::Options timer { true, true, false };
    struct Case
    {
        const char* what;
        TestHost::Options kind;
        bool editor;
    };
    const Case cases[] = {
        { "a host that drives no loop", drivesNoLoop, false },
        { "a host that drives no loop, the editor open", drivesNoLoop, true },
        { "a timer host", timer, false },
        { "a timer host, the editor open", timer, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Instance instance (*module.factory(), c.kind);
        ASSERT_TRUE (instance.initialised && instance.gui != nullptr);
        const auto* p = instance.plugin.get();
        X11Window parent (1000, 369);

        if (c.editor)
        {
            ASSERT_TRUE (instance.showEditorIn (parent));
            ASSERT_TRUE (runHostsUntil ({ &instance }, [&] { return editorDrawn (parent, 1000, 369); }));
        }

        {
            AudioThread audio (instance.plugin);
            runHostsFor ({ &instance }, 100);

            const auto end = forkAndExit (std::chrono::seconds (5), [] { exitingWithThePlugInHeld = true; });
            EXPECT_TRUE (end.exitedCleanly()) << end.describe();
            EXPECT_LT (end.milliseconds, 1000.0) << end.describe();
        }

        if (c.editor)
            instance.gui->destroy (p);
    }
}

namespace
{
/** Two threads meet here before either goes on. */
class Meeting
{
public:
    void arrive()
    {
        std::unique_lock<std::mutex> l (lock);
        if (++arrived == 2)
            met.notify_all();
        else
            met.wait (l, [this] { return arrived == 2; });
    }

private:
    std::mutex lock;
    std::condition_variable met;
    int arrived = 0;
};

/** One host on a main thread of its own: it makes an instance, and when the module takes it,
    opens the editor, plays audio, saves and restores the state while its timers run, then
    closes everything. True when its instance was taken. */
bool hostSession (const clap_plugin_factory_t& factory, const TestHost::Options& kind, Meeting& meeting)
{
    Instance instance (factory, kind);
    meeting.arrive();  // both instances exist (or were refused) before either goes on

    if (! instance.initialised)
    {
        // Refused cleanly: nothing to show, nothing to process.
        EXPECT_EQ (instance.plugin.extension<clap_plugin_gui_t> (CLAP_EXT_GUI), nullptr);
        EXPECT_TRUE (instance.plugin.parameters().empty());
        return false;
    }

    EXPECT_NE (instance.gui, nullptr);
    if (instance.gui == nullptr)
        return true;

    const auto* p = instance.plugin.get();
    X11Window parent (1000, 369);
    EXPECT_TRUE (instance.showEditorIn (parent));

    {
        AudioThread audio (instance.plugin);
        EXPECT_TRUE (runHostsUntil ({ &instance }, [&] { return editorDrawn (parent, 1000, 369); }));

        const auto saved = instance.plugin.saveState();
        EXPECT_TRUE (saved.has_value() && instance.plugin.loadState (*saved));
        runHostsFor ({ &instance }, 200);
        EXPECT_FALSE (audio.failed.load());
    }

    instance.gui->destroy (p);
    return true;
}
}  // namespace

TEST (ClapModuleLifetime, TwoHostsOnTwoMainThreadsOneIsServedTheOtherRefusedCleanly)
{
    // One process has one JUCE message thread. Two hosts that each drive an instance from a
    // main thread of their own: the first to make one is served, the other's init fails before
    // it touches JUCE, and once the first has let go, the other may take the module.
    ASSERT_NE (std::getenv ("DISPLAY"), nullptr) << "runs on a display of its own (own-display.sh)";
    ClapModule module (VESK_CLAP_MODULE);
    ASSERT_TRUE (module.isLoaded()) << module.error();
    const auto& factory = *module.factory();

    // A hang ends the test rather than waiting for the test runner's limit.
    std::atomic<bool> finished { false };
    std::thread watchdog (
        [&finished]
        {
            for (int i = 0; i < 600 && ! finished.load(); ++i)
                std::this_thread::sleep_for (std::chrono::milliseconds (100));
            if (! finished.load())
            {
                std::fprintf (stderr, "two hosts: still running after 60 s\n");
                std::_Exit (1);
            }
        });

    const TestHost::Options timer { true, true, false };
    const std::pair<TestHost::Options, TestHost::Options> rounds[] = {
        { timer, timer }, { drivesNoLoop, timer }, { timer, drivesNoLoop }, { drivesNoLoop, drivesNoLoop }
    };

    for (const auto& [kindA, kindB] : rounds)
    {
        Meeting meeting;
        std::atomic<int> served { 0 };
        std::thread a ([&, kind = kindA] { served += hostSession (factory, kind, meeting) ? 1 : 0; });
        std::thread b ([&, kind = kindB] { served += hostSession (factory, kind, meeting) ? 1 : 0; });
        a.join();
        b.join();
        EXPECT_EQ (served.load(), 1);
    }

    // Both gone: a host on yet another thread is served.
    std::thread later ([&] { EXPECT_TRUE (Instance (factory, timer).initialised); });
    later.join();

    finished = true;
    watchdog.join();
}
