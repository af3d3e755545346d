/*
 * Builds the lists of presets that the browser and the quick start show. Factory entries are made
 * afresh on each call from the factory table, the hidden list and the quick-start tiles. User
 * entries come from a single function-local cache of the user preset folder, which a folder watch
 * keeps current by reading only the files that changed, and whose version counter rises when its
 * contents do. For each entry, resolvePresetValues fills in the values, and the summary line and
 * speed chip are then derived from those values. forEachCatalogueEntry visits factory entries
 * first and then user entries in listing order; presetCatalogue copies them.
 */
#include "platform/PresetCatalogue.h"

#include "platform/FactoryPresets.h"
#include "platform/PresetFile.h"
#include "platform/PresetFolderWatch.h"
#include "platform/PresetLists.h"
#include "platform/UserPresetStore.h"

#include <cmath>
#include <map>
#include <optional>
#include <set>

namespace kelvor
{
namespace
{
    // Gives the fallback when the preset does not name this parameter; a value that is present is
    // converted to double.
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
        // One decimal place, which means a small negative value such as -0.04 comes out as "-0.0".
        auto text = juce::String (x, 1);

        if (text == "-0.0")  // a value that rounds to nothing carries no sign
            text = "0.0";

        // Only values above 0.05 get a plus sign, so 4.0 gives "+4.0 dB" and -2.0 gives "-2.0 dB".
        return (x > 0.05 ? "+" : "") + text + " dB";
    }
}  // namespace

std::vector<CatalogueEntry> factoryCatalogue (juce::AudioProcessorValueTreeState& parameters, HiddenPresets hidden)
{
    JUCE_ASSERT_MESSAGE_THREAD

    const auto hiddenList = getHiddenPresets();
    // Asking for all overrides the setting, which is how the quick start sees every tile's preset.
    const bool showHidden = hidden == HiddenPresets::all || getShowHiddenPresets();
    const auto& tiles = quickStartTiles();
    const auto& factory = factoryPresetList();

    std::vector<CatalogueEntry> entries;

    for (size_t i = 0; i < factory.size(); ++i)
    {
        const auto& row = factory[i];
        CatalogueEntry entry;
        // The flag is set even when the preset is shown, so a list can mark it.
        entry.hidden = hiddenList.contains (row.name);

        if (entry.hidden && ! showHidden)
            continue;

        entry.source = 0;
        entry.index = static_cast<int> (i);
        entry.name = row.name;
        entry.category = row.category;
        entry.description = row.description;
        entry.tags = row.tags;

        // The first tile naming the preset gives its position; a preset named by no tile keeps -1.
        for (size_t t = 0; t < tiles.size(); ++t)
        {
            if (tiles[t].presetName == row.name)
            {
                entry.quickStart = static_cast<int> (t);
                break;
            }
        }

        // The values are resolved before the summary and the chip are made, since both read them.
        entry.values = resolvePresetValues (parameters, targetFromFactoryEntry (row));
        entry.summary = summaryLine (entry);
        entry.chip = speedChip (entry);
        entries.push_back (std::move (entry));
    }

    return entries;
}

namespace
{
    // A user preset file as last read: its entry (index left at 0), or nothing for a file that
    // is not a valid preset.
    struct ReadFile
    {
        std::optional<CatalogueEntry> entry;
    };

    // The user preset folder as last read: its files in listing order and what each gave.
    struct UserFiles
    {
        PresetFolderWatch watch;
        juce::File folder;
        juce::Array<juce::File> files;
        std::map<juce::String, ReadFile> read;  // by file name
        std::uint64_t version = 0;              // grows whenever the files or what they gave change
    };

    UserFiles& userFiles()
    {
        static UserFiles cache;
        return cache;
    }

    ReadFile readUserFile (juce::AudioProcessorValueTreeState& parameters, const juce::File& file)
    {
        ReadFile result;
        // A file that is not a valid preset still gets a record with no entry, so it stays listed
        // and keeps its place in the count of file positions.
        const auto preset = readPresetFile (file);

        if (! preset.has_value())
            return result;

        CatalogueEntry entry;
        entry.source = 1;
        // The entry's name comes from the file name and not from the preset's metadata.
        entry.name = file.getFileNameWithoutExtension();
        entry.category = preset->meta.category;
        entry.description = preset->meta.description;
        entry.tags = preset->meta.tags;
        entry.values = resolvePresetValues (parameters, preset->values);
        entry.summary = summaryLine (entry);
        entry.chip = speedChip (entry);
        result.entry = std::move (entry);
        return result;
    }

