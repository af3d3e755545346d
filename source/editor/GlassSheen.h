#pragma once

#include <juce_graphics/juce_graphics.h>

namespace tola
{
/** Brightens an image in place with two soft vertical highlight bands (peaking at 0.73 and
    0.91 of the width) and a left-to-right tilt, the bands fading from the top row to 0.75 of
    their strength at the last row treated. Only the top `rows` rows are touched (all of them
    when rows is negative); fully transparent pixels are left alone. */
void glassSheenImage (juce::Image& image, int rows);
}  // namespace tola
