#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <mutex>
#include <string>

namespace vesk::test
{
/** A tiny HTTP server on 127.0.0.1 (a port the system picks) for one test: it answers every
    request with the response set last, or holds the connection open without a word until it is
    released or stopped. Nothing leaves the machine. */
class LoopbackHttpServer : private juce::Thread
{
public:
    LoopbackHttpServer();
    ~LoopbackHttpServer() override;

    int port() const { return boundPort; }

    /** "http://127.0.0.1:<port>" followed by the path. */
    juce::String address (const juce::String& path = "/updates/vesk.json") const;

    /** Every following request gets this status and body; without a length, the end of the
        body is where the server closes the connection. */
    void respond (int status, const std::string& body, bool sendLength = true);

    /** Every following request is read and then left without an answer. */
    void hold();

    int requestCount() const { return requests.load(); }

    /** The last request as received: request line, headers and body. */
    std::string lastRequest() const;

    /** Waits until a request has arrived since the last call; false after the time-out. */
    bool waitForRequest (int timeoutMs) { return requestArrived.wait (timeoutMs); }

private:
    void run() override;
    void serve (juce::StreamingSocket& client);

    juce::StreamingSocket listener;
    int boundPort = 0;

    mutable std::mutex lock;
    int status = 200;
    std::string body;
    bool holding = false;
    bool lengthSent = true;
    std::string received;

    std::atomic<int> requests { 0 };
    juce::WaitableEvent requestArrived;
};
} // namespace vesk::test
