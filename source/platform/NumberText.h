#pragma once

#include <juce_core/juce_core.h>

namespace kelvor
{
/** The text with an over-long exponent shortened: JUCE 7 adds up exponent digits in an int, so
    String::getDoubleValue (and every var holding the text) overflows on an exponent of ten or
    more digits. Past four significant digits the value is infinite or zero either way, so those
    digits become 9999. Any other text comes back unchanged. */
juce::String withTameExponent (const juce::String& text);

/** String::getDoubleValue of the text, with the exponent tamed first. */
double numberFromText (const juce::String& text);

/** Double to single precision as IEEE arithmetic rounds it: values beyond the float range become
    infinite (a plain cast would be undefined there). */
float toSingle (double x);
}  // namespace kelvor
