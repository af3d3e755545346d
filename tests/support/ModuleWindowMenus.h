#pragma once

#include "support/X11Window.h"
#include "support/XTestInput.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace vesk::test
{
/** A plug-in module's editor in a host's window, seen from the host: only the screen and the
    pointer reach it. The editor shows at 100 %, its top-left at (x, y) on the screen, with no
    overlay or menu open and tooltips on. */
struct ModuleEditorWindow
{
    int x = 0, y = 0;
    std::function<void (int milliseconds)> runFor;  // the host's loop, for about that long
    std::function<int()> editorWidth;               // as the host sees it
    float uiSize = 1.0f;                            // the editor's UI size now
};

/** A home of its own (HOME points there from now on) whose settings let a module open as these
    checks expect: no quick start of its own, no update check, tooltips on. */
inline bool useHomeForMenuChecks (const std::string& home)
{
    if (setenv ("HOME", home.c_str(), 1) != 0)
        return false;

    const std::string folder = std::string (home) + "/.config/Tola DSP/VESK";
    if (std::system (("mkdir -p '" + folder + "'").c_str()) != 0)
        return false;

    std::ofstream out (folder + "/settings.xml", std::ios::trunc);
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<PROPERTIES>\n"
           "  <VALUE name=\"checkForUpdates\" val=\"0\"/>\n"
           "  <VALUE name=\"quickStartShown\" val=\"1\"/>\n"
           "  <VALUE name=\"tooltips\" val=\"1\"/>\n"
           "</PROPERTIES>\n";
    return out.good();
}

namespace moduleWindowMenus
{
    // Places on the editor at 100 %, from its layout: the ATTACK knob's centre and the MENU key's.
    constexpr int attackX = 266, attackY = 180, menuKeyX = 973, menuKeyY = 19;

    // Menu geometry at 100 %: a 10 px border, rows 21 px, separators 9 px, section headers 31 px.
    constexpr int border = 10, row = 21, separator = 9, header = 31;

    inline std::vector<MappedWindow> newWindows (const std::vector<MappedWindow>& before)
    {
        std::vector<MappedWindow> added;
        for (const auto& w : mappedTopLevelWindowAreasOfThisProcess())
            if (std::none_of (before.begin(), before.end(), [&w] (const auto& b) { return b.id == w.id; }))
                added.push_back (w);
        return added;
    }

    /** Runs the host's loop until `done` or for at most `limit` ms: what a loaded machine delays
        is waited for, not guessed. */
    inline bool waitUntil (const ModuleEditorWindow& editor, const std::function<bool()>& done, int limit = 2500)
    {
        for (int waited = 0; ! done(); waited += 25)
        {
            if (waited >= limit)
                return false;
            editor.runFor (25);
        }
        return true;
    }

    /** The share of an area's pixels that changed between two captures of it. */
    inline float changedShare (const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b)
    {
        if (a.size() != b.size() || a.empty())
            return 1.0f;

        size_t changed = 0;
        for (size_t i = 0; i < a.size(); ++i)
            for (int shift : { 0, 8, 16 })
                if (std::abs ((int) ((a[i] >> shift) & 0xFF) - (int) ((b[i] >> shift) & 0xFF)) > 24)
                {
                    ++changed;
                    break;
                }

        return (float) changed / (float) a.size();
    }
}  // namespace moduleWindowMenus

/** The menus' faults, checked through the module's window:
    - a control menu is drawn at the main menu's size (its window is as tall as its rows at
      100 %, not at the panel's design scale);
    - a picked row's menu leaves no pixels behind on the editor;
    - a tip row of the main menu shows its tip, over the menu, after the usual delay;
    - a click on a row with a submenu opens the submenu, and a click in it picks its row. */
inline void checkMenusInModuleWindow (XTestInput& input, const ModuleEditorWindow& editor)
{
    using namespace moduleWindowMenus;
    const auto before = mappedTopLevelWindowAreasOfThisProcess();

    // A control menu at the pointer, as tall as its rows: header, two value rows, separator,
    // the learn row, separator, the help line.
    input.moveTo (editor.x + attackX, editor.y + attackY);
    editor.runFor (200);
    int w = 0, h = 0;
    const auto editorBefore = captureScreenArea (editor.x, editor.y, 1000, 369, w, h);
    input.click (editor.x + attackX, editor.y + attackY, 3);
    std::vector<MappedWindow> added;
    ASSERT_TRUE (waitUntil (editor, [&] { return (added = newWindows (before)).size() == 1; })) << "the control menu";
    editor.runFor (300);  // a new menu window ignores button releases for 250 ms
    const auto controlMenu = added[0];
    EXPECT_NEAR (controlMenu.height, 2 * border + header + 4 * row + 2 * separator, 2);

    // "Default" of a knob at its default changes nothing: the editor must look as before.
    input.click (controlMenu.x + controlMenu.width - 20, controlMenu.y + border + header + row / 2);
    EXPECT_TRUE (waitUntil (editor, [&] { return newWindows (before).empty(); }));
    editor.runFor (150);  // a few frames for any repaint
    const auto editorAfter = captureScreenArea (editor.x, editor.y, 1000, 369, w, h);
    std::vector<std::uint32_t> was, is;
    const auto left = std::max (0, controlMenu.x - editor.x),
               right = std::min (1000, controlMenu.x + controlMenu.width - editor.x);
    const auto top = std::max (0, controlMenu.y - editor.y),
               bottom = std::min (369, controlMenu.y + controlMenu.height - editor.y);
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x)
        {
            was.push_back (editorBefore[(size_t) (y * w + x)]);
            is.push_back (editorAfter[(size_t) (y * w + x)]);
        }
    EXPECT_LT (changedShare (was, is), 0.05f) << "the closed menu's pixels stayed";

    // The main menu; its first row, "Init preset", has a tip.
    input.click (editor.x + menuKeyX, editor.y + menuKeyY);
    ASSERT_TRUE (waitUntil (editor, [&] { return (added = newWindows (before)).size() == 1; })) << "the main menu";
    editor.runFor (300);
    const auto menu = added[0];
    const auto firstRowY = menu.y + border + row / 2;
    input.moveTo (menu.x + 50, firstRowY);
    input.moveTo (menu.x + 60, firstRowY);

    std::vector<MappedWindow> tips;
    const auto tipShows = [&]
    {
        tips.clear();
        for (const auto& window : newWindows (before))
            if (window.id != menu.id)
                tips.push_back (window);
        return ! tips.empty();
    };
    ASSERT_TRUE (waitUntil (editor, tipShows, 3000)) << "the tip of a menu row";
    ASSERT_EQ (tips.size(), 1u);
    editor.runFor (50);
    const auto paper = captureScreenArea (tips[0].x + 3, tips[0].y + tips[0].height / 2, 1, 1, w, h);
    ASSERT_EQ (paper.size(), 1u);
    EXPECT_EQ (paper[0], 0xFFF3EAD3u) << "the tip shows over the menu";

    // "UI size", below six rows and a separator: a click opens its submenu beside the menu.
    const auto sizeRowY = menu.y + border + 6 * row + separator + row / 2;
    input.click (menu.x + 60, sizeRowY);
    std::vector<MappedWindow> submenus;
    const auto submenuShows = [&]
    {
        submenus.clear();
        for (const auto& window : newWindows (before))
            if (window.id != menu.id && window.height > 2 * border + 4 * row)
                submenus.push_back (window);
        return ! submenus.empty();
    };
    ASSERT_TRUE (waitUntil (editor, submenuShows)) << "the menu stays open and its submenu opens";
    ASSERT_EQ (submenus.size(), 1u);
    EXPECT_TRUE (isWindowViewable (menu.id));
    const auto sizes = submenus[0];
    EXPECT_TRUE (sizes.x >= menu.x + menu.width - 4 || sizes.x + sizes.width <= menu.x + 4);

    // Across to the submenu, and its first row, "75 %", picked.
    input.moveTo (sizes.x + 30, sizeRowY);
    editor.runFor (300);
    input.click (sizes.x + 30, sizes.y + border + row / 2);
    EXPECT_TRUE (waitUntil (editor, [&] { return newWindows (before).empty() && editor.editorWidth() == 750; }));
    EXPECT_EQ (editor.editorWidth(), 750);
}

