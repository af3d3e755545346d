// Memory of plug-in instances without an editor: resident memory (/proc/self/smaps_rollup),
// heap in use (mallinfo2) and threads after each of N instances is created, prepared, fed one
// second of noise and asked for its state, and the mean cost of each instance from the second
// on (the first also pays for the module's one-time costs). Run by hand:
//   cmake -B build -DVESK_BUILD_BENCHMARKS=ON && cmake --build build --target vesk_instance_memory
//   build/bench/vesk_instance_memory [count] [sample rate] [block size]
// Three programs, one per way of making instances:
//   vesk_instance_memory         VESK.vst3 loaded through JUCE's VST3 hosting, as a host does
//   vesk_instance_memory_clap    VESK.clap loaded through our CLAP test host (built with the tests)
//   vesk_instance_memory_direct  plain VeskProcessor objects; it also fills one instance's undo
//                                history with host automation, the most the history ever holds
// For a breakdown by caller:  heaptrack build/bench/vesk_instance_memory 9

#if VESK_MEMORY_VIA_VST3
#include "host/JuceVst3Host.h"
#elif VESK_MEMORY_VIA_CLAP
#include "ClapTestHost.h"
#else
#include "processor/VeskProcessor.h"
#endif

#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#if ! VESK_MEMORY_VIA_CLAP
namespace juce
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}  // namespace juce
#endif

namespace
{
/** Runs what waits on the message thread (change messages, host updates, timers due) for 50 ms. */
void dispatchPendingMessages()
{
#if ! VESK_MEMORY_VIA_CLAP
    const auto end = juce::Time::getMillisecondCounterHiRes() + 50.0;
    while (juce::Time::getMillisecondCounterHiRes() < end)
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
#endif
}

struct Figures
{
    double rssMb = 0.0;
    double anonymousMb = 0.0;
    double heapMb = 0.0;
    int threads = 0;
};

double smapsRollupMb (const char* field)
{
    std::ifstream in ("/proc/self/smaps_rollup");
    std::string line;
    const std::string key = std::string (field) + ":";
    while (std::getline (in, line))
        if (line.rfind (key, 0) == 0)
            return std::strtod (line.c_str() + key.size(), nullptr) / 1024.0;
    return 0.0;
}

int threadCount()
{
    std::ifstream in ("/proc/self/status");
    std::string line;
    while (std::getline (in, line))
        if (line.rfind ("Threads:", 0) == 0)
            return std::atoi (line.c_str() + 8);
    return 0;
}

double heapInUseMb()
{
    const auto heap = mallinfo2();
    return (double) (heap.uordblks + heap.hblkhd) / (1024.0 * 1024.0);
}

Figures measure()
{
    malloc_trim (0);
    Figures f;
    f.rssMb = smapsRollupMb ("Rss");
    f.anonymousMb = smapsRollupMb ("Anonymous");
    f.heapMb = heapInUseMb();
    f.threads = threadCount();
    return f;
}

float noise (unsigned& seed)
{
    seed = seed * 1664525u + 1013904223u;
    return ((float) (seed >> 8) / 16777216.0f - 0.5f) * 0.2f;
}

#if VESK_MEMORY_VIA_CLAP
constexpr const char* how = "VESK.clap through our CLAP test host";

/** A CLAP host: the module once, then instances activated, processed and saved. */
struct Host
{
    vesk::test::ClapModule module { VESK_CLAP_MODULE };
    vesk::test::TestHost host;

    struct Instance
    {
        std::unique_ptr<vesk::test::PluginInstance> plugin;
        std::unique_ptr<vesk::test::ProcessAudio> audio;
    };

    Host()
    {
        if (! module.isLoaded())
        {
            std::fprintf (stderr, "%s: %s\n", VESK_CLAP_MODULE, module.error().c_str());
            std::exit (1);
        }
    }

    std::shared_ptr<Instance> create (double sampleRate, int blockSize)
    {
        auto* factory = module.factory();
        auto instance = std::make_shared<Instance>();
        instance->plugin =
            std::make_unique<vesk::test::PluginInstance> (factory->create_plugin (factory, host.get(), "com.toladsp.vesk"));
        const auto frames = (std::uint32_t) blockSize;
        if (! *instance->plugin || ! instance->plugin->init() || ! instance->plugin->activate (sampleRate, 1, frames)
            || ! instance->plugin->startProcessing())
        {
            std::fprintf (stderr, "the plug-in refused to start\n");
            std::exit (1);
        }

        instance->audio = std::make_unique<vesk::test::ProcessAudio> (std::vector<std::uint32_t> { 2, 2 },
                                                                      std::vector<std::uint32_t> { 2 }, frames);
        unsigned seed = 1;
        for (int done = 0; done < (int) sampleRate; done += blockSize)
        {
            for (std::size_t c = 0; c < 2; ++c)
                for (int i = 0; i < blockSize; ++i)
                    instance->audio->input (0, c)[i] = noise (seed);
            const auto process = instance->audio->makeProcess (frames, nullptr, nullptr);
            instance->plugin->process (process);
        }
        instance->plugin->saveState();
        host.fireTimers (instance->plugin->get());
        return instance;
    }
};
#else
/** Drives an instance the way a host does before it plays: prepares it, feeds it one second of
    quiet noise, so that every buffer the audio path touches is resident, and saves its state. */
void play (juce::AudioProcessor& processor, double sampleRate, int blockSize)
{
    processor.setPlayConfigDetails (2, 2, sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);

    juce::AudioBuffer<float> buffer (processor.getTotalNumInputChannels(), blockSize);
    juce::MidiBuffer midi;
    unsigned seed = 1;
    for (int done = 0; done < (int) sampleRate; done += blockSize)
    {
        for (int c = 0; c < buffer.getNumChannels(); ++c)
            for (int i = 0; i < blockSize; ++i)
                buffer.setSample (c, i, noise (seed));
        processor.processBlock (buffer, midi);
    }

    juce::MemoryBlock state;
    processor.getStateInformation (state);
}

#if VESK_MEMORY_VIA_VST3
constexpr const char* how = "VESK.vst3 through JUCE's VST3 hosting";

struct Host
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;

