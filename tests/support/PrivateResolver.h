#pragma once

// Name lookups that hang, as on a laptop offline or behind a captive portal, made real for one
// test: a nameserver of the test's own on a loopback address, and the test run again in a child
// process whose /etc/resolv.conf names only that server (a private mount namespace, so nothing
// else on the machine sees it). No JUCE: the host-level tests link it too.

#include "PrivateMounts.h"

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vesk::test
{
/** A nameserver on 127.x.y.z port 53 (UDP and TCP) that reads every query and either never
    answers (silent) or answers each after a delay with 127.0.0.1 for every name (slow). Needs
    root for port 53; isRunning tells whether it could start. */
class LoopbackNameserver
{
public:
    enum class Mode
    {
        silent,
        slow
    };

    explicit LoopbackNameserver (Mode mode, int answerDelayMs = 4000);
    ~LoopbackNameserver();

    bool isRunning() const noexcept { return udp >= 0; }
    const std::string& address() const noexcept { return boundAddress; }

    /** Queries received so far (over UDP). */
    int queries() const noexcept { return queryCount.load(); }

    /** A file that is created when the first query arrives, so that a child process can wait
        for its lookup to be under way. */
    void markFirstQueryIn (const std::string& path);

    LoopbackNameserver (const LoopbackNameserver&) = delete;
    LoopbackNameserver& operator= (const LoopbackNameserver&) = delete;

private:
    void run();

    const Mode mode;
    const int delayMs;
    int udp = -1, tcp = -1, stopPipe[2] = { -1, -1 };
    std::string boundAddress;
    std::atomic<int> queryCount { 0 };
    std::mutex markerLock;
    std::string markerPath;
    std::thread thread;
};

/** The resolv.conf text that names these servers, in this order, with the system's defaults
    otherwise (5 s per server and attempt, 2 attempts). */
std::string resolvConfFor (const std::vector<const LoopbackNameserver*>& servers);

/** Empty when this machine can run a test under a private resolver; otherwise why not. */
std::string privateResolverUnavailable();

/** True in the child process that runThisTestUnderResolver started. */
bool insidePrivateResolver();

/** Runs the current test case again in a child process (this executable, filtered to it) in a
    private mount namespace whose /etc/resolv.conf holds `resolvConf`, with these extra
    "NAME=value" environment entries; the child is ended after timeoutMs. Its output is copied
    to this process's output as well. */
ChildOutcome runThisTestUnderResolver (const std::string& resolvConf, const std::vector<std::string>& environment,
                                       int timeoutMs = 60000);

/** A fresh home folder for a child's plug-in, under the system's temporary folder, with a
    settings file of these name and value entries; removed with everything in it when this goes. */
class TemporaryHome
{
public:
    using Settings = std::vector<std::pair<std::string, std::string>>;

    explicit TemporaryHome (const Settings& settings);
    ~TemporaryHome();

    const std::string& path() const noexcept { return folder; }

    /** Writes the settings file of the home folder afresh, as this class does when it starts. */
    static void writeSettings (const std::string& home, const Settings& settings);

    TemporaryHome (const TemporaryHome&) = delete;
    TemporaryHome& operator= (const TemporaryHome&) = delete;

private:
    std::string folder;
};

/** In the child of runThisTestWhileNoNameserverAnswers: the variable that names the file marking
    the nameserver's first question (the plug-in's check is then under way). */
inline constexpr const char* firstQueryMarkerVariable = "VESK_TEST_QUERY_MARKER";

/** Settings with which the daily update check is due and asks for a name that must be looked up. */
const TemporaryHome::Settings& updateCheckDueOnALookedUpName();

/** For a host test that opens a plug-in while no nameserver answers: true in the child, which
    then runs the test's body. In the test's own process it runs the child under a silent
    nameserver, in a fresh home where the update check is due, checks that the child ended
    normally and that the nameserver was asked, and returns false; or, when this machine cannot
    run such a child (or has no display), returns false with the reason to skip. */
bool inChildWhileNoNameserverAnswers (std::string& skipReason);

/** Waits up to timeoutMs for a file to exist; true when it does. */
bool waitForFile (const std::string& path, int timeoutMs);
}  // namespace vesk::test
