#pragma once

#include <juce_core/juce_core.h>

namespace tola
{
/** Deepest nesting of arrays and objects that a JSON text from outside may have before it goes to
    JUCE's JSON parser. The parser descends one call level (with a large frame) per level, so a
    text of a few ten thousand "[" would exhaust the online thread's stack before anything else
    is checked. The update feed needs 3 levels. */
inline constexpr int maxJsonNesting = 32;

/** Whether no array or object in the text is nested deeper than maxDepth, as JUCE's JSON parser
    would read it: strings open with either quote character and end at the same one, a backslash
    in a string escapes the next character. One pass, no recursion. A bracket that the parser
    would take for string content is counted as nesting here, which can only refuse more, never
    let deeper nesting through. */
bool isJsonNestingWithin (const juce::String& text, int maxDepth = maxJsonNesting) noexcept;
}  // namespace tola
