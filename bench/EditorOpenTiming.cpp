// The editor's opening as a musician meets it: a fresh host process loads the built VESK.vst3
// through JUCE's VST3 hosting, makes an instance, plays audio through it and then opens its
// editor. Timed from the host's createEditor call to the first complete frame on the screen
// (the plug-in draws into an X window of its own, so the screen is read), and a second opening
// in the same process. Run by hand, with a display:
//   cmake -B build -DVESK_BUILD_BENCHMARKS=ON && cmake --build build --target vesk_editor_open
//   xvfb-run -a -s "-screen 0 2560x1440x24 -noreset" build/bench/vesk_editor_open
// Options: --scale 1,2 (editor scales), --runs 5 (fresh processes per scale, the median is
// reported), --gap 0 (ms between making the instance and opening the editor), --bundle path
// (another build's VESK.vst3, to compare two builds on one machine), --busy 6 (that many other
// cores kept busy by spinning threads while the runs go), --shots folder (the screen at the
// first frame and once settled, as PNG files: first_<scale>_<run>.png, sharp_<scale>_<run>.png).
// Besides the first frame it reports the sharp frame: from createEditor until the editor's
// pixels (a few patches away from the meters) last changed before they settled, which is when
// the 2x images a first frame at 200 % stood in for had landed. bench/first-frame.sh runs the
// whole table, quiet and busy, in one command.

#include "host/JuceVst3Host.h"
#include "support/ScreenImage.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <ctime>
#include <atomic>
#include <cstdio>
#include <thread>

namespace
{
using vesk::test::HostEditorWindow;

struct Options
{
    juce::StringArray scales { "1", "2" };
    int runs = 5;
    int gapMs = 0;
    juce::String bundle = VESK_VST3_BUNDLE;
    int busyCores = 0;
    juce::String shots;
    int run = 0;
    bool child = false;
};

Options parse (int argc, char** argv)
{
    Options o;
    for (int i = 1; i < argc; ++i)
    {
        const juce::String a (argv[i]);
        const juce::String next = i + 1 < argc ? juce::String (argv[i + 1]) : juce::String();

        if (a == "--scale")
        {
            o.scales = juce::StringArray::fromTokens (next, ",", "");
            ++i;
        }
        else if (a == "--runs")
        {
            o.runs = juce::jmax (1, next.getIntValue());
            ++i;
        }
        else if (a == "--gap")
        {
            o.gapMs = juce::jmax (0, next.getIntValue());
            ++i;
        }
        else if (a == "--bundle")
        {
            o.bundle = juce::File::getCurrentWorkingDirectory().getChildFile (next).getFullPathName();
            ++i;
        }
        else if (a == "--busy")
        {
            o.busyCores = juce::jmax (0, next.getIntValue());
            ++i;
        }
        else if (a == "--shots")
        {
            o.shots = juce::File::getCurrentWorkingDirectory().getChildFile (next).getFullPathName();
            ++i;
        }
        else if (a == "--run")
        {
            o.run = next.getIntValue();
            ++i;
        }
        else if (a == "--child")
        {
            o.child = true;
        }
    }
    return o;
}

//==============================================================================
// JUCE 7 looks these up without creating them; a bare virtual X server has none.
Display* openDisplayWithAtoms()
{
    auto* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return nullptr;

    for (const auto* name : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING", "WM_CHANGE_STATE", "WM_STATE",
                              "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_NORMAL", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN" })
        XInternAtom (display, name, False);
    XSync (display, False);
    return display;
}

/** Reads single pixels of the screen (root window), as the user would see them. */
struct ScreenProbe
{
    explicit ScreenProbe (Display* d) : display (d) {}

    uint32_t pixel (int x, int y) const
    {
        auto* image = XGetImage (display, DefaultRootWindow (display), x, y, 1, 1, AllPlanes, ZPixmap);
        if (image == nullptr)
            return 0;
        const auto p = (uint32_t) XGetPixel (image, 0, 0) & 0xFFFFFFu;
        XDestroyImage (image);
        return p;
    }

    /** A rectangle of the screen's pixels, row by row (empty when the server refused). */
    std::vector<uint32_t> area (int x, int y, int w, int h) const
    {
        std::vector<uint32_t> pixels;
        auto* image = XGetImage (display, DefaultRootWindow (display), x, y, (unsigned) w, (unsigned) h, AllPlanes, ZPixmap);
        if (image == nullptr)
            return pixels;

        for (int row = 0; row < h; ++row)
            for (int column = 0; column < w; ++column)
                pixels.push_back ((uint32_t) XGetPixel (image, column, row) & 0xFFFFFFu);

        XDestroyImage (image);
        return pixels;
    }

    Display* display;
};

/** Processes blocks on a thread of its own, in real time, with bursts that move the meters. */
struct AudioThread
{
    explicit AudioThread (juce::AudioPluginInstance& i) : instance (i)
    {
        instance.prepareToPlay (48000.0, 512);
        thread = std::thread (
            [this]
            {
                juce::AudioBuffer<float> buffer (
                    juce::jmax (instance.getTotalNumInputChannels(), instance.getTotalNumOutputChannels()), 512);
                juce::MidiBuffer midi;
                juce::Random random (1);
                auto next = std::chrono::steady_clock::now();
                for (int n = 0; ! stop.load(); ++n)
                {
                    const float level = (n % 24) < 3 ? 0.8f : 0.05f;
                    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
                        for (int s = 0; s < buffer.getNumSamples(); ++s)
                            buffer.setSample (ch, s, level * (random.nextFloat() * 2.0f - 1.0f));
                    instance.processBlock (buffer, midi);
                    next += std::chrono::microseconds (10667);
                    std::this_thread::sleep_until (next);
                }
            });
    }

    ~AudioThread()
    {
        stop = true;
        thread.join();
        instance.releaseResources();
    }

    juce::AudioPluginInstance& instance;
    std::atomic<bool> stop { false };
    std::thread thread;
};

/** The plug-in's state with its window scale replaced, in the VST3 host's wrapping. */
bool setWindowScale (juce::AudioPluginInstance& instance, double scale)
{
    juce::MemoryBlock saved;
    instance.getStateInformation (saved);
    auto host = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());
    auto* component = host != nullptr ? host->getChildByName ("IComponent") : nullptr;
    if (component == nullptr)
        return false;

    juce::MemoryBlock inner;
    if (! inner.fromBase64Encoding (component->getAllSubText()))
        return false;

    auto state = juce::AudioProcessor::getXmlFromBinary (inner.getData(), (int) inner.getSize());
    if (state == nullptr)
        return false;

    state->setAttribute ("uiSize", scale);
    juce::MemoryBlock replaced;
    juce::AudioProcessor::copyXmlToBinary (*state, replaced);
    component->deleteAllTextElements();
    component->addTextElement (replaced.toBase64Encoding());

    juce::MemoryBlock wrapped;
    juce::AudioProcessor::copyXmlToBinary (*host, wrapped);
    instance.setStateInformation (wrapped.getData(), (int) wrapped.getSize());
    return true;
}

double now() { return juce::Time::getMillisecondCounterHiRes(); }

// This thread's processor time in milliseconds: what the host's message thread itself spent,
// whatever else the machine is busy with.
double threadCpuMs()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec * 1000.0 + (double) t.tv_nsec * 1.0e-6;
}

