#pragma once

#include "editor/PanelLayout.h"

#include <juce_graphics/juce_graphics.h>

namespace vesk::art
{
// The layout the art is drawn to, read as the panel reads it.
using PanelLayout = kelvor::ui::PanelLayout;

// One knob type of the layout: its film strip frame (at 1x) and the knob's place inside it.
using KnobType = kelvor::ui::PanelLayout::KnobType;

// Grip ridges around the skirt: more on the big knobs, so they look equally fine.
int knurlCount (const KnobType& type) noexcept;

// The vertical film strip: `frames` frames, frame 0 on top, position 0..1 over 270 degrees.
// The pointer and the ridges turn; the light on them does not.
juce::Image renderKnobStrip (const KnobType& type, int scale);

// One frame of the strip at a knob position 0..1.
juce::Image renderKnobFrame (const KnobType& type, int scale, float position);

// The soft shadow cast by the knob onto the panel, in the type's shadow box.
juce::Image renderKnobShadow (const KnobType& type, int scale);

// Knob angle in radians (clockwise from 12 o'clock) of a position 0..1: -135 to +135 degrees.
float knobAngle (float position) noexcept;
}  // namespace vesk::art
