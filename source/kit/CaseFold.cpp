/*
 * Folds case with a fixed table so the result does not depend on the C library locale. ASCII is
 * handled directly, and every other character is found by a binary search of runs sorted by their
 * first character. The string version copies only when some character actually changes.
 */
#include "kit/CaseFold.h"

#include <algorithm>
#include <vector>

namespace tola
{
juce::juce_wchar foldCase (juce::juce_wchar character) noexcept
{
    const auto c = static_cast<std::uint32_t> (character);

    if (c < 0x80)
        return c >= 'A' && c <= 'Z' ? character + ('a' - 'A') : character;

    const auto* end = casefold::runs + casefold::numRuns;
    // Finds the first run starting after c; the run before it is the only one that can hold c.
    const auto* run =
        std::upper_bound (casefold::runs, end, c, [] (std::uint32_t value, const casefold::Run& r) { return value < r.first; });

    if (run == casefold::runs)
        return character;

    --run;

    // Inside the run, only characters a whole number of strides from first fold.
    if (c > run->last || (c - run->first) % run->stride != 0)
        return character;

    // The sum is taken in 64 bits so a negative delta cannot wrap around.
    return static_cast<juce::juce_wchar> (static_cast<std::int64_t> (c) + run->delta);
}

juce::String foldCase (const juce::String& text)
{
    auto p = text.getCharPointer();

    while (! p.isEmpty() && foldCase (*p) == *p)
        ++p;

    if (p.isEmpty())
        return text;

    std::vector<juce::juce_wchar> folded;
    folded.reserve (static_cast<size_t> (text.length()) + 1);

    for (auto q = text.getCharPointer(); ! q.isEmpty();)
        folded.push_back (foldCase (q.getAndAdvance()));

    // The trailing zero ends the UTF-32 text that the String is built from.
    folded.push_back (0);
    return juce::String (juce::CharPointer_UTF32 (folded.data()));
}
}  // namespace tola
