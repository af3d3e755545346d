#pragma once

#include "ArtKit.h"

namespace vesk::art
{
// The product word mark "VESK": heavy condensed capitals with an amber transient stroke under
// them. Paths are in their own units with the box's top left at (0, 0).
struct Wordmark
{
    juce::Path letters, stroke;
    juce::Rectangle<float> bounds;
};

Wordmark makeWordmark (const Fonts& fonts);

// The SVG files, as text.
juce::String wordmarkSvg (const Fonts& fonts, juce::Colour ink);
juce::String monogramSvg (const Fonts& fonts, juce::Colour ink);
juce::String makerLogoSvg (const Fonts& fonts);
}  // namespace vesk::art
