#pragma once

#include <juce_core/juce_core.h>

namespace kelvor
{
/** Fixed-point text for a parameter value: rounded half away from zero at the given
    number of decimals, "-" for negative values, "+" for positive ones when showSign
    is set, and never a sign on a value that rounds to zero. */
juce::String formatNumber (double value, int decimals, bool showSign);

juce::String decibelText (float value);  // "+3.5 dB"
juce::String toneText (float value);     // "-0.25"
juce::String hertzText (float value);    // "700 Hz"
juce::String percentText (float value);  // "100 %"

/** The leading decimal number of a typed text, read as juce::String::getFloatValue
    reads it: units and anything else behind the number are ignored, no number gives 0. */
float number (const juce::String& text);
}  // namespace kelvor
