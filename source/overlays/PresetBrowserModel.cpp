#include "overlays/PresetBrowser.h"

#include <algorithm>

namespace tola
{
juce::String PresetBrowser::Item::key() const { return (source != 0 ? "U:" : "F:") + name; }

juce::StringArray PresetBrowser::presetTabNames (const std::vector<Item>& items, const juce::StringArray& categories,
                                                 bool hasQuickStart)
{
    juce::StringArray tabs { "All", "Favourites", "Recent" };

    if (hasQuickStart)
        tabs.add ("Quick Start");

    for (const auto& category : categories)
        tabs.addIfNotAlreadyThere (category);

    for (const auto& item : items)
        if (item.source == 0 && item.category.isNotEmpty() && item.category != "Init")
            tabs.addIfNotAlreadyThere (item.category);

    // "User" always lists the user presets, last, whatever the factory categories are called.
    tabs.removeString ("User");
    tabs.add ("User");
    return tabs;
}

juce::StringArray PresetBrowser::searchWords (const juce::String& text)
{
    juce::StringArray words;

    for (const auto& piece : juce::StringArray::fromTokens (text.trim(), " ", {}))
    {
        const auto word = piece.trimCharactersAtStart ("#").trim();

        if (word.isNotEmpty())
            words.add (word);
    }

    return words;
}

bool PresetBrowser::matchesSearch (const Item& item, const juce::StringArray& words)
{
    const auto tagText = item.tags.joinIntoString (" ");

    for (const auto& word : words)
        if (! (item.name.containsIgnoreCase (word) || item.category.containsIgnoreCase (word)
               || item.description.containsIgnoreCase (word) || tagText.containsIgnoreCase (word)))
            return false;

    return true;
}

std::vector<PresetBrowser::Item> PresetBrowser::filterPresetItems (const std::vector<Item>& items, const juce::String& tab,
                                                                   const juce::String& searchText,
                                                                   const juce::StringArray& favourites,
                                                                   const juce::StringArray& recent)
{
    const auto words = searchWords (searchText);
    std::vector<Item> result;

    if (tab == "Recent")
    {
        for (const auto& key : recent)
            for (const auto& item : items)
                if (item.key() == key && matchesSearch (item, words))
                    result.push_back (item);

        return result;
    }

    for (const auto& item : items)
    {
        bool inTab;

        if (tab == "All")
            inTab = true;
        else if (tab == "Favourites")
            inTab = favourites.contains (item.key());
        else if (tab == "Quick Start")
            inTab = item.quickStart >= 0;
        else if (tab == "User")
            inTab = item.source != 0;
        else
            inTab = item.category == tab;

        if (inTab && matchesSearch (item, words))
            result.push_back (item);
    }

    if (tab == "Quick Start")
        std::stable_sort (result.begin(), result.end(),
                          [] (const Item& a, const Item& b) { return a.quickStart < b.quickStart; });

    return result;
}

juce::String PresetBrowser::presetTagLine (const Item& item)
{
    juce::StringArray parts;

    for (const auto& tag : item.tags)
        if (const auto trimmed = tag.trim(); trimmed.isNotEmpty())
            parts.add ("#" + trimmed.toLowerCase());

    return parts.joinIntoString (" ").replace (" #", "  #");
}

//==============================================================================
juce::StringArray PresetBrowser::recentKeys() const
{
    return callbacks.getRecent ? callbacks.getRecent() : juce::StringArray();
}

std::vector<PresetBrowser::Item> PresetBrowser::visibleItems() const
{
    auto rows = filterPresetItems (items, currentTab, searchBox.getText(), favourites, recentKeys());

    rows.erase (std::remove_if (rows.begin(), rows.end(),
                                [this] (const Item& item)
                                { return item.source == 0 ? ! showFactory : ! showUser; }),
                rows.end());
    return rows;
}

std::optional<PresetBrowser::Item> PresetBrowser::selectedItem() const
{
    for (const auto& item : items)
        if (item.key() == selectedKey)
            return item;

    return std::nullopt;
}

int PresetBrowser::rowsShown() const
{
    return juce::jmax (1, static_cast<int> ((static_cast<float> (getHeight()) - 108.0f - 72.0f - 32.0f) / 40.0f));
}

void PresetBrowser::clampScroll()
{
    if (scroll < 0)
        scroll = 0;
    else
        scroll = juce::jmin (scroll, juce::jmax (0, static_cast<int> (visibleItems().size()) - rowsShown()));
}

void PresetBrowser::rebuild()
{
    JUCE_ASSERT_MESSAGE_THREAD

    items = callbacks.items ? callbacks.items() : std::vector<Item>();
    favourites = callbacks.getFavourites ? callbacks.getFavourites() : juce::StringArray();
    tabs = presetTabNames (items, callbacks.categories, callbacks.hasQuickStart);

    if (! tabs.contains (currentTab))
        currentTab = "All";

    clampScroll();
    updateKeys();
}

void PresetBrowser::select (const Item& item)
{
    selectedKey = item.key();
    updateKeys();
}

void PresetBrowser::loadSelected()
{
    if (const auto item = selectedItem(); item.has_value() && callbacks.load)
    {
        callbacks.load (*item);
        repaint();
    }
}

void PresetBrowser::toggleFavourite (const Item& item)
{
    const auto key = item.key();

    if (favourites.contains (key))
        favourites.removeString (key);
    else
        favourites.add (key);

    if (callbacks.setFavourites)
        callbacks.setFavourites (favourites);

    repaint();
}

void PresetBrowser::updateKeys()
{
    factoryKey.on = showFactory;
    userKey.on = showUser;

    const auto selected = selectedItem();
    deleteKey.setEnabled (selected.has_value() && selected->source != 0);
    loadKey.setEnabled (selected.has_value());

    factoryKey.repaint();
    userKey.repaint();
    repaint();
}

// Neither press can leave both sources off: pressing the only shown source changes nothing, and
// pressing the hidden one shows both again.
void PresetBrowser::switchFactory()
{
    showFactory = ! (showFactory && showUser);
    scroll = 0;
    updateKeys();
}

void PresetBrowser::switchUser()
{
    showUser = ! (showUser && showFactory);
    scroll = 0;
    updateKeys();
}

bool PresetBrowser::isKeepOpen() const { return callbacks.keepOpen && callbacks.keepOpen(); }
} // namespace tola
