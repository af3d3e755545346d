#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

namespace
{
std::unique_ptr<juce::AudioPluginInstance> loadVesk()
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, VESK_VST3_BUNDLE);
    if (types.isEmpty())
        return nullptr;

    juce::String error;
    auto instance = format.createInstanceFromDescription (*types[0], 48000.0, 512, error);
    EXPECT_TRUE (error.isEmpty()) << error;
    return instance;
}

TEST (Vst3Programs, TheHostListsTheDefaultAndTheSixtySixFactoryPresets)
{
    auto vesk = loadVesk();
    ASSERT_NE (vesk, nullptr) << VESK_VST3_BUNDLE;

    ASSERT_EQ (vesk->getNumPrograms(), 67);
    EXPECT_EQ (vesk->getCurrentProgram(), 0);

    const std::pair<int, const char*> names[] = {
        { 0, "Default" },
        { 1, "Kick - Kick In Punch" },
        { 6, "Kick - Sub Kick Tail Trim" },
        { 7, "Snare & Toms - Snare Top Crack" },
        { 20, "Cymbals & Room - Room Tame" },
        { 36, "Bass - Bass Pluck" },
        { 51, "Instruments - Vocal De-room" },
        { 66, "Mix & FX - Dark Hit Bright Tail" },
    };

    for (const auto& [index, name] : names)
        EXPECT_EQ (vesk->getProgramName (index), name) << index;

    // Every name is "Category - Name" past the first, and no two are alike.
    juce::StringArray all;
    for (int i = 0; i < vesk->getNumPrograms(); ++i)
    {
        const auto name = vesk->getProgramName (i);
        EXPECT_TRUE (i == 0 || name.contains (" - ")) << name;
        EXPECT_FALSE (all.contains (name)) << name;
        all.add (name);
    }
}
} // namespace
