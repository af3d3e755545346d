/*
 * Paints the glass kit's overlays, from colour helpers to keys, panels, text boxes and stars.
 * atAlpha, glassAccentOf and inkOnAccent work out the colours that drawGlassButton and glassPanel
 * paint with. GlassButton paints itself through drawGlassButton, taking its accent from
 * glassAccentOf. glassTintStrength holds one tint value shared by every caller.
 */
#include "kit/GlassKit.h"

#include "kit/ThemeColours.h"
#include "kit/Typefaces.h"

#include <cmath>

namespace tola
{
juce::Colour atAlpha (juce::Colour c, float a)
{
    // nearbyint rounds halves to even in the default rounding mode.
    const float clamped = juce::jlimit (0.0f, 1.0f, a);
    // Out-of-range alphas clamp first, so 1.5 gives 255. A half rounds to even: 0.5 gives 127.5,
    // which becomes 128.
    return c.withAlpha (static_cast<juce::uint8> (std::nearbyint (clamped * 255.0f)));
}

juce::Colour glassAccentOf (const juce::Component& component)
{
    // Checking both places before calling findColour means an ID that neither the component nor
    // its look-and-feel sets falls through to defaultGlassAccent.
    if (component.isColourSpecified (glassAccentColourId) || component.getLookAndFeel().isColourSpecified (glassAccentColourId))
        return component.findColour (glassAccentColourId);

    return juce::Colour (defaultGlassAccent);
}

juce::Colour inkOnAccent (juce::Colour accent)
{
    const float r = accent.getFloatRed(), g = accent.getFloatGreen(), b = accent.getFloatBlue();
    // A weighted brightness of the 0..1 channels with no gamma step. White gives sqrt(1) = 1, so
    // it gets dark ink; pure blue gives sqrt(0.068) ≈ 0.26, so it gets white.
    const float brightness = std::sqrt (0.241f * r * r + 0.691f * g * g + 0.068f * b * b);
    return brightness > 0.55f ? theme::inkDark : juce::Colour (0xFFFFFFFF);
}

float& glassTintStrength()
{
    // A function-local static returned by reference: it is set up on the first call, and any
    // caller's change is seen by all later callers.
    static float strength = 0.55f;
    return strength;
}

namespace
{
    juce::uint8 scaledAlpha (juce::uint8 alpha, float factor)
    {
        // The cap at 255 keeps a factor above 1 from wrapping the byte. A factor of 0.4 turns 255
        // into 102.
        return static_cast<juce::uint8> (juce::jmin (255, juce::roundToInt (alpha * factor)));
    }

