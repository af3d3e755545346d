/*
 * Tests how the platform layer loads, steps through, saves, exports, renames and deletes presets,
 * using the PlatformFixture helpers set, value, id, audioFlows, finishFade and getRecentPresets.
 * Each test gets a fresh fixture whose constructor calls prepare() before the body runs. When no
 * audio flows, a load applies at once. Once audioFlows() has been called, a load is queued behind
 * a fade that only finishFade() (or a save) completes. Tests check the resulting identity,
 * parameter values, undo history and recent-presets list. User preset files are written by hand
 * with presetAt, so the name stored inside a file can differ from its file name.
 */
#include "platform/FactoryPresets.h"
#include "platform/Platform.h"
#include "platform/PresetLists.h"
#include "platform/UserPresetStore.h"
#include "PlatformFixture.h"
#include "processor/VeskProcessor.h"
#include "services/ScratchHome.h"
#include "services/UserTrash.h"

#include <gtest/gtest.h>

#include <thread>

namespace kelvor
{
// Readable identities in failure messages.
[[maybe_unused]] static void PrintTo (const PresetIdentity& i, std::ostream* os)
{
    *os << "{" << i.name << ", " << PresetBank::toText (i.bank) << ", " << i.slot << "}";
}
}  // namespace kelvor

namespace
{
using namespace kelvor;
using vesk::test::ScratchHome;

using vesk::test::fakeNowMs;

class PresetLoadingTest : public vesk::test::PlatformFixture
{
protected:
    // prepare() runs here, so no test body has to call it before using processor, platform or
    // home.
    PresetLoadingTest() { prepare(); }

    /** Writes a user preset file by hand (name inside may differ from the file name). */
    juce::File userPreset (const juce::String& fileName, std::initializer_list<std::pair<const char*, double>> values,
                           const juce::String& storedName = {})
    {
        // Built by hand: getChildFile would read a leading "~" as a home folder.
        return presetAt (juce::File (userPresetFolder().getFullPathName() + "/" + fileName + ".vesk"), values,
                         storedName.isEmpty() ? fileName : storedName);
    }

    // Builds a Preset named storedName with the given values and meta, then writes it. A failed
    // write is only a non-fatal expectation, so the test carries on. The file is returned either
    // way, so callers can pass it straight to loadFile.
    static juce::File presetAt (const juce::File& file, std::initializer_list<std::pair<const char*, double>> values,
                                const juce::String& storedName, const PresetMeta& meta = {})
    {
        Preset preset;
        preset.name = storedName;
        preset.meta = meta;
        for (const auto& [id, v] : values)
            preset.values.set (id, v);
        // Creating the parent first lets tests write into folders such as Exports or the user
        // preset folder before anything else has made them.
        file.getParentDirectory().createDirectory();
        EXPECT_TRUE (writePresetFile (file, preset)) << file.getFullPathName();
        return file;
    }

