/*
 * Pins the theme's colour constants and its tint function to exact ARGB values. The first test
 * reads each constant through a pointer table and names a failure by its position counted from 1.
 * The second feeds every base colour of the palette through tinted and checks the result. The
 * third checks that replacing alpha keeps the RGB bytes and that a tinted constant differs from
 * its untinted base.
 */
#include "kit/ThemeColours.h"

#include <gtest/gtest.h>

namespace theme = tola::theme;

TEST (ThemeColours, TheTintedAndCopiedColoursHaveTheirValues)
{
    // Made at module load from a tinted base, or copied from a colour made before it: the tint's
    // results, and copies that must not read their source before it is made.
    const std::pair<const juce::Colour*, uint32_t> expected[] = {
        { &theme::barTop, 0xFF2B1928 },        { &theme::barBottom, 0xFF1C101A },
        { &theme::keyText, 0xFFCBA9B9 },       { &theme::keyOnFill, 0xFFF4EBEC },
        { &theme::inkDark, 0xFF1C101A },       { &theme::keyHover, 0xFF533147 },
        { &theme::nameBoxFill, 0xFF1C101A },   { &theme::nameBoxOutline, 0xFF3D2436 },
        { &theme::nameBoxHover, 0xFF533147 },  { &theme::barText, 0xFFF4EBEC },
        { &theme::bankLabel, 0xFF935674 },     { &theme::overlayTint, 0xFF2B1928 },
        { &theme::text, 0xFFF4EBEC },          { &theme::textDim, 0xFFCBA9B9 },
        { &theme::textMuted, 0xFFB07D95 },     { &theme::textSoft, 0xFFE2CFD8 },
        { &theme::surface, 0xFF1C101A },       { &theme::line, 0xFF3D2436 },
        { &theme::screwLight, 0xFFF1E7EC },    { &theme::screwMid, 0xFFCBA9B9 },
        { &theme::screwDark, 0xFF71415C },     { &theme::menuFill, 0xFF3D2436 },
        { &theme::menuTop, 0xFF3D2436 },       { &theme::menuBottom, 0xFF2B1928 },
        { &theme::menuShade, 0xFF1C101A },     { &theme::menuText, 0xFFF4EBEC },
        { &theme::menuTextDim, 0xFFCBA9B9 },   { &theme::menuTextHighlight, 0xFFF5DEAE },
        { &theme::glassTint, 0xFF2B1928 },     { &theme::glassText, 0xFFF4EBEC },
        { &theme::glassTextDim, 0xFFCBA9B9 },  { &theme::glassTextMuted, 0xFFB07D95 },
        { &theme::glassTextSoft, 0xFFE2CFD8 }, { &theme::glassFill, 0xFF1C101A },
        { &theme::glassAccent, 0xFFE4A43C },
    };

    // Looping by index lets a failure report which table entry it was, counting from 1.
    for (size_t i = 0; i < std::size (expected); ++i)
        EXPECT_EQ (expected[i].first->getARGB(), expected[i].second) << "colour #" << i + 1;
}

TEST (ThemeColours, TintKeepsLightnessAndPullsTowardThePlum)
{
    // Every base of the palette, from the darkest to the lightest.
    const std::pair<uint32_t, uint32_t> cases[] = {
        { 0xFF0E1424, 0xFF1C101A }, { 0xFF172036, 0xFF2B1928 }, { 0xFF222D48, 0xFF3D2436 }, { 0xFF323E5C, 0xFF533147 },
        { 0xFF4A5672, 0xFF71415C }, { 0xFF68728A, 0xFF935674 }, { 0xFF8C95A8, 0xFFB07D95 }, { 0xFFB3B9C6, 0xFFCBA9B9 },
        { 0xFFD5D8DF, 0xFFE2CFD8 }, { 0xFFEBECEF, 0xFFF1E7EC }, { 0xFFF4F1EA, 0xFFF4EBEC },
    };

    // The base is printed in hex on failure so it can be found in the table.
    for (const auto& [base, tinted] : cases)
        EXPECT_EQ (theme::tinted (juce::Colour (base)).getARGB(), tinted) << std::hex << base;
}

TEST (ThemeColours, AlphaUseKeepsTheRgbBytes)
{
    // withAlpha replaces only the top byte: 0x3D2436 stays and the alpha becomes 0xE6.
    EXPECT_EQ (theme::menuFill.withAlpha ((juce::uint8) 0xE6).getARGB(), 0xE63D2436u);
    // 0xFF172036 is the base that the table above maps to 0xFF2B1928, glassTint's value, so this
    // holds only if glassTint was tinted.
    EXPECT_NE (theme::glassTint.getARGB(), 0xFF172036u);
}
