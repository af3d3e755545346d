#include "editor/PanelAssets.h"

#include "kit/BandedPng.h"
#include "editor/EmbeddedAssets.h"
#include "kit/ImageMemory.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <deque>
#include <optional>
#include <pthread.h>
#include <set>
#include <thread>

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
    // A film strip stored as a banded PNG, decoded band by band into one image. Held by shared
    // pointer, so that a thread decoding a band keeps it alive through a cache clear.
    struct Strip
    {
        enum State : char
        {
            pending,
            decoding,
            done
        };

        tola::BandedPng png;
        juce::Image image;
        juce::uint8* pixels = nullptr;
        int lineStride = 0;
        std::vector<State> bands;
        int decoded = 0;

        // Decodes a band into its rows, their memory mapped in one step first.
        void decode (int band)
        {
            const auto rows = png.rowsOf (band);
            auto* first = pixels + (size_t) rows.getStart() * (size_t) lineStride;
            tola::imagememory::populate (first, (size_t) rows.getLength() * (size_t) lineStride);
            png.decodeBand (band, pixels, lineStride);
        }
    };

    // On a background decoder: its pool's stop request.
    thread_local const std::atomic<bool>* decoderStop = nullptr;

    // Whether the calling thread is a background decoder whose pool is stopping: it then decodes
    // nothing more than the band or image under way, and waits for no other image.
    bool decoderAskedToStop() { return decoderStop != nullptr && decoderStop->load(); }

    // The background decoders: a few threads taking jobs in order. Stopping drops the jobs not
    // started and waits for those under way, which each end within one step (a band of a film
    // strip, a whole image, or the painting of a made image, never the images it waits for): a
    // thread is never killed, since a host may unload the module right after the last instance
    // goes.
    class Workers
    {
    public:
        explicit Workers (int count)
        {
            // Named at once: until a thread names itself it carries its maker's name, which
            // may be a host's thread or the module's message thread.
            for (int i = 0; i < count; ++i)
            {
                threads.emplace_back ([this] { run(); });
                pthread_setname_np (threads.back().native_handle(), threadName);
            }
        }

        ~Workers()
        {
            stopRequested.store (true);

            {
                const std::lock_guard<std::mutex> l (lock);
                stopping = true;
                jobs.clear();
            }

            wake.notify_all();

            for (auto& t : threads)
                t.join();
        }

        void add (std::function<void()> job, bool first = false)
        {
            {
                const std::lock_guard<std::mutex> l (lock);

                if (first)
                    jobs.push_front (std::move (job));
                else
                    jobs.push_back (std::move (job));
            }

            wake.notify_one();
        }

    private:
        void run()
        {
            decoderStop = &stopRequested;

            for (;;)
            {
                std::function<void()> job;
                {
                    std::unique_lock<std::mutex> l (lock);
                    wake.wait (l, [this] { return stopping || ! jobs.empty(); });

                    if (stopping)
                        return;

                    job = std::move (jobs.front());
                    jobs.pop_front();
                }

                job();
            }
        }

        std::mutex lock;
        std::condition_variable wake;
        std::deque<std::function<void()>> jobs;
        bool stopping = false;
        std::atomic<bool> stopRequested { false };  // also read without the lock, inside a job
        std::vector<std::thread> threads;
        static constexpr const char* threadName = "VESK images";
    };

    // One piece of background work: a whole image (band -1) or one band of a strip.
    struct Task
    {
        juce::String name;
        int band = -1;
    };

    // The process-wide image store. A whole image is either decoded (in `images`) or claimed by
    // the one thread decoding it (in `decoding`); a film strip is in `strips` until all its bands
    // are decoded, each band pending, claimed or done. Whoever needs something claimed waits for it.
    struct ImageStore
    {
        std::mutex lock;
        std::condition_variable progress;
        std::map<juce::String, juce::Image> images;
        std::set<juce::String> decoding;
        std::map<juce::String, std::shared_ptr<Strip>> strips;
        std::deque<Task> queue;                    // background work, the front first
        std::set<juce::String> queued;             // whole images in the queue
        std::map<juce::String, juce::Image> made;  // images made from panel images, by key
        std::vector<juce::String> madeOrder;       // their keys, the most recently asked for last
        std::map<juce::String, bool> making;       // keys queued (false) or being made (true)
        std::unique_ptr<Workers> pool;             // the background decoders, made on first use
        std::mutex waitLock;                       // guards the two below (the store's lock may be held or not)
        double longestWait = 0.0;
        juce::String longestWaitFor;
    };

    ImageStore& store()
    {
        static ImageStore s;
        return s;
    }

    // A test's hold on the background decoders (setDecoderHold), guarded by its own lock.
    struct DecoderHold
    {
        std::mutex lock;
        std::function<void (const juce::String&)> hold;
    };

    DecoderHold& decoderHold()
    {
        static DecoderHold h;
        return h;
    }

    // Called by a background decoder, without the store's lock, about to work on `name`.
    void passDecoderHold (const juce::String& name)
    {
        auto& h = decoderHold();
        std::function<void (const juce::String&)> hold;
        {
            const std::lock_guard<std::mutex> l (h.lock);
            hold = h.hold;
        }

        if (hold != nullptr)
            hold (name);
    }

    juce::Image decode (const juce::String& fileName)
    {
        const auto asset = tola::findEmbeddedAsset (fileName);

        // Asks each of JUCE's image formats in turn whether it reads the bytes.
        if (asset.exists() && asset.size > 4)
            return juce::ImageFileFormat::loadFrom (asset.data, (size_t) asset.size);

        return {};
    }

    // The strip of that name, made (its image allocated, every band pending) when the asset is a
    // banded PNG seen for the first time; null for anything else. Called with the lock held.
    std::shared_ptr<Strip> findOrMakeStrip (ImageStore& s, const juce::String& name, bool& made)
    {
        made = false;

        if (const auto found = s.strips.find (name); found != s.strips.end())
            return found->second;

        if (s.images.count (name) != 0 || s.decoding.count (name) != 0 || ! name.endsWith (".png"))
            return {};

        const auto asset = tola::findEmbeddedAsset (name);
        auto png = asset.exists() ? tola::BandedPng::parse (asset.data, (size_t) asset.size) : std::nullopt;

        if (! png)
            return {};

        auto strip = std::make_shared<Strip>();
        strip->png = std::move (*png);
        strip->image = strip->png.createImage();
        const juce::Image::BitmapData data (strip->image, juce::Image::BitmapData::writeOnly);
        strip->pixels = data.data;
        strip->lineStride = data.lineStride;
        tola::imagememory::adviseHugePages (strip->pixels, (size_t) data.lineStride * (size_t) strip->png.height);
        strip->bands.assign ((size_t) strip->png.numBands(), Strip::pending);
        s.strips.emplace (name, strip);
        made = true;
        return strip;
    }

    // Marks a band decoded; a strip whose last band is done becomes an ordinary cached image.
    // Called with the lock held.
    void finishBand (ImageStore& s, const juce::String& name, Strip& strip, int band)
    {
        strip.bands[(size_t) band] = Strip::done;

        if (++strip.decoded == strip.png.numBands())
        {
            if (const auto found = s.strips.find (name); found != s.strips.end() && found->second.get() == &strip)
            {
                s.images.emplace (name, strip.image);
                s.strips.erase (found);
            }
        }

        s.progress.notify_all();
    }

    // The pixels of these bands (all of them when `bands` is empty) decoded on the calling thread
    // or waited for, whichever comes first for each. Returns the strip's image.
    juce::Image decodeBands (ImageStore& s, std::unique_lock<std::mutex>& l, const juce::String& name,
                             std::shared_ptr<Strip> strip, juce::Range<int> bands)
    {
        if (bands.isEmpty())
            bands = { 0, strip->png.numBands() };

        for (;;)
        {
            std::vector<int> claimed;
            bool waiting = false;

            for (int b = bands.getStart(); b < bands.getEnd(); ++b)
            {
                if (strip->bands[(size_t) b] == Strip::pending)
                {
                    strip->bands[(size_t) b] = Strip::decoding;
                    claimed.push_back (b);
                }
                else if (strip->bands[(size_t) b] == Strip::decoding)
                {
                    waiting = true;
                }
            }

            if (! claimed.empty())
            {
                l.unlock();
                size_t decoded = 0;
                for (; decoded < claimed.size() && ! decoderAskedToStop(); ++decoded)
                    strip->decode (claimed[decoded]);
                l.lock();

                for (size_t i = 0; i < claimed.size(); ++i)
                {
                    if (i < decoded)
                        finishBand (s, name, *strip, claimed[i]);
                    else
                        strip->bands[(size_t) claimed[i]] = Strip::pending;  // for whoever still wants it
                }

                if (decoded < claimed.size())
                {
                    s.progress.notify_all();
                    return {};
                }
            }
            else if (waiting)
            {
                s.progress.wait (l);
            }
            else
            {
                return strip->image;
            }
        }
    }

    // Queues the background decoding of an image (all bands of a strip, or the whole image)
    // unless it is known already. Called with the lock held; returns the number of tasks queued.
    int queueImage (ImageStore& s, const juce::String& name)
    {
        bool made = false;

        if (const auto strip = findOrMakeStrip (s, name, made))
        {
            if (! made)
                return 0;

            for (int b = 0; b < strip->png.numBands(); ++b)
                s.queue.push_back ({ name, b });

            return strip->png.numBands();
        }

        if (s.images.count (name) != 0 || s.decoding.count (name) != 0 || ! s.queued.insert (name).second)
            return 0;

        // Whole images go before the strips' bands: the first paint needs every one of them.
        auto firstBand = std::find_if (s.queue.begin(), s.queue.end(), [] (const Task& t) { return t.band >= 0; });
        s.queue.insert (firstBand, { name, -1 });
        return 1;
    }

    void runNextTask();

    // The background decoders, made on first use. Called with the lock held.
    Workers& pool (ImageStore& s)
    {
        if (s.pool == nullptr)
            s.pool = std::make_unique<Workers> (imageDecoderCount());

        return *s.pool;
    }

    // Adds that many background jobs, each of which runs the task at the front of the queue.
    // Called with the lock held.
    void addJobs (ImageStore& s, int count)
    {
        if (count <= 0)
            return;

        for (int i = 0; i < count; ++i)
            pool (s).add ([] { runNextTask(); });
    }

    void runNextTask()
    {
        auto& s = store();
        std::unique_lock<std::mutex> l (s.lock);

        while (! s.queue.empty())
        {
            const auto task = s.queue.front();
            s.queue.pop_front();

            if (task.band < 0)
            {
                s.queued.erase (task.name);

                if (s.images.count (task.name) != 0 || s.decoding.count (task.name) != 0)
                    continue;

                s.decoding.insert (task.name);
                l.unlock();
                passDecoderHold (task.name);
                auto image = decode (task.name);
                l.lock();
                s.images.emplace (task.name, image);
                s.decoding.erase (task.name);
                s.progress.notify_all();
                return;
            }

            const auto found = s.strips.find (task.name);

            if (found == s.strips.end() || found->second->bands[(size_t) task.band] != Strip::pending)
                continue;

            const auto strip = found->second;
            strip->bands[(size_t) task.band] = Strip::decoding;
            l.unlock();
            passDecoderHold (task.name);
            strip->decode (task.band);
            l.lock();
            finishBand (s, task.name, *strip, task.band);
            return;
        }
    }

    // Claims a whole image nobody is decoding, decodes it on this thread, keeps it and wakes
    // whoever waits for it. Called with the lock held (released while decoding).
    juce::Image claimAndDecode (ImageStore& s, std::unique_lock<std::mutex>& l, const juce::String& name)
    {
        s.decoding.insert (name);
        l.unlock();
        auto image = decode (name);
        l.lock();
        s.images.emplace (name, image);
        s.decoding.erase (name);
        s.progress.notify_all();
        return image;
    }

    // Times a wait of the message thread for an image, for longestImageWait.
    struct WaitTimer
    {
        explicit WaitTimer (const juce::String& whatFor) : what (whatFor) {}

        ~WaitTimer()
        {
            const auto* mm = juce::MessageManager::getInstanceWithoutCreating();

            if (mm == nullptr || ! mm->isThisTheMessageThread())
                return;

            const auto ms = juce::Time::getMillisecondCounterHiRes() - start;
            auto& s = store();
            const std::lock_guard<std::mutex> l (s.waitLock);

            if (ms > s.longestWait)
            {
                s.longestWait = ms;
                s.longestWaitFor = what;
            }
        }

        const juce::String what;
        const double start = juce::Time::getMillisecondCounterHiRes();
    };

    // The image of that name decoded, the rows of `bands` only for a film strip (all of it for an
    // empty range), decoding on this thread what nobody decodes yet and waiting for the rest.
    juce::Image fetch (const juce::String& fileName, std::optional<std::pair<int, int>> frameOfFrames)
    {
        auto& s = store();
        std::unique_lock<std::mutex> l (s.lock);

        if (const auto found = s.images.find (fileName); found != s.images.end())
            return found->second;

        const WaitTimer timer (fileName);

        for (;;)
        {
            if (const auto found = s.images.find (fileName); found != s.images.end())
                return found->second;

            // A made image under way on a stopping decoder goes without: it is dropped anyway.
            if (decoderAskedToStop())
                return {};

            bool made = false;

            if (auto strip = findOrMakeStrip (s, fileName, made))
            {
                // Whatever this caller does not need now decodes in the background.
                if (made)
                {
                    for (int b = 0; b < strip->png.numBands(); ++b)
                        s.queue.push_back ({ fileName, b });

                    addJobs (s, strip->png.numBands());
                }

                juce::Range<int> bands;

                if (frameOfFrames)
                {
                    const auto [frame, frames] = *frameOfFrames;
                    const auto h = strip->png.height / juce::jmax (1, frames);
                    bands = strip->png.bandsCovering (h * frame, h);

                    if (bands.isEmpty())
                        return strip->image;
                }

                return decodeBands (s, l, fileName, std::move (strip), bands);
            }

            if (s.decoding.count (fileName) == 0)
                break;

            s.progress.wait (l);
        }

        return claimAndDecode (s, l, fileName);
    }

    // The rows of a frame of a strip `height` rows high cut into `frames` frames.
    juce::Range<int> frameRows (int height, int frame, int frames)
    {
        const auto h = height / juce::jmax (1, frames);
        return { h * frame, h * frame + h };
    }

    juce::Image clipFrame (const juce::Image& strip, int frame, int frames)
    {
        const auto rows = frameRows (strip.getHeight(), frame, frames);

        if (! strip.isValid() || rows.isEmpty())
            return {};

        return strip.getClippedImage ({ 0, rows.getStart(), strip.getWidth(), rows.getLength() });
    }

    // The frame when its rows are decoded, else nothing. Called with the lock held.
    std::optional<juce::Image> decodedFrame (ImageStore& s, const juce::String& name, int frame, int frames)
    {
        if (const auto found = s.images.find (name); found != s.images.end())
            return clipFrame (found->second, frame, frames);

        const auto found = s.strips.find (name);

        if (found == s.strips.end())
            return std::nullopt;

        const auto& strip = *found->second;
        const auto rows = frameRows (strip.png.height, frame, frames);
        const auto bands = strip.png.bandsCovering (rows.getStart(), rows.getLength());

        for (int b = bands.getStart(); b < bands.getEnd(); ++b)
            if (strip.bands[(size_t) b] != Strip::done)
                return std::nullopt;

        return clipFrame (strip.image, frame, frames);
    }

    // A whole image, decoded here unless it is decoded already: claimed, and so kept, when no
    // other thread is on it; else decoded once more for this caller alone. Never waits. Called
    // with the lock held (released while decoding).
    juce::Image decodeWithoutWaiting (ImageStore& s, std::unique_lock<std::mutex>& l, const juce::String& name)
    {
        if (const auto found = s.images.find (name); found != s.images.end())
            return found->second;

        if (s.decoding.count (name) != 0)
        {
            l.unlock();
            auto image = decode (name);
            l.lock();
            return image;
        }

        return claimAndDecode (s, l, name);
    }

    // A frame of a film strip decoded here unless it is decoded already: its bands claimed and
    // decoded into the strip when no other thread is on any of them; else decoded once more
    // into an image of their rows alone. Never waits. Called with the lock held.
    juce::Image decodeFrameWithoutWaiting (ImageStore& s, std::unique_lock<std::mutex>& l, const juce::String& name, int frame,
                                           int frames)
    {
        if (auto decoded = decodedFrame (s, name, frame, frames))
            return *decoded;

        bool made = false;
        const auto strip = findOrMakeStrip (s, name, made);

        if (strip == nullptr)  // not stored in bands: the whole image
            return clipFrame (decodeWithoutWaiting (s, l, name), frame, frames);

        const auto rows = frameRows (strip->png.height, frame, frames);
        const auto bands = strip->png.bandsCovering (rows.getStart(), rows.getLength());

        if (bands.isEmpty())
            return {};

        const bool taken = std::any_of (strip->bands.begin() + bands.getStart(), strip->bands.begin() + bands.getEnd(),
                                        [] (Strip::State b) { return b == Strip::decoding; });

        if (taken)
        {
            const auto firstRow = strip->png.rowsOf (bands.getStart()).getStart();
            const auto lastRow = strip->png.rowsOf (bands.getEnd() - 1).getEnd();
            l.unlock();
            juce::Image own (strip->image.getFormat(), strip->png.width, lastRow - firstRow, false, juce::SoftwareImageType());
            {
                const juce::Image::BitmapData data (own, juce::Image::BitmapData::writeOnly);

                for (int b = bands.getStart(); b < bands.getEnd(); ++b)
                    strip->png.decodeBand (b, data.data, data.lineStride, firstRow);
            }
            l.lock();
            return own.getClippedImage ({ 0, rows.getStart() - firstRow, own.getWidth(), rows.getLength() });
        }

        return clipFrame (decodeBands (s, l, name, strip, bands), frame, frames);
    }

    constexpr size_t madeImagesKept = 3;

    // Keeps a made image, forgetting the least recently asked for beyond the few kept. Called with
    // the lock held.
    void keepMade (ImageStore& s, const juce::String& key, const juce::Image& image)
    {
        s.made[key] = image;
        s.madeOrder.erase (std::remove (s.madeOrder.begin(), s.madeOrder.end(), key), s.madeOrder.end());
        s.madeOrder.push_back (key);

        while (s.madeOrder.size() > madeImagesKept)
        {
            s.made.erase (s.madeOrder.front());
            s.madeOrder.erase (s.madeOrder.begin());
        }
    }

    // Claims a made image nobody is making, makes it on this thread, keeps it and wakes whoever
    // waits for it. Called with the lock held (released while making).
    juce::Image claimAndMake (ImageStore& s, std::unique_lock<std::mutex>& l, const juce::String& key,
                              const std::function<juce::Image()>& make)
    {
        s.making[key] = true;
        l.unlock();
        auto image = make();
        l.lock();
        s.making.erase (key);
        keepMade (s, key, image);
        s.progress.notify_all();
        return image;
    }

    juce::String fileNameOf (const juce::String& stem, const juce::String& extension, bool hiRes)
    {
        return stem + (hiRes ? "_2x." : "_1x.") + extension;
    }
}  // namespace

