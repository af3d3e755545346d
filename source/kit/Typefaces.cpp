#include "Typefaces.h"

#include "BinaryData.h"
#include "FallbackTypeface.h"

#include <array>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <pthread.h>
#include <thread>

namespace tola
{
namespace
{
    struct FontFile
    {
        const char* data = nullptr;
        int size = 0;
    };

    FontFile fontFileNamed (const juce::String& fileName)
    {
        for (int i = 0; i < BinaryData::namedResourceListSizeFonts; ++i)
        {
            const auto* resourceName = BinaryData::namedResourceListFonts[i];
            const auto* original = BinaryData::getNamedResourceOriginalFilenameFonts (resourceName);

            if (original == nullptr || fileName != juce::String::fromUTF8 (original))
                continue;

            FontFile file;
            file.data = BinaryData::getNamedResourceFonts (resourceName, file.size);
            return file.data != nullptr && file.size > 0 ? file : FontFile {};
        }

        return {};
    }

    /** An embedded face that draws the characters it lacks from installed faces. */
    juce::Typeface::Ptr faceWithFallback (const juce::String& fileName)
    {
        const auto file = fontFileNamed (fileName);
        return withFallback (typefaceFromBinaryData (fileName), file.data, (size_t) file.size);
    }
}  // namespace

juce::Typeface::Ptr typefaceFromBinaryData (const juce::String& fileName)
{
    if (const auto file = fontFileNamed (fileName); file.data != nullptr)
        return juce::Typeface::createSystemTypefaceFor (file.data, (size_t) file.size);

    return {};
}

namespace
{
    // JUCE's font list is built by opening every font file, once per JUCE life. On the warm-up's
    // own thread, once it is asked to stop, the files not opened yet are refused (the scan then
    // only walks the rest of the folders) and their folders noted; the next warm-up scans those
    // folders into the list, so that it is whole again before an editor uses it.
    struct SkippedFonts
    {
        std::mutex lock;
        juce::StringArray folders;
        std::function<void (const juce::String&, bool)> hold;  // a test's
    };

    SkippedFonts& skippedFonts()
    {
        static SkippedFonts s;
        return s;
    }

    thread_local bool onWarmUpThread = false;  // the runner: it can be asked to stop
    thread_local bool warmingUp = false;       // any thread, while it runs a warm-up
    thread_local bool scanning = false;        // ...inside JUCE's scan, which passes over a file it cannot open
    std::atomic<bool> warmUpStopRequested { false };

    bool stopRequestedHere() { return onWarmUpThread && warmUpStopRequested.load(); }

    // JUCE's scan of font folders, where a refused file is passed over (anywhere else, JUCE 7
    // takes a face it could not open for one it has).
    template <typename Scan>
    void scanFonts (Scan&& scan)
    {
        scanning = true;
        scan();
        scanning = false;
    }

    juce::StringArray takeSkippedFolders()
    {
        auto& skipped = skippedFonts();
        const std::lock_guard<std::mutex> l (skipped.lock);
        return std::exchange (skipped.folders, {});
    }

    bool anyFontSkipped()
    {
        auto& skipped = skippedFonts();
        const std::lock_guard<std::mutex> l (skipped.lock);
        return ! skipped.folders.isEmpty();
    }

    // Exists from a warm-up's end until JUCE shuts down (which deletes its font list with it).
    struct WarmFontSystem : juce::DeletedAtShutdown
    {
        ~WarmFontSystem() override
        {
            takeSkippedFolders();  // the list they were missing from goes too
            clearSingletonInstance();
        }

        bool complete = false;  // no font file a stopped warm-up skipped is missing from the list

        JUCE_DECLARE_SINGLETON (WarmFontSystem, false)
    };

    JUCE_IMPLEMENT_SINGLETON (WarmFontSystem)

    bool warmUpIsDue()
    {
        const auto* warm = WarmFontSystem::getInstanceWithoutCreating();
        return warm == nullptr || ! warm->complete;
    }

    enum class WarmUp
    {
        none,
        queued,
        running
    };

    struct WarmUpState
    {
        std::mutex lock;
        std::condition_variable finished;
        WarmUp state = WarmUp::none;

        // The thread startFontWarmUp made last, until stopFontWarmUp joins it. Its lock is taken
        // before the one above, and never by the thread itself.
        std::mutex runnerLock;
        std::thread runner;

        // A program that never stopped it (a tool, a test) still ends cleanly.
        ~WarmUpState()
        {
            if (runner.joinable())
                runner.join();
        }
    };

    WarmUpState& warmUp()
    {
        static WarmUpState s;
        return s;
    }

    void warmFontSystem()
    {
        // JUCE's font list, made by its first use in this life of JUCE; then what a stopped
        // warm-up left out of it (a file of such a folder that was scanned before the stop is
        // listed twice, which changes no lookup).
        scanFonts ([] { juce::Font::findAllTypefaceNames(); });

        for (const auto& folder : takeSkippedFolders())
            scanFonts ([&folder] { juce::Typeface::scanFolderForFonts (juce::File (folder)); });

        if (stopRequestedHere())
            return;

        // Our faces (made once per module) and a system face, read once before an editor needs them.
        typefaceAt (0);
        juce::Typeface::createSystemTypefaceFor (juce::Font ("DejaVu Sans", 15.0f, juce::Font::plain));
    }

