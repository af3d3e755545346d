/*
 * Tests the editor's preset save flows (SAVE in place, SAVE AS through the information plate,
 * editing information, export and import through a file chooser) against a real processor inside a
 * scratch home folder. The fixture builds the flows around a fake chooser that only records
 * requests. Each test then answers the chooser by calling a recorded callback itself, and answers
 * plates and modal questions by pressing keys and pumping the message loop. Outcomes are read back
 * from files on disk, the platform's preset identity, the text of the single open dialog and a
 * count of rebuild callbacks.
 */
#include "support/WindowManagerAtoms.h"
#include "kit/Dialogs.h"
#include "editor/PresetSaveFlows.h"
#include "platform/FactoryPresets.h"
#include "platform/UserPresetStore.h"
#include "processor/VeskProcessor.h"
#include "services/ScratchHome.h"
#include "support/Deadline.h"
#include "support/MessagePump.h"
#include "support/PrivateMounts.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{
using namespace kelvor;
using tola::PresetMetaPlate;
using vesk::test::pumpMessages;
using vesk::test::ScratchHome;

/** Stands in for the system's dialogs: remembers what was asked and answers when told. */
class FakeChooser final : public ui::PresetFileChooser
{
public:
    // One recorded chooser call. save tells a save request from an open request, start holds the
    // start file or folder, and onResult is kept so a test can answer later, and more than once,
    // as several tests reuse requests[0].
    struct Request
    {
        bool save = false;
        juce::String title, pattern;
        juce::File start;
        Result onResult;
    };

    // Only a reference to the fixture's vector is held, so that vector must outlive the flows that
    // own this chooser.
    explicit FakeChooser (std::vector<Request>& log) : requests (log) {}

    void chooseFileToSave (const juce::String& title, const juce::File& startFile, const juce::String& pattern,
                           Result onResult) override
    {
        // Nothing is shown and the callback is never called here, so the flow stays pending until
        // a test invokes onResult.
        requests.push_back ({ true, title, pattern, startFile, std::move (onResult) });
    }

    void chooseFileToOpen (const juce::String& title, const juce::File& startFolder, const juce::String& pattern,
                           Result onResult) override
    {
        requests.push_back ({ false, title, pattern, startFolder, std::move (onResult) });
    }

private:
    std::vector<Request>& requests;
};

class SaveFlowTest : public ::testing::Test
{
protected:
    // The view is made a child of the editor component, so plates added to the view sit inside the
    // editor. Both use the same 1000 by 369 bounds.
    SaveFlowTest()
    {
        vesk::test::ensureWindowManagerAtoms();
        view.setBounds (0, 0, 1000, 369);
        editor.setBounds (0, 0, 1000, 369);
        editor.addAndMakeVisible (view);
        // Two inputs, two outputs, 48 kHz and 512-sample blocks, set before prepareToPlay.
        processor.setPlayConfigDetails (2, 2, 48000.0, 512);
        processor.prepareToPlay (48000.0, 512);  // no audio flows: loads apply at once
    }

    // Open dialogs are dismissed first, then the flows are destroyed, then queued messages are run
    // while the fixture's components still exist.
    ~SaveFlowTest() override
    {
        for (auto* dialog : tola::openDialogs())
            dialog->exitModalState (0);
        flows.reset();
        pumpMessages();
    }

    // The context binds the platform, the view that receives plates, the editor, the look and
    // feel, and a callback that counts rebuilds. Every chooser made here logs into the same
    // requests vector.
    std::unique_ptr<ui::PresetSaveFlows> makeFlows()
    {
        ui::PresetSaveFlows::Context context { processor.platform, view, editor, &look, [this] { ++rebuilds; } };
        return std::make_unique<ui::PresetSaveFlows> (context, std::make_unique<FakeChooser> (requests));
    }

    // A plate that is animating out is still a child of the view. Skipping closing plates lets a
    // just-dismissed plate count as gone.
    PresetMetaPlate* openPlate()
    {
        for (auto* child : view.getChildren())
            if (auto* plate = dynamic_cast<PresetMetaPlate*> (child); plate != nullptr && ! plate->isClosing())
                return plate;
        return nullptr;
    }

