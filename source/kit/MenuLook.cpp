/*
 * Draws the editor's popup menus as a translucent glass panel with condensed bold text, and
 * measures that text so rows are sized to fit it. Every text call goes through drawTextOnce. Plain
 * strings use JUCE's own text drawing. Strings that hold symbols the main face lacks are split by
 * arrangeRuns into runs, each set in the main face or the DejaVu Sans fallback and placed by hand.
 * menuTextWidth measures with the same split, so the space a row reserves for its right-hand
 * column matches what drawMenuText paints. The static panel and text helpers keep no state; only
 * the opaque-base override belongs to an instance.
 */
#include "MenuLook.h"

#include "kit/CoveredAreaRepaint.h"
#include "kit/ThemeColours.h"
#include "kit/Typefaces.h"

#include <cmath>

namespace tola
{
namespace
{
    // Face index handed to makeFont by every draw, measure and font call here; drawing and
    // measuring must share it or the widths would not match.
    constexpr int faceCondensedBold = 2;

    juce::Colour withAlphaByte (juce::Colour c, int alpha) { return c.withAlpha ((juce::uint8) alpha); }

    // Symbols the Barlow faces have no glyph for; JUCE 7 does no per-glyph fallback.
    bool needsFallbackFace (juce::juce_wchar c)
    {
        // Compared code point by code point; every other character, ASCII included, stays in the
        // main face.
        return c == 0x25B8 || c == 0x25BE || c == 0x21E5 || c == 0x2192 || c == 0x2605 || c == 0x2606;
    }

    bool hasFallbackGlyph (const juce::String& text)
    {
        for (auto c : text)
            if (needsFallbackFace (c))
                return true;

        return false;
    }

    juce::Font fallbackFont (float size) { return juce::Font ("DejaVu Sans", 10.0f, juce::Font::plain).withPointHeight (size); }

    /** The text as glyphs on one baseline at x = 0, each run in the face that has its glyphs. */
    juce::GlyphArrangement arrangeRuns (const juce::String& text, float size)
    {
        const auto main = makeFont (faceCondensedBold, size, MenuLook::tracking);
        const auto symbols = fallbackFont (size);

        juce::GlyphArrangement glyphs;
        float x = 0.0f;
        auto p = text.getCharPointer();

        // Splits the text into maximal runs of one kind: plain text, then one fallback symbol,
        // then more text makes three runs, each added at the x where the previous run ended.
        while (! p.isEmpty())
        {
            const bool symbolRun = needsFallbackFace (*p);
            auto start = p;

            while (! p.isEmpty() && needsFallbackFace (*p) == symbolRun)
                ++p;

            const juce::String run (start, p);
            const auto& font = symbolRun ? symbols : main;
            glyphs.addLineOfText (font, run, x, 0.0f);
            // Advances by the run's string width rather than its glyph bounds, so runs abut as the
            // font spaces them; an empty text yields no glyphs.
            x += font.getStringWidthFloat (run);
        }

        return glyphs;
    }