namespace moduleWindowMenus
{
    /** A point of the editor at 100 % on the screen, at the editor's UI size. */
    inline int screenX (const ModuleEditorWindow& editor, int x)
    {
        return editor.x + (int) std::lround ((float) x * editor.uiSize);
    }
    inline int screenY (const ModuleEditorWindow& editor, int y)
    {
        return editor.y + (int) std::lround ((float) y * editor.uiSize);
    }

    inline int scaled (const ModuleEditorWindow& editor, int length)
    {
        return (int) std::lround ((float) length * editor.uiSize);
    }

    /** Clicks MENU and returns its window. */
    inline MappedWindow openMainMenu (XTestInput& input, const ModuleEditorWindow& editor,
                                      const std::vector<MappedWindow>& before)
    {
        input.click (screenX (editor, menuKeyX), screenY (editor, menuKeyY));
        std::vector<MappedWindow> added;
        if (! waitUntil (editor, [&] { return (added = newWindows (before)).size() == 1; }))
            return {};
        editor.runFor (300);  // a new menu window ignores button releases for 250 ms
        return added[0];
    }

    /** Rests the pointer on MENU's first row ("Init preset", which has a tip), near the row's
        left end or near the menu's right edge (every row at the top of a column has a tip),
        until the tip shows, and returns the tip's window. */
    inline MappedWindow showFirstRowTip (XTestInput& input, const ModuleEditorWindow& editor,
                                         const std::vector<MappedWindow>& before, const MappedWindow& menu,
                                         bool nearRightEnd = false)
    {
        const auto rowY = menu.y + scaled (editor, border + row / 2);
        const auto x = nearRightEnd ? menu.x + menu.width - scaled (editor, 40) : menu.x + scaled (editor, 60);
        input.moveTo (x - scaled (editor, 10), rowY);
        input.moveTo (x, rowY);

        MappedWindow tip;
        waitUntil (
            editor,
            [&]
            {
                for (const auto& window : newWindows (before))
                    if (window.id != menu.id)
                        tip = window;
                return tip.id != 0;
            },
            3000);
        return tip;
    }