    /** Presses SAVE on the open plate with this name. */
    void savePlateAs (const juce::String& name)
    {
        auto* plate = openPlate();
        // An ASSERT inside a helper returns only from the helper. The test then goes on and fails
        // its later checks.
        ASSERT_NE (plate, nullptr);
        // Passing false sets the text without sending a change notification. Return then submits
        // the plate as SAVE, and the pump runs whatever the save posts.
        plate->getNameBox().setText (name, false);
        plate->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
        pumpMessages();
    }

    /** The one open dialog's text (empty when none is open). */
    juce::String dialogText()
    {
        const auto dialogs = tola::openDialogs();
        // More than one open dialog is reported as a failure, but the first dialog's text is still
        // returned.
        EXPECT_LE (dialogs.size(), 1);
        return dialogs.isEmpty() ? juce::String() : tola::messageOf (*dialogs.getFirst());
    }

    void answer (int key)
    {
        const auto dialogs = tola::openDialogs();
        ASSERT_EQ (dialogs.size(), 1);
        // The key goes straight to the dialog's keyPressed. In these tests Return picks the first
        // button (REPLACE or OK) and Escape picks CANCEL.
        static_cast<juce::Component*> (dialogs.getFirst())->keyPressed (juce::KeyPress (key));
        pumpMessages();
    }

    void set (const char* id, float plain)
    {
        auto* p = processor.state.getParameter (id);
        // The plain value is mapped to 0..1 through the parameter's own range, and the change is
        // sent as if it came from the host.
        p->setValueNotifyingHost (p->convertTo0to1 (plain));
    }

    float value (const char* id)
    {
        auto* p = processor.state.getParameter (id);
        return p->convertFrom0to1 (p->getValue());
    }

    // The path is built by hand from the raw name, with no legalising, so a name such as "Kick #2"
    // lands on disk exactly as given.
    static juce::File writeUserPreset (const juce::String& fileName, double attack, const PresetMeta& meta = {})
    {
        Preset preset;
        preset.name = fileName;
        preset.meta = meta;
        preset.values.set ("attack", attack);
        const juce::File file (userPresetFolder().getFullPathName() + "/" + fileName + ".vesk");
        file.getParentDirectory().createDirectory();
        EXPECT_TRUE (writePresetFile (file, preset));
        return file;
    }

    static double storedAttack (const juce::File& file)
    {
        const auto preset = readPresetFile (file);
        // -999 stands for a file that does not read. No test writes that value, so an unreadable
        // file fails the comparison.
        return preset.has_value() ? (double) preset->values["attack"] : -999.0;
    }

    // Declaration order matters. The scratch home is built before the processor and its platform,
    // and flows comes last because makeFlows uses every member above it. Members are destroyed in
    // reverse order, so the flows go first.
    ScratchHome home;
    VeskProcessor processor;
    Platform& platform = processor.platform;
    juce::LookAndFeel_V4 look;
    juce::Component editor, view;
    std::vector<FakeChooser::Request> requests;
    int rebuilds = 0;
    std::unique_ptr<ui::PresetSaveFlows> flows = makeFlows();
};

//==============================================================================
TEST_F (SaveFlowTest, PlateOptionsOfferUserThenTheFactoryCategoriesAndSortedTags)
{
    const auto options = ui::plateOptions();
    // Eight entries: "User" followed by every factory category, in factory order.
    ASSERT_EQ (options.categories.size(), 8);
    EXPECT_EQ (options.categories[0], "User");
    for (int i = 0; i < factoryCategories().size(); ++i)
        EXPECT_EQ (options.categories[i + 1], factoryCategories()[i]);

    ASSERT_FALSE (options.knownTags.isEmpty());
    // The strict less-than, ignoring case, also rules out two tags that differ only in case.
    for (int i = 1; i < options.knownTags.size(); ++i)
        EXPECT_LT (options.knownTags[i - 1].compareIgnoreCase (options.knownTags[i]), 0) << options.knownTags[i];

    ASSERT_NE (options.splitTags, nullptr);
    // The leading "#" is dropped, the text is lower-cased, ";" separates tags and the spaces
    // around them are trimmed.
    EXPECT_EQ (options.splitTags ("#Kick; Snare"), juce::StringArray ({ "kick", "snare" }));
}

