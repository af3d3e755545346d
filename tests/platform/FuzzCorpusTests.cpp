#include "platform/PresetFile.h"
#include "processor/VeskProcessor.h"

#include <gtest/gtest.h>

#include <cmath>

// Every input the fuzz targets start from, the ones that once broke them included, replayed
// through the same two readers in the normal build.
namespace
{
juce::Array<juce::File> corpus (const char* folder)
{
    auto files = juce::File (VESK_FUZZ_CORPUS).getChildFile (folder).findChildFiles (juce::File::findFiles, false);
    files.sort();
    return files;
}

TEST (FuzzCorpus, EveryPresetInputReadsOrIsRefusedAndWhatReadsWritesBack)
{
    const auto inputs = corpus ("preset");
    ASSERT_GE (inputs.size(), 5);

    const auto written = juce::File::getSpecialLocation (juce::File::tempDirectory)
                             .getChildFile ("vesk-corpus-" + juce::Uuid().toString() + ".vesk");

    for (const auto& input : inputs)
    {
        if (const auto preset = kelvor::readPresetFile (input))
        {
            ASSERT_TRUE (kelvor::writePresetFile (written, *preset)) << input.getFileName();
            EXPECT_TRUE (kelvor::readPresetFile (written).has_value()) << input.getFileName();
        }
    }

    written.deleteFile();
}

TEST (FuzzCorpus, EveryStateInputLeavesEveryParameterInRange)
{
    const auto inputs = corpus ("state");
    ASSERT_GE (inputs.size(), 4);

    VeskProcessor processor;

    for (const auto& input : inputs)
    {
        juce::MemoryBlock data;
        ASSERT_TRUE (input.loadFileAsData (data));
        processor.setStateInformation (data.getData(), static_cast<int> (data.getSize()));

        for (auto* parameter : processor.getParameters())
        {
            const float v = parameter->getValue();
            EXPECT_TRUE (std::isfinite (v) && v >= 0.0f && v <= 1.0f) << input.getFileName();
        }
    }
}
}  // namespace
