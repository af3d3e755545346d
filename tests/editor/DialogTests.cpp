/*
 * Tests the dialog helpers: the message box, the yes/no question and the update alert, each
 * checked for its buttons, the keys that close it, its look and how it leaves the list of open
 * dialogs. Further tests check the download-link filter and the ellipsis cutting of alert lines,
 * and that a window beneath is repainted when a dialog or popup menu closes. The fixture gives
 * each test a parent component and a look. Its destructor exits any dialog still open, so none
 * carries over into the next test. Tests press keys directly on the dialog component and then pump
 * messages, so any close a key starts has finished before the checks run.
 */
#include "support/WindowManagerAtoms.h"
#include "kit/Dialogs.h"
#include "kit/MenuLook.h"
#include "editor/MenuRows.h"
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
        // This runs before any dialog opens. Its result is ignored here, so these tests run
        // whether or not it succeeds.
        vesk::test::ensureWindowManagerAtoms();
        parent.setBounds (0, 0, 400, 300);
    }

    // A test that fails midway can leave dialogs open. Exiting with 0 gives no answer, and the
    // pump lets their removal finish before the next test.
    ~DialogTest() override
    {
        for (auto* dialog : tola::openDialogs())
            dialog->exitModalState (0);

        pumpMessages();
    }

    // Captions are collected in child order, so a comparison checks both the labels and their
    // order.
    static juce::StringArray buttonTexts (juce::AlertWindow& dialog)
    {
        juce::StringArray texts;
        for (auto* child : dialog.getChildren())
            if (auto* button = dynamic_cast<juce::Button*> (child))
                texts.add (button->getButtonText());
        return texts;
    }

    // This records a failure unless exactly one dialog is open, then returns the first one.
    static juce::AlertWindow& onlyDialog()
    {
        const auto dialogs = tola::openDialogs();
        EXPECT_EQ (dialogs.size(), 1);
        return *dialogs.getFirst();
    }

    // The cast routes the call through Component's virtual keyPressed, as a real key event would.
    // The press must be handled, and the pump lets any close it starts complete.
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
    // A one-button message must close on either key, so the same checks run once per key.
    for (const int key : { juce::KeyPress::escapeKey, juce::KeyPress::returnKey })
    {
        tola::showMessageBox (&parent, &look, "VESK", "Saved nothing.");
        auto& dialog = onlyDialog();
        EXPECT_EQ (dialog.getName(), "VESK");
        EXPECT_EQ (buttonTexts (dialog), juce::StringArray ("OK"));
        // The dialog must draw with the look it was given, not the parent's or the default one.
        EXPECT_EQ (&dialog.getLookAndFeel(), &look);

        press (dialog, key);
        EXPECT_TRUE (tola::openDialogs().isEmpty()) << key;
    }
}

TEST_F (DialogTest, QuestionRunsItsActionOnlyForYes)
{
    // Return answers with the first button, here the yes action, and Escape with the second. The
    // expected call count is 1 for Return and 0 for Escape.
    struct Case
    {
        int key;
        int expectedCalls;
    };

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
    // Both the look and the yes action are null here, and Return must still close the question
    // without calling anything.
    press (onlyDialog(), juce::KeyPress::returnKey);
    EXPECT_TRUE (tola::openDialogs().isEmpty());
}

TEST_F (DialogTest, TwoDialogsAreBothShownAndEachGoesWhenDismissed)
{
    tola::showMessageBox (&parent, &look, "VESK", "first");
    tola::showMessageBox (&parent, &look, "VESK", "second");

    auto dialogs = tola::openDialogs();
    ASSERT_EQ (dialogs.size(), 2);
    // A SafePointer turns null once its component is deleted, which is how the test sees exactly
    // which dialog went.
    juce::Component::SafePointer<juce::Component> first (dialogs[0]), second (dialogs[1]);

    // The newer dialog is dismissed first, so closing one must not close or block the other.
    press (*dialogs[1], juce::KeyPress::returnKey);
    EXPECT_EQ (second.getComponent(), nullptr);
    EXPECT_NE (first.getComponent(), nullptr);

    press (*dialogs[0], juce::KeyPress::escapeKey);
    EXPECT_EQ (first.getComponent(), nullptr);
}

TEST_F (DialogTest, DownloadLinksMustBePlainAddressesOnTheMakersHost)
{
    // Each link is paired with the answer expected for the host "vesk.example".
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

    // The link goes into the failure message so that a failing case can be identified.
    for (const auto& [link, expected] : cases)
        EXPECT_EQ (tola::isMakerDownloadUrl (link, "vesk.example"), expected) << link;

    // With an empty host, even an exact-looking link is refused.
    EXPECT_FALSE (tola::isMakerDownloadUrl ("https://vesk.example/", ""));
    EXPECT_FALSE (tola::isMakerDownloadUrl ("https://vesk.example/\nx", "vesk.example"));
}

