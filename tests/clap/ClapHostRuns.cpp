/*
 * Shared helpers for the tests that drive the whole module: thread names read from /proc, a polled
 * thread count, a plug-in instance wrapped with its own host, loops that do the hosts' main-thread
 * work in 5 ms rounds, a pixel check of the editor's window, and a thread that feeds audio to
 * process. An Instance must be initialised before showEditorIn can work, because gui is fetched
 * only after init succeeds. AudioThread activates in its constructor and deactivates in its
 * destructor only after its thread has been joined, so process never runs during or after
 * deactivation.
 */
#include "ClapHostRuns.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <dirent.h>
#include <fstream>

namespace vesk::test
{
// Each entry under /proc/self/task is one thread; its comm file holds the name, and getline drops
// the trailing newline. An unreadable comm still adds an empty name, so the count of names matches
// the count of entries.
std::vector<std::string> threadNames()
{
    std::vector<std::string> names;
    if (auto* dir = opendir ("/proc/self/task"))
    {
        while (auto* entry = readdir (dir))
        {
            // Skips "." and "..", which are not threads.
            if (entry->d_name[0] == '.')
                continue;
            std::ifstream comm (std::string ("/proc/self/task/") + entry->d_name + "/comm");
            std::string name;
            std::getline (comm, name);
            names.push_back (name);
        }
        closedir (dir);
    }

#if defined(__SANITIZE_THREAD__)
    // The first entry is taken as the main thread. Only the first later entry with the same name
    // is removed, and only once.
    if (const auto helper = std::find (names.begin() + 1, names.end(), names.front()); helper != names.end())
        names.erase (helper);
#endif
    return names;
}

// Counts at once, then again every 5 ms for up to 1000 tries (about 5 s), stopping as soon as the
// count equals expected. If it never matches, the last count is returned, not expected.
int countThreadsNamed (const std::string& name, int expected)
{
    const auto count = [&name]
    {
        int n = 0;
        for (const auto& t : threadNames())
            n += t == name ? 1 : 0;
        return n;
    };

    // The count that matched is the answer: a thread the counted one starts carries its name
    // until it names itself, so a second look can see one more for a moment.
    auto n = count();
    for (int i = 0; i < 1000 && n != expected; ++i)
    {
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
        n = count();
    }

    return n;
}

// The host is declared before plugin, so it is built first and host.get() is valid when
// create_plugin is called. If create_plugin returns null, initialised stays false and gui stays
// null.
Instance::Instance (const clap_plugin_factory_t& factory, const TestHost::Options& options)
    : host (options), plugin (factory.create_plugin (&factory, host.get(), veskId))
{
    if (plugin)
        initialised = plugin.init();
    if (initialised)
        gui = plugin.extension<clap_plugin_gui_t> (CLAP_EXT_GUI);
}

void Instance::serviceHost() const
{
    host.fireTimers (plugin.get());
    host.serviceFds (plugin.get());
}

bool Instance::showEditorIn (const X11Window& parent) const
{
    const auto* p = plugin.get();
    clap_window_t window { CLAP_WINDOW_API_X11, {} };
    window.x11 = parent.id();
    return gui != nullptr && gui->create (p, CLAP_WINDOW_API_X11, false) && gui->set_parent (p, &window) && gui->show (p);
}

// Each round serves every instance once, checks done, then sleeps 5 ms. At the deadline, done is
// checked once more without another round of service.
bool runHostsUntil (std::initializer_list<const Instance*> instances, const std::function<bool()>& done)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (20);
    while (std::chrono::steady_clock::now() < deadline)
    {
        for (const auto* instance : instances)
            instance->serviceHost();
        if (done())
            return true;
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    }
    return done();
}

// Does nothing if milliseconds is zero or negative.
void runHostsFor (std::initializer_list<const Instance*> instances, int milliseconds)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (milliseconds);
    while (std::chrono::steady_clock::now() < end)
    {
        for (const auto* instance : instances)
            instance->serviceHost();
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    }
}

namespace
{
    // Dark means red, green and blue are each below 12; the alpha byte is ignored. For example,
    // 0xff0a0b0c is dark, while 0xff0c0000 is not.
    bool isDark (std::uint32_t argb) { return ((argb >> 16) & 0xff) < 12 && ((argb >> 8) & 0xff) < 12 && (argb & 0xff) < 12; }
}  // namespace

// The grid starts at (3,3) with a step of 7 and is clipped to both the requested and the captured
// size. For a 1000×369 area this gives 143 columns (x = 3 … 997) and 53 rows, so 7579 samples. An
// empty capture yields 0.
double drawnShare (const X11Window& window, int width, int height)
{
    int w = 0, h = 0;
    const auto pixels = window.capture (w, h);
    if (pixels.empty())
        return 0.0;

    int drawn = 0, total = 0;
    for (int y = 3; y < std::min (height, h); y += 7)
        for (int x = 3; x < std::min (width, w); x += 7, ++total)
            drawn += isDark (pixels[(size_t) (y * w + x)]) ? 0 : 1;

    return total > 0 ? (double) drawn / total : 0.0;
}

// True when more than 97% of the samples are lit.
bool editorDrawn (const X11Window& window, std::uint32_t width, std::uint32_t height)
{
    return drawnShare (window, (int) width, (int) height) > 0.97;
}

AudioThread::AudioThread (PluginInstance& instanceToUse) : instance (instanceToUse)
{
    started = instance.activate (48000.0, 1, 512);
    thread = std::thread (
        [this]
        {
            // Any failure to activate or to start processing only sets failed; the loop still runs
            // until stop is set.
            ProcessAudio audio ({ 2, 2 }, { 2 }, 512);
            if (! started || ! instance.startProcessing())
                failed = true;
            for (unsigned n = 0; ! stop.load(); ++n)
            {
                for (std::size_t ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < 256; ++i)
                        audio.input (0, ch)[i] = 0.25f * std::sin (0.05f * (float) (n * 256 + (unsigned) i) + (float) ch);
                // Blocks of 256 frames stay within the 512 maximum given to activate.
                auto process = audio.makeProcess (256, nullptr, nullptr);
                if (instance.process (process) != CLAP_PROCESS_CONTINUE)
                    failed = true;
                ++blocks;
                std::this_thread::sleep_for (std::chrono::milliseconds (1));
            }
        });
}

AudioThread::~AudioThread()
{
    // stop must be set before join, or the loop never ends.
    stop = true;
    thread.join();
    instance.deactivate();
}
}  // namespace vesk::test
