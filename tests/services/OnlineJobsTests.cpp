#include "LoopbackHttpServer.h"
#include "ScratchHome.h"
#include "TestCertificates.h"
#include "processor/VeskProcessor.h"
#include "services/HttpRequest.h"
#include "services/OnlineJobs.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>

#include <pthread.h>

namespace
{
using namespace tola::online;
using vesk::test::LoopbackHttpServer;

struct JobsStopped : ::testing::Test
{
    ~JobsStopped() override { stopOnlineJobs(); }
};

using OnlineJobs = JobsStopped;

TEST_F (OnlineJobs, ASecondJobIsDroppedWhileTheFirstRunsAndAThirdReplacesIt)
{
    juce::WaitableEvent release;
    std::atomic<int> runs { 0 };
    juce::String threadName;

    EXPECT_TRUE (runJob (updateJobSlot(),
                         [&]
                         {
                             char name[16] = {};
                             pthread_getname_np (pthread_self(), name, sizeof (name));
                             threadName = name;
                             ++runs;
                             release.wait (10000);
                         }));

    auto token = std::make_shared<int> (0);
    std::weak_ptr<int> tokenAlive = token;
    EXPECT_FALSE (runJob (updateJobSlot(), [&runs, t = std::move (token)] { runs += 100; }));
    EXPECT_TRUE (tokenAlive.expired());  // the dropped job was destroyed, never called

    release.signal();
    ASSERT_TRUE (waitForJob (updateJobSlot(), 5000));
    EXPECT_EQ (runs.load(), 1);
    EXPECT_EQ (threadName, "VESK online");

    EXPECT_TRUE (runJob (updateJobSlot(), [&] { runs += 10; }));
    ASSERT_TRUE (waitForJob (updateJobSlot(), 5000));
    EXPECT_EQ (runs.load(), 11);
}

TEST_F (OnlineJobs, AStopWakesTheJobAndItsThreadIsJoined)
{
    // A job that waits as a request does: until its wake-up or its stop request.
    std::mutex lock;
    std::condition_variable woken;
    std::atomic<bool> sawStop { false }, finished { false };
    auto held = std::make_shared<int> (0);
    std::weak_ptr<int> heldAlive = held;

    ASSERT_TRUE (runJob (updateJobSlot(),
                         [&, h = std::move (held)]
                         {
                             bool wake = false;
                             const WakeOnStop onStop (
                                 [&]
                                 {
                                     const std::lock_guard<std::mutex> guard (lock);
                                     wake = true;
                                     woken.notify_all();
                                 });

                             std::unique_lock<std::mutex> guard (lock);
                             woken.wait_for (guard, std::chrono::seconds (30), [&] { return wake || jobShouldStop(); });
                             sawStop = jobShouldStop();
                             finished = true;
                         }));
    EXPECT_FALSE (jobShouldStop());  // not a job's thread
    EXPECT_FALSE (waitForJob (updateJobSlot(), 100));

    const auto start = juce::Time::getMillisecondCounterHiRes();
    stopOnlineJobs();
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - start, 1000.0);

    // Joined: the job ran to its end, what it held is gone, and so is its thread.
    EXPECT_TRUE (finished.load());
    EXPECT_TRUE (sawStop.load());
    EXPECT_TRUE (heldAlive.expired());
    for (const auto& task : std::filesystem::directory_iterator ("/proc/self/task"))
    {
        std::string name;
        std::getline (std::ifstream (task.path() / "comm"), name);
        EXPECT_NE (name, "VESK online");
    }
}

TEST_F (OnlineJobs, AJobThatDoesNotEndByTheLimitIsLeftRunningNeverKilled)
{
    // Our jobs end within milliseconds of a stop request; one that does not (stuck in a system
    // call, say) holds the stop only until the limit, then goes on alone and ends on its own.
    const vesk::test::ScratchHome home;  // the stop's log line goes there
    juce::WaitableEvent release;
    std::atomic<bool> started { false }, ended { false };

    ASSERT_TRUE (runJob (updateJobSlot(),
                         [&]
                         {
                             started = true;
                             release.wait (20000);  // deaf to its stop request
                             ended = true;
                         }));
    while (! started.load())
        juce::Thread::sleep (1);

    const auto start = juce::Time::getMillisecondCounterHiRes();
    EXPECT_FALSE (stopOnlineJobs (300));
    const auto elapsed = juce::Time::getMillisecondCounterHiRes() - start;
    EXPECT_GE (elapsed, 290.0);
    EXPECT_LT (elapsed, 1000.0);
    EXPECT_FALSE (ended.load());

    // The slot is free at once; the job left behind still runs, and ends when its work returns.
    std::atomic<bool> ran { false };
    EXPECT_TRUE (runJob (updateJobSlot(), [&] { ran = true; }));
    EXPECT_TRUE (waitForJob (updateJobSlot(), 5000));
    EXPECT_TRUE (ran.load());

    release.signal();
    for (int i = 0; i < 5000 && ! ended.load(); ++i)
        juce::Thread::sleep (1);
    EXPECT_TRUE (ended.load());
}

TEST_F (OnlineJobs, StoppingWithNoJobReturnsAtOnceAndAStoppedSlotStartsAfresh)
{
    const auto start = juce::Time::getMillisecondCounterHiRes();
    stopOnlineJobs();
    stopOnlineJobs();
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - start, 100.0);

    std::atomic<bool> ran { false };
    EXPECT_TRUE (runJob (updateJobSlot(), [&] { ran = true; }));
    stopOnlineJobs();
    EXPECT_TRUE (waitForJob (updateJobSlot(), 0));

    EXPECT_TRUE (runJob (updateJobSlot(), [&] { ran = true; }));
    ASSERT_TRUE (waitForJob (updateJobSlot(), 5000));
    EXPECT_TRUE (ran.load());
}

TEST_F (OnlineJobs, OnlyTheLastProcessorToGoStopsARequestInFlight)
{
    ASSERT_EQ (VeskProcessor::liveProcessorCount(), 0);

    const vesk::test::ScratchHome home;  // the stopped request's log line goes there
    const vesk::test::TrustTestAuthority trust;
    LoopbackHttpServer server;
    server.hold();  // answers nothing: the request waits until it is stopped

    auto first = std::make_unique<VeskProcessor>();
    auto second = std::make_unique<VeskProcessor>();

    std::atomic<bool> finished { false };
    juce::String result { "unset" };
    ASSERT_TRUE (runJob (updateJobSlot(),
                         [&]
                         {
                             result = httpRequest (juce::URL (server.address()), {}, 5000, 15000);
                             finished = true;
                         }));
    ASSERT_TRUE (server.waitForRequest (5000));

    first.reset();
    EXPECT_FALSE (waitForJob (updateJobSlot(), 0));  // still waiting for the server
    EXPECT_FALSE (finished.load());

    const auto start = juce::Time::getMillisecondCounterHiRes();
    second.reset();
    const auto elapsed = juce::Time::getMillisecondCounterHiRes() - start;

    EXPECT_TRUE (finished.load());
    EXPECT_EQ (result, "");
    EXPECT_TRUE (waitForJob (updateJobSlot(), 0));
    EXPECT_LT (elapsed, 3000.0);  // without the cancel it would wait 15 s for the server
}
}  // namespace
