/*
 * Runs the preset browser over the application's real callbacks from ui::presetCallbacks. These
 * work on a VeskProcessor and on user preset files written in a scratch home. The tests check
 * delete and rename end to end through their modal alert dialogs. Each test saves "Mine" and
 * "Other" and makes "Mine" current, then opens the browser, whose items callback is wrapped to
 * count list rebuilds. Each question is answered by finding the topmost alert, clicking its button
 * by text and pumping messages so the asynchronous answer arrives. TearDown dismisses any leftover
 * modal so one test's alert never reaches the next.
 */
#include "OverlayTestSupport.h"

#include "editor/PresetBrowserCallbacks.h"
#include "platform/UserPresetStore.h"
#include "processor/VeskProcessor.h"
#include "services/ScratchHome.h"

#include <gtest/gtest.h>

namespace
{
using namespace kelvor;
using tola::PresetBrowser;
using Item = PresetBrowser::Item;
using namespace vesk::test;

/** The browser over the real catalogue in a scratch home, with the user preset "Mine" current. */
class PresetBrowserStoreTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // GTEST_SKIP in SetUp skips the test body too, since the alerts under test cannot be
        // created without a display.
        if (! haveDisplay())
            GTEST_SKIP() << "dialogs need a display";

        save ("Mine");
        save ("Other");
        // Makes the user preset "Mine" the processor's current preset, which is why the browser
        // opens with "U:Mine" selected.
        processor.platform.setIdentity ({ "Mine", PresetBank::user, 0 }, false);
    }

    void TearDown() override { dismissAllModals(); }

    static void save (const juce::String& name)
    {
        Preset preset;
        preset.name = name;
        juce::String stored;
        ASSERT_EQ (saveUserPreset (preset, false, stored), SaveResult::saved);
    }

    void open (bool withPermanentDeletion = true)
    {
        // Wraps the real items callback so that each read counts as one rebuild; the real rows are
        // still returned.
        auto callbacks = ui::presetCallbacks (processor, [] (const juce::StringArray&) { return true; });
        auto items = callbacks.items;
        callbacks.items = [this, items]
        {
            ++rebuilds;
            return items();
        };
        // Clearing removePermanently takes away the permanent-deletion fallback, so a failed move
        // to the trash can only be reported.
        if (! withPermanentDeletion)
            callbacks.removePermanently = nullptr;
        browser = std::make_unique<PresetBrowser> (std::move (callbacks));
        browser->setSize (1180, 560);
        // Reset after construction because building the browser reads the rows itself. From here
        // on, only reads caused by the test count.
        rebuilds = 0;
    }

    bool listed (const juce::String& name) const
    {
        // Only user rows (source 1) count, so a factory preset with the same name cannot make it
        // true.
        for (const auto& item : browser->visibleItems())
            if (item.source == 1 && item.name == name)
                return true;
        return false;
    }

    /** Presses the alert's button of that text and lets its answer arrive. */
    static void answer (const juce::String& buttonText)
    {
        // The ASSERT macros here end only this helper, so the calling test goes on after a failed
        // lookup.
        auto* alert = topAlert();
        ASSERT_NE (alert, nullptr);
        auto* button = findButton (*alert, buttonText);
        ASSERT_NE (button, nullptr) << buttonText;
        button->triggerClick();
        pumpMessages();
    }

    void runMenuItem (const juce::String& itemName, const juce::String& text)
    {
        for (const auto& item : browser->visibleItems())
        {
            if (item.name != itemName)
                continue;

            // Builds the row's context menu and runs the action of each item with that text,
            // without ever showing the menu.
            const auto menu = browser->rowMenu (item);
            for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
                if (it.getItem().text == text)
                    it.getItem().action();
        }
    }

    void trashBlocked()
    {
        // A plain file named Trash under .local/share stands where the trash directory must go, so
        // moving a preset to the trash fails.
        const auto share = home.folder().getChildFile (".local/share");
        ASSERT_TRUE (share.createDirectory());
        ASSERT_TRUE (share.getChildFile ("Trash").replaceWithText ("in the way"));
    }

    ScratchHome home;
    VeskProcessor processor;
    std::unique_ptr<PresetBrowser> browser;
    int rebuilds = 0;
};

TEST_F (PresetBrowserStoreTest, DeleteAsksThenMovesThePresetToTheTrash)
{
    // DELETE acts on the selected row, which is "Mine" because it is current. Its first answer,
    // Cancel, must leave the file in place and the list unread.
    open();
    findButton (*browser, "DELETE")->triggerClick();
    pumpMessages();

    auto* alert = topAlert();
    ASSERT_NE (alert, nullptr);
    EXPECT_EQ (alert->getName(), "Delete preset");
    EXPECT_EQ (alertMessage (*alert), "Move \"Mine\" to the recycle bin?");
    answer ("Cancel");
    EXPECT_TRUE (userPresetFile ("Mine").existsAsFile());
    EXPECT_EQ (rebuilds, 0);

    findButton (*browser, "DELETE")->triggerClick();
    pumpMessages();
    // Deleting a user preset moves it into the freedesktop trash layout: the file under files/ and
    // a .trashinfo record under info/.
    answer ("Delete");

    EXPECT_FALSE (userPresetFile ("Mine").exists());
    const auto trash = home.folder().getChildFile (".local/share/Trash");
    EXPECT_TRUE (trash.getChildFile ("files/Mine.vesk").existsAsFile());
    EXPECT_TRUE (trash.getChildFile ("info/Mine.vesk.trashinfo").existsAsFile());  // a file manager can restore it
    EXPECT_EQ (rebuilds, 1);
    EXPECT_FALSE (listed ("Mine"));
    EXPECT_TRUE (listed ("Other"));
    // The current preset's user file is gone, so the processor's identity moves from the user bank
    // to the file bank.
    EXPECT_EQ (processor.platform.identity().bank, PresetBank::file);
    EXPECT_EQ (topAlert(), nullptr);  // nothing more to say
}