juce::Image panelImageNamed (const juce::String& fileName) { return fetch (fileName, std::nullopt); }

juce::Image panelImage (const juce::String& stem, const juce::String& extension, bool hiRes)
{
    return panelImageNamed (fileNameOf (stem, extension, hiRes));
}

juce::Image panelFilmStripFrame (const juce::String& stem, bool hiRes, int frame, int frames)
{
    frames = juce::jmax (1, frames);

    if (frame < 0 || frame >= frames)
        return {};

    const auto strip = fetch (fileNameOf (stem, "png", hiRes), std::pair { frame, frames });
    const auto h = strip.getHeight() / frames;

    if (! strip.isValid() || h <= 0)
        return {};

    return strip.getClippedImage ({ 0, h * frame, strip.getWidth(), h });
}

void prioritiseFilmStripFrames (const juce::String& stem, bool hiRes, int frames, const std::vector<int>& frameIndices)
{
    auto& s = store();
    const auto name = fileNameOf (stem, "png", hiRes);
    const std::lock_guard<std::mutex> l (s.lock);

    if (s.images.count (name) != 0)
        return;

    addJobs (s, queueImage (s, name));
    const auto found = s.strips.find (name);

    if (found == s.strips.end())
        return;

    const auto& png = found->second->png;
    const auto h = png.height / juce::jmax (1, frames);
    std::vector<Task> wanted;

    for (const auto frame : frameIndices)
    {
        const auto bands = png.bandsCovering (h * frame, h);

        for (int b = bands.getStart(); b < bands.getEnd(); ++b)
            if (found->second->bands[(size_t) b] == Strip::pending)
                wanted.push_back ({ name, b });
    }

    // Moved, not added: the jobs already queued run them.
    for (const auto& w : wanted)
    {
        const auto at =
            std::find_if (s.queue.begin(), s.queue.end(), [&w] (const Task& t) { return t.band == w.band && t.name == w.name; });
        if (at != s.queue.end())
            s.queue.erase (at);
    }

    s.queue.insert (s.queue.begin(), wanted.begin(), wanted.end());
}

