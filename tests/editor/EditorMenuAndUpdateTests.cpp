#include "kit/Dialogs.h"
#include "editor/VeskEditor.h"
#include "overlays/AboutCard.h"
#include "processor/VeskProcessor.h"
#include "services/OnlineJobs.h"
#include "services/ScratchHome.h"
#include "services/SettingsFile.h"
#include "services/SettingsKeys.h"
#include "support/UiEvents.h"
#include "support/WindowManagerAtoms.h"

#include <gtest/gtest.h>

#include <cstdlib>

// The editor's side of the main menu and of the update check. The process-wide checker is
// offline in tests (support/OfflineUpdates.cpp): every check it makes fails.
namespace
{
using vesk::test::dispatchPendingMessages;

bool haveDisplay() { return std::getenv ("DISPLAY") != nullptr && vesk::test::ensureWindowManagerAtoms(); }

void finishCheck()
{
    ASSERT_TRUE (tola::online::waitForJob (tola::online::updateJobSlot(), 5000));
    dispatchPendingMessages();
}

void closeDialogs()
{
    for (auto* dialog : tola::openDialogs())
        dialog->exitModalState (0);
    dispatchPendingMessages();
}

juce::PopupMenu::Item itemNamed (const juce::PopupMenu& menu, const juce::String& text)
{
    for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
        if (it.getItem().text == text)
            return it.getItem();

    ADD_FAILURE() << "no row " << text;
    return {};
}

class EditorMenuAndUpdateTest : public ::testing::Test
{
protected:
    ~EditorMenuAndUpdateTest() override { closeDialogs(); }

