#pragma once

#include <juce_graphics/juce_graphics.h>

namespace vesk::art
{
// One knob type: its film strip frame (at 1x) and the knob's place inside it.
struct KnobType
{
    juce::String name;          // "knob_big": also the stem of its images
    float radius = 0.0f;        // drawn radius of the knob body at 1x
    juce::Rectangle<float> tightRel;  // frame box relative to the knob centre
    juce::Rectangle<float> shadowRel; // shadow image box relative to the knob centre
    int frames = 128;
    int knurls = 48;            // grip ridges around the skirt
};

// The vertical film strip: `frames` frames, frame 0 on top, position 0..1 over 270 degrees.
// The pointer and the ridges turn; the light on them does not.
juce::Image renderKnobStrip (const KnobType& type, int scale);

// One frame of the strip at a knob position 0..1.
juce::Image renderKnobFrame (const KnobType& type, int scale, float position);

// The soft shadow cast by the knob onto the panel, in the type's shadow box.
juce::Image renderKnobShadow (const KnobType& type, int scale);

// Knob angle in radians (clockwise from 12 o'clock) of a position 0..1: -135 to +135 degrees.
float knobAngle (float position) noexcept;
} // namespace vesk::art
