/*
 * Tests httpRequest, which requests an https address with GET or, when given a body, POST as JSON.
 * It returns the answer body, or an empty text together with one log line giving the reason.
 * Fixture tests run in a scratch home whose log file logLines reads back, against a loopback https
 * server that is trusted while TrustTestAuthority lives. Tests compare the log length before and
 * after each request to show a failure adds exactly one line, and read lastRequest for what the
 * server received. The cases cover the body size limit, the redirect limit, refusal of anything
 * but https, time limits and cancellation by stopOnlineJobs.
 */
#include "LoopbackHttpServer.h"
#include "ScratchHome.h"
#include "TestCertificates.h"
#include "services/HttpRequest.h"
#include "services/LogFile.h"
#include "services/OnlineJobs.h"

#include <gtest/gtest.h>

namespace
{
using tola::online::httpRequest;
using tola::online::redirectLimit;
using tola::online::responseBodyLimit;
using tola::online::userAgent;
using vesk::test::LoopbackHttpServer;
using Answer = LoopbackHttpServer::Answer;

// timeoutMs is passed as the connection time-out and limitMs as the time limit for the whole
// request.
constexpr int timeoutMs = 5000;
constexpr int limitMs = 15000;

// Keeps only the request head, before the blank line; its first line is the request line.
juce::StringArray headerLines (const std::string& request)
{
    const auto head = juce::String (request).upToFirstOccurrenceOf ("\r\n\r\n", false, false);
    return juce::StringArray::fromLines (head);
}

// Matches prefixes case-insensitively, since HTTP header names are case-insensitive.
juce::StringArray linesStartingWith (const juce::StringArray& lines, const juce::String& prefix)
{
    juce::StringArray found;
    for (const auto& l : lines)
        if (l.startsWithIgnoreCase (prefix))
            found.add (l);
    return found;
}

// Empty lines are removed so that an empty or missing log reads as zero lines.
juce::StringArray logLines()
{
    juce::StringArray lines;
    lines.addLines (tola::logFile().loadFileAsString());
    lines.removeEmptyStrings();
    return lines;
}

Answer redirectTo (const juce::String& location, int status = 302)
{
    Answer a;
    a.status = status;
    a.location = location.toStdString();
    return a;
}

/** An https server whose certificate the request trusts (the test authority), in a scratch home
    whose log the test reads. */
struct HttpRequestTest : ::testing::Test
{
    vesk::test::ScratchHome home;
    vesk::test::TrustTestAuthority trust;
    LoopbackHttpServer server;
};

TEST_F (HttpRequestTest, GetCarriesOnlyTheUserAgentAndReturnsTheBody)
{
    // The server's default path is the one the request line below expects.
    server.respond (200, "{\"product\": \"VESK\"}");

    EXPECT_EQ (httpRequest (juce::URL (server.address()), {}, timeoutMs, limitMs), "{\"product\": \"VESK\"}");

    const auto lines = headerLines (server.lastRequest());
    EXPECT_EQ (lines[0], "GET /updates/vesk.json HTTP/1.1");
    EXPECT_EQ (linesStartingWith (lines, "User-Agent:"), juce::StringArray ("User-Agent: " + userAgent()));
    // A GET carries no Content-Type, and a success writes nothing to the log.
    EXPECT_TRUE (linesStartingWith (lines, "Content-Type:").isEmpty());
    // The agent is the product name and version, followed by the operating system name in
    // parentheses.
    EXPECT_EQ (userAgent(), "VESK/1.0.3 (" + juce::SystemStats::getOperatingSystemName() + ")");
    EXPECT_TRUE (logLines().isEmpty());
}

TEST_F (HttpRequestTest, PostSendsTheBodyAsJson)
{
    server.respond (200, "ok");

    // The escaped pair is the UTF-8 encoding of a single accented letter, so the body compared
    // below holds a multi-byte character.
    const juce::String body (juce::CharPointer_UTF8 ("{\"note\": \"caf\xc3\xa9\"}"));
    EXPECT_EQ (httpRequest (juce::URL (server.address ("/api")), body, timeoutMs, limitMs), "ok");

    const auto request = server.lastRequest();
    const auto lines = headerLines (request);
    EXPECT_EQ (lines[0], "POST /api HTTP/1.1");
    EXPECT_EQ (linesStartingWith (lines, "User-Agent:"), juce::StringArray ("User-Agent: " + userAgent()));
    EXPECT_EQ (linesStartingWith (lines, "Content-Type:"), juce::StringArray ("Content-Type: application/json"));

    // Adding 4 skips the CR LF CR LF that ends the head, leaving the body bytes as sent.
    const auto sent = request.substr (request.find ("\r\n\r\n") + 4);
    EXPECT_EQ (sent, std::string (body.toRawUTF8()));
}

TEST_F (HttpRequestTest, AnythingButAFullOkAnswerIsAnEmptyTextAndOneLogLine)
{
    struct Case
    {
        int status;
        std::string body;
        bool expectBody;
        const char* logged;
    };
    // A non-200 status fails even when its body looks like a valid feed, and an empty 200 fails
    // too. A body of exactly responseBodyLimit bytes passes while one byte more fails; the log
    // text puts that limit at 65536.
    const Case cases[] = {
        { 200, "fine", true, nullptr },
        { 404, "not here", false, "status 404" },
        { 500, "{\"product\": \"VESK\"}", false, "status 500" },
        { 200, "", false, "empty" },
        { 200, std::string ((std::size_t) responseBodyLimit, 'x'), true, nullptr },  // exactly the limit
        { 200, std::string ((std::size_t) responseBodyLimit + 1, 'x'), false, "larger than 65536 bytes" },
        { 200, std::string ((std::size_t) 4 * responseBodyLimit, 'x'), false, "larger than 65536 bytes" },
    };

    // With a length the server announces, and without one (the limit then found while reading).
    for (const bool sendLength : { true, false })
    {
        for (const auto& c : cases)
        {
            const auto before = logLines();
            // The third argument decides whether the server announces a length, so the size limit
            // is tested both from the header and while reading.
            server.respond (c.status, c.body, sendLength);
            const auto result = httpRequest (juce::URL (server.address()), {}, timeoutMs, limitMs);
            const auto what = ::testing::Message() << c.status << ", " << c.body.size() << " bytes, length sent: " << sendLength;

            EXPECT_EQ (result.toStdString(), c.expectBody ? c.body : std::string()) << what;

            const auto after = logLines();
            // ASSERT ends the test on a wrong count before the last log line is indexed.
            ASSERT_EQ (after.size(), before.size() + (c.logged != nullptr ? 1 : 0)) << what;
            if (c.logged != nullptr)
            {
                EXPECT_TRUE (after[after.size() - 1].contains ("Online request to " + server.address() + " failed: ")
                             && after[after.size() - 1].contains (c.logged))
                    << what << ": " << after[after.size() - 1];
            }
        }
    }
}

TEST_F (HttpRequestTest, AnAnswerThatIsNotTextOrNotHttpFailsWithItsOwnReason)
{
    const std::string nul (1, '\0');
    const std::string utf8Mark = "\xef\xbb\xbf", utf16Mark = "\xff\xfe";

    struct Case
    {
        const char* what;
        std::string body;  // a 200 answer's body, unless raw
        bool raw;          // the bytes are the whole reply: no status line (HTTP/0.9)
        const char* expected;
        const char* logged;
    };
    // The logged NUL offset counts raw bytes, the mark included: a 3-byte UTF-8 mark puts the NUL
    // at byte 3, and the 19-byte feed text puts it at 19. UTF-16 text with its mark decodes to
    // "ok" even though it holds zero bytes.
    const Case cases[] = {
        { "only a NUL", nul, false, "", "the answer is not text: it holds a NUL at byte 0" },
        { "a NUL first", nul + "{\"product\": \"VESK\"}", false, "", "holds a NUL at byte 0" },
        { "a NUL after the text", "{\"product\": \"VESK\"}" + nul + "more", false, "", "holds a NUL at byte 19" },
        { "only a UTF-8 byte-order mark", utf8Mark, false, "", "the answer is only a byte-order mark" },
        { "only a UTF-16 byte-order mark", utf16Mark, false, "", "the answer is only a byte-order mark" },
        { "a byte-order mark, then a NUL", utf8Mark + nul, false, "", "holds a NUL at byte 3" },
        { "UTF-16 text with its mark", utf16Mark + std::string ("o\0k\0", 4), false, "ok", nullptr },
        { "UTF-8 text with its mark", utf8Mark + "ok", false, "ok", nullptr },
        { "no status line", "{\"product\": \"VESK\"}", true, "", "the reply has no status line" },
    };

    for (const auto& c : cases)
    {
        Answer a;
        (c.raw ? a.raw : a.body) = c.body;
        server.answer (a);

        const auto before = logLines().size();
        EXPECT_EQ (httpRequest (juce::URL (server.address()), {}, timeoutMs, limitMs), c.expected) << c.what;

        const auto lines = logLines();
        ASSERT_EQ (lines.size(), before + (c.logged != nullptr ? 1 : 0)) << c.what;
        if (c.logged != nullptr)
        {
            EXPECT_TRUE (lines[lines.size() - 1].contains (c.logged)) << c.what << ": " << lines[lines.size() - 1];
        }
    }
}

TEST_F (HttpRequestTest, RedirectsAreFollowedOnlyToHttpsAndOnlyFiveTimes)
{
    LoopbackHttpServer plain (LoopbackHttpServer::Transport::plain);
    plain.respond (200, "in the clear");
    server.respond (200, "the feed");

    // A chain of n redirects on the https server, "/hop1" to "/hop<n>", then the target.
    const auto chain = [this] (int n, const juce::String& target)
    {
        // Hop i redirects to hop i + 1, and the last hop redirects to target.
        for (int i = 1; i <= n; ++i)
            server.answerAt ("/hop" + std::to_string (i),
                             redirectTo (i < n ? server.address ("/hop" + juce::String (i + 1)) : target));
        return juce::URL (server.address ("/hop1"));
    };

    struct Case
    {
        const char* what;
        int hops;
        juce::String target;
        const char* expected;  // the body, or empty with this in the log line
        const char* logged;
    };
    // redirectLimit hops still succeed and one more fails. The scheme check ignores case, so HTTP
    // in capitals is refused just like http, and file and ftp targets are refused as well.
    const Case cases[] = {
        { "one https redirect", 1, server.address ("/feed"), "the feed", nullptr },
        { "five https redirects", redirectLimit, server.address ("/feed"), "the feed", nullptr },
        { "six redirects", redirectLimit + 1, server.address ("/feed"), "", "more than 5 redirects" },
        { "a redirect to http", 1, plain.address(), "", "a redirect to an address that is not https was refused" },
        { "https, https, then http", 3, plain.address(), "", "a redirect to an address that is not https was refused" },
        { "a redirect to http in capitals", 1, plain.address().replace ("http://", "HTTP://"), "", "not https" },
        { "a redirect to a file", 1, "file:///etc/hostname", "", "not https" },
        { "a redirect to ftp", 1, "ftp://127.0.0.1:" + juce::String (plain.port()) + "/", "", "not https" },
    };

    for (const auto& c : cases)
    {
        const auto before = logLines().size();
        EXPECT_EQ (httpRequest (chain (c.hops, c.target), {}, timeoutMs, limitMs), c.expected) << c.what;

        const auto lines = logLines();
        EXPECT_EQ (lines.size(), before + (c.logged != nullptr ? 1 : 0)) << c.what;
        if (c.logged != nullptr)
        {
            EXPECT_TRUE (lines[lines.size() - 1].contains (c.logged)) << c.what << ": " << lines[lines.size() - 1];
        }
    }

    // A 301, 303, 307 and 308 are redirects as well.
    for (const int status : { 301, 303, 307, 308 })
    {
        // Each status points at the plain server, so together with the count checked below none of
        // them may reach it.
        server.answerAt ("/moved", redirectTo (plain.address(), status));
        EXPECT_EQ (httpRequest (juce::URL (server.address ("/moved")), {}, timeoutMs, limitMs), "") << status;
    }

    EXPECT_EQ (plain.requestCount(), 0);  // nothing ever went out in the clear
}

TEST_F (HttpRequestTest, NothingButHttpsIsRequested)
{
    LoopbackHttpServer plain (LoopbackHttpServer::Transport::plain);
    plain.respond (200, "in the clear");

    EXPECT_EQ (httpRequest (juce::URL (plain.address()), {}, timeoutMs, limitMs), "");
    EXPECT_EQ (httpRequest (juce::URL (plain.address()), "{}", timeoutMs, limitMs), "");
    EXPECT_EQ (plain.requestCount(), 0);
    // Index 0 is the first log line in this scratch home; both the GET and the POST are refused
    // before any connection.
    EXPECT_TRUE (logLines()[0].contains ("the address is not an https address"));
}

// Without a TrustTestAuthority the handshake fails, so the server never receives a request line to
// count. Trust is checked on every request: it succeeds only while trust exists and is refused
// again once it is gone.
TEST (HttpRequest, AServerTheSystemDoesNotTrustIsRefused)
{
    vesk::test::ScratchHome home;
    LoopbackHttpServer server;  // its certificate is the test authority's, which nothing trusts here
    server.respond (200, "the feed");

    EXPECT_EQ (httpRequest (juce::URL (server.address()), {}, timeoutMs, limitMs), "");
    EXPECT_EQ (server.requestCount(), 0);  // the request itself was never sent
    EXPECT_EQ (logLines().size(), 1);

    {
        vesk::test::TrustTestAuthority trust;
        EXPECT_EQ (httpRequest (juce::URL (server.address()), {}, timeoutMs, limitMs), "the feed");
    }

    EXPECT_EQ (httpRequest (juce::URL (server.address()), {}, timeoutMs, limitMs), "");
}

TEST_F (HttpRequestTest, NoServerIsAnEmptyText)
{
    // The port of a server that has just been destroyed, so connecting to it fails.
    int freePort = 0;
    {
        LoopbackHttpServer closed;
        freePort = closed.port();
    }

    const juce::URL nowhere ("https://127.0.0.1:" + juce::String (freePort) + "/updates/vesk.json");
    EXPECT_EQ (httpRequest (nowhere, {}, timeoutMs, limitMs), "");
    EXPECT_EQ (logLines().size(), 1);
}

TEST_F (HttpRequestTest, TheTimeLimitEndsATricklingAnswer)
{
    // About 25 bytes a second: this answer would take 40 s.
    Answer trickle;
    trickle.body = std::string (1000, 'x');
    trickle.trickleIntervalMs = 40;
    server.answer (trickle);

    struct Case
    {
        int connectionTimeoutMs, timeLimitMs;
    };
    // The connection time-out may be longer than the time left: the limit still holds.
    for (const auto c : { Case { timeoutMs, 1000 }, Case { 5000, 600 } })
    {
        const auto start = juce::Time::getMillisecondCounterHiRes();
        EXPECT_EQ (httpRequest (juce::URL (server.address()), {}, c.connectionTimeoutMs, c.timeLimitMs), "");
        const auto elapsed = juce::Time::getMillisecondCounterHiRes() - start;

        // The request may end up to 50 ms early and must end within a second after the limit.
        EXPECT_GE (elapsed, c.timeLimitMs - 50.0);
        EXPECT_LT (elapsed, c.timeLimitMs + 1000.0);
        const auto last = logLines()[logLines().size() - 1];
        EXPECT_TRUE (last.contains ("no complete answer within the time limit of " + juce::String (c.timeLimitMs) + " ms"))
            << last;
    }

    // No time left: no request at all.
    const int before = server.requestCount();
    // A limit of 0 ends the request before it is sent, so the server's count stays the same.
    EXPECT_EQ (httpRequest (juce::URL (server.address()), {}, timeoutMs, 0), "");
    EXPECT_EQ (server.requestCount(), before);
}

TEST_F (HttpRequestTest, StoppingTheJobsCancelsAWaitAtOnce)
{
    // The server accepts the request and does not answer.
    server.hold();

    juce::String result { "unset" };
    ASSERT_TRUE (tola::online::runJob (tola::online::updateJobSlot(),
                                       [&] { result = httpRequest (juce::URL (server.address()), {}, timeoutMs, limitMs); }));
    // Waiting for the request ensures the job is blocked inside httpRequest when the jobs are
    // stopped.
    ASSERT_TRUE (server.waitForRequest (5000));

    const auto start = juce::Time::getMillisecondCounterHiRes();
    tola::online::stopOnlineJobs();
    const auto elapsed = juce::Time::getMillisecondCounterHiRes() - start;

    EXPECT_EQ (result, "");       // the job has ended: its thread was joined
    EXPECT_LT (elapsed, 1000.0);  // without the cancel it would wait for the server to the time limit
    EXPECT_TRUE (logLines()[0].endsWith ("failed: stopped"));
}

}  // namespace
