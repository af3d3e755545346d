/*
 * Drives the tola dialog helpers (message box, yes/no question and update alert) as JUCE
 * AlertWindows by pressing keys and pumping the message loop. Each test checks the buttons, which
 * answer ran, and what tola::openDialogs still reports. The DialogTest fixture gives each test a
 * parent component and a look, and closes any dialog left open when the test ends. Further tests
 * cover the download-link filter, the update alert's size limits against the editor and the
 * screen, and dismissal when a parent is deleted. They also check that a window covered by a
 * dialog or menu is repainted once it closes.
 */
#include "support/WindowManagerAtoms.h"
#include "kit/Dialogs.h"
#include "kit/MenuLook.h"
#include "editor/MenuRows.h"
#include "support/SampleUpdateFeeds.h"
#include "services/UpdateChecker.h"
#include "support/MessagePump.h"

#include <gtest/gtest.h>

namespace
{
using vesk::test::pumpMessages;

class DialogTest : public ::testing::Test
{
protected:
    DialogTest()
    {
        // The returned flag, which tells whether an X display is usable, is ignored here, unlike
        // in the repaint test, which skips without one.
        vesk::test::ensureWindowManagerAtoms();
        parent.setBounds (0, 0, 400, 300);
    }

    ~DialogTest() override
    {
        // Any dialog a failed expectation left open is dismissed with answer 0. The pump then lets
        // those closes finish before the parent and look members are destroyed after this body.
        for (auto* dialog : tola::openDialogs())
            dialog->exitModalState (0);

        pumpMessages();
    }

    // Collects the texts of the dialog's direct child buttons in child order, so tests compare
    // both which answers exist and their order.
    static juce::StringArray buttonTexts (juce::AlertWindow& dialog)
    {
        juce::StringArray texts;
        for (auto* child : dialog.getChildren())
            if (auto* button = dynamic_cast<juce::Button*> (child))
                texts.add (button->getButtonText());
        return texts;
    }

    // Expects exactly one open dialog before returning the first, so a dialog left over from an
    // earlier step shows up as a failure here.
    static juce::AlertWindow& onlyDialog()
    {
        const auto dialogs = tola::openDialogs();
        EXPECT_EQ (dialogs.size(), 1);
        return *dialogs.getFirst();
    }

    // The key is delivered by calling keyPressed through the Component base, as a real key press
    // would reach it. The pump then lets the dialog close and run its callback.
    static void press (juce::AlertWindow& dialog, int keyCode)
    {
        EXPECT_TRUE (static_cast<juce::Component&> (dialog).keyPressed (juce::KeyPress (keyCode)));
        pumpMessages();
    }

