/*
 * Supplies names in scripts the UI font may lack, and pixel comparisons that tell real glyphs from
 * missing-glyph boxes. differingPixels and inkBounds each walk an area clipped to both images and
 * test every pixel pair with differs. expectRealGlyphs compares three renderings of one area: the
 * name, the box string from missingGlyphsLike and the drawing without text.
 */
#include "ScriptProbe.h"

#include <gtest/gtest.h>

namespace vesk::test
{
const std::vector<ScriptName>& scriptNames()
{
    // A function-local static builds the list on the first call and returns the same vector on
    // every call after.
    static const std::vector<ScriptName> names {
        { "Cyrillic", juce::String::fromUTF8 ("\xd0\x91\xd0\xb0\xd1\x80\xd0\xb0\xd0\xb1\xd0\xb0\xd0\xbd Kick") },  // Барабан Kick
        { "Japanese", juce::String::fromUTF8 ("\xe3\x83\x89\xe3\x83\xa9\xe3\x83\xa0\xe5\xbc\xb7\xe3\x81\x84") },  // ドラム強い
        { "star", juce::String::fromUTF8 ("\xe2\x98\x85 Snare \xe2\x9c\x93") },                                   // ★ Snare ✓
    };
    return names;
}

juce::String longJapaneseName()
{
    // 長い名前のプリセットは省略記号で切られます (a long preset name is cut with an ellipsis)
    return juce::String::fromUTF8 ("\xe9\x95\xb7\xe3\x81\x84\xe5\x90\x8d\xe5\x89\x8d\xe3\x81\xae\xe3\x83\x97\xe3\x83\xaa"
                                   "\xe3\x82\xbb\xe3\x83\x83\xe3\x83\x88\xe3\x81\xaf\xe7\x9c\x81\xe7\x95\xa5\xe8\xa8\x98"
                                   "\xe5\x8f\xb7\xe3\x81\xa7\xe5\x88\x87\xe3\x82\x89\xe3\x82\x8c\xe3\x81\xbe\xe3\x81\x99");
}

// juce::String::length counts characters, not UTF-8 bytes, so the box string has as many
// characters as the name.
juce::String missingGlyphsLike (const juce::String& text)
{
    // A private-use character of the last plane: in no face's character map.
    return juce::String::repeatedString (juce::String::charToString ((juce::juce_wchar) 0x10FFFD), text.length());
}

namespace
{
    bool differs (juce::Colour a, juce::Colour b)
    {
        // A channel counts as different only past 8 of 255, so small rounding and antialiasing
        // differences between renderings are ignored. Alpha is compared as well.
        const auto channel = [] (juce::uint8 x, juce::uint8 y) { return std::abs ((int) x - (int) y) > 8; };
        return channel (a.getRed(), b.getRed()) || channel (a.getGreen(), b.getGreen()) || channel (a.getBlue(), b.getBlue())
               || channel (a.getAlpha(), b.getAlpha());
    }
}  // namespace

int differingPixels (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
{
    // Clipping to both images keeps getPixelAt inside each of them; an area that misses either
    // image gives 0.
    area = area.getIntersection (a.getBounds()).getIntersection (b.getBounds());
    int n = 0;

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            n += differs (a.getPixelAt (x, y), b.getPixelAt (x, y)) ? 1 : 0;

    return n;
}

juce::Rectangle<int> inkBounds (const juce::Image& drawn, const juce::Image& blank, juce::Rectangle<int> area)
{
    area = area.getIntersection (drawn.getBounds()).getIntersection (blank.getBounds());
    juce::Rectangle<int> bounds;

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (differs (drawn.getPixelAt (x, y), blank.getPixelAt (x, y)))
                bounds = bounds.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : bounds.getUnion ({ x, y, 1, 1 });

    return bounds;
}

void expectRealGlyphs (const juce::Image& named, const juce::Image& boxes, const juce::Image& blank, juce::Rectangle<int> area)
{
    const auto nameInk = differingPixels (named, blank, area);
    const auto boxInk = differingPixels (boxes, blank, area);
    const auto apart = differingPixels (named, boxes, area);

    EXPECT_GT (nameInk, 30) << "the name leaves (almost) no ink";
    EXPECT_GT (boxInk, 30) << "the missing-glyph drawing leaves no ink: the probe sees nothing";
    // For example, with 200 inked pixels for the name and 150 for the boxes, more than 100 pixels
    // must differ between the two renderings.
    EXPECT_GT (apart, juce::jmax (nameInk, boxInk) / 2) << "the name is drawn like the missing-glyph boxes";
}
}  // namespace vesk::test