TEST_F (PresetBrowserStoreTest, WhenTheTrashFailsThePermanentDeletionIsAskedFor)
{
    trashBlocked();
    open();

    // The first Delete fails to reach the trash; the list is still read again, once, before the
    // second question appears.
    runMenuItem ("Mine", "Delete...");
    answer ("Delete");

    // Still there; the second question says what happened and what would happen.
    EXPECT_TRUE (userPresetFile ("Mine").existsAsFile());
    EXPECT_EQ (rebuilds, 1);
    auto* alert = topAlert();
    ASSERT_NE (alert, nullptr);
    EXPECT_EQ (alertMessage (*alert),
               "\"Mine\" could not be moved to the recycle bin. Delete it permanently? This cannot be undone.");
    answer ("Cancel");
    EXPECT_TRUE (userPresetFile ("Mine").existsAsFile());
    EXPECT_TRUE (listed ("Mine"));

    runMenuItem ("Mine", "Delete...");
    answer ("Delete");
    // The second round goes through both questions, and "Delete permanently" removes the file
    // outright.
    answer ("Delete permanently");
    EXPECT_FALSE (userPresetFile ("Mine").exists());
    EXPECT_FALSE (listed ("Mine"));
    EXPECT_EQ (topAlert(), nullptr);
}

TEST_F (PresetBrowserStoreTest, APresetThatWentMeanwhileIsJustDroppedFromTheList)
{
    trashBlocked();
    open();
    ASSERT_TRUE (userPresetFile ("Other").deleteFile());  // gone behind the browser's back

    // With the file already gone there is nothing to trash or delete, so the row is simply dropped
    // after the rebuild and no alert follows.
    runMenuItem ("Other", "Delete...");
    answer ("Delete");
    EXPECT_EQ (topAlert(), nullptr);  // nothing to ask: there is nothing left to delete
    EXPECT_FALSE (listed ("Other"));
    EXPECT_TRUE (listed ("Mine"));
}

TEST_F (PresetBrowserStoreTest, WithoutPermanentDeletionAFailedTrashIsReported)
{
    trashBlocked();
    // Opened without removePermanently, so a failed trash ends in a notice with an OK button only.
    open (false);

    runMenuItem ("Other", "Delete...");
    answer ("Delete");

    EXPECT_TRUE (userPresetFile ("Other").existsAsFile());
    auto* alert = topAlert();
    ASSERT_NE (alert, nullptr);
    EXPECT_EQ (alertMessage (*alert), "\"Other\" could not be moved to the recycle bin.");
    answer ("OK");
    EXPECT_EQ (topAlert(), nullptr);
}

TEST_F (PresetBrowserStoreTest, RenameStoresTheNewNameAndMovesTheSelection)
{
    open();
    ASSERT_EQ (browser->getSelectedKey(), "U:Mine");

    runMenuItem ("Mine", "Rename...");
    auto* alert = topAlert();
    ASSERT_NE (alert, nullptr);
    EXPECT_EQ (alert->getName(), "Rename preset");
    EXPECT_EQ (alertMessage (*alert), "New name:");
    ASSERT_NE (alert->getTextEditor ("name"), nullptr);
    EXPECT_EQ (alert->getTextEditorContents ("name"), "Mine");

    // Leading and trailing spaces and the trailing dot are dropped, so the preset is stored as
    // "Fresh". The selection follows the renamed key.
    alert->getTextEditor ("name")->setText ("  Fresh.  ");
    answer ("Rename");
    EXPECT_TRUE (userPresetFile ("Fresh").existsAsFile());
    EXPECT_FALSE (userPresetFile ("Mine").exists());
    EXPECT_EQ (browser->getSelectedKey(), "U:Fresh");
    EXPECT_TRUE (listed ("Fresh"));
    EXPECT_EQ (rebuilds, 1);
}

