/*
 * Provides a nameserver on a loopback address and port 53, plus helpers that mount a resolv.conf
 * naming such servers into a private mount namespace and rerun the current test there. The
 * constructor binds UDP and TCP sockets to an address derived from the process id and starts a
 * thread in run. That thread polls a stop pipe, both sockets and the TCP connections it holds. In
 * slow mode it answers each UDP query after the delay (A questions with a loopback address). In
 * any other mode it only counts the queries. queryCount and markerPath are shared between the
 * test's thread and that thread, markerPath under markerLock. inChildWhileNoNameserverAnswers ties
 * the parts together and returns true only in the child.
 */
#include "PrivateResolver.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>

namespace vesk::test
{
namespace
{
    using Clock = std::chrono::steady_clock;

    int millisecondsUntil (Clock::time_point t)
    {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds> (t - Clock::now()).count();
        // Clamped at 0 because a negative poll timeout would mean waiting forever.
        return left < 0 ? 0 : (int) left;
    }

    /** An answer to a query: its header and question, and for an A question 127.0.0.1. */
    std::vector<unsigned char> answerTo (const unsigned char* query, std::size_t size)
    {
        // Shorter than a DNS header, so it gets no reply.
        if (size < 12)
            return {};

        // The question's name ends at a zero length; its type and class follow.
        std::size_t end = 12;
        // Walks the label lengths of the name. For the labels "a" and "b" (bytes 1 a 1 b 0 from
        // offset 12), end goes 12, 14, 16 and stops at the zero byte. Adding 5 gives 21, which
        // covers that byte and the 4 bytes of type and class.
        while (end < size && query[end] != 0)
            end += (std::size_t) query[end] + 1;
        end += 5;
        if (end > size)
            return {};

        // The type is bytes end-4 and end-3, and 1 means A; the class is not checked.
        const bool isA = query[end - 4] == 0 && query[end - 3] == 1;
        std::vector<unsigned char> reply (query, query + end);
        reply[2] = 0x81;  // an answer to a recursive query
        reply[3] = 0x80;  // recursion available, no error
        reply[6] = 0;
        reply[7] = isA ? 1 : 0;
        for (int i = 8; i < 12; ++i)
            reply[(std::size_t) i] = 0;

        if (isA)
        {
            const unsigned char record[] = { 0xc0, 0x0c, 0, 1, 0, 1, 0, 0, 0, 60, 0, 4, 127, 0, 0, 1 };
            // The answer record goes right after the copied question, matching the answer count
            // set above.
            reply.insert (reply.end(), std::begin (record), std::end (record));
        }

        return reply;
    }

