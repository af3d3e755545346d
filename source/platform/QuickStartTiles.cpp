/*
 * Builds the quick-start panel's tiles from the configured tile list and the preset catalogue, and
 * picks the tile to show first. It also wires the panel's show-at-startup switch and the
 * shown-once flag to the per-user settings file, saving on each change.
 */
#include "platform/QuickStartTiles.h"

#include "platform/FactoryPresets.h"
#include "services/SettingsFile.h"
#include "services/SettingsKeys.h"

namespace kelvor::ui
{
namespace keys = tola::settings::keys;
namespace defaults = tola::settings::defaults;

std::vector<QuickStartPanel::Tile> quickStartPanelTiles (const std::vector<CatalogueEntry>& catalogue)
{
    std::vector<QuickStartPanel::Tile> tiles;

    for (const auto& entry : quickStartTiles())
    {
        juce::String summary;

        // Only entries with source 0 are matched; when several match, the last one's summary wins,
        // and a tile with no match gets an empty summary.
        for (const auto& preset : catalogue)
            if (preset.source == 0 && preset.name == entry.presetName)
                summary = summaryLine (preset);

        tiles.push_back ({ entry.title, entry.description, summary, entry.presetName });
    }

    return tiles;
}

int quickStartInitialTile (const std::vector<QuickStartPanel::Tile>& tiles, const juce::String& currentName)
{
    int index = 0;

    // There is no break, so with duplicate preset names the last matching tile is chosen; no match
    // keeps tile 0.
    for (size_t i = 0; i < tiles.size(); ++i)
        if (tiles[i].presetName == currentName)
            index = static_cast<int> (i);

    return index;
}

void useStartupSetting (QuickStartPanel::Callbacks& callbacks)
{
    callbacks.showAtStartup = []
    { return tola::settings::settingsFile()->getBoolValue (keys::quickStartAtStartup, defaults::quickStartAtStartup); };

    callbacks.setShowAtStartup = [] (bool show)
    {
        auto* settings = tola::settings::settingsFile();
        settings->setValue (keys::quickStartAtStartup, show);
        settings->saveIfNeeded();
    };
}

void markQuickStartShown()
{
    auto* settings = tola::settings::settingsFile();

    if (settings->getBoolValue (keys::quickStartShown, defaults::quickStartShown))
        return;

    settings->setValue (keys::quickStartShown, true);
    settings->saveIfNeeded();
}
} // namespace kelvor::ui
