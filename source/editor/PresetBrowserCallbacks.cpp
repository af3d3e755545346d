/*
 * Turns preset catalogue entries into preset browser rows and fills the browser callbacks that the
 * presets answer. The callbacks that need the processor capture a raw pointer to it, so they must
 * not outlive it. items rebuilds every row from the catalogue on each call, while categories and
 * hasQuickStart are taken once, when the callbacks are made.
 */
#include "editor/PresetBrowserCallbacks.h"

#include "overlays/ProductColours.h"
#include "platform/FactoryPresets.h"
#include "platform/PresetCatalogue.h"
#include "platform/PresetLists.h"
#include "platform/UserPresetStore.h"
#include "processor/VeskProcessor.h"

namespace kelvor::ui
{
namespace
{
    tola::PresetBrowser::Item toItem (const CatalogueEntry& entry)
    {
        // A field-by-field copy: a field added to both structs must be added here, or it stays at
        // its default in the browser.
        tola::PresetBrowser::Item item;
        item.source = entry.source;
        item.index = entry.index;
        item.name = entry.name;
        item.category = entry.category;
        item.description = entry.description;
        item.tags = entry.tags;
        item.hidden = entry.hidden;
        item.quickStart = entry.quickStart;
        item.summary = entry.summary;
        item.chip = entry.chip;
        return item;
    }
}  // namespace

std::vector<tola::PresetBrowser::Item> toBrowserItems (const std::vector<CatalogueEntry>& entries)
{
    std::vector<tola::PresetBrowser::Item> items;
    items.reserve (entries.size());

    for (const auto& entry : entries)
        items.push_back (toItem (entry));

    return items;
}

std::vector<tola::PresetBrowser::Item> presetBrowserItems (juce::AudioProcessorValueTreeState& parameters)
{
    std::vector<tola::PresetBrowser::Item> items;
    // One row per entry, in the order forEachCatalogueEntry visits them, with no intermediate
    // vector of entries.
    forEachCatalogueEntry (parameters, [&items] (const CatalogueEntry& entry) { items.push_back (toItem (entry)); });
    return items;
}

tola::PresetBrowser::Callbacks presetCallbacks (VeskProcessor& processor, ProcessLauncher launch)
{
    using Item = tola::PresetBrowser::Item;
    tola::PresetBrowser::Callbacks callbacks;
    auto* owner = &processor;

    callbacks.items = [owner] { return presetBrowserItems (owner->state); };
    callbacks.categories = factoryCategories();
    callbacks.hasQuickStart = ! quickStartTiles().empty();
    callbacks.chipLabel = "SPEED";
    // "FAST" gets the product accent on panel fill and "SLOW" rose on paper; any other chip text,
    // the empty one included, gets the deep default.
    callbacks.chipLook = [] (const Item& item) -> tola::PresetBrowser::ChipLook
    {
        if (item.chip == "FAST")
            return { juce::Colour (colours::productAccent), juce::Colour (colours::panelFill) };
        if (item.chip == "SLOW")
            return { juce::Colour (colours::chipRose), juce::Colour (colours::chipPaper) };
        return { juce::Colour (colours::chipDeep), juce::Colour (colours::readoutText) };
    };
    callbacks.getFavourites = [] { return getFavourites(); };
    callbacks.setFavourites = [] (const juce::StringArray& keys) { setFavourites (keys); };

    callbacks.rename = [owner] (const Item& item, const juce::String& newName) -> juce::String
    {
        // An empty string tells the browser the rename failed; on success it gets the name as
        // sanitisePresetName cleans it, not as typed.
        if (! owner->platform.renamePreset (item.name, newName))
            return {};

        return sanitisePresetName (newName);
    };

    // To the trash only: a preset the trash will not take is deleted for good only after the
    // browser has asked (removePermanently).
    callbacks.remove = [owner] (const Item& item) { return owner->platform.deletePreset (item.name, false); };
    // The true flag deletes the preset outright instead of moving it to the trash.
    callbacks.removePermanently = [owner] (const Item& item) { return owner->platform.deletePreset (item.name, true); };

    // The folder, never a path built from the item's name.
    callbacks.reveal = [launch = std::move (launch)] (const Item&) { openFolderInFileManager (userPresetFolder(), launch); };

    callbacks.currentKey = [owner]() -> juce::String
    {
        const auto identity = owner->platform.identity();

        // A preset loaded from a file outside the banks has no key, so no row is marked current.
        if (identity.bank == PresetBank::file)
            return {};

        return presetKey (identity.bank == PresetBank::user, identity.name);
    };

    callbacks.setHidden = [] (const Item& item, bool hidden) { setPresetHidden (item.name, hidden); };
    // The recent list comes straight from getRecentPresets on each call, with no copy kept here.
    callbacks.getRecent = [] { return getRecentPresets(); };
    return callbacks;
}
}  // namespace kelvor::ui