/** The process's resident memory in MB (VmRSS). */
double residentMB()
{
    const auto status = juce::File ("/proc/self/status").loadFileAsString();
    const auto line = status.fromFirstOccurrenceOf ("VmRSS:", false, false).upToFirstOccurrenceOf ("\n", false, false);
    return line.trim().getDoubleValue() / 1024.0;
}

/** Opens the editor and waits until every probe point of it shows something but the host's
    black: the first complete frame (the plug-in paints a whole frame in one go). Returns the
    milliseconds from createEditor, and the part createEditor itself took. */
double openAndWaitForFrame (juce::AudioPluginInstance& instance, double scale, ScreenProbe& probe,
                            std::unique_ptr<juce::AudioProcessorEditor>& editor, std::unique_ptr<HostEditorWindow>& window,
                            double& createMs, double& cpuMs)
{
    const auto start = now();
    const auto cpuStart = threadCpuMs();
    editor.reset (instance.createEditorIfNeeded());
    createMs = now() - start;
    if (editor == nullptr)
        return -1.0;

    window = std::make_unique<HostEditorWindow> (*editor, HostEditorWindow::Place { {}, 0 });

    // Points of the top bar and across the panel (knobs, photograph, lamps), in editor units.
    const std::pair<float, float> points[] = { { 500, 20 },  { 60, 20 },   { 940, 20 },  { 120, 200 }, { 300, 200 },
                                               { 500, 200 }, { 700, 200 }, { 880, 200 }, { 200, 340 }, { 800, 340 } };

    for (;;)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);

        if (now() - start > 20000.0)
            return -1.0;

        if (editor->getWidth() != juce::roundToInt (1000.0 * scale))
            continue;

        bool all = true;
        for (const auto& [x, y] : points)
            all = all && probe.pixel ((int) (x * scale), (int) (y * scale)) != 0;

        if (all)
        {
            cpuMs = threadCpuMs() - cpuStart;
            return now() - start;
        }
    }
}

