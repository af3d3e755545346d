#pragma once

#include "editor/PanelLayout.h"

#include <juce_graphics/juce_graphics.h>

#include <map>
#include <vector>

namespace kelvor::ui
{
/** The embedded "ui_layout.json", parsed on first use (message thread) and kept for the life
    of the module; a void var when the asset is absent or unparsable. */
const juce::var& uiLayout();

/** uiLayout read into the panel's geometry, once per process. */
const PanelLayout& panelLayout();

/** The decoded panel image "stem_1x.ext" or "stem_2x.ext", decoded once per process and scale
    and shared by every panel. A missing or undecodable asset gives a null image, and is cached
    as null so that it is not looked for again. Safe on any thread but the audio thread: an
    image another thread is decoding is waited for (that image only), never decoded twice. */
juce::Image panelImage (const juce::String& stem, const juce::String& extension, bool hiRes);

/** A panel image by its file name ("knob_big_2x.png"), as panelImage. */
juce::Image panelImageNamed (const juce::String& fileName);

/** Starts decoding these images (file names, as panelImageNamed) on low-priority background
    threads, the largest first, so that a first paint finds them decoded or being decoded.
    Names already cached or being decoded are skipped. Message thread. */
void prefetchPanelImages (const std::vector<juce::String>& fileNames);

/** A copy of the images decoded so far, by file name ("knob_big_2x.png"), null ones included. */
std::map<juce::String, juce::Image> panelImageCache();

/** Stops the background decoding (waiting for the images being decoded) and forgets every
    decoded image; the processor calls it when the last instance goes, so that a plug-in left
    loaded but unused holds neither images nor threads. Message thread. */
void clearPanelImageCache();
} // namespace kelvor::ui
