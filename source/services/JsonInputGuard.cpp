/*
 * Scans the text once, keeping track of quoting and bracket depth, so that JSON nested past the
 * limit is refused before the recursive parser reads it.
 */
#include "services/JsonInputGuard.h"

namespace tola
{
bool isJsonNestingWithin (const juce::String& text, int maxDepth) noexcept
{
    int depth = 0;
    juce::juce_wchar quote = 0;  // the open string's quote character; 0 outside strings

    for (auto p = text.getCharPointer();;)
    {
        const auto c = p.getAndAdvance();

        if (c == 0)
            return true;

        if (quote != 0)
        {
            if (c == '\\')
            {
                // A backslash as the last character leaves the string open; the text ends there,
                // so it passes.
                if (p.getAndAdvance() == 0)
                    return true;
            }
            else if (c == quote)
            {
                quote = 0;
            }
        }
        else if (c == '"' || c == '\'')
        {
            quote = c;
        }
        else if (c == '[' || c == '{')
        {
            if (++depth > maxDepth)
                return false;
        }
        else if ((c == ']' || c == '}') && depth > 0)
        {
            // A closer with no open bracket is ignored, so depth never goes below zero.
            --depth;
        }
    }
}
}  // namespace tola
