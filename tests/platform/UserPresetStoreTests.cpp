#include "platform/PresetLists.h"
#include "platform/UserPresetStore.h"
#include "services/Leftovers.h"
#include "services/ScratchHome.h"
#include "services/SettingsFile.h"
#include "services/SettingsKeys.h"
#include "services/UserTrash.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <functional>
#include <thread>

namespace
{
using namespace kelvor;
using vesk::test::ScratchHome;
namespace keys = tola::settings::keys;

class UserPresetStoreTest : public ::testing::Test
{
protected:
    /** Saves a preset with one value; the file name is the sanitised name. */
    static juce::File save (const juce::String& name, double attack = 1.0)
    {
        Preset preset;
        preset.name = name;
        preset.values.set ("attack", attack);
        juce::String saved;
        EXPECT_EQ (saveUserPreset (preset, true, saved), SaveResult::saved) << name;
        return userPresetFile (saved);
    }

    static juce::String storedName (const juce::File& file)
    {
        const auto preset = readPresetFile (file);
        return preset.has_value() ? preset->name : juce::String ("(unreadable)");
    }

    static double storedAttack (const juce::File& file)
    {
        const auto preset = readPresetFile (file);
        return preset.has_value() ? static_cast<double> (preset->values["attack"]) : -999.0;
    }

    static juce::StringArray presetFileNames()
    {
        juce::StringArray names;
        for (const auto& f : listUserPresetFiles())
            names.add (f.getFileName());
        return names;
    }

    /** The list as it is on disk now, read by a fresh settings object. */
    static juce::StringArray listOnDisk (const char* key)
    {
        juce::PropertiesFile fresh (tola::settings::settingsFolder().getChildFile ("settings.xml"),
                                    tola::settings::settingsOptions());
        return juce::StringArray::fromLines (fresh.getValue (key));
    }

