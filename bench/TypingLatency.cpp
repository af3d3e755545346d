// From a key press to the character on the screen, in the Save-as plate's NAME field, through a
// host as a musician types: the built module loads (VESK.vst3 through JUCE's VST3 hosting, or
// VESK.clap through our CLAP test host serving the plug-in's timers every 10 ms and its
// descriptors as they get ready), its editor opens in a host window, SAVE AS opens the plate and
// End leaves the caret after the name. Each press is one XTest key event; the field's pixels
// (XGetImage) are then read back in a tight loop, the host's loop running between reads, until
// they change. Run by hand, on an idle display:
//   cmake -B build -DVESK_BUILD_BENCHMARKS=ON && cmake --build build --target vesk_typing_latency
//   xvfb-run -a -s "-screen 0 2560x1440x24 -noreset" build/bench/vesk_typing_latency [--clap] [--scale 2] [--presses 15]
// It prints each press's time and the median.

#include "ClapTestHost.h"
#include "host/JuceVst3Host.h"
#include "support/EditorMenuClicks.h"
#include "support/WindowManagerAtoms.h"
#include "support/X11Window.h"
#include "support/XTestInput.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <thread>
#include <vector>

namespace
{
using namespace vesk::test;
using Clock = std::chrono::steady_clock;

struct Area
{
    int x = 0, y = 0, w = 0, h = 0;
};

std::vector<std::uint32_t> grab (const Area& a)
{
    int w = 0, h = 0;
    return captureScreenArea (a.x, a.y, a.w, a.h, w, h);
}

/** The box around the pixels that differ between two grabs of one area. */
Area changedBox (const Area& a, const std::vector<std::uint32_t>& before, const std::vector<std::uint32_t>& after)
{
    int left = a.w, right = -1, top = a.h, bottom = -1;
    for (int y = 0; y < a.h; ++y)
        for (int x = 0; x < a.w; ++x)
            if (before[(size_t) (y * a.w + x)] != after[(size_t) (y * a.w + x)])
            {
                left = std::min (left, x), right = std::max (right, x);
                top = std::min (top, y), bottom = std::max (bottom, y);
            }
    if (right < 0)
        return {};
    return { a.x + left - 4, a.y + top - 4, right - left + 9, bottom - top + 9 };
}

/** Types the presses and times each one; `loop` runs the host's loop for about a millisecond. */
std::vector<double> measure (const Area& editor, double scale, int presses, const std::function<void()>& loop)
{
    XTestInput input (
        [&loop]
        {
            for (int i = 0; i < 30; ++i)
                loop();
        });
    const auto at = [&] (EditorPoint p) {
        return EditorPoint { editor.x + (int) (p.x * scale), editor.y + (int) (p.y * scale) };
    };
    const auto settle = [&loop] (int ms)
    {
        for (const auto end = Clock::now() + std::chrono::milliseconds (ms); Clock::now() < end;)
            loop();
    };

    const auto saveAs = at (editorPoints::saveAsKey);
    input.click (saveAs.x, saveAs.y);
    settle (500);
    input.key ("End");
    settle (300);

    // The field: where one typed character changes the screen.
    const auto whole = grab (editor);
    input.key ("x");
    settle (300);
    const auto field = changedBox (editor, whole, grab (editor));
    std::printf ("field at %d, %d, %d x %d\n", field.x, field.y, field.w, field.h);

    // The timed presses go out on a connection of their own and return once flushed (the test
    // input's sync pauses to let a receiver catch up): the loop below is the only wait.
    auto* display = XOpenDisplay (nullptr);
    const auto press = [display] (const char* name)
    {
        const auto code = XKeysymToKeycode (display, XStringToKeysym (name));
        XTestFakeKeyEvent (display, code, True, CurrentTime);
        XTestFakeKeyEvent (display, code, False, CurrentTime);
        XFlush (display);
    };
    std::vector<double> times;

    for (int i = 0; i < presses && field.w > 0; ++i)
    {
        const auto before = grab (field);
        const auto start = Clock::now();
        press (i % 2 == 0 ? "a" : "BackSpace");  // the field keeps its width

        double ms = -1.0;
        while (Clock::now() - start < std::chrono::seconds (2))
        {
            loop();
            if (grab (field) != before)
            {
                ms = std::chrono::duration<double, std::milli> (Clock::now() - start).count();
                break;
            }
        }
        std::printf ("press %d: %.1f ms\n", i + 1, ms);
        times.push_back (ms);
        settle (150);
    }

    XCloseDisplay (display);
    return times;
}

double median (std::vector<double> v)
{
    if (v.empty())
        return -1.0;
    std::sort (v.begin(), v.end());
    return v[v.size() / 2];
}
}  // namespace

int main (int argc, char** argv)
{
    bool clap = false;
    double scale = 1.0;
    int presses = 15;
    for (int i = 1; i < argc; ++i)
    {
        const std::string a (argv[i]);
        if (a == "--clap")
            clap = true;
        else if (a == "--scale" && i + 1 < argc)
            scale = std::atof (argv[++i]);
        else if (a == "--presses" && i + 1 < argc)
            presses = std::atoi (argv[++i]);
    }

    if (! ensureWindowManagerAtoms())
    {
        std::printf ("needs an X display\n");
        return 1;
    }

    const juce::ScopedJuceInitialiser_GUI juce;
    const Area editor { 0, 0, (int) (1000 * scale), (int) (369 * scale) };
    std::vector<double> times;

    if (clap)
    {
        ClapModule module (VESK_CLAP_MODULE);
        TestHost host (TestHost::Options { true, true, true });
        PluginInstance instance (module.factory()->create_plugin (module.factory(), host.get(), "com.toladsp.vesk"));
        X11Window parent (editor.w, editor.h, editor.x, editor.y);

        if (! instance.init())
            return 1;

        const auto* gui = instance.extension<clap_plugin_gui_t> (CLAP_EXT_GUI);
        clap_window_t window {};
        window.api = CLAP_WINDOW_API_X11;
        window.x11 = parent.id();
        gui->create (instance.get(), CLAP_WINDOW_API_X11, false);
        gui->set_scale (instance.get(), scale);
        gui->set_parent (instance.get(), &window);
        gui->show (instance.get());

        // A host's reactor: descriptors as they get ready, the timers every 10 ms.
        auto nextTimer = Clock::now();
        const auto loop = [&]
        {
            host.serviceFds (instance.get());
            if (Clock::now() >= nextTimer)
            {
                host.fireTimers (instance.get());
                nextTimer += std::chrono::milliseconds (10);
            }
            std::this_thread::sleep_for (std::chrono::microseconds (500));
        };

        for (auto end = Clock::now() + std::chrono::seconds (1); Clock::now() < end;)
            loop();

        times = measure (editor, scale, presses, loop);
        gui->hide (instance.get());
        gui->destroy (instance.get());
    }
    else
    {
        juce::VST3PluginFormat format;
        auto instance = loadVeskVst3 (format);
        if (instance == nullptr)
            return 1;

        {
            std::unique_ptr<juce::AudioProcessorEditor> view (instance->createEditorIfNeeded());
            HostEditorWindow window (*view, HostEditorWindow::Place { { editor.x, editor.y } });
            view->setSize (editor.w, editor.h);  // the host's resize sets the UI size
            runHostMessages (1000);

            times = measure (editor, scale, presses, [] { runHostMessages (1); });
        }
        runHostMessages (100);
    }

    std::printf ("%s at %.0f %%: median %.1f ms of %d presses\n", clap ? "CLAP" : "VST3", scale * 100.0, median (times),
                 (int) times.size());
    return 0;
}
