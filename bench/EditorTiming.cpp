// The editor's opening time (construction to the end of its first paint, first time in the
// process and again) and the message thread's CPU time with the editor open while audio plays
// (meters moving), at 100 % and 200 %, over 10 s each. Needs an X display:
//   cmake -B build -DVESK_BUILD_BENCHMARKS=ON && cmake --build build --target vesk_editor_timing
//   xvfb-run -a -s "-screen 0 2560x1440x24 -noreset" build/bench/vesk_editor_timing
// With the argument "memory" it reports the decoded images' memory at each scale.
// With the argument "breakdown" it times instead, each the first time in the process, the
// pieces a first opening pays for once. The first frame as a host meets it (fresh processes,
// through JUCE's VST3 hosting, read off the screen) is vesk_editor_open's: bench/first-frame.sh.

#include "editor/PanelAssets.h"
#include "editor/SvgDrawable.h"
#include "editor/ToolKey.h"
#include "kit/Typefaces.h"
#include "editor/VeskEditor.h"
#include "processor/VeskProcessor.h"

#include <X11/Xlib.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <memory>
#include <thread>

namespace juce
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}  // namespace juce

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

namespace
{
// JUCE 7 looks these up without creating them; a bare virtual X server has none.
bool createWindowManagerAtoms()
{
    static Display* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return false;

    for (const auto* name : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING", "WM_CHANGE_STATE", "WM_STATE",
                              "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_NORMAL", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN" })
        XInternAtom (display, name, False);
    XSync (display, False);
    return true;
}

double threadCpuSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + (double) t.tv_nsec * 1.0e-9;
}

/** The host's window: notes when the editor inside it has been painted completely. */
struct HostWindow : juce::Component
{
    bool painted = false;
    void paintOverChildren (juce::Graphics&) override { painted = true; }
};

/** Plays noise through the processor in real time on a thread of its own. */
struct Playback
{
    explicit Playback (VeskProcessor& p) : processor (p)
    {
        thread = std::thread (
            [this]
            {
                juce::AudioBuffer<float> buffer (processor.getTotalNumInputChannels(), 512);
                juce::MidiBuffer midi;
                juce::Random random (1);
                auto next = std::chrono::steady_clock::now();
                for (int n = 0; ! stop.load(); ++n)
                {
                    // Bursts every quarter second, so that the attack and sustain meters move.
                    const float level = (n % 24) < 3 ? 0.8f : 0.05f;
                    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
                        for (int i = 0; i < buffer.getNumSamples(); ++i)
                            buffer.setSample (ch, i, level * (random.nextFloat() * 2.0f - 1.0f));
                    processor.processBlock (buffer, midi);
                    next += std::chrono::microseconds (10667);  // 512 samples at 48 kHz
                    std::this_thread::sleep_until (next);
                }
            });
    }

    ~Playback()
    {
        stop = true;
        thread.join();
    }

    VeskProcessor& processor;
    std::atomic<bool> stop { false };
    std::thread thread;
};

double openOnce (VeskProcessor& processor, std::unique_ptr<juce::AudioProcessorEditor>& editor, HostWindow& host)
{
    const auto start = juce::Time::getMillisecondCounterHiRes();
    const auto cpuStart = threadCpuSeconds();
    editor.reset (processor.createEditorIfNeeded());
    const auto made = juce::Time::getMillisecondCounterHiRes();
    host.painted = false;
    host.addAndMakeVisible (*editor);
    host.setSize (editor->getWidth(), editor->getHeight());
    host.addToDesktop (0);
    host.setVisible (true);
    const auto shown = juce::Time::getMillisecondCounterHiRes();
    std::printf ("  editor made after %.1f ms, on the desktop after %.1f ms\n", made - start, shown - start);

    while (! host.painted)
        juce::dispatchNextMessageOnSystemQueue (false);

    std::printf ("  message thread busy %.1f ms of it\n", (threadCpuSeconds() - cpuStart) * 1000.0);
    return juce::Time::getMillisecondCounterHiRes() - start;
}

void close (std::unique_ptr<juce::AudioProcessorEditor>& editor, HostWindow& host);

// The memory of each scale's decoded images, all of them decoded (what one editor at that scale
// holds once its background decoding is done), and of the panel's base at 100 % and 200 %.
void decodedImageMemory()
{
    const auto bytesOf = [] (const juce::Image& image)
    {
        if (! image.isValid())
            return (size_t) 0;
        const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);
        return (size_t) data.lineStride * (size_t) image.getHeight();
    };

