#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <map>
#include <mutex>
#include <string>

namespace vesk::test
{
/** A tiny HTTP server on 127.0.0.1 (a port the system picks) for one test, speaking https with
    the test authority's certificate (TestCertificates.h) or plain http. It answers every request
    with the answer set for its path, or else the one set last for all paths; an answer may
    redirect, hold the connection without a word, or trickle its body byte by byte. Nothing
    leaves the machine. */
class LoopbackHttpServer : private juce::Thread
{
public:
    enum class Transport
    {
        https,
        plain
    };

    explicit LoopbackHttpServer (Transport transport = Transport::https);
    ~LoopbackHttpServer() override;

    int port() const { return boundPort; }

    /** "https://127.0.0.1:<port>" (or "http://") followed by the path. */
    juce::String address (const juce::String& path = "/updates/vesk.json") const;

    struct Answer
    {
        int status = 200;
        std::string body;
        bool sendLength = true;     // without a length, the body ends where the connection closes
        std::string location;       // a Location header when not empty
        int trickleIntervalMs = 0;  // above 0: the body is sent one byte at a time, this far apart
        bool hold = false;          // read the request, then say nothing until stopped
        std::string raw;            // when not empty: these bytes are the whole reply, no status line or header
    };

    /** Every following request, on any path without an answer of its own, gets this answer. */
    void answer (const Answer& a);

    /** Every following request for this path (as in the request line) gets this answer. */
    void answerAt (const std::string& path, const Answer& a);

    /** Every following request gets this status and body. */
    void respond (int status, const std::string& body, bool sendLength = true);

    /** Every following request is read and then left without an answer. */
    void hold();

    int requestCount() const { return requests.load(); }

    /** The last request as received: request line, headers and body. */
    std::string lastRequest() const;

    /** Waits until a request has arrived since the last call; false after the time-out. */
    bool waitForRequest (int timeoutMs) { return requestArrived.wait (timeoutMs); }

private:
    class Connection;

    void run() override;
    void serve (Connection& client);

    const Transport transport;
    juce::StreamingSocket listener;
    int boundPort = 0;

    mutable std::mutex lock;
    Answer defaultAnswer;
    std::map<std::string, Answer> pathAnswers;
    std::string received;

    std::atomic<int> requests { 0 };
    juce::WaitableEvent requestArrived;
};
}  // namespace vesk::test
