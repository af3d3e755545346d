#pragma once

namespace vesk::test
{
/** Where a musician's hand finds things in VESK's window at 100 %, from the window's top-left
    corner, for tests that reach the editor only through a plug-in module and the X server. */
struct EditorPlace
{
    int x, y;
};

namespace places
{
    constexpr EditorPlace presetName { 280, 19 };  // the preset name box: opens and closes the browser
    constexpr EditorPlace panelSpot { 700, 80 };   // the panel, away from every control
    constexpr EditorPlace saveAs { 555, 19 };      // the SAVE AS key
    constexpr EditorPlace browserSearch { 434, 54 };  // the browser's search box, the browser being open
} // namespace places
} // namespace vesk::test
