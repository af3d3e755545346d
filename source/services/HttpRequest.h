#pragma once

#include <juce_core/juce_core.h>

/** The blocking HTTP request that the online jobs use. */
namespace tola::online
{
/** The most a response body may hold; a longer one is a failed request. */
inline constexpr int responseBodyLimit = 64 * 1024;

/** Redirects a request follows at most. */
inline constexpr int redirectLimit = 5;

/** "VESK/1.0.3 (" + the operating system's name + ")". */
juce::String userAgent();

/** Fetches an https address: a POST with the body as UTF-8 data ("Content-Type: application/json")
    when the body is not empty, otherwise a GET. Up to 5 redirects are followed, each only to
    another https address; nothing is ever sent in the clear. The connection must stand within
    connectionTimeoutMs and the whole request, redirects included, end within timeLimitMs.

    Returns the response body, or an empty text on any failure: an address that is not https,
    libcurl missing, no connection, a certificate that does not verify, a redirect elsewhere than
    https or past the limit, a reply without a status line, a status other than 200, a body that
    is empty, oversized or not text, the time limit (name lookups included), or a stop request of
    the job it runs in. Each failure writes one line with its reason to the log. Blocks the
    caller; on a job thread (OnlineJobs.h), stopOnlineJobs ends the transfer at once. */
juce::String httpRequest (const juce::URL& address, const juce::String& body, int connectionTimeoutMs, int timeLimitMs);

/** Tests only: requests also trust the certificate authority in this PEM text (empty: the
    system's authorities only), so that a test can serve https from a loopback server. It exists
    only in builds with tests (VESK_BUILD_TESTS); the plug-in modules that scripts/install.sh
    builds do not have it, so nothing can make them trust another authority. */
void trustTestCertificateAuthority (const juce::String& pemText);
}  // namespace tola::online
