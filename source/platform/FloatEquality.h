#pragma once

#include <cmath>
#include <limits>

namespace kelvor
{
/** Float equality with the usual tolerance: equal when the difference is at most the smallest
    normal float, or at most the larger magnitude times the float epsilon. Values that are not
    finite are equal only when identical (NaN equals nothing).

    Written out because JUCE 7's approximatelyEqual scales by std::max (a, b) rather than by the
    larger magnitude, so two nearly equal negative values never compare equal there. */
inline bool approximatelyEqual (float a, float b) noexcept
{
    if (! (std::isfinite (a) && std::isfinite (b)))
        return a == b;

    const float difference = std::abs (a - b);
    return difference <= std::numeric_limits<float>::min()
           || difference <= std::numeric_limits<float>::epsilon() * std::fmax (std::abs (a), std::abs (b));
}
}  // namespace kelvor
