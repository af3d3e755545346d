/*
 * Reads a parsed "ui_layout.json" into PanelLayout's knob types, knobs and parts, and answers
 * lookups by key over them. read walks the root's "types", "knobs" and "parts" objects, using each
 * property's name as the type's name or the entry's key, so knobs and parts keep the object's
 * property order. The lookups return pointers into the layout's own containers, which stay valid
 * only while those containers are unchanged.
 */
#include "PanelLayout.h"

namespace kelvor::ui
{
juce::Point<float> readPoint (const juce::var& point) { return { (float) point[0], (float) point[1] }; }

juce::Rectangle<float> readBox (const juce::var& corners)
{
    // A missing element reads as 0, so a void var gives an empty box at the origin.
    const auto x1 = (float) corners[0], y1 = (float) corners[1], x2 = (float) corners[2], y2 = (float) corners[3];
    // Turns the corner pair into position and size: [10, 20, 50, 80] gives x 10, y 20, width 40,
    // height 60.
    return { x1, y1, x2 - x1, y2 - y1 };
}

juce::Rectangle<float> relativeBox (juce::Rectangle<float> relative, juce::Point<float> centre, float k)
{
    // Scales both offset and size by k and then adds the centre: (-30, -30, 60, 60) at k 0.5
    // around (100, 200) gives (85, 185, 30, 30).
    return { centre.x + relative.getX() * k, centre.y + relative.getY() * k, relative.getWidth() * k, relative.getHeight() * k };
}

PanelLayout PanelLayout::read (const juce::var& root)
{
    PanelLayout layout;

    // A missing or non-object section gives a null object, so that part of the layout simply stays
    // empty.
    if (auto* typeSet = root["types"].getDynamicObject())
    {
        for (const auto& t : typeSet->getProperties())
        {
            KnobType type;
            type.name = t.name.toString();
            type.radius = (float) t.value["radius"];
            type.frames = (int) t.value["frames"];
            type.tightRel = readBox (t.value["tightRel"]);
            type.shadowRel = readBox (t.value["shadowRel"]);
            layout.types[type.name] = type;
        }
    }

    if (auto* knobSet = root["knobs"].getDynamicObject())
        for (const auto& k : knobSet->getProperties())
            layout.knobs.push_back (
                { k.name.toString(), k.value["type"].toString(), readPoint (k.value["centre"]), (float) k.value["radius"] });

    if (auto* partSet = root["parts"].getDynamicObject())
        for (const auto& p : partSet->getProperties())
            layout.parts.push_back (
                { p.name.toString(), p.value["kind"].toString(), readBox (p.value["box"]), (float) p.value["db"] });

    return layout;
}

const PanelLayout::Knob* PanelLayout::knob (const juce::String& key) const
{
    // Linear search in file order; the first knob with the key wins.
    for (const auto& k : knobs)
        if (k.key == key)
            return &k;

    return nullptr;
}

const PanelLayout::Part* PanelLayout::part (const juce::String& key) const
{
    for (const auto& p : parts)
        if (p.key == key)
            return &p;

    return nullptr;
}

const PanelLayout::KnobType* PanelLayout::type (const juce::String& name) const
{
    const auto found = types.find (name);
    return found != types.end() ? &found->second : nullptr;
}

juce::Rectangle<float> PanelLayout::controlBounds (const juce::String& knobKey) const
{
    const auto* k = knob (knobKey);

    if (k == nullptr)
        return {};

    // A knob of radius 40 at (100, 100) gets h 46 and the square (54, 54, 92, 92).
    const auto h = k->radius * 1.15f;
    return { k->centre.x - h, k->centre.y - h, 2.0f * h, 2.0f * h };
}
}  // namespace kelvor::ui
