#include "services/HttpRequest.h"

#include "services/LogFile.h"

#include <curl/curl.h>

#include <cmath>
#include <mutex>
#include <string>

// libcurl directly rather than juce::WebInputStream: JUCE 7 gives no say over which protocols a
// redirect may switch to, no overall time limit and no certificate authority of our own.
namespace tola::online
{
namespace
{
    // Longest wait between two looks at the clock; a stop request wakes the wait at once.
    constexpr int pollIntervalMs = 250;

    void initialiseCurl()
    {
        // Thread-safe in libcurl 7.84 and later; the static makes it so with older ones too, as far
        // as this file goes.
        [[maybe_unused]] static const auto result = curl_global_init (CURL_GLOBAL_DEFAULT);
    }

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

    /** One request on a multi handle of its own, so that the calling thread's stop request can wake
    the wait for the network at once. */
    class Transfer final : private juce::Thread::Listener
    {
    public:
        Transfer() : easy (curl_easy_init()), multi (curl_multi_init()), thread (juce::Thread::getCurrentThread())
        {
            if (thread != nullptr)
                thread->addListener (this);
        }

        ~Transfer() override
        {
            // Removing waits for a signal that is being delivered, so the handles outlive it.
            if (thread != nullptr)
                thread->removeListener (this);

            if (multi != nullptr && easy != nullptr)
                curl_multi_remove_handle (multi, easy);

            curl_easy_cleanup (easy);
            curl_multi_cleanup (multi);
            curl_slist_free_all (headers);
        }

        Transfer (const Transfer&) = delete;
        Transfer& operator= (const Transfer&) = delete;

        /** The body, or an empty text with the reason in failure. */
        juce::String run (const juce::URL& address, const juce::String& body, int connectionTimeoutMs, int timeLimitMs)
        {
            const auto start = juce::Time::getMillisecondCounterHiRes();

            if (! address.toString (false).startsWithIgnoreCase ("https://"))
                return fail ("the address is not an https address");

            if (easy == nullptr || multi == nullptr)
                return fail ("the transfer could not be set up");

            if (timeLimitMs <= 0)
                return fail (timeLimitText (timeLimitMs));

            if (! configure (address, body, connectionTimeoutMs, timeLimitMs))
                return failure.isNotEmpty() ? juce::String() : fail ("the transfer could not be set up");

            if (curl_multi_add_handle (multi, easy) != CURLM_OK)
                return fail ("the transfer could not be set up");

            for (;;)
            {
                if (juce::Thread::currentThreadShouldExit())
                    return fail ("stopped");

                int running = 0;
                if (curl_multi_perform (multi, &running) != CURLM_OK)
                    return fail ("the transfer broke down");

                if (running == 0)
                    break;

                const auto left = (double) timeLimitMs - (juce::Time::getMillisecondCounterHiRes() - start);
                if (left <= 0.0)
                    return fail (timeLimitText (timeLimitMs));

                curl_multi_poll (multi, nullptr, 0, (int) juce::jlimit (1.0, (double) pollIntervalMs, std::ceil (left)), nullptr);
            }

            return finish (start, timeLimitMs);
        }

        juce::String failure;

