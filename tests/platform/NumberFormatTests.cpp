// Preset files write numbers the way XmlElement::setAttribute (double) formats them. These cases
// pin that format down on this JUCE, examples and boundaries both, so a framework change that
// altered the texts would fail here rather than in users' files.

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

namespace
{
juce::String formatted (double value)
{
    juce::XmlElement element ("T");
    element.setAttribute ("v", value);
    return element.getStringAttribute ("v");
}

TEST (PresetNumberFormat, MatchesTheFileFormatsTexts)
{
    const std::pair<double, const char*> cases[] = {
        // Examples of the file format.
        { 700.0, "700.0" },
        { -3.0, "-3.0" },
        { 0.0, "0.0" },
        { 0.5, "0.5" },
        { 0.25, "0.25" },
        { 1000000.0, "1.0e6" },
        { 0.000002, "2.0e-6" },
        { static_cast<double> (0.15f), "0.1500000059604645" },

        // Whole numbers: one decimal.
        { 100.0, "100.0" },
        { -18.0, "-18.0" },
        { 999999.0, "999999.0" },

        // Scientific from 1e6 up and from 1e-5 down, zero included; exponent without "+" or zeros.
        { 1.0e-5, "1.0e-5" },
        { -1.0e-5, "-1.0e-5" },
        { 1.5e6, "1.5e6" },
        { 12345678901.0, "1.2345678901e10" },
        { -0.0, "-0.0" },
        { 1.0e-300, "1.0e-300" },

        // Fixed with the decimals the magnitude allows, then trailing zeros removed.
        { 0.1, "0.1" },
        { 0.012345678901234567, "0.01234567890123457" },
        { 0.0012345678901234567, "0.001234567890123457" },
        { 0.00012345678901234567, "0.0001234567890123457" },
        { 0.000012345678901234567, "0.00001234567890123457" },
        { 1.2345678901234567, "1.234567890123457" },
        { 12.345678901234567, "12.34567890123457" },
        { 123.45678901234567, "123.4567890123457" },
        { 1234.5678901234567, "1234.567890123457" },
        { 12345.678901234567, "12345.67890123457" },
        { 123456.78901234567, "123456.7890123457" },
        { 999999.5, "999999.5" },
        { 3.5, "3.5" },
        { -1.5, "-1.5" },
        { 12.5, "12.5" },
        { static_cast<double> (-0.3f), "-0.300000011920929" },
        { static_cast<double> (1234.0f / 3.0f), "411.3333435058594" },
    };

    for (const auto& [value, text] : cases)
        EXPECT_EQ (formatted (value), text) << value;
}

TEST (PresetNumberFormat, EveryParameterValueReadsBackAsTheSameFloat)
{
    // Preset values are single-precision parameter values widened to double: the text must give
    // back the very same float, across every parameter's range.
    const std::pair<float, float> ranges[] = { { -15.0f, 15.0f }, { -24.0f, 24.0f }, { -1.0f, 1.0f },  { 60.0f, 8000.0f },
                                               { 0.0f, 100.0f },  { -18.0f, 18.0f }, { -12.0f, 12.0f } };

    std::mt19937 random (11);
    int checked = 0;

    for (const auto& [low, high] : ranges)
    {
        std::uniform_real_distribution<float> pick (low, high);
        for (int i = 0; i < 20000; ++i)
        {
            const float value = i < 2 ? (i == 0 ? low : high) : pick (random);
            const auto text = formatted (static_cast<double> (value));
            ASSERT_EQ (static_cast<float> (text.getDoubleValue()), value) << text;
            ++checked;
        }
    }

    // Tiny values near zero take the scientific path.
    for (float value : { 1.0e-6f, -3.0e-7f, std::numeric_limits<float>::min(), 9.9999e-6f })
        EXPECT_EQ (static_cast<float> (formatted (static_cast<double> (value)).getDoubleValue()), value);

    EXPECT_EQ (checked, 7 * 20000);
}

TEST (PresetNumberFormat, ShortDecimalsRoundTripExactlyAsDoubles)
{
    for (double value : { 700.0, -3.0, 0.5, 0.25, 3.5, 1000.0, 0.001, 2.0e-6, 1.0e6, 123.456, -0.125 })
        EXPECT_EQ (formatted (value).getDoubleValue(), value) << value;
}
}  // namespace
