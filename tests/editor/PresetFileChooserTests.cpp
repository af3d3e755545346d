// The preset file chooser in a real window: it closes with the editor unanswered (a cancel,
// reported once), whichever dialog runs (JUCE's own, or zenity's process), and JUCE's own list
// draws names in any script. Each case runs on a display of its own and in a process of its own
// (JUCE decides once per process whether zenity or kdialog is there).

#include "editor/PresetFileChooser.h"
#include "editor/VeskEditor.h"
#include "kit/FallbackTypeface.h"
#include "kit/TolaLookAndFeel.h"
#include "platform/UserPresetStore.h"
#include "processor/VeskProcessor.h"
#include "services/ScratchHome.h"
#include "services/SettingsFile.h"
#include "services/SettingsKeys.h"
#include "support/MessagePump.h"
#include "support/ScriptProbe.h"
#include "support/UiEvents.h"
#include "support/WindowManagerAtoms.h"
#include "support/X11Window.h"
#include "support/XTestInput.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>

namespace
{
const juce::String scriptFileName = juce::String::fromUTF8 ("\xe3\x83\x89\xe3\x83\xa9\xe3\x83\xa0\xe9\x83\xa8\xe5\xb1\x8b "
                                                            "\xce\xa9\xd0\xbc\xd0\xb8\xd1\x80 \xe2\x98\x85.vesk");

// Scans only the desktop's top-level components and returns the first file chooser dialog box;
// nullptr is what the tests use to assert that no dialog is left open.
juce::FileChooserDialogBox* openDialogBox()
{
    auto& desktop = juce::Desktop::getInstance();

    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* box = dynamic_cast<juce::FileChooserDialogBox*> (desktop.getComponent (i)))
            return box;

    return nullptr;
}

// Depth-first search that checks each child, then that child's descendants, before moving on to
// the next sibling; the parent itself is never tested, and nullptr means no match anywhere below
// it.
template <typename Type>
Type* findChild (juce::Component& parent)
{
    for (auto* child : parent.getChildren())
    {
        if (auto* typed = dynamic_cast<Type*> (child))
            return typed;

        if (auto* deeper = findChild<Type> (*child))
            return deeper;
    }

    return nullptr;
}

/** PATH without any system file dialog: JUCE then shows its own (it looks for them once). */
struct WithoutSystemDialogs
{
    // Saves PATH (an empty string when it is unset) and then points it at a directory that does
    // not exist, so no zenity or kdialog can be found; the destructor writes the saved value back.
    WithoutSystemDialogs() : path (std::getenv ("PATH") != nullptr ? std::getenv ("PATH") : "")
    {
        ::setenv ("PATH", "/nonexistent", 1);
    }
    ~WithoutSystemDialogs() { ::setenv ("PATH", path.c_str(), 1); }

    std::string path;
};

/** A zenity of our own, first on PATH: it waits until it is killed, or, when VESK_FAKE_ANSWER is
    set, prints it as the chosen file and ends. */
struct FakeZenity
{
    // Writes an executable shell script named zenity into folder/bin and puts that directory in
    // front of PATH. When VESK_FAKE_ANSWER is set, the script prints it and exits 0. Otherwise it
    // loops forever, so its process ends only when something kills it.
    FakeZenity (const juce::File& folder) : path (std::getenv ("PATH") != nullptr ? std::getenv ("PATH") : "")
    {
        const auto bin = folder.getChildFile ("bin");
        bin.createDirectory();
        const auto script = bin.getChildFile ("zenity");
        script.replaceWithText ("#!/bin/sh\n"
                                "if [ -n \"$VESK_FAKE_ANSWER\" ]; then echo \"$VESK_FAKE_ANSWER\"; exit 0; fi\n"
                                "while :; do sleep 0.05; done\n",
                                false, false, "\n");
        // PATH lookup runs only executable files, so without this permission the fake script would
        // be skipped.
        script.setExecutePermission (true);
        ::setenv ("PATH", (bin.getFullPathName() + ":" + juce::String (path)).toRawUTF8(), 1);
    }

    // Restores PATH and clears the answer, so a later case gets the waiting script again; it also
    // restores the working directory captured below.
    ~FakeZenity()
    {
        ::setenv ("PATH", path.c_str(), 1);
        ::unsetenv ("VESK_FAKE_ANSWER");
        cwd.setAsCurrentWorkingDirectory();  // JUCE's zenity launch moves it to the start folder
    }

