/*
 * Tests the preset catalogue built from the factory list and the user preset folder, the browser
 * callbacks handed to the preset browser, and the quick start tiles and settings. Most tests run
 * over a ScratchHome and a VeskProcessor whose value-tree state the catalogue reads. The kept
 * catalogue is compared with a fresh read after forgetUserPresetFiles. This is done after each
 * kind of folder change, both with the folder watched and with watches refused through
 * WatchesRefused. PresetFileOpenings listens with inotify for the preset files actually opened,
 * proving that a look reads only changed files. The described helpers flatten entries or items
 * into lines, so whole catalogues compare in one assertion.
 */
#include "platform/FactoryPresets.h"
#include "editor/PresetBrowserCallbacks.h"
#include "platform/PresetCatalogue.h"
#include "platform/PresetFolderWatch.h"
#include "platform/PresetLists.h"
#include "editor/QuickStartTiles.h"
#include "platform/UserPresetStore.h"
#include "processor/VeskProcessor.h"
#include "services/ScratchHome.h"
#include "services/SettingsFile.h"
#include "services/SettingsKeys.h"
#include "support/Deadline.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <sys/inotify.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
using namespace kelvor;
using vesk::test::ScratchHome;
using Item = tola::PresetBrowser::Item;

class PresetCatalogueTest : public ::testing::Test
{
protected:
    // Writes a .vesk file into the user folder under fileName, creating the folder first. The name
    // stored inside is fileName unless storedName is given, which lets tests tell the file's name
    // from the stored one. A failed write marks the test through EXPECT, but the file is still
    // returned.
    static juce::File writeUserPreset (const juce::String& fileName, std::initializer_list<std::pair<const char*, double>> values,
                                       const PresetMeta& meta = {}, const juce::String& storedName = {})
    {
        Preset preset;
        preset.name = storedName.isEmpty() ? fileName : storedName;
        preset.meta = meta;
        for (const auto& [id, v] : values)
            preset.values.set (id, v);
        const auto file = userPresetFolder().getChildFile (fileName + ".vesk");
        file.getParentDirectory().createDirectory();
        EXPECT_TRUE (writePresetFile (file, preset));
        return file;
    }

    // Keeps, in order, the entries whose source is 1, the user bank; factory entries have source
    // 0.
    static std::vector<CatalogueEntry> userEntries (const std::vector<CatalogueEntry>& all)
    {
        std::vector<CatalogueEntry> result;
        for (const auto& e : all)
            if (e.source == 1)
                result.push_back (e);
        return result;
    }

    /** Changes the folder in every way a user or another program can, and compares the kept
        catalogue with a fresh read after each. */
    void catalogueFollowsEveryChange();

    ScratchHome home;
    VeskProcessor processor;
};

/** While it lives, the preset folder cannot be watched, as when the system's limit on inotify
    watches is reached. */
struct WatchesRefused
{
    // Refusal is switched on for exactly this object's lifetime. Copying is deleted, so each
    // switch-on is matched by one switch-off.
    WatchesRefused() { PresetFolderWatch::refuseWatchesForTests (true); }
    ~WatchesRefused() { PresetFolderWatch::refuseWatchesForTests (false); }
    WatchesRefused (const WatchesRefused&) = delete;
    WatchesRefused& operator= (const WatchesRefused&) = delete;
};

/** The preset files opened in one folder, as the kernel reports each opening. */
class PresetFileOpenings
{
public:
    // The inotify instance is non-blocking, so take never waits on an empty queue. The watch is
    // added only if the instance opened, and is otherwise -1.
    explicit PresetFileOpenings (const juce::File& folder)
        : fd (inotify_init1 (IN_NONBLOCK | IN_CLOEXEC)),
          watch (fd >= 0 ? inotify_add_watch (fd, folder.getFullPathName().toRawUTF8(), IN_OPEN) : -1)
    {
    }

    ~PresetFileOpenings()
    {
        // Closing the inotify descriptor also releases the watch added on it.
        if (fd >= 0)
            ::close (fd);
    }

    // False when inotify or the watch could not be set up; the test that uses this asserts on it
    // first.
    bool watching() const { return watch >= 0; }

    /** The ".vesk" files opened since the last call, one entry per opening. */
    juce::StringArray take()
    {
        juce::StringArray names;
        // Aligned for inotify_event, so the header casts below read aligned memory.
        alignas (inotify_event) char buffer[16384];

        // Reads until read returns 0 or -1. On this non-blocking descriptor an empty queue returns
        // -1, which ends the draining.
        for (ssize_t got; (got = ::read (fd, buffer, sizeof (buffer))) > 0;)
        {
            for (ssize_t pos = 0; pos < got;)
            {
                const auto* event = reinterpret_cast<const inotify_event*> (buffer + pos);
                // Each record is the fixed header followed by len bytes of name and padding, so
                // the offset advances past both.
                pos += static_cast<ssize_t> (sizeof (inotify_event) + event->len);

                // An event with len 0 concerns the watched folder itself and carries no name. The
                // name is NUL-padded, so the UTF-8 conversion stops at its end.
                if (event->len > 0 && juce::String::fromUTF8 (event->name).endsWith (".vesk"))
                    names.add (juce::String::fromUTF8 (event->name));
            }
        }

        return names;
    }

    PresetFileOpenings (const PresetFileOpenings&) = delete;
    PresetFileOpenings& operator= (const PresetFileOpenings&) = delete;

private:
    const int fd, watch;
};

