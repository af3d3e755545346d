#include "DrawingHelpers.h"

#include <cmath>

namespace tola
{
namespace
{
    // Blur radii round to the nearest integer, halves to even (as the current rounding mode does).
    int blurRadius (float radius) { return static_cast<int> (std::nearbyint (radius)); }

    void drawShadowOf (juce::Graphics& g, const juce::Path& shape, juce::Colour colour, float radius)
    {
        if (radius <= 0.5f)
        {
            g.setColour (colour);
            g.fillPath (shape);
            return;
        }

        juce::DropShadow (colour, blurRadius (radius), {}).drawForPath (g, shape);
    }
}  // namespace

void drawPathShadow (juce::Graphics& g, const juce::Path& shape, juce::Colour colour, float dx, float dy, float radius)
{
    auto moved = shape;
    moved.applyTransform (juce::AffineTransform::translation (dx, dy));
    drawShadowOf (g, moved, colour, radius);
}

void drawInnerShadow (juce::Graphics& g, const juce::Path& shape, juce::Colour colour, float dx, float dy, float radius)
{
    // The margin keeps the ring's outer edge (and its blur) clear of the shape after the offset.
    const auto m = std::abs (dx) + 2.0f * radius + std::abs (dy) + 4.0f;
    const auto outer = shape.getBounds().expanded (m);

    juce::Path ring;
    ring.addRectangle (outer.getX(), outer.getY(), juce::jmax (0.0f, outer.getWidth()), juce::jmax (0.0f, outer.getHeight()));
    ring.addPath (shape);
    ring.setUsingNonZeroWinding (false);
    ring.applyTransform (juce::AffineTransform::translation (dx, dy));

    juce::Graphics::ScopedSaveState saved (g);
    g.reduceClipRegion (shape);
    drawShadowOf (g, ring, colour, radius);
}

void drawTextAnchored (juce::Graphics& g, const juce::String& text, float x, float y, float height, int anchor,
                       const juce::Font& font, juce::Colour colour)
{
    const auto w = font.getStringWidthFloat (text);
    if (anchor == 1)
        x -= w / 2.0f;
    else if (anchor == 2)
        x -= w;

    g.setFont (font);
    g.setColour (colour);
    // Four spare pixels so hinting never clips the last glyph.
    g.drawText (text, juce::Rectangle<float> (x, y, w + 4.0f, height), juce::Justification::centredLeft, false);
}
}  // namespace tola
