/*
 * Checks the number helpers behind the parameter texts. formatNumber rounds to a given count of
 * decimals, rounds halves away from zero, and writes a plus sign only when the rounded result is
 * non-zero. The unit helpers add their suffix to that text. number reads the leading decimal of a
 * text and gives 0 when none leads.
 */
#include "processor/ParameterText.h"

#include <gtest/gtest.h>

namespace
{
struct FormatCase
{
    double value;
    int decimals;
    bool showSign;
    const char* expected;
};

TEST (FormatNumber, RoundsHalvesAwayFromZeroAndSignsOnlyNonZero)
{
    // For example, -0.04 at one decimal rounds to zero and prints "0.0" with no sign, while -2.5
    // at no decimals rounds away from zero to "-3".
    const FormatCase cases[] = {
        { 3.46, 1, true, "+3.5" },   { -0.04, 1, true, "0.0" },   { 0.05, 1, true, "+0.1" },     { -0.05, 1, true, "-0.1" },
        { 0.0, 1, true, "0.0" },     { -0.0, 2, true, "0.00" },   { -1.0, 2, true, "-1.00" },    { 0.25, 2, true, "+0.25" },
        { 0.004, 2, true, "0.00" },  { -0.004, 2, true, "0.00" }, { 0.005, 2, true, "+0.01" },   { 699.6, 0, false, "700" },
        { 699.5, 0, false, "700" },  { -2.5, 0, false, "-3" },    { 100.0, 0, false, "100" },    { 15.0, 1, false, "15.0" },
        { -15.0, 1, true, "-15.0" }, { 1.05, 1, true, "+1.1" },   { 12.345, 2, false, "12.35" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (kelvor::formatNumber (c.value, c.decimals, c.showSign), juce::String (c.expected))
            << c.value << " at " << c.decimals << " decimals";
}

TEST (ParameterText, RulesAddTheirUnits)
{
    EXPECT_EQ (kelvor::decibelText (3.46f), "+3.5 dB");
    EXPECT_EQ (kelvor::decibelText (-0.04f), "0.0 dB");
    EXPECT_EQ (kelvor::decibelText (0.05f), "+0.1 dB");
    EXPECT_EQ (kelvor::toneText (-1.0f), "-1.00");
    EXPECT_EQ (kelvor::toneText (0.25f), "+0.25");
    EXPECT_EQ (kelvor::toneText (0.0f), "0.00");
    EXPECT_EQ (kelvor::hertzText (699.6f), "700 Hz");
    EXPECT_EQ (kelvor::percentText (100.0f), "100 %");
}

TEST (ParameterText, NumberReadsTheLeadingDecimal)
{
    // Leading spaces are skipped, an exponent is read ("1e2" gives 100), and trailing units are
    // ignored. Text that begins with a letter gives 0, even when a number follows it.
    const std::pair<const char*, float> cases[] = {
        { "3.5 dB", 3.5f }, { "3.5", 3.5f }, { "3.5dB", 3.5f },    { "  -2.25x", -2.25f }, { "+4", 4.0f },
        { "dB", 0.0f },     { "", 0.0f },    { "1e2 Hz", 100.0f }, { ".5", 0.5f },         { "abc 3", 0.0f },
    };

    for (const auto& [text, expected] : cases)
        EXPECT_FLOAT_EQ (kelvor::number (text), expected) << "\"" << text << "\"";
}
}  // namespace