    for (const bool hiRes : { false, true })
    {
        kelvor::ui::clearPanelImageCache();
        const auto names = kelvor::ui::VeskPanel::imagesToDecode (hiRes);
        kelvor::ui::prefetchPanelImages (names);
        size_t bytes = 0;

        for (const auto& name : names)
            bytes += bytesOf (kelvor::ui::panelImageNamed (name));  // waits for the rest

        std::printf ("%s images: %.1f MB decoded (%d files)\n", hiRes ? "2x" : "1x", (double) bytes / 1048576.0,
                     (int) names.size());
    }

    for (const float scale : { 1.0f, 2.0f })
    {
        const auto px = scale * 1000.0f / 1232.0f;
        std::printf ("panel base at %.0f %%: %.1f MB\n", scale * 100.0f,
                     juce::roundToInt (1320 * px) * juce::roundToInt (420 * px) * 4.0 / 1048576.0);
    }
}

void breakdown()
{
    // Wall time, and the processor time this thread spent: on a busy machine the second is
    // what the step itself costs.
    const auto time = [] (const char* what, auto&& step)
    {
        const auto start = juce::Time::getMillisecondCounterHiRes();
        const auto cpuStart = threadCpuSeconds();
        step();
        std::printf ("%-44s %6.1f ms (%.1f ms of processor time)\n", what, juce::Time::getMillisecondCounterHiRes() - start,
                     (threadCpuSeconds() - cpuStart) * 1000.0);
    };

    time ("JUCE's display connection and displays", [] { juce::Desktop::getInstance().getDisplays().getPrimaryDisplay(); });
    time ("Barlow faces (all seven) and a text width", [] { tola::makeFont (1, 11.0f, 0.08f).getStringWidthFloat ("SAVE"); });
    time ("symbol face (DejaVu Sans) and a glyph width", [] { tola::symbolFont (15.0f).getStringWidthFloat ("x"); });
    // The fallback's first use: fontconfig starts and finds the face, which opens; then a name
    // with characters not seen before, from faces already open.
    time ("a Cyrillic name's width (first fallback)",
          []
          {
              tola::makeFont (1, 19.0f, 0.02f)
                  .getStringWidthFloat (juce::String::fromUTF8 ("\xd0\x91\xd0\xb0\xd1\x80\xd0\xb0\xd0\xb1\xd0\xb0\xd0\xbd"));
          });
    time ("a Japanese name's width (a second face)",
          []
          {
              tola::makeFont (1, 19.0f, 0.02f)
                  .getStringWidthFloat (juce::String::fromUTF8 ("\xe3\x83\x89\xe3\x83\xa9\xe3\x83\xa0\xe5\xbc\xb7\xe3\x81\x84"));
          });
    time ("eight more kanji's widths",
          []
          {
              tola::makeFont (1, 19.0f, 0.02f)
                  .getStringWidthFloat (juce::String::fromUTF8 (
                      "\xe9\x95\xb7\xe5\x90\x8d\xe5\x89\x8d\xe7\x9c\x81\xe7\x95\xa5\xe8\xa8\x98\xe5\x8f\xb7\xe5\x88\x87"));
          });
    time ("the two logos from SVG",
          []
          {
              kelvor::ui::svgDrawable ("monogram-cream.svg");
              kelvor::ui::svgDrawable ("wordmark-cream.svg");
          });
    time ("a first window on the display",
          []
          {
              juce::Component c;
              c.setSize (100, 100);
              c.addToDesktop (0);
              c.setVisible (true);
          });
    time ("a processor", [] { VeskProcessor p; });
    time ("an editor made and painted into an image",
          []
          {
              VeskProcessor p;
              VeskEditor e (p);
              e.createComponentSnapshot (e.getLocalBounds());
          });

    // The first paint of a window on the screen at 200 %, nothing decoded yet: the panel paints at
    // once from 1x images decoded on the spot (the 2x ones land later, in the background).
    kelvor::ui::clearPanelImageCache();
    VeskProcessor p;
    VeskEditor e (p);
    e.applyScale (2.0f, false);
    HostWindow host;
    host.addAndMakeVisible (e);
    host.setSize (e.getWidth(), e.getHeight());
    host.addToDesktop (0);
    host.setVisible (true);
    time ("a window at 200 % painted, nothing decoded yet", [&e] { e.createComponentSnapshot (e.getLocalBounds()); });
    const auto& awaited = e.getPanel().awaitedImages();
    while (! std::all_of (awaited.begin(), awaited.end(), [] (const auto& a) { return kelvor::ui::hasLanded (a); }))
        juce::Thread::sleep (1);
    e.getPanel().timerCallback();
    time ("and again, sharp, once the 2x images landed", [&e] { e.createComponentSnapshot (e.getLocalBounds()); });
    host.removeChildComponent (&e);
}

