#pragma once

#include <juce_graphics/juce_graphics.h>

#include <optional>
#include <utility>
#include <vector>

/** The installed faces that draw the characters our own faces lack. JUCE 7 on Linux draws a
    character its typeface lacks as a box; these are the pieces of the fallback that JUCE 8 does
    itself: what a face covers (read with FreeType), which installed face has a character
    (fontconfig's answer, DejaVu Sans first) and a typeface that draws from that face's file. */
namespace tola
{
/** Which characters a font file maps to glyphs, and its vertical metrics. */
struct FaceCoverage
{
    std::vector<std::pair<juce::juce_wchar, juce::juce_wchar>> ranges;  // inclusive, ascending

    // (ascender - descender) / units per em: a JUCE font height measured in this face's em.
    float heightPerEm = 1.0f;

    int weight = 400;  // OpenType weight class (400 regular, 700 bold)
    int width = 5;     // OpenType width class (3 condensed, 5 normal)

    bool covers (juce::juce_wchar c) const noexcept;
};

/** The coverage of a font file held in memory, or nothing when FreeType cannot read it. */
std::optional<FaceCoverage> coverageOfFontData (const void* data, size_t size);

/** The coverage of the installed face that JUCE opens for this family and style, or nothing when
    fontconfig knows no such face. */
std::optional<FaceCoverage> coverageOfInstalledFace (const juce::String& family, const juce::String& style);

/** An installed face that has a glyph for a character. The typeface's glyphs are normalised to
    its own height, as every JUCE typeface's are; heightPerEm scales them to another face's em. */
struct FallbackFace
{
    juce::Typeface::Ptr typeface;  // null: no installed face has the character
    float heightPerEm = 1.0f;
};

/** The installed face that draws `c` beside text of that weight and width (OpenType classes):
    DejaVu Sans when it has the character, else the face fontconfig prefers for it among those
    that have it (outline faces only); within the family, fontconfig's nearest weight and width.
    Asked once per character, weight and width; the answers and the open faces are kept until
    JUCE shuts down. Any thread. */
FallbackFace fallbackFaceFor (juce::juce_wchar c, int weight, int width);
}  // namespace tola
