#pragma once

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace kelvor
{
/** Float equality with a relative tolerance: equal when the difference is at most the smallest
    normal float, or at most the larger magnitude times the float epsilon. Values that are not
    finite are equal only when identical. Unlike juce::approximatelyEqual in JUCE 7.0.5, the
    tolerance does not vanish for negative values (-3 equals -3.0000002 here). */
inline bool floatsApproximatelyEqual (float a, float b) noexcept
{
    if (! std::isfinite (a) || ! std::isfinite (b))
        return std::memcmp (&a, &b, sizeof (float)) == 0;

    const float difference = std::abs (a - b);
    return difference <= std::numeric_limits<float>::min()
           || difference <= std::max (std::abs (a), std::abs (b)) * std::numeric_limits<float>::epsilon();
}
} // namespace kelvor
