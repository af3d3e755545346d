#include "platform/PresetFile.h"
#include "processor/VeskProcessor.h"
#include "services/ScratchHome.h"
#include "services/SettingsFile.h"
#include "services/SettingsKeys.h"
#include "support/Deadline.h"
#include "support/FuzzCorpus.h"

#include <gtest/gtest.h>

#include <cmath>

// Every input the fuzz targets start from, the ones that once broke a reader included, replayed
// in the normal build through the readers the targets fuzz, each input through every one of
// them: as a state (the bytes as a host hands them, and as the text inside a state's wrapping),
// as a preset file and as the settings file. The CLAP module's state extension replays them in
// the CLAP tests. A hang ends the test naming the input; so does a crash.
namespace
{
using vesk::test::corpusName;
using vesk::test::Deadline;
using vesk::test::fuzzCorpus;

constexpr std::chrono::seconds limitPerInput { 10 };

TEST (FuzzCorpus, EveryInputAsAStateLeavesEveryParameterInRangeAndSavesAStateThatLoads)
{
    const auto inputs = fuzzCorpus();
    ASSERT_GE (inputs.size(), 20);

    VeskProcessor processor;

    for (const auto& input : inputs)
    {
        for (const auto& state : vesk::test::asStates (input))
        {
            const Deadline deadline (corpusName (input) + " as a state", limitPerInput);
            processor.setStateInformation (state.data(), static_cast<int> (state.size()));

            for (auto* parameter : processor.getParameters())
            {
                const float v = parameter->getValue();
                EXPECT_TRUE (std::isfinite (v) && v >= 0.0f && v <= 1.0f) << corpusName (input);
            }

            // Whatever was restored saves a state that restores.
            juce::MemoryBlock saved;
            processor.getStateInformation (saved);
            const auto name = processor.platform.currentName();
            processor.setStateInformation (saved.getData(), static_cast<int> (saved.getSize()));
            juce::MemoryBlock again;
            processor.getStateInformation (again);
            EXPECT_EQ (again, saved) << corpusName (input);
            EXPECT_EQ (processor.platform.currentName(), name) << corpusName (input);
        }
    }
}

TEST (FuzzCorpus, EveryInputAsAPresetFileReadsOrIsRefusedAndWhatReadsWritesBack)
{
    const auto written = juce::File::getSpecialLocation (juce::File::tempDirectory)
                             .getChildFile ("vesk-corpus-" + juce::Uuid().toString() + ".vesk");

    for (const auto& input : fuzzCorpus())
    {
        const Deadline deadline (corpusName (input) + " as a preset file", limitPerInput);

        if (const auto preset = kelvor::readPresetFile (input))
        {
            ASSERT_TRUE (kelvor::writePresetFile (written, *preset)) << corpusName (input);
            EXPECT_TRUE (kelvor::readPresetFile (written).has_value()) << corpusName (input);
        }
    }

    written.deleteFile();
}

TEST (FuzzCorpus, EveryInputAsTheSettingsFileIsReadOrSetAsideAndTheNextChangeIsSaved)
{
    namespace keys = tola::settings::keys;

    for (const auto& input : fuzzCorpus())
    {
        const vesk::test::ScratchHome home;
        const auto location = tola::settings::settingsFolder().getChildFile ("settings.xml");
        ASSERT_TRUE (location.getParentDirectory().createDirectory());
        ASSERT_TRUE (input.copyFileTo (location));

        const Deadline deadline (corpusName (input) + " as the settings file", limitPerInput);
        auto* file = tola::settings::settingsFile();
        file->getValue (keys::favourites);
        file->setValue (keys::presetKeepOpen, true);
        file->saveIfNeeded();

        // What is on disk now reads back, with the change.
        vesk::test::ScratchHome::shutDownFramework();
        EXPECT_TRUE (tola::settings::settingsFile()->getBoolValue (keys::presetKeepOpen, false)) << corpusName (input);
    }
}
}  // namespace