    // Brings the cache up to what the folder holds now: the listing again when files came or
    // went, and a fresh read of every file that changed or is new, and of nothing else.
    UserFiles& currentUserFiles (juce::AudioProcessorValueTreeState& parameters)
    {
        auto& cache = userFiles();
        const auto folder = userPresetFolder();
        auto changes = cache.watch.take (folder);

        // A different folder makes everything from the old one useless, so it counts as a full
        // change.
        if (folder != cache.folder)
            changes.everything = true;

        // Every listed file was read at an earlier look: nothing to do.
        if (! changes.everything && ! changes.listing && changes.names.empty())
            return cache;

        if (changes.everything)
        {
            cache.folder = folder;
            // With the cache emptied, every listed file is read again in the listing pass further
            // down.
            cache.read.clear();
        }

        bool changed = false;
        std::vector<juce::String> readAgain;

        for (const auto& name : changes.names)
        {
            // A changed name that was never cached is not read here; the listing pass reads it
            // when the listing changes.
            if (cache.read.erase (name) > 0)
            {
                changed = true;
                readAgain.push_back (name);
            }
        }

        // The same files as before, some of them changed: only those are read, however many
        // there are.
        if (! changes.everything && ! changes.listing)
        {
            for (const auto& name : readAgain)
                cache.read.emplace (name, readUserFile (parameters, cache.folder.getChildFile (name)));

            if (changed)
                ++cache.version;

            return cache;
        }

        // The version rises when the set or order of files differs, even if no file's contents
        // changed.
        auto files = listUserPresetFiles();
        changed = changed || files != cache.files;
        cache.files = std::move (files);

        // Files that are gone are forgotten.
        std::set<juce::String> listed;
        for (const auto& file : cache.files)
            listed.insert (file.getFileName());

        // Each record whose file is no longer listed is erased, which keeps the map's keys within
        // the listing.
        for (auto it = cache.read.begin(); it != cache.read.end();)
            it = listed.count (it->first) == 0 ? cache.read.erase (it) : std::next (it);

        for (const auto& file : cache.files)
        {
            if (cache.read.count (file.getFileName()) == 0)
            {
                cache.read.emplace (file.getFileName(), readUserFile (parameters, file));
                // After a full change the cache starts empty, so a fresh read alone does not raise
                // the version; it rises only when the listing itself differs.
                changed = changed || ! changes.everything;
            }
        }

        if (changed)
            ++cache.version;

        return cache;
    }
}  // namespace

void forEachCatalogueEntry (juce::AudioProcessorValueTreeState& parameters,
                            const std::function<void (const CatalogueEntry&)>& visit)
{
    JUCE_ASSERT_MESSAGE_THREAD

    for (const auto& entry : factoryCatalogue (parameters))
        visit (entry);

    // Because the cache is refreshed here, every listed file has a read record and at() finds it.
    auto& user = currentUserFiles (parameters);

    for (int i = 0; i < user.files.size(); ++i)
    {
        auto& read = user.read.at (user.files.getReference (i).getFileName());

        if (read.entry.has_value())
        {
            // The index is set at visit time to the listing position, counting unreadable files:
            // with an unreadable file first, the first readable one gets 1.
            read.entry->index = i;
            visit (*read.entry);
        }
    }
}

std::uint64_t userPresetFilesVersion (juce::AudioProcessorValueTreeState& parameters)
{
    JUCE_ASSERT_MESSAGE_THREAD
    return currentUserFiles (parameters).version;
}

std::vector<CatalogueEntry> presetCatalogue (juce::AudioProcessorValueTreeState& parameters)
{
    std::vector<CatalogueEntry> entries;
    // Each entry is copied, unlike forEachCatalogueEntry, which passes the cached ones.
    forEachCatalogueEntry (parameters, [&entries] (const CatalogueEntry& entry) { entries.push_back (entry); });
    return entries;
}

void forgetUserPresetFiles()
{
    auto& cache = userFiles();
    // The version is not reset, so numbers given after this never repeat earlier ones and an open
    // list still sees a change.
    cache.watch.reset();
    cache.folder = juce::File();
    cache.files.clear();
    cache.read.clear();
}

juce::String speedChip (const CatalogueEntry& entry)
{
    // Rounded half to even, then clamped: 0.5 gives FAST, 1.5 gives SLOW, an absent speed gives
    // MED, and -3 gives FAST.
    const auto k = juce::jlimit (0.0, 2.0, roundedEven (valueOr (entry, "speed", 1.0)));
    return k == 0.0 ? "FAST" : k == 1.0 ? "MED" : "SLOW";
}

juce::String summaryLine (const CatalogueEntry& entry)
{
    juce::StringArray parts;
    parts.add ("ATTACK " + decibels (valueOr (entry, "attack", 0.0)));
    parts.add ("SUSTAIN " + decibels (valueOr (entry, "sustain", 0.0)));

    // A rounded band of 1 is LOW and anything higher is HIGH; the focus defaults to 700 Hz when
    // absent.
    if (const auto band = roundedEven (valueOr (entry, "band", 0.0)); band > 0.0)
        parts.add ((band == 1.0 ? "LOW " : "HIGH ")
                   + juce::String (static_cast<juce::int64> (roundedEven (valueOr (entry, "focus", 700.0)))) + " Hz");

    // The mix line is left out when the mix is absent (100) or rounds to 100; 99.4 gives "MIX 99
    // %".
    if (const auto mix = valueOr (entry, "mix", 100.0); mix < 99.5)
        parts.add ("MIX " + juce::String (static_cast<juce::int64> (roundedEven (mix))) + " %");

    return parts.joinIntoString (juce::String::fromUTF8 (" \xc2\xb7 "));
}

}  // namespace kelvor