    /** Closes whatever menu is open with a click on MENU (a click outside a menu closes it and
        goes no further), and waits until no window of the module's is left but the editor's. */
    inline bool closeMenus (XTestInput& input, const ModuleEditorWindow& editor, const std::vector<MappedWindow>& before)
    {
        input.click (screenX (editor, menuKeyX), screenY (editor, menuKeyY));
        return waitUntil (editor, [&] { return newWindows (before).empty(); });
    }

    /** Whether a pixel is the tip's paper (the editor and the menus are far darker). */
    inline bool isTipPaper (std::uint32_t pixel)
    {
        constexpr std::uint32_t paper = 0xF3EAD3u;
        for (int shift : { 0, 8, 16 })
            if (std::abs ((int) ((pixel >> shift) & 0xFF) - (int) ((paper >> shift) & 0xFF)) > 20)
                return false;
        return true;
    }
}  // namespace moduleWindowMenus

/** Picks a UI size from MENU's "UI size" submenu (its rows 75, 100, 125, 150 and 200 %: `sizeRow`
    counts from 0), the editor being at `editor.uiSize`; waits until the editor has its width. */
inline void chooseUiSize (XTestInput& input, const ModuleEditorWindow& editor, int sizeRow, int expectedWidth)
{
    using namespace moduleWindowMenus;
    const auto before = mappedTopLevelWindowAreasOfThisProcess();
    const auto menu = openMainMenu (input, editor, before);
    ASSERT_NE (menu.id, 0u) << "the main menu";

    const auto sizeRowY = menu.y + scaled (editor, border + 6 * row + separator + row / 2);
    input.click (menu.x + scaled (editor, 60), sizeRowY);
    MappedWindow sizes;
    ASSERT_TRUE (waitUntil (editor,
                            [&]
                            {
                                for (const auto& window : newWindows (before))
                                    if (window.id != menu.id && window.height > scaled (editor, 2 * border + 4 * row))
                                        sizes = window;
                                return sizes.id != 0;
                            }))
        << "the UI size submenu";

    input.moveTo (sizes.x + scaled (editor, 30), sizeRowY);
    editor.runFor (300);
    input.click (sizes.x + scaled (editor, 30), sizes.y + scaled (editor, border + sizeRow * row + row / 2));
    EXPECT_TRUE (waitUntil (editor, [&] { return newWindows (before).empty() && editor.editorWidth() == expectedWidth; }));
    editor.runFor (300);
}

/** A menu tip that goes leaves nothing of itself on the menu: the rows it covered show again at
    once, with the pointer away from them (nothing else repaints them). Several tries, since the
    tip's picture stayed only now and then. */
