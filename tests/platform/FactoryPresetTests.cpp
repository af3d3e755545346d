/*
 * Tests the factory preset table: its 67 entries (a "Default" entry plus 66 category rows), their
 * order, categories and values, exact lookup by name, conversion to a 14-property target, the 8
 * quick-start tiles and the tag list. A checksum over every field of every entry pins the table's
 * data, so any edit to it fails TableMatchesItsChecksum until the expected length and hash are
 * updated. entryNamed and valueOf turn a missing name or id into a test failure instead of a
 * crash.
 */
#include "platform/FactoryPresets.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

namespace
{
using namespace kelvor;

// A missing name records a failure but still returns entry 0 (index clamped by jmax), so callers
// get a valid reference.
const FactoryEntry& entryNamed (const char* name)
{
    const int index = factoryIndex (name);
    EXPECT_GE (index, 0) << name;
    return factoryPresetList()[static_cast<size_t> (juce::jmax (0, index))];
}

// Looks the id up linearly; a missing id adds a failure and yields 0 so the test continues.
float valueOf (const FactoryEntry& entry, const char* id)
{
    for (const auto& v : entry.values)
        if (std::strcmp (v.id, id) == 0)
            return v.value;

    ADD_FAILURE() << entry.name << " has no " << id;
    return 0.0f;
}

TEST (FactoryPresets, ListCategoriesAndCounts)
{
    const auto& list = factoryPresetList();
    // 67 = the Default entry plus 66 rows, and 6 + 9 + 10 + 10 + 5 + 15 + 11 = 66.
    ASSERT_EQ (list.size(), 67u);
    EXPECT_EQ (factoryPresetRows().size(), 66u);

    EXPECT_EQ (list[0].name, "Default");
    EXPECT_EQ (list[0].category, "Init");
    EXPECT_EQ (list[0].description, "Every control at its default.");
    EXPECT_EQ (list[0].tags.joinIntoString ("|"), "default|init");
    EXPECT_TRUE (list[0].values.empty());
    EXPECT_EQ (list[1].name, "Kick In Punch");
    EXPECT_EQ (list[66].name, "Dark Hit Bright Tail");

    EXPECT_EQ (factoryCategories().joinIntoString ("|"),
               "Kick|Snare & Toms|Cymbals & Room|Drum Bus & Loops|Bass|Instruments|Mix & FX");

    // The list groups the rows by category, in category order.
    const std::pair<const char*, int> perCategory[] = {
        { "Kick", 6 }, { "Snare & Toms", 9 }, { "Cymbals & Room", 10 }, { "Drum Bus & Loops", 10 },
        { "Bass", 5 }, { "Instruments", 15 }, { "Mix & FX", 11 }
    };
    // Starts at 1 to skip Default, and must end exactly at the list's size, so no entry is left
    // outside the categories.
    size_t position = 1;
    for (const auto& [category, count] : perCategory)
        for (int i = 0; i < count; ++i, ++position)
            ASSERT_EQ (list[position].category, category) << position;
    EXPECT_EQ (position, list.size());

    // Every row carries all 14 values in the defaults' order; names are unique.
    juce::StringArray names;
    for (const auto& row : factoryPresetRows())
    {
        // Each row lists every default id in the same order, so values can be matched by position
        // as well as by id.
        ASSERT_EQ (row.values.size(), std::size (factoryDefaults)) << row.name;
        for (size_t i = 0; i < row.values.size(); ++i)
            EXPECT_STREQ (row.values[i].id, factoryDefaults[i].id) << row.name;
        EXPECT_FALSE (names.contains (row.name)) << row.name;
        names.add (row.name);
    }
}

TEST (FactoryPresets, TableMatchesItsChecksum)
{
    // FNV-1a over every entry of the list: category, name, description, tags, the 14 values as
    // float bit patterns and the quick-start flag. Any change to the table's data changes it.
    juce::String text;
    for (const auto& entry : factoryPresetList())
    {
        // Only rows carry the quick-start flag; an entry with no matching row, such as Default,
        // hashes as 0.
        bool quickStart = false;
        for (const auto& row : factoryPresetRows())
            if (row.name == entry.name)
                quickStart = row.quickStart;

        // Fields are joined with the ASCII unit separator (0x1f) and entries end with the record
        // separator (0x1e), so no text can shift bytes from one field into another.
        text << entry.category << "\x1f" << entry.name << "\x1f" << entry.description << "\x1f" << entry.tags.joinIntoString (" ")
             << "\x1f";

        juce::StringArray values;
        for (const auto& v : entry.values)
        {
            // Hashing the float's bit pattern, as 8 padded hex digits, catches changes too small
            // to survive decimal formatting.
            std::uint32_t bits = 0;
            std::memcpy (&bits, &v.value, sizeof (bits));
            values.add (juce::String (v.id) + "="
                        + juce::String::toHexString (static_cast<juce::int64> (bits)).paddedLeft ('0', 8));
        }

        text << values.joinIntoString (",") << "\x1f" << (quickStart ? "1" : "0") << "\x1e";
    }

    // These are the 64-bit FNV-1a offset basis and prime. Each UTF-8 byte is XORed in and then
    // multiplied.
    std::uint64_t hash = 0xcbf29ce484222325ull;
    const char* utf8 = text.toRawUTF8();
    for (size_t i = 0, n = std::strlen (utf8); i < n; ++i)
    {
        hash ^= static_cast<unsigned char> (utf8[i]);
        hash *= 0x100000001b3ull;
    }

    // The byte length is checked next to the hash, so a change is caught even in the unlikely case
    // of a hash collision.
    EXPECT_EQ (text.getNumBytesAsUTF8(), 21359u);
    EXPECT_EQ (hash, 0x9104e1162f0a7ab1ull);
}

TEST (FactoryPresets, RowsCarryTheirOwnValuesOverTheDefaults)
{
    const auto& deRoom = entryNamed ("Vocal De-room");
    // Covers all 14 ids, including those the row leaves at their default.
    const std::pair<const char*, float> expected[] = {
        { "attack", 0.0f },   { "sustain", -7.0f }, { "attackTone", 0.0f }, { "sustainTone", 0.0f }, { "speed", 1.0f },
        { "band", 0.0f },     { "focus", 700.0f },  { "mix", 100.0f },      { "output", 0.0f },      { "clip", 1.0f },
        { "autoGain", 1.0f }, { "scGain", 0.0f },   { "stmode", 0.0f },     { "bite", 0.0f },
    };
    for (const auto& [id, value] : expected)
        EXPECT_EQ (valueOf (deRoom, id), value) << id;

    EXPECT_EQ (valueOf (entryNamed ("Side Tails"), "stmode"), 2.0f);
    EXPECT_EQ (valueOf (entryNamed ("Crushed Smack"), "bite"), 100.0f);
    EXPECT_EQ (valueOf (entryNamed ("Kick In Punch"), "attackTone"), 0.15f);
    EXPECT_EQ (valueOf (entryNamed ("Reverse Swell"), "attack"), -15.0f);
    EXPECT_EQ (entryNamed ("Snare Bottom Wires").tags.joinIntoString ("|"), "snare|bottom|wires");
}

TEST (FactoryPresets, LookupIsExact)
{
    // Matching is exact: a different case, a trailing space, the empty string or a category name
    // all give −1. "Room Tame" is 20, inside Cymbals & Room, which spans 16 to 25.
    const std::pair<const char*, int> cases[] = { { "Default", 0 },    { "Kick In Punch", 1 },        { "Room Tame", 20 },
                                                  { "room tame", -1 }, { "Room Tame ", -1 },          { "", -1 },
                                                  { "Init", -1 },      { "Dark Hit Bright Tail", 66 } };
    for (const auto& [name, index] : cases)
        EXPECT_EQ (factoryIndex (name), index) << name;
}

TEST (FactoryPresets, TargetsWidenTheEntryValues)
{
    // Default has no values, so its target is empty rather than a copy of the defaults.
    EXPECT_EQ (targetFromFactoryEntry (factoryPresetList()[0]).size(), 0);

    const auto target = targetFromFactoryEntry (entryNamed ("Kick In Punch"));
    ASSERT_EQ (target.size(), 14);
    EXPECT_EQ (target.getName (0).toString(), "attack");
    EXPECT_EQ (target.getName (13).toString(), "bite");
    // The target holds doubles widened from the stored float, so it equals double(0.15f), not
    // 0.15.
    EXPECT_EQ (static_cast<double> (target["attackTone"]), static_cast<double> (0.15f));
    EXPECT_EQ (static_cast<double> (target["focus"]), 700.0);
}

TEST (FactoryPresets, QuickStartEntriesAndTags)
{
    const auto& tiles = quickStartTiles();
    ASSERT_EQ (tiles.size(), 8u);

    const char* const presets[] = { "Kick In Punch", "Snare Top Crack", "Room Tame",      "Drum Bus Punch",
                                    "Loop Punch",    "Bass Pluck",      "Acoustic Strum", "Vocal De-room" };
    for (size_t i = 0; i < tiles.size(); ++i)
    {
        EXPECT_EQ (tiles[i].presetName, presets[i]);
        // Each title is the preset name in upper case, and each description is copied from the
        // entry.
        EXPECT_EQ (tiles[i].title, juce::String (presets[i]).toUpperCase());
        EXPECT_EQ (tiles[i].description, entryNamed (presets[i]).description);
    }
    EXPECT_EQ (tiles[0].title, "KICK IN PUNCH");

    const auto tags = factoryTags();
    // The test pins only the count and the first and last tags, plus two members.
    EXPECT_EQ (tags.size(), 94);
    EXPECT_EQ (tags[0], "acoustic");
    EXPECT_EQ (tags[tags.size() - 1], "wires");
    EXPECT_TRUE (tags.contains ("default"));
    EXPECT_TRUE (tags.contains ("midside"));
}
}  // namespace