// An entry with only the given values and every other field left at its default. summaryLine and
// speedChip read it as they read a catalogue entry.
CatalogueEntry withValues (std::initializer_list<std::pair<const char*, double>> values)
{
    CatalogueEntry entry;
    for (const auto& [id, v] : values)
        entry.values.set (id, v);
    return entry;
}

//==============================================================================
TEST_F (PresetCatalogueTest, FactoryEntriesFollowTheListWithCompleteValues)
{
    // With no user presets and nothing hidden, the catalogue is exactly the factory list in order.
    const auto entries = presetCatalogue (processor.state);
    const auto& list = factoryPresetList();
    ASSERT_EQ (entries.size(), list.size());  // no user presets yet, nothing hidden

    const auto& first = entries.front();
    EXPECT_EQ (first.name, "Default");
    EXPECT_EQ (first.category, "Init");
    EXPECT_EQ (first.index, 0);
    EXPECT_EQ (first.quickStart, -1);
    // Values absent from a factory preset are filled with the parameter defaults, 700 for focus
    // and 100 for mix.
    EXPECT_EQ (static_cast<double> (first.values["focus"]), 700.0);  // "Default" stores nothing: defaults

    for (const auto& entry : entries)  // each carries its summary and chip, made as it is read
    {
        EXPECT_EQ (entry.summary, summaryLine (entry)) << entry.name;
        EXPECT_EQ (entry.chip, speedChip (entry)) << entry.name;
    }
    EXPECT_EQ (static_cast<double> (first.values["mix"]), 100.0);

    // Every entry holds every preset parameter, never the four that presets leave alone.
    for (const auto& entry : entries)
    {
        // 14 is the count of preset parameters; the names in excludedParams are never among an
        // entry's values.
        EXPECT_EQ (entry.values.size(), 14) << entry.name;
        for (const auto* excluded : excludedParams)
            EXPECT_FALSE (entry.values.contains (excluded)) << entry.name;
    }

    // Quick-start positions are the tiles' order.
    const auto& tiles = quickStartTiles();
    // Each tile's preset is found by name, and its quickStart must equal the tile's position t in
    // the table.
    for (size_t t = 0; t < tiles.size(); ++t)
    {
        const auto it =
            std::find_if (entries.begin(), entries.end(), [&] (const auto& e) { return e.name == tiles[t].presetName; });
        ASSERT_NE (it, entries.end());
        EXPECT_EQ (it->quickStart, static_cast<int> (t));
    }
}

TEST_F (PresetCatalogueTest, HiddenFactoryPresetsAreLeftOutUnlessShown)
{
    const auto& list = factoryPresetList();
    const auto hiddenName = list[5].name;
    // Hides the preset at list position 5; the next catalogue drops it.
    setPresetHidden (hiddenName, true);

    auto entries = presetCatalogue (processor.state);
    ASSERT_EQ (entries.size(), list.size() - 1);
    EXPECT_EQ (entries[4].index, 4);
    // Entries keep their list index rather than being renumbered, so the entry after the gap
    // reports 6.
    EXPECT_EQ (entries[5].index, 6);  // the next entry keeps its own list position
    EXPECT_EQ (entries[5].name, list[6].name);

    // The quick start's tiles ask for every factory preset, whatever the switch.
    const auto namesAndFlags = [] (const std::vector<CatalogueEntry>& all)
    {
        juce::StringArray lines;
        for (const auto& e : all)
            lines.add (e.name + "|" + juce::String ((int) e.hidden) + "|" + e.summary);
        return lines;
    };
    // Built while list[5] is still hidden, asking for all factory presets whatever the show switch
    // says.
    const auto forTiles = namesAndFlags (factoryCatalogue (processor.state, HiddenPresets::all));

    // Once hidden presets are shown, the default factory catalogue equals the one built with
    // HiddenPresets::all, hidden flags included.
    setShowHiddenPresets (true);
    entries = presetCatalogue (processor.state);
    ASSERT_EQ (entries.size(), list.size());
    EXPECT_EQ (entries[5].name, hiddenName);
    EXPECT_TRUE (entries[5].hidden);
    EXPECT_FALSE (entries[6].hidden);
    EXPECT_EQ (forTiles, namesAndFlags (factoryCatalogue (processor.state)));
}

TEST_F (PresetCatalogueTest, UserEntriesAreReadableFilesCountedInFileOrder)
{
    PresetMeta meta;
    meta.category = "Drums";
    meta.description = "Mine";
    meta.tags = { "dark", "room" };
    // Stored name, category, description and tags differ from the file's name, and speed 99 lies
    // outside its range.
    writeUserPreset ("A kick", { { "attack", 3.0 }, { "speed", 99.0 } }, meta, "Stored elsewhere");
    const auto broken = userPresetFolder().getChildFile ("B broken.vesk");
    // A file that does not parse as a preset; it is left out of the entries.
    ASSERT_TRUE (broken.replaceWithText ("not a preset"));
    writeUserPreset ("C snare", {});

    const auto entries = userEntries (presetCatalogue (processor.state));
    ASSERT_EQ (entries.size(), 2u);

    EXPECT_EQ (entries[0].index, 0);
    EXPECT_EQ (entries[0].name, "A kick");  // the file's name, not the name stored inside
    EXPECT_EQ (entries[0].category, "Drums");
    EXPECT_EQ (entries[0].description, "Mine");
    EXPECT_EQ (entries[0].tags, juce::StringArray ({ "dark", "room" }));
    EXPECT_FALSE (entries[0].hidden);
    EXPECT_EQ (entries[0].quickStart, -1);
    EXPECT_EQ (static_cast<double> (entries[0].values["attack"]), 3.0);
    // 99 is clamped to the upper end of the speed range, 2.
    EXPECT_EQ (static_cast<double> (entries[0].values["speed"]), 2.0);  // clamped into its range
    EXPECT_EQ (static_cast<double> (entries[0].values["focus"]), 700.0);

    // Indices count every .vesk file in file order, so the unreadable B file still uses index 1
    // and C gets 2.
    EXPECT_EQ (entries[1].index, 2);  // the unreadable file still counts
    EXPECT_EQ (entries[1].name, "C snare");
    EXPECT_EQ (entries[1].values.size(), 14);

    // Built afresh on every call.
    ASSERT_TRUE (userPresetFolder().getChildFile ("C snare.vesk").deleteFile());
    EXPECT_EQ (userEntries (presetCatalogue (processor.state)).size(), 1u);
}