    void warmUpHere (WarmUpState& w, std::unique_lock<std::mutex>& l)
    {
        w.state = WarmUp::running;
        l.unlock();
        warmingUp = true;
        warmFontSystem();
        warmingUp = false;
        l.lock();
        WarmFontSystem::getInstance()->complete = ! anyFontSkipped();
        w.state = WarmUp::none;
        w.finished.notify_all();
    }

    // On the runner: the queued warm-up, unless finishFontWarmUp took it already, or a stop came
    // first (it is then still due).
    void runQueuedWarmUp()
    {
        onWarmUpThread = true;
        auto& w = warmUp();
        std::unique_lock<std::mutex> l (w.lock);

        if (w.state != WarmUp::queued)
            return;

        if (warmUpStopRequested.load())
        {
            w.state = WarmUp::none;
            w.finished.notify_all();
            return;
        }

        warmUpHere (w, l);
    }
}  // namespace

void startFontWarmUp()
{
    auto& w = warmUp();
    const std::lock_guard<std::mutex> r (w.runnerLock);

    {
        const std::lock_guard<std::mutex> l (w.lock);

        // A warm-up queued or under way is the one a runner already started takes (or
        // finishFontWarmUp does); none is due once JUCE's font list was made whole since JUCE
        // started.
        if (w.state != WarmUp::none || ! warmUpIsDue())
            return;

        // Queued at once, so that an editor's finishFontWarmUp meanwhile waits for it.
        w.state = WarmUp::queued;
    }

    // The runner of an earlier warm-up is done with it, or leaving (it may take this one).
    if (w.runner.joinable())
        w.runner.join();

    // Named at once: until a thread names itself it carries its maker's name (a host's thread).
    w.runner = std::thread (&runQueuedWarmUp);
    pthread_setname_np (w.runner.native_handle(), "font warm-up");
}

void stopFontWarmUp()
{
    auto& w = warmUp();
    const std::lock_guard<std::mutex> r (w.runnerLock);

    if (! w.runner.joinable())
        return;

    // Ends within the font file being opened: the rest are skipped (see SkippedFonts).
    warmUpStopRequested.store (true);
    w.runner.join();
    warmUpStopRequested.store (false);
}

void finishFontWarmUp()
{
    auto& w = warmUp();
    std::unique_lock<std::mutex> l (w.lock);
    w.finished.wait (l, [&w] { return w.state != WarmUp::running; });

    // Queued, or cut short by a stop: done here.
    if (w.state == WarmUp::queued || warmUpIsDue())
        warmUpHere (w, l);
}

void setFontFileHold (std::function<void (const juce::String& path, bool opened)> hold)
{
    auto& skipped = skippedFonts();
    const std::lock_guard<std::mutex> l (skipped.lock);
    skipped.hold = std::move (hold);
}

juce::Typeface::Ptr typefaceAt (int index)
{
    // Function-local static: C++ makes its one-time creation thread-safe.
    static const std::array<juce::Typeface::Ptr, numTypefaces> faces {
        faceWithFallback ("BarlowCondensed-Regular.ttf"),
        faceWithFallback ("BarlowCondensed-SemiBold.ttf"),
        faceWithFallback ("BarlowCondensed-Bold.ttf"),
        faceWithFallback ("BarlowCondensed-Black.ttf"),
        faceWithFallback ("Barlow-Regular.ttf"),
        faceWithFallback ("Barlow-SemiBold.ttf"),
        faceWithFallback ("Barlow-Bold.ttf"),
    };

    return faces[(size_t) index];
}

juce::Font makeFont (int index, float size, float tracking)
{
    // JUCE 7 has no FontOptions: a font of the typeface with its point height set gives the
    // same pixel height (size * (ascent + descent) of the face) as the options would.
    auto face = typefaceAt (index);
    auto font = (face != nullptr ? juce::Font (face) : juce::Font()).withPointHeight (size);

    if (tracking == 0.0f)
        return font;

    // JUCE's extra kerning is in units of the font height; this makes it tracking * size pixels.
    const auto height = font.getHeight();

    if (height > 0.0f)
        font.setExtraKerningFactor (size * tracking / height);

    return font;
}
}  // namespace tola

// JUCE's scan opens each font file with FreeType's FT_New_Face: the module's calls come here
// (the link wraps them, source/kit/CMakeLists.txt). Only the warm-up's own thread is ever refused
// a file, inside JUCE's scan, once it is asked to stop; FreeType's types are passed through as
// they are. Not hidden:
// the linker checks the wrapped name against the libraries that call FreeType themselves
// (fontconfig); protected, so that the module's own calls always come here.
extern "C" int __real_FT_New_Face (void* library, const char* path, long faceIndex, void** face);

extern "C" __attribute__ ((visibility ("protected"))) int __wrap_FT_New_Face (void* library, const char* path, long faceIndex,
                                                                              void** face)
{
    using namespace tola;

    if (warmingUp && path != nullptr)
    {
        const auto file = juce::String::fromUTF8 (path);
        const bool refused = scanning && stopRequestedHere();
        std::function<void (const juce::String&, bool)> hold;
        {
            auto& skipped = skippedFonts();
            const std::lock_guard<std::mutex> l (skipped.lock);
            hold = skipped.hold;

            if (refused)
                skipped.folders.addIfNotAlreadyThere (juce::File (file).getParentDirectory().getFullPathName());
        }

        if (hold != nullptr)
            hold (file, ! refused);

        if (refused)
        {
            *face = nullptr;
            return 1;  // FT_Err_Cannot_Open_Resource: JUCE passes the file over
        }
    }

    return __real_FT_New_Face (library, path, faceIndex, face);
}