    // The processor's own undo manager, used to check that each load is exactly one named undo
    // step.
    juce::UndoManager& undo = processor.undoManager;
};

// Shorthand expected identities for the three banks, each with slot 0.
PresetIdentity factory (const char* name) { return { name, PresetBank::factory, 0 }; }
PresetIdentity user (const char* name) { return { name, PresetBank::user, 0 }; }
PresetIdentity file (const char* name) { return { name, PresetBank::file, 0 }; }

//==============================================================================
TEST_F (PresetLoadingTest, AFactoryLoadIsOneNamedUndoStepWithItsIdentity)
{
    set ("output", 3.0f);  // not part of "Room Tame": the preset resets it
    // A fresh transaction and an empty history leave the preset load as the only step, so the undo
    // below must bring back output 3.0 from inside that step.
    platform.startNewTransaction();
    undo.clearUndoHistory();

    EXPECT_TRUE (platform.loadFactoryPreset ("Room Tame"));
    EXPECT_EQ (id(), factory ("Room Tame"));
    // "Room Tame" is program 20, matching getProgramName (20) in the host-program test.
    EXPECT_EQ (platform.currentProgram(), 20);
    EXPECT_FLOAT_EQ (value ("sustain"), -9.0f);
    EXPECT_FLOAT_EQ (value ("output"), 0.0f);
    // Recent entries carry a bank prefix: "F:" for factory presets here, "U:" for user presets
    // elsewhere.
    EXPECT_EQ (getRecentPresets(), juce::StringArray ("F:Room Tame"));

    EXPECT_EQ (undo.getUndoDescription(), "Preset: Room Tame");
    EXPECT_EQ (undo.getUndoDescriptions(), juce::StringArray ("Preset: Room Tame"));

    // The one step holds the identity and every value it changed.
    ASSERT_TRUE (undo.undo());
    // Undo restores the identity as well as the values, so the program number falls back to
    // Default's 0.
    EXPECT_EQ (id(), factory ("Default"));
    EXPECT_EQ (platform.currentProgram(), 0);
    EXPECT_FLOAT_EQ (value ("sustain"), 0.0f);
    EXPECT_FLOAT_EQ (value ("output"), 3.0f);
    EXPECT_FALSE (undo.canUndo());

    ASSERT_TRUE (undo.redo());
    EXPECT_EQ (id(), factory ("Room Tame"));
    EXPECT_FLOAT_EQ (value ("sustain"), -9.0f);
}

TEST_F (PresetLoadingTest, LoadingWhatIsAlreadyThereChangesNothingAndRecordsNothing)
{
    ASSERT_TRUE (platform.loadFactoryPreset ("Room Tame"));
    undo.clearUndoHistory();

    // With audio flowing, any real change would request a fade. A request count that stays at 0
    // shows the reload was seen as a no-op before any queuing.
    audioFlows();
    EXPECT_TRUE (platform.loadFactoryPreset ("Room Tame"));

    EXPECT_EQ (platform.fader.requested.load(), 0);  // no fade asked
    EXPECT_FALSE (undo.canUndo());
    EXPECT_EQ (id(), factory ("Room Tame"));

    // Same values, other identity: no fade, and the step holds only the identity.
    EXPECT_TRUE (platform.loadFile (presetAt (home.folder().getChildFile ("Copy.vesk"), { { "sustain", -9.0 } }, "Copy")));
    // Only the identity differs from what is loaded, so the load is still recorded as an undo step
    // but needs no fade.
    EXPECT_EQ (platform.fader.requested.load(), 0);
    EXPECT_EQ (id(), file ("Copy"));
    EXPECT_EQ (undo.getUndoDescription(), "Preset: Copy");
}

TEST_F (PresetLoadingTest, WhileAudioPlaysALoadWaitsForSilence)
{
    // From here on a load has to wait for the fade, so nothing below is applied until finishFade.
    audioFlows();
    EXPECT_TRUE (platform.loadFactoryPreset ("Kick In Punch"));

    // Queued: nothing applied yet, but the recent list already knows.
    EXPECT_EQ (platform.fader.requested.load(), 1);
    EXPECT_EQ (id(), factory ("Default"));
    EXPECT_FLOAT_EQ (value ("attack"), 0.0f);
    EXPECT_EQ (getRecentPresets(), juce::StringArray ("F:Kick In Punch"));

    platform.timerCallback();  // not acknowledged yet
    EXPECT_EQ (id(), factory ("Default"));

    // finishFade acknowledges the fade, and the queued load is then applied and recorded as one
    // undo step.
    finishFade();
    EXPECT_EQ (platform.fader.applied.load(), 1);
    EXPECT_EQ (id(), factory ("Kick In Punch"));
    EXPECT_EQ (platform.currentProgram(), 1);
    EXPECT_GT (value ("attack"), 0.0f);
    EXPECT_EQ (undo.getUndoDescription(), "Preset: Kick In Punch");
}

TEST_F (PresetLoadingTest, FactoryIndicesAndTheRecentList)
{
    // There are 67 factory presets, so valid indices run 0 to 66. Name lookup is exact, as the
    // lower-case "room tame" fails.
    EXPECT_FALSE (platform.loadPreset (-1, true));
    EXPECT_FALSE (platform.loadPreset (67, true));
    EXPECT_FALSE (platform.loadFactoryPreset ("room tame"));
    EXPECT_FALSE (platform.loadFactoryPreset ("No Such Preset"));
    EXPECT_TRUE (getRecentPresets().isEmpty());

    EXPECT_TRUE (platform.loadPreset (5, true));
    EXPECT_EQ (getRecentPresets(), juce::StringArray ("F:" + factoryPresetList()[5].name));

    EXPECT_TRUE (platform.loadPreset (0, true));  // "Default" never becomes recent
    // Passing false keeps index 7 out of the recent list, and Default is never added. So the list
    // still holds only the entry for index 5.
    EXPECT_TRUE (platform.loadPreset (7, false));
    EXPECT_EQ (getRecentPresets().size(), 1);

    set ("attack", 4.0f);
    // loadInit brings back Default's values, for example attack 0 and focus 700.
    EXPECT_TRUE (platform.loadInit());
    EXPECT_EQ (id(), factory ("Default"));
    EXPECT_FLOAT_EQ (value ("attack"), 0.0f);
    EXPECT_FLOAT_EQ (value ("focus"), 700.0f);
}

TEST_F (PresetLoadingTest, PresetFilesLoadAsUserOrFilePresets)
{
    const auto outside = home.folder().getChildFile ("Exports");

    struct Case
    {
        const char* name;
        juce::File file;
        const char* storedName;
        PresetIdentity expected;
        const char* recent;
    };
    // Outside the user folder, the stored name is trimmed and stripped of control characters, and
    // a blank one falls back to the file name. Inside the user folder, the file name always wins
    // and the extension matches in any case. A user name with a line break is kept but never
    // written to the recent list.
    const Case cases[] = {
        { "outside, padded name", outside.getChildFile ("a.vesk"), "  Padded  ", file ("Padded"), nullptr },
        { "outside, blank name", outside.getChildFile ("Blank Name.vesk"), "   ", file ("Blank Name"), nullptr },
        { "user folder: the file name wins", userPresetFolder().getChildFile ("Mine.vesk"), "  Padded  ", user ("Mine"),
          "U:Mine" },
        { "user folder, any extension case", userPresetFolder().getChildFile ("Upper.VESK"), "x", user ("Upper"), "U:Upper" },
        // A name from another file never brings a line break along; a user preset file named so
        // by hand keeps its name but stays out of the recent list rather than splitting it.
        { "outside, control characters", outside.getChildFile ("b.vesk"), "Kick\nSnare\t", file ("KickSnare"), nullptr },
        { "user folder, line break in the file name", userPresetFolder().getChildFile ("Two\nLines.vesk"), "x",
          user ("Two\nLines"), nullptr },
    };

    for (const auto& c : cases)
    {
        // The recent list is cleared per case, so each case checks only the entry its own load
        // adds.
        setStringList ("recentPresets", {});
        presetAt (c.file, { { "attack", 2.5 } }, c.storedName);
        // Attack is zeroed before each load, so reading 2.5 proves the file's values were applied.
        set ("attack", 0.0f);

        EXPECT_TRUE (platform.loadFile (c.file)) << c.name;
        EXPECT_EQ (id(), c.expected) << c.name;
        EXPECT_FLOAT_EQ (value ("attack"), 2.5f) << c.name;
        EXPECT_EQ (getRecentPresets(), c.recent != nullptr ? juce::StringArray (c.recent) : juce::StringArray()) << c.name;
    }
}

TEST_F (PresetLoadingTest, AFileThatIsNotAPresetChangesNothing)
{
    ASSERT_TRUE (platform.loadFactoryPreset ("Room Tame"));
    undo.clearUndoHistory();

    userPresetFolder().createDirectory();
    const auto broken = userPresetFolder().getChildFile ("Broken.vesk");
    // A well-formed file with the wrong root element, inside the user folder, so both loadFile and
    // loadUserPreset meet it.
    broken.replaceWithText ("<OTHER attack=\"1\"/>");

    // A non-preset file, a missing file, a directory and an empty File: each must be rejected
    // without side effects.
    const juce::File files[] = { broken, home.folder().getChildFile ("missing.vesk"), home.folder(), juce::File() };

    for (const auto& f : files)
        EXPECT_FALSE (platform.loadFile (f)) << f.getFullPathName();

    // "Broken" exists but is unreadable. "../Broken" tries to reach the same file through a
    // relative path.
    for (auto* name : { "Broken", "", "Missing", "../Broken" })
        EXPECT_FALSE (platform.loadUserPreset (name)) << name;

    EXPECT_EQ (id(), factory ("Room Tame"));
    EXPECT_FLOAT_EQ (value ("sustain"), -9.0f);
    EXPECT_FALSE (undo.canUndo());
    EXPECT_EQ (getRecentPresets(), juce::StringArray ("F:Room Tame"));
    EXPECT_EQ (broken.loadFileAsString(), "<OTHER attack=\"1\"/>");  // never rewritten
}

TEST_F (PresetLoadingTest, UserPresetsLoadByNameOnlyFromTheirFolder)
{
    // The userPreset helper builds the path by hand, so the leading "~" stays part of the file
    // name.
    userPreset ("~Kick", { { "attack", 6.0 } });
    // Escape.vesk sits one level above the user folder, where "../Escape" would reach it if user
    // names were treated as paths.
    presetAt (userPresetFolder().getParentDirectory().getChildFile ("Escape.vesk"), { { "attack", -6.0 } }, "Escape");

    EXPECT_FALSE (platform.loadUserPreset ("../Escape"));
    EXPECT_FLOAT_EQ (value ("attack"), 0.0f);

    EXPECT_TRUE (platform.loadUserPreset ("~Kick"));
    EXPECT_EQ (id(), user ("~Kick"));
    EXPECT_FLOAT_EQ (value ("attack"), 6.0f);
    EXPECT_EQ (getRecentPresets(), juce::StringArray ("U:~Kick"));
}

//==============================================================================
TEST_F (PresetLoadingTest, StepsWalkTheVisibleFactoryPresetsThenTheUserPresets)
{
    const auto& list = factoryPresetList();
    const auto last = list.back().name;

    struct Case
    {
        const char* name;
        std::function<void()> setUp;
        PresetIdentity from;
        int delta;
        PresetIdentity expected;
    };

    // User presets sort with "Kick 2" before "Kick 10". So back from Default reaches "Kick 10"
    // (the last one), and forward from the last factory preset reaches "Kick 2". Past the last
    // user preset the walk wraps to Default. Hidden presets are skipped unless shown. A file
    // preset named like a factory entry steps from that entry's position, for example 20 to 21 for
    // "Room Tame".
    const Case cases[] = {
        { "forward from Default", [] {}, factory ("Default"), 1, { list[1].name, PresetBank::factory, 0 } },
        { "back from Default without user presets", [] {}, factory ("Default"), -1, { last, PresetBank::factory, 0 } },
        { "back from Default to the last user preset",
          [this]
          {
              userPreset ("Kick 10", {});
              userPreset ("Kick 2", {});
          },
          factory ("Default"), -1, user ("Kick 10") },
        { "from the last factory preset into the user presets",
          [this] { userPreset ("Kick 2", {}); },
          { last, PresetBank::factory, 0 },
          1,
          user ("Kick 2") },
        { "from the last user preset back to Default",
          [this]
          {
              userPreset ("Kick 10", {});
              userPreset ("Kick 2", {});
          },
          user ("Kick 10"), 1, factory ("Default") },
        { "hidden presets are skipped",
          [] { setPresetHidden (factoryPresetList()[1].name, true); },
          factory ("Default"),
          1,
          { list[2].name, PresetBank::factory, 0 } },
        { "unless shown",
          []
          {
              setPresetHidden (factoryPresetList()[1].name, true);
              setShowHiddenPresets (true);
          },
          factory ("Default"),
          1,
          { list[1].name, PresetBank::factory, 0 } },
        { "a hidden current preset is not found: forward goes to Default", [] { setPresetHidden ("Room Tame", true); },
          factory ("Room Tame"), 1, factory ("Default") },
        { "a hidden current preset is not found: back goes to the last",
          [] { setPresetHidden ("Room Tame", true); },
          factory ("Room Tame"),
          -1,
          { last, PresetBank::factory, 0 } },
        { "a file preset named like a factory preset steps from there",
          [] {},
          file ("Room Tame"),
          1,
          { list[21].name, PresetBank::factory, 0 } },
        { "an unknown preset steps forward to Default", [] {}, file ("Something"), 1, factory ("Default") },
        { "a user preset named like a factory preset is a user entry",
          [this] { userPreset ("Room Tame", {}); },
          user ("Room Tame"),
          -1,
          { last, PresetBank::factory, 0 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Each case starts with no user presets, nothing hidden and hidden presets not shown, so
        // setups cannot leak between cases.
        userPresetFolder().deleteRecursively();
        setStringList ("hiddenPresets", {});
        setShowHiddenPresets (false);
        c.setUp();
        platform.setIdentity (c.from, false);

        // neighbourPreset only predicts the target. Calling step afterwards checks that the real
        // move lands on the same preset.
        const auto target = platform.neighbourPreset (c.delta);
        ASSERT_TRUE (target.has_value());
        EXPECT_EQ (target->name, c.expected.name);
        EXPECT_EQ (target->bank, c.expected.bank);

        platform.step (c.delta);
        EXPECT_EQ (id(), c.expected);
    }

    // A delta of 0 has no neighbour.
    EXPECT_FALSE (platform.neighbourPreset (0).has_value());
}

TEST_F (PresetLoadingTest, AStepAlwaysFadesAndWritesItsRecentEntryWhenItRuns)
{
    userPreset ("Mine", { { "attack", 3.0 } });
    platform.setIdentity ({ factoryPresetList().back().name, PresetBank::factory, 0 }, false);

    audioFlows();
    // A step requests a fade even though the values differ only slightly, and writes no recent
    // entry until the fade is done.
    platform.step (1);
    EXPECT_EQ (platform.fader.requested.load(), 1);
    // Unlike loadFactoryPreset, which wrote its recent entry while queued, a step writes nothing
    // until it runs.
    EXPECT_TRUE (getRecentPresets().isEmpty());

    finishFade();
    EXPECT_EQ (id(), user ("Mine"));
    EXPECT_FLOAT_EQ (value ("attack"), 3.0f);
    EXPECT_EQ (getRecentPresets(), juce::StringArray ("U:Mine"));
    EXPECT_EQ (undo.getUndoDescription(), "Preset: Mine");

    // On to "Default": loaded, but never recent.
    platform.step (1);
    // Stepping forward from the only user preset wraps to Default, which is loaded but never added
    // to the recent list.
    finishFade();
    EXPECT_EQ (id(), factory ("Default"));
    EXPECT_FLOAT_EQ (value ("attack"), 0.0f);
    EXPECT_EQ (getRecentPresets(), juce::StringArray ("U:Mine"));
}

TEST_F (PresetLoadingTest, AStepOntoAnUnreadableUserPresetDoesNothingButReleasesItsFade)
{
    userPresetFolder().createDirectory();
    userPresetFolder().getChildFile ("Broken.vesk").replaceWithText ("garbage");
    platform.setIdentity ({ factoryPresetList().back().name, PresetBank::factory, 0 }, false);
    undo.clearUndoHistory();

    audioFlows();
    // The step still asks for a fade before finding that the target file cannot be read.
    platform.step (1);
    finishFade();

    // Equal counts show the fade was released even though nothing was loaded. Without that, the
    // fade would still be pending.
    EXPECT_EQ (platform.fader.applied.load(), platform.fader.requested.load());
    EXPECT_EQ (id().name, factoryPresetList().back().name);
    EXPECT_FALSE (undo.canUndo());
    EXPECT_EQ (userPresetFolder().getChildFile ("Broken.vesk").loadFileAsString(), "garbage");
}

//==============================================================================
TEST_F (PresetLoadingTest, HostProgramsSelectFactoryPresetsFromAnyThread)
{
    // Every factory preset is a host program. Names other than Default read "category - name", and
    // out-of-range indices give an empty name.
    EXPECT_EQ (processor.getNumPrograms(), 67);
    EXPECT_EQ (processor.getProgramName (0), "Default");
    EXPECT_EQ (processor.getProgramName (20), "Cymbals & Room - Room Tame");
    EXPECT_EQ (processor.getProgramName (67), juce::String());
    EXPECT_EQ (processor.getProgramName (-1), juce::String());

    // On the message thread the change is taken at once, without a recent entry.
    processor.setCurrentProgram (20);
    EXPECT_EQ (processor.getCurrentProgram(), 20);
    EXPECT_EQ (id(), factory ("Room Tame"));
    EXPECT_TRUE (getRecentPresets().isEmpty());
    EXPECT_EQ (undo.getUndoDescription(), "Preset: Room Tame");

    // From another thread it waits for the message thread.
    std::thread hostThread ([this] { processor.setCurrentProgram (1); });
    // After join the request is only pending: the identity stays unchanged until
    // handleUpdateNowIfNeeded runs on this thread.
    hostThread.join();
    EXPECT_EQ (id(), factory ("Room Tame"));
    EXPECT_TRUE (platform.isUpdatePending());

    platform.handleUpdateNowIfNeeded();
    EXPECT_EQ (id(), factory ("Kick In Punch"));
    EXPECT_EQ (processor.getCurrentProgram(), 1);

    // Out of range, from any thread: ignored, nothing pending.
    for (int index : { -1, 67, 1000 })
    {
        // Each out-of-range index is tried from another thread and then from this one; neither
        // path may leave an update pending.
        std::thread t ([this, index] { processor.setCurrentProgram (index); });
        t.join();
        processor.setCurrentProgram (index);
        EXPECT_FALSE (platform.isUpdatePending()) << index;
    }
    EXPECT_EQ (processor.getCurrentProgram(), 1);
}

TEST_F (PresetLoadingTest, TheCurrentProgramAgainDoesNothing)
{
    processor.setCurrentProgram (20);
    set ("sustain", 5.0f);  // an edit since the load

    // Choosing the current program again is ignored, so the edit to sustain survives.
    processor.setCurrentProgram (20);
    EXPECT_FLOAT_EQ (value ("sustain"), 5.0f);

    // While a user preset is current the program is 0: choosing 0 does nothing either.
    userPreset ("Mine", { { "attack", 3.0 } });
    // A user preset reports program 0, the same number as Default.
    ASSERT_TRUE (platform.loadUserPreset ("Mine"));
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    // Program 0 here would otherwise load Default over the user preset.
    processor.setCurrentProgram (0);
    EXPECT_EQ (id(), user ("Mine"));
    EXPECT_FLOAT_EQ (value ("attack"), 3.0f);
}

TEST_F (PresetLoadingTest, AProgramChangeWhileAudioPlaysFadesLikeAnyLoad)
{
    audioFlows();
    // The program change waits twice: first for the message thread, then for the fade.
    std::thread hostThread ([this] { processor.setCurrentProgram (20); });
    hostThread.join();

    platform.handleUpdateNowIfNeeded();
    // Handling the pending update queues the load behind a fade instead of applying it.
    EXPECT_EQ (platform.fader.requested.load(), 1);
    EXPECT_EQ (id(), factory ("Default"));

    finishFade();
    EXPECT_EQ (id(), factory ("Room Tame"));
}

//==============================================================================
TEST_F (PresetLoadingTest, ThePresetToSaveCarriesTheCurrentNameDescriptionAndValues)
{
    // From the starting Default identity, the preset to save gets the name "My preset" and the
    // category "User".
    set ("attack", 4.0f);
    auto p = platform.presetForSave();
    EXPECT_EQ (p.name, "My preset");
    EXPECT_EQ (p.meta.category, "User");
    EXPECT_TRUE (p.meta.tags.isEmpty());
    // Only the 14 stored parameters are included, so bypass is left out.
    EXPECT_EQ (p.values.size(), 14);
    EXPECT_DOUBLE_EQ (static_cast<double> (p.values["attack"]), 4.0);
    EXPECT_FALSE (p.values.contains ("bypass"));

    // For a factory identity, the save takes the factory entry's name and its category, tags and
    // description.
    platform.setIdentity (factory ("Room Tame"), false);
    p = platform.presetForSave();
    EXPECT_EQ (p.name, "Room Tame");
    EXPECT_EQ (p.meta.category, "Cymbals & Room");
    EXPECT_EQ (p.meta.tags, juce::StringArray ({ "room", "tame", "dry" }));
    EXPECT_TRUE (p.meta.description.isNotEmpty());

    PresetMeta meta;
    meta.category = "Drums";
    meta.tags = { "kick" };
    meta.description = "Mine.";
    // For a user identity, the metadata comes from that preset's file on disk.
    presetAt (userPresetFolder().getChildFile ("Mine.vesk"), {}, "Mine", meta);
    platform.setIdentity (user ("Mine"), false);
    p = platform.presetForSave();
    EXPECT_EQ (p.meta.category, "Drums");
    EXPECT_EQ (p.meta.tags, juce::StringArray ("kick"));
    EXPECT_EQ (p.meta.description, "Mine.");

    // A file identity keeps its name but gets the default "User" category.
    platform.setIdentity (file ("Loose"), false);
    p = platform.presetForSave();
    EXPECT_EQ (p.name, "Loose");
    EXPECT_EQ (p.meta.category, "User");
}

TEST_F (PresetLoadingTest, SavingAsMakesTheSavedPresetCurrent)
{
    set ("attack", 4.0f);
    PresetMeta meta;
    meta.category = "Drums";

    // The name is trimmed and loses its trailing dot, so "  New Kick.  " is saved as "New Kick"
    // and becomes current.
    EXPECT_EQ (platform.savePresetAs ("  New Kick.  ", meta, false), SaveResult::saved);
    EXPECT_EQ (id(), user ("New Kick"));
    const auto saved = readPresetFile (userPresetFile ("New Kick"));
    ASSERT_TRUE (saved.has_value());
    EXPECT_EQ (saved->meta.category, "Drums");
    EXPECT_DOUBLE_EQ (static_cast<double> (saved->values["attack"]), 4.0);

    platform.setIdentity (factory ("Room Tame"), false);
    // Without overwrite, an existing name gives exists. A name of dots alone is badName even with
    // overwrite. Neither failure changes the identity.
    EXPECT_EQ (platform.savePresetAs ("New Kick", meta, false), SaveResult::exists);
    EXPECT_EQ (platform.savePresetAs ("...", meta, true), SaveResult::badName);
    EXPECT_EQ (id(), factory ("Room Tame"));
}

TEST_F (PresetLoadingTest, ASaveFinishesAQueuedLoadFirst)
{
    audioFlows();
    ASSERT_TRUE (platform.loadFactoryPreset ("Room Tame"));
    // The load is still queued, so the identity has not moved yet.
    ASSERT_EQ (id(), factory ("Default"));

    // The save first applies the queued load. The written file therefore holds Room Tame's sustain
    // of -9, and the fade counts as applied.
    EXPECT_EQ (platform.savePresetAs ("After Load", {}, false), SaveResult::saved);
    EXPECT_DOUBLE_EQ (static_cast<double> (readPresetFile (userPresetFile ("After Load"))->values["sustain"]), -9.0);
    EXPECT_EQ (platform.fader.applied.load(), 1);
    EXPECT_EQ (id(), user ("After Load"));
}

TEST_F (PresetLoadingTest, SaveOverCurrentOnlyEverWritesTheCurrentPresetsOwnFile)
{
    PresetMeta meta;
    meta.description = "Keep me.";
    presetAt (userPresetFolder().getChildFile ("Kick.vesk"), { { "attack", 1.0 } }, "Kick", meta);
    // The files "Kick #2" and "Kick 2" are read back after the loop to show that no rejected case
    // wrote to either of them.
    const auto hashKick2 = presetAt (userPresetFolder().getChildFile ("Kick #2.vesk"), { { "attack", 2.0 } }, "Kick #2");
    const auto kick2 = presetAt (userPresetFolder().getChildFile ("Kick 2.vesk"), { { "attack", 3.0 } }, "Kick 2");
    const auto kick2Text = kick2.loadFileAsString();
    const auto hashKick2Text = hashKick2.loadFileAsString();

    struct Case
    {
        const char* name;
        PresetIdentity current;
        int code;
    };
    const Case cases[] = {
        { "factory", factory ("Room Tame"), SaveResult::badName },
        { "file", file ("Kick"), SaveResult::badName },
        { "user preset without its file", user ("Gone"), SaveResult::badName },
        { "a name a save would change", user ("Kick #2"), SaveResult::badName },
        { "a name that cannot be a file here", user ("../Kick"), SaveResult::badName },
    };

    // Attack 9 differs from every stored file, so any write that happened would show in the file
    // contents.
    set ("attack", 9.0f);

    for (const auto& c : cases)
    {
        platform.setIdentity (c.current, false);
        // Every case gives badName, and the identity stays as it was.
        EXPECT_EQ (platform.saveOverCurrent(), c.code) << c.name;
        EXPECT_EQ (id(), c.current) << c.name;
    }

    EXPECT_EQ (kick2.loadFileAsString(), kick2Text);
    EXPECT_EQ (hashKick2.loadFileAsString(), hashKick2Text);

    platform.setIdentity (user ("Kick"), false);
    // The current user preset's own file is rewritten with the new values while keeping its stored
    // description.
    EXPECT_EQ (platform.saveOverCurrent(), SaveResult::saved);
    const auto kick = readPresetFile (userPresetFile ("Kick"));
    EXPECT_DOUBLE_EQ (static_cast<double> (kick->values["attack"]), 9.0);
    EXPECT_EQ (kick->meta.description, "Keep me.");
}

TEST_F (PresetLoadingTest, ExportWritesAVeskFileNamedAfterTheFile)
{
    const auto exports = home.folder().getChildFile ("Exports");
    exports.createDirectory();
    platform.setIdentity (factory ("Room Tame"), false);

    // A missing or different extension becomes .vesk, a .VESK extension is kept as given, and only
    // the last extension is replaced ("a.b.c" becomes "a.b.vesk").
    const std::pair<const char*, const char*> cases[] = {
        { "Take One.wav", "Take One.vesk" },
        { "No Extension", "No Extension.vesk" },
        { "Loud.VESK", "Loud.VESK" },
        { "a.b.c", "a.b.vesk" },
    };

    for (const auto& [given, written] : cases)
    {
        EXPECT_TRUE (platform.exportPreset (exports.getChildFile (given))) << given;
        const auto preset = readPresetFile (exports.getChildFile (written));
        ASSERT_TRUE (preset.has_value()) << given;
        // The name stored in the exported preset is the written file's name without its extension.
        EXPECT_EQ (preset->name, exports.getChildFile (written).getFileNameWithoutExtension());
        EXPECT_EQ (preset->meta.category, "Cymbals & Room");
    }

    EXPECT_EQ (id(), factory ("Room Tame"));  // exported elsewhere: the identity stays

    userPresetFolder().createDirectory();
    // An export into the user folder makes the result the current user preset.
    EXPECT_TRUE (platform.exportPreset (userPresetFolder().getChildFile ("Exported")));
    EXPECT_EQ (id(), user ("Exported"));

    // A missing parent folder or an empty File makes the export fail and leaves the identity
    // unchanged.
    EXPECT_FALSE (platform.exportPreset (exports.getChildFile ("missing folder/x.vesk")));
    EXPECT_FALSE (platform.exportPreset (juce::File()));
    EXPECT_EQ (id(), user ("Exported"));
}

TEST_F (PresetLoadingTest, EditingAUserPresetsDescription)
{
    presetAt (userPresetFolder().getChildFile ("Mine.vesk"), { { "attack", 2.0 } }, "Mine");

    PresetMeta meta;
    meta.category = "Drums";
    meta.tags = { "#Kick", "kick", " Punch ", "a;b" };
    meta.description = "New words.";
    // Tags are lower-cased and trimmed, a leading "#" is dropped, duplicates are removed and ";"
    // splits a tag: the four given become kick, punch, a, b.
    EXPECT_TRUE (platform.updateUserPresetMeta ("Mine", meta));

    const auto stored = readPresetFile (userPresetFile ("Mine"));
    EXPECT_EQ (stored->meta.category, "Drums");
    EXPECT_EQ (stored->meta.tags, juce::StringArray ({ "kick", "punch", "a", "b" }));
    EXPECT_EQ (stored->meta.description, "New words.");
    // Only the metadata is rewritten: the stored values survive.
    EXPECT_DOUBLE_EQ (static_cast<double> (stored->values["attack"]), 2.0);

    const auto outside = presetAt (userPresetFolder().getParentDirectory().getChildFile ("Out.vesk"), {}, "Out");
    const auto outsideText = outside.loadFileAsString();
    EXPECT_FALSE (platform.updateUserPresetMeta ("Missing", meta));
    // "../Out" must not reach the file outside the folder. Its text is compared unchanged
    // afterwards.
    EXPECT_FALSE (platform.updateUserPresetMeta ("../Out", meta));
    EXPECT_EQ (outside.loadFileAsString(), outsideText);
}

TEST_F (PresetLoadingTest, RenamingAndDeletingTheCurrentPresetKeepItOnScreen)
{
    userPreset ("Kick", { { "attack", 5.0 } });
    userPreset ("Other", {});
    ASSERT_TRUE (platform.loadUserPreset ("Kick"));

    // Renaming onto an existing user preset fails and leaves the identity alone.
    EXPECT_FALSE (platform.renamePreset ("Kick", "Other"));
    EXPECT_EQ (id(), user ("Kick"));

    // Renaming the current preset moves its identity and recent entry to the new name, minus the
    // trailing dot.
    EXPECT_TRUE (platform.renamePreset ("Kick", "Big Kick."));
    EXPECT_EQ (id(), user ("Big Kick"));
    EXPECT_EQ (getRecentPresets(), juce::StringArray ("U:Big Kick"));

    EXPECT_TRUE (platform.renamePreset ("Other", "Else"));  // not the current one
    EXPECT_EQ (id(), user ("Big Kick"));

    // Deleting the current preset moves its file into the trash folder. The identity becomes a
    // file preset of the same name, the values stay, and the recent entry is removed.
    EXPECT_TRUE (platform.deletePreset ("Big Kick"));
    EXPECT_EQ (id(), file ("Big Kick"));
    EXPECT_FLOAT_EQ (value ("attack"), 5.0f);
    EXPECT_TRUE (getRecentPresets().isEmpty());
    EXPECT_TRUE (tola::userTrashFilesFolder().getChildFile ("Big Kick.vesk").existsAsFile());

    // Once the file is gone, a second delete fails.
    EXPECT_FALSE (platform.deletePreset ("Big Kick"));
    EXPECT_EQ (id(), file ("Big Kick"));
}
}  // namespace