    juce::LookAndFeel_V4 look;
    juce::Component parent;
};

TEST_F (DialogTest, MessageClosesWithEscapeOrReturn)
{
    // Both Escape and Return must dismiss a one-button message; each pass opens a fresh box and
    // expects it gone after the key.
    for (const int key : { juce::KeyPress::escapeKey, juce::KeyPress::returnKey })
    {
        tola::showMessageBox (&parent, &look, "VESK", "Saved nothing.");
        auto& dialog = onlyDialog();
        EXPECT_EQ (dialog.getName(), "VESK");
        EXPECT_EQ (buttonTexts (dialog), juce::StringArray ("OK"));
        EXPECT_EQ (&dialog.getLookAndFeel(), &look);

        press (dialog, key);
        EXPECT_TRUE (tola::openDialogs().isEmpty()) << key;
    }
}

TEST_F (DialogTest, QuestionRunsItsActionOnlyForYes)
{
    struct Case
    {
        int key;
        int expectedCalls;
    };

    // Return picks the first button and must run the action exactly once; Escape picks cancel and
    // must run nothing.
    for (const auto c : { Case { juce::KeyPress::returnKey, 1 }, Case { juce::KeyPress::escapeKey, 0 } })
    {
        int calls = 0;
        tola::askYesNo (&parent, &look, "Save preset", "Replace it?", "REPLACE", "CANCEL", [&calls] { ++calls; });

        auto& dialog = onlyDialog();
        EXPECT_EQ (buttonTexts (dialog), juce::StringArray ({ "REPLACE", "CANCEL" }));
        press (dialog, c.key);

        EXPECT_EQ (calls, c.expectedCalls) << c.key;
        EXPECT_TRUE (tola::openDialogs().isEmpty());
    }

    // No action for yes: the question just closes.
    tola::askYesNo (&parent, nullptr, "Save preset", "Replace it?", "REPLACE", "CANCEL", nullptr);
    press (onlyDialog(), juce::KeyPress::returnKey);
    EXPECT_TRUE (tola::openDialogs().isEmpty());
}

TEST_F (DialogTest, TwoDialogsAreBothShownAndEachGoesWhenDismissed)
{
    tola::showMessageBox (&parent, &look, "VESK", "first");
    tola::showMessageBox (&parent, &look, "VESK", "second");

    auto dialogs = tola::openDialogs();
    ASSERT_EQ (dialogs.size(), 2);
    // A SafePointer becomes null when its component is deleted, so the test can see which dialog
    // was destroyed without touching freed memory.
    juce::Component::SafePointer<juce::Component> first (dialogs[0]), second (dialogs[1]);

    // Closing the later dialog first checks that dismissing one leaves the other open.
    press (*dialogs[1], juce::KeyPress::returnKey);
    EXPECT_EQ (second.getComponent(), nullptr);
    EXPECT_NE (first.getComponent(), nullptr);

    press (*dialogs[0], juce::KeyPress::escapeKey);
    EXPECT_EQ (first.getComponent(), nullptr);
}

TEST_F (DialogTest, DownloadLinksMustBePlainAddressesOnTheMakersHost)
{
    // Each link is paired with whether it must be accepted for the host vesk.example: https only,
    // that host or a subdomain in any letter case, no user name or port, and no white space or
    // quote.
    const std::pair<const char*, bool> cases[] = {
        { "https://vesk.example/download/VESK-1.1.0.zip", true },
        { "https://DOWNLOADS.Vesk.Example/x", true },  // a subdomain, any letter case
        { "https://vesk.example", true },
        { "https://vesk.example?x=1", true },
        { "https://evil.example/vesk.example", false },  // the host is what counts
        { "https://vesk.example.evil.example/", false },
        { "https://notvesk.example/", false },
        { "https://user@vesk.example/", false },  // user names and ports are refused
        { "https://evil.example@vesk.example/", false },
        { "https://vesk.example:8443/", false },
        { "https://vesk.example/a b", false },  // white space or quotes would split
        { "https://vesk.example/a\"b", false },
        { "https://vesk.example/a;$(id)", true },  // harmless: no shell reads it
        { "http://vesk.example/", false },
        { "https://", false },
    };

    for (const auto& [link, expected] : cases)
        EXPECT_EQ (tola::isMakerDownloadUrl (link, "vesk.example"), expected) << link;

    // An empty maker host accepts nothing, and a line break in the link is refused like other
    // white space.
    EXPECT_FALSE (tola::isMakerDownloadUrl ("https://vesk.example/", ""));
    EXPECT_FALSE (tola::isMakerDownloadUrl ("https://vesk.example/\nx", "vesk.example"));
}

TEST_F (DialogTest, UpdateAlertOpensOnlyTheFeedsLinkOnDownload)
{
    juce::StringArray opened;
    // Instead of opening anything, the opener records each URL it is given, so the test sees
    // exactly what would have been opened.
    const auto opener = [&opened] (const juce::String& url) { opened.add (url); };
    const juce::String link ("https://vesk.example/get/VESK-1.1.0.zip");

    tola::showUpdateAlert (&parent, &look, "VESK 1.1.0 is available.", link, "vesk.example", opener);
    auto& alert = onlyDialog();
    EXPECT_EQ (alert.getName(), "Update available");
    EXPECT_EQ (buttonTexts (alert), juce::StringArray ({ "DOWNLOAD", "LATER" }));
    // Escape answers LATER, which must leave the opener uncalled.
    press (alert, juce::KeyPress::escapeKey);
    EXPECT_TRUE (opened.isEmpty());

    tola::showUpdateAlert (&parent, &look, "VESK 1.1.0 is available.", link, "vesk.example", opener);
    press (onlyDialog(), juce::KeyPress::returnKey);
    // Return answers DOWNLOAD, which must pass the feed's link to the opener once and unchanged.
    EXPECT_EQ (opened, juce::StringArray (link));

    // A link that fails the test gives LATER alone, and Return opens nothing.
    for (const auto* bad : { "https://", "http://vesk.example/x", "https://elsewhere.example/x", "" })
    {
        // Cleared on each pass so every bad link is judged only by its own dialog.
        opened.clear();
        tola::showUpdateAlert (&parent, &look, "text", bad, "vesk.example", opener);
        auto& only = onlyDialog();
        EXPECT_EQ (buttonTexts (only), juce::StringArray ("LATER")) << bad;
        static_cast<juce::Component&> (only).keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
        only.exitModalState (1);  // even an answer of 1 opens nothing
        pumpMessages();
        EXPECT_TRUE (opened.isEmpty()) << bad;
        EXPECT_TRUE (tola::openDialogs().isEmpty());
    }
}

TEST_F (DialogTest, TheUpdateAlertShowsEveryNoteWholeAndStaysWithinTheEditor)
{
    tola::MenuLook menuLook;  // the editor's look and its message font

    // A feed such as a release has: every note shown whole, the long ones wrapped by the alert.
    const auto release = vesk::test::longUpdateFeed();

    // Opens an alert with no link and the menu look, captures its bounds and shown message, then
    // closes it, so each case starts with no dialog open.
    const auto show = [&] (const tola::online::UpdateInfo& info)
    {
        tola::showUpdateAlert (&parent, &menuLook, tola::online::updateAlertText (info), {}, "vesk.example");
        auto& alert = onlyDialog();
        const auto shown = std::pair { alert.getBounds(), tola::messageOf (alert) };
        alert.exitModalState (0);
        pumpMessages();
        return shown;
    };

    const auto [releaseBounds, releaseText] = show (release);
    EXPECT_EQ (releaseText, tola::online::updateAlertText (release));
    // The text must have exactly one line per note plus one more, so no note is split across lines
    // of the text. Each note must also appear as a line of its own behind the bullet prefix built
    // here.
    EXPECT_EQ (juce::StringArray::fromLines (releaseText).size(), 1 + release.notes.size());
    for (const auto& note : release.notes)
        EXPECT_TRUE (
            juce::StringArray::fromLines (releaseText).contains (juce::String (juce::CharPointer_UTF8 ("\xc2\xb7 ")) + note))
            << note;

    // Absurd feeds, each at the bounds in its own way: with the longest version and date, notes all
    // long, all short, one long among short ones, and of wide letters. The editor is 1000 x 369 at
    // 100 % (the alert scales with it); JUCE's alert keeps only its text's first 2,048 characters.
    const auto screen = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;
    const auto absurd = [] (std::function<juce::String (int)> note)
    {
        tola::online::UpdateInfo info;
        // The version and release date are stretched far beyond real ones, and every absurd feed
        // carries 300 notes.
        info.latest = "1.2.3.4.5.6.7.8.9.10.111";
        info.released = juce::String::repeatedString ("2025-03-01 ", 20);
        for (int i = 0; i < 300; ++i)
            info.notes.add (note (i));
        return info;
    };
    // words(n) is the first n characters of a repeated phrase: words(1) is a single letter, and
    // words(1000) is a long note with spaces to break at.
    const auto words = [] (int length) { return juce::String::repeatedString ("note words ", 100).substring (0, length); };

    struct Case
    {
        const char* what;
        tola::online::UpdateInfo info;
        // False only for the wide letters, whose alert may exceed the editor's 1000 x 369 but must
        // still meet the screen limits checked below.
        bool withinTheEditor;
    };
    const Case cases[] = {
        { "long notes", absurd ([&] (int) { return words (1000); }), true },
        { "short notes", absurd ([&] (int) { return words (1); }), true },
        { "long and short notes", absurd ([&] (int i) { return words (i % 2 == 0 ? 1000 : 1); }), true },
        { "one long note among short ones", absurd ([&] (int i) { return words (i == 0 ? 1000 : 1); }), true },
        { "wide letters",
          absurd ([] (int) { return juce::String::repeatedString (juce::CharPointer_UTF8 ("\xe6\xbc\xa2"), 1000); }), false },
    };

    for (const auto& c : cases)
    {
        const auto [bounds, text] = show (c.info);
        // The limit is checked on the text the alert actually shows, read back with messageOf, not
        // on the text built from the feed.
        EXPECT_LE (text.length(), 2048) << c.what;
        if (c.withinTheEditor)
        {
            EXPECT_LE (bounds.getWidth(), 1000) << c.what << ": " << bounds.toString();
            EXPECT_LE (bounds.getHeight(), 369) << c.what << ": " << bounds.toString();
        }

        // Never cut by JUCE: below its bounds of 70 % of the screen's width and its height less 50.
        EXPECT_LE (bounds.getWidth(), (int) ((float) screen.getWidth() * 0.7f)) << c.what << ": " << bounds.toString();
        EXPECT_LT (bounds.getHeight(), screen.getHeight() - 50) << c.what << ": " << bounds.toString();
    }
}

TEST_F (DialogTest, DeletingTheParentDismissesItsDialogsWithoutAnswering)
{
    int yes = 0;
    auto owner = std::make_unique<juce::Component>();
    auto ownerLook = std::make_unique<juce::LookAndFeel_V4>();

    // The question belongs to owner and ownerLook, the message to the fixture's parent, so
    // deleting owner must remove only the question.
    tola::askYesNo (owner.get(), ownerLook.get(), "Save preset", "Replace it?", "REPLACE", "CANCEL", [&yes] { ++yes; });
    tola::showMessageBox (&parent, &look, "VESK", "another editor's message");
    ASSERT_EQ (tola::openDialogs().size(), 2);

    // The dialog drops the owner's look at once, so the look may go right after the owner.
    owner.reset();
    ownerLook.reset();
    // The pump lets the owner's dialog finish going away. Its yes action must not have run, and
    // the surviving message box must still use the fixture's look.
    pumpMessages();

    const auto left = tola::openDialogs();
    ASSERT_EQ (left.size(), 1);
    EXPECT_EQ (&left[0]->getLookAndFeel(), &look);
    EXPECT_EQ (yes, 0);

    // closeDialogsOf dismisses the dialogs belonging to the given parent, here the remaining
    // message box, leaving none open.
    tola::closeDialogsOf (parent);
    pumpMessages();
    EXPECT_TRUE (tola::openDialogs().isEmpty());
}

/** A window that records which of its areas it painted. */
struct PaintedWindow final : juce::Component
{
    PaintedWindow()
    {
        // Being opaque and a real desktop window lets the dialog and the menu cover it, and makes
        // its own paint calls the record of what was redrawn.
        setOpaque (true);
        setBounds (0, 0, 700, 500);
        addToDesktop (0);
        setVisible (true);
    }