    std::string temporaryFolder()
    {
        char pattern[] = "/tmp/vesk-resolver-XXXXXX";
        // mkdtemp fills in the Xs in place, which is why the pattern is a writable array; on
        // failure the result is empty and callers check for that.
        const char* made = mkdtemp (pattern);
        return made != nullptr ? std::string (made) : std::string();
    }
}  // namespace

LoopbackNameserver::LoopbackNameserver (Mode m, int answerDelayMs) : mode (m), delayMs (answerDelayMs)
{
    // A loopback address of this process's own (tests run in parallel), port 53 as resolv.conf
    // cannot name another.
    for (int attempt = 0; attempt < 50 && udp < 0; ++attempt)
    {
        const auto address = "127.53." + std::to_string ((getpid() + attempt) % 250 + 1) + "."
                             + std::to_string ((getpid() / 250 + attempt * 7) % 250 + 2);
        sockaddr_in where {};
        where.sin_family = AF_INET;
        where.sin_port = htons (53);
        inet_pton (AF_INET, address.c_str(), &where.sin_addr);

        const int u = socket (AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        const int t = socket (AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // UDP and TCP must bind the same address; if either fails, both sockets are closed and the
        // next address is tried.
        if (u >= 0 && t >= 0 && bind (u, (const sockaddr*) &where, sizeof (where)) == 0
            && bind (t, (const sockaddr*) &where, sizeof (where)) == 0 && listen (t, 8) == 0)
        {
            udp = u;
            tcp = t;
            boundAddress = address;
            break;
        }

        if (u >= 0)
            close (u);
        if (t >= 0)
            close (t);
    }

    // Without a bound address or a stop pipe, no thread starts, and the destructor then skips the
    // join.
    if (udp >= 0 && pipe2 (stopPipe, O_CLOEXEC) == 0)
        thread = std::thread ([this] { run(); });
}

LoopbackNameserver::~LoopbackNameserver()
{
    if (thread.joinable())
    {
        // One byte makes the thread's poll return on stopPipe[0], so run leaves its loop and the
        // join can finish.
        [[maybe_unused]] const auto written = write (stopPipe[1], "x", 1);
        thread.join();
    }

    // Closed only after the join, so the thread never polls a closed descriptor.
    for (int fd : { udp, tcp, stopPipe[0], stopPipe[1] })
        if (fd >= 0)
            close (fd);
}

void LoopbackNameserver::markFirstQueryIn (const std::string& path)
{
    // Taken because run reads markerPath on its own thread.
    const std::lock_guard<std::mutex> guard (markerLock);
    markerPath = path;
}

void LoopbackNameserver::run()
{
    struct Pending
    {
        Clock::time_point due;
        sockaddr_in to;
        std::vector<unsigned char> reply;
    };
    std::deque<Pending> pending;
    std::vector<int> heldConnections;  // TCP clients, read and never answered

    for (;;)
    {
        // Rebuilt each round because heldConnections changes; indices 0, 1 and 2 are always the
        // stop pipe, UDP and TCP.
        std::vector<pollfd> fds { { stopPipe[0], POLLIN, 0 }, { udp, POLLIN, 0 }, { tcp, POLLIN, 0 } };
        for (int c : heldConnections)
            fds.push_back ({ c, POLLIN, 0 });

        // The front of the queue is always due first, because every entry uses the same delay and
        // entries are added in arrival order.
        const int wait = pending.empty() ? -1 : millisecondsUntil (pending.front().due);
        poll (fds.data(), fds.size(), wait);

        // Stop is checked first, so replies that are due but unsent are dropped.
        if ((fds[0].revents & POLLIN) != 0)
            break;

        while (! pending.empty() && millisecondsUntil (pending.front().due) == 0)
        {
            const auto& p = pending.front();
            sendto (udp, p.reply.data(), p.reply.size(), 0, (const sockaddr*) &p.to, sizeof (p.to));
            pending.pop_front();
        }

        if ((fds[1].revents & POLLIN) != 0)
        {
            unsigned char query[1500];
            sockaddr_in from {};
            socklen_t fromSize = sizeof (from);
            const auto n = recvfrom (udp, query, sizeof (query), 0, (sockaddr*) &from, &fromSize);

            if (n > 0)
            {
                // Only the first query writes the marker file, and only if a path was set by then.
                if (++queryCount == 1)
                {
                    const std::lock_guard<std::mutex> guard (markerLock);
                    if (! markerPath.empty())
                        std::ofstream (markerPath) << "queried\n";
                }

                // In any mode but slow, the query is counted and never answered.
                if (mode == Mode::slow)
                    pending.push_back (
                        { Clock::now() + std::chrono::milliseconds (delayMs), from, answerTo (query, (std::size_t) n) });
            }
        }

        if ((fds[2].revents & POLLIN) != 0)
        {
            const int c = accept4 (tcp, nullptr, nullptr, SOCK_CLOEXEC);
            // Accepted TCP clients are read but never answered, so a lookup over TCP hangs too.
            if (c >= 0)
                heldConnections.push_back (c);
        }

        // From index 3 on are the held connections; a read of 0 or less means the client closed or
        // failed, so it is closed and removed.
        for (std::size_t i = 3; i < fds.size(); ++i)
        {
            if ((fds[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0)
                continue;

            char discard[512];
            if (read (fds[i].fd, discard, sizeof (discard)) <= 0)
            {
                close (fds[i].fd);
                heldConnections.erase (std::find (heldConnections.begin(), heldConnections.end(), fds[i].fd));
            }
        }
    }

    for (int c : heldConnections)
        close (c);
}

std::string resolvConfFor (const std::vector<const LoopbackNameserver*>& servers)
{
    std::string text;
    // One line per server, in the order given.
    for (const auto* s : servers)
        text += "nameserver " + s->address() + "\n";
    return text;
}

std::string privateResolverUnavailable()
{
    if (geteuid() != 0)
        return "needs root: the test binds a nameserver to port 53 and mounts a resolv.conf of its own in a private "
               "mount namespace (unshare -m); run the suite as root to include it";

    // This repeats the root check with its own message, then falls back to the general mount
    // checks.
    return privateMountsUnavailable();
}

bool insidePrivateResolver() { return insidePrivateMounts(); }

ChildOutcome runThisTestUnderResolver (const std::string& resolvConf, const std::vector<std::string>& environment, int timeoutMs)
{
    const auto folder = temporaryFolder();
    if (folder.empty())
        return {};

    const auto resolvFile = folder + "/resolv.conf";
    std::ofstream (resolvFile) << resolvConf;

    // "$1" is resolvFile; the bind mount is seen only inside the child's namespace, so
    // /etc/resolv.conf stays the same for everything else.
    auto outcome = runThisTestWithMounts ("mount --bind \"$1\" /etc/resolv.conf", { resolvFile }, environment, timeoutMs);

    // Removed once the child has ended, since only its namespace used the file.
    unlink (resolvFile.c_str());
    rmdir (folder.c_str());
    return outcome;
}

TemporaryHome::TemporaryHome (const Settings& settings) : folder (temporaryFolder())
{
    // If mkdtemp failed, the folder stays empty, nothing is written and the destructor removes
    // nothing.
    if (! folder.empty())
        writeSettings (folder, settings);
}

void TemporaryHome::writeSettings (const std::string& home, const Settings& settings)
{
    const auto settingsFolder = std::filesystem::path (home) / ".config" / "Tola DSP" / "VESK";
    std::filesystem::create_directories (settingsFolder);

    std::ofstream file (settingsFolder / "settings.xml", std::ios::trunc);
    file << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<PROPERTIES>\n";
    for (const auto& [name, value] : settings)
        file << "  <VALUE name=\"" << name << "\" val=\"" << value << "\"/>\n";
    file << "</PROPERTIES>\n";
}

TemporaryHome::~TemporaryHome()
{
    if (! folder.empty())
    {
        std::error_code ignored;
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::filesystem::remove_all (folder, ignored);
    }
}

const TemporaryHome::Settings& updateCheckDueOnALookedUpName()
{
    // Built once; the returned reference stays valid for the whole process.
    static const TemporaryHome::Settings settings { { "updateUrl", "https://vesk-feed.test/updates/vesk.json" } };
    return settings;
}

bool inChildWhileNoNameserverAnswers (std::string& skipReason)
{
    if (std::getenv ("DISPLAY") == nullptr)
    {
        skipReason = "needs an X display (scripts/test.sh provides one)";
        return false;
    }

    // In the child, the caller goes on to run the test's body.
    if (insidePrivateResolver())
        return true;

    skipReason = privateResolverUnavailable();
    if (! skipReason.empty())
        return false;

    // The silent server must outlive the child, which resolves through it for its whole run.
    LoopbackNameserver silent (LoopbackNameserver::Mode::silent);
    EXPECT_TRUE (silent.isRunning()) << "cannot listen on a loopback address's port 53";
    if (! silent.isRunning())
        return false;

    const TemporaryHome home (updateCheckDueOnALookedUpName());
    const auto marker = home.path() + "/queried";
    // The server writes the marker on its first query, and the child gets its path through
    // firstQueryMarkerVariable.
    silent.markFirstQueryIn (marker);

    const auto child = runThisTestUnderResolver (
        resolvConfFor ({ &silent }), { "HOME=" + home.path(), std::string (firstQueryMarkerVariable) + "=" + marker });
    EXPECT_FALSE (child.timedOut);
    EXPECT_EQ (child.status, 0) << "the host process did not end normally";
    EXPECT_GE (silent.queries(), 1);
    // False in the parent even when the child passed, so the caller runs the body only in the
    // child; skipReason stays empty here.
    return false;
}

bool waitForFile (const std::string& path, int timeoutMs)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds (timeoutMs);
    // Polled every 10 ms; with a timeout of 0, it checks about once and then gives up.
    while (access (path.c_str(), F_OK) != 0)
    {
        if (Clock::now() > deadline)
            return false;
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    }
    return true;
}
}  // namespace vesk::test
