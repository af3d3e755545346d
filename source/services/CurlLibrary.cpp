/*
 * Loads libcurl at run time with dlopen, looks up by name each function the request calls, checks
 * the version and runs global initialisation, then hands out a record of function addresses. Every
 * load runs under one mutex. In normal builds the first success is copied into a function-local
 * static optional and reused, while a failure leaves it empty so the next call tries again. In
 * test builds, a file name set through loadCurlLibraryFromForTests makes each call open that file
 * afresh.
 */
#include "services/CurlLibrary.h"

#include <dlfcn.h>

#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <vector>

namespace tola::online
{
namespace
{
    constexpr const char* curlFileName = "libcurl.so.4";

    // A function-local static, so the mutex exists before its first use whatever order statics are
    // initialised in.
    std::mutex& loadLock()
    {
        static std::mutex m;
        return m;
    }

#if VESK_TEST_LIBRARY_SEAM
    juce::String testFileName;
#endif

    template <typename Function>
    bool find (void* handle, const char* name, Function& function, juce::String& missing)
    {
        // dlsym gives null for a symbol the library lacks; the cast turns its untyped result into
        // the typed function pointer.
        function = reinterpret_cast<Function> (dlsym (handle, name));

        // Only the first missing name is kept, so the reason names one function even when several
        // are absent.
        if (function == nullptr && missing.isEmpty())
            missing = name;

        return function != nullptr;
    }

    /** A new library record, or null with the reason. */
    std::unique_ptr<CurlLibrary> open (const juce::String& fileName, juce::String& whyNot)
    {
        // Never unloaded (RTLD_NODELETE): a name lookup the request leaves behind goes on in a
        // thread of libcurl's own, which may outlive every instance and this module.
        void* handle = dlopen (fileName.toRawUTF8(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);

        if (handle == nullptr)
        {
            // dlerror may return null; the file name is reported instead.
            const auto* error = dlerror();
            whyNot = "libcurl could not be loaded (" + juce::String (error != nullptr ? error : fileName.toRawUTF8()) + ")";
            return {};
        }

        auto curl = std::make_unique<CurlLibrary>();
        // These two are needed only while opening, so they stay local rather than in the record.
        decltype (&::curl_global_init) globalInit = nullptr;
        decltype (&::curl_version_info) versionInfo = nullptr;
        juce::String missing;

        // Every lookup runs even after one fails, and the check below looks at the result once.
        find (handle, "curl_global_init", globalInit, missing);
        find (handle, "curl_version_info", versionInfo, missing);
        find (handle, "curl_easy_init", curl->easyInit, missing);
        find (handle, "curl_easy_setopt", curl->easySetopt, missing);
        find (handle, "curl_easy_getinfo", curl->easyGetinfo, missing);
        find (handle, "curl_easy_cleanup", curl->easyCleanup, missing);
        find (handle, "curl_easy_strerror", curl->easyStrerror, missing);
        find (handle, "curl_multi_init", curl->multiInit, missing);
        find (handle, "curl_multi_add_handle", curl->multiAddHandle, missing);
        find (handle, "curl_multi_remove_handle", curl->multiRemoveHandle, missing);
        find (handle, "curl_multi_perform", curl->multiPerform, missing);
        find (handle, "curl_multi_poll", curl->multiPoll, missing);
        find (handle, "curl_multi_wakeup", curl->multiWakeup, missing);
        find (handle, "curl_multi_info_read", curl->multiInfoRead, missing);
        find (handle, "curl_multi_cleanup", curl->multiCleanup, missing);
        find (handle, "curl_slist_append", curl->slistAppend, missing);
        find (handle, "curl_slist_free_all", curl->slistFreeAll, missing);

        if (missing.isNotEmpty())
        {
            whyNot = "the libcurl found (" + fileName + ") has no " + missing;
            return {};
        }

        const auto* version = versionInfo (CURLVERSION_NOW);
        // version_num packs major, minor and patch into one byte each: 7.87.0 is 0x075700, so any
        // earlier release compares lower.
        if (version == nullptr || version->version_num < oldestCurlVersion)
        {
            whyNot = "libcurl " + juce::String (version != nullptr ? version->version : "of unknown version")
                     + " is too old; 7.87 or later is needed";
            return {};
        }

        // Thread-safe in the versions accepted; the library is initialised once, here.
        if (const auto result = globalInit (CURL_GLOBAL_DEFAULT); result != CURLE_OK)
        {
            // easyStrerror was found above, so it can describe the failure code.
            whyNot = "libcurl could not be initialised (" + juce::String (curl->easyStrerror (result)) + ")";
            return {};
        }

        return curl;
    }
}  // namespace

const CurlLibrary* loadCurlLibrary (juce::String& whyNot)
{
    const std::lock_guard<std::mutex> guard (loadLock());

#if VESK_TEST_LIBRARY_SEAM
    if (testFileName.isNotEmpty())
    {
        // Each record stays in this vector for the life of the process, so pointers handed to
        // earlier tests remain valid.
        static std::vector<std::unique_ptr<CurlLibrary>> tried;
        auto library = open (testFileName, whyNot);
        return library != nullptr ? tried.emplace_back (std::move (library)).get() : nullptr;
    }
#endif

    // Function addresses only, kept in the module itself: nothing on the heap that a module
    // unloaded before the process ends would leave behind, and nothing to destroy.
    static_assert (std::is_trivially_destructible_v<std::optional<CurlLibrary>>);
    static std::optional<CurlLibrary> loaded;

    // The record is copied out of the heap one, which is freed at the end of the statement; on
    // failure whyNot already holds the reason.
    if (! loaded.has_value())
        if (const auto library = open (curlFileName, whyNot))
            loaded = *library;

    return loaded.has_value() ? &*loaded : nullptr;
}

#if VESK_TEST_LIBRARY_SEAM
void loadCurlLibraryFromForTests (const juce::String& fileName)
{
    const std::lock_guard<std::mutex> guard (loadLock());
    // Set under the same lock as loadCurlLibrary, so a load never reads the name while it is being
    // written.
    testFileName = fileName;
}
#endif
}  // namespace tola::online