// Opening a FIFO waits for a writer, for ever: the browser, the quick start and preset stepping
// list only regular files, and never wait on what the folder holds.
TEST_F (PresetCatalogueTest, AFifoInThePresetFolderIsNeitherListedNorWaitedOn)
{
    writeUserPreset ("A kick", { { "attack", 3.0 } });
    // A FIFO named like a preset. Opening it for reading would wait until a writer appears.
    ASSERT_EQ (::mkfifo (userPresetFolder().getChildFile ("B stuck.vesk").getFullPathName().toRawUTF8(), 0644), 0);
    writeUserPreset ("C snare", {});

    // A deadline of ten seconds over this check, covering the listing and the catalogue below.
    const vesk::test::Deadline deadline ("a look at a preset folder holding a FIFO", std::chrono::seconds (10));

    juce::StringArray listed;
    for (const auto& file : listUserPresetFiles())
        listed.add (file.getFileName());
    // Only the two regular files are listed; the FIFO is not even named.
    EXPECT_EQ (listed, juce::StringArray ({ "A kick.vesk", "C snare.vesk" }));

    const auto entries = userEntries (presetCatalogue (processor.state));
    ASSERT_EQ (entries.size(), 2u);
    EXPECT_EQ (entries[1].name, "C snare");
    // Unlike the unreadable file above, the FIFO takes no index, so C snare is 1.
    EXPECT_EQ (entries[1].index, 1);
}

TEST (PresetCatalogue, SummaryLines)
{
    const std::pair<CatalogueEntry, const char*> cases[] = {
        { withValues ({ { "attack", 4.0 }, { "sustain", -2.0 }, { "band", 1.0 }, { "focus", 120.0 }, { "mix", 80.0 } }),
          "ATTACK +4.0 dB \xc2\xb7 SUSTAIN -2.0 dB \xc2\xb7 LOW 120 Hz \xc2\xb7 MIX 80 %" },
        { withValues ({ { "attack", 0.0 }, { "sustain", 0.0 }, { "band", 0.0 }, { "mix", 100.0 } }),
          "ATTACK 0.0 dB \xc2\xb7 SUSTAIN 0.0 dB" },
        { withValues ({}), "ATTACK 0.0 dB \xc2\xb7 SUSTAIN 0.0 dB" },  // absent IDs take the defaults
        { withValues ({ { "attack", 0.04 } }), "ATTACK 0.0 dB \xc2\xb7 SUSTAIN 0.0 dB" },
        { withValues ({ { "attack", 0.06 } }), "ATTACK +0.1 dB \xc2\xb7 SUSTAIN 0.0 dB" },
        { withValues ({ { "attack", -3.0 }, { "sustain", 12.5 } }), "ATTACK -3.0 dB \xc2\xb7 SUSTAIN +12.5 dB" },
        { withValues ({ { "mix", 99.4 } }), "ATTACK 0.0 dB \xc2\xb7 SUSTAIN 0.0 dB \xc2\xb7 MIX 99 %" },
        { withValues ({ { "mix", 99.5 } }), "ATTACK 0.0 dB \xc2\xb7 SUSTAIN 0.0 dB" },
        { withValues ({ { "mix", 50.5 } }), "ATTACK 0.0 dB \xc2\xb7 SUSTAIN 0.0 dB \xc2\xb7 MIX 50 %" },  // halves to even
        { withValues ({ { "band", 2.0 }, { "focus", 4500.4 } }), "ATTACK 0.0 dB \xc2\xb7 SUSTAIN 0.0 dB \xc2\xb7 HIGH 4500 Hz" },
        { withValues ({ { "band", 0.5 } }), "ATTACK 0.0 dB \xc2\xb7 SUSTAIN 0.0 dB" },  // rounds to 0: no band
        { withValues ({ { "band", 1.0 } }), "ATTACK 0.0 dB \xc2\xb7 SUSTAIN 0.0 dB \xc2\xb7 LOW 700 Hz" },
    };

    for (const auto& [entry, expected] : cases)
        EXPECT_EQ (summaryLine (entry), juce::String::fromUTF8 (expected)) << expected;
}

// The cases fit speed rounded to the nearest whole number with halves to even: 0.5 gives FAST and
// 1.5 gives SLOW. Below 0 stays FAST, above 2 stays SLOW, and an absent speed reads as MED.
TEST (PresetCatalogue, SpeedChips)
{
    const std::pair<double, const char*> cases[] = { { 0.0, "FAST" }, { 1.0, "MED" },  { 2.0, "SLOW" },  { 2.5, "SLOW" },
                                                     { 0.5, "FAST" }, { 1.5, "SLOW" }, { -1.0, "FAST" }, { 7.0, "SLOW" } };

    for (const auto& [speed, chip] : cases)
        EXPECT_EQ (speedChip (withValues ({ { "speed", speed } })), chip) << speed;

    EXPECT_EQ (speedChip (withValues ({})), "MED");
}

