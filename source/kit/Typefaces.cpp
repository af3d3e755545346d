#include "Typefaces.h"

#include "BinaryData.h"
#include "FallbackTypeface.h"

#include <array>
#include <condition_variable>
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
    // Exists from a warm-up's end until JUCE shuts down (which deletes its font list with it).
    struct WarmFontSystem : juce::DeletedAtShutdown
    {
        ~WarmFontSystem() override { clearSingletonInstance(); }
        JUCE_DECLARE_SINGLETON (WarmFontSystem, false)
    };

    JUCE_IMPLEMENT_SINGLETON (WarmFontSystem)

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
        // Our faces (made once per module), then a system face: that makes JUCE's font list
        // whether or not the faces were made in an earlier life of JUCE.
        typefaceAt (0);
        juce::Typeface::createSystemTypefaceFor (juce::Font ("DejaVu Sans", 15.0f, juce::Font::plain));
    }

    void warmUpHere (WarmUpState& w, std::unique_lock<std::mutex>& l)
    {
        w.state = WarmUp::running;
        l.unlock();
        warmFontSystem();
        l.lock();
        WarmFontSystem::getInstance();
        w.state = WarmUp::none;
        w.finished.notify_all();
    }

    // On the runner: the queued warm-up, unless finishFontWarmUp took it already.
    void runQueuedWarmUp()
    {
        auto& w = warmUp();
        std::unique_lock<std::mutex> l (w.lock);

        if (w.state == WarmUp::queued)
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
        // finishFontWarmUp does); none is due once JUCE's font list was made since JUCE started.
        if (w.state != WarmUp::none || WarmFontSystem::getInstanceWithoutCreating() != nullptr)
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

    if (w.runner.joinable())
        w.runner.join();
}

void finishFontWarmUp()
{
    auto& w = warmUp();
    std::unique_lock<std::mutex> l (w.lock);

    if (w.state == WarmUp::queued)
        warmUpHere (w, l);

    w.finished.wait (l, [&w] { return w.state == WarmUp::none; });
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