    Host()
    {
        types = vesk::test::scanVeskVst3 (format);
        if (types.isEmpty())
        {
            std::fprintf (stderr, "no plug-in in %s\n", VESK_VST3_BUNDLE);
            std::exit (1);
        }
    }

    std::shared_ptr<juce::AudioProcessor> create (double sampleRate, int blockSize)
    {
        juce::String error;
        std::shared_ptr<juce::AudioProcessor> instance =
            format.createInstanceFromDescription (*types[0], sampleRate, blockSize, error);
        if (instance == nullptr)
        {
            std::fprintf (stderr, "%s\n", error.toRawUTF8());
            std::exit (1);
        }
        play (*instance, sampleRate, blockSize);
        return instance;
    }
};
#else
constexpr const char* how = "plain VeskProcessor objects";

struct Host
{
    std::shared_ptr<juce::AudioProcessor> create (double sampleRate, int blockSize)
    {
        auto instance = std::make_shared<VeskProcessor>();
        play (*instance, sampleRate, blockSize);
        return instance;
    }
};

/** Host automation of every stored parameter, without gestures, at the rate the value tree
    takes it in, until the undo history holds its 100 steps of 256 recorded changes: the most
    an instance's history ever holds. Returns the heap it took. */
double fillUndoHistoryWithAutomation (VeskProcessor& processor)
{
    const char* automated[] = { "attack", "sustain", "attackTone", "sustainTone", "speed",  "band",   "focus",
                                "mix",    "output",  "clip",       "autoGain",    "scGain", "stmode", "bite" };
    const auto before = measure().heapMb;
    unsigned seed = 7;
    const int flushes = 2 * 100 * 256 / (int) std::size (automated);
    for (int flush = 0; flush < flushes; ++flush)
    {
        for (const auto* id : automated)
            processor.state.getParameter (id)->setValueNotifyingHost (noise (seed) * 5.0f + 0.5f);
        [[maybe_unused]] const auto flushed = processor.state.copyState();  // the value tree takes them in
        processor.platform.timerCallback();                                 // cuts steps of 256 changes
    }
    const auto after = measure().heapMb;

    int steps = 0;
    while (processor.undoManager.canUndo() && steps < 1000)
    {
        processor.undoManager.undo();
        ++steps;
    }
    std::printf ("undo history after %d flushes of %d automated parameters: %d steps, heap %+.2f MB\n", flushes,
                 (int) std::size (automated), steps, after - before);
    return after - before;
}
#endif
#endif
}  // namespace

int main (int argc, char** argv)
{
    const int count = argc > 1 ? std::max (2, std::atoi (argv[1])) : 8;
    const double sampleRate = argc > 2 ? std::atof (argv[2]) : 48000.0;
    const int blockSize = argc > 3 ? std::atoi (argv[3]) : 512;

#if ! VESK_MEMORY_VIA_CLAP
    juce::ScopedJuceInitialiser_GUI juce;
#endif
    Host host;

    std::printf ("%s, %d instances at %.0f Hz / %d samples, no editor\n", how, count, sampleRate, blockSize);
    std::printf ("%-10s %10s %10s %10s %8s\n", "instances", "RSS MB", "anon MB", "heap MB", "threads");

    auto print = [] (int n, const Figures& f)
    { std::printf ("%-10d %10.2f %10.2f %10.2f %8d\n", n, f.rssMb, f.anonymousMb, f.heapMb, f.threads); };

    std::vector<Figures> figures { measure() };
    print (0, figures[0]);

    std::vector<decltype (host.create (sampleRate, blockSize))> instances;
    for (int i = 1; i <= count; ++i)
    {
        instances.push_back (host.create (sampleRate, blockSize));
        dispatchPendingMessages();
        figures.push_back (measure());
        print (i, figures.back());
    }

    const auto& none = figures[0];
    const auto& first = figures[1];
    const auto& last = figures.back();
    const double further = count - 1;
    std::printf ("first instance:         RSS %+.2f MB, heap %+.2f MB, threads %+d\n", first.rssMb - none.rssMb,
                 first.heapMb - none.heapMb, first.threads - none.threads);
    std::printf ("each further instance:  RSS %+.2f MB, anon %+.2f MB, heap %+.3f MB, threads %+.1f\n",
                 (last.rssMb - first.rssMb) / further, (last.anonymousMb - first.anonymousMb) / further,
                 (last.heapMb - first.heapMb) / further, (last.threads - first.threads) / further);

#if ! VESK_MEMORY_VIA_VST3 && ! VESK_MEMORY_VIA_CLAP
    std::printf ("objects: VeskProcessor %zu B, of which TransientEngine %zu B (AutoSetAnalyser %zu B), "
                 "kelvor::Platform %zu B (MidiLearnMap %zu B)\n",
                 sizeof (VeskProcessor), sizeof (TransientEngine), sizeof (AutoSetAnalyser), sizeof (kelvor::Platform),
                 sizeof (kelvor::MidiLearnMap));
    fillUndoHistoryWithAutomation (static_cast<VeskProcessor&> (*instances.back()));
#endif

    instances.clear();
    dispatchPendingMessages();
    return 0;
}
