// The editor's menus in a real window, driven by real pointer input through the X server: tips
// over the menu's own window and clicks on rows that open submenus.

#include "editor/MenuRows.h"
#include "editor/VeskEditor.h"
#include "processor/VeskProcessor.h"
#include "services/ScratchHome.h"
#include "services/SettingsFile.h"
#include "services/SettingsKeys.h"
#include "support/ScreenImage.h"
#include "support/UiEvents.h"
#include "support/WindowManagerAtoms.h"
#include "support/X11Window.h"
#include "support/XTestInput.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
using vesk::test::dispatchPendingMessages;

/** Runs the message loop for a while, for what has a real delay in JUCE: a new menu window
    ignores button releases for 250 ms, a submenu opens after 100 ms of rest, a tip after 700. */
void runFor (int milliseconds)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;
    while (juce::Time::getMillisecondCounter() < end)
    {
        dispatchPendingMessages();
        juce::Thread::sleep (5);
    }
    dispatchPendingMessages();
}

/** Runs the message loop until `done` or for at most `limit` ms: what a loaded machine delays
    is waited for, not guessed. */
bool waitUntil (const std::function<bool()>& done, int limit = 2500)
{
    for (int waited = 0; ! done(); waited += 25)
    {
        if (waited >= limit)
            return false;
        runFor (25);
    }
    return true;
}

/** The open popup-menu windows, oldest first. */
juce::Array<juce::Component*> menuWindows()
{
    juce::Array<juce::Component*> found;
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* c = desktop.getComponent (i); c->isVisible() && c->getName() == "menu")
            found.add (c);
    return found;
}

/** A tooltip window showing on the desktop, if any. */
juce::TooltipWindow* tipOnTheDesktop()
{
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* tip = dynamic_cast<juce::TooltipWindow*> (desktop.getComponent (i)); tip != nullptr && tip->isVisible())
            return tip;
    return nullptr;
}

/** The row of `menu` with that text, as the open menu window built from it shows it: the
    window's children are its items in order. */
juce::Component* rowOf (juce::Component& window, const juce::PopupMenu& menu, const juce::String& text)
{
    int index = 0;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next(); ++index)
        if (it.getItem().text == text)
            return window.getChildComponent (index);

    ADD_FAILURE() << "no row " << text;
    return nullptr;
}

juce::PopupMenu subMenuOf (const juce::PopupMenu& menu, const juce::String& text)
{
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (it.getItem().text == text && it.getItem().subMenu != nullptr)
            return *it.getItem().subMenu;

    ADD_FAILURE() << "no submenu " << text;
    return {};
}

void saveScreen (juce::Rectangle<int> area, const juce::String& name)
{
    vesk::test::writePng (vesk::test::screenImage (area), juce::File (VESK_SCREENSHOT_DIR), name);
}

class MenuWindowTest : public ::testing::Test
{
protected:
    MenuWindowTest()
    {
        if (! display)
            return;

        window = std::make_unique<vesk::test::DesktopWindow> (juce::Rectangle<int> { 40, 40, 1000, 369 });
        window->addAndMakeVisible (*editor);
        input.sync();
        runFor (50);
    }

    ~MenuWindowTest() override
    {
        juce::PopupMenu::dismissAllActiveMenus();
        dispatchPendingMessages();
        if (window != nullptr)
            window->removeChildComponent (editor.get());
    }

    void openMainMenu()
    {
        const auto key = editor->getTopBar().getMenuKey().getScreenBounds().getCentre();
        input.click (key.x, key.y);
        ASSERT_TRUE (waitUntil ([] { return menuWindows().size() == 1; }));
        runFor (300);  // a new menu window ignores button releases for 250 ms
    }

    // Before the first window: JUCE reads the window manager's atoms when it opens the display.
    const bool display = vesk::test::ensureWindowManagerAtoms();
    vesk::test::ScratchHome home;
    VeskProcessor processor;
    const bool quickStartShown = []
    {
        tola::settings::settingsFile()->setValue (tola::settings::keys::quickStartShown, true);
        return true;
    }();
    std::unique_ptr<VeskEditor> editor = std::make_unique<VeskEditor> (processor);
    std::unique_ptr<vesk::test::DesktopWindow> window;
    vesk::test::XTestInput input { [] { dispatchPendingMessages(); } };
};
}  // namespace

