#pragma once

#include <juce_graphics/juce_graphics.h>

/** Small relief and label helpers for the top bar and the preset information plate. */
namespace tola
{
/** A soft shadow under `shape`, offset by (dx, dy); the colour's alpha sets its strength. A
    radius of 0.5 or less gives a hard, offset silhouette. */
void drawPathShadow (juce::Graphics& g, const juce::Path& shape, juce::Colour colour, float dx, float dy, float radius);

/** A soft shadow inside `shape` along the edges that face away from (dx, dy): with (0, 1) the
    shape looks pressed in under its top edge. Nothing outside the shape is touched. */
void drawInnerShadow (juce::Graphics& g, const juce::Path& shape, juce::Colour colour, float dx, float dy, float radius);

/** One line of text whose top is at y, anchored at x by its left end (0), centre (1) or right
    end (2); any other anchor reads as left. */
void drawTextAnchored (juce::Graphics& g, const juce::String& text, float x, float y, float height, int anchor,
                       const juce::Font& font, juce::Colour colour);
}  // namespace tola
