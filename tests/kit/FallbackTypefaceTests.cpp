#include "kit/DrawingHelpers.h"
#include "kit/FallbackTypeface.h"
#include "kit/MenuLook.h"
#include "kit/TolaLookAndFeel.h"
#include "kit/TooltipLook.h"
#include "kit/Typefaces.h"
#include "support/ScriptProbe.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using namespace vesk::test;

/** The font as it was before the fallback: the same height, scale and tracking on the plain face. */
juce::Font plainFontOf (const juce::Font& font)
{
    auto* wrapped = dynamic_cast<tola::FallbackTypeface*> (font.getTypefacePtr().get());

    if (wrapped == nullptr)
        return font;

    juce::Font plain (wrapped->getPrimary());
    plain.setHeight (font.getHeight());
    plain.setHorizontalScale (font.getHorizontalScale());
    plain.setExtraKerningFactor (font.getExtraKerningFactor());
    return plain;
}

/** The height of one line of drawLines: the font's own height and 4 pixels above and below. */
int lineHeight (const juce::Font& font) { return (int) std::ceil (font.getHeight()) + 8; }

/** Line i of drawLines (0 left with an ellipsis, 1 centred, 2 right, 3 anchored right). */
juce::Rectangle<int> line (const juce::Font& font, int i) { return { 0, i * lineHeight (font), 420, lineHeight (font) }; }

/** The text drawn the ways the editor draws it, one line each: left in a 120 pixel box with an
    ellipsis, centred, right in a box, anchored right at x 400.25, at fractional positions and
    a display scale. */
juce::Image drawLines (const juce::Font& font, const juce::String& text, float scale)
{
    // Glyph images are cached by family, style and height: both fonts of a comparison share
    // those, so each drawing starts from an empty cache.
    juce::Typeface::clearTypefaceCache();

    const auto h = (float) lineHeight (font);
    juce::Image image (juce::Image::ARGB, juce::roundToInt (420 * scale), juce::roundToInt (4 * h * scale), true);
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale (scale));
    g.setColour (juce::Colours::white);
    g.setFont (font);
    g.drawText (text, juce::Rectangle<float> (10.3f, 0.0f, 120.0f, h), juce::Justification::centredLeft, true);
    g.drawText (text, juce::Rectangle<float> (0.5f, h, 420.0f, h), juce::Justification::centred, false);
    g.drawText (text, juce::Rectangle<float> (0.0f, 2.0f * h, 411.7f, h), juce::Justification::centredRight, false);
    tola::drawTextAnchored (g, text, 400.25f, 3.0f * h, h, 2, font, juce::Colours::white);
    return image;
}

juce::Image drawTooltip (juce::LookAndFeel& look, const juce::String& text, juce::Rectangle<int> box)
{
    juce::Typeface::clearTypefaceCache();
    juce::Image image (juce::Image::ARGB, box.getWidth(), box.getHeight(), true);
    juce::Graphics g (image);
    look.drawTooltip (g, text, box.getWidth(), box.getHeight());
    return image;
}

struct FontCase
{
    const char* what;
    juce::Font font;
};

std::vector<FontCase> editorFonts()
{
    return {
        { "name (condensed semibold 12.5)", tola::makeFont (1, 12.5f, 0.06f) },
        { "menu (condensed bold 11.5)", tola::makeFont (2, 11.5f, 0.12f) },
        { "title (condensed black 40)", tola::makeFont (3, 40.0f, 0.06f) },
        { "plate text (regular 13)", tola::makeFont (4, 13.0f, 0.0f) },
        { "tile text (semibold 14)", tola::makeFont (5, 14.0f, 0.0f) },
        { "alert message", tola::TolaLookAndFeel().getAlertWindowMessageFont() },
        { "alert title", tola::TolaLookAndFeel().getAlertWindowTitleFont() },
    };
}
}  // namespace

