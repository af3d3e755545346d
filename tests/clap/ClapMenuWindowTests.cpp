// The editor's menus in the CLAP module's window, in an X11 window our test host gives it,
// under real pointer input: the host sees only the screen.

#include "ClapMenuWindow.h"

using namespace vesk::test;

TEST_F (ClapMenuWindowTest, TipsSubmenuClicksSizeAndRepaintInTheModulesWindow)
{
    checkMenusInModuleWindow (input, open (1100, 420, 0, 0));
}

TEST_F (ClapMenuWindowTest, TheBrowsersAndThePlatesMenusAreDrawnAtTheMenuSize)
{
    auto at = open (1100, 420, 0, 0);
    checkOverlayMenusInModuleWindow (input, at);

    chooseUiSize (input, at, 0, 750);
    at.uiSize = 0.75f;
    checkOverlayMenusInModuleWindow (input, at);
}

TEST_F (ClapMenuWindowTest, MenuTipsStayOnTheScreenAtEveryUiSize)
{
    // MENU's key near the screen's right edge at 100 %, then at 200 % (the host's window is
    // large enough for that size and reaches past the screen's left edge).
    int screenWidth = 0, screenHeight = 0;
    ASSERT_TRUE (screenSize (screenWidth, screenHeight));
    auto at = open (2000, 760, screenWidth - 1000, 40);
    checkMenuTipOnScreen (input, at);

    parent->moveTo (screenWidth - 2000, 40);
    runFor (200);
    at = place();
    chooseUiSize (input, at, 4, 2000);
    at.uiSize = 2.0f;
    checkMenuTipOnScreen (input, at);
}

TEST_F (ClapMenuWindowTest, MenuTipsClearWhenTheyGo) { checkMenuTipsClear (input, open (1100, 420, 0, 0)); }
