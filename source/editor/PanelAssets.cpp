#include "editor/PanelAssets.h"

#include "editor/EmbeddedAssets.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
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
/** A background decoder: it takes names off the store's queue until the queue is empty, then
    ends. Stopping one waits for the image it is decoding; JUCE's thread pool would kill a
    thread that takes longer than half a second to notice it should stop (as one may on a busy
    machine), which takes the host down with it. */
class Decoder final : public juce::Thread
{
public:
    Decoder() : juce::Thread ("VESK image decoder") {}
    ~Decoder() override { stopThread (-1); }

    void run() override;
};

// The process-wide image store. An image is either decoded (in `images`) or claimed by the
// one thread decoding it (in `decoding`); whoever asks for a claimed image waits for it.
struct ImageStore
{
    ~ImageStore() { stopDecoders(); }

    /** Drops the names not yet started and waits for the decoders to end. Message thread. */
    void stopDecoders()
    {
        {
            const std::lock_guard<std::mutex> l (lock);
            queue.clear();
        }

        for (auto& decoder : decoders)
            decoder->stopThread (-1);

        decoders.clear();
    }

    std::mutex lock;
    std::condition_variable decoded;
    std::map<juce::String, juce::Image> images;
    std::set<juce::String> decoding;
    std::deque<juce::String> queue;  // names waiting for a decoder
    int busyDecoders = 0;            // decoders that have not yet found the queue empty
    std::vector<std::unique_ptr<Decoder>> decoders;  // message thread only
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

namespace
{
void Decoder::run()
{
    auto& s = store();

    while (! threadShouldExit())
    {
        juce::String name;

        {
            const std::lock_guard<std::mutex> l (s.lock);

            if (s.queue.empty())
            {
                --s.busyDecoders;
                return;
            }

            name = s.queue.front();
            s.queue.pop_front();
        }

        panelImageNamed (name);
    }

    const std::lock_guard<std::mutex> l (s.lock);
    --s.busyDecoders;
}
} // namespace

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
            if (s.images.count (name) == 0 && s.decoding.count (name) == 0
                && std::find (s.queue.begin(), s.queue.end(), name) == s.queue.end())
                wanted.emplace_back (tola::findEmbeddedAsset (name).size, name);

        if (wanted.empty())
            return;
    }

    // The largest first, so that the longest decode does not start last.
    std::stable_sort (wanted.begin(), wanted.end(), [] (const auto& a, const auto& b) { return a.first > b.first; });

    // Decoders that have ended are let go; as many new ones start as are missing.
    s.decoders.erase (std::remove_if (s.decoders.begin(), s.decoders.end(),
                                      [] (const auto& decoder) { return ! decoder->isThreadRunning(); }),
                      s.decoders.end());

    int toStart = 0;

    {
        const std::lock_guard<std::mutex> l (s.lock);

        for (const auto& w : wanted)
            s.queue.push_back (w.second);

        const int most = juce::jlimit (1, 4, juce::SystemStats::getNumCpus() - 1);
        toStart = juce::jmax (0, juce::jmin (most - s.busyDecoders, static_cast<int> (s.queue.size())));
        s.busyDecoders += toStart;
    }

    // Low priority: the images are wanted soon, but never before the host's own work.
    for (int i = 0; i < toStart; ++i)
    {
        s.decoders.push_back (std::make_unique<Decoder>());

        if (! s.decoders.back()->startThread (juce::Thread::Priority::low))
        {
            const std::lock_guard<std::mutex> l (s.lock);
            --s.busyDecoders;
        }
    }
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

    // Names not started are dropped; a decode under way is finished and waited for. Nothing
    // else adds names meanwhile: prefetching runs on this (the message) thread too.
    s.stopDecoders();

    const std::lock_guard<std::mutex> l (s.lock);
    s.images.clear();
}
} // namespace kelvor::ui
