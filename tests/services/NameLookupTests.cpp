// Requests whose name lookup hangs or crawls, through the real lookup: glibc's resolver asking a
// nameserver of the test's own (support/PrivateResolver.h), in a child process whose
// resolv.conf names only that server. Each test's body runs in that child.

#include "LoopbackHttpServer.h"
#include "ScratchHome.h"
#include "TestCertificates.h"
#include "TestFeedKeys.h"
#include "services/HttpRequest.h"
#include "services/LogFile.h"
#include "services/OnlineJobs.h"
#include "services/SettingsFile.h"
#include "services/SettingsKeys.h"
#include "services/UpdateChecker.h"
#include "support/PrivateResolver.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace
{
using namespace tola::online;
using vesk::test::LoopbackNameserver;

const juce::String feedAddress = juce::String ("https://") + vesk::test::lookedUpHostName + "/updates/vesk.json";

double msSince (double start) { return juce::Time::getMillisecondCounterHiRes() - start; }

juce::StringArray logLines()
{
    juce::StringArray lines;
    lines.addLines (tola::logFile().loadFileAsString());
    lines.removeEmptyStrings();
    return lines;
}

/** The names of this process's threads, as the system knows them. */
juce::StringArray threadNames()
{
    juce::StringArray names;
    for (const auto& task : std::filesystem::directory_iterator ("/proc/self/task"))
    {
        std::string name;
        std::getline (std::ifstream (task.path() / "comm"), name);
        names.add (name);
    }
    return names;
}

/** Runs the calling test again in a child process whose only nameservers are these; true in
    the child, which then runs the test's body. In this process it checks how the child ended. */
bool inChildWithNameservers (const std::vector<const LoopbackNameserver*>& servers)
{
    if (vesk::test::insidePrivateResolver())
        return true;

    for (const auto* s : servers)
    {
        EXPECT_TRUE (s->isRunning()) << "cannot listen on a loopback address's port 53";
        if (! s->isRunning())
            return false;
    }

    const auto child = vesk::test::runThisTestUnderResolver (vesk::test::resolvConfFor (servers), {});
    EXPECT_FALSE (child.timedOut);
    EXPECT_EQ (child.status, 0) << "the child process failed";
    EXPECT_NE (child.output.find ("[  PASSED  ] 1 test"), std::string::npos) << "the test did not pass in the child process";
    for (const auto* s : servers)
        EXPECT_GE (s->queries(), 1) << "the nameserver was never asked";
    return false;
}

#define SKIP_WITHOUT_PRIVATE_RESOLVER()                                                                                          \
    if (const auto why = vesk::test::privateResolverUnavailable(); ! why.empty())                                                \
    GTEST_SKIP() << why

TEST (NameLookup, WhenNoNameserverAnswersEveryRequestEndsByItsLimitAndAStopIsAtOnce)
{
    SKIP_WITHOUT_PRIVATE_RESOLVER();

    // Two silent nameservers: glibc waits 5 s per server and attempt, 20 s in all.
    const LoopbackNameserver first (LoopbackNameserver::Mode::silent), second (LoopbackNameserver::Mode::silent);
    if (! inChildWithNameservers ({ &first, &second }))
        return;

    const vesk::test::ScratchHome home;

    struct Case
    {
        const char* what;
        const char* proxy;  // https_proxy as the environment may set it: its name is looked up as well
        int connectionTimeoutMs, timeLimitMs;
        const char* logged;
    };
    const Case cases[] = {
        { "the time limit", nullptr, 5000, 1500, "no complete answer within the time limit of 1500 ms" },
        { "the connection time-out", nullptr, 1000, 15000, "Resolving timed out" },
        { "the time limit, through a proxy", "http://vesk-proxy.test:3128", 5000, 1500, "time limit of 1500 ms" },
        { "the connection time-out, through a proxy", "http://vesk-proxy.test:3128", 1000, 15000, "timed out" },
    };

    for (const auto& c : cases)
    {
        if (c.proxy != nullptr)
            setenv ("https_proxy", c.proxy, 1);

        const auto before = logLines().size();
        const auto start = juce::Time::getMillisecondCounterHiRes();
        EXPECT_EQ (httpRequest (juce::URL (feedAddress), {}, c.connectionTimeoutMs, c.timeLimitMs), "") << c.what;
        const auto elapsed = msSince (start);
        unsetenv ("https_proxy");

        const auto limit = juce::jmin (c.connectionTimeoutMs, c.timeLimitMs);
        EXPECT_GE (elapsed, limit - 100.0) << c.what;
        EXPECT_LT (elapsed, limit + 700.0) << c.what;
        const auto lines = logLines();
        ASSERT_EQ (lines.size(), before + 1) << c.what;
        EXPECT_TRUE (lines[lines.size() - 1].contains (c.logged)) << c.what << ": " << lines[lines.size() - 1];
    }

    // A whole check ends by its deadline and frees its slot.
    {
        UpdateChecker checker { vesk::test::testFeedKeys().publicKey };
        checker.deadlineMs = 1500;
        tola::settings::settingsFile()->setValue (tola::settings::keys::updateUrl, feedAddress);

        const auto start = juce::Time::getMillisecondCounterHiRes();
        checker.checkNow();
        EXPECT_TRUE (waitForJob (updateJobSlot(), 3000));
        EXPECT_LT (msSince (start), 2200.0);
        EXPECT_EQ (checker.state(), UpdateState::failed);
        EXPECT_TRUE (logLines()[logLines().size() - 1].contains ("no complete answer within the time limit"));
    }

    // Stopping the jobs during the lookup: at once, and the job's thread is gone.
    for (const char* proxy : { static_cast<const char*> (nullptr), "http://vesk-proxy.test:3128" })
    {
        if (proxy != nullptr)
            setenv ("https_proxy", proxy, 1);

        ASSERT_TRUE (runJob (updateJobSlot(), [] { httpRequest (juce::URL (feedAddress), {}, 5000, 15000); }));
        juce::Thread::sleep (300);  // the lookup is under way and will not end for 20 s

        const auto start = juce::Time::getMillisecondCounterHiRes();
        stopOnlineJobs();
        const auto elapsed = msSince (start);
        unsetenv ("https_proxy");

        EXPECT_LT (elapsed, 500.0) << (proxy != nullptr ? proxy : "direct");
        // libcurl's lookup goes on in its own thread, named as such; the job's thread has ended.
        EXPECT_FALSE (threadNames().contains ("VESK online"));
        EXPECT_TRUE (threadNames().contains ("libcurl lookup"));
        EXPECT_TRUE (logLines()[logLines().size() - 1].endsWith ("failed: stopped"));
    }
}

TEST (NameLookup, ASlowNameserverNeverHoldsAStopAndItsAnswerIsUsed)
{
    SKIP_WITHOUT_PRIVATE_RESOLVER();

    // It answers every name with 127.0.0.1, after 4 s.
    const LoopbackNameserver slow (LoopbackNameserver::Mode::slow, 4000);
    if (! inChildWithNameservers ({ &slow }))
        return;

    const vesk::test::ScratchHome home;
    const vesk::test::TrustTestAuthority trust;
    vesk::test::LoopbackHttpServer server;
    server.respond (200, "the feed");
    const juce::URL address (juce::String ("https://") + vesk::test::lookedUpHostName + ":" + juce::String (server.port())
                             + "/updates/vesk.json");

    ASSERT_TRUE (runJob (updateJobSlot(), [&address] { httpRequest (address, {}, 5000, 15000); }));
    juce::Thread::sleep (300);

    const auto start = juce::Time::getMillisecondCounterHiRes();
    stopOnlineJobs();
    EXPECT_LT (msSince (start), 500.0);  // the lookup still had 3.7 s to go
    EXPECT_EQ (server.requestCount(), 0);

    // Left alone, the request waits for the answer, connects to it and verifies the name.
    const auto waited = juce::Time::getMillisecondCounterHiRes();
    EXPECT_EQ (httpRequest (address, {}, 5000, 15000), "the feed");
    EXPECT_GE (msSince (waited), 3900.0);
    EXPECT_EQ (server.requestCount(), 1);
}
}  // namespace
