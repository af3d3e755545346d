#pragma once

#include "support/X11Window.h"
#include "support/XTestInput.h"

#include <gtest/gtest.h>

#include <algorithm>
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
}  // namespace vesk::test
