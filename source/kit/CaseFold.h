#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

namespace tola
{
/** Case folding that is the same in every process: Unicode's simple case folding, from a table
    of our own. JUCE's case functions ask the C library, whose answer depends on the locale the
    host set (under "C" only A to Z have a lower case), so text compared ignoring case is folded
    with these instead. */
juce::juce_wchar foldCase (juce::juce_wchar character) noexcept;

/** The text with every character folded; the same string (no copy) when nothing changes. */
juce::String foldCase (const juce::String& text);

namespace casefold
{
    /** Every stride-th character from first to last folds to itself plus delta. */
    struct Run
    {
        std::uint32_t first, last;
        std::uint8_t stride;
        std::int32_t delta;
    };

    // The generated table (CaseFoldTable.cpp), sorted by first.
    extern const Run runs[];
    extern const int numRuns;
}  // namespace casefold
}  // namespace tola