TEST (PresetCatalogue, BrowserItemsCarryTheEntryWithSummaryAndChip)
{
    auto entry = withValues ({ { "speed", 0.0 }, { "attack", 1.0 } });
    entry.source = 1;
    entry.index = 4;
    entry.name = "Mine";
    entry.category = "Bass";
    entry.description = "Deep";
    entry.tags = { "low" };
    entry.quickStart = 2;
    entry.hidden = true;
    entry.summary = summaryLine (entry);  // as the catalogue makes them
    entry.chip = speedChip (entry);

    // Every field of the entry is copied into the browser item, summary and chip included.
    const auto items = ui::toBrowserItems ({ entry });
    ASSERT_EQ (items.size(), 1u);
    const auto& item = items[0];
    EXPECT_EQ (item.source, 1);
    EXPECT_EQ (item.index, 4);
    EXPECT_EQ (item.name, "Mine");
    EXPECT_EQ (item.category, "Bass");
    EXPECT_EQ (item.description, "Deep");
    EXPECT_EQ (item.tags, juce::StringArray ({ "low" }));
    EXPECT_EQ (item.quickStart, 2);
    EXPECT_TRUE (item.hidden);
    EXPECT_EQ (item.summary, summaryLine (entry));
    EXPECT_EQ (item.chip, "FAST");
    // The key joins a bank letter and the name, U for a user entry.
    EXPECT_EQ (item.key(), "U:Mine");
}

//==============================================================================
class PresetCallbacksTest : public PresetCatalogueTest
{
protected:
    // A user-bank item with only its name set, which is all the callbacks below read from it.
    Item userItem (const juce::String& name)
    {
        Item item;
        item.source = 1;
        item.name = name;
        return item;
    }

    juce::StringArray launched;
    // The launcher given to the callbacks records its arguments in launched and reports success,
    // so no process is started.
    tola::PresetBrowser::Callbacks callbacks = ui::presetCallbacks (processor,
                                                                    [this] (const juce::StringArray& args)
                                                                    {
                                                                        launched = args;
                                                                        return true;
                                                                    });
};

TEST_F (PresetCallbacksTest, FillTheirTenMembersAndLeaveTheEditorsEmpty)
{
    EXPECT_EQ (callbacks.categories, factoryCategories());
    EXPECT_TRUE (callbacks.hasQuickStart);
    EXPECT_EQ (callbacks.chipLabel, "SPEED");
    // The ten callbacks the preset code fills itself.
    for (const bool filled :
         { (bool) callbacks.items, (bool) callbacks.chipLook, (bool) callbacks.getFavourites, (bool) callbacks.setFavourites,
           (bool) callbacks.rename, (bool) callbacks.remove, (bool) callbacks.reveal, (bool) callbacks.currentKey,
           (bool) callbacks.setHidden, (bool) callbacks.getRecent })
        EXPECT_TRUE (filled);
    // The editor-side callbacks, left empty here.
    for (const bool editors : { (bool) callbacks.load, (bool) callbacks.editMeta, (bool) callbacks.saveAs, (bool) callbacks.close,
                                (bool) callbacks.keepOpen, (bool) callbacks.setKeepOpen })
        EXPECT_FALSE (editors);

    // items lists the whole catalogue, here only the factory list, since the folder is empty.
    EXPECT_EQ (callbacks.items().size(), factoryPresetList().size());

    const std::tuple<const char*, juce::uint32, juce::uint32> looks[] = { { "FAST", 0xFFF0B04A, 0xFF2A1219 },
                                                                          { "SLOW", 0xFFB5607A, 0xFFFAF3EA },
                                                                          { "MED", 0xFF5A2236, 0xFFEFE6D6 },
                                                                          { "", 0xFF5A2236, 0xFFEFE6D6 } };
    // An empty chip gets the same colours as MED.
    for (const auto& [chip, fill, text] : looks)
    {
        Item item;
        item.chip = chip;
        EXPECT_EQ (callbacks.chipLook (item).fill.getARGB(), fill) << chip;
        EXPECT_EQ (callbacks.chipLook (item).text.getARGB(), text) << chip;
    }
}

TEST_F (PresetCallbacksTest, FavouritesAreStoredWithoutEmptyOrRepeatedKeys)
{
    // Empty keys are dropped, and a repeat keeps only its first position.
    callbacks.setFavourites ({ "U:Mine", "", "F:Kick", "U:Mine" });
    EXPECT_EQ (callbacks.getFavourites(), juce::StringArray ({ "U:Mine", "F:Kick" }));
    // Stored in the settings file as one key per line.
    EXPECT_EQ (tola::settings::settingsFile()->getValue (tola::settings::keys::favourites), "U:Mine\nF:Kick");
}

TEST_F (PresetCallbacksTest, CurrentKeyFollowsTheIdentity)
{
    // Factory keys start with F and user keys with U. A file identity has no browser entry, so its
    // key is empty.
    const std::pair<PresetIdentity, const char*> cases[] = {
        { { "Default", PresetBank::factory, 0 }, "F:Default" },
        { { "Mine", PresetBank::user, 0 }, "U:Mine" },
        { { "loose.vesk", PresetBank::file, 0 }, "" },
    };

    for (const auto& [identity, key] : cases)
    {
        processor.platform.setIdentity (identity, false);
        EXPECT_EQ (callbacks.currentKey(), key);
    }
}