    void paint (juce::Graphics& g) override
    {
        // The clip bounds of each paint call are the area being redrawn; collecting them lets
        // paintsSoon check whether a given area has been covered.
        painted.add (g.getClipBounds());
        g.fillAll (juce::Colours::darkgrey);
    }

    /** Runs the message loop until the area was painted, for at most a few frames. */
    bool paintsSoon (juce::Rectangle<int> screenArea)
    {
        // The screen area is moved into local coordinates and clipped to the window, since only
        // the part over this window can be repainted here.
        const auto area = getLocalArea (nullptr, screenArea).getIntersection (getLocalBounds());
        // Twenty frames with a 15 ms sleep each limit the wait to about 300 ms plus pumping time
        // before the check gives up.
        for (int frame = 0; frame < 20 && ! painted.containsRectangle (area); ++frame)
        {
            pumpMessages();
            juce::Thread::sleep (15);
        }
        return painted.containsRectangle (area);
    }

    juce::RectangleList<int> painted;
};

TEST (ClosingWindows, WhatADialogOrAMenuCoveredIsRepaintedBeneathWhenItCloses)
{
    // Without an X display no real windows exist, so the test is skipped, not failed.
    if (! vesk::test::ensureWindowManagerAtoms())
        GTEST_SKIP() << "needs an X display (scripts/test.sh provides one)";

    // In a plug-in the X server's own redraw requests for the uncovered area can stay unread;
    // the windows beneath are repainted by us.
    PaintedWindow beneath;
    tola::MenuLook look;
    pumpMessages();

    tola::showMessageBox (&beneath, &look, "VESK", "Saved.");
    pumpMessages();
    ASSERT_EQ (tola::openDialogs().size(), 1);
    // The dialog's screen area is read before it closes, and the painted record is cleared, so
    // only repaints caused by the close count.
    const auto dialogArea = tola::openDialogs()[0]->getScreenBounds();
    beneath.painted.clear();
    tola::openDialogs()[0]->exitModalState (0);
    EXPECT_TRUE (beneath.paintsSoon (dialogArea));

    // A menu the menu look draws.
    juce::PopupMenu menu;
    menu.addItem (tola::menuItem (
        "Init preset", {}, [] {}, true, false));
    menu.setLookAndFeel (&look);
    // A one-pixel target area places the menu next to that screen point, over the window beneath.
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetScreenArea ({ 200, 150, 1, 1 }));
    pumpMessages();
    juce::Component* menuWindow = nullptr;
    auto& desktop = juce::Desktop::getInstance();
    // The menu's window is found among the desktop's top-level components by its name, searching
    // from the most recently added.
    for (int i = desktop.getNumComponents(); --i >= 0 && menuWindow == nullptr;)
        if (desktop.getComponent (i)->getName() == "menu")
            menuWindow = desktop.getComponent (i);
    ASSERT_NE (menuWindow, nullptr);
    const auto menuArea = menuWindow->getScreenBounds();
    beneath.painted.clear();
    // A true result confirms that the menu was still showing when it was dismissed.
    EXPECT_TRUE (juce::PopupMenu::dismissAllActiveMenus());
    EXPECT_TRUE (beneath.paintsSoon (menuArea));
}
}  // namespace
