/*
 * Composites the panel art read from image files into one RGB sheet, and draws the SVG logo files
 * onto a second sheet. composeContactSheet paints in a fixed order: the background, then lit LEDs,
 * then for each knob its shadow and one frame of its film strip, then lit lamps last so they sit
 * above the knobs. Every image is looked up by stem, scale and extension through load, and is
 * drawn in design pixels because the scale transform is set once up front.
 */
#include "ContactSheet.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace vesk::art
{
namespace
{
    juce::Image load (const juce::File& folder, const juce::String& stem, int scale, const char* extension)
    {
        // The file name is stem, underscore, scale, "x." and the extension: stem "bg", scale 2 and
        // "jpg" give "bg_2x.jpg".
        return juce::ImageFileFormat::loadFrom (folder.getChildFile (stem + "_" + juce::String (scale) + "x." + extension));
    }

    juce::Rectangle<float> around (juce::Point<float> c, juce::Rectangle<float> rel, float k)
    {
        // rel is an offset box around the centre at the type's own size, scaled by k: c (100,
        // 100), rel (-50, -50, 100, 100) and k 0.5 give (75, 75, 50, 50).
        return { c.x + rel.getX() * k, c.y + rel.getY() * k, rel.getWidth() * k, rel.getHeight() * k };
    }
}  // namespace

juce::Image composeContactSheet (const PanelLayout& layout, const juce::File& artFolder, int scale, float position)
{
    // The sheet is 1320 by 420 design pixels times scale, and the transform below lets every later
    // draw use design coordinates.
    juce::Image sheet (juce::Image::RGB, 1320 * scale, 420 * scale, true);
    juce::Graphics g (sheet);
    g.addTransform (juce::AffineTransform::scale ((float) scale));
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    g.drawImage (load (artFolder, "bg", scale, "jpg"), { 0.0f, 0.0f, 1320.0f, 420.0f });

    for (const auto& p : layout.parts)
        if (p.kind == "led")
            g.drawImage (load (artFolder, p.key + "_on", scale, "png"), p.box);

    for (const auto& k : layout.knobs)
    {
        const auto& type = layout.types.at (k.type);
        // The factor resizes the type's art to this knob: a knob of radius 30 on a type of radius
        // 40 draws at 0.75.
        const auto factor = k.radius / type.radius;
        {
            // The saved state restores the clip before the strip is drawn, so the excluded
            // rectangle applies to the shadow only.
            juce::Graphics::ScopedSaveState save (g);
            g.excludeClipRegion ({ 504, 35, 128, 371 });
            g.drawImage (load (artFolder, type.name + "_shadow", scale, "png"), around (k.centre, type.shadowRel, factor));
        }
        const auto strip = load (artFolder, type.name, scale, "png");
        const int frameHeight = strip.getHeight() / type.frames;
        // The position maps to the nearest frame and is clamped: with 61 frames, 0.5 gives
        // round(30) = frame 30, and positions outside 0..1 stick to the first or last frame.
        const int frame = juce::jlimit (0, type.frames - 1, juce::roundToInt (position * (float) (type.frames - 1)));
        g.drawImage (strip.getClippedImage ({ 0, frameHeight * frame, strip.getWidth(), frameHeight }),
                     around (k.centre, type.tightRel, factor));
    }

    for (const auto& p : layout.parts)
        if (p.kind == "lamp")
            g.drawImage (load (artFolder, p.key + "_on", scale, "png"), p.box);

    return sheet;
}

juce::Image composeLogoSheet (const juce::File& artFolder)
{
    // The lower half is filled cream below, so the sheet is two 150-pixel bands.
    juce::Image sheet (juce::Image::RGB, 1200, 300, true);
    juce::Graphics g (sheet);
    g.fillAll (juce::Colour (0xFF2A1219));
    g.setColour (juce::Colour (0xFFEFE6D6));
    g.fillRect (0, 150, 1200, 150);

    const std::pair<const char*, juce::Rectangle<float>> logos[] = {
        { "wordmark-cream.svg", { 20, 20, 300, 110 } },           { "monogram-cream.svg", { 360, 20, 110, 110 } },
        { "tola-horizontal-reversed.svg", { 510, 40, 400, 70 } }, { "wordmark-dark.svg", { 20, 170, 300, 110 } },
        { "monogram-dark.svg", { 360, 170, 110, 110 } },
    };

    // A file that fails to parse or convert is skipped without a mark, and each logo that does
    // load is fitted centred inside its box.
    for (const auto& [name, box] : logos)
        if (auto xml = juce::parseXML (artFolder.getChildFile (name)))
            if (auto drawable = juce::Drawable::createFromSVG (*xml))
                drawable->drawWithin (g, box, juce::RectanglePlacement::centred, 1.0f);

    return sheet;
}
}  // namespace vesk::art
