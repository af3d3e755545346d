#pragma once

#include "overlays/PresetBrowser.h"
#include "platform/FolderLauncher.h"
#include "platform/PresetCatalogue.h"

class VeskProcessor;

namespace kelvor::ui
{
/** The browser's callbacks that the presets answer: the catalogue, categories, chips,
    favourites, rename, remove (to the trash, and for good only when asked after that failed),
    show in folder, the current key, hiding and the recent list. The editor adds load,
    editMeta, saveAs, close, keepOpen and setKeepOpen.

    The callbacks hold the processor by reference: the browser must go before the processor.
    Show in folder opens the user preset folder through `launch`. */
tola::PresetBrowser::Callbacks presetCallbacks (VeskProcessor& processor, ProcessLauncher launch = launchProcess);

/** One browser row per entry, with its settings summary and speed chip. */
std::vector<tola::PresetBrowser::Item> toBrowserItems (const std::vector<CatalogueEntry>& entries);

/** toBrowserItems of presetCatalogue, made from the kept entries without copying them. */
std::vector<tola::PresetBrowser::Item> presetBrowserItems (juce::AudioProcessorValueTreeState& parameters);
}  // namespace kelvor::ui