    // Before the first window: JUCE reads the window manager's atoms when it opens the display.
    const bool display = haveDisplay();
    vesk::test::ScratchHome home;
    VeskProcessor processor;
    // Shown before: no quick start of its own opens (and empties a waiting answer) under these tests.
    const bool quickStartShown = []
    {
        tola::settings::settingsFile()->setValue (tola::settings::keys::quickStartShown, true);
        return true;
    }();
    std::unique_ptr<VeskEditor> editor = std::make_unique<VeskEditor> (processor);
};

TEST_F (EditorMenuAndUpdateTest, TheLinksAnswersBecomeAMessageOrTheUpdateAlert)
{
    if (! display)
        GTEST_SKIP() << "needs an X display (scripts/test.sh provides one)";

    auto& link = editor->getLink();
    link.toast ("Could not check for updates. Check the connection and try again later.");
    ASSERT_EQ (tola::openDialogs().size(), 1);
    EXPECT_EQ (tola::openDialogs()[0]->getName(), "VESK");
    EXPECT_EQ (tola::messageOf (*tola::openDialogs()[0]),
               "Could not check for updates. Check the connection and try again later.");
    closeDialogs();

    tola::online::UpdateInfo info;
    info.latest = "1.1.0";
    link.showUpdate (info);
    ASSERT_EQ (tola::openDialogs().size(), 1);
    EXPECT_EQ (tola::openDialogs()[0]->getName(), "Update available");
    EXPECT_EQ (tola::messageOf (*tola::openDialogs()[0]), tola::online::updateAlertText (info));
}

TEST_F (EditorMenuAndUpdateTest, TheAboutCardsCheckIsAnsweredOnceThroughTheLink)
{
    if (! display)
        GTEST_SKIP() << "needs an X display (scripts/test.sh provides one)";

    juce::StringArray answers;
    const auto answer = [&answers] (const juce::String& text) { answers.add (text); };

    // No network: the card gets the failure text and no message box opens.
    auto info = editor->aboutCardInfo();
    ASSERT_TRUE (info.checkForUpdates != nullptr);
    EXPECT_EQ (info.productName, "VESK");
    info.checkForUpdates (answer);
    EXPECT_TRUE (editor->getLink().userInitiated);
    finishCheck();

    EXPECT_EQ (answers, juce::StringArray (tola::online::EditorLink::failedText()));
    EXPECT_TRUE (tola::openDialogs().isEmpty());

    // A newer version: the card hears of it, and the alert opens as well.
    info.checkForUpdates (answer);
    finishCheck();  // answered with the failure text again
    info.checkForUpdates (answer);
    tola::online::UpdateInfo newer;
    newer.latest = "1.1.0";
    editor->getLink().showUpdate (newer);
    EXPECT_EQ (answers[2], "Version 1.1.0 is available.");
    ASSERT_EQ (tola::openDialogs().size(), 1);
    closeDialogs();
    finishCheck();  // that check's own answer finds nobody waiting: a message box

    EXPECT_EQ (answers.size(), 3);
    EXPECT_EQ (tola::openDialogs().size(), 1);
    closeDialogs();

    // The card's check after the editor has gone does nothing.
    editor.reset();
    info.checkForUpdates (answer);
    EXPECT_TRUE (tola::online::waitForJob (tola::online::updateJobSlot(), 0));
}

TEST_F (EditorMenuAndUpdateTest, MenuRowsReachTheEditor)
{
    auto menu = editor->buildMainMenu();

    // The About row opens the card in place of an open list.
    editor->showPresetBrowser (true);
    itemNamed (menu, "About VESK").action();
    EXPECT_EQ (editor->getBrowser(), nullptr);
    ASSERT_TRUE (editor->hasOverlay());
    EXPECT_NE (dynamic_cast<tola::AboutCard*> (editor->getOverlay()->getContent()), nullptr);
    editor->closeOverlay();

    itemNamed (menu, "150 %").action();
    EXPECT_FLOAT_EQ (editor->getScale(), 1.5f);
    EXPECT_EQ (editor->getWidth(), 1500);
    EXPECT_FLOAT_EQ (processor.platform.uiScale.load(), 1.5f);
    EXPECT_EQ (itemNamed (editor->buildMainMenu(), "UI size").shortcutKeyDescription, "150 %");

    itemNamed (menu, "Delta").action();
    EXPECT_GE (processor.state.getParameter ("delta")->getValue(), 0.5f);
    EXPECT_EQ (itemNamed (editor->buildMainMenu(), "Delta").shortcutKeyDescription, "ON");

    ASSERT_NE (editor->getTooltipWindow(), nullptr);
    itemNamed (menu, "Tooltips").action();
    EXPECT_EQ (editor->getTooltipWindow(), nullptr);

    itemNamed (menu, "Check now").action();
    EXPECT_TRUE (editor->getLink().userInitiated);
    editor->getLink().toast = nullptr;  // the failure's message box is not this test's subject
    finishCheck();
    EXPECT_FALSE (editor->getLink().userInitiated);
}

TEST_F (EditorMenuAndUpdateTest, TheMenuOpensBelowTheMenuKeyAndCopiesTheSystemInfo)
{
    if (! display)
        GTEST_SKIP() << "needs an X display (scripts/test.sh provides one)";

    vesk::test::DesktopWindow hostWindow ({ 100, 100, 1000, 369 });
    hostWindow.addAndMakeVisible (*editor);

    editor->showMainMenu();
    dispatchPendingMessages();

    juce::Component* menuWindow = nullptr;
    auto& desktop = juce::Desktop::getInstance();
    for (int i = desktop.getNumComponents(); --i >= 0;)
        if (auto* c = desktop.getComponent (i); c != &hostWindow && c->isVisible())
            menuWindow = c;

    ASSERT_NE (menuWindow, nullptr);
    const auto key = editor->getTopBar().getMenuKey().getScreenBounds();
    EXPECT_GE (menuWindow->getWidth(), 236);
    EXPECT_GE (menuWindow->getY(), key.getBottom() - 2);
    EXPECT_TRUE (juce::PopupMenu::dismissAllActiveMenus());

    juce::SystemClipboard::copyTextToClipboard ({});
    itemNamed (editor->buildMainMenu(), "Copy system info").action();
    EXPECT_TRUE (juce::SystemClipboard::getTextFromClipboard().startsWith ("VESK 1.0.3 (build 48"));

    hostWindow.removeChildComponent (editor.get());
}

TEST_F (EditorMenuAndUpdateTest, ControlMenusAreDrawnAtTheMainMenusSizeAtEveryUiSize)
{
    if (! display)
        GTEST_SKIP() << "needs an X display (scripts/test.sh provides one)";

    vesk::test::DesktopWindow hostWindow ({ 0, 0, 2000, 738 });
    hostWindow.addAndMakeVisible (*editor);

    // Read as soon as it shows: the menus open synchronously.
    const auto openMenuScale = []
    {
        auto& desktop = juce::Desktop::getInstance();
        for (int i = desktop.getNumComponents(); --i >= 0;)
            if (auto* c = desktop.getComponent (i); c->isVisible() && c->getName() == "menu")
                return c->getDesktopScaleFactor();
        return 0.0f;
    };

    // The panel draws at 0.81 of the window's scale; its menus do not.
    for (const float uiSize : { 0.75f, 1.0f, 2.0f })
    {
        SCOPED_TRACE (uiSize);
        editor->applyScale (uiSize, false);

        editor->showMainMenu();
        EXPECT_NEAR (openMenuScale(), uiSize, 0.001f);
        juce::PopupMenu::dismissAllActiveMenus();
        dispatchPendingMessages();

        editor->showControlMenu ("attack");
        EXPECT_NEAR (openMenuScale(), uiSize, 0.001f);
        juce::PopupMenu::dismissAllActiveMenus();
        dispatchPendingMessages();
    }

    hostWindow.removeChildComponent (editor.get());
}

TEST_F (EditorMenuAndUpdateTest, TheMainMenusTipWindowLetsGoWhenTheEditorCloses)
{
    if (! display)
        GTEST_SKIP() << "needs an X display (scripts/test.sh provides one)";

    // The menu's tip window wears the editor's tooltip look, which goes with the editor.
    vesk::test::DesktopWindow hostWindow ({ 100, 100, 1000, 369 });
    hostWindow.addAndMakeVisible (*editor);
    ASSERT_NE (editor->getTooltipWindow(), nullptr);
    editor->showMainMenu();
    dispatchPendingMessages();

    hostWindow.removeChildComponent (editor.get());
    editor.reset();
    for (int i = 0; i < 10; ++i)  // the tip window's and the menu's timers run on
    {
        juce::Thread::sleep (30);
        dispatchPendingMessages();
    }

    juce::PopupMenu::dismissAllActiveMenus();
    dispatchPendingMessages();
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        EXPECT_EQ (dynamic_cast<juce::TooltipWindow*> (desktop.getComponent (i)), nullptr);
}
}  // namespace