TEST_F (DialogTest, UpdateAlertOpensOnlyTheFeedsLinkOnDownload)
{
    juce::StringArray opened;
    // The opener records links instead of launching anything, so the test can see what Download
    // would open.
    const auto opener = [&opened] (const juce::String& url) { opened.add (url); };
    const juce::String link ("https://vesk.example/get/VESK-1.1.0.zip");

    tola::showUpdateAlert (&parent, &look, "VESK 1.1.0 is available.", link, "vesk.example", opener);
    auto& alert = onlyDialog();
    EXPECT_EQ (alert.getName(), "Update available");
    EXPECT_EQ (buttonTexts (alert), juce::StringArray ({ "DOWNLOAD", "LATER" }));
    press (alert, juce::KeyPress::escapeKey);
    EXPECT_TRUE (opened.isEmpty());

    tola::showUpdateAlert (&parent, &look, "VESK 1.1.0 is available.", link, "vesk.example", opener);
    press (onlyDialog(), juce::KeyPress::returnKey);
    EXPECT_EQ (opened, juce::StringArray (link));

    // A link that fails the test gives LATER alone, and Return opens nothing.
    for (const auto* bad : { "https://", "http://vesk.example/x", "https://elsewhere.example/x", "" })
    {
        // Each bad link starts with an empty record, so a stray open is charged to that link.
        opened.clear();
        tola::showUpdateAlert (&parent, &look, "text", bad, "vesk.example", opener);
        auto& only = onlyDialog();
        EXPECT_EQ (buttonTexts (only), juce::StringArray ("LATER")) << bad;
        static_cast<juce::Component&> (only).keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
        // An answer of 1 would select the first button. Even forced like this, an alert without
        // DOWNLOAD must not call the opener.
        only.exitModalState (1);  // even an answer of 1 opens nothing
        pumpMessages();
        EXPECT_TRUE (opened.isEmpty()) << bad;
        EXPECT_TRUE (tola::openDialogs().isEmpty());
    }
}

TEST (UpdateAlertLines, ALineIsCutWithAnEllipsisToTheWidth)
{
    const juce::Font font (16.0f);
    const juce::String ellipsis (juce::CharPointer_UTF8 ("\xe2\x80\xa6"));
    // The width is the one the update alert fits its lines to, so this test checks the real limit.
    constexpr float width = tola::updateAlertLineWidth;

    EXPECT_EQ (tola::fitLineToWidth ("Faster Auto Set", font, width), "Faster Auto Set");
    // An empty line comes back empty, with no ellipsis added.
    EXPECT_EQ (tola::fitLineToWidth ({}, font, width), "");

    // These inputs cover words, wide capitals, wide glyphs and 65536 characters, so a fit must
    // hold for very long input too.
    const juce::String lines[] = {
        juce::String::repeatedString ("a rather long release note ", 20),
        juce::String::repeatedString ("W", 1000),
        juce::String::repeatedString (juce::CharPointer_UTF8 ("\xe6\xbc\xa2"), 200),  // wide glyphs
        juce::String::repeatedString ("x", 65536),
    };

    for (const auto& line : lines)
    {
        const auto fitted = tola::fitLineToWidth (line, font, width);
        ASSERT_TRUE (fitted.endsWith (ellipsis)) << fitted;
        EXPECT_LE (font.getStringWidthFloat (fitted), width) << fitted;

        // The longest start that fits: one more character would not.
        const auto kept = fitted.dropLastCharacters (1);
        // The kept text must be an unchanged start of the line.
        EXPECT_TRUE (line.startsWith (kept));
        // A trailing space is dropped before the ellipsis.
        EXPECT_FALSE (kept.endsWithChar (' '));
        // Keeping one more character plus the ellipsis must overflow. The 1-pixel slack absorbs
        // rounding in width measurement.
        EXPECT_GT (font.getStringWidthFloat (line.substring (0, kept.length() + 1) + ellipsis), width - 1.0f) << fitted;
    }
}

TEST_F (DialogTest, TheUpdateAlertShowsAHandfulOfNotesOnOneLineEach)
{
    // The lines are fitted to this look's message font.
    tola::MenuLook menuLook;  // the editor's look: its message font is the one the lines are fitted to

    tola::online::UpdateInfo shortNotes, longNotes;
    shortNotes.latest = longNotes.latest = "1.1.0";
    shortNotes.released = longNotes.released = "2025-03-01";
    // Three hundred notes exceed the alert's limit, so both alerts show exactly the capped number
    // of notes.
    for (int i = 0; i < 300; ++i)
    {
        shortNotes.notes.add ("Note " + juce::String (i));
        longNotes.notes.add ("Note " + juce::String (i) + ": "
                             + juce::String::repeatedString ("a rather long release note ", 20));
    }

    const auto show = [&] (const tola::online::UpdateInfo& info)
    {
        // The empty link leaves only LATER. This test is about layout.
        tola::showUpdateAlert (&parent, &menuLook, tola::online::updateAlertText (info), {}, "vesk.example");
        auto& alert = onlyDialog();
        // Bounds and text are taken before exiting, because the alert is removed once the pump
        // runs.
        const auto shown = std::pair { alert.getBounds(), tola::messageOf (alert) };
        alert.exitModalState (0);
        pumpMessages();
        return shown;
    };

    const auto [shortBounds, shortText] = show (shortNotes);
    const auto [longBounds, longText] = show (longNotes);

    const auto lines = juce::StringArray::fromLines (longText);
    // The text is one heading line plus maxAlertNotes note lines, the rest dropped.
    ASSERT_EQ (lines.size(), 1 + tola::online::maxAlertNotes);
    EXPECT_EQ (lines[0], "VESK 1.1.0 (2025-03-01) is available.");
    for (int i = 1; i < lines.size(); ++i)
    {
        EXPECT_TRUE (
            lines[i].startsWith (juce::String (juce::CharPointer_UTF8 ("\xc2\xb7 Note ")) + juce::String (i - 1) + ": "));
        EXPECT_TRUE (lines[i].endsWith (juce::String (juce::CharPointer_UTF8 ("\xe2\x80\xa6"))));
    }

    // Not one line wraps: the alert is as tall as one with five short notes, and not wide.
    EXPECT_EQ (longBounds.getHeight(), shortBounds.getHeight());
    // The long alert's width must stay within 600 pixels.
    EXPECT_LE (longBounds.getWidth(), 600);
    EXPECT_EQ (juce::StringArray::fromLines (shortText).size(), 1 + tola::online::maxAlertNotes);
}

