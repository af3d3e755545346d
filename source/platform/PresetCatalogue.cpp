#include "platform/PresetCatalogue.h"

#include "platform/FactoryPresets.h"
#include "platform/PresetFile.h"
#include "platform/PresetLists.h"
#include "platform/UserPresetStore.h"

#include <cmath>

namespace kelvor
{
namespace
{
    double valueOr (const CatalogueEntry& entry, const char* id, double fallback)
    {
        if (const auto* value = entry.values.getVarPointer (id))
            return static_cast<double> (*value);

        return fallback;
    }

    /** Nearest integer, halves to even (the default rounding mode). */
    double roundedEven (double x) { return std::nearbyint (x); }

    juce::String decibels (double x)
    {
        auto text = juce::String (x, 1);

        if (text == "-0.0")  // a value that rounds to nothing carries no sign
            text = "0.0";

        return (x > 0.05 ? "+" : "") + text + " dB";
    }
} // namespace

std::vector<CatalogueEntry> presetCatalogue (juce::AudioProcessorValueTreeState& parameters)
{
    JUCE_ASSERT_MESSAGE_THREAD

    const auto hiddenList = getHiddenPresets();
    const bool showHidden = getShowHiddenPresets();
    const auto& tiles = quickStartTiles();
    const auto& factory = factoryPresetList();

    std::vector<CatalogueEntry> entries;

    for (size_t i = 0; i < factory.size(); ++i)
    {
        const auto& row = factory[i];
        CatalogueEntry entry;
        entry.hidden = hiddenList.contains (row.name);

        if (entry.hidden && ! showHidden)
            continue;

        entry.source = 0;
        entry.index = static_cast<int> (i);
        entry.name = row.name;
        entry.category = row.category;
        entry.description = row.description;
        entry.tags = row.tags;

        for (size_t t = 0; t < tiles.size(); ++t)
        {
            if (tiles[t].presetName == row.name)
            {
                entry.quickStart = static_cast<int> (t);
                break;
            }
        }

        entry.values = resolvePresetValues (parameters, targetFromFactoryEntry (row));
        entries.push_back (std::move (entry));
    }

    const auto files = listUserPresetFiles();

    for (int i = 0; i < files.size(); ++i)
    {
        const auto preset = readPresetFile (files.getReference (i));

        if (! preset.has_value())
            continue;

        CatalogueEntry entry;
        entry.source = 1;
        entry.index = i;
        entry.name = files.getReference (i).getFileNameWithoutExtension();
        entry.category = preset->meta.category;
        entry.description = preset->meta.description;
        entry.tags = preset->meta.tags;
        entry.values = resolvePresetValues (parameters, preset->values);
        entries.push_back (std::move (entry));
    }

    return entries;
}

juce::String speedChip (const CatalogueEntry& entry)
{
    const auto k = juce::jlimit (0.0, 2.0, roundedEven (valueOr (entry, "speed", 1.0)));
    return k == 0.0 ? "FAST" : k == 1.0 ? "MED" : "SLOW";
}

juce::String summaryLine (const CatalogueEntry& entry)
{
    juce::StringArray parts;
    parts.add ("ATTACK " + decibels (valueOr (entry, "attack", 0.0)));
    parts.add ("SUSTAIN " + decibels (valueOr (entry, "sustain", 0.0)));

    if (const auto band = roundedEven (valueOr (entry, "band", 0.0)); band > 0.0)
        parts.add ((band == 1.0 ? "LOW " : "HIGH ") + juce::String (static_cast<juce::int64> (roundedEven (valueOr (entry, "focus", 700.0))))
                   + " Hz");

    if (const auto mix = valueOr (entry, "mix", 100.0); mix < 99.5)
        parts.add ("MIX " + juce::String (static_cast<juce::int64> (roundedEven (mix))) + " %");

    return parts.joinIntoString (juce::String::fromUTF8 (" \xc2\xb7 "));
}

std::vector<tola::PresetBrowser::Item> toBrowserItems (const std::vector<CatalogueEntry>& entries)
{
    std::vector<tola::PresetBrowser::Item> items;
    items.reserve (entries.size());

    for (const auto& entry : entries)
    {
        tola::PresetBrowser::Item item;
        item.source = entry.source;
        item.index = entry.index;
        item.name = entry.name;
        item.category = entry.category;
        item.description = entry.description;
        item.tags = entry.tags;
        item.hidden = entry.hidden;
        item.quickStart = entry.quickStart;
        item.summary = summaryLine (entry);
        item.chip = speedChip (entry);
        items.push_back (std::move (item));
    }

    return items;
}
} // namespace kelvor