    void drawTextOnce (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area,
                       juce::Justification justification, float size)
    {
        // Common case: JUCE's drawText does the layout, clipping and any ellipsis itself.
        if (! hasFallbackGlyph (text))
        {
            g.setFont (makeFont (faceCondensedBold, size, MenuLook::tracking));
            g.drawText (text, area, justification, true);
            return;
        }

        // Mixed faces: laid out by hand, left or right aligned and centred vertically.
        auto glyphs = arrangeRuns (text, size);
        const auto width = MenuLook::menuTextWidth (text, size);
        const auto main = makeFont (faceCondensedBold, size, MenuLook::tracking);
        // Any justification without the right flag starts at the area's left edge; right alignment
        // subtracts the ink width that menuTextWidth returns.
        const auto x = justification.testFlags (juce::Justification::right) ? area.getRight() - width : area.getX();
        // Puts the main face's ascent-minus-descent box in the middle: ascent 10, descent 3 and a
        // centre at 20 give a baseline at 23.5.
        const auto baseline = area.getCentreY() + (main.getAscent() - main.getDescent()) * 0.5f;

        // The runs were laid out from x = 0 on baseline 0, so shifting the whole range by these
        // amounts places them.
        glyphs.moveRangeOfGlyphs (0, -1, x, baseline);
        g.saveState();
        // The clip keeps hand-placed glyphs inside the area as drawText's clipping would; this
        // path adds no ellipsis.
        g.reduceClipRegion (area.getSmallestIntegerContainer());
        glyphs.draw (g);
        g.restoreState();
    }
}  // namespace

MenuLook::MenuLook()
{
    // Colour ids for code that asks the look for them; rows and panel below paint from theme
    // colours directly, and the highlight id holds the same cream at 0x0D that a highlighted row
    // receives.
    setColour (juce::PopupMenu::backgroundColourId, theme::menuFill.withAlpha ((juce::uint8) 0xE6));
    setColour (juce::PopupMenu::textColourId, theme::menuText);
    setColour (juce::PopupMenu::highlightedTextColourId, theme::menuTextHighlight);
    setColour (juce::PopupMenu::highlightedBackgroundColourId, theme::cream.withAlpha ((juce::uint8) 0x0D));
}

bool MenuLook::hasOpaqueBase() const
{
    // An explicit setOpaqueBase value wins; passing std::nullopt returns to the desktop's answer.
    if (opaqueBaseOverride.has_value())
        return *opaqueBaseOverride;

    return ! juce::Desktop::canUseSemiTransparentWindows();
}

void MenuLook::drawPopupMenuBackgroundWithOptions (juce::Graphics& g, int width, int height, const juce::PopupMenu::Options&)
{
    // Without a compositor the window is opaque: its corners outside the rounded glass would
    // show whatever the screen held, so they get a solid base in the outline's shade.
    if (hasOpaqueBase())
        g.fillAll (theme::menuShade);

    drawMenuPanel (g, { 0.0f, 0.0f, (float) width, (float) height });
}

void MenuLook::drawMenuPanel (juce::Graphics& g, juce::Rectangle<float> area)
{
    const auto x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();

    juce::Path shape;
    // The glass is inset one pixel and clamped at zero size, leaving room for the outer ring drawn
    // half a pixel in; a 2 by 2 area gives an empty shape.
    shape.addRoundedRectangle (x + 1.0f, y + 1.0f, juce::jmax (0.0f, w - 2.0f), juce::jmax (0.0f, h - 2.0f), 6.0f);

    g.saveState();
    g.reduceClipRegion (shape);

    // Vertical gradient across the area's full height, a little more transparent at the top (0xD9)
    // than at the bottom (0xE6).
    g.setGradientFill (juce::ColourGradient (withAlphaByte (theme::menuTop, 0xD9), 0.0f, y,
                                             withAlphaByte (theme::menuBottom, 0xE6), 0.0f, y + h, false));
    g.fillRect (area);

    g.setColour (withAlphaByte (theme::cream, 0x06));
    // Scan lines on every second pixel row from one below the top: an area 10 high gets rows at
    // offsets 1, 3, 5, 7 and 9.
    for (float yy = y + 1.0f; yy < y + h; yy += 2.0f)
        g.fillRect (x, yy, w, 1.0f);

    // The sheen runs from the top-left corner toward a point 0.4 w across and 0.28 w down, both
    // taken from width, so its slope does not change with height; at 0.55 of the way it still
    // carries a faint cream.
    juce::ColourGradient sheen (withAlphaByte (theme::cream, 0x14), x, y, withAlphaByte (theme::cream, 0x00), x + 0.4f * w,
                                y + 0.28f * w, false);
    sheen.addColour (0.55, withAlphaByte (theme::cream, 0x05));
    g.setGradientFill (sheen);
    g.fillRect (area);

    g.setColour (withAlphaByte (theme::cream, 0x54));
    // A brighter one-pixel line along the top, inset 4 pixels at each end so it stays clear of the
    // rounded corners.
    g.fillRect (x + 4.0f, y + 1.0f, w - 8.0f, 1.0f);

    // Restored before the outlines so the shape does not clip them: the dark ring sits half a
    // pixel in and the cream ring one pixel inside it.
    g.restoreState();

    g.setColour (theme::menuShade);
    g.drawRoundedRectangle (x + 0.5f, y + 0.5f, juce::jmax (0.0f, w - 1.0f), juce::jmax (0.0f, h - 1.0f), 6.5f, 1.0f);
    g.setColour (withAlphaByte (theme::cream, 0x21));
    g.drawRoundedRectangle (x + 1.5f, y + 1.5f, juce::jmax (0.0f, w - 3.0f), juce::jmax (0.0f, h - 3.0f), 5.5f, 1.0f);
}

void MenuLook::drawMenuText (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area,
                             juce::Justification justification, juce::Colour colour, float fontSize)
{
    // The shadow takes 55 % of the text colour's alpha, clamped to a byte: opaque text gives 140,
    // and the disabled colour at 0x66 gives 56.
    const auto shadowAlpha = colour.getFloatAlpha() * 0.55f;
    const auto shadowByte = shadowAlpha <= 0.0f ? 0 : shadowAlpha >= 1.0f ? 255 : juce::roundToInt (shadowAlpha * 255.0f);

    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) shadowByte));
    // Shadow first, one pixel higher, then the text over it, so the text reads as engraved.
    drawTextOnce (g, text, area.translated (0.0f, -1.0f), justification, fontSize);

    g.setColour (colour);
    drawTextOnce (g, text, area, justification, fontSize);
}