TEST_F (PresetCallbacksTest, RenameGivesTheStoredNameOrNothing)
{
    writeUserPreset ("Mine", { { "attack", 2.0 } });
    writeUserPreset ("Taken", {});
    processor.platform.setIdentity ({ "Mine", PresetBank::user, 0 }, false);

    // Renaming is refused, and an empty string returned, when the new name is already taken, is a
    // reserved device name, or the item names no file directly in the folder. None of these
    // refusals touches the original.
    EXPECT_EQ (callbacks.rename (userItem ("Mine"), "Taken"), "");
    EXPECT_EQ (callbacks.rename (userItem ("Mine"), "CON"), "");       // a reserved device name
    EXPECT_EQ (callbacks.rename (userItem ("../Mine"), "Other"), "");  // not a file in the folder
    EXPECT_EQ (callbacks.rename (userItem ("Missing"), "Other"), "");
    EXPECT_TRUE (userPresetFile ("Mine").existsAsFile());

    // Leading and trailing spaces and a trailing dot are trimmed from the new name. The current
    // identity, which named the old preset, follows the rename.
    EXPECT_EQ (callbacks.rename (userItem ("Mine"), "  New name.  "), "New name");
    EXPECT_TRUE (userPresetFile ("New name").existsAsFile());
    EXPECT_FALSE (userPresetFile ("Mine").exists());
    EXPECT_EQ (processor.platform.identity().name, "New name");
}

TEST_F (PresetCallbacksTest, RemoveTrashesTheFileAndTheCurrentPresetBecomesAFile)
{
    const auto file = writeUserPreset ("Mine", { { "attack", 5.0 } });
    processor.platform.setIdentity ({ "Mine", PresetBank::user, 0 }, false);
    callbacks.setFavourites ({ "U:Mine", "F:Default" });

    // The file moves into the trash under the scratch home: the file itself under files and its
    // trashinfo record under info.
    EXPECT_TRUE (callbacks.remove (userItem ("Mine")));
    EXPECT_FALSE (file.exists());
    const auto trash = home.folder().getChildFile (".local/share/Trash");
    EXPECT_TRUE (trash.getChildFile ("files/Mine.vesk").existsAsFile());
    EXPECT_TRUE (trash.getChildFile ("info/Mine.vesk.trashinfo").existsAsFile());
    // The current preset is no longer a user preset, so its identity becomes a file with the same
    // name.
    EXPECT_EQ (processor.platform.identity().bank, PresetBank::file);
    EXPECT_EQ (processor.platform.identity().name, "Mine");
    // The removed preset's key is dropped from the favourites.
    EXPECT_EQ (callbacks.getFavourites(), juce::StringArray ({ "F:Default" }));

    // Names that are not plain files in the folder are refused, and nothing outside is touched.
    const auto outside = tola::settings::settingsFolder().getChildFile ("keep.vesk");
    ASSERT_TRUE (outside.replaceWithText ("x"));
    for (const auto* name : { "../keep", "..", "", "Missing" })
    {
        EXPECT_FALSE (callbacks.remove (userItem (name))) << name;
        EXPECT_FALSE (callbacks.removePermanently (userItem (name))) << name;
    }
    EXPECT_TRUE (outside.existsAsFile());
}

TEST_F (PresetCallbacksTest, AFailedTrashKeepsThePresetUntilPermanentDeletionIsAsked)
{
    const auto file = writeUserPreset ("Mine", {});
    // A file where the trash folder belongs: moving there fails.
    const auto share = home.folder().getChildFile (".local/share");
    ASSERT_TRUE (share.createDirectory());
    // A plain file where the Trash folder should be, so the move into the trash fails.
    ASSERT_TRUE (share.getChildFile ("Trash").replaceWithText ("in the way"));

    EXPECT_FALSE (callbacks.remove (userItem ("Mine")));
    EXPECT_TRUE (file.existsAsFile());

    // Permanent deletion removes the file without the trash.
    EXPECT_TRUE (callbacks.removePermanently (userItem ("Mine")));
    EXPECT_FALSE (file.exists());
}

TEST_F (PresetCallbacksTest, ShowInFolderOpensThePresetFolderWithoutAShell)
{
    callbacks.reveal (userItem ("Mine"));
    // With no preset folder yet there is nothing to show, so the launcher is never called.
    EXPECT_TRUE (launched.isEmpty());  // no folder yet: nothing to show

    writeUserPreset ("Mine", {});
    // The item's name plays no part: the launcher gets the opener and the folder path as two
    // separate arguments, never a command line.
    callbacks.reveal (userItem ("$(touch evil); ../../etc"));
    juce::StringArray expected;
    expected.add ("xdg-open");
    expected.add (userPresetFolder().getFullPathName());
    EXPECT_EQ (launched, expected);

    // The real launcher runs a program with its arguments as given.
    EXPECT_TRUE (launchProcess ({ "true" }));
    EXPECT_FALSE (openFolderInFileManager (home.folder().getChildFile ("none"), launchProcess));
}

