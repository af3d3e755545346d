#include "services/HttpRequest.h"

#include "services/CurlLibrary.h"
#include "services/LogFile.h"
#include "services/OnlineJobs.h"

#include <cmath>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include <pthread.h>

// libcurl directly rather than juce::WebInputStream: JUCE 7 gives no say over which protocols a
// redirect may switch to, no overall time limit and no certificate authority of our own.
//
// Name lookups: libcurl resolves a name (the server's, a redirect's, a proxy's from the
// environment) in a thread of its own, and getaddrinfo there may wait 5 s per nameserver and
// attempt when the network is down. Every wait of ours ends at the time limit or a stop request
// regardless, and CURLOPT_QUICK_EXIT makes libcurl leave such a lookup behind when the transfer
// ends instead of waiting for it: the lookup finishes in libcurl's code alone (libcurl is never
// unloaded) and frees what it holds.
namespace tola::online
{
namespace
{
    // Longest wait between two looks at the clock; a stop request wakes the wait at once.
    constexpr int pollIntervalMs = 250;

#if VESK_TEST_TRUST_SEAM
    std::mutex testAuthorityLock;
    std::string testAuthorityPem;

    std::string testAuthority()
    {
        const std::lock_guard<std::mutex> guard (testAuthorityLock);
        return testAuthorityPem;
    }
#endif

    /** As JUCE sends a URL's parameters in a POST body: "name=value" pairs joined with "&". */
    juce::String parametersAsFormData (const juce::URL& url)
    {
        const auto& names = url.getParameterNames();
        const auto& values = url.getParameterValues();
        juce::String data;

        for (int i = 0; i < names.size(); ++i)
        {
            if (i > 0)
                data << '&';

            data << juce::URL::addEscapeChars (names[i], true);

            if (values[i].isNotEmpty())
                data << '=' << juce::URL::addEscapeChars (values[i], true);
        }

        return data;
    }

    /** How an answer's bytes read as text, as readEntireStreamAsString reads them (UTF-8 unless a
        byte-order mark says otherwise); empty, with the reason, when they are not text. */
    juce::String answerText (const std::string& bytes, juce::String& reason)
    {
        const auto* data = reinterpret_cast<const unsigned char*> (bytes.data());
        const auto size = bytes.size();
        const bool utf16 = size >= 2 && ((data[0] == 0xfe && data[1] == 0xff) || (data[0] == 0xff && data[1] == 0xfe));
        const bool utf8Mark = size >= 3 && data[0] == 0xef && data[1] == 0xbb && data[2] == 0xbf;
        const std::size_t markSize = utf16 ? 2 : (utf8Mark ? 3 : 0);

        if (markSize > 0 && size == markSize)
        {
            reason = "the answer is only a byte-order mark";
            return {};
        }

        // No text holds a NUL; reading would end there, so the rest would be lost unseen.
        std::size_t nul = std::string::npos;
        if (utf16)
        {
            for (std::size_t i = markSize; i + 1 < size && nul == std::string::npos; i += 2)
                if (data[i] == 0 && data[i + 1] == 0)
                    nul = i;
        }
        else
        {
            nul = bytes.find ('\0', markSize);
        }

        if (nul != std::string::npos)
        {
            reason = "the answer is not text: it holds a NUL at byte " + juce::String ((juce::int64) nul);
            return {};
        }

        auto text = juce::String::createStringFromData (bytes.data(), (int) size);
        if (text.isEmpty())
            reason = "the answer holds no text";

        return text;
    }

    /** One request on a multi handle of its own, so that a stop request of the job can wake the
        wait for the network at once. */
    class Transfer final
    {
    public:
        explicit Transfer (const CurlLibrary& library) : curl (library), easy (curl.easyInit()), multi (curl.multiInit())
        {
            if (multi != nullptr)
                wakeOnStop.emplace ([this] { curl.multiWakeup (multi); });
        }