TEST_F (PresetBrowserStoreTest, RefusedRenamesChangeNothingButTheList)
{
    open();

    // A name that is taken or reserved is refused but the list is still rebuilt, and a taken name
    // also gets a notice. A name equal to the current one after trimming, or one that trims to
    // nothing, changes nothing and reads nothing.
    const struct
    {
        const char* text;
        int rebuilds;
        const char* notice;
    } cases[] = {
        { "Other", 1, "A preset named \"Other\" exists. \"Mine\" keeps its name." },  // taken: refused, still rebuilt
        { "CON", 1, nullptr },                                                        // a reserved name: refused, still rebuilt
        { "  Mine ", 0, nullptr },                                                    // the same name: nothing at all
        { "   ", 0, nullptr },                                                        // nothing left: nothing at all
    };

    for (const auto& [text, rebuildsExpected, notice] : cases)
    {
        rebuilds = 0;
        runMenuItem ("Mine", "Rename...");
        // The rename dialog's text editor is named "name"; the test overwrites whatever it was
        // prefilled with.
        topAlert()->getTextEditor ("name")->setText (text);
        answer ("Rename");
        EXPECT_EQ (rebuilds, rebuildsExpected) << text;

        if (notice != nullptr)
        {
            ASSERT_NE (topAlert(), nullptr) << text;
            EXPECT_EQ (alertMessage (*topAlert()), notice);
            answer ("OK");
        }

        EXPECT_EQ (topAlert(), nullptr) << text;
        EXPECT_TRUE (userPresetFile ("Mine").existsAsFile()) << text;
        EXPECT_TRUE (userPresetFile ("Other").existsAsFile()) << text;
        EXPECT_EQ (browser->getSelectedKey(), "U:Mine") << text;
    }

    // Renaming a row that is not selected leaves the selection alone.
    runMenuItem ("Other", "Rename...");
    topAlert()->getTextEditor ("name")->setText ("Another");
    answer ("Rename");
    EXPECT_TRUE (userPresetFile ("Another").existsAsFile());
    EXPECT_EQ (browser->getSelectedKey(), "U:Mine");
}

TEST_F (PresetBrowserStoreTest, ARenameToANameAnotherInstanceTakesMeanwhileKeepsBothPresets)
{
    open();
    const auto mine = userPresetFile ("Mine").loadFileAsString();

    // The other instance saves "Drums B" while this one renames "Mine" to it: after this one
    // found the name free and wrote the renamed preset, before it took the name.
    beforeNextWriteTakesItsNameForTests (
        [] (const juce::File&)
        {
            // This hook runs after the renamed file is written and before the new name is claimed.
            // In that gap a second save takes "Drums B", so the rename must back off and keep both
            // presets.
            Preset theirs;
            theirs.name = "Drums B";
            theirs.meta.description = "theirs";
            juce::String stored;
            EXPECT_EQ (saveUserPreset (theirs, false, stored), SaveResult::saved);
        });

    runMenuItem ("Mine", "Rename...");
    topAlert()->getTextEditor ("name")->setText ("Drums B");
    answer ("Rename");

    ASSERT_NE (topAlert(), nullptr);
    EXPECT_EQ (alertMessage (*topAlert()), "A preset named \"Drums B\" exists. \"Mine\" keeps its name.");
    answer ("OK");

    // "Mine" keeps its exact contents, "Drums B" holds the other save, and neither the selection
    // nor the processor's current name moves.
    EXPECT_EQ (userPresetFile ("Mine").loadFileAsString(), mine);
    EXPECT_EQ (readPresetFile (userPresetFile ("Drums B"))->meta.description, "theirs");
    EXPECT_TRUE (listed ("Mine"));
    EXPECT_TRUE (listed ("Drums B"));
    EXPECT_EQ (browser->getSelectedKey(), "U:Mine");
    EXPECT_EQ (processor.platform.identity().name, "Mine");
}

// The questions close with the list, unanswered, and leave no window behind (the list goes
// with its overlay, or with the editor when the host closes the window).
TEST_F (PresetBrowserStoreTest, QuestionsCloseUnansweredWithTheList)
{
    // Each case leaves one alert open: the delete question, the rename dialog with text typed in,
    // or the permanent-deletion question after a failed trash.
    const struct
    {
        const char* question;
        bool trashBlocked;
        std::function<void()> ask;
    } cases[] = {
        { "delete", false, [this] { runMenuItem ("Mine", "Delete..."); } },
        { "rename", false,
          [this]
          {
              runMenuItem ("Mine", "Rename...");
              topAlert()->getTextEditor ("name")->setText ("Gone");
          } },
        { "trash failed", true,
          [this]
          {
              runMenuItem ("Mine", "Delete...");
              answer ("Delete");
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.question);
        if (c.trashBlocked)
            trashBlocked();

        open();
        c.ask();
        auto* alert = topAlert();
        ASSERT_NE (alert, nullptr);
        // A SafePointer turns null when its component is deleted, which makes it possible to check
        // that the alert dies together with the browser.
        const juce::Component::SafePointer<juce::Component> window (alert);

        // Destroying the browser must delete its open alert right away; the later answer of 0 must
        // neither delete nor rename anything.
        browser.reset();
        EXPECT_EQ (window, nullptr);  // gone at once, not left on the screen
        EXPECT_EQ (topAlert(), nullptr);
        pumpMessages();  // its answer, 0, arrives and does nothing
        EXPECT_TRUE (userPresetFile ("Mine").existsAsFile());
        EXPECT_FALSE (userPresetFile ("Gone").exists());
    }
}
}  // namespace