    std::string path;
    // Captured at construction, after path and before any dialog is launched.
    juce::File cwd = juce::File::getCurrentWorkingDirectory();
};

// Signal 0 delivers nothing; kill only reports whether the pid can be signalled, so 0 means the
// process still exists.
bool processExists (int pid) { return ::kill (pid, 0) == 0; }
}  // namespace

//==============================================================================
TEST (PresetFileChooser, JucesOwnDialogClosesWithTheEditorAndDrawsEveryName)
{
    // These cases map real windows and cannot run without an X display.
    if (! vesk::test::ensureWindowManagerAtoms())
        GTEST_SKIP() << "no X display";

    WithoutSystemDialogs noZenity;
    vesk::test::ScratchHome home;
    tola::settings::settingsFile()->setValue (tola::settings::keys::quickStartShown, true);

    auto processor = std::make_unique<VeskProcessor>();
    // The preset folder holds exactly this one file, so the dialog's list is expected to settle at
    // one row.
    ASSERT_TRUE (kelvor::userPresetFolder().createDirectory().wasOk());
    ASSERT_TRUE (kelvor::userPresetFolder().getChildFile (scriptFileName).replaceWithText ("<VESKPRESET presetName=\"x\"/>"));

    auto editor = std::make_unique<VeskEditor> (*processor);
    vesk::test::DesktopWindow window ({ 40, 40, editor->getWidth(), editor->getHeight() });
    window.addAndMakeVisible (*editor);
    vesk::test::XTestInput hand ([] { vesk::test::dispatchPendingMessages(); });
    hand.sync();

    editor->getSaveFlows().loadPresetFile();
    juce::FileChooserDialogBox* box = nullptr;
    // The box is assigned inside the predicate, so after the pump it points at the dialog that was
    // found showing.
    ASSERT_TRUE (vesk::test::pumpMessagesUntil ([&box] { return (box = openDialogBox()) != nullptr && box->isShowing(); }))
        << "no dialog";
    // This count includes the editor's window and the dialog; the dialog's window is later
    // expected to go, leaving one fewer.
    const auto windowsWithDialog = vesk::test::countMappedTopLevelWindowsOfThisProcess();
    EXPECT_GE (windowsWithDialog, 2);

    // The list, once read, shows the preset; its row draws every character of the name.
    auto* list = findChild<juce::FileListComponent> (*box);
    ASSERT_NE (list, nullptr);
    // The list reads its folder asynchronously, so the test pumps messages until the single preset
    // row appears.
    ASSERT_TRUE (
        vesk::test::pumpMessagesUntil ([list] { return static_cast<juce::ListBox*> (list)->getModel()->getNumRows() == 1; }));
    EXPECT_NE (dynamic_cast<tola::TolaLookAndFeel*> (&list->getLookAndFeel()), nullptr) << "not drawn with the editor's look";

    // The file name box below the list too, once a file is picked.
    auto* nameBox = findChild<juce::TextEditor> (*box);
    ASSERT_NE (nameBox, nullptr);
    EXPECT_NE (dynamic_cast<tola::FallbackTypeface*> (nameBox->getFont().getTypefacePtr().get()), nullptr);

    {
        const int width = list->getVisibleRowWidth(), height = list->getRowHeight();
        // Draws one row straight through the look and feel, with no icon and fixed size and date
        // texts, on the list's background colour.
        auto row = [&] (const juce::String& name)
        {
            juce::Image image (juce::Image::RGB, width, height, true);
            juce::Graphics g (image);
            g.fillAll (list->findColour (juce::ListBox::backgroundColourId));
            list->getLookAndFeel().drawFileBrowserRow (g, width, height, {}, name, nullptr, "1 KB", "today", false, false, 0,
                                                       *list);
            return image;
        };

        // The compared span runs from x 32 to 70% of the row width; for a 400-pixel row that is x
        // 32 to 280, 248 pixels wide.
        const juce::Rectangle<int> nameArea (32, 0, juce::roundToInt ((float) width * 0.7f) - 32, height);
        // The Japanese part: the rest of the name is drawn by the list's own face anyway.
        const auto japanese = scriptFileName.upToFirstOccurrenceOf (" ", false, false);
        // Compares three renderings inside nameArea: the row drawn with the name's part before its
        // first space, the row drawn with missing-glyph look-alikes of that part, and an empty
        // row.
        vesk::test::expectRealGlyphs (row (japanese), row (vesk::test::missingGlyphsLike (japanese)), row ({}), nameArea);

        // What the list shows is that drawing, once its row has read the file's details.
        const auto drawn = row (scriptFileName).getClippedImage (nameArea);
        // The row on screen may first be drawn before the file's details are read, so the test
        // pumps until the list's own snapshot of row 0 matches the direct drawing with zero
        // differing pixels.
        EXPECT_TRUE (vesk::test::pumpMessagesUntil (
            [&]
            {
                const auto shown = list->createComponentSnapshot (list->getRowPosition (0, true)).getClippedImage (nameArea);
                return vesk::test::differingPixels (shown, drawn, nameArea.withZeroOrigin()) == 0;
            }))
            << "the list's row is not the name drawn in every script";
    }

    // The host closes the window: the dialog goes with the editor, unanswered.
    window.removeChildComponent (editor.get());
    editor.reset();
    // Removing and destroying the editor may post the dialog's close as a message, so pending
    // messages are dispatched before the checks.
    vesk::test::dispatchPendingMessages();

    EXPECT_EQ (openDialogBox(), nullptr);
    EXPECT_EQ (juce::Component::getCurrentlyModalComponent(), nullptr);
    EXPECT_TRUE (vesk::test::pumpMessagesUntil (
        [&] { return vesk::test::countMappedTopLevelWindowsOfThisProcess() == windowsWithDialog - 1; }))
        << "the dialog is still on the screen";
    // The name stays "Default" because the closed dialog reported no file and nothing was loaded.
    EXPECT_EQ (processor->platform.currentName(), "Default");
}

