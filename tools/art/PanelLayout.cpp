/*
 * Reads the panel layout JSON into PanelLayout: knob types go into a map by name, and knobs and
 * parts go into vectors in file order, which knob and part then search by key. The pointers those
 * lookups return point into the vectors.
 */
#include "PanelLayout.h"

namespace vesk::art
{
namespace
{
// Turns a corner array [x1, y1, x2, y2] into a box; [10, 20, 50, 30] gives x 10, y 20, width 40,
// height 10.
juce::Rectangle<float> readBox (const juce::var& v)
{
    const auto x1 = (float) v[0], y1 = (float) v[1], x2 = (float) v[2], y2 = (float) v[3];
    return { x1, y1, x2 - x1, y2 - y1 };
}
} // namespace

bool PanelLayout::load (const juce::File& file, juce::String& error)
{
    const auto root = juce::JSON::parse (file.loadFileAsString());

    // Any text that is not a JSON object, including an empty file, fails here before anything is
    // read.
    if (! root.isObject())
    {
        error = "cannot parse " + file.getFullPathName();
        return false;
    }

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
            // Same rule as drawScale's big knobs: a radius over 40 gives 60 knurls.
            type.knurls = type.radius > 40.0f ? 60 : 36;
            // A later type with the same name replaces an earlier one.
            types[type.name] = type;
        }
    }

    if (auto* knobSet = root["knobs"].getDynamicObject())
        for (const auto& k : knobSet->getProperties())
            knobs.push_back ({ k.name.toString(), k.value["type"].toString(),
                               { (float) k.value["centre"][0], (float) k.value["centre"][1] },
                               (float) k.value["radius"] });

    if (auto* partSet = root["parts"].getDynamicObject())
        for (const auto& p : partSet->getProperties())
            parts.push_back ({ p.name.toString(), p.value["kind"].toString(), readBox (p.value["box"]), (float) p.value["db"] });

    // Any empty section fails the load, even though the other sections have already been read in.
    if (types.empty() || knobs.empty() || parts.empty())
    {
        error = "the layout lacks knobs, types or parts";
        return false;
    }

    // Every knob must name a loaded type, so code that looks up types by a knob's type can rely on
    // finding one.
    for (const auto& k : knobs)
    {
        if (types.count (k.type) == 0)
        {
            error = "knob " + k.key + " has an unknown type " + k.type;
            return false;
        }
    }

    return true;
}

// Linear search returning the first knob with this key, or nullptr; the pointer stays valid only
// while knobs is not resized.
const PanelLayout::Knob* PanelLayout::knob (const juce::String& key) const
{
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
} // namespace vesk::art
