/*
 * Tests the popup-menu look by asking it for row sizes and drawing rows into cleared images, then
 * sampling pixels. drawRow renders one item at a given size. inkIn picks the most opaque pixel in
 * an area, to read the text colour from its core. near compares colours with a tolerance that
 * widens at low alpha, and isBlank checks that an area got no ink. The tests cover sizes, tip rows
 * wrapped around a plain item, ticked, disabled and highlighted fills, right-column text and the
 * submenu arrow, separators and headers, and the opaque base switch.
 */
#include "kit/MenuLook.h"
#include "editor/MenuRows.h"
#include "kit/ThemeColours.h"

#include <gtest/gtest.h>

namespace
{
using tola::MenuLook;
namespace theme = tola::theme;

// The submenu arrow glyph, given as UTF-8 bytes and built as a String so it can be measured and
// appended.
const juce::String arrow (juce::CharPointer_UTF8 ("\xe2\x96\xb8"));

juce::Image drawRow (MenuLook& look, const juce::PopupMenu::Item& item, bool highlighted, int w = 200, int h = 21)
{
    juce::Image image (juce::Image::ARGB, w, h, true);
    juce::Graphics g (image);
    // The row's rectangle starts at the image origin, so pixel positions in the tests are row
    // coordinates.
    look.drawPopupMenuItemWithOptions (g, { 0, 0, w, h }, highlighted, item, {});
    return image;
}

/** The most opaque pixel's colour in a region: the core of the text drawn there. */
juce::Colour inkIn (const juce::Image& image, juce::Rectangle<int> area)
{
    // Starts at alpha 0, so an area with no ink yields a transparent colour, which isBlank relies
    // on. The strict greater-than keeps the first of equally opaque pixels, scanning rows top to
    // bottom.
    juce::Colour best;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (const auto c = image.getPixelAt (x, y); c.getAlpha() > best.getAlpha())
                best = c;
    return best;
}

/** Colours compared after premultiplied storage: exact alpha, channels within a few steps. */
::testing::AssertionResult near (juce::Colour actual, juce::Colour expected)
{
    const auto close = [] (int a, int b, int tolerance) { return std::abs (a - b) <= tolerance; };
    // Low-alpha pixels lose channel precision when stored premultiplied. Below alpha 64 the
    // channels may differ by 24, otherwise by 2; alpha must always match exactly.
    const int tolerance = expected.getAlpha() < 64 ? 24 : 2;

    if (actual.getAlpha() == expected.getAlpha() && close (actual.getRed(), expected.getRed(), tolerance)
        && close (actual.getGreen(), expected.getGreen(), tolerance) && close (actual.getBlue(), expected.getBlue(), tolerance))
        return ::testing::AssertionSuccess();

    // The failure message shows both colours with their alpha.
    return ::testing::AssertionFailure() << actual.toDisplayString (true) << " vs " << expected.toDisplayString (true);
}

bool isBlank (const juce::Image& image, juce::Rectangle<int> area) { return inkIn (image, area).getAlpha() == 0; }

TEST (MenuLook, RowSizes)
{
    MenuLook look;
    int w = 0, h = 0;

    // A separator gets 9 pixels of height whatever standard height is passed, and a width of 50.
    look.getIdealPopupMenuItemSizeWithOptions ("anything", true, 30, w, h, {});
    EXPECT_EQ (w, 50);
    EXPECT_EQ (h, 9);

    // A plain row stays 21 tall even when a standard height of 30 is passed; empty text leaves
    // just the 90-pixel base width.
    look.getIdealPopupMenuItemSizeWithOptions ("", false, 30, w, h, {});
    EXPECT_EQ (w, 90);
    EXPECT_EQ (h, 21);

    look.getIdealPopupMenuItemSizeWithOptions ("Keep preset list open", false, -1, w, h, {});
    // A label's width is its text measured at 11.5 plus the same 90; the check above 150 confirms
    // the text really adds width.
    EXPECT_EQ (w, juce::roundToInt (MenuLook::menuTextWidth ("Keep preset list open", 11.5f)) + 90);
    EXPECT_GT (w, 150);
    EXPECT_EQ (h, 21);

    EXPECT_EQ (look.getPopupMenuBorderSizeWithOptions ({}), 10);
    // Kerning factor times font height gives the tracking in pixels per glyph: 11.5 × 0.12 = 1.38.
    EXPECT_FLOAT_EQ (look.getPopupMenuFont().getExtraKerningFactor() * look.getPopupMenuFont().getHeight(), 11.5f * 0.12f);
}

TEST (MenuLook, ATipRowIsMeasuredAndDrawnLikeItsPlainRow)
{
    MenuLook look;
    auto plain = tola::menuItem (
        "Attack", "CC 21", [] {}, true, false);
    const auto tip = juce::String::fromUTF8 ("ATTACK \xc2\xb7 the front of each hit");
    // withTip moves the plain item inside a TipRow component and keeps the text, shortcut and
    // action on the returned item.
    auto tipped = tola::withTip (plain, tip);

    auto* row = dynamic_cast<tola::TipRow*> (tipped.customComponent.get());
    ASSERT_NE (row, nullptr);
    EXPECT_EQ (row->getTooltip(), tip);
    // The inner copy of the item has no custom component of its own.
    EXPECT_EQ (row->item.customComponent, nullptr);
    EXPECT_EQ (tipped.text, "Attack");
    EXPECT_EQ (tipped.shortcutKeyDescription, "CC 21");
    EXPECT_NE (tipped.action, nullptr);

    // The right text is measured too, as the framework measures a plain row.
    row->setLookAndFeel (&look);
    int w = 0, h = 0, pw = 0, ph = 0;
    row->getIdealSize (w, h);
    // The reference measures text and right text joined by three spaces, and the tip row must
    // report the same width.
    look.getIdealPopupMenuItemSizeWithOptions ("Attack   CC 21", false, -1, pw, ph, {});
    EXPECT_EQ (w, pw);
    EXPECT_EQ (h, 21);

    row->setSize (200, 21);
    juce::Image drawn (juce::Image::ARGB, 200, 21, true);
    {
        juce::Graphics g (drawn);
        row->paintEntireComponent (g, false);
    }
    const auto reference = drawRow (look, plain, false);
    // Sampling every third column and every second row keeps the assertion count down while still
    // spanning the whole row.
    for (int x = 0; x < 200; x += 3)
        for (int y = 0; y < 21; y += 2)
            ASSERT_EQ (drawn.getPixelAt (x, y), reference.getPixelAt (x, y)) << x << "," << y;
    row->setLookAndFeel (nullptr);

    // Placed into an item inset by the menu's border, it takes the item's whole width.
    juce::Component itemComponent;
    itemComponent.setBounds (0, 0, 200, 21);
    itemComponent.addAndMakeVisible (*row);
    // Bounds inset by 10 on each side, the menu border from the sizes test, come back as the
    // item's full bounds: the row widens itself over the inset.
    row->setBounds (itemComponent.getLocalBounds().reduced (10, 0));
    EXPECT_EQ (row->getBounds(), itemComponent.getLocalBounds());
    // Removed before the stack-local item component is destroyed, since the row belongs to the
    // tipped item.
    itemComponent.removeChildComponent (row);
}

TEST (MenuLook, TickedDisabledAndHighlightedRows)
{
    MenuLook look;
    // The area x 150..190, y 2..6 lies right of short labels and above their text, so it shows
    // only the row's fill.
    const juce::Rectangle<int> emptyArea (150, 2, 40, 4);  // no text there

    // A ticked row: dark fill and the accent bar, with or without the mouse over it.
    const auto ticked = tola::menuItem ("MED", {}, nullptr, true, true);
    for (const bool highlighted : { false, true })
    {
        const auto image = drawRow (look, ticked, highlighted);
        // The accent bar covers at least the two leftmost columns, in both highlight states.
        EXPECT_EQ (image.getPixelAt (0, 10), theme::menuAccent);
        EXPECT_EQ (image.getPixelAt (1, 10), theme::menuAccent);
        // Black at alpha 0x38 (56) is the ticked fill, unchanged under the mouse.
        EXPECT_EQ (image.getPixelAt (170, 3), juce::Colours::black.withAlpha ((juce::uint8) 0x38));
    }

    // A disabled row under the mouse gets no highlight fill; an enabled one does.
    EXPECT_TRUE (isBlank (drawRow (look, tola::menuItem ("help", {}, nullptr, false, false), true), emptyArea));
    // An enabled highlighted row gets cream at alpha 0x0D; near is used because that alpha is
    // below 64.
    EXPECT_TRUE (near (drawRow (look, tola::menuItem ("row", {}, nullptr, true, false), true).getPixelAt (170, 3),
                       theme::cream.withAlpha ((juce::uint8) 0x0D)));

    // Text colours: opaque ink for enabled rows (the text's core pixels show it exactly), a
    // faint dim ink over its shadow for disabled ones.
    const auto textArea = juce::Rectangle<int> (9, 0, 60, 21);
    juce::PopupMenu::Item plainRow ("HELP");
    // A bare PopupMenu::Item, enabled by default, shows the exact text colour at its core.
    EXPECT_EQ (inkIn (drawRow (look, plainRow, false), textArea), theme::menuText);
    const auto tickedInk = inkIn (drawRow (look, tola::menuItem ("HELP", {}, nullptr, true, true), false), textArea);
    EXPECT_TRUE (near (tickedInk, theme::menuTextHighlight)) << "over the tick fill";
    const auto disabledInk = inkIn (drawRow (look, tola::menuItem ("HELP", {}, nullptr, false, false), false), textArea);
    // Its brightness also falls below the dim colour's own, since the shadow under it darkens the
    // result.
    EXPECT_LT (disabledInk.getAlpha(), 0x90);  // 0x66 over a shadow of alpha 56
    EXPECT_LT (disabledInk.getPerceivedBrightness(), theme::menuTextDim.getPerceivedBrightness());
}

TEST (MenuLook, RightTextColoursAndTheSubmenuArrow)
{
    // Only the exact text "ON" is gold; case matters, so "on" falls back to the dim colour just as
    // "OFF" does.
    EXPECT_EQ (MenuLook::rightTextColour ("ON"), theme::gold);
    EXPECT_EQ (MenuLook::rightTextColour ("OFF"), theme::menuTextDim.withAlpha ((juce::uint8) 0x8C));
    EXPECT_EQ (MenuLook::rightTextColour ("on"), theme::menuTextDim.withAlpha ((juce::uint8) 0x8C));

    MenuLook look;
    // The right column runs from 150 to 191, the row's edge at 200 less the 9-pixel margin.
    const juce::Rectangle<int> rightColumn (150, 0, 41, 21);
    const auto onInk = inkIn (drawRow (look, tola::menuItem ("Clip", "ON", nullptr, true, false), false), rightColumn);
    EXPECT_EQ (onInk, theme::gold);
    const auto offInk = inkIn (drawRow (look, tola::menuItem ("Clip", "OFF", nullptr, true, false), false), rightColumn);
    EXPECT_LT (offInk.getAlpha(), 0xC0);  // 0x8C over its shadow
    EXPECT_LT (offInk.getPerceivedBrightness(), onInk.getPerceivedBrightness());

    // A submenu row draws "▸" (from a face that has it) in the right column, after any right text.
    juce::PopupMenu sub;
    sub.addItem ("x", [] {});
    // There is no right text here, yet the arrow still puts ink in the last 11 pixels before the
    // margin.
    const auto bare = drawRow (look, tola::menuItem ("UI size", sub, {}), false);
    EXPECT_FALSE (isBlank (bare, { 180, 0, 11, 21 }));
    // The arrow must have real width in the menu font, and appending it after right text must
    // widen that text by more than 3 pixels.
    EXPECT_GT (MenuLook::menuTextWidth (arrow, 10.0f), 3.0f);
    EXPECT_GT (MenuLook::menuTextWidth ("125 %" + juce::String (" ") + arrow, 10.0f),
               MenuLook::menuTextWidth ("125 %", 10.0f) + 3.0f);
}

TEST (MenuLook, RowTextNeverRunsIntoTheRightColumn)
{
    MenuLook look;
    const auto item = tola::menuItem ("Sustain Tone and a very long parameter name", "CC 119", nullptr, true, false);
    const int w = 180;
    const auto image = drawRow (look, item, false, w);

    // Rounded up so the probed area covers all of the right text's glyphs.
    const auto rightWidth = (int) std::ceil (MenuLook::menuTextWidth ("CC 119", 10.0f));
    // Right text ends 9 pixels from the row's edge, so for w = 180 it starts at 171 - rightWidth.
    const auto rightStart = w - 9 - rightWidth;
    // These five columns end one pixel before rightStart, so the long label must be cut short
    // before reaching them.
    EXPECT_TRUE (isBlank (image, { rightStart - 6, 0, 5, 21 }));  // the gap stays clear
    EXPECT_FALSE (isBlank (image, { rightStart, 0, rightWidth, 21 }));
    EXPECT_FALSE (isBlank (image, { 9, 0, 40, 21 }));
}

TEST (MenuLook, SeparatorLinesAndSectionHeader)
{
    MenuLook look;
    juce::PopupMenu::Item separator;
    separator.isSeparator = true;

    const auto image = drawRow (look, separator, false, 100, 9);
    // Row 4 holds a dark line and row 5 a faint cream line under it, while row 3 above stays
    // clear.
    EXPECT_EQ (image.getPixelAt (50, 4), juce::Colours::black.withAlpha ((juce::uint8) 0x87));
    EXPECT_TRUE (near (image.getPixelAt (50, 5), theme::cream.withAlpha ((juce::uint8) 0x12)));
    EXPECT_EQ (image.getPixelAt (50, 3).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (3, 4).getAlpha(), 0);  // inset 6 from the sides

    juce::Image header (juce::Image::ARGB, 120, 16, true);
    {
        juce::Graphics g (header);
        look.drawPopupMenuSectionHeaderWithOptions (g, { 0, 0, 120, 16 }, "SOUND", {});
    }
    EXPECT_EQ (inkIn (header, { 9, 0, 40, 16 }).getGreen(), theme::menuTextDim.getGreen());
}

TEST (MenuLook, OpaqueBaseOnlyWhereTranslucentWindowsAreNotShown)
{
    MenuLook look;
    const auto render = [&look] (bool opaque)
    {
        // The opaque-base flag is state kept on the look, so each render sets it before drawing.
        look.setOpaqueBase (opaque);
        juce::Image image (juce::Image::ARGB, 120, 80, true);
        juce::Graphics g (image);
        look.drawPopupMenuBackgroundWithOptions (g, 120, 80, {});
        return image;
    };

    const auto translucent = render (false);
    // Without the base, the rounded panel leaves the corner at the origin transparent and the
    // centre partly see-through.
    EXPECT_EQ (translucent.getPixelAt (0, 0).getAlpha(), 0);  // outside the rounded panel
    EXPECT_LT (translucent.getPixelAt (60, 40).getAlpha(), 255);

    const auto opaque = render (true);
    // With the base on, the corners, the centre and a point near the left edge are all fully
    // opaque.
    for (const auto p : { juce::Point<int> (0, 0), { 119, 79 }, { 60, 40 }, { 2, 40 } })
        EXPECT_EQ (opaque.getPixelAt (p.x, p.y).getAlpha(), 255) << p.toString();

    // The framework asks the background colour whether the window may be translucent.
    EXPECT_EQ (look.findColour (juce::PopupMenu::backgroundColourId), theme::menuFill.withAlpha ((juce::uint8) 0xE6));
}
}  // namespace