    juce::Rectangle<float> reducedHalf (juce::Rectangle<float> area)
    {
        // Insets by half a pixel so a 1-pixel stroke falls wholly inside the area; the size never
        // goes below zero.
        return { area.getX() + 0.5f, area.getY() + 0.5f, juce::jmax (0.0f, area.getWidth() - 1.0f),
                 juce::jmax (0.0f, area.getHeight() - 1.0f) };
    }
}  // namespace

void drawGlassButton (juce::Graphics& g, juce::Rectangle<float> area, const juce::String& text, bool over, bool down,
                      bool enabled, bool primary, bool on, float fontSize, juce::Colour accent)
{
    constexpr float corner = 6.0f;
    const float f = enabled ? 1.0f : 0.4f;
    juce::Colour textColour;

    if (primary)
    {
        int rgb[] = { accent.getRed(), accent.getGreen(), accent.getBlue() };

        for (auto& c : rgb)
        {
            if (over)
                c = static_cast<int> (255.0f - static_cast<float> (255 - c) / 1.12f);
            if (down)
                c = static_cast<int> (static_cast<float> (c) / 1.15f);
        }

        const auto fill = juce::Colour (static_cast<juce::uint8> (rgb[0]), static_cast<juce::uint8> (rgb[1]),
                                        static_cast<juce::uint8> (rgb[2]), scaledAlpha (accent.getAlpha(), f));
        g.setColour (fill);
        g.fillRoundedRectangle (area, corner);
        g.setColour (atAlpha (theme::cream, 0.18f * f));
        g.drawRoundedRectangle (reducedHalf (area), corner, 1.0f);
        // The ink is chosen from the unmodified accent, so it does not change on hover or press.
        textColour = inkOnAccent (accent);
    }
    else
    {
        g.setColour (atAlpha (theme::cream, (on ? 0.16f : over ? 0.10f : 0.06f) * f));
        g.fillRoundedRectangle (area, corner);
        g.setColour (atAlpha (theme::cream, (on ? 0.32f : 0.18f) * f));
        g.drawRoundedRectangle (reducedHalf (area), corner, 1.0f);
        textColour = on ? theme::glassText : theme::glassText.withAlpha (static_cast<juce::uint8> (0xE0));
    }

    // Disabled text fades by the same 0.4 factor as the key's fill and outline.
    g.setColour (textColour.withAlpha (scaledAlpha (textColour.getAlpha(), f)));
    g.setFont (makeFont (2, fontSize, 0.08f));
    // While pressed, the text sits one pixel lower.
    g.drawText (text, area.translated (0.0f, down ? 1.0f : 0.0f), juce::Justification::centred, false);
}

void glassPanel (juce::Graphics& g, juce::Rectangle<float> area)
{
    g.setColour (theme::glassFill.withAlpha (static_cast<juce::uint8> (0x8C)));
    g.fillRoundedRectangle (area, 6.0f);
    g.setColour (theme::cream.withAlpha (static_cast<juce::uint8> (0x1A)));
    g.drawRoundedRectangle (reducedHalf (area), 6.0f, 1.0f);
}

void styleTextBox (juce::TextEditor& box, const juce::String& placeholder, bool withIcon)
{
    box.setFont (makeFont (1, 15.0f, 0.02f));
    box.applyFontToAllText (box.getFont());
    box.setTextToShowWhenEmpty (placeholder, theme::glassTextMuted);
    box.setColour (juce::TextEditor::backgroundColourId, juce::Colours::transparentBlack);
    box.setColour (juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
    box.setColour (juce::TextEditor::focusedOutlineColourId, juce::Colours::transparentBlack);
    box.setColour (juce::TextEditor::textColourId, theme::glassText);
    box.setColour (juce::TextEditor::highlightColourId, theme::cream.withAlpha (static_cast<juce::uint8> (0x33)));
    // The look's dark selected-text colour would sit on this faint cream; the box's own text reads.
    box.setColour (juce::TextEditor::highlightedTextColourId, theme::glassText);
    box.setColour (juce::CaretComponent::caretColourId, theme::glassText);
    // The 32-pixel left indent leaves room for the owner's icon.
    box.setIndents (withIcon ? 32 : 10, 7);
}

void drawStar (juce::Graphics& g, juce::Rectangle<float> area, float fontSize, bool filled, juce::Colour colour)
{
    // The glyph's star spans about 0.8 of the font size.
    const float outer = fontSize * 0.4f;
    juce::Path star;
    // The inner points sit at 0.45 of the outer radius.
    star.addStar (area.getCentre(), 5, outer * 0.45f, outer);
    g.setColour (colour);

    if (filled)
        g.fillPath (star);
    else
        g.strokePath (star, juce::PathStrokeType (juce::jmax (1.0f, fontSize * 0.06f), juce::PathStrokeType::mitered));
}

//==============================================================================
GlassButton::GlassButton (const juce::String& name, bool isPrimary) : juce::Button (name), primary (isPrimary)
{
    setWantsKeyboardFocus (false);  // the keys stay with the panel it sits on
}

void GlassButton::paintButton (juce::Graphics& g, bool over, bool down)
{
    // Leaves a one-pixel margin on every side; jmax keeps a key narrower than 2 pixels from
    // getting a negative size.
    const juce::Rectangle<float> area (1.0f, 1.0f, static_cast<float> (juce::jmax (0, getWidth() - 2)),
                                       static_cast<float> (juce::jmax (0, getHeight() - 2)));
    drawGlassButton (g, area, getButtonText(), over, down, isEnabled(), primary, on, 14.0f, glassAccentOf (*this));
}
}  // namespace tola