float MenuLook::menuTextWidth (const juce::String& text, float fontSize)
{
    if (! hasFallbackGlyph (text))
    {
        // Width is the glyphs' bounding box, the ink extent, which drawTextOnce also uses for
        // right alignment, so measured and drawn text line up.
        juce::GlyphArrangement glyphs;
        glyphs.addLineOfText (makeFont (faceCondensedBold, fontSize, tracking), text, 0.0f, 0.0f);
        return glyphs.getBoundingBox (0, -1, false).getWidth();
    }

    return arrangeRuns (text, fontSize).getBoundingBox (0, -1, false).getWidth();
}

juce::Colour MenuLook::rightTextColour (const juce::String& rightText)
{
    // Exact, case-sensitive match: only the text ON turns gold, and shortcuts or the submenu
    // marker get the dim colour at 0x8C.
    return rightText == "ON" ? theme::gold : withAlphaByte (theme::menuTextDim, 0x8C);
}

void MenuLook::drawPopupMenuItemWithOptions (juce::Graphics& g, const juce::Rectangle<int>& areaInt, bool isHighlighted,
                                             const juce::PopupMenu::Item& item, const juce::PopupMenu::Options&)
{
    const auto area = areaInt.toFloat();
    const auto x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();

    if (item.isSeparator)
    {
        // A dark line at the row's middle, floored to a whole pixel, with a faint cream line
        // directly under it.
        const auto ly = std::floor (y + h * 0.5f);
        g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x87));
        g.fillRect (x + 6.0f, ly, w - 12.0f, 1.0f);
        g.setColour (withAlphaByte (theme::cream, 0x12));
        g.fillRect (x + 6.0f, ly + 1.0f, w - 12.0f, 1.0f);
        return;
    }

    // A ticked row keeps its dark fill and accent bar even while highlighted; the highlight wash
    // appears only on enabled rows that are not ticked.
    if (item.isTicked)
    {
        g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x38));
        g.fillRect (area);
        g.setColour (theme::menuAccent);
        g.fillRect (x, y, 2.0f, h);
    }
    else if (isHighlighted && item.isEnabled)
    {
        g.setColour (withAlphaByte (theme::cream, 0x0D));
        g.fillRect (area);
    }

    // Disabled wins over ticked, so a disabled ticked row is still drawn dim.
    const auto textColour = ! item.isEnabled ? withAlphaByte (theme::menuTextDim, 0x66)
                            : item.isTicked  ? theme::menuTextHighlight
                                             : theme::menuText;
    // Insets of 9 pixels on both sides, clamped to zero width and height for tiny rows.
    const juce::Rectangle<float> textBox (x + 9.0f, y, juce::jmax (0.0f, w - 18.0f), juce::jmax (0.0f, h));

    auto right = item.shortcutKeyDescription;

    // A submenu appends its marker after any shortcut text with a space between, so both share the
    // right-hand column.
    if (item.subMenu != nullptr)
        right = right.isEmpty() ? juce::String (juce::CharPointer_UTF8 ("\xe2\x96\xb8"))
                                : right + juce::String (juce::CharPointer_UTF8 (" \xe2\x96\xb8"));

    // The row's own text stops short of the right-hand column, so a narrow menu shortens it
    // with an ellipsis instead of writing over the state text.
    auto leftBox = textBox;

    // Reserves the right text's width at its own size, rounded up, plus an 8 pixel gap, never more
    // than the box: a right text 20.3 wide takes 29 pixels from the row text.
    if (right.isNotEmpty())
        leftBox.removeFromRight (juce::jmin (leftBox.getWidth(), std::ceil (menuTextWidth (right, rightFontSize)) + 8.0f));

    drawMenuText (g, item.text, leftBox, juce::Justification::centredLeft, textColour, rowFontSize);

    // Drawn right-aligned in the full box, so it ends at the same edge whether or not the row text
    // was shortened.
    if (right.isNotEmpty())
        drawMenuText (g, right, textBox, juce::Justification::centredRight, rightTextColour (right), rightFontSize);
}

