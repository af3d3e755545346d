#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

namespace vesk::test
{
/** Names as users type them in scripts Barlow has no glyphs for. */
struct ScriptName
{
    const char* script;
    juce::String text;
};

/** A Cyrillic, a Japanese and a star name (each with some Latin). */
const std::vector<ScriptName>& scriptNames();

/** A Japanese name far too long for any name box. */
juce::String longJapaneseName();

/** As many characters as the text has, none of which any face has: the missing-glyph drawing
    of the same length. */
juce::String missingGlyphsLike (const juce::String& text);

/** The pixels of the area (in image pixels) where two images differ by more than rounding. */
int differingPixels (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area);

/** The smallest rectangle holding every pixel of the area where `drawn` differs from `blank`
    (the same drawing without the text); empty when there is none. */
juce::Rectangle<int> inkBounds (const juce::Image& drawn, const juce::Image& blank, juce::Rectangle<int> area);

/** The glyph probe, in the area: the name drawn (`named`) has ink where the drawing without
    text (`blank`) has none, and that ink is not the missing-glyph boxes (`boxes`, drawn with
    missingGlyphsLike of the name): most of the inked pixels differ. */
void expectRealGlyphs (const juce::Image& named, const juce::Image& boxes, const juce::Image& blank, juce::Rectangle<int> area);
}  // namespace vesk::test