TEST_F (PresetCallbacksTest, HiddenAndRecentListsPassThrough)
{
    Item factory;
    factory.name = factoryPresetList()[3].name;
    // setHidden goes to the same hidden-presets list that the catalogue reads, so items shrinks by
    // one until it is shown again.
    callbacks.setHidden (factory, true);
    EXPECT_EQ (getHiddenPresets(), juce::StringArray (factory.name));
    EXPECT_EQ (callbacks.items().size(), factoryPresetList().size() - 1);
    callbacks.setHidden (factory, false);
    EXPECT_TRUE (getHiddenPresets().isEmpty());

    pushRecentPreset (false, "Default");
    pushRecentPreset (true, "Mine");
    // Recent presets come newest first, and each carries the key of its bank.
    EXPECT_EQ (callbacks.getRecent(), juce::StringArray ({ "U:Mine", "F:Default" }));
}
//==============================================================================
using QuickStartTilesTest = PresetCatalogueTest;

TEST_F (QuickStartTilesTest, TilesCarryTheTableAndTheirPresetsSummary)
{
    const auto& table = quickStartTiles();
    ASSERT_FALSE (table.empty());
    // A hidden preset is left out of the catalogue, so its tile finds no entry to summarise.
    setPresetHidden (table[1].presetName, true);  // left out of the catalogue: no summary

    const auto catalogue = presetCatalogue (processor.state);
    const auto tiles = ui::quickStartPanelTiles (catalogue);
    ASSERT_EQ (tiles.size(), table.size());

    for (size_t i = 0; i < tiles.size(); ++i)
    {
        EXPECT_EQ (tiles[i].title, table[i].title);
        EXPECT_EQ (tiles[i].description, table[i].description);
        EXPECT_EQ (tiles[i].presetName, table[i].presetName);

        const auto entry =
            std::find_if (catalogue.begin(), catalogue.end(), [&] (const auto& e) { return e.name == table[i].presetName; });
        // A tile's summary is its preset's summary line, or empty when the preset is not in the
        // catalogue.
        EXPECT_EQ (tiles[i].summary, entry == catalogue.end() ? juce::String() : summaryLine (*entry)) << tiles[i].title;
    }

    EXPECT_TRUE (tiles[1].summary.isEmpty());
    EXPECT_TRUE (tiles[0].summary.startsWith ("ATTACK "));
}

TEST_F (QuickStartTilesTest, ATileLoadsItsFactoryPresetAndTheCurrentOneIsPreselected)
{
    const auto tiles = ui::quickStartPanelTiles (presetCatalogue (processor.state));
    ASSERT_GE (tiles.size(), 4u);
    // The initial tile is the one whose preset matches the given name, or 0 when none does.
    EXPECT_EQ (ui::quickStartInitialTile (tiles, tiles[3].presetName), 3);
    EXPECT_EQ (ui::quickStartInitialTile (tiles, "Not a tile"), 0);

    // As the editor wires it: the pick loads the factory preset by its list index.
    ui::QuickStartPanel::Callbacks callbacks;
    // factoryIndex turns the tile's preset name into the list index that loadPreset takes.
    callbacks.pick = [this] (const juce::String& name) { processor.platform.loadPreset (factoryIndex (name), true); };
    ui::QuickStartPanel panel (tiles, 2, std::move (callbacks), nullptr);
    // The panel starts at tile 2, and Return picks the selected tile.
    ASSERT_TRUE (panel.keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));

    EXPECT_EQ (processor.platform.identity().name, tiles[2].presetName);
    EXPECT_EQ (processor.platform.identity().bank, PresetBank::factory);
    // Loading through the platform also pushes the preset to the front of the recent list under
    // its factory key.
    EXPECT_EQ (getRecentPresets()[0], presetKey (false, tiles[2].presetName));
}

TEST_F (QuickStartTilesTest, TheStartupSettingAndTheFirstShowingAreStored)
{
    namespace keys = tola::settings::keys;
    auto onDisk = [] (const char* key)
    {
        // A new PropertiesFile on each call reads what is on disk, so a value only held in memory
        // would not show.
        juce::PropertiesFile fresh (tola::settings::settingsFolder().getChildFile ("settings.xml"),
                                    tola::settings::settingsOptions());
        return fresh.getValue (key, "(absent)");
    };

    ui::QuickStartPanel::Callbacks callbacks;
    ui::useStartupSetting (callbacks);
    EXPECT_FALSE (callbacks.showAtStartup());  // off by default

    callbacks.setShowAtStartup (true);
    EXPECT_TRUE (callbacks.showAtStartup());
    // The switch is stored as 1 or 0 as soon as it is set.
    EXPECT_EQ (onDisk (keys::quickStartAtStartup), "1");
    callbacks.setShowAtStartup (false);
    EXPECT_EQ (onDisk (keys::quickStartAtStartup), "0");

    // The first-showing key is absent until markQuickStartShown writes it.
    EXPECT_EQ (onDisk (keys::quickStartShown), "(absent)");
    ui::markQuickStartShown();
    EXPECT_EQ (onDisk (keys::quickStartShown), "1");
}
}  // namespace

