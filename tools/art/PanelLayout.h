#pragma once

#include "KnobArt.h"

#include <map>
#include <vector>

namespace vesk::art
{
// The parts of "ui_layout.json" that the art is drawn to, read the same way as the panel reads it.
struct PanelLayout
{
    struct Knob
    {
        juce::String key, type;
        juce::Point<float> centre;
        float radius = 0.0f;
    };

    struct Part
    {
        juce::String key, kind;
        juce::Rectangle<float> box;
        float db = 0.0f;
    };

    std::vector<Knob> knobs;
    std::map<juce::String, KnobType> types;
    std::vector<Part> parts;

    bool load (const juce::File& file, juce::String& error);

    const Knob* knob (const juce::String& key) const;
    const Part* part (const juce::String& key) const;
};
} // namespace vesk::art
