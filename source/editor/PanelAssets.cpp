#include "editor/PanelAssets.h"

#include "editor/EmbeddedAssets.h"

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <set>

namespace kelvor::ui
{
const juce::var& uiLayout()
{
    static const juce::var layout = []
    {
        const auto asset = tola::findEmbeddedAsset ("ui_layout.json");
        return asset.exists() ? juce::JSON::parse (juce::String::fromUTF8 (asset.data, asset.size)) : juce::var();
    }();

    return layout;
}

const PanelLayout& panelLayout()
{
    static const PanelLayout layout = PanelLayout::read (uiLayout());
    return layout;
}

namespace
{
// The process-wide image store. An image is either decoded (in `images`) or claimed by the
// one thread decoding it (in `decoding`); whoever asks for a claimed image waits for it.
struct ImageStore
{
    std::mutex lock;
    std::condition_variable decoded;
    std::map<juce::String, juce::Image> images;
    std::set<juce::String> decoding;
    std::unique_ptr<juce::ThreadPool> pool; // the background decoders, made on first use
};

ImageStore& store()
{
    static ImageStore s;
    return s;
}

juce::Image decode (const juce::String& fileName)
{
    const auto asset = tola::findEmbeddedAsset (fileName);

    // Asks each of JUCE's image formats in turn whether it reads the bytes.
    if (asset.exists() && asset.size > 4)
        return juce::ImageFileFormat::loadFrom (asset.data, (size_t) asset.size);

    return {};
}
} // namespace

juce::Image panelImageNamed (const juce::String& fileName)
{
    auto& s = store();
    std::unique_lock<std::mutex> l (s.lock);

    for (;;)
    {
        if (const auto found = s.images.find (fileName); found != s.images.end())
            return found->second;

        if (s.decoding.count (fileName) == 0)
            break;

        s.decoded.wait (l);
    }

    s.decoding.insert (fileName);
    l.unlock();

    auto image = decode (fileName);

    l.lock();
    s.images.emplace (fileName, image);
    s.decoding.erase (fileName);
    s.decoded.notify_all();
    return image;
}

juce::Image panelImage (const juce::String& stem, const juce::String& extension, bool hiRes)
{
    return panelImageNamed (stem + (hiRes ? "_2x." : "_1x.") + extension);
}

void prefetchPanelImages (const std::vector<juce::String>& fileNames)
{
    auto& s = store();
    std::vector<std::pair<int, juce::String>> wanted;

    {
        const std::lock_guard<std::mutex> l (s.lock);

        for (const auto& name : fileNames)
            if (s.images.count (name) == 0 && s.decoding.count (name) == 0)
                wanted.emplace_back (tola::findEmbeddedAsset (name).size, name);

        if (wanted.empty())
            return;

        // Low priority: the images are wanted soon, but never before the host's own work.
        if (s.pool == nullptr)
            s.pool = std::make_unique<juce::ThreadPool> (juce::jlimit (1, 4, juce::SystemStats::getNumCpus() - 1), 0,
                                                         juce::Thread::Priority::low);
    }

    // The largest first, so that the longest decode does not start last.
    std::stable_sort (wanted.begin(), wanted.end(), [] (const auto& a, const auto& b) { return a.first > b.first; });

    for (const auto& w : wanted)
        s.pool->addJob ([name = w.second] { panelImageNamed (name); });
}

std::map<juce::String, juce::Image> panelImageCache()
{
    auto& s = store();
    const std::lock_guard<std::mutex> l (s.lock);
    return s.images;
}

void clearPanelImageCache()
{
    auto& s = store();

    // Jobs not started are dropped; a decode under way is finished and waited for. Nothing
    // else adds jobs meanwhile: prefetching runs on this (the message) thread too.
    if (s.pool != nullptr)
    {
        s.pool->removeAllJobs (true, 10000);
        s.pool.reset();
    }

    const std::lock_guard<std::mutex> l (s.lock);
    s.images.clear();
}
} // namespace kelvor::ui
