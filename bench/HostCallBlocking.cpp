// How long a host's thread stays in the calls that hold the module's own message thread still
// (a state restore, a deactivation, a program change), while that thread runs JUCE's messages:
// VESK.vst3 through JUCE's VST3 hosting before any editor opened (the module's thread runs its
// timers), and VESK.clap through our CLAP test host that drives no loop, with the editor open
// and drawing on the module's thread. Audio runs throughout. Run by hand:
//   cmake -B build -DVESK_BUILD_BENCHMARKS=ON && cmake --build build --target vesk_host_call_blocking
//   xvfb-run -a -s "-screen 0 1920x1080x24 -noreset" build/bench/vesk_host_call_blocking [--rounds 200] [--busy 6]
// --busy keeps that many other threads spinning. It prints, per call, the median, the 99th
// percentile and the longest block in milliseconds.

#include "ClapHostRuns.h"
#include "host/JuceVst3Host.h"
#include "support/WindowManagerAtoms.h"
#include "support/X11Window.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace
{
using namespace vesk::test;
using Clock = std::chrono::steady_clock;

std::map<std::string, std::vector<double>> blocks;

void timed (const std::string& what, const std::function<void()>& call)
{
    const auto start = Clock::now();
    call();
    blocks[what].push_back (std::chrono::duration<double, std::milli> (Clock::now() - start).count());
}

/** A host's audio thread for JUCE's hosting, which a deactivation pauses. */
class Vst3Audio
{
public:
    explicit Vst3Audio (juce::AudioPluginInstance& p) : instance (p)
    {
        instance.prepareToPlay (48000.0, 256);
        thread = std::thread ([this] { run(); });
    }

    ~Vst3Audio()
    {
        stop = true;
        thread.join();
        instance.releaseResources();
    }

    /** Stops processing, runs the call, prepares again and goes on. */
    void whilePaused (const std::function<void()>& call)
    {
        paused = true;
        while (! idle.load())
            std::this_thread::sleep_for (std::chrono::microseconds (100));
        call();
        instance.prepareToPlay (48000.0, 256);
        paused = false;
    }

private:
    void run()
    {
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        juce::Random random;

        while (! stop.load())
        {
            idle = paused.load();
            if (! idle.load())
            {
                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < 256; ++i)
                        buffer.setSample (ch, i, 0.2f * (random.nextFloat() - 0.5f));
                instance.processBlock (buffer, midi);
            }
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
        }
    }

    juce::AudioPluginInstance& instance;
    std::atomic<bool> stop { false }, paused { false }, idle { false };
    std::thread thread;
};

void measureVst3 (int rounds)
{
    juce::VST3PluginFormat format;
    juce::String error;
    auto instance = loadVeskVst3 (format, error);
    if (instance == nullptr)
    {
        std::fprintf (stderr, "VST3: %s\n", error.toRawUTF8());
        return;
    }

    juce::MemoryBlock state;
    instance->getStateInformation (state);
    Vst3Audio audio (*instance);
    runHostMessages (300);

    for (int round = 0; round < rounds; ++round)
    {
        timed ("VST3 setStateInformation", [&] { instance->setStateInformation (state.getData(), (int) state.getSize()); });
        timed ("VST3 setCurrentProgram, audio playing", [&] { instance->setCurrentProgram (1 + round % 20); });
        audio.whilePaused (
            [&]
            {
                timed ("VST3 releaseResources", [&] { instance->releaseResources(); });
                timed ("VST3 setCurrentProgram, no audio", [&] { instance->setCurrentProgram (1 + (round + 7) % 20); });
            });
        runHostMessages (10);
    }
}

void measureClap (int rounds)
{
    ClapModule module (VESK_CLAP_MODULE);
    if (! module.isLoaded())
    {
        std::fprintf (stderr, "CLAP: %s\n", module.error().c_str());
        return;
    }

    const TestHost::Options drivesNoLoop { false, true, false };
    Instance instance (*module.factory(), drivesNoLoop);
    if (! instance.initialised || instance.gui == nullptr)
        return;

    X11Window parent (1000, 369);
    instance.showEditorIn (parent);
    runHostsUntil ({ &instance }, [&] { return editorDrawn (parent, 1000, 369); });
    const auto state = instance.plugin.saveState();

    for (int round = 0; round < rounds; ++round)
    {
        if (! instance.plugin.activate (48000.0, 1, 256))
            break;

        std::atomic<bool> playing { true };
        std::thread audio (
            [&]
            {
                ProcessAudio buffers ({ 2, 2 }, { 2 }, 256);
                instance.plugin.startProcessing();
                while (playing.load())
                {
                    auto process = buffers.makeProcess (256, nullptr, nullptr);
                    instance.plugin.process (process);
                    std::this_thread::sleep_for (std::chrono::milliseconds (5));
                }
            });
        std::this_thread::sleep_for (std::chrono::milliseconds (20));

        if (state.has_value())
            timed ("CLAP state load, editor drawing", [&] { instance.plugin.loadState (*state); });

        playing = false;
        audio.join();
        timed ("CLAP deactivate, editor drawing", [&] { instance.plugin.deactivate(); });
    }

    instance.gui->destroy (instance.plugin.get());
}

void report()
{
    std::printf ("%-40s %7s %8s %8s %8s\n", "call", "count", "median", "p99", "longest");
    for (auto& [what, times] : blocks)
    {
        std::sort (times.begin(), times.end());
        const auto at = [&times] (double share) { return times[(size_t) (share * (double) (times.size() - 1))]; };
        std::printf ("%-40s %7zu %8.2f %8.2f %8.2f\n", what.c_str(), times.size(), at (0.5), at (0.99), times.back());
    }
}
}  // namespace

int main (int argc, char** argv)
{
    int rounds = 200, busy = 0;
    for (int i = 1; i + 1 < argc; ++i)
    {
        if (std::strcmp (argv[i], "--rounds") == 0)
            rounds = std::atoi (argv[++i]);
        else if (std::strcmp (argv[i], "--busy") == 0)
            busy = std::atoi (argv[++i]);
    }

    std::atomic<bool> spinning { true };
    std::vector<std::thread> spinners;
    for (int i = 0; i < busy; ++i)
        spinners.emplace_back (
            [&spinning]
            {
                volatile unsigned n = 0;
                while (spinning.load (std::memory_order_relaxed))
                    n = n + 1;
            });

    ensureWindowManagerAtoms();
    measureClap (rounds);

    {
        const juce::ScopedJuceInitialiser_GUI juce;
        measureVst3 (rounds);
    }

    spinning = false;
    for (auto& t : spinners)
        t.join();

    report();
    return 0;
}