// One first opening in this process, as a host makes it: the instance through the plug-in's
// entry point, audio running, the editor opened a moment later, at the given scale.
void firstOpening (float scale)
{
    std::unique_ptr<juce::AudioProcessor> processor (createPluginFilter());
    auto& vesk = static_cast<VeskProcessor&> (*processor);
    vesk.platform.setUiScale (scale);
    processor->setPlayConfigDetails (2, 2, 48000.0, 512);
    processor->prepareToPlay (48000.0, 512);
    Playback playback (vesk);
    const auto until = juce::Time::getMillisecondCounterHiRes() + 300.0;
    while (juce::Time::getMillisecondCounterHiRes() < until)
        juce::dispatchNextMessageOnSystemQueue (true) || (juce::Thread::sleep (1), true);

    kelvor::ui::resetImageWaitStatistics();
    HostWindow host;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    const auto ms = openOnce (vesk, editor, host);
    std::printf ("scale %.2f: first opening %.1f ms (construction to the end of the first paint), "
                 "longest image wait %.2f ms (%s)\n",
                 scale, ms, kelvor::ui::longestImageWait(), kelvor::ui::longestImageWaitFor().toRawUTF8());

    // At once, the knob turned through its whole travel (every frame of its strip painted, most
    // of them still decoding in the background), then the window at the other scale.
    auto& veskEditor = static_cast<VeskEditor&> (*editor);
    auto& panel = veskEditor.getPanel();
    auto* attack = vesk.state.getParameter ("attack");
    const auto pixelScale = scale * 1000.0f / 1232.0f;
    juce::Image frame (juce::Image::RGB, juce::roundToInt (1320 * pixelScale), juce::roundToInt (420 * pixelScale), true);

    for (int step = 0; step <= 127; ++step)
    {
        attack->setValueNotifyingHost ((float) step / 127.0f);
        juce::Graphics g (frame);
        g.addTransform (juce::AffineTransform::scale (pixelScale));
        panel.paintEntireComponent (g, true);
    }
    std::printf ("  after turning a knob through every frame: longest image wait %.2f ms (%s)\n", kelvor::ui::longestImageWait(),
                 kelvor::ui::longestImageWaitFor().toRawUTF8());

    veskEditor.applyScale (scale > 1.5f ? 1.0f : 2.0f, false);
    host.setSize (editor->getWidth(), editor->getHeight());
    host.painted = false;
    while (! host.painted)
        juce::dispatchNextMessageOnSystemQueue (false);
    std::printf ("  after the change of scale: longest image wait %.2f ms (%s)\n", kelvor::ui::longestImageWait(),
                 kelvor::ui::longestImageWaitFor().toRawUTF8());

    const auto settle = juce::Time::getMillisecondCounterHiRes() + 1000.0;
    while (juce::Time::getMillisecondCounterHiRes() < settle)
        juce::dispatchNextMessageOnSystemQueue (false);
    std::printf ("  after 1 s more: longest image wait %.2f ms (%s)\n", kelvor::ui::longestImageWait(),
                 kelvor::ui::longestImageWaitFor().toRawUTF8());
    close (editor, host);
}

