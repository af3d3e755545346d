#pragma once

#include <juce_core/juce_core.h>

// The declarations only: the modules do not link libcurl, they load it when a request needs it.
#include <curl/curl.h>

/** libcurl, loaded at run time by the first online request and never unloaded. A module that
    needs libcurl at load time costs every host a dozen libraries at every scan and does not load
    at all where libcurl is missing; loaded late, a missing libcurl only fails the request. */
namespace tola::online
{
/** The libcurl functions the HTTP request calls. */
struct CurlLibrary
{
    decltype (&::curl_easy_init) easyInit;
    decltype (&::curl_easy_setopt) easySetopt;
    decltype (&::curl_easy_getinfo) easyGetinfo;
    decltype (&::curl_easy_cleanup) easyCleanup;
    decltype (&::curl_easy_strerror) easyStrerror;
    decltype (&::curl_multi_init) multiInit;
    decltype (&::curl_multi_add_handle) multiAddHandle;
    decltype (&::curl_multi_remove_handle) multiRemoveHandle;
    decltype (&::curl_multi_perform) multiPerform;
    decltype (&::curl_multi_poll) multiPoll;
    decltype (&::curl_multi_wakeup) multiWakeup;
    decltype (&::curl_multi_info_read) multiInfoRead;
    decltype (&::curl_multi_cleanup) multiCleanup;
    decltype (&::curl_slist_append) slistAppend;
    decltype (&::curl_slist_free_all) slistFreeAll;
};

/** The oldest libcurl the request works with: 7.87 (CURLOPT_QUICK_EXIT, so that a name lookup
    that hangs can be left behind instead of waited for). */
inline constexpr unsigned int oldestCurlVersion = 0x075700;

/** libcurl ("libcurl.so.4"), loaded and initialised on the first call; null when it cannot be
    loaded, lacks a function or is older than oldestCurlVersion, with the reason in `whyNot`.
    Once loaded it stays loaded for the life of the process (its threads may outlive any
    module: see the request). A failed load is tried again on the next call. Any thread. */
const CurlLibrary* loadCurlLibrary (juce::String& whyNot);

/** Tests only: load libcurl under this file name instead (empty: the usual one), tried afresh at
    every call, so that a test can see a missing libcurl. Exists only in builds with tests. */
void loadCurlLibraryFromForTests (const juce::String& fileName);
}  // namespace tola::online