//==============================================================================
namespace
{
// Everything an entry holds, as one line, so that two catalogues compare in one go.
juce::StringArray described (const std::vector<CatalogueEntry>& entries)
{
    juce::StringArray lines;

    for (const auto& e : entries)
    {
        juce::String line;
        // One line per entry with its fields separated by bars. A mismatch in an EXPECT therefore
        // shows the differing entry whole.
        line << e.source << "|" << e.index << "|" << e.name << "|" << e.category << "|" << e.description << "|"
             << e.tags.joinIntoString (",") << "|" << (int) e.hidden << "|" << e.quickStart;

        for (const auto& v : e.values)
            line << "|" << v.name.toString() << "=" << juce::String ((double) v.value, 6);

        lines.add (line);
    }

    return lines;
}

juce::StringArray described (const std::vector<Item>& items)
{
    juce::StringArray lines;

    // Items are flattened like entries, plus the summary and chip that items carry.
    for (const auto& i : items)
        lines.add (juce::String (i.source) + "|" + juce::String (i.index) + "|" + i.name + "|" + i.category + "|" + i.description
                   + "|" + i.tags.joinIntoString (",") + "|" + juce::String ((int) i.hidden) + "|" + juce::String (i.quickStart)
                   + "|" + i.summary + "|" + i.chip);

    return lines;
}
}  // namespace

// With the folder watched, and where it cannot be (the system's limit on inotify watches or
// instances reached, common with IDEs and file sync tools running).
TEST_F (PresetCatalogueTest, TheKeptCatalogueEqualsAFreshReadAfterEveryChangeToTheFolder)
{
    for (const bool watched : { true, false })
    {
        SCOPED_TRACE (watched ? "watched" : "not watched");
        // Holds a WatchesRefused only on the unwatched pass. It is declared inside the loop, so it
        // is destroyed at the end of that pass.
        std::optional<WatchesRefused> refused;
        if (! watched)
            refused.emplace();

        // The kept catalogue and the folders the previous pass moved or made are dropped, so each
        // pass starts from nothing.
        forgetUserPresetFiles();
        for (const auto& made : { userPresetFolder(), userPresetFolder().getSiblingFile ("Presets moved"),
                                  userPresetFolder().getParentDirectory().getSiblingFile ("VESK away") })
            made.deleteRecursively();
        catalogueFollowsEveryChange();
    }
}

void PresetCatalogueTest::catalogueFollowsEveryChange()
{
    writeUserPreset ("Kick 2", { { "attack", 3.0 } });
    writeUserPreset ("Kick 10", { { "attack", 4.0 } });
    writeUserPreset ("Room", { { "mix", 40.0 } });

    // Saves through saveUserPreset, discarding the stored name it reports, rather than writing the
    // file directly.
    auto savedAs = [] (const juce::String& name, double attack)
    {
        Preset preset;
        preset.name = name;
        preset.values.set ("attack", attack);
        juce::String stored;
        saveUserPreset (preset, true, stored);
    };

    // Each change is applied in turn to the folder the previous ones left behind, so their order
    // matters.
    const std::pair<const char*, std::function<void()>> changes[] = {
        { "nothing", [] {} },
        { "a new preset saved", [&] { savedAs ("Bass Thump", 2.0); } },
        // Same size, within the same second: only the file's own change says it changed.
        { "a preset saved over", [&] { savedAs ("Bass Thump", 7.0); } },
        { "a preset renamed", [] { renameUserPreset ("Kick 10", "Kick 11"); } },
        { "a preset renamed to another letter case", [] { renameUserPreset ("Room", "ROOM"); } },
        { "a preset deleted", [] { deleteUserPreset ("Kick 2"); } },
        { "a file dropped in by hand",
          [] {
              writeUserPreset ("Dropped", { { "sustain", -5.0 } }, { "Drums", { "x" }, "by hand" });
          } },
        { "a file written over by hand",
          [] {
              writeUserPreset ("Dropped", { { "sustain", -6.0 } }, { "Drums", { "y" }, "by hand" });
          } },
        { "a file made unreadable", [] { vesk::test::writeText (userPresetFile ("Dropped"), "<notapreset/>"); } },
        { "a file that is not a preset", [] { vesk::test::writeText (userPresetFolder().getChildFile ("notes.txt"), "hello"); } },
        { "a file moved in from elsewhere",
          [this]
          {
              const auto outside = home.folder().getChildFile ("Outside.vesk");
              Preset p;
              p.name = "Outside";
              p.values.set ("mix", 75.0);
              ASSERT_TRUE (writePresetFile (outside, p));
              ASSERT_TRUE (outside.moveFileTo (userPresetFolder().getChildFile ("Outside.vesk")));
          } },
        { "the preset folder renamed away and another put in its place",
          []
          {
              ASSERT_TRUE (userPresetFolder().moveFileTo (userPresetFolder().getSiblingFile ("Presets moved")));
              writeUserPreset ("In The New Folder", { { "attack", 5.0 } });
          } },
        // A watch on the preset folder hears nothing of this: the folder it watches is still
        // there, only somewhere else.
        { "the settings folder renamed away and a restored copy put in its place",
          []
          {
              const auto settings = userPresetFolder().getParentDirectory();
              const auto away = settings.getSiblingFile ("VESK away");
              ASSERT_TRUE (settings.moveFileTo (away));
              ASSERT_TRUE (away.copyDirectoryTo (settings));
              writeUserPreset ("Restored", { { "sustain", 3.0 } });
              ASSERT_TRUE (userPresetFile ("In The New Folder").deleteFile());
          } },
        { "the folder removed", [] { userPresetFolder().deleteRecursively(); } },
        { "the folder made again",
          [] {
              writeUserPreset ("Again", { { "attack", 1.0 } });
          } },
    };

    // Before each change the kept catalogue is brought up to date and its version read, so the
    // version compared after the change reflects that change alone.
    for (const auto& [what, change] : changes)
    {
        SCOPED_TRACE (what);
        presetCatalogue (processor.state);  // the kept catalogue before the change
        const auto version = userPresetFilesVersion (processor.state);
        EXPECT_EQ (userPresetFilesVersion (processor.state), version) << "a change where there was none";
        change();

        // An open list reads the folder again exactly when what it lists changed.
        const bool listedChanged = juce::String (what) != "nothing" && juce::String (what) != "a file that is not a preset";
        // Every change except doing nothing and adding a non-.vesk file alters what the user list
        // shows, a file made unreadable included.
        EXPECT_EQ (userPresetFilesVersion (processor.state) != version, listedChanged);

        const auto kept = described (presetCatalogue (processor.state));
        const auto keptItems = described (ui::presetBrowserItems (processor.state));
        // Dropping what is kept forces the next catalogue to be read from the folder alone.
        forgetUserPresetFiles();
        const auto fresh = presetCatalogue (processor.state);

        EXPECT_EQ (kept, described (fresh));
        // The browser items built from the kept state must also match items made from the fresh
        // read.
        EXPECT_EQ (keptItems, described (ui::toBrowserItems (fresh)));
    }
}