juce::Image madePanelImage (const juce::String& key, const std::function<juce::Image()>& make)
{
    auto& s = store();
    std::unique_lock<std::mutex> l (s.lock);

    if (const auto found = s.made.find (key); found != s.made.end())
    {
        keepMade (s, key, found->second);  // now the most recently asked for
        return found->second;
    }

    // Being made: waited for. Queued but not started: made here, the job finds it taken.
    const WaitTimer timer (key);
    s.progress.wait (l,
                     [&]
                     {
                         const auto m = s.making.find (key);
                         return m == s.making.end() || ! m->second;
                     });

    if (const auto found = s.made.find (key); found != s.made.end())
        return found->second;

    return claimAndMake (s, l, key, make);
}

void makePanelImageInBackground (const juce::String& key, std::function<juce::Image()> make)
{
    auto& s = store();
    const std::lock_guard<std::mutex> l (s.lock);

    if (s.made.count (key) != 0 || s.making.count (key) != 0)
        return;

    s.making[key] = false;

    pool (s).add (
        [key, make = std::move (make)]
        {
            auto& st = store();
            {
                const std::lock_guard<std::mutex> lock (st.lock);
                const auto m = st.making.find (key);

                if (m == st.making.end() || m->second)
                    return;  // taken by a paint, or forgotten

                m->second = true;
            }

            passDecoderHold (key);
            auto image = decoderAskedToStop() ? juce::Image() : make();
            const std::lock_guard<std::mutex> lock (st.lock);
            st.making.erase (key);

            // Made while the decoders stop, it may lack the images it did not wait for.
            if (! decoderAskedToStop())
                keepMade (st, key, image);

            st.progress.notify_all();
        },
        true);  // before the decoding queued so far: the first paint needs it as a whole
}

