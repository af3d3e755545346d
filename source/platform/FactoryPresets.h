#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace kelvor
{
/** One stored parameter's plain value in a factory preset. */
struct FactoryValue
{
    const char* id;
    float value;
};

/** The 14 values every factory row starts from, in stored-parameter order. They equal the
    parameters' own defaults, but the table is data of its own: these are what a row carries. */
inline constexpr FactoryValue factoryDefaults[] = { { "attack", 0.0f },      { "sustain", 0.0f },  { "attackTone", 0.0f },
                                                    { "sustainTone", 0.0f }, { "speed", 1.0f },    { "band", 0.0f },
                                                    { "focus", 700.0f },     { "mix", 100.0f },    { "output", 0.0f },
                                                    { "clip", 1.0f },        { "autoGain", 1.0f }, { "scGain", 0.0f },
                                                    { "stmode", 0.0f },      { "bite", 0.0f } };

/** An entry of the factory preset list (the host's program list). */
struct FactoryEntry
{
    juce::String category;
    juce::String name;
    std::vector<FactoryValue> values;  // all 14 for a row; none for "Default"
    juce::String description;
    juce::StringArray tags;
};

/** A row of the factory table: an entry that may also be offered as a quick-start tile. */
struct FactoryRow : FactoryEntry
{
    bool quickStart = false;
};

struct QuickStartEntry
{
    juce::String title;
    juce::String description;
    juce::String presetName;
};

/** The 66 factory presets in table order. */
const std::vector<FactoryRow>& factoryPresetRows();

/** "Default" first, then the rows grouped by category: position = host program number. */
const std::vector<FactoryEntry>& factoryPresetList();

/** Index in factoryPresetList of the entry with exactly this name ("Default" = 0), -1 when none. */
int factoryIndex (const juce::String& name);

/** The 7 category names in order ("Init", the category of "Default", is not one of them). */
const juce::StringArray& factoryCategories();

/** Every tag of the factory list once, sorted without regard to letter case. */
juce::StringArray factoryTags();

/** The 8 quick-start entries in table order. */
const std::vector<QuickStartEntry>& quickStartTiles();

/** The entry's values as parameter ID -> value widened to double, in the entry's order. */
juce::NamedValueSet targetFromFactoryEntry (const FactoryEntry& entry);
}  // namespace kelvor