    ScratchHome home;
    const juce::File folder = userPresetFolder();
};

//==============================================================================
TEST_F (UserPresetStoreTest, SanitisingKeepsOnlyUsableFileNames)
{
    const std::pair<const char*, const char*> cases[] = {
        { "  My Kick.  ", "My Kick" },
        { "a/b?", "ab" },
        { "Kick #2", "Kick 2" },
        { "\"Q\": <x>*^|\\;,@", "Q x" },
        { "Snare . . .", "Snare" },
        { "...", "" },
        { "   ", "" },
        { "nul", "" },
        { "LPT1", "" },
        { "Con", "" },
        { "COM9.", "" },
        { "Con Kick", "Con Kick" },
        { "COM10", "COM10" },
        { "~Kick", "~Kick" },
        { "Ünïcødé ✓", "Ünïcødé ✓" },
        { "Kick\nSnare", "KickSnare" },  // a line break would split the favourites and recent lists
        { "\tKick\x7f 2\r\n", "Kick 2" },
        { "\x01\x1f", "" },
    };

    for (const auto& [text, expected] : cases)
        EXPECT_EQ (sanitisePresetName (juce::CharPointer_UTF8 (text)), juce::String (juce::CharPointer_UTF8 (expected))) << text;

    // Long names are cut to 128 characters.
    EXPECT_EQ (sanitisePresetName (juce::String::repeatedString ("x", 300)).length(), 128);
}

TEST_F (UserPresetStoreTest, EveryNameTheSanitiserReturnsCanBeSavedAndRenamedTo)
{
    // The file name, its temporary twin "<name>_temp<8 hex digits>.vesk" included, must fit the
    // file system's 255 bytes.
    constexpr int maxNameBytes = 255 - 18;

    struct Case
    {
        const char* what;
        juce::String text;
        int expectedLength;  // in characters
    };
    const juce::String cjk (juce::CharPointer_UTF8 ("\xe9\x9f\xb3"));        // 3 bytes
    const juce::String emoji (juce::CharPointer_UTF8 ("\xf0\x9f\x8e\xb5"));  // 4 bytes
    const Case cases[] = {
        { "ASCII: the 128-character cap", juce::String::repeatedString ("x", 300), 128 },
        { "CJK", juce::String::repeatedString (cjk, 128), maxNameBytes / 3 },
        { "four-byte characters", juce::String::repeatedString (emoji, 128), maxNameBytes / 4 },
        { "cut inside a character", juce::String::repeatedString ("ab", 34) + juce::String::repeatedString (cjk, 60),
          68 + (maxNameBytes - 68) / 3 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto name = sanitisePresetName (c.text);
        EXPECT_EQ (name.length(), c.expectedLength);
        EXPECT_LE (static_cast<int> (name.getNumBytesAsUTF8()), maxNameBytes);
        EXPECT_TRUE (c.text.startsWith (name));

        Preset preset;
        preset.name = c.text;
        juce::String saved;
        EXPECT_EQ (saveUserPreset (preset, false, saved), SaveResult::saved);
        EXPECT_EQ (saved, name);
        EXPECT_EQ (storedName (userPresetFile (name)), name);

        // The longest names go to the trash with the record that puts them back.
        ASSERT_TRUE (deleteUserPreset (name));
        EXPECT_TRUE (tola::userTrashFilesFolder().getSiblingFile ("info").getChildFile (name + ".vesk.trashinfo").existsAsFile());

        // Save and rename agree: a preset renamed to the same text takes the same name.
        save ("Short");
        EXPECT_EQ (renameUserPreset ("Short", c.text), name);
        EXPECT_TRUE (userPresetFile (name).existsAsFile());
        ASSERT_TRUE (deleteUserPreset (name));
    }
}

TEST_F (UserPresetStoreTest, SaveCodes)
{
    EXPECT_FALSE (folder.exists());  // the first save creates it

    struct Case
    {
        const char* name;
        bool overwrite;
        int code;
        const char* fileName;
    };
    const Case cases[] = {
        { "  My Kick.  ", false, SaveResult::saved, "My Kick.vesk" },
        { "a/b?", false, SaveResult::saved, "ab.vesk" },
        { "Con Kick", false, SaveResult::saved, "Con Kick.vesk" },
        { "...", false, SaveResult::badName, nullptr },
        { "   ", false, SaveResult::badName, nullptr },
        { "nul", false, SaveResult::badName, nullptr },
        { "LPT1", true, SaveResult::badName, nullptr },
        { "My Kick", false, SaveResult::exists, nullptr },
    };

    for (const auto& c : cases)
    {
        Preset preset;
        preset.name = c.name;
        preset.values.set ("attack", 2.0);
        juce::String saved = "unchanged";

        EXPECT_EQ (saveUserPreset (preset, c.overwrite, saved), c.code) << c.name;

        if (c.fileName != nullptr)
        {
            const auto file = folder.getChildFile (c.fileName);
            EXPECT_TRUE (file.existsAsFile()) << c.name;
            EXPECT_EQ (saved, file.getFileNameWithoutExtension()) << c.name;
            EXPECT_EQ (storedName (file), saved) << c.name;  // the name inside is the sanitised one
        }
        else
        {
            EXPECT_EQ (saved, "unchanged") << c.name;
        }
    }

    EXPECT_EQ (presetFileNames(), juce::StringArray ({ "ab.vesk", "Con Kick.vesk", "My Kick.vesk" }));
}

TEST_F (UserPresetStoreTest, AnExistingPresetIsReplacedOnlyWhenAsked)
{
    const auto file = save ("Kick", 1.0);
    const auto before = file.loadFileAsString();

    Preset preset;
    preset.name = "Kick";
    preset.values.set ("attack", 5.0);
    juce::String saved;

    EXPECT_EQ (saveUserPreset (preset, false, saved), SaveResult::exists);
    EXPECT_EQ (file.loadFileAsString(), before);

    EXPECT_EQ (saveUserPreset (preset, true, saved), SaveResult::saved);
    EXPECT_EQ (static_cast<double> (readPresetFile (file)->values["attack"]), 5.0);
}

TEST_F (UserPresetStoreTest, AFolderThatCannotBeMadeOrAFileThatCannotBeWrittenFails)
{
    // Something that is not a folder stands where the folder belongs.
    folder.getParentDirectory().createDirectory();
    ASSERT_TRUE (folder.replaceWithText ("in the way"));

    Preset preset;
    preset.name = "Kick";
    juce::String saved;
    EXPECT_EQ (saveUserPreset (preset, false, saved), SaveResult::failed);
    EXPECT_EQ (folder.loadFileAsString(), "in the way");

    // A folder that cannot be replaced stands where the file belongs.
    ASSERT_TRUE (folder.deleteFile());
    ASSERT_TRUE (folder.getChildFile ("Kick.vesk").getChildFile ("inside").create().wasOk());
    EXPECT_EQ (saveUserPreset (preset, true, saved), SaveResult::failed);
    EXPECT_TRUE (folder.getChildFile ("Kick.vesk").isDirectory());
    EXPECT_TRUE (saved.isEmpty());

    // The file written to take its place is gone too.
    EXPECT_EQ (folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*").size(), 1);
}

TEST_F (UserPresetStoreTest, ANewNameNeverReplacesAPresetThatAnotherInstanceSavesMeanwhile)
{
    // The second instance saves its preset at the worst moment: after this instance has looked
    // for a free name and written its file, before that file takes the name.
    const auto secondInstanceSaves = [] (const juce::String& name)
    {
        beforeNextWriteTakesItsNameForTests (
            [name] (const juce::File&)
            {
                Preset theirs;
                theirs.name = name;
                theirs.values.set ("attack", 9.0);
                juce::String stored;
                EXPECT_EQ (saveUserPreset (theirs, false, stored), SaveResult::saved);
            });
    };

    struct Case
    {
        const char* what;
        std::function<void()> race;  // the first instance's operation, with the second one's save in its middle
        const char* keptFile;        // the first instance's own file, as it was
    };
    const Case cases[] = {
        { "save as a new name",
          [&]
          {
              secondInstanceSaves ("Kick");
              Preset mine;
              mine.name = "Kick";
              mine.values.set ("attack", 1.0);
              juce::String stored = "unchanged";
              EXPECT_EQ (saveUserPreset (mine, false, stored), SaveResult::exists);  // the replace question
              EXPECT_EQ (stored, "unchanged");
          },
          nullptr },
        { "rename to a new name",
          [&]
          {
              save ("Drums", 1.0);
              secondInstanceSaves ("Drums B");
              EXPECT_EQ (renameUserPreset ("Drums", "Drums B"), juce::String());
          },
          "Drums.vesk" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto kept = c.keptFile != nullptr ? folder.getChildFile (c.keptFile) : juce::File();
        c.race();

        // The second instance's preset is whole and its own; nothing was replaced, nothing lost,
        // and no temporary file is left.
        const auto theirs = userPresetFile (c.keptFile != nullptr ? "Drums B" : "Kick");
        EXPECT_EQ (storedAttack (theirs), 9.0);

        if (kept != juce::File())
        {
            EXPECT_EQ (storedAttack (kept), 1.0);
            EXPECT_EQ (storedName (kept), kept.getFileNameWithoutExtension());  // not touched
        }

        EXPECT_EQ (folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*").size(), kept != juce::File() ? 2 : 1);
        folder.deleteRecursively();
    }
}

TEST_F (UserPresetStoreTest, AFailedSaveSaysWhyInTheSystemsWords)
{
    Preset preset;
    preset.name = "Kick";

    struct Case
    {
        const char* what;
        std::function<void()> arrange;
        bool overwrite;
        int error;
    };
    const Case cases[] = {
        { "a file where the presets folder belongs",
          [&]
          {
              folder.getParentDirectory().createDirectory();
              folder.replaceWithText ("in the way");
          },
          false, ENOTDIR },
        { "a folder where the preset file belongs", [&] { folder.getChildFile ("Kick.vesk/inside").createDirectory(); }, true,
          EISDIR },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        c.arrange();
        juce::String saved;
        int error = 0;
        EXPECT_EQ (saveUserPreset (preset, c.overwrite, saved, &error), SaveResult::failed);
        EXPECT_EQ (error, c.error) << std::strerror (error);
        folder.deleteRecursively();
        folder.deleteFile();
    }
}

TEST_F (UserPresetStoreTest, OnlyOldTemporariesOfCutShortSavesAreRemoved)
{
    // What saves cut short (a host killed while it saved) leave behind: hidden temporaries named
    // as the writer names them. Old ones go at the next save; a recent one may be another
    // instance's save under way, and files of other names are not ours.
    folder.createDirectory();
    const auto old = juce::Time::getCurrentTime() - juce::RelativeTime::seconds (tola::leftoverAgeSeconds + 60);
    const auto makeFile = [&] (const juce::File& file, juce::Time modified)
    {
        EXPECT_TRUE (file.replaceWithText ("<VESKPRESET presetName=\"half"));
        EXPECT_TRUE (file.setLastModificationTime (modified));
        return file;
    };

    juce::Array<juce::File> leftovers, kept;
    for (auto* name : { "Kick", "Snare", "~Tilde", ".hidden" })
        leftovers.add (makeFile (temporaryTwinOf (userPresetFile (name)), old));

    kept.add (makeFile (temporaryTwinOf (userPresetFile ("Live")), juce::Time::getCurrentTime()));
    for (auto* name : { ".notes.tmp", ".Kick.1234567.tmp", ".Kick.1234567G.tmp", "Kick.12345678.tmp", ".Kick.ABCDEF12.tmp",
                        ".Kick.12345678.tmp.vesk", "Old.vesk" })
        kept.add (makeFile (folder.getChildFile (name), old));

    // A link of that name is not a file of ours, nor what it points to.
    const auto linked = makeFile (folder.getSiblingFile ("elsewhere.txt"), old);
    const auto link = temporaryTwinOf (userPresetFile ("Link"));
    ASSERT_TRUE (linked.createSymbolicLink (link, true));

    save ("Fresh");

    for (const auto& file : leftovers)
        EXPECT_FALSE (file.exists()) << file.getFileName();
    for (const auto& file : kept)
        EXPECT_TRUE (file.existsAsFile()) << file.getFileName();
    EXPECT_TRUE (link.isSymbolicLink());
    EXPECT_TRUE (linked.existsAsFile());

    // A rename is a save too.
    const auto another = makeFile (temporaryTwinOf (userPresetFile ("Kick")), old);
    EXPECT_EQ (renameUserPreset ("Fresh", "Renamed"), "Renamed");
    EXPECT_FALSE (another.exists());
}

TEST_F (UserPresetStoreTest, ASaveUnderWayNeverShowsInTheFolderAsAPreset)
{
    // Another instance lists the folder while this one saves over and over: every file it sees
    // is the preset itself, whole, and the preset is never missing.
    const auto file = save ("Shared");
    ASSERT_TRUE (file.existsAsFile());

    std::atomic<bool> writing { true };
    std::atomic<int> failedSaves { 0 };
    std::thread writer (
        [&]
        {
            for (int i = 0; i < 500; ++i)
            {
                Preset preset;
                preset.name = "Shared";
                preset.values.set ("attack", static_cast<double> (i % 10));
                failedSaves += writePresetFile (file, preset) ? 0 : 1;
            }
            writing = false;
        });

    int scans = 0, missing = 0, unreadable = 0;
    juce::StringArray strays;

    while (writing || scans == 0)
    {
        ++scans;
        bool found = false;

        for (const auto& listed : listUserPresetFiles())
        {
            if (listed.getFileName() != "Shared.vesk")
            {
                strays.addIfNotAlreadyThere (listed.getFileName());
                continue;
            }

            found = true;
            unreadable += readPresetFile (listed).has_value() ? 0 : 1;
        }

        missing += found ? 0 : 1;
    }

    writer.join();

    EXPECT_EQ (failedSaves.load(), 0);
    EXPECT_TRUE (strays.isEmpty()) << strays.size() << " files listed beside the preset in " << scans << " scans, as "
                                   << strays.joinIntoString (", ", 0, 3) << "...";
    EXPECT_EQ (missing, 0) << "of " << scans << " scans";
    EXPECT_EQ (unreadable, 0) << "of " << scans << " scans";

    // Nothing is left behind, hidden or not.
    EXPECT_EQ (folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*").size(), 1);
}

TEST_F (UserPresetStoreTest, ListsPresetFilesInNaturalOrderWithoutRegardToCase)
{
    EXPECT_TRUE (listUserPresetFiles().isEmpty());  // no folder yet

    for (auto* name : { "kick 11", "Kick 10", "Kick 2", "Snare", "~Tilde" })
        save (name);

    folder.getChildFile ("notes.txt").replaceWithText ("not a preset");
    folder.getChildFile ("folder.vesk").createDirectory();
    folder.getChildFile ("broken.vesk").replaceWithText ("<not xml");

    // Unreadable files are listed like the others: loading them is what fails. Digits compare by
    // value, letter case is ignored, and other characters come before letters and digits.
    EXPECT_EQ (presetFileNames().joinIntoString ("|"),
               "~Tilde.vesk|broken.vesk|Kick 2.vesk|Kick 10.vesk|kick 11.vesk|Snare.vesk");
}

TEST_F (UserPresetStoreTest, UserPresetFilesAreTheVeskFilesDirectlyInTheFolder)
{
    save ("Kick");
    const auto elsewhere = folder.getParentDirectory().getChildFile ("Elsewhere");
    elsewhere.createDirectory();

    // Another route to the same folder on disk counts as the folder.
    const auto link = folder.getParentDirectory().getChildFile ("PresetsLink");
    ASSERT_TRUE (folder.createSymbolicLink (link, true));

    const std::pair<juce::File, bool> cases[] = {
        { folder.getChildFile ("Kick.vesk"), true },
        { folder.getChildFile ("Missing.vesk"), true },
        { folder.getChildFile ("Upper.VESK"), true },
        { folder.getChildFile ("Kick.txt"), false },
        { folder.getChildFile ("sub").getChildFile ("Kick.vesk"), false },
        { elsewhere.getChildFile ("Kick.vesk"), false },
        // This file system tells letter cases apart: that is another folder.
        { folder.getParentDirectory().getChildFile ("presets").getChildFile ("Kick.vesk"), false },
        { link.getChildFile ("Kick.vesk"), true },
        { juce::File(), false },
    };

    for (const auto& [file, expected] : cases)
        EXPECT_EQ (isUserPresetFile (file), expected) << file.getFullPathName();
}

TEST_F (UserPresetStoreTest, NoNameReachesAFileOutsideTheFolder)
{
    for (auto* name : { "a/b", "../outside", "/etc/passwd", "sub/", ".", ".." })
        EXPECT_EQ (userPresetFile (name), juce::File()) << name;

    // Names that only look like paths are plain names inside the folder.
    for (auto* name : { "~Kick", "~", "..x", "a..b", ".hidden", "back\\slash", "" })
    {
        const auto file = userPresetFile (name);
        EXPECT_EQ (file.getParentDirectory(), folder) << name;
        EXPECT_EQ (file.getFileName(), juce::String (name) + ".vesk") << name;
    }

    // A preset file beside the folder stays out of reach of load-by-name, rename, delete and edit.
    const auto outside = folder.getParentDirectory().getChildFile ("outside.vesk");
    save ("Inside");
    Preset outsidePreset;
    outsidePreset.name = "outside";
    ASSERT_TRUE (writePresetFile (outside, outsidePreset));
    const auto outsideText = outside.loadFileAsString();

    EXPECT_EQ (renameUserPreset ("../outside", "Moved"), juce::String());
    EXPECT_EQ (renameUserPreset ("Inside", "../outside"), "..outside");  // the new name is sanitised
    EXPECT_FALSE (deleteUserPreset ("../outside"));
    EXPECT_EQ (outside.loadFileAsString(), outsideText);
}

TEST_F (UserPresetStoreTest, ANameWithALeadingTildeStaysInTheFolderAndItsTrash)
{
    // getChildFile itself would read these names as home folders: build the paths by hand.
    const auto inFolder = [] (const juce::File& f, const char* name) { return juce::File (f.getFullPathName() + "/" + name); };

    const auto file = save ("~Kick");
    EXPECT_EQ (file, inFolder (folder, "~Kick.vesk"));
    EXPECT_TRUE (file.existsAsFile());

    EXPECT_EQ (renameUserPreset ("~Kick", "~Snare"), "~Snare");
    EXPECT_TRUE (inFolder (folder, "~Snare.vesk").existsAsFile());
    EXPECT_FALSE (file.exists());

    EXPECT_TRUE (deleteUserPreset ("~Snare"));
    EXPECT_FALSE (inFolder (folder, "~Snare.vesk").exists());
    EXPECT_TRUE (inFolder (tola::userTrashFilesFolder(), "~Snare.vesk").existsAsFile());
    EXPECT_TRUE (inFolder (tola::userTrashFilesFolder().getSiblingFile ("info"), "~Snare.vesk.trashinfo").existsAsFile());
    EXPECT_FALSE (inFolder (juce::File::getCurrentWorkingDirectory(), "~Snare.vesk").exists());
}

//==============================================================================
TEST_F (UserPresetStoreTest, RenamingCarriesTheListsAlong)
{
    const auto kick = save ("Kick");
    setFavourites ({ "F:Room Tame", "U:Kick" });
    pushRecentPreset (true, "Kick");
    pushRecentPreset (false, "Room Tame");

    // Letter case only: the file itself is renamed.
    EXPECT_EQ (renameUserPreset ("Kick", "kick"), "kick");
    EXPECT_EQ (presetFileNames(), juce::StringArray ("kick.vesk"));
    EXPECT_EQ (storedName (folder.getChildFile ("kick.vesk")), "kick");
    EXPECT_EQ (listOnDisk (keys::favourites), juce::StringArray ({ "F:Room Tame", "U:kick" }));
    EXPECT_EQ (listOnDisk (keys::recentPresets), juce::StringArray ({ "F:Room Tame", "U:kick" }));

    // A trailing dot sanitises to the same name: the file stays, the lists too.
    EXPECT_EQ (renameUserPreset ("kick", "kick."), "kick");
    EXPECT_EQ (presetFileNames(), juce::StringArray ("kick.vesk"));
    EXPECT_EQ (getFavourites(), juce::StringArray ({ "F:Room Tame", "U:kick" }));

    // A stored name that differs from the file name is rewritten even when the file stays.
    auto preset = *readPresetFile (folder.getChildFile ("kick.vesk"));
    preset.name = "Old Inside Name";
    ASSERT_TRUE (writePresetFile (folder.getChildFile ("kick.vesk"), preset));
    EXPECT_EQ (renameUserPreset ("kick", "kick."), "kick");
    EXPECT_EQ (storedName (folder.getChildFile ("kick.vesk")), "kick");
    juce::ignoreUnused (kick);
}

TEST_F (UserPresetStoreTest, RenamingNeverDestroysAnotherPreset)
{
    const auto upper = save ("Kick", 1.0);
    const auto lower = save ("kick", 2.0);  // a second preset: this folder tells cases apart
    const auto snare = save ("Snare", 3.0);
    setFavourites ({ "U:Kick", "U:kick", "U:Snare" });

    const auto upperText = upper.loadFileAsString();
    const auto lowerText = lower.loadFileAsString();
    const auto snareText = snare.loadFileAsString();

    const std::pair<const char*, const char*> refused[] = {
        { "Kick", "kick" },      // case only, onto a different file
        { "Kick", "Snare" },     // onto another preset
        { "Kick", "Snare." },    // the same after sanitising
        { "Kick", "..." },       // nothing left
        { "Kick", "LPT1" },      // reserved
        { "Missing", "Other" },  // no such preset
        { "", "Other" },
    };

    for (const auto& [from, to] : refused)
        EXPECT_EQ (renameUserPreset (from, to), juce::String()) << from << " -> " << to;

    EXPECT_EQ (upper.loadFileAsString(), upperText);
    EXPECT_EQ (lower.loadFileAsString(), lowerText);
    EXPECT_EQ (snare.loadFileAsString(), snareText);
    EXPECT_EQ (getFavourites(), juce::StringArray ({ "U:Kick", "U:kick", "U:Snare" }));
}

TEST_F (UserPresetStoreTest, AnUnreadablePresetIsNeitherRenamedNorRewritten)
{
    folder.createDirectory();
    const auto broken = folder.getChildFile ("Broken.vesk");
    const auto foreign = folder.getChildFile ("Foreign.vesk");
    broken.replaceWithText ("not a preset at all");
    foreign.replaceWithText ("<OTHER attack=\"1\"/>");

    EXPECT_EQ (renameUserPreset ("Broken", "Fixed"), juce::String());
    EXPECT_EQ (renameUserPreset ("Foreign", "Mine"), juce::String());
    EXPECT_EQ (broken.loadFileAsString(), "not a preset at all");
    EXPECT_EQ (foreign.loadFileAsString(), "<OTHER attack=\"1\"/>");
    EXPECT_EQ (presetFileNames(), juce::StringArray ({ "Broken.vesk", "Foreign.vesk" }));
}

//==============================================================================
TEST_F (UserPresetStoreTest, DeletingMovesThePresetToTheTrashAndOutOfTheLists)
{
    const auto kick = save ("Kick");
    save ("Snare");
    setFavourites ({ "U:Kick", "U:Snare" });
    pushRecentPreset (true, "Kick");

    const auto trash = home.folder().getChildFile (".local/share/Trash");
    ASSERT_FALSE (trash.exists());  // created when first needed

    EXPECT_TRUE (deleteUserPreset ("Kick"));
    EXPECT_FALSE (kick.exists());
    EXPECT_EQ (tola::userTrashFilesFolder(), trash.getChildFile ("files"));
    EXPECT_TRUE (trash.getChildFile ("files/Kick.vesk").existsAsFile());

    const auto info = trash.getChildFile ("info/Kick.vesk.trashinfo").loadFileAsString();
    EXPECT_TRUE (info.startsWith ("[Trash Info]\nPath=/")) << info;
    EXPECT_TRUE (info.contains ("/Tola%20DSP/VESK/Presets/Kick.vesk\n")) << info;
    EXPECT_TRUE (info.contains ("\nDeletionDate=")) << info;

    EXPECT_EQ (listOnDisk (keys::favourites), juce::StringArray ("U:Snare"));
    EXPECT_TRUE (getRecentPresets().isEmpty());

    // A second preset of the same name takes the next free name in the trash.
    save ("Kick");
    EXPECT_TRUE (deleteUserPreset ("Kick"));
    EXPECT_TRUE (trash.getChildFile ("files/Kick(2).vesk").existsAsFile());
    EXPECT_TRUE (trash.getChildFile ("info/Kick(2).vesk.trashinfo").existsAsFile());

    EXPECT_FALSE (deleteUserPreset ("Kick"));  // gone
    EXPECT_FALSE (deleteUserPreset (""));
    EXPECT_EQ (getFavourites(), juce::StringArray ("U:Snare"));
}

TEST_F (UserPresetStoreTest, WithoutAUsableTrashThePresetIsDeletedForGood)
{
    const auto kick = save ("Kick");
    setFavourites ({ "U:Kick" });

    // A file where the trash folder belongs: moving fails, deleting does not.
    const auto share = home.folder().getChildFile (".local/share");
    share.createDirectory();
    ASSERT_TRUE (share.getChildFile ("Trash").replaceWithText ("in the way"));

    EXPECT_TRUE (deleteUserPreset ("Kick"));
    EXPECT_FALSE (kick.exists());
    EXPECT_TRUE (getFavourites().isEmpty());
}

//==============================================================================
TEST_F (UserPresetStoreTest, ListsAreReadLineByLineWithoutBlankEntries)
{
    auto* settings = tola::settings::settingsFile();
    settings->setValue (keys::favourites, "U:A\r\nF:B\rF:C\n\n   \nU:D\n");
    EXPECT_EQ (getFavourites(), juce::StringArray ({ "U:A", "F:B", "F:C", "U:D" }));

    setFavourites ({ "U:A", "", "F:B", "U:A", "F:B", "U:a" });
    EXPECT_EQ (settings->getValue (keys::favourites), "U:A\nF:B\nU:a");
    EXPECT_EQ (listOnDisk (keys::favourites), juce::StringArray ({ "U:A", "F:B", "U:a" }));

    EXPECT_EQ (presetKey (true, "Kick"), "U:Kick");
    EXPECT_EQ (presetKey (false, "Room Tame"), "F:Room Tame");
}

TEST_F (UserPresetStoreTest, ReplacingAListEntry)
{
    struct Case
    {
        const char* name;
        const char* oldEntry;
        const char* newEntry;
        juce::StringArray expected;
    };
    const Case cases[] = {
        { "in place", "U:B", "U:X", { "U:A", "U:X", "U:C" } },      { "empty removes", "U:B", "", { "U:A", "U:C" } },
        { "taken removes", "U:B", "U:C", { "U:A", "U:C" } },        { "same stays", "U:B", "U:B", { "U:A", "U:B", "U:C" } },
        { "missing stays", "U:Z", "U:X", { "U:A", "U:B", "U:C" } }, { "exact case", "U:b", "U:X", { "U:A", "U:B", "U:C" } },
    };

    for (const auto& c : cases)
    {
        setStringList (keys::favourites, { "U:A", "U:B", "U:C" });
        replaceInList (keys::favourites, c.oldEntry, c.newEntry);
        EXPECT_EQ (listOnDisk (keys::favourites), c.expected) << c.name;
    }
}

TEST_F (UserPresetStoreTest, AnEntryWithALineBreakNeverSplitsAList)
{
    setFavourites ({ "U:Kick", "U:Two\nLines", "U:Three\rLines" });
    pushRecentPreset (true, "Kick");
    pushRecentPreset (true, "Two\nLines");

    EXPECT_EQ (listOnDisk (keys::favourites), juce::StringArray ("U:Kick"));
    EXPECT_EQ (listOnDisk (keys::recentPresets), juce::StringArray ("U:Kick"));

    replaceInList (keys::favourites, "U:Kick", "U:Kick\nSnare");
    EXPECT_EQ (getFavourites(), juce::StringArray());
}

TEST_F (UserPresetStoreTest, TheRecentListKeepsTheNewestTenOnce)
{
    for (int i = 1; i <= 12; ++i)
        pushRecentPreset (true, "P" + juce::String (i));

    auto recent = getRecentPresets();
    ASSERT_EQ (recent.size(), 10);
    EXPECT_EQ (recent[0], "U:P12");
    EXPECT_EQ (recent[9], "U:P3");

    pushRecentPreset (true, "P7");  // already there: moved to the front
    recent = listOnDisk (keys::recentPresets);
    ASSERT_EQ (recent.size(), 10);
    EXPECT_EQ (recent[0], "U:P7");
    EXPECT_EQ (recent.indexOf ("U:P7", false, 1), -1);
    EXPECT_EQ (recent[9], "U:P3");

    pushRecentPreset (false, "P7");  // a factory key is a different key
    EXPECT_EQ (getRecentPresets()[0], "F:P7");
    EXPECT_EQ (getRecentPresets()[1], "U:P7");
}

TEST_F (UserPresetStoreTest, OnlyFactoryPresetsOtherThanDefaultCanBeHidden)
{
    setPresetHidden ("Default", true);
    setPresetHidden ("My Own", true);
    setPresetHidden ("room tame", true);  // names compare exactly
    EXPECT_TRUE (getHiddenPresets().isEmpty());

    setPresetHidden ("Room Tame", true);
    setPresetHidden ("Kick In Punch", true);
    setPresetHidden ("Room Tame", true);
    EXPECT_EQ (listOnDisk (keys::hiddenPresets), juce::StringArray ({ "Room Tame", "Kick In Punch" }));

    setPresetHidden ("Room Tame", false);
    EXPECT_EQ (getHiddenPresets(), juce::StringArray ("Kick In Punch"));

    EXPECT_FALSE (getShowHiddenPresets());
    setShowHiddenPresets (true);
    EXPECT_TRUE (getShowHiddenPresets());
    EXPECT_EQ (tola::settings::settingsFile()->getValue (keys::showHiddenPresets), "1");
}
}  // namespace