// An open browser looks at the folder four times a second. Where the folder cannot be watched,
// a look compares the folder's listing (names, sizes, times) with the last one and reads only
// the files that changed: nothing at all when nothing did.
TEST_F (PresetCatalogueTest, WithoutAWatchALookReadsOnlyTheFilesThatChanged)
{
    const WatchesRefused refused;

    // Attack is i % 10, so Preset 3 holds attack 3.0, the text the in-place edit below looks for.
    for (int i = 0; i < 20; ++i)
        writeUserPreset ("Preset " + juce::String (i), { { "attack", static_cast<double> (i % 10) } });

    // Written long ago, as far as its times tell: a write in place below cannot fall in the same
    // tick of the clock.
    const timespec longAgo[2] = { { 1000000000, 0 }, { 1000000000, 0 } };
    // Sets both file times of Preset 3 far in the past, so the write in place gives it a different
    // modification time.
    ASSERT_EQ (::utimensat (AT_FDCWD, userPresetFile ("Preset 3").getFullPathName().toRawUTF8(), longAgo, 0), 0);

    const auto first = described (presetCatalogue (processor.state));
    // Watching starts after the first read, so the catalogue's earlier openings are not counted.
    PresetFileOpenings openings (userPresetFolder());
    ASSERT_TRUE (openings.watching());

    const auto version = userPresetFilesVersion (processor.state);
    // Four looks at an unchanged folder leave the version alone.
    for (int look = 0; look < 4; ++look)
        EXPECT_EQ (userPresetFilesVersion (processor.state), version);
    EXPECT_EQ (described (presetCatalogue (processor.state)), first);
    EXPECT_EQ (openings.take(), juce::StringArray()) << "an unchanged folder is read again";

    // Saved over (a new file put in its place), and written over in place: each is read again,
    // and only it.
    writeUserPreset ("Preset 7", { { "attack", 9.0 } });
    // Drains the openings made by writeUserPreset itself, leaving only those made by the look that
    // follows.
    openings.take();  // the writer's own
    EXPECT_NE (userPresetFilesVersion (processor.state), version);
    // The look reads the changed file once, and no other file.
    EXPECT_EQ (openings.take(), juce::StringArray ({ "Preset 7.vesk" }));
    // Index 7 is Preset 7 only because numbers in names compare by value, putting Preset 10 after
    // Preset 9.
    EXPECT_EQ (static_cast<double> (userEntries (presetCatalogue (processor.state))[7].values["attack"]), 9.0);
    // The catalogue after the look is served from what was kept, with no file opened.
    EXPECT_EQ (openings.take(), juce::StringArray());

    // Same size, same inode: only its times tell.
    const auto inPlace = userPresetFile ("Preset 3");
    auto text = vesk::test::readBytes (inPlace);
    // Both texts are 12 characters long, so the file keeps its size and inode.
    const auto at = text.find ("attack=\"3.0\"");
    ASSERT_NE (at, std::string::npos);
    text.replace (at, 12, "attack=\"4.0\"");
    const auto beforeInPlace = userPresetFilesVersion (processor.state);
    {
        // Writing starts at position 0 because setPosition moves it there; equal length leaves no
        // old bytes behind.
        juce::FileOutputStream out (inPlace);
        ASSERT_TRUE (out.openedOk());
        ASSERT_TRUE (out.setPosition (0));
        out.write (text.data(), text.size());
    }
    // Drains the test's own opening of the file.
    openings.take();
    const auto afterInPlace = userPresetFilesVersion (processor.state);
    EXPECT_NE (afterInPlace, beforeInPlace);
    EXPECT_EQ (openings.take(), juce::StringArray ({ "Preset 3.vesk" }));
    EXPECT_EQ (static_cast<double> (userEntries (presetCatalogue (processor.state))[3].values["attack"]), 4.0);
    // A further look after that read finds nothing new and keeps the version.
    EXPECT_EQ (userPresetFilesVersion (processor.state), afterInPlace);
}

TEST_F (PresetCatalogueTest, TheQuickStartCatalogueHoldsTheFactoryPartOnly)
{
    writeUserPreset ("Mine", { { "attack", 3.0 } });

    auto all = presetCatalogue (processor.state);
    // Keeps only the factory entries, those with source 0, for comparison with the factory-only
    // catalogue.
    all.erase (std::remove_if (all.begin(), all.end(), [] (const CatalogueEntry& e) { return e.source != 0; }), all.end());
    EXPECT_EQ (described (factoryCatalogue (processor.state)), described (all));
}