TEST_F (SaveFlowTest, EverySaveCodeHasItsMessage)
{
    EXPECT_TRUE (ui::saveFailureMessage (SaveResult::saved).isEmpty());
    EXPECT_TRUE (ui::saveFailureMessage (SaveResult::exists).isEmpty());  // answered by the replace question
    EXPECT_EQ (ui::saveFailureMessage (SaveResult::badName), "Please give the preset a name a file can have.");

    // A failed save names the cause the system gave.
    const std::pair<int, const char*> failures[] = {
        { EACCES, "the presets folder is not writable" },
        { ENOSPC, "no space is left on the disk" },
        { EROFS, "the presets folder is on a read-only disk" },
        { ENOENT, "the presets folder is missing" },
        { EMLINK, "the system reported error 31" },
    };

    // A cause with no phrase of its own falls back to the numeric error, as the EMLINK row shows.
    for (const auto& [error, cause] : failures)
        EXPECT_EQ (ui::saveFailureMessage (SaveResult::failed, error),
                   juce::String ("The preset could not be saved: ") + cause + ".");
}

// A loaded user preset with a changed parameter is written straight back, with no plate and no
// question. Its category, tags and description survive, and there is exactly one rebuild.
TEST_F (SaveFlowTest, SaveOverwritesTheCurrentUserPresetKeepingItsInformation)
{
    const auto file = writeUserPreset ("Kick", 1.0, { "Drums", { "kick", "punch" }, "tight" });
    ASSERT_TRUE (platform.loadUserPreset ("Kick"));
    set ("attack", 5.0f);

    flows->savePresetInPlace();
    pumpMessages();

    EXPECT_EQ (openPlate(), nullptr);
    EXPECT_TRUE (tola::openDialogs().isEmpty());
    EXPECT_DOUBLE_EQ (storedAttack (file), 5.0);
    const auto stored = readPresetFile (file);
    EXPECT_EQ (stored->meta.category, "Drums");
    EXPECT_EQ (stored->meta.tags, juce::StringArray ({ "kick", "punch" }));
    EXPECT_EQ (stored->meta.description, "tight");
    EXPECT_EQ (rebuilds, 1);
}

// With no user preset loaded, the current preset is a factory one, so SAVE turns into SAVE AS with
// an editable suggested name and a plate scaled by 10/9.
TEST_F (SaveFlowTest, SaveOnAFactoryPresetOpensThePlateForANewPreset)
{
    flows->savePresetInPlace();

    auto* plate = openPlate();
    ASSERT_NE (plate, nullptr);
    EXPECT_EQ (plate->getNameBox().getText(), "My preset");
    EXPECT_FALSE (plate->getNameBox().isReadOnly());
    EXPECT_EQ (plate->getTransform(), juce::AffineTransform::scale (10.0f / 9.0f));
}

TEST_F (SaveFlowTest, SaveNeverOverwritesAnotherPresetsFile)
{
    // "Kick #2" would be stored as "Kick 2", which is a different preset.
    const auto other = writeUserPreset ("Kick 2", 1.0);
    // Both files exist side by side: one under the literal name "Kick #2", and the other under the
    // name the store would write it as.
    writeUserPreset ("Kick #2", 2.0);
    ASSERT_TRUE (platform.loadUserPreset ("Kick #2"));
    set ("attack", 7.0f);

    flows->savePresetInPlace();
    pumpMessages();

    EXPECT_DOUBLE_EQ (storedAttack (other), 1.0);
    ASSERT_NE (openPlate(), nullptr);  // save as instead
}