void prefetchPanelImages (const std::vector<juce::String>& fileNames)
{
    auto& s = store();
    std::vector<std::pair<int, juce::String>> wanted;

    for (const auto& name : fileNames)
        wanted.emplace_back (tola::findEmbeddedAsset (name).size, name);

    // The largest first, so that the longest decode does not start last.
    std::stable_sort (wanted.begin(), wanted.end(), [] (const auto& a, const auto& b) { return a.first > b.first; });

    const std::lock_guard<std::mutex> l (s.lock);
    int tasks = 0;

    for (const auto& w : wanted)
        tasks += queueImage (s, w.second);

    addJobs (s, tasks);
}

void setDecoderHold (std::function<void (const juce::String& name)> hold)
{
    auto& h = decoderHold();
    const std::lock_guard<std::mutex> l (h.lock);
    h.hold = std::move (hold);
}

int imageDecoderCount()
{
    // One core left for the message thread, and four at most.
    return juce::jlimit (1, 4, juce::SystemStats::getNumCpus() - 1);
}

ImageWithoutWaiting panelImageWithoutWaiting (const juce::String& stem, const juce::String& extension, bool hiRes)
{
    auto& s = store();
    std::unique_lock<std::mutex> l (s.lock);

    if (hiRes)
    {
        const auto name = fileNameOf (stem, extension, true);

        if (const auto found = s.images.find (name); found != s.images.end())
            return { found->second, std::nullopt };

        addJobs (s, queueImage (s, name));
        return { decodeWithoutWaiting (s, l, fileNameOf (stem, extension, false)),
                 AwaitedImage { AwaitedImage::decodedImage, name } };
    }

    return { decodeWithoutWaiting (s, l, fileNameOf (stem, extension, false)), std::nullopt };
}

