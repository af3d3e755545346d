/*
 * Tests kelvor::approximatelyEqual for floats: values one representable step apart of either sign
 * are equal, two steps apart are not, zero equals a denormal but not twice the smallest normal,
 * infinities equal only themselves, a difference that overflows is unequal, and NaN never equals
 * anything. Each case is checked in both argument orders.
 */
#include "platform/FloatEquality.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
TEST (FloatEquality, ToleratesOneRoundingStepOfEitherSignAndNothingMore)
{
    constexpr float inf = std::numeric_limits<float>::infinity();
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    constexpr float largest = std::numeric_limits<float>::max();
    constexpr float tiny = std::numeric_limits<float>::denorm_min();

    struct Case
    {
        float a, b;
        bool equal;
    };

    // Each case is two values and the expected result; std::nextafter builds neighbours exactly
    // one or two steps apart.
    const Case cases[] = {
        { -3.0f, std::nextafter (-3.0f, -4.0f), true },  // juce::approximatelyEqual says false here
        { 3.0f, std::nextafter (3.0f, 4.0f), true },
        { 0.5f, std::nextafter (std::nextafter (0.5f, 1.0f), 1.0f), false },
        { 1.0f, 1.0000003f, false },
        { 0.0f, -0.0f, true },
        { 0.0f, tiny, true },  // below the smallest normal float
        { 0.0f, 2.0f * std::numeric_limits<float>::min(), false },
        { largest, -largest, false },  // the difference overflows
        { inf, inf, true },
        { -inf, -inf, true },
        { inf, -inf, false },
        { inf, largest, false },
        { nan, nan, false },
        { nan, 0.0f, false },
    };

    for (const auto& c : cases)
    {
        // Checks both orders, since the result must not depend on which argument is larger.
        EXPECT_EQ (kelvor::approximatelyEqual (c.a, c.b), c.equal) << c.a << " vs " << c.b;
        EXPECT_EQ (kelvor::approximatelyEqual (c.b, c.a), c.equal) << c.b << " vs " << c.a;
    }
}
}  // namespace
