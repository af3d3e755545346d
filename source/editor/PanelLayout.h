#pragma once

#include <juce_graphics/juce_graphics.h>

#include <map>
#include <vector>

namespace kelvor::ui
{
/** Reading values of "ui_layout.json". Rectangles are [x1, y1, x2, y2] corner pairs and points
    [x, y], in design pixels of the 1320 x 420 panel; a missing element reads as 0. */
juce::Point<float> readPoint (const juce::var& point);
juce::Rectangle<float> readBox (const juce::var& corners);

/** A box given relative to a knob centre at its type's radius, placed around a centre at scale k. */
juce::Rectangle<float> relativeBox (juce::Rectangle<float> relative, juce::Point<float> centre, float k);

/** The panel's geometry as "ui_layout.json" gives it: the knobs, their film-strip types and the
    lamp and LED parts. The living panel and the art generator both read it through this, so the
    art and the panel cannot disagree about where anything is. */
struct PanelLayout
{
    struct KnobType
    {
        juce::String name;                 // "knob_big": also the stem of its strip and shadow images
        float radius = 0.0f;               // the knob radius the type's images are drawn for
        int frames = 0;                    // film-strip frames, frame 0 on top
        juce::Rectangle<float> tightRel;   // knob frame box relative to the centre, at that radius
        juce::Rectangle<float> shadowRel;  // shadow image box relative to the centre, at that radius
    };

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
        float db = 0.0f;  // LEDs: the gain change the LED stands for
    };

    std::vector<Knob> knobs;  // file order
    std::map<juce::String, KnobType> types;
    std::vector<Part> parts;  // file order

    /** The layout held by a parsed "ui_layout.json"; whatever is missing stays empty (a void
        var gives an empty layout). */
    static PanelLayout read (const juce::var& root);

    const Knob* knob (const juce::String& key) const;
    const Part* part (const juce::String& key) const;
    const KnobType* type (const juce::String& name) const;

    /** The square a knob's control covers: 1.15 times its radius around its centre. Empty at
        the origin when the key is unknown. */
    juce::Rectangle<float> controlBounds (const juce::String& knobKey) const;
};
}  // namespace kelvor::ui