ImageWithoutWaiting panelFilmStripFrameWithoutWaiting (const juce::String& stem, bool hiRes, int frame, int frames)
{
    frames = juce::jmax (1, frames);

    if (frame < 0 || frame >= frames)
        return {};

    auto& s = store();
    std::unique_lock<std::mutex> l (s.lock);

    if (hiRes)
    {
        const auto name = fileNameOf (stem, "png", true);

        if (auto decoded = decodedFrame (s, name, frame, frames))
            return { *decoded, std::nullopt };

        addJobs (s, queueImage (s, name));
        return { decodeFrameWithoutWaiting (s, l, fileNameOf (stem, "png", false), frame, frames),
                 AwaitedImage { AwaitedImage::stripFrame, name, frame, frames } };
    }

    return { decodeFrameWithoutWaiting (s, l, fileNameOf (stem, "png", false), frame, frames), std::nullopt };
}

juce::Image madePanelImageWithoutWaiting (const juce::String& key, const std::function<juce::Image()>& make)
{
    auto& s = store();
    std::unique_lock<std::mutex> l (s.lock);

    if (const auto found = s.made.find (key); found != s.made.end())
    {
        keepMade (s, key, found->second);
        return found->second;
    }

    if (make == nullptr)
        return {};

    // Another thread making it: made once more, for this caller alone.
    if (const auto m = s.making.find (key); m != s.making.end() && m->second)
    {
        l.unlock();
        return make();
    }

    return claimAndMake (s, l, key, make);
}

