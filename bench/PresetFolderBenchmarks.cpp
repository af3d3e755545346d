// An open preset browser looks at the user preset folder four times a second. This is one such
// look (userPresetFilesVersion) at a folder of 5,000 and of 50,000 presets: with the folder
// watched (inotify), and where it cannot be (the system's limit on watches reached, forced
// here), on an unchanged folder, and after one preset was written over. Run by hand:
//   cmake -B build -DVESK_BUILD_BENCHMARKS=ON && cmake --build build --target vesk_preset_folder_bench
//   build/bench/vesk_preset_folder_bench
// The presets are plain files in a scratch home per count under the system's temporary folder,
// written once (they stay for the next run).

#include "platform/PresetCatalogue.h"
#include "platform/PresetFolderWatch.h"
#include "platform/UserPresetStore.h"
#include "processor/VeskProcessor.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include <cstdlib>
#include <fstream>

namespace
{
VeskProcessor* processor = nullptr;

juce::File presetFile (int i)
{
    return kelvor::userPresetFolder().getChildFile ("Bench " + juce::String (i).paddedLeft ('0', 5) + ".vesk");
}

std::string presetText (int i, double attack)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<VESKPRESET attack=\"" + std::to_string (attack)
           + "\" sustain=\"-3.0\" mix=\"" + std::to_string (50 + i % 50)
           + ".0\"\r\n            presetName=\"Bench\" presetCategory=\"Drums\" presetTags=\"bench, kick\"\r\n"
             "            presetDescription=\"A preset made for the benchmark\"/>\r\n";
}

/** A home of its own for each count, holding that many presets. */
void useHomeWithPresets (const juce::File& homes, int count)
{
    const auto home = homes.getChildFile (juce::String (count));
    home.createDirectory();
    setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    kelvor::userPresetFolder().createDirectory();

    for (int i = 0; i < count; ++i)
        if (! presetFile (i).existsAsFile())
            std::ofstream (presetFile (i).getFullPathName().toStdString(), std::ios::binary) << presetText (i, 1.0);
}

juce::File homes;

/** range(0): presets; range(1): 1 watched, 0 not; range(2): 1 one preset written over before each look. */
void BM_LookAtThePresetFolder (benchmark::State& state)
{
    const auto count = static_cast<int> (state.range (0));
    const bool watched = state.range (1) != 0;
    const bool oneChanged = state.range (2) != 0;

    useHomeWithPresets (homes, count);
    kelvor::PresetFolderWatch::refuseWatchesForTests (! watched);
    kelvor::forgetUserPresetFiles();
    kelvor::userPresetFilesVersion (processor->state);  // the first look reads every file

    int round = 0;

    for (auto _ : state)
    {
        if (oneChanged)
        {
            state.PauseTiming();
            const auto i = (round * 7919) % count;
            std::ofstream (presetFile (i).getFullPathName().toStdString(), std::ios::binary | std::ios::trunc)
                << presetText (i, (double) (++round % 10));
            state.ResumeTiming();
        }

        benchmark::DoNotOptimize (kelvor::userPresetFilesVersion (processor->state));
    }

    kelvor::PresetFolderWatch::refuseWatchesForTests (false);
    state.SetLabel (juce::String (watched ? "watched" : "not watched").toStdString()
                    + (oneChanged ? ", one changed" : ", unchanged"));
}
}  // namespace

BENCHMARK (BM_LookAtThePresetFolder)->ArgsProduct ({ { 5000, 50000 }, { 1, 0 }, { 0, 1 } })->Unit (benchmark::kMillisecond);

int main (int argc, char** argv)
{
    homes = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("vesk-preset-folder-bench-homes");
    homes.createDirectory();
    useHomeWithPresets (homes, 0);
    unsetenv ("XDG_CONFIG_HOME");

    juce::ScopedJuceInitialiser_GUI juce;
    VeskProcessor owner;
    processor = &owner;

    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