    private:
        bool configure (const juce::URL& address, const juce::String& body, int connectionTimeoutMs, int timeLimitMs)
        {
            // Nothing but https, neither at the address nor at any address a redirect names.
            if (curl_easy_setopt (easy, CURLOPT_PROTOCOLS_STR, "https") != CURLE_OK
                || curl_easy_setopt (easy, CURLOPT_REDIR_PROTOCOLS_STR, "https") != CURLE_OK)
            {
                failure = "this libcurl cannot be limited to https";
                return false;
            }

            const bool post = body.isNotEmpty();
            const auto url = (post ? address.toString (false) : address.toString (true)).toStdString();

            curl_easy_setopt (easy, CURLOPT_URL, url.c_str());
            curl_easy_setopt (easy, CURLOPT_NOSIGNAL, 1L);
            curl_easy_setopt (easy, CURLOPT_FOLLOWLOCATION, 1L);
            curl_easy_setopt (easy, CURLOPT_MAXREDIRS, (long) redirectLimit);
            curl_easy_setopt (easy, CURLOPT_CONNECTTIMEOUT_MS, (long) juce::jlimit (1, timeLimitMs, connectionTimeoutMs));
            // The loop in run ends the transfer at the limit; curl's own limit is only a backstop
            // (its clock starts a little later and may fire a little early).
            curl_easy_setopt (easy, CURLOPT_TIMEOUT_MS, (long) timeLimitMs + pollIntervalMs);
            curl_easy_setopt (easy, CURLOPT_MAXFILESIZE, (long) responseBodyLimit);
            curl_easy_setopt (easy, CURLOPT_USERAGENT, userAgent().toRawUTF8());
            curl_easy_setopt (easy, CURLOPT_ERRORBUFFER, errorText);
            curl_easy_setopt (easy, CURLOPT_WRITEFUNCTION, &Transfer::received);
            curl_easy_setopt (easy, CURLOPT_WRITEDATA, this);
            curl_easy_setopt (easy, CURLOPT_NOPROGRESS, 0L);
            curl_easy_setopt (easy, CURLOPT_XFERINFOFUNCTION, &Transfer::progressed);

            if (post)
            {
                const auto data = parametersAsFormData (address) + body;
                curl_easy_setopt (easy, CURLOPT_POSTFIELDSIZE, (long) data.getNumBytesAsUTF8());
                curl_easy_setopt (easy, CURLOPT_COPYPOSTFIELDS, data.toRawUTF8());

                // "Expect:" removes curl's own Expect line, whose wait a server may never end.
                headers = curl_slist_append (headers, "Content-Type: application/json");
                headers = curl_slist_append (headers, "Expect:");
                curl_easy_setopt (easy, CURLOPT_HTTPHEADER, headers);
            }

#if VESK_TEST_TRUST_SEAM
            if (auto authority = testAuthority(); ! authority.empty())
            {
                curl_blob blob { authority.data(), authority.size(), CURL_BLOB_COPY };
                curl_easy_setopt (easy, CURLOPT_CAINFO_BLOB, &blob);
            }
#endif

            return true;
        }

        juce::String finish (double start, int timeLimitMs)
        {
            CURLcode result = CURLE_FAILED_INIT;
            int queued = 0;

            while (auto* message = curl_multi_info_read (multi, &queued))
                if (message->msg == CURLMSG_DONE && message->easy_handle == easy)
                    result = message->data.result;

            switch (result)
            {
                case CURLE_OK:
                    break;
                case CURLE_UNSUPPORTED_PROTOCOL:
                    // The address itself was https: a redirect named another scheme.
                    return fail ("a redirect to an address that is not https was refused");
                case CURLE_TOO_MANY_REDIRECTS:
                    return fail ("more than " + juce::String (redirectLimit) + " redirects");
                case CURLE_FILESIZE_EXCEEDED:
                    return fail (oversizedText());
                case CURLE_WRITE_ERROR:
                    return fail (oversized ? oversizedText() : curlText (result));
                case CURLE_ABORTED_BY_CALLBACK:
                    return fail ("stopped");
                case CURLE_OPERATION_TIMEDOUT:
                    if (juce::Time::getMillisecondCounterHiRes() - start >= timeLimitMs)
                        return fail (timeLimitText (timeLimitMs));
                    return fail (curlText (result));
                default:
                    return fail (curlText (result));
            }

            long status = 0;
            curl_easy_getinfo (easy, CURLINFO_RESPONSE_CODE, &status);

            // 0 means the transport reported no status; an answer then counts as success.
            if (status != 0 && status != 200)
                return fail ("the server answered with status " + juce::String ((int) status));

            if (answer.empty())
                return fail ("the answer was empty");

            // As readEntireStreamAsString reads it: UTF-8 unless a byte-order mark says otherwise.
            return juce::String::createStringFromData (answer.data(), (int) answer.size());
        }

        juce::String fail (const juce::String& reason)
        {
            failure = reason;
            return {};
        }

        juce::String curlText (CURLcode result) const
        {
            return errorText[0] != 0 ? juce::String (errorText) : juce::String (curl_easy_strerror (result));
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

        static int progressed (void*, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
        {
            return juce::Thread::currentThreadShouldExit() ? 1 : 0;
        }

        void exitSignalSent() override { curl_multi_wakeup (multi); }

        CURL* const easy;
        CURLM* const multi;
        juce::Thread* const thread;
        curl_slist* headers = nullptr;
        char errorText[CURL_ERROR_SIZE] = {};
        std::string answer;
        bool oversized = false;
    };
}  // namespace

juce::String userAgent()
{
    return juce::String ("VESK/") + JucePlugin_VersionString + " (" + juce::SystemStats::getOperatingSystemName() + ")";
}

juce::String httpRequest (const juce::URL& address, const juce::String& body, int connectionTimeoutMs, int timeLimitMs)
{
    initialiseCurl();

    Transfer transfer;
    auto result = transfer.run (address, body, connectionTimeoutMs, timeLimitMs);

    if (transfer.failure.isNotEmpty())
        tola::logLine ("Online request to " + address.toString (false) + " failed: " + transfer.failure);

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