void MenuLook::drawPopupMenuSectionHeaderWithOptions (juce::Graphics& g, const juce::Rectangle<int>& area,
                                                      const juce::String& sectionName, const juce::PopupMenu::Options&)
{
    const auto a = area.toFloat();
    // Headers use the rows' 9 pixel insets with the smaller header size in dim text, over no
    // background.
    drawMenuText (g, sectionName,
                  { a.getX() + 9.0f, a.getY(), juce::jmax (0.0f, a.getWidth() - 18.0f), juce::jmax (0.0f, a.getHeight()) },
                  juce::Justification::centredLeft, theme::menuTextDim, headerFontSize);
}

// The same face and tracking that drawMenuText uses for row text, at row size.
juce::Font MenuLook::getPopupMenuFont() { return makeFont (faceCondensedBold, rowFontSize, tracking); }

void MenuLook::getIdealPopupMenuItemSizeWithOptions (const juce::String& text, bool isSeparator, int, int& idealWidth,
                                                     int& idealHeight, const juce::PopupMenu::Options&)
{
    if (isSeparator)
    {
        // Separators get a fixed 50 by 9 slot.
        idealWidth = 50;
        idealHeight = 9;
        return;
    }

    // JUCE measures a row with a right text as text + three spaces + right text, so the right
    // column is inside this width.
    idealWidth = juce::roundToInt (menuTextWidth (text, rowFontSize)) + 90;
    // Rows are a fixed 21 pixels high, whatever standard height is passed in; a row text 60.4 wide
    // asks for a width of 150.
    idealHeight = 21;
}

// Ten pixels between the window edge and the items, leaving the glass panel's rim and outlines
// clear.
int MenuLook::getPopupMenuBorderSizeWithOptions (const juce::PopupMenu::Options&) { return 10; }

void MenuLook::preparePopupMenuWindow (juce::Component& window)
{
    TolaLookAndFeel::preparePopupMenuWindow (window);  // closed with the editor
    // Runs after the base class's own preparation for the same window.
    repaintCoveredAreaOnClose (window);
}
}  // namespace tola
