// The threads the module's code starts, as the module's last moments see them: each is asked to
// stop through its own record, never through its object, and each wait for them has an end.

#include "processor/ModuleThreads.h"
#include "support/MessagePump.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <pthread.h>
#include <sys/mman.h>
#include <thread>

namespace
{
double msSince (std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count();
}

template <typename Condition>
bool waitFor (Condition&& condition, std::chrono::milliseconds limit = std::chrono::seconds (5))
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (! condition())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
    return true;
}

int threadsNamed (const std::string& wanted)
{
    int n = 0;
    for (const auto& task : std::filesystem::directory_iterator ("/proc/self/task"))
    {
        std::string name;
        std::getline (std::ifstream (task.path() / "comm"), name);
        n += name == wanted ? 1 : 0;
    }
    return n;
}

std::atomic<bool> released { false };
std::atomic<bool> running { false };
}  // namespace

TEST (ModuleThreads, AskingARecordedThreadToStopNeverReachesItsObject)
{
    // JUCE starts a thread with its thread object, and the thread's owner may delete that object
    // while the thread is on its way out and its record still reads "running". Here the thread is
    // started with an object that cannot even be read: asking it to stop, as the module's exit
    // does, must not touch it.
    void* gone = mmap (nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE (gone, MAP_FAILED);

    pthread_t thread {};
    ASSERT_EQ (pthread_create (
                   &thread, nullptr,
                   [] (void*) -> void*
                   {
                       running = true;
                       waitFor ([] { return released.load(); }, std::chrono::seconds (30));
                       return nullptr;
                   },
                   gone),
               0);
    ASSERT_TRUE (waitFor ([] { return running.load(); }));

    const auto start = std::chrono::steady_clock::now();
    tola::module::stopThreadsBeforeStatics();

    // Not a JUCE thread looking at its record: left alone, not waited for.
    EXPECT_LT (msSince (start), 1000.0);

    released = true;
    pthread_join (thread, nullptr);
    munmap (gone, 4096);
}

TEST (ModuleThreads, JucesTimerThreadAskedThroughItsRecordLeavesWithinItsLongestWait)
{
    // JUCE's timer thread waits up to 300 ms for the message thread to take a timer message (none
    // is taken here: this test's main thread runs no messages), and looks at its stop request
    // between two waits. Its record is the only way it is asked.
    struct Tick final : juce::Timer
    {
        void timerCallback() override {}
    } tick;
    tick.startTimer (1);

    // JUCE starts its timer thread from a message.
    ASSERT_TRUE (vesk::test::pumpMessagesUntil ([] { return threadsNamed ("JUCE Timer") == 1; }));
    std::this_thread::sleep_for (std::chrono::milliseconds (100));  // in its 300 ms wait now

    const auto start = std::chrono::steady_clock::now();
    tola::module::askRecordedThreadsToStop();
    EXPECT_TRUE (tola::module::waitForFinishedThreads());
    EXPECT_LT (msSince (start), 450.0);
    EXPECT_EQ (threadsNamed ("JUCE Timer"), 0);  // gone, as a join would have it
    tick.stopTimer();
}

TEST (ModuleThreads, TheWaitForAThreadThatDoesNotEndEndsByItsLimit)
{
    // A JUCE thread that looks at its request, then stays in what it runs: a message that waits
    // in a host call for the very thread that waits for it, say. The wait ends by its limit and
    // leaves the thread running; it is never killed, and ends on its own later.
    struct Stuck final : juce::Thread
    {
        Stuck() : juce::Thread ("stuck") {}

        void run() override
        {
            if (threadShouldExit())
                return;

            running = true;
            waitFor ([] { return released.load(); }, std::chrono::seconds (30));
        }
    } stuck;

    stuck.startThread();
    ASSERT_TRUE (waitFor ([] { return running.load(); }));

    tola::module::askRecordedThreadsToStop();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE (tola::module::waitForFinishedThreads (300));
    const auto elapsed = msSince (start);
    EXPECT_GE (elapsed, 290.0);
    EXPECT_LT (elapsed, 800.0);
    EXPECT_TRUE (stuck.isThreadRunning());

    released = true;
    EXPECT_TRUE (stuck.stopThread (5000));
    EXPECT_TRUE (tola::module::waitForFinishedThreads());
}