TEST (FallbackTypeface, LatinTextIsMeasuredAndDrawnExactlyAsThePlainFaceDrawsIt)
{
    const juce::String texts[] = {
        "Kick Bus Glue 2",
        juce::String::fromUTF8 ("Caf\xc3\xa9 \xc3\x9c"
                                "ber \xc2\xb7 -12.5 dB \xe2\x80\x93 A/B"),
        "A very long preset name that will never fit into its box",
        "Tab\tand\nbreak",
    };

    for (const auto& [what, font] : editorFonts())
    {
        SCOPED_TRACE (what);
        ASSERT_NE (dynamic_cast<tola::FallbackTypeface*> (font.getTypefacePtr().get()), nullptr);
        const auto plain = plainFontOf (font);
        EXPECT_EQ (font.getHeight(), plain.getHeight());
        EXPECT_EQ (font.getAscent(), plain.getAscent());
        EXPECT_EQ (font.getDescent(), plain.getDescent());

        for (const auto& text : texts)
        {
            SCOPED_TRACE (text);
            EXPECT_EQ (font.getStringWidthFloat (text), plain.getStringWidthFloat (text));

            for (const float scale : { 1.0f, 2.0f })
            {
                const auto wrapped = drawLines (font, text, scale);
                const auto before = drawLines (plain, text, scale);
                EXPECT_EQ (differingPixels (wrapped, before, wrapped.getBounds()), 0) << "scale " << scale;
            }
        }
    }
}

TEST (FallbackTypeface, OtherScriptsDrawRealGlyphsWhereTheirWidthSaysAndStayInTheirBox)
{
    for (const auto& [what, font] : editorFonts())
    {
        SCOPED_TRACE (what);
        auto* typeface = dynamic_cast<tola::FallbackTypeface*> (font.getTypefacePtr().get());
        ASSERT_NE (typeface, nullptr);

        for (const auto& [script, name] : scriptNames())
        {
            SCOPED_TRACE (script);
            // Barlow has none of these; the set-up installs a Japanese face for the tests
            // (scripts/setup.sh). DejaVu Sans, behind the alert fonts, has the Cyrillic itself.
            if (juce::String (script) == "Japanese")
            {
                ASSERT_TRUE (typeface->needsFallback (name)) << "no installed face has Japanese: run scripts/setup.sh";
            }

            const auto named = drawLines (font, name, 1.0f);
            const auto boxes = drawLines (font, missingGlyphsLike (name), 1.0f);
            const juce::Image blank (juce::Image::ARGB, named.getWidth(), named.getHeight(), true);
            expectRealGlyphs (named, boxes, blank, line (font, 1));

            // Measured as drawn: the text anchored at its right end ends there and starts its
            // measured width before it; centred, its ink is centred.
            // Glyphs sit inside their advances: allow their side bearings and the tracking the
            // last glyph carries.
            const auto width = font.getStringWidthFloat (name);
            const auto slack = 2.0f + font.getExtraKerningFactor() * font.getHeight() + 0.15f * font.getHeight();
            const auto anchored = inkBounds (named, blank, line (font, 3));
            EXPECT_NEAR ((float) anchored.getRight(), 400.25f, slack);
            EXPECT_NEAR ((float) anchored.getX(), 400.25f - width, slack);
            EXPECT_NEAR ((float) inkBounds (named, blank, line (font, 1)).getCentreX(), 210.0f, slack);

            // Cut inside its box, and the line keeps the plain font's height: no glyph spills
            // out of it.
            const auto cut = inkBounds (named, blank, line (font, 0));
            EXPECT_LE ((float) cut.getRight(), 10.3f + 120.0f + 1.0f);
            EXPECT_GE (cut.getY(), line (font, 0).getY());
            EXPECT_LE (cut.getBottom(), line (font, 0).getBottom());
        }
    }
}

TEST (FallbackTypeface, CharactersNoInstalledFaceHasStayMissingGlyphBoxes)
{
    const auto font = tola::makeFont (1, 19.0f, 0.02f);
    const auto plain = plainFontOf (font);

    // A private-use character of the last plane, an unassigned Greek code point, a lone
    // noncharacter: drawn and measured as the plain face draws them (its box), and nothing fails.
    for (const auto* utf8 : { "A\xf4\x8f\xbf\xbd"
                              "B",
                              "\xcd\xb8\xcd\xb8", "x\xef\xbf\xbe" })
    {
        const auto text = juce::String::fromUTF8 (utf8);
        SCOPED_TRACE (text);
        EXPECT_FALSE (dynamic_cast<tola::FallbackTypeface&> (*font.getTypefacePtr()).needsFallback (text));
        EXPECT_EQ (font.getStringWidthFloat (text), plain.getStringWidthFloat (text));
        const auto wrapped = drawLines (font, text, 1.0f);
        EXPECT_EQ (differingPixels (wrapped, drawLines (plain, text, 1.0f), wrapped.getBounds()), 0);
    }
}