TEST_F (MenuWindowTest, ATipRowShowsItsTipOverTheMenuAfterTheDelayOnlyWithTooltipsOn)
{
    ASSERT_TRUE (display && input.isValid());

    for (const bool tooltips : { true, false })
    {
        SCOPED_TRACE (tooltips ? "tooltips on" : "tooltips off");
        editor->setTooltipsEnabled (tooltips);
        openMainMenu();
        auto* menu = menuWindows().getFirst();
        const auto* item = rowOf (*menu, editor->buildMainMenu(), "Init preset");
        auto* row = item != nullptr ? dynamic_cast<tola::TipRow*> (item->getChildComponent (0)) : nullptr;
        ASSERT_NE (row, nullptr);

        const auto at = row->getScreenBounds().getCentre();
        input.moveTo (at.x - 20, at.y);
        input.moveTo (at.x, at.y);

        // Off, a tip would have shown well within the wait.
        juce::TooltipWindow* tip = nullptr;
        waitUntil ([&] { return (tip = tipOnTheDesktop()) != nullptr; }, tooltips ? 3000 : 1200);

        if (! tooltips)
        {
            EXPECT_EQ (tip, nullptr);
        }
        else
        {
            ASSERT_NE (tip, nullptr);
            EXPECT_TRUE (row->getTooltip().startsWith ("INIT"));
            EXPECT_EQ (tip->getTipFor (*row), row->getTooltip());

            // On the screen over the menu, in the tooltip's paper colour, near the pointer.
            runFor (50);
            const auto bounds = tip->getScreenBounds();
            EXPECT_TRUE (bounds.expanded (32).contains (at));
            int w = 0, h = 0;
            const auto centre = bounds.getCentre();
            const auto paper = vesk::test::captureScreenArea (bounds.getX() + 2, centre.y, 1, 1, w, h);
            ASSERT_EQ (paper.size(), 1u);
            EXPECT_EQ (paper[0], 0xFFF3EAD3u);
            saveScreen (menu->getScreenBounds().getUnion (bounds).expanded (4), "real-menu-tip-100");
        }

        input.key ("Escape");
        runFor (50);
        EXPECT_EQ (menuWindows().size(), 0);
        EXPECT_EQ (tipOnTheDesktop(), nullptr);
    }
}

TEST_F (MenuWindowTest, ClickingARowWithASubmenuOpensTheSubmenuAndKeepsTheMenuOpen)
{
    ASSERT_TRUE (display && input.isValid());

    openMainMenu();
    const auto model = editor->buildMainMenu();

    for (const auto* text : { "UI size", "Stereo", "Speed", "Band", "MIDI learn" })
    {
        SCOPED_TRACE (text);
        auto* root = menuWindows().getFirst();
        const auto row = rowOf (*root, model, text)->getScreenBounds();
        input.click (row.getCentreX(), row.getCentreY());

        // The menu stays; beside it, its first row level with this row, this row's submenu.
        const auto levelWithRow = [&]
        {
            const auto open = menuWindows();
            return open.size() == 2 && std::abs (open.getLast()->getScreenY() + 10 - row.getY()) <= 4;
        };
        EXPECT_TRUE (waitUntil (levelWithRow));
        const auto open = menuWindows();
        ASSERT_EQ (open.size(), 2);
        EXPECT_EQ (open.getFirst(), root);
        const auto beside = open.getLast()->getScreenBounds();
        EXPECT_TRUE (beside.getX() >= root->getRight() - 4 || beside.getRight() <= root->getX() + 4);
        const auto subMenu = subMenuOf (model, text);
        int rows = 0;
        for (juce::PopupMenu::MenuItemIterator it (subMenu); it.next();)
            ++rows;
        EXPECT_EQ (open.getLast()->getNumChildComponents(), rows);
    }

    // The submenu's rows work by click too.
    auto* root = menuWindows().getFirst();
    const auto sizeRow = rowOf (*root, model, "UI size")->getScreenBounds().getCentre();
    input.click (sizeRow.x, sizeRow.y);
    ASSERT_TRUE (waitUntil ([] { return menuWindows().size() == 2; }));
    const auto sizes = subMenuOf (model, "UI size");
    const auto smallest = rowOf (*menuWindows().getLast(), sizes, "75 %")->getScreenBounds().getCentre();
    input.moveTo (smallest.x, sizeRow.y);  // along the submenu's side, as a hand would go
    runFor (300);                          // a new menu window ignores releases for its first 250 ms
    input.click (smallest.x, smallest.y);
    EXPECT_TRUE (waitUntil ([] { return menuWindows().isEmpty(); }));
    EXPECT_FLOAT_EQ (editor->getScale(), 0.75f);
}