/** The editor's still parts on the screen: patches of the photograph, of knobs and of lamps,
    none near the meters, the status line or the pointer (editor units at 100 %: the attack and
    sustain knobs' rims, a small knob, the IN key and the photograph's print beside the logo). */
std::vector<uint32_t> stillParts (double scale, ScreenProbe& probe)
{
    const juce::Rectangle<int> patches[] = {
        { 215, 85, 24, 24 }, { 535, 85, 24, 24 }, { 735, 100, 20, 20 }, { 33, 163, 16, 16 }, { 150, 70, 30, 16 }
    };

    std::vector<uint32_t> pixels;

    for (const auto& p : patches)
    {
        const auto r = p.toFloat().transformedBy (juce::AffineTransform::scale ((float) scale)).toNearestInt();
        const auto part = probe.area (r.getX(), r.getY(), r.getWidth(), r.getHeight());
        pixels.insert (pixels.end(), part.begin(), part.end());
    }

    return pixels;
}

/** Watches the editor's still parts for `forMs` after its first frame, which showed `atFirst`,
    and returns when (ms from `start`) they last changed: the first frame's own time when they
    never did. */
double waitForSharpFrame (double scale, ScreenProbe& probe, double start, double firstFrame, std::vector<uint32_t> atFirst,
                          double forMs)
{
    std::vector<std::pair<double, std::vector<uint32_t>>> seen { { firstFrame, std::move (atFirst) } };

    while (now() - start < firstFrame + forMs)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);

        if (auto pixels = stillParts (scale, probe); seen.back().second != pixels)
            seen.emplace_back (now() - start, std::move (pixels));
    }

    return seen.back().first;
}

/** Keeps that many cores busy while it lives: other work on the machine, as a musician's
    sessions have it. */
struct BusyCores
{
    explicit BusyCores (int count)
    {
        for (int i = 0; i < count; ++i)
            threads.emplace_back (
                [this]
                {
                    volatile double x = 1.0;
                    while (! stop.load (std::memory_order_relaxed))
                        x = x * 1.0000001 + 1.0e-9;
                });
    }

    ~BusyCores()
    {
        stop = true;
        for (auto& t : threads)
            t.join();
    }

    std::atomic<bool> stop { false };
    std::vector<std::thread> threads;
};

void closeEditor (std::unique_ptr<juce::AudioProcessorEditor>& editor, std::unique_ptr<HostEditorWindow>& window)
{
    window.reset();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
    editor.reset();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
}

int runChild (const Options& options)
{
    auto* display = openDisplayWithAtoms();
    if (display == nullptr)
    {
        std::fprintf (stderr, "needs an X display\n");
        return 2;
    }

    const juce::ScopedJuceInitialiser_GUI juce;
    const auto scale = options.scales[0].getDoubleValue();
    ScreenProbe probe (display);

    // The pointer away from the editor: no hover read-out in the picture.
    XWarpPointer (display, None, DefaultRootWindow (display), 0, 0, 0, 0, 2500, 1400);
    XSync (display, False);

    juce::VST3PluginFormat format;
    const auto types = vesk::test::scanVeskVst3 (format, options.bundle);
    if (types.size() != 1)
        return 3;

    juce::String error;
    auto instance = format.createInstanceFromDescription (*types[0], 48000.0, 512, error);
    if (instance == nullptr || ! setWindowScale (*instance, scale))
        return 4;

    std::unique_ptr<juce::AudioProcessorEditor> editor;
    std::unique_ptr<HostEditorWindow> window;
    {
        AudioThread audio (*instance);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (options.gapMs);

        double createMs = 0.0, againCreateMs = 0.0, cpuMs = 0.0, againCpuMs = 0.0;
        const auto start = now();
        const auto first = openAndWaitForFrame (*instance, scale, probe, editor, window, createMs, cpuMs);
        const auto shot = [&] (const char* name)
        {
            if (options.shots.isNotEmpty() && editor != nullptr)
                vesk::test::writePng (vesk::test::screenImage ({ editor->getWidth(), editor->getHeight() }),
                                      juce::File (options.shots),
                                      juce::String (name) + "_" + options.scales[0] + "_" + juce::String (options.run));
        };
        auto atFirst = stillParts (scale, probe);
        shot ("first");
        const auto sharp = first < 0.0 ? -1.0 : waitForSharpFrame (scale, probe, start, first, std::move (atFirst), 3000.0);
        shot ("sharp");
        const auto rss = residentMB();
        closeEditor (editor, window);
        const auto again = openAndWaitForFrame (*instance, scale, probe, editor, window, againCreateMs, againCpuMs);
        closeEditor (editor, window);

        std::printf ("result %.1f %.1f %.1f %.1f %.1f %.1f %.1f %.1f\n", first, createMs, again, againCreateMs, cpuMs, againCpuMs,
                     rss, sharp);
    }

    instance.reset();
    XCloseDisplay (display);
    return 0;
}