TEST_F (DialogTest, DeletingTheParentDismissesItsDialogsWithoutAnswering)
{
    int yes = 0;
    // Owner and look are on the heap, so they can be destroyed while the question is still open.
    auto owner = std::make_unique<juce::Component>();
    auto ownerLook = std::make_unique<juce::LookAndFeel_V4>();

    tola::askYesNo (owner.get(), ownerLook.get(), "Save preset", "Replace it?", "REPLACE", "CANCEL", [&yes] { ++yes; });
    tola::showMessageBox (&parent, &look, "VESK", "another editor's message");
    ASSERT_EQ (tola::openDialogs().size(), 2);

    // The dialog drops the owner's look at once, so the look may go right after the owner.
    owner.reset();
    // The look is destroyed straight after the owner. The dialog must no longer refer to it by
    // then.
    ownerLook.reset();
    pumpMessages();

    const auto left = tola::openDialogs();
    ASSERT_EQ (left.size(), 1);
    // The dialog that remains is the other parent's, still with its own look.
    EXPECT_EQ (&left[0]->getLookAndFeel(), &look);
    // Deleting the owner dismissed its question without running the yes action.
    EXPECT_EQ (yes, 0);

    // This closes the dialogs belonging to one parent, here the last one.
    tola::closeDialogsOf (parent);
    pumpMessages();
    EXPECT_TRUE (tola::openDialogs().isEmpty());
}

/** A window that records which of its areas it painted. */
struct PaintedWindow final : juce::Component
{
    PaintedWindow()
    {
        // The window is opaque and on the desktop, so it receives real paint calls for what a
        // dialog uncovers.
        setOpaque (true);
        setBounds (0, 0, 700, 500);
        addToDesktop (0);
        setVisible (true);
    }

    void paint (juce::Graphics& g) override
    {
        // Each paint's clip area is added to the list, building up everything painted so far.
        painted.add (g.getClipBounds());
        g.fillAll (juce::Colours::darkgrey);
    }

    /** Runs the message loop until the area was painted, for at most a few frames. */
    bool paintsSoon (juce::Rectangle<int> screenArea)
    {
        // The screen area is converted to local coordinates and clipped to the window, since a
        // dialog or menu may stick out past it.
        const auto area = getLocalArea (nullptr, screenArea).getIntersection (getLocalBounds());
        // This waits at most 20 frames of 15 ms, about 300 ms, for the area to be covered.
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
    // Without a display there are no real windows to paint, so the test is skipped.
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
    const auto dialogArea = tola::openDialogs()[0]->getScreenBounds();
    // The record is cleared only after the dialog has shown, so only repaints after its close
    // count.
    beneath.painted.clear();
    tola::openDialogs()[0]->exitModalState (0);
    EXPECT_TRUE (beneath.paintsSoon (dialogArea));

    // A menu the menu look draws.
    juce::PopupMenu menu;
    menu.addItem (tola::menuItem (
        "Init preset", {}, [] {}, true, false));
    menu.setLookAndFeel (&look);
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetScreenArea ({ 200, 150, 1, 1 }));
    pumpMessages();
    juce::Component* menuWindow = nullptr;
    auto& desktop = juce::Desktop::getInstance();
    // The search walks the desktop from the top down and stops at the first component named
    // "menu".
    for (int i = desktop.getNumComponents(); --i >= 0 && menuWindow == nullptr;)
        if (desktop.getComponent (i)->getName() == "menu")
            menuWindow = desktop.getComponent (i);
    ASSERT_NE (menuWindow, nullptr);
    const auto menuArea = menuWindow->getScreenBounds();
    // The record is cleared again, so only repaints caused by dismissing the menu count.
    beneath.painted.clear();
    // This returns true because a menu was open to dismiss.
    EXPECT_TRUE (juce::PopupMenu::dismissAllActiveMenus());
    EXPECT_TRUE (beneath.paintsSoon (menuArea));
}
}  // namespace