TEST_F (SaveFlowTest, SaveAsAsksBeforeReplacingAndReplaceMakesItCurrent)
{
    const auto file = writeUserPreset ("Kick", 1.0);
    set ("attack", 4.0f);

    flows->showSaveAs();
    savePlateAs ("Kick");
    // The plate closes as the question opens. Cancelling leaves the file at attack 1 and does not
    // make "Kick" current.
    EXPECT_EQ (openPlate(), nullptr);  // the question stays without the plate
    EXPECT_EQ (dialogText(), "A preset named \"Kick\" exists. Replace it?");
    answer (juce::KeyPress::escapeKey);  // CANCEL
    EXPECT_DOUBLE_EQ (storedAttack (file), 1.0);
    EXPECT_NE (platform.currentName(), "Kick");

    // The question names the preset as the store writes it.
    flows->showSaveAs();
    // Surrounding spaces and the trailing dot are removed, so "  Kick.  " reaches the store as
    // "Kick" and meets the same existing file.
    savePlateAs ("  Kick.  ");
    EXPECT_EQ (dialogText(), "A preset named \"Kick\" exists. Replace it?");
    answer (juce::KeyPress::returnKey);  // REPLACE
    EXPECT_DOUBLE_EQ (storedAttack (file), 4.0);
    EXPECT_EQ (platform.identity().name, "Kick");
    EXPECT_EQ (platform.identity().bank, PresetBank::user);
    // Only the replaced save counts as a rebuild. The cancelled pass above added none.
    EXPECT_EQ (rebuilds, 1);
}

TEST_F (SaveFlowTest, SaveAsReportsNamesAFileCannotHaveAndUnwritableFolders)
{
    // Both names are refused as badName, and each refusal is dismissed before the next try.
    for (const auto* name : { "...", "CON" })
    {
        flows->showSaveAs();
        savePlateAs (name);
        EXPECT_EQ (dialogText(), "Please give the preset a name a file can have.") << name;
        answer (juce::KeyPress::returnKey);
    }

    // A file where the presets folder should be: the folder cannot be created.
    userPresetFolder().getParentDirectory().createDirectory();
    // A regular file now sits at the presets folder's path, so creating the folder fails. The
    // message has its own wording, separate from the errno causes.
    ASSERT_TRUE (userPresetFolder().replaceWithText ("in the way"));
    flows->showSaveAs();
    savePlateAs ("Snare");
    EXPECT_EQ (dialogText(), "The preset could not be saved: the presets folder is not a folder.");
    answer (juce::KeyPress::escapeKey);
    // After a failed save the identity stays "Default" and nothing is rebuilt.
    EXPECT_EQ (platform.identity().name, "Default");
    EXPECT_EQ (rebuilds, 0);
}

