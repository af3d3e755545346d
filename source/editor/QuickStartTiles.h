#pragma once

#include "overlays/QuickStartPanel.h"
#include "platform/PresetCatalogue.h"

/** What the editor hands the quick-start panel: its tiles, the tile it opens on and the
    start-up setting behind its toggle. Message thread. */
namespace kelvor::ui
{
/** One tile per quick-start entry of the factory table, in table order, with the settings
    summary of the catalogue's factory entry of that name (the last one; empty when none). */
std::vector<QuickStartPanel::Tile> quickStartPanelTiles (const std::vector<CatalogueEntry>& catalogue);

/** The last tile whose preset name equals the current preset's name exactly, else 0. */
int quickStartInitialTile (const std::vector<QuickStartPanel::Tile>& tiles, const juce::String& currentName);

/** Points the toggle's two callbacks at the setting "quickStartAtStartup" (saved at once). */
void useStartupSetting (QuickStartPanel::Callbacks& callbacks);

/** Records the first showing: "quickStartShown" becomes true and is saved, once. */
void markQuickStartShown();
}  // namespace kelvor::ui
