#pragma once

// Where a user clicks in VESK's editor to open each of its menus, for tests that drive the
// editor through a host (no JUCE in here: the VST3 and the CLAP host tests share it).

#include "support/XTestInput.h"

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <vector>

namespace vesk::test
{
/** A point in the editor at 100 %, in pixels from its top-left corner. */
struct EditorPoint
{
    int x, y;
};

namespace editorPoints
{
    constexpr EditorPoint nameBox { 250, 19 };
    constexpr EditorPoint saveAsKey { 555, 19 };
    constexpr EditorPoint menuKey { 973, 19 };
    constexpr EditorPoint attackKnob { 266, 180 };
    constexpr EditorPoint browserRow { 400, 132 };     // "Kick In Punch", the factory list's second row
    constexpr EditorPoint plateCategory { 632, 133 };  // the preset information plate's category field
    constexpr EditorPoint emptyPanel { 700, 60 };      // the panel between SUSTAIN and SPEED
}  // namespace editorPoints

struct EditorClick
{
    EditorPoint at;
    int button = 1;  // 3: the right button
};

/** One of the editor's menus: the clicks that open it (the last one opens the menu) and whether
    it is a window of its own (every menu of the editor is). */
struct EditorMenu
{
    const char* name;
    std::vector<EditorClick> clicks;
    bool ownWindow = true;
};

inline std::vector<EditorMenu> editorMenus()
{
    using namespace editorPoints;
    return {
        { "MENU", { { menuKey } } },
        { "a control's menu", { { attackKnob, 3 } } },
        { "the plate's category menu", { { saveAsKey }, { plateCategory } } },
        { "the browser's row menu", { { nameBox }, { browserRow, 3 } } },
    };
}

/** Clicks at an editor point, the editor's top-left being at (left, top) on the screen. */
inline void clickInEditor (XTestInput& input, int left, int top, EditorClick click)
{
    input.click (left + click.at.x, top + click.at.y, click.button);
}

/** The share of pixels (0 to 1) that differ clearly between two captures of one area. */
inline double changedShare (const std::vector<std::uint32_t>& before, const std::vector<std::uint32_t>& after)
{
    if (before.empty() || before.size() != after.size())
        return 0.0;

    std::size_t changed = 0;
    for (std::size_t i = 0; i < before.size(); ++i)
    {
        int difference = 0;
        for (int shift = 0; shift < 24; shift += 8)
            difference += std::abs ((int) ((before[i] >> shift) & 0xff) - (int) ((after[i] >> shift) & 0xff));
        if (difference > 24)
            ++changed;
    }
    return (double) changed / (double) before.size();
}
}  // namespace vesk::test
