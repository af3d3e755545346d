// vesk_art: draws every image and logo of the panel into a folder.
//
//   vesk_art <ui_layout.json> <fonts folder> <output folder> [<contact sheet stem>]
//
// The art follows the layout file's coordinates, is drawn natively at 1x and at 2x, and is
// deterministic: the same inputs give the same bytes.

#include "BandedPngWriter.h"
#include "ContactSheet.h"
#include "KnobArt.h"
#include "LampArt.h"
#include "LogoArt.h"
#include "PanelArt.h"

#include "kit/ThemeColours.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <future>
#include <iostream>

using namespace vesk::art;

namespace
{
juce::String fileName (const juce::String& stem, int scale, const char* extension)
{
    return stem + "_" + juce::String (scale) + "x." + extension;
}

// The layout file, refused when it lacks what the art needs.
bool loadLayout (const juce::File& file, PanelLayout& layout, juce::String& error)
{
    const auto root = juce::JSON::parse (file.loadFileAsString());

    if (! root.isObject())
    {
        error = "cannot parse " + file.getFullPathName();
        return false;
    }

    layout = PanelLayout::read (root);

    if (layout.types.empty() || layout.knobs.empty() || layout.parts.empty())
    {
        error = "the layout lacks knobs, types or parts";
        return false;
    }

    for (const auto& k : layout.knobs)
    {
        if (layout.type (k.type) == nullptr)
        {
            error = "knob " + k.key + " has an unknown type " + k.type;
            return false;
        }
    }

    return true;
}

bool writeSvg (const juce::File& folder, const juce::String& name, const juce::String& text)
{
    return folder.getChildFile (name).replaceWithText (text, false, false, "\n");
}
}  // namespace

int main (int argc, char** argv)
{
    if (argc != 4 && argc != 5)
    {
        std::cerr << "usage: vesk_art <ui_layout.json> <fonts folder> <output folder> [<contact sheet stem>]\n";
        return 2;
    }

    // The logo sheet draws SVG drawables, which are components: they want a message thread.
    const juce::ScopedJuceInitialiser_GUI juceForComponents;

    const juce::File layoutFile (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    const juce::File fontFolder (juce::File::getCurrentWorkingDirectory().getChildFile (argv[2]));
    const juce::File out (juce::File::getCurrentWorkingDirectory().getChildFile (argv[3]));

    PanelLayout layout;
    juce::String error;

    if (! loadLayout (layoutFile, layout, error))
    {
        std::cerr << "vesk_art: " << error << "\n";
        return 1;
    }

    Fonts fonts;

    if (! fonts.load (fontFolder))
    {
        std::cerr << "vesk_art: cannot load the Barlow faces from " << fontFolder.getFullPathName() << "\n";
        return 1;
    }

    out.createDirectory();
    std::atomic<bool> ok { true };
    auto check = [&ok] (bool written, const juce::String& name)
    {
        if (! written)
        {
            std::cerr << "vesk_art: cannot write " << name << "\n";
            ok = false;
        }
    };

    // The film strips take longest: draw them on worker threads while the rest is drawn here.
    std::vector<std::future<void>> strips;

    for (const auto& [name, type] : layout.types)
    {
        for (int scale : { 1, 2 })
        {
            strips.push_back (std::async (std::launch::async,
                                          [&, scale, t = type]
                                          {
                                              // One band per frame: the panel decodes the frames it shows first, the rest in
                                              // parallel in the background.
                                              const auto strip = renderKnobStrip (t, scale);
                                              check (writeBandedPng (strip, out.getChildFile (fileName (t.name, scale, "png")),
                                                                     strip.getHeight() / juce::jmax (1, t.frames)),
                                                     t.name);
                                          }));
        }
    }

    for (int scale : { 1, 2 })
    {
        check (writeJpeg (renderBackground (layout, fonts, scale), out.getChildFile (fileName ("bg", scale, "jpg")), 0.93f),
               "bg");

        for (const auto& [name, type] : layout.types)
            check (writePng (renderKnobShadow (type, scale), out.getChildFile (fileName (name + "_shadow", scale, "png"))), name);

        for (const auto& key : panelLampKeys (layout))
        {
            const auto image =
                renderPart (key.box, scale, [&] (juce::Graphics& g) { drawLampKey (g, fonts, key, true, (float) scale, false); });
            check (writePng (image, out.getChildFile (fileName (key.key + "_on", scale, "png"))), key.key);
        }

        if (const auto* led = layout.part ("bypass"))
        {
            const auto image =
                renderPart (led->box, scale,
                            [&] (juce::Graphics& g) { drawBypassLed (g, led->box, colour::accent, true, (float) scale, false); });
            check (writePng (image, out.getChildFile (fileName ("bypass_on", scale, "png"))), "bypass");
        }

        for (const auto& part : layout.parts)
        {
            if (part.kind != "led")
                continue;

            const auto image = renderPart (part.box, scale,
                                           [&] (juce::Graphics& g)
                                           { drawLadderLed (g, part.box, ledColour (part.db), true, (float) scale, false); });
            check (writePng (image, out.getChildFile (fileName (part.key + "_on", scale, "png"))), part.key);
        }
    }

    check (writeSvg (out, "wordmark-cream.svg", wordmarkSvg (fonts, colour::print)), "wordmark-cream.svg");
    check (writeSvg (out, "wordmark-dark.svg", wordmarkSvg (fonts, tola::theme::tinted (juce::Colour (tola::palette::deep)))),
           "wordmark-dark.svg");
    check (writeSvg (out, "monogram-cream.svg", monogramSvg (fonts, colour::print)), "monogram-cream.svg");
    check (writeSvg (out, "monogram-dark.svg", monogramSvg (fonts, tola::theme::tinted (juce::Colour (tola::palette::deep)))),
           "monogram-dark.svg");
    check (writeSvg (out, "tola-horizontal-reversed.svg", makerLogoSvg (fonts)), "tola-horizontal-reversed.svg");

    for (auto& f : strips)
        f.get();

    // A look at the whole panel, knobs at mid travel and everything lit, for a person to judge.
    if (argc == 5)
    {
        const juce::File sheetStem (juce::File::getCurrentWorkingDirectory().getChildFile (argv[4]));

        for (int scale : { 1, 2 })
            check (writePng (composeContactSheet (layout, out, scale, 0.5f),
                             sheetStem.getSiblingFile (sheetStem.getFileName() + "_" + juce::String (scale) + "x.png")),
                   "contact sheet");

        check (writePng (composeLogoSheet (out), sheetStem.getSiblingFile (sheetStem.getFileName() + "_logos.png")),
               "logo sheet");
    }

    return ok ? 0 : 1;
}
