/*
 * Runs a small HTTP or HTTPS server on its own thread, serving one connection at a time. run()
 * polls the listener and wraps each accepted socket in a Connection. serve() then reads one
 * request until the head and any Content-Length body have arrived, picks an answer by request path
 * under the lock, and writes it before the connection is dropped. Connection gives every socket or
 * TLS call a 20 ms wait, so the loops keep rechecking threadShouldExit and the 5 s request
 * deadline. The setters and lastRequest share defaultAnswer, pathAnswers and received with the
 * thread through the same mutex.
 */
#include "LoopbackHttpServer.h"

#include "TestCertificates.h"

#include <gtest/gtest.h>

#include <openssl/err.h>

#include <csignal>
#include <cerrno>
#include <fcntl.h>
#include <functional>
#include <sys/socket.h>
#include <sys/time.h>

namespace vesk::test
{
namespace
{
    constexpr int pollMs = 20;
    constexpr juce::uint32 requestReadLimitMs = 5000;

    // Lowercases the head and searches for "\r\ncontent-length:", so the head passed in must keep
    // the CRLF ending each header line; 17 is that marker's length. With no such header the result
    // is 0, which means no body is expected.
    std::size_t contentLength (const std::string& head)
    {
        const auto lower = juce::String (head).toLowerCase();
        const int at = lower.indexOf ("\r\ncontent-length:");
        return at < 0 ? 0 : (std::size_t) lower.substring (at + 17).getLargeIntValue();
    }

    /** "/path" from "GET /path HTTP/1.1". */
    std::string requestPath (const std::string& request)
    {
        // Takes the text between the first and second spaces, query string included. With fewer
        // than two spaces the result is empty, so the request gets the default answer unless an
        // answer was set for "".
        const auto start = request.find (' ');
        const auto end = start == std::string::npos ? start : request.find (' ', start + 1);
        return end == std::string::npos ? std::string() : request.substr (start + 1, end - start - 1);
    }
}  // namespace

/** One accepted connection, plain or TLS, read and written with short waits so that the server
    thread keeps noticing its stop request. */
class LoopbackHttpServer::Connection
{
public:
    // Clearing O_NONBLOCK and setting both timeouts makes recv, send and the TLS calls wait at
    // most pollMs. After that they report EAGAIN or WANT_READ/WANT_WRITE, which open, read and
    // write treat as "nothing yet".
    Connection (juce::StreamingSocket& socket, SSL_CTX* tls) : fd (socket.getRawSocketHandle())
    {
        ::fcntl (fd, F_SETFL, ::fcntl (fd, F_GETFL) & ~O_NONBLOCK);
        // 20 ms, given in microseconds.
        const timeval wait { 0, pollMs * 1000 };
        ::setsockopt (fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof (wait));
        ::setsockopt (fd, SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof (wait));

        if (tls != nullptr)
        {
            // Only binds the TLS session to the socket; the handshake itself runs later in open().
            ssl = SSL_new (tls);
            SSL_set_fd (ssl, fd);
        }
    }

    ~Connection()
    {
        if (ssl != nullptr)
        {
            if (established)
                SSL_shutdown (ssl);  // close_notify: a body without a length ends cleanly
            SSL_free (ssl);
        }
        // SSL_get_error consults this thread's OpenSSL error queue, so leftovers from this
        // connection must not colour the next one.
        ERR_clear_error();
    }

    Connection (const Connection&) = delete;
    Connection& operator= (const Connection&) = delete;

    /** The TLS handshake (nothing for plain http); false when it fails or keepGoing says stop. */
    bool open (const std::function<bool()>& keepGoing)
    {
        // Retries SSL_accept while it only lacks data, with each try waiting up to 20 ms, and asks
        // keepGoing between tries.
        while (ssl != nullptr && ! established)
        {
            const int r = SSL_accept (ssl);
            if (r == 1)
                established = true;
            else if (! wouldBlock (r) || ! keepGoing())
                return false;
        }
        return true;
    }

    /** Bytes read; 0 when nothing came within the short wait; -1 when closed or failed. */
    int read (char* buffer, int size)
    {
        if (ssl != nullptr)
        {
            const int r = SSL_read (ssl, buffer, size);
            // A closed peer makes SSL_read return 0 with a non-retry error, which becomes -1 here;
            // only a timed-out wait becomes 0.
            return r > 0 ? r : (wouldBlock (r) ? 0 : -1);
        }

        const auto r = ::recv (fd, buffer, (size_t) size, 0);
        if (r > 0)
            return (int) r;
        // r == 0 is an orderly close by the peer and also ends as -1.
        return r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) ? 0 : -1;
    }