juce::String loadAverage() { return juce::File ("/proc/loadavg").loadFileAsString().trim(); }

double median (std::vector<double> v)
{
    std::sort (v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

int runParent (const Options& options, const char* self)
{
    // A scratch home: the tests' quiet settings (no update check, the quick start already seen).
    const auto home = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("vesk-editor-open-home");
    home.deleteRecursively();
    home.getChildFile (".config/Tola DSP/VESK").createDirectory();
    home.getChildFile (".config/Tola DSP/VESK/settings.xml")
        .replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<PROPERTIES>\n"
                          "  <VALUE name=\"checkForUpdates\" val=\"0\"/>\n  <VALUE name=\"quickStartShown\" val=\"1\"/>\n"
                          "</PROPERTIES>\n");

    std::printf ("%s\n", options.bundle.toRawUTF8());
    const BusyCores busy (options.busyCores);
    std::printf ("%d other cores kept busy; load average before: %s\n", options.busyCores, loadAverage().toRawUTF8());

    for (const auto& scale : options.scales)
    {
        std::vector<double> first, create, again, cpu, againCpu, rss, sharp;

        for (int run = 0; run < options.runs; ++run)
        {
            juce::ChildProcess child;
            juce::StringArray args { self,       "--child",
                                     "--scale",  scale,
                                     "--gap",    juce::String (options.gapMs),
                                     "--bundle", options.bundle,
                                     "--run",    juce::String (run + 1) };
            if (options.shots.isNotEmpty())
                args.addArray (juce::StringArray { "--shots", options.shots });
            const auto command = "env HOME=\"" + home.getFullPathName() + "\" XDG_CONFIG_HOME= " + args.joinIntoString (" ");
            if (! child.start (juce::StringArray { "/bin/sh", "-c", command }))
                return 1;

            const auto out = child.readAllProcessOutput();
            const auto line =
                juce::StringArray::fromLines (out).joinIntoString ("\n").fromFirstOccurrenceOf ("result ", false, false);
            const auto values = juce::StringArray::fromTokens (line.upToFirstOccurrenceOf ("\n", false, false), " ", "");
            if (values.size() < 8)
            {
                std::printf ("run failed: %s\n", out.toRawUTF8());
                continue;
            }

            first.push_back (values[0].getDoubleValue());
            create.push_back (values[1].getDoubleValue());
            again.push_back (values[2].getDoubleValue());
            cpu.push_back (values[4].getDoubleValue());
            againCpu.push_back (values[5].getDoubleValue());
            rss.push_back (values[6].getDoubleValue());
            sharp.push_back (values[7].getDoubleValue());
            std::printf ("  scale %s run %d: first frame %.1f ms (createEditor %.1f ms, message thread busy %.1f ms), "
                         "sharp frame %.1f ms, second opening %.1f ms (busy %.1f ms)\n",
                         scale.toRawUTF8(), run + 1, values[0].getDoubleValue(), values[1].getDoubleValue(),
                         values[4].getDoubleValue(), values[7].getDoubleValue(), values[2].getDoubleValue(),
                         values[5].getDoubleValue());
            std::fflush (stdout);
        }

        const auto range = [] (const std::vector<double>& v)
        {
            return v.empty() ? juce::String ("-")
                             : juce::String (*std::min_element (v.begin(), v.end()), 0) + "-"
                                   + juce::String (*std::max_element (v.begin(), v.end()), 0);
        };

        std::printf ("scale %s: median first frame %.1f ms (%s; createEditor %.1f ms, %s; message thread busy %.1f ms), "
                     "median sharp frame %.1f ms (%s), second opening %.1f ms (busy %.1f ms), resident memory with the "
                     "editor open %.0f MB, over %d processes\n",
                     scale.toRawUTF8(), median (first), range (first).toRawUTF8(), median (create), range (create).toRawUTF8(),
                     median (cpu), median (sharp), range (sharp).toRawUTF8(), median (again), median (againCpu), median (rss),
                     (int) first.size());
    }

    std::printf ("load average after: %s\n", loadAverage().toRawUTF8());

    home.deleteRecursively();
    return 0;
}
}  // namespace

int main (int argc, char** argv)
{
    const auto options = parse (argc, argv);
    return options.child ? runChild (options) : runParent (options, argv[0]);
}