        ~Transfer()
        {
            // First: a stop request must not wake a multi handle that is going away.
            wakeOnStop.reset();

            // With CURLOPT_QUICK_EXIT this leaves a name lookup still under way to libcurl's own
            // thread instead of waiting for it.
            if (multi != nullptr && easy != nullptr)
                curl.multiRemoveHandle (multi, easy);

            if (easy != nullptr)
                curl.easyCleanup (easy);
            if (multi != nullptr)
                curl.multiCleanup (multi);
            if (headers != nullptr)
                curl.slistFreeAll (headers);
        }

        Transfer (const Transfer&) = delete;
        Transfer& operator= (const Transfer&) = delete;

        /** The body, or an empty text with the reason in failure. */
        juce::String run (const juce::URL& address, const juce::String& body, int connectionTimeoutMs, int timeLimitMs)
        {
            const auto start = juce::Time::getMillisecondCounterHiRes();

            if (easy == nullptr || multi == nullptr)
                return fail ("the transfer could not be set up");

            if (timeLimitMs <= 0)
                return fail (timeLimitText (timeLimitMs));

            if (! configure (address, body, connectionTimeoutMs, timeLimitMs))
                return failure.isNotEmpty() ? juce::String() : fail ("the transfer could not be set up");

            if (curl.multiAddHandle (multi, easy) != CURLM_OK)
                return fail ("the transfer could not be set up");

            for (;;)
            {
                if (jobShouldStop())
                    return fail ("stopped");

                int running = 0;
                const auto performed = curl.multiPerform (multi, &running);
                restoreThreadName();

                if (performed != CURLM_OK)
                    return fail ("the transfer broke down");

                if (running == 0)
                    break;

                const auto left = (double) timeLimitMs - (juce::Time::getMillisecondCounterHiRes() - start);
                if (left <= 0.0)
                    return fail (timeLimitText (timeLimitMs));

                curl.multiPoll (multi, nullptr, 0, (int) juce::jlimit (1.0, (double) pollIntervalMs, std::ceil (left)), nullptr);
            }

            return finish (start, timeLimitMs);
        }

        juce::String failure;