TEST (FallbackTypeface, CharactersThatDrawNothingTakeNoRoom)
{
    // A star typed with the emoji variation selector, a zero-width joiner, a byte-order mark:
    // measured and drawn as the text without them, no box in their place.
    const auto font = tola::makeFont (1, 19.0f, 0.0f);
    const std::pair<const char*, const char*> cases[] = {
        { "\xe2\x98\x85\xef\xb8\x8f Snare", "\xe2\x98\x85 Snare" },
        { "Kick\xe2\x80\x8d"
          "Bus",
          "KickBus" },
        { "\xef\xbb\xbfRoom", "Room" },
    };

    for (const auto& [withInvisible, without] : cases)
    {
        const auto text = juce::String::fromUTF8 (withInvisible), plain = juce::String::fromUTF8 (without);
        SCOPED_TRACE (plain);
        EXPECT_FLOAT_EQ (font.getStringWidthFloat (text), font.getStringWidthFloat (plain));
        const auto drawn = drawLines (font, text, 1.0f);
        EXPECT_EQ (differingPixels (drawn, drawLines (font, plain, 1.0f), drawn.getBounds()), 0);
    }
}

TEST (FallbackTypeface, TooltipsKeepTheirLookAndDrawOtherScripts)
{
    tola::TolaLookAndFeel base;
    tola::TooltipLook tooltipLook;
    juce::LookAndFeel_V4 plainLook;

    for (auto* look : std::initializer_list<juce::LookAndFeel*> { &base, &tooltipLook })
    {
        // The tooltip colours of this look on the plain V4 look: only the font can differ.
        for (const auto id :
             { juce::TooltipWindow::backgroundColourId, juce::TooltipWindow::textColourId, juce::TooltipWindow::outlineColourId })
            plainLook.setColour (id, look->findColour (id));

        const auto latin = juce::String::fromUTF8 ("UNDO \xc2\xb7 Undo the last change (Ctrl/Cmd+Z).");
        const juce::Rectangle<int> screen (0, 0, 1920, 1080);
        const auto box = look->getTooltipBounds (latin, { 300, 200 }, screen);
        EXPECT_EQ (box, plainLook.getTooltipBounds (latin, { 300, 200 }, screen));
        EXPECT_EQ (differingPixels (drawTooltip (*look, latin, box), drawTooltip (plainLook, latin, box), { 0, 0, 400, 100 }), 0);

        for (const auto& [script, name] : scriptNames())
        {
            SCOPED_TRACE (script);
            const auto nameBox = look->getTooltipBounds (name, { 300, 200 }, screen);
            const auto blank = drawTooltip (*look, {}, nameBox);
            expectRealGlyphs (drawTooltip (*look, name, nameBox), drawTooltip (*look, missingGlyphsLike (name), nameBox), blank,
                              { 0, 0, nameBox.getWidth(), nameBox.getHeight() });
        }
    }
}

TEST (FallbackTypeface, MenuRowsDrawOtherScriptsAndAreAsWideAsTheirText)
{
    // A preset name as a menu row's text (the browser's row menu heads itself with it): drawn
    // by the menu look, measured by the width the menu sizes its rows with.
    const auto draw = [] (const juce::String& text)
    {
        juce::Image image (juce::Image::ARGB, 300, 21, true);
        juce::Graphics g (image);
        tola::MenuLook::drawMenuText (g, text, { 9.0f, 0.0f, 282.0f, 21.0f }, juce::Justification::centredLeft,
                                      juce::Colours::white, tola::MenuLook::rowFontSize);
        return image;
    };

    const auto blank = draw ({});

    for (const auto& [script, name] : scriptNames())
    {
        SCOPED_TRACE (script);
        const auto named = draw (name);
        expectRealGlyphs (named, draw (missingGlyphsLike (name)), blank, blank.getBounds());
        EXPECT_NEAR ((float) inkBounds (named, blank, blank.getBounds()).getRight(),
                     9.0f + tola::MenuLook::menuTextWidth (name, tola::MenuLook::rowFontSize), 3.0f);
    }
}