inline void checkMenuTipsClear (XTestInput& input, const ModuleEditorWindow& editor, int tries = 6)
{
    using namespace moduleWindowMenus;

    for (int attempt = 0; attempt < tries; ++attempt)
    {
        SCOPED_TRACE (attempt);
        const auto before = mappedTopLevelWindowAreasOfThisProcess();
        const auto menu = openMainMenu (input, editor, before);
        ASSERT_NE (menu.id, 0u) << "the main menu";
        const auto tip = showFirstRowTip (input, editor, before, menu);
        ASSERT_NE (tip.id, 0u) << "the tip of a menu row";
        editor.runFor (50);

        // The pointer leaves the menu for the editor's lower left, where nothing has a tip
        // at once: the menu's tip goes.
        input.moveTo (screenX (editor, 60), screenY (editor, 330));
        ASSERT_TRUE (waitUntil (editor,
                                [&]
                                {
                                    const auto now = newWindows (before);
                                    return std::none_of (now.begin(), now.end(), [&] (const auto& w) { return w.id == tip.id; });
                                }))
            << "the tip did not go";
        editor.runFor (150);

        // Where the tip lay over the menu, below the first row (which repaints itself as its
        // highlight goes), the menu's rows show again.
        const auto left = std::max (tip.x, menu.x), right = std::min (tip.x + tip.width, menu.x + menu.width);
        const auto top = std::max (tip.y, menu.y + scaled (editor, border + row)),
                   bottom = std::min (tip.y + tip.height, menu.y + menu.height);
        ASSERT_TRUE (right > left && bottom > top) << "the tip did not lie over the menu";
        int w = 0, h = 0;
        const auto area = captureScreenArea (left, top, right - left, bottom - top, w, h);
        ASSERT_FALSE (area.empty());
        const auto paper = std::count_if (area.begin(), area.end(), isTipPaper);
        EXPECT_LT ((float) paper / (float) area.size(), 0.02f) << "the tip's picture stayed on the menu";

        ASSERT_TRUE (closeMenus (input, editor, before));
    }
}

/** MENU's tips lie wholly on the screen: opened where the screen ends on its right, the tip of
    its top right row (the first row, or at 200 % on a screen too short for the menu the first
    of its second column), with the pointer near the row's right end, stays inside it. */
inline void checkMenuTipOnScreen (XTestInput& input, const ModuleEditorWindow& editor)
{
    using namespace moduleWindowMenus;
    int screenWidth = 0, screenHeight = 0;
    ASSERT_TRUE (screenSize (screenWidth, screenHeight));

    const auto before = mappedTopLevelWindowAreasOfThisProcess();
    const auto menu = openMainMenu (input, editor, before);
    ASSERT_NE (menu.id, 0u) << "the main menu";
    EXPECT_GE (menu.x + menu.width, screenWidth - scaled (editor, 40)) << "the menu is not at the screen's right edge";

    const auto tip = showFirstRowTip (input, editor, before, menu, true);
    ASSERT_NE (tip.id, 0u) << "the tip of a menu row";
    EXPECT_GE (tip.x, 0);
    EXPECT_GE (tip.y, 0);
    EXPECT_LE (tip.x + tip.width, screenWidth) << "the tip runs off the screen's right edge";
    EXPECT_LE (tip.y + tip.height, screenHeight);

    // Drawn at the menu's size: as tall as the tip's one line of text at that size.
    EXPECT_GT (tip.height, scaled (editor, 14));

    ASSERT_TRUE (closeMenus (input, editor, before));
}

/** The preset browser's row menu is drawn at the main menu's size: its window is as tall as its
    rows at the editor's UI size (the factory row: header, Load, Add to favourites, separator,
    Hide). So is the information plate's category menu (eight rows: User and the factory
    categories). */
inline void checkOverlayMenusInModuleWindow (XTestInput& input, const ModuleEditorWindow& editor)
{
    using namespace moduleWindowMenus;
    const auto before = mappedTopLevelWindowAreasOfThisProcess();
    std::vector<MappedWindow> added;

    // The name box opens the browser; a right click on a row opens its menu.
    input.click (screenX (editor, 250), screenY (editor, 19));
    editor.runFor (400);
    input.click (screenX (editor, 400), screenY (editor, 132), 3);
    ASSERT_TRUE (waitUntil (editor, [&] { return (added = newWindows (before)).size() == 1; })) << "the row menu";
    editor.runFor (300);
    EXPECT_NEAR (added[0].height, scaled (editor, 2 * border + header + 3 * row + separator), 2) << "the row menu";

    // Escape closes the menu, a second one the browser.
    input.key ("Escape");
    ASSERT_TRUE (waitUntil (editor, [&] { return newWindows (before).empty(); })) << "the row menu stayed";
    input.key ("Escape");
    editor.runFor (400);

    // SAVE AS... opens the plate; a click on its category field opens the category menu.
    input.click (screenX (editor, 555), screenY (editor, 19));
    editor.runFor (400);
    input.click (screenX (editor, 632), screenY (editor, 133));
    ASSERT_TRUE (waitUntil (editor, [&] { return (added = newWindows (before)).size() == 1; })) << "the category menu";
    editor.runFor (300);
    EXPECT_NEAR (added[0].height, scaled (editor, 2 * border + 8 * row), 2) << "the category menu";

    input.key ("Escape");
    ASSERT_TRUE (waitUntil (editor, [&] { return newWindows (before).empty(); })) << "the category menu stayed";
    input.key ("Escape");
    editor.runFor (400);
}
}  // namespace vesk::test