    /** Writes everything; false when the client went away or keepGoing says stop. */
    bool write (const char* data, std::size_t size, const std::function<bool()>& keepGoing)
    {
        while (size > 0)
        {
            int written = 0;

            if (ssl != nullptr)
            {
                const int r = SSL_write (ssl, data, (int) size);
                if (r <= 0 && ! wouldBlock (r))
                    return false;
                // A retryable failure counts as 0 bytes written, so the loop tries again.
                written = juce::jmax (0, r);
            }
            else
            {
                // MSG_NOSIGNAL keeps a vanished peer from raising SIGPIPE on this call.
                const auto r = ::send (fd, data, size, MSG_NOSIGNAL);
                if (r < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
                    return false;
                written = (int) juce::jmax ((ssize_t) 0, r);
            }

            data += written;
            size -= (std::size_t) written;

            // keepGoing is asked only after a whole wait passed with nothing written, so a slow
            // reader that keeps draining is never cut off.
            if (size > 0 && written == 0 && ! keepGoing())
                return false;
        }
        return true;
    }

private:
    bool wouldBlock (int result) const
    {
        const int e = SSL_get_error (ssl, result);
        return e == SSL_ERROR_WANT_READ || e == SSL_ERROR_WANT_WRITE;
    }

    const int fd;
    SSL* ssl = nullptr;
    bool established = false;
};

// The thread starts last, once the listener is bound and the port is known.
LoopbackHttpServer::LoopbackHttpServer (Transport t) : juce::Thread ("loopback http"), transport (t)
{
    // A client that hangs up mid-answer must not end the test process.
    std::signal (SIGPIPE, SIG_IGN);

    if (transport == Transport::https)
        TestCertificates::instance();  // made here, not on the server's thread

    // Port 0 lets the system pick a free port; port() and address() report it.
    if (! listener.createListener (0, "127.0.0.1"))
        ADD_FAILURE() << "cannot listen on 127.0.0.1";

    boundPort = listener.getBoundPort();
    startThread();
}

LoopbackHttpServer::~LoopbackHttpServer()
{
    stopThread (5000);
    // The listener closes only after the thread has been asked to stop and waited for.
    listener.close();
}

juce::String LoopbackHttpServer::address (const juce::String& path) const
{
    return juce::String (transport == Transport::https ? "https" : "http") + "://127.0.0.1:" + juce::String (boundPort) + path;
}

void LoopbackHttpServer::answer (const Answer& a)
{
    const std::lock_guard<std::mutex> guard (lock);
    defaultAnswer = a;
}

void LoopbackHttpServer::answerAt (const std::string& path, const Answer& a)
{
    const std::lock_guard<std::mutex> guard (lock);
    // Keyed by the exact request-line path; a later call for the same path replaces the earlier
    // answer.
    pathAnswers[path] = a;
}

void LoopbackHttpServer::respond (int status, const std::string& body, bool sendLength)
{
    Answer a;
    a.status = status;
    a.body = body;
    a.sendLength = sendLength;
    // Replaces the whole default answer, so location, trickle, hold and raw go back to their
    // defaults; per-path answers stay.
    answer (a);
}

void LoopbackHttpServer::hold()
{
    Answer a;
    a.hold = true;
    answer (a);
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

        // A null result from waitForNextConnection is skipped and polling goes on.
        if (std::unique_ptr<juce::StreamingSocket> client { listener.waitForNextConnection() })
        {
            Connection connection (*client,
                                   transport == Transport::https ? TestCertificates::instance().serverContext() : nullptr);
            serve (connection);
        }
    }
}

void LoopbackHttpServer::serve (Connection& client)
{
    // The deadline covers only the handshake and reading the request; replies are written under
    // keepGoing alone.
    const auto deadline = juce::Time::getMillisecondCounter() + requestReadLimitMs;
    const std::function<bool()> keepGoing = [this] { return ! threadShouldExit(); };
    const std::function<bool()> beforeDeadline = [this, deadline]
    { return ! threadShouldExit() && juce::Time::getMillisecondCounter() <= deadline; };

    if (! client.open (beforeDeadline))
        return;

    std::string request;

    for (;;)
    {
        if (! beforeDeadline())
            return;

        const auto headEnd = request.find ("\r\n\r\n");
        // Complete once the bytes after the blank line reach Content-Length. For example, with
        // headEnd 100 and a length of 12, the request needs 100 + 4 + 12 = 116 bytes. The
        // substring ends at headEnd + 2 so the last header keeps its CRLF.
        if (headEnd != std::string::npos && request.size() >= headEnd + 4 + contentLength (request.substr (0, headEnd + 2)))
            break;

        char buffer[4096];
        const int n = client.read (buffer, (int) sizeof (buffer));
        if (n < 0)
            return;
        // A read of 0 appends nothing and loops back to recheck the deadline.
        request.append (buffer, (std::size_t) n);
    }

    Answer a;
    {
        const std::lock_guard<std::mutex> guard (lock);
        // Only the newest request is kept. The copy and the answer lookup share one locked
        // section, so a setter cannot change the answer halfway.
        received = request;
        const auto found = pathAnswers.find (requestPath (request));
        a = found != pathAnswers.end() ? found->second : defaultAnswer;
    }

    // Counted and signalled before any reply is written, so a waiting test wakes while the answer
    // is still on its way.
    ++requests;
    requestArrived.signal();

    if (a.hold)
    {
        // Silent until the server stops; the client gives up or is cancelled first.
        while (! threadShouldExit())
            wait (pollMs);
        return;
    }

    // raw is the whole reply: status, body, location and trickle are ignored, and hold is checked
    // before it.
    if (! a.raw.empty())
    {
        client.write (a.raw.data(), a.raw.size(), keepGoing);
        return;
    }

    // The reason phrase is always "Test", and Connection: close tells the client the connection
    // ends after this reply.
    const auto head = "HTTP/1.1 " + std::to_string (a.status) + " Test\r\nContent-Type: application/json\r\n"
                      + (a.location.empty() ? std::string() : "Location: " + a.location + "\r\n")
                      + (a.sendLength ? "Content-Length: " + std::to_string (a.body.size()) + "\r\n" : std::string())
                      + "Connection: close\r\n\r\n";

    if (a.trickleIntervalMs <= 0)
    {
        const auto whole = head + a.body;
        client.write (whole.data(), whole.size(), keepGoing);
        return;
    }

    if (! client.write (head.data(), head.size(), keepGoing))
        return;

    for (const char c : a.body)
    {
        // wait returns true when the thread is notified, which stopping it does, so a trickle ends
        // early on stop.
        if (! client.write (&c, 1, keepGoing) || wait (a.trickleIntervalMs))
            return;
        if (threadShouldExit())
            return;
    }
}
}  // namespace vesk::test
