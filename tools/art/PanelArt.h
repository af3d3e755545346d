#pragma once

#include "LampArt.h"
#include "KnobArt.h"

namespace vesk::art
{
// The lamp keys of the panel with their legends and lamp colours.
std::vector<LampKey> panelLampKeys (const PanelLayout& layout);

// The panel photograph: face plate, print, scales, unlit keys, LEDs and meter window, screws.
juce::Image renderBackground (const PanelLayout& layout, const Fonts& fonts, int scale);
}  // namespace vesk::art
