#include "LoopbackHttpServer.h"

#include <gtest/gtest.h>

#include <csignal>

namespace vesk::test
{
namespace
{
constexpr int pollMs = 20;
constexpr juce::uint32 requestReadLimitMs = 5000;

std::size_t contentLength (const std::string& head)
{
    const auto lower = juce::String (head).toLowerCase();
    const int at = lower.indexOf ("\r\ncontent-length:");
    return at < 0 ? 0 : (std::size_t) lower.substring (at + 17).getLargeIntValue();
}
} // namespace

LoopbackHttpServer::LoopbackHttpServer() : juce::Thread ("loopback http")
{
    // A client that hangs up mid-answer must not end the test process.
    std::signal (SIGPIPE, SIG_IGN);

    if (! listener.createListener (0, "127.0.0.1"))
        ADD_FAILURE() << "cannot listen on 127.0.0.1";

    boundPort = listener.getBoundPort();
    startThread();
}

LoopbackHttpServer::~LoopbackHttpServer()
{
    stopThread (5000);
    listener.close();
}

juce::String LoopbackHttpServer::address (const juce::String& path) const
{
    return "http://127.0.0.1:" + juce::String (boundPort) + path;
}

void LoopbackHttpServer::respond (int newStatus, const std::string& newBody, bool sendLength)
{
    const std::lock_guard<std::mutex> guard (lock);
    status = newStatus;
    body = newBody;
    holding = false;
    lengthSent = sendLength;
}

void LoopbackHttpServer::hold()
{
    const std::lock_guard<std::mutex> guard (lock);
    holding = true;
}

std::string LoopbackHttpServer::lastRequest() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return received;
}

void LoopbackHttpServer::run()
{
    while (! threadShouldExit())
    {
        if (listener.waitUntilReady (true, pollMs) <= 0)
            continue;

        if (std::unique_ptr<juce::StreamingSocket> client { listener.waitForNextConnection() })
            serve (*client);
    }
}

void LoopbackHttpServer::serve (juce::StreamingSocket& client)
{
    std::string request;
    const auto deadline = juce::Time::getMillisecondCounter() + requestReadLimitMs;

    for (;;)
    {
        if (threadShouldExit() || juce::Time::getMillisecondCounter() > deadline)
            return;

        const auto headEnd = request.find ("\r\n\r\n");
        if (headEnd != std::string::npos && request.size() >= headEnd + 4 + contentLength (request.substr (0, headEnd + 2)))
            break;

        if (client.waitUntilReady (true, pollMs) <= 0)
            continue;

        char buffer[4096];
        const int n = client.read (buffer, (int) sizeof (buffer), false);
        if (n <= 0)
            return;
        request.append (buffer, (std::size_t) n);
    }

    bool holdIt = false;
    std::string answer;
    {
        const std::lock_guard<std::mutex> guard (lock);
        received = request;
        holdIt = holding;
        answer = "HTTP/1.1 " + std::to_string (status) + " Test\r\nContent-Type: application/json\r\n"
                 + (lengthSent ? "Content-Length: " + std::to_string (body.size()) + "\r\n" : std::string())
                 + "Connection: close\r\n\r\n" + body;
    }

    ++requests;
    requestArrived.signal();

    if (holdIt)
    {
        // Silent until the server stops; the client gives up or is cancelled first.
        while (! threadShouldExit())
            wait (pollMs);
        return;
    }

    client.write (answer.data(), (int) answer.size());
}
} // namespace vesk::test