    private:
        bool configure (const juce::URL& address, const juce::String& body, int connectionTimeoutMs, int timeLimitMs)
        {
            // Nothing but https, neither at the address nor at any address a redirect names.
            if (curl.easySetopt (easy, CURLOPT_PROTOCOLS_STR, "https") != CURLE_OK
                || curl.easySetopt (easy, CURLOPT_REDIR_PROTOCOLS_STR, "https") != CURLE_OK)
            {
                failure = "this libcurl cannot be limited to https";
                return false;
            }

            // A name lookup still under way when the transfer ends is left to finish on its own.
            if (curl.easySetopt (easy, CURLOPT_QUICK_EXIT, 1L) != CURLE_OK)
            {
                failure = "this libcurl cannot leave a name lookup behind (7.87 or later is needed)";
                return false;
            }

            const bool post = body.isNotEmpty();
            const auto url = (post ? address.toString (false) : address.toString (true)).toStdString();

            curl.easySetopt (easy, CURLOPT_URL, url.c_str());
            curl.easySetopt (easy, CURLOPT_NOSIGNAL, 1L);
            curl.easySetopt (easy, CURLOPT_FOLLOWLOCATION, 1L);
            curl.easySetopt (easy, CURLOPT_MAXREDIRS, (long) redirectLimit);
            // The connection time-out covers the name lookup as well.
            connectionLimitIsTimeLimit = connectionTimeoutMs >= timeLimitMs;
            curl.easySetopt (easy, CURLOPT_CONNECTTIMEOUT_MS, (long) juce::jlimit (1, timeLimitMs, connectionTimeoutMs));
            // The loop in run ends the transfer at the limit; curl's own limit is only a backstop
            // (its clock starts a little later and may fire a little early).
            curl.easySetopt (easy, CURLOPT_TIMEOUT_MS, (long) timeLimitMs + pollIntervalMs);
            curl.easySetopt (easy, CURLOPT_MAXFILESIZE, (long) responseBodyLimit);
            curl.easySetopt (easy, CURLOPT_USERAGENT, userAgent().toRawUTF8());
            curl.easySetopt (easy, CURLOPT_ERRORBUFFER, errorText);
            curl.easySetopt (easy, CURLOPT_WRITEFUNCTION, &Transfer::received);
            curl.easySetopt (easy, CURLOPT_WRITEDATA, this);
            curl.easySetopt (easy, CURLOPT_NOPROGRESS, 0L);
            curl.easySetopt (easy, CURLOPT_XFERINFOFUNCTION, &Transfer::progressed);
            curl.easySetopt (easy, CURLOPT_RESOLVER_START_FUNCTION, &Transfer::lookupStarting);
            curl.easySetopt (easy, CURLOPT_RESOLVER_START_DATA, this);

            if (post)
            {
                const auto data = parametersAsFormData (address) + body;
                curl.easySetopt (easy, CURLOPT_POSTFIELDSIZE, (long) data.getNumBytesAsUTF8());
                curl.easySetopt (easy, CURLOPT_COPYPOSTFIELDS, data.toRawUTF8());

                // "Expect:" removes curl's own Expect line, whose wait a server may never end.
                headers = curl.slistAppend (headers, "Content-Type: application/json");
                headers = curl.slistAppend (headers, "Expect:");
                curl.easySetopt (easy, CURLOPT_HTTPHEADER, headers);
            }

#if VESK_TEST_TRUST_SEAM
            if (auto authority = testAuthority(); ! authority.empty())
            {
                curl_blob blob { authority.data(), authority.size(), CURL_BLOB_COPY };
                curl.easySetopt (easy, CURLOPT_CAINFO_BLOB, &blob);
            }
#endif

            return true;
        }

        juce::String finish (double start, int timeLimitMs)
        {
            CURLcode result = CURLE_FAILED_INIT;
            int queued = 0;

            while (auto* message = curl.multiInfoRead (multi, &queued))
                if (message->msg == CURLMSG_DONE && message->easy_handle == easy)
                    result = message->data.result;

            switch (result)
            {
                case CURLE_OK:
                    break;
                case CURLE_UNSUPPORTED_PROTOCOL:
                    return fail (unsupportedProtocolText());
                case CURLE_TOO_MANY_REDIRECTS:
                    return fail ("more than " + juce::String (redirectLimit) + " redirects");
                case CURLE_FILESIZE_EXCEEDED:
                    return fail (oversizedText());
                case CURLE_WRITE_ERROR:
                    return fail (oversized ? oversizedText() : curlText (result));
                case CURLE_ABORTED_BY_CALLBACK:
                    return fail ("stopped");
                case CURLE_OPERATION_TIMEDOUT:
                    // curl's clocks start a little later than ours: its connection time-out, when
                    // it is the time limit, may fire just before the limit by our clock.
                    if (connectionLimitIsTimeLimit || juce::Time::getMillisecondCounterHiRes() - start >= timeLimitMs)
                        return fail (timeLimitText (timeLimitMs));
                    return fail (curlText (result));
                default:
                    return fail (curlText (result));
            }

            long status = 0;
            curl.easyGetinfo (easy, CURLINFO_RESPONSE_CODE, &status);

            // 0 means the transport reported no status; an answer then counts as success.
            if (status != 0 && status != 200)
                return fail ("the server answered with status " + juce::String ((int) status));

            if (answer.empty())
                return fail ("the answer was empty");

            juce::String reason;
            auto text = answerText (answer, reason);
            return reason.isEmpty() ? text : fail (reason);
        }

