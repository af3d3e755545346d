/*
 * Checks the glass-key kit by painting into offscreen images and reading pixels back. paintKey
 * draws one key into a cleared 60×30 image, so each state's fill can be read at the centre pixel
 * (30, 15). The case tables pair inputs with the alpha, colour or indent the kit must produce. The
 * accent test hangs a key under a holder with its own look, to show which colour wins: the key's
 * own, then the look's, then the default. It detaches the look before anything is destroyed.
 */
#include "kit/ThemeColours.h"
#include "kit/GlassKit.h"

#include <gtest/gtest.h>

namespace
{
/** One key painted over black into a small image. */
juce::Image paintKey (bool over, bool down, bool enabled, bool primary, bool on, juce::Colour accent = juce::Colour (0xFFF0B04A))
{
    // The final true clears the image to transparent, so the alpha read back is the fill's own and
    // not a blend with a background.
    juce::Image image (juce::Image::ARGB, 60, 30, true);
    juce::Graphics g (image);
    // The empty text argument leaves the key's centre pixel to the fill alone.
    tola::drawGlassButton (g, { 0.0f, 0.0f, 60.0f, 30.0f }, {}, over, down, enabled, primary, on, 14.0f, accent);
    return image;
}

TEST (GlassKit, AlphaRoundsHalvesToEven)
{
    // Each alpha times 255 lands on or near a half. 0.3 gives 76.5 and expects 76 (0x4C), 0.1
    // gives 25.5 and expects 26 (0x1A), and 0.5 gives 127.5 and expects 128, so halves go to the
    // even neighbour. -1 and 2 show clamping to 0 and 255.
    const std::pair<float, int> cases[] = { { 0.3f, 0x4C }, { 0.1f, 0x1A }, { 0.064f, 16 },  { -1.0f, 0 },
                                            { 2.0f, 255 },  { 0.5f, 128 },  { 0.85f, 0xD9 }, { 0.18f, 46 } };

    for (const auto& [alpha, expected] : cases)
        EXPECT_EQ (tola::atAlpha (juce::Colour (0xFFEFE6D6), alpha).getAlpha(), expected) << alpha;
}

TEST (GlassKit, InkOnAccentFollowsPerceivedBrightness)
{
    const std::pair<juce::uint32, bool> cases[] = {
        { 0xFFE4A43C, true },  // the default accent, about 0.69: dark ink
        { 0xFFF0B04A, true },  // the editor's accent, about 0.74
        { 0xFF3050A0, false }, { 0xFF000000, false }, { 0xFFFFFFFF, true },
    };

    // Dark ink is the theme's inkDark; otherwise the ink is opaque white.
    for (const auto& [argb, dark] : cases)
        EXPECT_EQ (tola::inkOnAccent (juce::Colour (argb)), dark ? tola::theme::inkDark : juce::Colour (0xFFFFFFFF))
            << juce::String::toHexString ((int) argb);
}

TEST (GlassKit, AccentComesFromTheKeyThenItsLookElseAmber)
{
    juce::Component holder;
    tola::GlassButton key ({}, true);  // no text: the centre holds only the fill
    holder.addChildComponent (key);
    juce::LookAndFeel_V4 look;
    holder.setLookAndFeel (&look);

    // With no colour set on the key or its look, the default constant comes back; it is compared
    // as a raw ARGB value.
    EXPECT_EQ (tola::glassAccentOf (key).getARGB(), tola::defaultGlassAccent);

    look.setColour (tola::glassAccentColourId, juce::Colour (0xFF123456));
    EXPECT_EQ (tola::glassAccentOf (key), juce::Colour (0xFF123456));  // an editor's look reaches its overlays' keys

    // A colour set on the key itself wins over the one on its parent's look.
    key.setColour (tola::glassAccentColourId, juce::Colour (0xFF3050A0));
    EXPECT_EQ (tola::glassAccentOf (key), juce::Colour (0xFF3050A0));

    // The primary key is filled with it.
    key.setBounds (0, 0, 60, 30);
    const auto image = key.createComponentSnapshot (key.getLocalBounds());
    // A primary key at full opacity shows the accent exactly at its centre.
    EXPECT_EQ (image.getPixelAt (30, 15).getARGB(), 0xFF3050A0u);

    // The look is declared after the holder, so it is destroyed first; detaching it here keeps the
    // holder from pointing at a destroyed look during teardown.
    holder.setLookAndFeel (nullptr);
}

TEST (GlassKit, KeysFillAtTheirStatesAlpha)
{
    // The centre of the key holds only the fill (the text is empty).
    struct Case
    {
        const char* what;
        bool over, down, enabled, primary, on;
        int alpha;
    };

    // The expected alpha is the fill fraction times 255, rounded: 0.06 gives 15 and 0.16 gives 41.
    // Disabling scales by 0.4, so 0.16 × 0.4 = 0.064 gives 16, and a primary key gives 255 × 0.4 =
    // 102.
    const Case cases[] = {
        { "normal", false, false, true, false, false, 15 },  // 0.06
        { "normal, hovered", true, false, true, false, false, 26 },
        { "normal, on", false, false, true, false, true, 41 },
        { "disabled and on: 0.16 × 0.4", false, false, false, false, true, 16 },
        { "primary", false, false, true, true, false, 255 },
        { "disabled primary at 40 %", false, false, false, true, false, 102 },
    };

    // A tolerance of 1 allows for rounding in the painted fill.
    for (const auto& c : cases)
        EXPECT_NEAR (paintKey (c.over, c.down, c.enabled, c.primary, c.on).getPixelAt (30, 15).getAlpha(), c.alpha, 1) << c.what;

    // Hover brightens the primary key, pressing darkens it.
    const auto plain = paintKey (false, false, true, true, false).getPixelAt (30, 15);
    const auto over = paintKey (true, false, true, true, false).getPixelAt (30, 15);
    const auto down = paintKey (true, true, true, true, false).getPixelAt (30, 15);
    // Hover lifts the accent toward white by dividing its distance from 255 by 1.12. Blue 0x4A is
    // 181 below white; 181 / 1.12 ≈ 161.6, leaving 93.4, which the cast truncates to 93.
    EXPECT_EQ (over.getBlue(), static_cast<juce::uint8> (255.0f - (255 - 0x4A) / 1.12f));
    EXPECT_GT (over.getBrightness(), plain.getBrightness());
    EXPECT_LT (down.getBrightness(), over.getBrightness());
}

TEST (GlassKit, TextBoxStyleIsTransparentWithRoomForTheIcon)
{
    juce::TextEditor box;
    tola::styleTextBox (box, "Search", true);
    // With the icon the text starts 32 pixels in; without it, as checked below, only 10.
    EXPECT_EQ (box.getLeftIndent(), 32);
    EXPECT_EQ (box.getTopIndent(), 7);
    EXPECT_EQ (box.getTextToShowWhenEmpty(), "Search");
    EXPECT_TRUE (box.findColour (juce::TextEditor::backgroundColourId).isTransparent());
    EXPECT_TRUE (box.findColour (juce::TextEditor::focusedOutlineColourId).isTransparent());
    EXPECT_EQ (box.findColour (juce::TextEditor::textColourId), tola::theme::glassText);
    // Alpha 0x33 is 51, a fifth of 255.
    EXPECT_EQ (box.findColour (juce::TextEditor::highlightColourId).getAlpha(), 0x33);

    tola::styleTextBox (box, "Name", false);
    EXPECT_EQ (box.getLeftIndent(), 10);
}
}  // namespace
