#pragma once

#include "KnobArt.h"

namespace vesk::art
{
// The panel as the editor paints it, from the drawn files: the photograph, each knob's shadow
// and a frame of its strip at `position`, and every lamp and LED lit.
juce::Image composeContactSheet (const PanelLayout& layout, const juce::File& artFolder, int scale, float position);

// The five SVG logos as the editor's SVG reader draws them, on the panel's dark ground (the
// dark variants on cream).
juce::Image composeLogoSheet (const juce::File& artFolder);
}  // namespace vesk::art
