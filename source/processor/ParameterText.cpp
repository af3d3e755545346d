/*
 * Turns parameter values into fixed-point display text with an optional sign, and reads typed text
 * back as a number.
 */
#include "processor/ParameterText.h"

#include <cmath>
#include <cstdint>

namespace kelvor
{
juce::String formatNumber (double value, int decimals, bool showSign)
{
    std::int64_t scale = 1;
    for (int i = 0; i < decimals; ++i)
        scale *= 10;

    // std::llround rounds halves away from zero.
    const auto n = static_cast<std::int64_t> (std::llround (value * static_cast<double> (scale)));
    // Only the magnitude is formatted and the sign is added last. So -0.04 at one decimal rounds
    // to n = 0 and shows "0.0", not "-0.0".
    const auto m = n < 0 ? -n : n;

    juce::String text;
    // With 2 decimals, -0.25 gives m = 25 and "0." + "25". The padding makes 0.05 "0.05" rather
    // than "0.5".
    if (decimals > 0)
        text << juce::String (m / scale) << "." << juce::String (m % scale).paddedLeft ('0', decimals);
    else
        text << juce::String (m);

    if (n < 0)
        return "-" + text;
    if (showSign && n != 0)
        return "+" + text;
    return text;
}

juce::String decibelText (float value) { return formatNumber (value, 1, true) + " dB"; }
juce::String toneText (float value) { return formatNumber (value, 2, true); }
juce::String hertzText (float value) { return formatNumber (value, 0, false) + " Hz"; }
juce::String percentText (float value) { return formatNumber (value, 0, false) + " %"; }

float number (const juce::String& text) { return text.getFloatValue(); }
}  // namespace kelvor
