#include "LoopbackHttpServer.h"
#include "services/HttpRequest.h"

#include <gtest/gtest.h>

namespace
{
using tola::online::httpRequest;
using tola::online::responseBodyLimit;
using tola::online::userAgent;
using vesk::test::LoopbackHttpServer;

constexpr int timeoutMs = 5000;

juce::StringArray headerLines (const std::string& request)
{
    const auto head = juce::String (request).upToFirstOccurrenceOf ("\r\n\r\n", false, false);
    return juce::StringArray::fromLines (head);
}

juce::StringArray linesStartingWith (const juce::StringArray& lines, const juce::String& prefix)
{
    juce::StringArray found;
    for (const auto& l : lines)
        if (l.startsWithIgnoreCase (prefix))
            found.add (l);
    return found;
}

TEST (HttpRequest, GetCarriesOnlyTheUserAgentAndReturnsTheBody)
{
    LoopbackHttpServer server;
    server.respond (200, "{\"product\": \"VESK\"}");

    EXPECT_EQ (httpRequest (juce::URL (server.address()), {}, timeoutMs), "{\"product\": \"VESK\"}");

    const auto lines = headerLines (server.lastRequest());
    EXPECT_EQ (lines[0], "GET /updates/vesk.json HTTP/1.1");
    EXPECT_EQ (linesStartingWith (lines, "User-Agent:"), juce::StringArray ("User-Agent: " + userAgent()));
    EXPECT_TRUE (linesStartingWith (lines, "Content-Type:").isEmpty());
    EXPECT_EQ (userAgent(), "VESK/1.0.3 (" + juce::SystemStats::getOperatingSystemName() + ")");
}

TEST (HttpRequest, PostSendsTheBodyAsJson)
{
    LoopbackHttpServer server;
    server.respond (200, "ok");

    const juce::String body (juce::CharPointer_UTF8 ("{\"note\": \"caf\xc3\xa9\"}"));
    EXPECT_EQ (httpRequest (juce::URL (server.address ("/api")), body, timeoutMs), "ok");

    const auto request = server.lastRequest();
    const auto lines = headerLines (request);
    EXPECT_EQ (lines[0], "POST /api HTTP/1.1");
    EXPECT_EQ (linesStartingWith (lines, "User-Agent:"), juce::StringArray ("User-Agent: " + userAgent()));
    EXPECT_EQ (linesStartingWith (lines, "Content-Type:"), juce::StringArray ("Content-Type: application/json"));

    const auto sent = request.substr (request.find ("\r\n\r\n") + 4);
    EXPECT_EQ (sent, std::string (body.toRawUTF8()));
}

TEST (HttpRequest, AnythingButAFullOkAnswerIsAnEmptyText)
{
    struct Case
    {
        int status;
        std::string body;
        bool expectBody;
    };
    const Case cases[] = {
        { 200, "fine", true },
        { 404, "not here", false },
        { 500, "{\"product\": \"VESK\"}", false },
        { 200, "", false },
        { 200, std::string ((std::size_t) responseBodyLimit, 'x'), true },   // exactly the limit
        { 200, std::string ((std::size_t) responseBodyLimit + 1, 'x'), false },
        { 200, std::string ((std::size_t) 4 * responseBodyLimit, 'x'), false },
    };

    // With a length the server announces, and without one (the limit then found while reading).
    LoopbackHttpServer server;
    for (const bool sendLength : { true, false })
    {
        for (const auto& c : cases)
        {
            server.respond (c.status, c.body, sendLength);
            const auto result = httpRequest (juce::URL (server.address()), {}, timeoutMs);
            EXPECT_EQ (result.toStdString(), c.expectBody ? c.body : std::string())
                << c.status << ", " << c.body.size() << " bytes, length sent: " << sendLength;
        }
    }
}

TEST (HttpRequest, NoServerIsAnEmptyText)
{
    int freePort = 0;
    {
        LoopbackHttpServer closed;
        freePort = closed.port();
    }

    const juce::URL nowhere ("http://127.0.0.1:" + juce::String (freePort) + "/updates/vesk.json");
    EXPECT_EQ (httpRequest (nowhere, {}, timeoutMs), "");
}

TEST (HttpRequest, AStopRequestCancelsAWaitAtOnce)
{
    LoopbackHttpServer server;
    server.hold();

    struct Requester : juce::Thread
    {
        juce::URL url;
        juce::String result { "unset" };
        explicit Requester (juce::URL u) : juce::Thread ("requester"), url (std::move (u)) {}
        void run() override { result = httpRequest (url, {}, timeoutMs); }
    } requester (juce::URL (server.address()));

    requester.startThread();
    ASSERT_TRUE (server.waitForRequest (5000));

    const auto start = juce::Time::getMillisecondCounterHiRes();
    EXPECT_TRUE (requester.stopThread (6000));
    const auto elapsed = juce::Time::getMillisecondCounterHiRes() - start;

    EXPECT_EQ (requester.result, "");
    EXPECT_LT (elapsed, 3000.0);  // without the cancel it would wait about 5 s for the server
}
} // namespace
