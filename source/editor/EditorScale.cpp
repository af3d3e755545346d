/*
 * Turns a stored window scale into a usable one: sanitise forces it into range, and fitToArea
 * steps a scale above 1 down until it fits the display.
 */
#include "EditorScale.h"

#include <algorithm>

namespace kelvor::ui
{
float EditorScale::sanitise (float scale) noexcept { return scale > 0.0f ? std::clamp (scale, minimum, maximum) : 1.0f; }

bool EditorScale::fits (float scale, int width, int height) noexcept
{
    // Example at scale 1.5: the window needs 1500 x 553.5, and a 1920 x 1080 area leaves 1880 x
    // 960, so it fits.
    return (float) (width - 40) >= (float) baseWidth * scale && (float) (height - 120) >= (float) baseHeight * scale;
}

float EditorScale::fitToArea (float scale, int width, int height) noexcept
{
    if (scale <= 1.0f || fits (scale, width, height))
        return scale;

    float best = steps.front();
    for (const auto step : steps)
        if (step <= scale + 0.0001f && fits (step, width, height))
            best = step;

    // The steps start at 0.75, so max lifts the result to 1 when no larger step fits.
    return std::max (best, 1.0f);
}
}  // namespace kelvor::ui