TEST_F (SaveFlowTest, ANameTakenWhileTheFileIsWrittenIsAskedAboutNeverReplaced)
{
    // Another instance (or program) writes a file of that name after this one found the name
    // free and wrote its own file, before that file takes the name.
    const auto anotherWriterTakes = [] (const juce::File& file, double attack)
    {
        // The hook runs after the flow has written its own file and before that file is given its
        // final name. It plants the other writer's file in between.
        beforeNextWriteTakesItsNameForTests (
            [file, attack] (const juce::File&)
            {
                Preset theirs;
                theirs.name = file.getFileNameWithoutExtension();
                theirs.values.set ("attack", attack);
                EXPECT_TRUE (writePresetFile (file, theirs));
            });
    };

    set ("attack", 4.0f);

    // SAVE AS under a new name: the replace question, as for a preset that was there before.
    const auto kick = userPresetFile ("Kick");
    userPresetFolder().createDirectory();
    anotherWriterTakes (kick, 9.0);
    flows->showSaveAs();
    savePlateAs ("Kick");
    EXPECT_EQ (dialogText(), "A preset named \"Kick\" exists. Replace it?");
    // The other writer's file is left as it is, and the flow reports no save.
    EXPECT_DOUBLE_EQ (storedAttack (kick), 9.0);
    EXPECT_EQ (platform.identity().name, "Default");  // not told it saved
    answer (juce::KeyPress::escapeKey);               // CANCEL
    EXPECT_DOUBLE_EQ (storedAttack (kick), 9.0);

    // Exporting to a file the dialog did not see: the file question.
    const auto out = home.folder().getChildFile ("out");
    out.createDirectory();
    const auto fresh = out.getChildFile ("Fresh.vesk");
    flows->savePresetFile();
    anotherWriterTakes (fresh, 7.0);
    // This acts as the chooser returning the file. The planted file appears during the write,
    // after the chooser could have seen it.
    requests[0].onResult (fresh);
    EXPECT_EQ (dialogText(), "A file named \"Fresh.vesk\" exists. Replace it?");
    EXPECT_DOUBLE_EQ (storedAttack (fresh), 7.0);
    answer (juce::KeyPress::escapeKey);
    EXPECT_DOUBLE_EQ (storedAttack (fresh), 7.0);

    // Chosen again, the file is one the dialog saw and asked about: it is replaced.
    requests[0].onResult (fresh);
    EXPECT_TRUE (tola::openDialogs().isEmpty());
    EXPECT_DOUBLE_EQ (storedAttack (fresh), 4.0);

    // Nothing half-written is left beside the files.
    EXPECT_EQ (userPresetFolder().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
    EXPECT_EQ (out.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
}

TEST_F (SaveFlowTest, OnAFullDiskTheMessageSaysSoAndThePresetStaysWhole)
{
    // The test runs again in a child process whose scratch homes are on a file system of 64 KiB
    // of its own (a private mount namespace: nothing else on the machine sees it).
    if (! vesk::test::insidePrivateMounts())
    {
        // A non-empty reason means private mounts cannot be used here, so the test is skipped with
        // that reason.
        if (const auto why = vesk::test::privateMountsUnavailable(); ! why.empty())
            GTEST_SKIP() << why;

        // The same test reruns in a child process with a 64 KiB tmpfs mounted over the scratch
        // directory. The parent only checks that the child finished, exited with 0 and reported
        // one passed test.
        const auto child =
            vesk::test::runThisTestWithMounts ("mount -t tmpfs -o size=64k vesk-full-disk \"$1\"", { VESK_TEST_SCRATCH_DIR }, {});
        EXPECT_FALSE (child.timedOut);
        EXPECT_EQ (child.status, 0) << "the test failed on the full disk";
        EXPECT_NE (child.output.find ("[  PASSED  ] 1 test"), std::string::npos);
        return;
    }

    const auto kick = writeUserPreset ("Kick", 1.0);
    ASSERT_TRUE (platform.loadUserPreset ("Kick"));
    const auto saved = kick.loadFileAsString();

    // Filled to the last byte.
    const auto filler = home.folder().getChildFile ("filler").getFullPathName();
    // 4096-byte blocks are written until a write returns zero or less. On 64 KiB that is at most
    // 16 blocks, fewer because the Kick file already takes space. errno then confirms the disk is
    // full.
    const int fd = ::open (filler.toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE (fd, 0);
    const std::vector<char> block (4096, 'x');
    while (::write (fd, block.data(), block.size()) > 0)
        ;
    EXPECT_EQ (errno, ENOSPC);
    ::close (fd);

    set ("attack", 5.0f);
    const juce::String message ("The preset could not be saved: no space is left on the disk.");

    flows->savePresetInPlace();  // SAVE
    EXPECT_EQ (dialogText(), message);
    answer (juce::KeyPress::returnKey);
    // The existing preset is byte for byte what it was before the failed save.
    EXPECT_EQ (kick.loadFileAsString(), saved);

    flows->showSaveAs();  // SAVE AS
    savePlateAs ("Snare");
    EXPECT_EQ (dialogText(), message);
    answer (juce::KeyPress::returnKey);
    EXPECT_FALSE (userPresetFile ("Snare").exists());
    EXPECT_EQ (platform.identity().name, "Kick");
    // Only Kick remains in the folder: the failed SAVE AS left neither a Snare file nor a partly
    // written file.
    EXPECT_EQ (userPresetFolder().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
}

TEST_F (SaveFlowTest, AHomeWhosePathIsNotUtf8IsNamedAsTheCause)
{
    // "café" spelled in Latin-1, as an old account may have it: no juce::File can name it.
    const auto latin1Home = home.folder().getFullPathName().toStdString() + "/caf\xe9";
    // The directory is made with raw bytes through POSIX calls, because the path cannot pass
    // through juce::File.
    ASSERT_EQ (::mkdir (latin1Home.c_str(), 0755), 0);
    ::setenv ("HOME", latin1Home.c_str(), 1);  // the scratch home puts the old one back

    flows->showSaveAs();
    savePlateAs ("Kick");
    EXPECT_EQ (dialogText(), "The preset could not be saved: the path of the presets folder is not UTF-8 text.");
    answer (juce::KeyPress::returnKey);
    // The refused save leaves the identity at "Default".
    EXPECT_EQ (platform.identity().name, "Default");

    // Nothing of ours was written, in that folder or in any other the path might be taken for.
    for (const auto& entry : std::filesystem::recursive_directory_iterator (home.folder().getFullPathName().toStdString()))
        EXPECT_EQ (entry.path().string().find ("Tola DSP"), std::string::npos) << entry.path();

    // remove_all takes the raw byte path, so the non-UTF-8 folder can be removed.
    std::filesystem::remove_all (latin1Home);
}

TEST_F (SaveFlowTest, EditingInformationRewritesOnlyTheInformation)
{
    // Any factory category other than the first serves here. Index 2 is used.
    const auto category = factoryCategories()[2];
    const auto file = writeUserPreset ("Kick", 3.0, { category, { "kick" }, "" });

    flows->showEditMeta ("Kick");
    auto* plate = openPlate();
    ASSERT_NE (plate, nullptr);
    // When editing information the name cannot change, so the name box is read-only.
    EXPECT_TRUE (plate->getNameBox().isReadOnly());
    plate->getTagBox().setText ("room, bus", false);
    plate->getDescriptionBox().setText ("wider", false);
    plate->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    pumpMessages();

    const auto stored = readPresetFile (file);
    ASSERT_TRUE (stored.has_value());
    EXPECT_EQ (stored->name, "Kick");
    EXPECT_EQ (stored->meta.category, category);
    // The tags typed in are added after the existing "kick", and the parameter values in the file
    // are untouched.
    EXPECT_EQ (stored->meta.tags, juce::StringArray ({ "kick", "room", "bus" }));
    EXPECT_EQ (stored->meta.description, "wider");
    EXPECT_DOUBLE_EQ ((double) stored->values["attack"], 3.0);
    EXPECT_EQ (rebuilds, 1);

    // A preset whose file no longer reads: nothing is shown.
    flows->showEditMeta ("Missing");
    EXPECT_EQ (openPlate(), nullptr);
    EXPECT_TRUE (tola::openDialogs().isEmpty());
}

TEST_F (SaveFlowTest, ExportStartsInThePresetsFolderAndRechecksTheFileItWrites)
{
    // No presets folder yet: the documents folder.
    flows->savePresetFile();
    ASSERT_EQ (requests.size(), 1u);
    EXPECT_TRUE (requests[0].save);
    EXPECT_EQ (requests[0].title, "Save preset file");
    EXPECT_EQ (requests[0].pattern, "*.vesk");
    EXPECT_EQ (requests[0].start,
               juce::File::getSpecialLocation (juce::File::userDocumentsDirectory).getChildFile ("Default.vesk"));

    writeUserPreset ("A:B", 1.0);
    ASSERT_TRUE (platform.loadUserPreset ("A:B"));
    flows->savePresetFile();
    // Once the presets folder exists, the start file is the current name, made legal as a file
    // name, inside that folder.
    EXPECT_EQ (requests[1].start, userPresetFolder().getChildFile (juce::File::createLegalFileName ("A:B") + ".vesk"));

    // Chosen without the extension, where "Snare.vesk" exists: the dialog asked about "Snare"
    // only, so the flow asks about the file it would really write.
    const auto out = home.folder().getChildFile ("out");
    out.createDirectory();
    const auto existing = out.getChildFile ("Snare.vesk");
    ASSERT_TRUE (existing.replaceWithText ("keep me"));
    set ("attack", 6.0f);

    // The chooser returns the name without ".vesk". The flow adds the extension and asks about
    // "Snare.vesk", which the chooser never saw.
    requests[1].onResult (out.getChildFile ("Snare"));
    EXPECT_EQ (dialogText(), "A file named \"Snare.vesk\" exists. Replace it?");
    answer (juce::KeyPress::escapeKey);
    EXPECT_EQ (existing.loadFileAsString(), "keep me");

    requests[1].onResult (out.getChildFile ("Snare"));
    answer (juce::KeyPress::returnKey);
    EXPECT_DOUBLE_EQ (storedAttack (existing), 6.0);
    // The exported preset takes its name from the file it is written to.
    EXPECT_EQ (readPresetFile (existing)->name, "Snare");
    EXPECT_EQ (platform.identity().name, "A:B");  // exported elsewhere: identity unchanged

    // A new file is written without a question.
    requests[1].onResult (out.getChildFile ("Fresh"));
    EXPECT_TRUE (tola::openDialogs().isEmpty());
    EXPECT_DOUBLE_EQ (storedAttack (out.getChildFile ("Fresh.vesk")), 6.0);
}

TEST_F (SaveFlowTest, ExportIntoThePresetsFolderMakesItTheCurrentUserPreset)
{
    userPresetFolder().createDirectory();
    flows->savePresetFile();
    // Exporting into the presets folder makes the exported file the current user preset and
    // triggers one rebuild.
    requests[0].onResult (userPresetFolder().getChildFile ("Exported.vesk"));

    EXPECT_EQ (platform.identity().name, "Exported");
    EXPECT_EQ (platform.identity().bank, PresetBank::user);
    EXPECT_EQ (rebuilds, 1);
}

TEST_F (SaveFlowTest, ExportFailureAndCancelledDialogs)
{
    flows->savePresetFile();
    // The target's parent folders do not exist, so the write fails and a generic message is shown.
    requests[0].onResult (home.folder().getChildFile ("no/such/folder/x.vesk"));
    EXPECT_EQ (dialogText(), "The preset file could not be written.");
    answer (juce::KeyPress::returnKey);
    EXPECT_EQ (rebuilds, 1);  // rebuilt, success or not

    // An empty File stands for a cancelled chooser. Neither the export nor the import does
    // anything with it.
    requests[0].onResult ({});
    flows->loadPresetFile();
    requests[1].onResult ({});
    EXPECT_TRUE (tola::openDialogs().isEmpty());
    EXPECT_EQ (rebuilds, 1);
}

TEST_F (SaveFlowTest, ImportRoundTripAndRefusedFiles)
{
    const auto out = home.folder().getChildFile ("shared");
    out.createDirectory();
    set ("attack", 9.0f);
    flows->savePresetFile();
    // "Trip" is given without an extension and is written as Trip.vesk, which is the file loaded
    // below.
    requests[0].onResult (out.getChildFile ("Trip"));
    set ("attack", -3.0f);

    flows->loadPresetFile();
    ASSERT_EQ (requests.size(), 2u);
    EXPECT_FALSE (requests[1].save);
    EXPECT_EQ (requests[1].title, "Load preset file");
    EXPECT_EQ (requests[1].pattern, "*.vesk");
    requests[1].onResult (out.getChildFile ("Trip.vesk"));
    pumpMessages();
    EXPECT_FLOAT_EQ (value ("attack"), 9.0f);
    EXPECT_EQ (platform.identity().name, "Trip");
    // A preset loaded from outside the presets folder is put in the file bank under its file name.
    EXPECT_EQ (platform.identity().bank, PresetBank::file);
    EXPECT_TRUE (tola::openDialogs().isEmpty());

    // A damaged file, another program's XML, a file over the reader's size limit and a FIFO
    // (whose opening would wait for a writer for ever) are refused; nothing changes.
    const auto damaged = out.getChildFile ("Damaged.vesk");
    damaged.replaceWithText ("\x01\x02 not a preset <<");
    const auto foreign = out.getChildFile ("Foreign.vesk");
    foreign.replaceWithText ("<OTHERPLUGIN attack=\"1\"/>");
    const auto huge = out.getChildFile ("Huge.vesk");
    // The valid header plus padding of maxPresetFileBytes spaces makes the file larger than the
    // reader's limit.
    huge.replaceWithText ("<VESKPRESET presetName=\"Huge\" attack=\"2\"/>"
                          + juce::String::repeatedString (" ", (int) maxPresetFileBytes));
    const auto fifo = out.getChildFile ("Pipe.vesk");
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0644), 0);
    set ("attack", -3.0f);

    for (const auto& file : { damaged, foreign, huge, fifo, out.getChildFile ("Missing.vesk") })
    {
        // Each attempt gets its own Deadline, named after the file, with a ten-second limit, so a
        // read that waits cannot stall the whole run.
        const vesk::test::Deadline deadline (file.getFileName().toStdString(), std::chrono::seconds (10));
        requests[1].onResult (file);
        pumpMessages();
        EXPECT_EQ (dialogText(), "This is not a VESK preset file.") << file.getFileName();
        answer (juce::KeyPress::returnKey);
        EXPECT_FLOAT_EQ (value ("attack"), -3.0f);
        // After every refused file, the parameters and the identity remain those of "Trip".
        EXPECT_EQ (platform.identity().name, "Trip");
    }
}

TEST_F (SaveFlowTest, AnswersArrivingAfterTheOwnerIsGoneDoNothing)
{
    writeUserPreset ("Kick", 1.0);
    const auto out = home.folder().getChildFile ("late");
    out.createDirectory();

    // A chooser result, a replace question and a plate all pending.
    flows->savePresetFile();
    flows->loadPresetFile();
    flows->showSaveAs();
    savePlateAs ("Kick");
    // One question is open: replacing Kick.
    ASSERT_EQ (tola::openDialogs().size(), 1);
    // A second SAVE AS adds a plate while that question is still up, so a chooser result, a
    // question and a plate are all pending together.
    flows->showSaveAs();
    ASSERT_NE (openPlate(), nullptr);

    // The owner is destroyed while all three are still pending.
    flows.reset();

    requests[0].onResult (out.getChildFile ("Late"));
    requests[1].onResult (out.getChildFile ("Late.vesk"));
    // Each late answer is delivered: two chooser results, REPLACE on the question and SAVE on the
    // plate. None of them writes, changes the identity or rebuilds.
    answer (juce::KeyPress::returnKey);  // REPLACE
    savePlateAs ("Other");
    pumpMessages();

    EXPECT_FALSE (out.getChildFile ("Late.vesk").exists());
    EXPECT_FALSE (userPresetFile ("Other").exists());
    EXPECT_DOUBLE_EQ (storedAttack (userPresetFile ("Kick")), 1.0);
    EXPECT_EQ (platform.identity().name, "Default");
    EXPECT_TRUE (tola::openDialogs().isEmpty());
    EXPECT_EQ (rebuilds, 0);
}

// Builds a separate editor, view and flows so the test can destroy them in its own order.
TEST_F (SaveFlowTest, DeletingTheEditorClosesItsPlateAndQuestion)
{
    writeUserPreset ("Kick", 1.0);
    auto editorWindow = std::make_unique<juce::Component>();
    auto ownView = std::make_unique<juce::Component>();
    ownView->setBounds (0, 0, 1000, 369);
    editorWindow->addAndMakeVisible (*ownView);

    ui::PresetSaveFlows::Context context { platform, *ownView, *editorWindow, &look, [this] { ++rebuilds; } };
    auto own = std::make_unique<ui::PresetSaveFlows> (context, std::make_unique<FakeChooser> (requests));

    own->showSaveAs();
    juce::Component::SafePointer<juce::Component> plate;
    // The plate is the last child added to the view. The SafePointer becomes null once the plate
    // is deleted.
    for (auto* child : ownView->getChildren())
        plate = child;
    ASSERT_NE (plate.getComponent(), nullptr);

    // This question is parented to the editor window. Its callback fails the test if it ever runs.
    tola::askYesNo (editorWindow.get(), &look, "Save preset", "Replace it?", "REPLACE", "CANCEL", [] { FAIL(); });

    // The editor's order: its members (the flows, the view) go before the editor component.
    own.reset();
    ownView.reset();
    // Deleting the view also deletes the plate it holds.
    EXPECT_EQ (plate.getComponent(), nullptr);
    editorWindow.reset();
    pumpMessages();
    // Once the editor is gone and messages are pumped, the question is closed without its callback
    // having run.
    EXPECT_TRUE (tola::openDialogs().isEmpty());
    EXPECT_EQ (rebuilds, 0);
}
}  // namespace