void close (std::unique_ptr<juce::AudioProcessorEditor>& editor, HostWindow& host)
{
    host.removeFromDesktop();
    host.removeChildComponent (editor.get());
    editor.reset();
    for (int i = 0; i < 100 && juce::dispatchNextMessageOnSystemQueue (true); ++i)
    {
    }
}
}  // namespace

int main (int argc, char** argv)
{
    if (! createWindowManagerAtoms())
    {
        std::fprintf (stderr, "needs an X display\n");
        return 2;
    }

    const juce::ScopedJuceInitialiser_GUI juce;
    if (argc > 1 && juce::String (argv[1]) == "breakdown")
    {
        breakdown();
        return 0;
    }

    if (argc > 1 && juce::String (argv[1]) == "memory")
    {
        decodedImageMemory();
        return 0;
    }

    if (argc > 2 && juce::String (argv[1]) == "first")
    {
        firstOpening (juce::String (argv[2]).getFloatValue());
        return 0;
    }

    VeskProcessor processor;
    processor.setPlayConfigDetails (2, 2, 48000.0, 512);
    processor.prepareToPlay (48000.0, 512);
    Playback playback (processor);

    HostWindow host;
    std::unique_ptr<juce::AudioProcessorEditor> editor;

    if (argc > 1 && juce::String (argv[1]) == "hidden")
    {
        // The message thread's CPU with audio playing: no editor yet, the editor open, then its
        // window hidden by the host (as Ardour closes a plug-in window), 5 s each.
        const auto messageThreadPercent = []
        {
            const auto wallStart = juce::Time::getMillisecondCounterHiRes();
            const auto cpuStart = threadCpuSeconds();
            while (juce::Time::getMillisecondCounterHiRes() < wallStart + 5000.0)
                juce::dispatchNextMessageOnSystemQueue (false);
            return 100.0 * (threadCpuSeconds() - cpuStart) / ((juce::Time::getMillisecondCounterHiRes() - wallStart) / 1000.0);
        };

        std::printf ("never opened: message thread %.2f %% of one core\n", messageThreadPercent());

        for (const float scale : { 1.0f, 2.0f })
        {
            openOnce (processor, editor, host);
            static_cast<VeskEditor&> (*editor).applyScale (scale, false);
            host.setSize (editor->getWidth(), editor->getHeight());
            std::printf ("scale %.0f %% open: message thread %.2f %% of one core\n", scale * 100.0f, messageThreadPercent());
            host.setVisible (false);
            std::printf ("scale %.0f %% hidden: message thread %.2f %% of one core\n", scale * 100.0f, messageThreadPercent());
            close (editor, host);
        }

        return 0;
    }

    for (int i = 0; i < 3; ++i)
    {
        const auto ms = openOnce (processor, editor, host);
        std::printf ("open %d: %.1f ms (construction to the end of the first paint)\n", i + 1, ms);
        close (editor, host);
    }

    for (const float scale : { 1.0f, 2.0f })
    {
        openOnce (processor, editor, host);
        static_cast<VeskEditor&> (*editor).applyScale (scale, false);
        host.setSize (editor->getWidth(), editor->getHeight());

        const auto settleUntil = juce::Time::getMillisecondCounterHiRes() + 1000.0;
        while (juce::Time::getMillisecondCounterHiRes() < settleUntil)
            juce::dispatchNextMessageOnSystemQueue (false);

        const auto wallStart = juce::Time::getMillisecondCounterHiRes();
        const auto cpuStart = threadCpuSeconds();
        while (juce::Time::getMillisecondCounterHiRes() < wallStart + 10000.0)
            juce::dispatchNextMessageOnSystemQueue (false);
        const auto cpu = threadCpuSeconds() - cpuStart;
        const auto wall = (juce::Time::getMillisecondCounterHiRes() - wallStart) / 1000.0;

        std::printf ("scale %.1f (%d x %d): message thread %.2f %% of one core over %.1f s\n", scale, editor->getWidth(),
                     editor->getHeight(), 100.0 * cpu / wall, wall);
        close (editor, host);
    }

    return 0;
}
