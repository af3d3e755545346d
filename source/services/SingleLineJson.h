#pragma once

#include <juce_core/juce_core.h>

namespace tola::online
{
/** JSON text on one line, byte for byte as JUCE 8 writes it with JSON::toString and the format
    options spacing single line, indent level 0, at most 15 decimal places and the default UTF-8
    encoding: ", " between items, "\": " after a name, non-ASCII characters as UTF-8, control
    characters escaped, numbers with at most 15 decimals.

    JUCE 7's JSON::toString differs: it ignores its decimal-place limit (a double gets 10 to 20
    decimals by its size), escapes every non-ASCII character as \\uXXXX and writes the bell
    character as "\\a". A signature over the text needs the exact bytes, hence this writer. */
juce::String toSingleLineJson (const juce::var& value);

/** A double as JUCE 8 writes it with at most 15 decimal places: scientific notation at or
    above 1e6 and at or below 1e-5 in magnitude, one decimal for whole numbers, otherwise 15
    decimals; then trailing zeros dropped (one kept after the point) and the exponent shortened
    ("e+06" to "e6", "e+00" dropped). */
juce::String jsonNumberText (double value);
}  // namespace tola::online
