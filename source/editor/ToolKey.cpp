#include "ToolKey.h"

#include "kit/DrawingHelpers.h"
#include "kit/ThemeColours.h"
#include "kit/Typefaces.h"

namespace tola
{
juce::Font symbolFont (float height)
{
    // DejaVu Sans carries every symbol the bar draws; without it JUCE's default face stands in.
    return juce::Font ("DejaVu Sans", height, juce::Font::plain);
}

bool needsSymbolFont (juce::juce_wchar c)
{
    // Barlow covers Latin text and common punctuation (the middle dot among it); arrows,
    // geometric shapes and the other symbol blocks start at the general punctuation block's
    // single guillemets and arrows.
    return c == 0x2039 || c == 0x203A || c >= 0x2190;
}

bool containsSymbols (const juce::String& text)
{
    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
        if (needsSymbolFont (*p))
            return true;

    return false;
}

juce::GlyphArrangement arrangeWithSymbols (const juce::String& text, const juce::Font& font, float x, float baseline)
{
    juce::GlyphArrangement glyphs;
    const auto symbols = symbolFont (font.getHeight());

    auto p = text.getCharPointer();
    while (! p.isEmpty())
    {
        const bool symbol = needsSymbolFont (*p);
        const auto start = p;
        while (! p.isEmpty() && needsSymbolFont (*p) == symbol)
            ++p;

        const juce::String run (start, p);
        glyphs.addLineOfText (symbol ? symbols : font, run, x, baseline);
        x = glyphs.getBoundingBox (0, -1, true).getRight();
    }

    return glyphs;
}

void drawGlyph (juce::Graphics& g, const juce::String& glyph, juce::Rectangle<float> area, float height, juce::Colour ink)
{
    g.setColour (ink);
    g.setFont (symbolFont (height));
    g.drawText (glyph, area, juce::Justification::centred, false);
}
}  // namespace tola

namespace tola::parts
{
ToolKey::ToolKey (const juce::String& name, int toggleStyleToUse) : juce::Button (name), toggleStyle (toggleStyleToUse)
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    setWantsKeyboardFocus (false);  // a click leaves the keys where they were: Return never repeats a key
}

void ToolKey::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    const bool enabled = isEnabled();  // false also when the parent is disabled
    const bool lit = toggleStyle != 0 && getToggleState();

    if (lit)
    {
        g.setColour (theme::keyOnFill);
        g.fillRoundedRectangle (0.0f, 0.0f, w, h, 3.0f);
    }
    else if (highlighted && enabled)
    {
        g.setColour (theme::keyHover);
        g.drawRoundedRectangle (0.5f, 0.5f, juce::jmax (w - 1.0f, 0.0f), juce::jmax (h - 1.0f, 0.0f), 3.0f, 1.0f);
    }

    auto ink = lit ? theme::inkDark : theme::keyText;
    if (! enabled)
        ink = ink.withAlpha ((juce::uint8) juce::jmin (255, juce::roundToInt (ink.getAlpha() * 0.35f)));

    const auto yOffset = down && enabled ? 1.0f : 0.0f;

    if (glyph.isNotEmpty())
    {
        drawGlyph (g, glyph, { 0.0f, yOffset, w, h }, glyphSize, ink);
        return;
    }

    const auto font = makeFont (1, 11.0f, 0.08f);
    const auto label = getButtonText();

    if (! containsSymbols (label))
    {
        drawTextAnchored (g, label, w / 2.0f, yOffset, h, 1, font, ink);
        return;
    }

    // A label with an arrow ("A → B"): the arrow comes from the symbol face, centred as one line.
    auto glyphs = arrangeWithSymbols (label, font, 0.0f, 0.0f);
    const auto box = glyphs.getBoundingBox (0, -1, true);
    const auto baseline = yOffset + (h - font.getHeight()) / 2.0f + font.getAscent();
    glyphs.moveRangeOfGlyphs (0, -1, w / 2.0f - box.getWidth() / 2.0f - box.getX(), baseline);
    g.setColour (ink);
    glyphs.draw (g);
}
}  // namespace tola::parts