TEST (PresetFileChooser, JucesOwnDialogClosesWhenTheHostHidesTheEditorsWindow)
{
    if (! vesk::test::ensureWindowManagerAtoms())
        GTEST_SKIP() << "no X display";

    WithoutSystemDialogs noZenity;
    vesk::test::ScratchHome home;
    tola::settings::settingsFile()->setValue (tola::settings::keys::quickStartShown, true);
    VeskProcessor processor;

    // Ardour closes a plug-in's window by hiding its own: the editor stays.
    vesk::test::X11Window host (1000, 369);
    ASSERT_TRUE (host.isValid());
    VeskEditor editor (processor);
    editor.addToDesktop (0, (void*) host.id());
    editor.setVisible (true);
    // Nothing else updates the editor's seen state, so checkShowing is polled on every pump until
    // the editor sees itself shown.
    ASSERT_TRUE (vesk::test::pumpMessagesUntil (
        [&]
        {
            editor.checkShowing();
            return editor.isSeen();
        },
        10000));

    editor.getSaveFlows().loadPresetFile();
    ASSERT_TRUE (vesk::test::pumpMessagesUntil ([] { return openDialogBox() != nullptr && openDialogBox()->isShowing(); }))
        << "no dialog";

    // The host's window is unmapped while the editor stays alive; only the manual checkShowing
    // tells the editor that it is hidden.
    host.setMapped (false);
    editor.checkShowing();
    ASSERT_FALSE (editor.isSeen());
    vesk::test::dispatchPendingMessages();
    EXPECT_EQ (openDialogBox(), nullptr) << "the dialog stayed on the screen without the editor";
    EXPECT_EQ (juce::Component::getCurrentlyModalComponent(), nullptr);
}