        /** libcurl gives one code both for a redirect it refused to follow and for a reply it does
            not take as HTTP: the address it ended at tells them apart. */
        juce::String unsupportedProtocolText() const
        {
            char* effective = nullptr;
            curl.easyGetinfo (easy, CURLINFO_EFFECTIVE_URL, &effective);

            if (effective != nullptr && ! juce::String (effective).startsWithIgnoreCase ("https://"))
                return "a redirect to an address that is not https was refused";

            if (std::strstr (errorText, "HTTP/0.9") != nullptr)
                return "the reply has no status line (an HTTP/0.9 reply is not accepted)";

            return curlText (CURLE_UNSUPPORTED_PROTOCOL);
        }

        juce::String fail (const juce::String& reason)
        {
            failure = reason;
            return {};
        }

        juce::String curlText (CURLcode result) const
        {
            return errorText[0] != 0 ? juce::String (errorText) : juce::String (curl.easyStrerror (result));
        }

        static juce::String oversizedText() { return "the answer is larger than " + juce::String (responseBodyLimit) + " bytes"; }

        static juce::String timeLimitText (int timeLimitMs)
        {
            return "no complete answer within the time limit of " + juce::String (timeLimitMs) + " ms";
        }

        static size_t received (char* data, size_t size, size_t count, void* user)
        {
            auto& transfer = *static_cast<Transfer*> (user);
            const auto bytes = size * count;

            if (transfer.answer.size() + bytes > (size_t) responseBodyLimit)
            {
                transfer.oversized = true;
                return 0;  // ends the transfer with a write error
            }

            transfer.answer.append (data, bytes);
            return bytes;
        }

        static int progressed (void*, curl_off_t, curl_off_t, curl_off_t, curl_off_t) { return jobShouldStop() ? 1 : 0; }

        /** libcurl starts its lookup thread right after this, and a new thread takes its maker's
            name: the lookup, which may outlive the job, must not pass for the job's thread. */
        static int lookupStarting (void*, void*, void* user)
        {
            auto& transfer = *static_cast<Transfer*> (user);

            if (! transfer.renamed)
            {
                pthread_getname_np (pthread_self(), transfer.threadName, sizeof (transfer.threadName));
                transfer.renamed = pthread_setname_np (pthread_self(), "libcurl lookup") == 0;
            }

            return 0;
        }

        void restoreThreadName()
        {
            if (std::exchange (renamed, false))
                pthread_setname_np (pthread_self(), threadName);
        }

        const CurlLibrary& curl;
        CURL* const easy;
        CURLM* const multi;
        curl_slist* headers = nullptr;
        char errorText[CURL_ERROR_SIZE] = {};
        std::string answer;
        bool oversized = false;
        bool connectionLimitIsTimeLimit = false;
        char threadName[16] = {};
        bool renamed = false;
        std::optional<WakeOnStop> wakeOnStop;
    };
}  // namespace

juce::String userAgent()
{
    return juce::String ("VESK/") + JucePlugin_VersionString + " (" + juce::SystemStats::getOperatingSystemName() + ")";
}

juce::String httpRequest (const juce::URL& address, const juce::String& body, int connectionTimeoutMs, int timeLimitMs)
{
    const auto failed = [&address] (const juce::String& reason)
    {
        tola::logLine ("Online request to " + address.toString (false) + " failed: " + reason);
        return juce::String();
    };

    if (! address.toString (false).startsWithIgnoreCase ("https://"))
        return failed ("the address is not an https address");

    juce::String whyNot;
    const auto* curl = loadCurlLibrary (whyNot);
    if (curl == nullptr)
        return failed (whyNot);

    Transfer transfer (*curl);
    auto result = transfer.run (address, body, connectionTimeoutMs, timeLimitMs);

    if (transfer.failure.isNotEmpty())
        return failed (transfer.failure);

    return result;
}

#if VESK_TEST_TRUST_SEAM
void trustTestCertificateAuthority (const juce::String& pemText)
{
    const std::lock_guard<std::mutex> guard (testAuthorityLock);
    testAuthorityPem = pemText.toStdString();
}
#endif
}  // namespace tola::online
