#pragma once

#include <array>

namespace kelvor::ui
{
/** The editor's window scale: the content is 1000 x 369 at scale 1 and may be shown at 0.75 to 2. */
struct EditorScale
{
    static constexpr int baseWidth = 1000;
    static constexpr int baseHeight = 369;
    static constexpr float minimum = 0.75f;
    static constexpr float maximum = 2.0f;

    /** The sizes offered in the menu, which fitting also steps through. */
    static constexpr std::array<float, 5> steps { 0.75f, 1.0f, 1.25f, 1.5f, 2.0f };

    /** A stored scale made usable: 1 for "not set" (0 or less), else clamped to the range. */
    static float sanitise (float scale) noexcept;

    /** The scale to open at on a display whose free area is width x height: the scale itself
        when the window fits with room for the host's frame (40 x 120), else the largest step
        not above it that fits, never below 1 (a scale at or below 1 is never changed). */
    static float fitToArea (float scale, int width, int height) noexcept;

    /** True when a window of that scale fits the area with the room above. */
    static bool fits (float scale, int width, int height) noexcept;
};
}  // namespace kelvor::ui
