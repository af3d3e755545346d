/*
 * Builds the quick-start panel's tiles from the factory quick-start table and the preset
 * catalogue, picks its opening tile, and links its toggle to the two start-up switches in
 * settings.
 */
#include "editor/QuickStartTiles.h"

#include "platform/FactoryPresets.h"
#include "services/SettingsFile.h"
#include "services/SettingsKeys.h"

namespace kelvor::ui
{
namespace switches = tola::settings::switches;

std::vector<QuickStartPanel::Tile> quickStartPanelTiles (const std::vector<CatalogueEntry>& catalogue)
{
    std::vector<QuickStartPanel::Tile> tiles;

    for (const auto& entry : quickStartTiles())
    {
        juce::String summary;

        // Only factory entries (source 0) match. The loop does not stop at a match, so a later
        // duplicate name overwrites an earlier summary.
        for (const auto& preset : catalogue)
            if (preset.source == 0 && preset.name == entry.presetName)
                summary = preset.summary;

        tiles.push_back ({ entry.title, entry.description, summary, entry.presetName });
    }

    return tiles;
}

int quickStartInitialTile (const std::vector<QuickStartPanel::Tile>& tiles, const juce::String& currentName)
{
    int index = 0;

    // There is no break: with two "Pad" tiles the index ends at the second, and no match leaves 0.
    for (size_t i = 0; i < tiles.size(); ++i)
        if (tiles[i].presetName == currentName)
            index = static_cast<int> (i);

    return index;
}

void useStartupSetting (QuickStartPanel::Callbacks& callbacks)
{
    callbacks.showAtStartup = [] { return tola::settings::isOn (switches::quickStartAtStartup); };
    callbacks.setShowAtStartup = [] (bool show) { tola::settings::setOn (switches::quickStartAtStartup, show); };
}

void markQuickStartShown()
{
    // Writes only while the switch is off, so later showings save nothing.
    if (! tola::settings::isOn (switches::quickStartShown))
        tola::settings::setOn (switches::quickStartShown, true);
}
}  // namespace kelvor::ui