TEST (PresetFileChooser, JucesOwnDialogReplacedOrClosedReportsOneCancel)
{
    if (! vesk::test::ensureWindowManagerAtoms())
        GTEST_SKIP() << "no X display";

    vesk::test::ScratchHome home;
    tola::TolaLookAndFeel look;
    std::vector<juce::String> results;
    // Each request gets its own callback, which records "tag:filename"; a cancel carries an empty
    // file, so it records just "tag:".
    auto record = [&results] (const juce::String& which)
    { return [&results, which] (const juce::File& f) { results.push_back (which + ":" + f.getFileName()); }; };

    auto chooser = std::make_unique<kelvor::ui::SystemPresetFileChooser> (&look, false);
    chooser->chooseFileToOpen ("Load preset file", home.folder(), "*.vesk", record ("first"));
    ASSERT_TRUE (vesk::test::pumpMessagesUntil (
        [&] { return chooser->getOpenDialog() != nullptr && chooser->getOpenDialog()->isShowing(); }));
    EXPECT_EQ (&chooser->getOpenDialog()->getLookAndFeel(), &look);

    // Opening a second dialog replaces the first one. The first callback is expected to run
    // exactly once, as a cancel, by the time the replacement is showing.
    chooser->chooseFileToSave ("Save preset file", home.folder().getChildFile ("A.vesk"), "*.vesk", record ("second"));
    ASSERT_TRUE (vesk::test::pumpMessagesUntil (
        [&] { return chooser->getOpenDialog() != nullptr && chooser->getOpenDialog()->isShowing(); }));
    EXPECT_EQ (results, std::vector<juce::String> { "first:" });
    // This case has no editor window, so one mapped window means that only the replacement dialog
    // remains on screen.
    EXPECT_TRUE (vesk::test::pumpMessagesUntil ([] { return vesk::test::countMappedTopLevelWindowsOfThisProcess() == 1; }));

    chooser.reset();
    // Destroying the chooser cancels the second request; the 200 ms pump gives any duplicate
    // reports time to arrive, and none may.
    vesk::test::pumpMessagesFor (200);
    EXPECT_EQ (results, (std::vector<juce::String> { "first:", "second:" }));
    EXPECT_EQ (openDialogBox(), nullptr);
    EXPECT_TRUE (vesk::test::pumpMessagesUntil ([] { return vesk::test::countMappedTopLevelWindowsOfThisProcess() == 0; }));
}

TEST (PresetFileChooser, ASystemDialogsProcessEndsWithTheChooser)
{
    vesk::test::ScratchHome home;
    FakeZenity zenity (home.folder());

    // JUCE decides once per process whether a system dialog exists, so an earlier case in the same
    // process that ran with a hidden PATH would make this check fail.
    if (! juce::FileChooser::isPlatformDialogAvailable())
        GTEST_SKIP() << "this process chose JUCE's own dialog before: run this case on its own";

    std::vector<juce::File> results;

    {
        SCOPED_TRACE ("closed unanswered");
        auto chooser = std::make_unique<kelvor::ui::SystemPresetFileChooser>();
        chooser->chooseFileToOpen ("Load preset file", home.folder(), "*.vesk",
                                   [&results] (const juce::File& f) { results.push_back (f); });
        // Opening a dialog starts exactly one zenity process, and its pid is kept so the test can
        // check whether it is still alive.
        ASSERT_EQ (chooser->getDialogProcesses().size(), 1u);
        const auto pid = chooser->getDialogProcesses().front();
        vesk::test::pumpMessagesFor (300);
        // The fake script loops until killed, so after 300 ms it must still be running and no
        // answer may have been reported.
        EXPECT_TRUE (processExists (pid));
        EXPECT_TRUE (results.empty());

        chooser.reset();
        // The check comes straight after reset, so the chooser's destruction must already have
        // ended the process; its one report is a default File, meaning a cancel.
        EXPECT_FALSE (processExists (pid)) << "the dialog's process is still there";
        EXPECT_EQ (results, std::vector<juce::File> { juce::File() });
    }

    results.clear();

    {
        SCOPED_TRACE ("answered");
        const auto answer = home.folder().getChildFile ("Chosen.vesk");
        ::setenv ("VESK_FAKE_ANSWER", answer.getFullPathName().toRawUTF8(), 1);
        kelvor::ui::SystemPresetFileChooser chooser;
        chooser.chooseFileToOpen ("Load preset file", home.folder(), "*.vesk",
                                  [&results] (const juce::File& f) { results.push_back (f); });
        EXPECT_TRUE (vesk::test::pumpMessagesUntil ([&results] { return ! results.empty(); }));
        EXPECT_EQ (results, std::vector<juce::File> { answer });
        // Once the answering process has ended and reported, the chooser no longer tracks it.
        EXPECT_TRUE (chooser.getDialogProcesses().empty());
    }

    // The answered chooser was destroyed at the end of the block above, and destroying it must not
    // add a cancel after the answer.
    EXPECT_EQ (results.size(), 1u) << "the answered dialog reported a cancel too";
}