bool hasLanded (const AwaitedImage& awaited)
{
    auto& s = store();
    const std::lock_guard<std::mutex> l (s.lock);

    switch (awaited.kind)
    {
        case AwaitedImage::decodedImage:
            return s.images.count (awaited.name) != 0;
        case AwaitedImage::stripFrame:
            return decodedFrame (s, awaited.name, awaited.frame, juce::jmax (1, awaited.frames)).has_value();
        case AwaitedImage::madeImage:
            return s.made.count (awaited.name) != 0;
    }

    return false;
}

std::map<juce::String, juce::Image> panelImageCache()
{
    auto& s = store();
    const std::lock_guard<std::mutex> l (s.lock);
    auto copy = s.images;

    for (const auto& [name, strip] : s.strips)
        copy.emplace (name, strip->image);

    return copy;
}

double longestImageWait()
{
    auto& s = store();
    const std::lock_guard<std::mutex> l (s.waitLock);
    return s.longestWait;
}

juce::String longestImageWaitFor()
{
    auto& s = store();
    const std::lock_guard<std::mutex> l (s.waitLock);
    return s.longestWaitFor;
}

void resetImageWaitStatistics()
{
    auto& s = store();
    const std::lock_guard<std::mutex> l (s.waitLock);
    s.longestWait = 0.0;
    s.longestWaitFor = {};
}

void clearPanelImageCache()
{
    auto& s = store();

    {
        const std::lock_guard<std::mutex> l (s.lock);
        s.queue.clear();
        s.queued.clear();
    }

    // Jobs not started are dropped; a decode under way is finished and waited for. Nothing
    // else adds jobs meanwhile: prefetching runs on this (the message) thread too.
    s.pool.reset();

    const std::lock_guard<std::mutex> l (s.lock);
    s.images.clear();
    s.strips.clear();
    s.made.clear();
    s.madeOrder.clear();

    // A made image whose job was dropped before it started is made by whoever asks next.
    s.making.clear();
    s.progress.notify_all();
}
}  // namespace kelvor::ui
