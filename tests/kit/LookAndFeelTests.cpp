/*
 * Tests the look-and-feel's colour scheme and the drawing helpers for shadows and anchored text,
 * by rendering into small cleared images and checking pixel alpha. DefaultLookScope installs a
 * look as the process default for one test, so framework components made inside read the scheme
 * through findColour. The shadow tests trace exact geometry: a hard shadow is the shape moved by
 * its offset, a soft one bleeds past the edge, and an inner shadow stays within the shape.
 * inkColumns reduces a text render to its first and last inked columns for the anchor checks.
 */
#include "kit/DrawingHelpers.h"
#include "kit/TolaLookAndFeel.h"

#include <gtest/gtest.h>

namespace
{
using juce::Colour;

// Resetting in the destructor keeps the process default from outliving the stack-local look it
// points at, and keeps it from leaking into later tests.
struct DefaultLookScope
{
    explicit DefaultLookScope (juce::LookAndFeel& look) { juce::LookAndFeel::setDefaultLookAndFeel (&look); }
    ~DefaultLookScope() { juce::LookAndFeel::setDefaultLookAndFeel (nullptr); }
};

// Cleared to transparent, so any nonzero alpha comes from the drawing under test.
juce::Image blankImage (int w = 60, int h = 40)
{
    juce::Image image (juce::Image::ARGB, w, h, true);
    return image;
}

TEST (TolaLookAndFeel, FrameworkComponentsWithoutALookTakeTheScheme)
{
    tola::TolaLookAndFeel look;
    DefaultLookScope scope (look);

    juce::TextEditor editor;
    // The editor and tooltip have no look of their own, so these colours can only reach them
    // through the default set above.
    EXPECT_EQ (editor.findColour (juce::TextEditor::backgroundColourId), Colour (0xFF222D48u));
    EXPECT_EQ (editor.findColour (juce::TextEditor::textColourId), Colour (0xFFF4F1EAu));

    juce::TooltipWindow tip (nullptr);
    EXPECT_EQ (tip.findColour (juce::TooltipWindow::backgroundColourId), Colour (0xFFF3EAD3u));
    EXPECT_EQ (tip.findColour (juce::TooltipWindow::textColourId), Colour (0xFF1D1A10u));
    // A zero-alpha outline means the tooltip border draws nothing visible.
    EXPECT_EQ (tip.findColour (juce::TooltipWindow::outlineColourId).getAlpha(), 0);
}

TEST (TolaLookAndFeel, SetsTheAmberControlColours)
{
    tola::TolaLookAndFeel look;
    const std::pair<int, juce::uint32> expected[] = {
        { juce::Slider::thumbColourId, 0xFFE4A43Cu },
        { juce::Slider::trackColourId, 0x99E4A43Cu },
        { juce::Slider::rotarySliderFillColourId, 0xFFE4A43Cu },
        { juce::ToggleButton::tickColourId, 0xFFE4A43Cu },
        { juce::PopupMenu::backgroundColourId, 0xFF0E1424u },
        { juce::PopupMenu::highlightedBackgroundColourId, 0xFFE4A43Cu },
    };
    // Each id is read straight from the look, with no component involved.
    for (const auto& [id, argb] : expected)
        EXPECT_EQ (look.findColour (id).getARGB(), argb) << std::hex << id;
}

TEST (DrawingHelpers, HardPathShadowIsTheShapeMovedByTheOffset)
{
    auto image = blankImage();
    {
        juce::Graphics g (image);
        juce::Path square;
        square.addRectangle (10.0f, 10.0f, 20.0f, 10.0f);
        // Offset 5, 3 with radius 0.5 gives hard edges, unlike 0.6 in the next test, as the
        // per-pixel loop below checks.
        tola::drawPathShadow (g, square, juce::Colours::black, 5.0f, 3.0f, 0.5f);
    }
    // Exactly the moved rectangle (15..35, 13..23) is filled, nothing around it.
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
        {
            // The source rectangle spans x 10..30 and y 10..20. Moved by (5, 3) it spans 15..35
            // and 13..23, with the right and bottom ends exclusive.
            const bool inside = x >= 15 && x < 35 && y >= 13 && y < 23;
            EXPECT_EQ (image.getPixelAt (x, y).getAlpha(), inside ? 255 : 0) << x << "," << y;
        }
}

TEST (DrawingHelpers, SoftPathShadowSpreadsBeyondTheShape)
{
    auto image = blankImage();
    {
        juce::Graphics g (image);
        juce::Path square;
        square.addRectangle (20.0f, 10.0f, 20.0f, 20.0f);
        tola::drawPathShadow (g, square, juce::Colours::black, 0.0f, 0.0f, 0.6f);
    }
    // Radius 0.6 rounds to a blur of 1: the edge softens, so a pixel just outside gets some ink
    // and the centre stays fully covered.
    EXPECT_GT (image.getPixelAt (19, 20).getAlpha(), 0);
    EXPECT_LT (image.getPixelAt (19, 20).getAlpha(), 255);
    EXPECT_EQ (image.getPixelAt (30, 20).getAlpha(), 255);
}

TEST (DrawingHelpers, InnerShadowNeverTouchesOutsideTheShape)
{
    // Offsets in several directions, each with a hard and a soft radius, check both the shifted
    // cut-out and the blur for ink leaking outside.
    const std::pair<float, float> offsets[] = { { 0.0f, 1.0f }, { -4.0f, 2.0f }, { 6.0f, -6.0f } };
    for (const auto& [dx, dy] : offsets)
        for (const float radius : { 0.5f, 3.0f })
        {
            auto image = blankImage();
            juce::Path box;
            box.addRoundedRectangle (12.0f, 8.0f, 36.0f, 24.0f, 4.0f);
            {
                juce::Graphics g (image);
                tola::drawInnerShadow (g, box, juce::Colours::black, dx, dy, radius);
            }

            int inkInside = 0;
            for (int y = 0; y < image.getHeight(); ++y)
                for (int x = 0; x < image.getWidth(); ++x)
                {
                    const auto alpha = image.getPixelAt (x, y).getAlpha();
                    // The 1-pixel margin around the bounds leaves room for antialiased edges and
                    // is not judged; only pixels clearly beyond it must stay clear.
                    const bool surelyOutside = ! box.getBounds().expanded (1.0f).contains ((float) x + 0.5f, (float) y + 0.5f);
                    if (surelyOutside)
                        ASSERT_EQ (alpha, 0) << x << "," << y << " offset " << dx << "," << dy << " r " << radius;
                    else if (alpha > 0)
                        ++inkInside;
                }
            // Without this check, a helper that draws nothing would pass.
            EXPECT_GT (inkInside, 0) << "offset " << dx << "," << dy << " r " << radius;
        }
}

TEST (DrawingHelpers, InnerShadowFallsUnderTheTopEdgeForADownwardOffset)
{
    auto image = blankImage();
    juce::Path box;
    box.addRectangle (10.0f, 10.0f, 40.0f, 20.0f);
    {
        juce::Graphics g (image);
        // A downward offset of 1 at radius 0.5 inks only the band under the top edge; the middle
        // and the bottom edge, which faces the offset, stay clear.
        tola::drawInnerShadow (g, box, juce::Colours::black, 0.0f, 1.0f, 0.5f);
    }
    EXPECT_EQ (image.getPixelAt (30, 10).getAlpha(), 255);  // the top row inside
    EXPECT_EQ (image.getPixelAt (30, 20).getAlpha(), 0);    // the middle stays clear
    EXPECT_EQ (image.getPixelAt (30, 29).getAlpha(), 0);    // the bottom edge faces the offset
}

// The columns of an image in which any pixel carries ink.
std::pair<int, int> inkColumns (const juce::Image& image)
{
    // Both stay -1 when no column has ink, which the caller asserts against. Only pixels with
    // alpha over 40 count, so faint antialiasing does not widen the span.
    int first = -1, last = -1;
    for (int x = 0; x < image.getWidth(); ++x)
        for (int y = 0; y < image.getHeight(); ++y)
            if (image.getPixelAt (x, y).getAlpha() > 40)
            {
                if (first < 0)
                    first = x;
                last = x;
                // One inked pixel marks the column, so the rest of it is skipped.
                break;
            }
    return { first, last };
}

TEST (DrawingHelpers, TextAnchorsAtItsLeftCentreOrRightEnd)
{
    const juce::Font font (juce::Font::getDefaultSansSerifFontName(), 16.0f, juce::Font::plain);
    const juce::String text ("WMW");
    const auto width = font.getStringWidthFloat (text);
    // A width over 20 keeps the left, centre and right positions far enough apart to tell apart
    // within the 3-pixel tolerance.
    ASSERT_GT (width, 20.0f);

    // Anchors 1 and 2 select centre and right; 0 and 7 are both expected to start at the anchor x,
    // as expectedLeft shows.
    for (int anchor : { 0, 1, 2, 7 })
    {
        juce::Image image (juce::Image::ARGB, 200, 30, true);
        {
            juce::Graphics g (image);
            tola::drawTextAnchored (g, text, 100.0f, 5.0f, 20.0f, anchor, font, juce::Colours::white);
        }
        const auto [first, last] = inkColumns (image);
        ASSERT_GE (first, 0) << "anchor " << anchor;
        // For a text width w, anchor 1 starts at 100 - w / 2, anchor 2 at 100 - w, and any other
        // anchor at 100.
        const float expectedLeft = anchor == 1 ? 100.0f - width / 2.0f : anchor == 2 ? 100.0f - width : 100.0f;
        // Glyph ink sits within the advance width (side bearings are small).
        EXPECT_NEAR ((float) first, expectedLeft, 3.0f) << "anchor " << anchor;
        EXPECT_NEAR ((float) last + 1.0f, expectedLeft + width, 3.0f) << "anchor " << anchor;
        if (anchor == 2)
        {
            // last is the rightmost inked column, so a right-anchored text may reach column 100
            // but not beyond.
            EXPECT_LE (last, 100) << "nothing drawn right of the anchor";
        }
    }
}
}  // namespace
