#pragma once

#include "editor/PanelLayout.h"

#include <juce_graphics/juce_graphics.h>

#include <map>

namespace kelvor::ui
{
/** The embedded "ui_layout.json", parsed on first use (message thread) and kept for the life
    of the module; a void var when the asset is absent or unparsable. */
const juce::var& uiLayout();

/** uiLayout read into the panel's geometry, once per process. */
const PanelLayout& panelLayout();

/** The decoded panel image "stem_1x.ext" or "stem_2x.ext", decoded once per process and scale
    and shared by every panel. A missing or undecodable asset gives a null image, and is cached
    as null so that it is not looked for again. Message thread only. */
juce::Image panelImage (const juce::String& stem, const juce::String& extension, bool hiRes);

/** The images decoded so far, by file name ("knob_big_2x.png"), null ones included. */
std::map<juce::String, juce::Image>& panelImageCache();

/** Forgets every decoded image; the processor calls it when the last instance goes, so that a
    plug-in left loaded but unused does not hold the images. */
void clearPanelImageCache();
} // namespace kelvor::ui
