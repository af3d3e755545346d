#pragma once

#include <juce_core/juce_core.h>

/** The blocking HTTP request that the online jobs use. */
namespace tola::online
{
/** The most a response body may hold; a longer one is a failed request. */
inline constexpr int responseBodyLimit = 64 * 1024;

/** "VESK/1.0.3 (" + the operating system's name + ")". */
juce::String userAgent();

/** Fetches an address: a POST with the body as UTF-8 data ("Content-Type: application/json")
    when the body is not empty, otherwise a GET. Up to 5 redirects are followed. Returns the
    response body, or an empty text on any failure: no connection, a status other than 200,
    an empty or oversized body, or a stop request of the calling thread. Blocks the caller;
    when it runs on a juce::Thread, that thread's stop request cancels the transfer at once. */
juce::String httpRequest (const juce::URL& address, const juce::String& body, int connectionTimeoutMs);
} // namespace tola::online
