/*
 * Builds the browser's tab list and filters its rows by tab, search words and the FACTORY/USER
 * switches, and keeps the selection and the LOAD and DELETE keys in step with them. rebuild reads
 * the items through the callbacks, indexes them once (key, case-folded search text, rows of each
 * key) and bumps itemsVersion. That bump, or any other change of input, makes visibleRows and
 * tabCounts filter again; otherwise they return their cached rows. The pure static helpers build a
 * fresh index on every call and share the same filter.
 */
#include "overlays/PresetBrowser.h"

#include "kit/CaseFold.h"

#include <algorithm>
#include <set>

namespace tola
{
// Any nonzero source counts as user. Items with the same source and name share one key, which is
// why rowsOfKey maps a key to several rows.
juce::String PresetBrowser::Item::key() const { return (source != 0 ? "U:" : "F:") + name; }

juce::StringArray PresetBrowser::presetTabNames (const std::vector<Item>& items, const juce::StringArray& categories,
                                                 bool hasQuickStart)
{
    // Order: the three fixed tabs, Quick Start, the given categories, then new factory categories
    // in item order, skipping empty ones and "Init". For example, categories {"Bass"} and factory
    // categories "Lead", "Bass", "Init" give All, Favourites, Recent, Bass, Lead, User.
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

    // Double spaces give empty pieces, which are dropped along with bare "#" pieces. So "#pad
    // warm" gives {"pad", "warm"}, and a leading "#" still lets a tag typed as a hashtag match.
    for (const auto& piece : juce::StringArray::fromTokens (text.trim(), " ", {}))
    {
        const auto word = piece.trimCharactersAtStart ("#").trim();

        if (word.isNotEmpty())
            words.add (word);
    }

    return words;
}

namespace
{
    using Item = PresetBrowser::Item;
    using SearchText = PresetBrowser::SearchText;

    // Folded by our own table, not by JUCE's case functions: those ignore the case of Latin
    // letters only when the host sets no locale.
    SearchText searchTextOf (const Item& item)
    {
        return { foldCase (item.name), foldCase (item.category), foldCase (item.description),
                 foldCase (item.tags.joinIntoString (" ")) };
    }

    juce::StringArray foldedWords (const juce::StringArray& words)
    {
        juce::StringArray folded;

        for (const auto& word : words)
            folded.add (foldCase (word));

        return folded;
    }

    bool matches (const SearchText& text, const juce::StringArray& folded)
    {
        // Each word must appear as a substring of at least one field, so words narrow the result
        // (AND). An empty word list matches every row.
        for (const auto& word : folded)
            if (! (text.name.contains (word) || text.category.contains (word) || text.description.contains (word)
                   || text.tags.contains (word)))
                return false;

        return true;
    }

    // The filter of filterPresetItems on row positions, given each row's key and searched text
    // and the rows of each key.
    std::vector<int> filterIndices (const std::vector<Item>& items, const std::vector<juce::String>& keys,
                                    const std::vector<SearchText>& searchText,
                                    const std::map<juce::String, std::vector<int>>& rowsOfKey, const juce::String& tab,
                                    const juce::StringArray& words, const juce::StringArray& favourites,
                                    const juce::StringArray& recent)
    {
        std::vector<int> result;
        const auto folded = foldedWords (words);

        // Recent rows follow the order of the recent list, not item order, and come from either
        // source. A key with several rows adds all of them, and a key no longer among the items is
        // skipped.
        if (tab == "Recent")
        {
            for (const auto& key : recent)
                if (const auto found = rowsOfKey.find (key); found != rowsOfKey.end())
                    for (const auto i : found->second)
                        if (matches (searchText[(size_t) i], folded))
                            result.push_back (i);

            return result;
        }

        const std::set<juce::String> favouriteKeys (favourites.begin(), favourites.end());

        for (size_t i = 0; i < items.size(); ++i)
        {
            const auto& item = items[i];
            bool inTab;

            // Any tab other than the fixed ones matches on category. A factory category called
            // "User" has no tab, because the User tab checks only the source.
            if (tab == "All")
                inTab = true;
            else if (tab == "Favourites")
                inTab = favouriteKeys.count (keys[i]) != 0;
            else if (tab == "Quick Start")
                inTab = item.quickStart >= 0;
            else if (tab == "User")
                inTab = item.source != 0;
            else
                inTab = item.category == tab;

            if (inTab && matches (searchText[i], folded))
                result.push_back ((int) i);
        }

        // The stable sort keeps item order among rows with equal quickStart positions.
        if (tab == "Quick Start")
            std::stable_sort (result.begin(), result.end(),
                              [&items] (int a, int b) { return items[(size_t) a].quickStart < items[(size_t) b].quickStart; });

        return result;
    }

    void indexItems (const std::vector<Item>& items, std::vector<juce::String>& keys, std::vector<SearchText>& searchText,
                     std::map<juce::String, std::vector<int>>& rowsOfKey)
    {
        keys.clear();
        searchText.clear();
        rowsOfKey.clear();

        // All three outputs stay parallel to items, and each key's row list is in ascending row
        // order.
        for (size_t i = 0; i < items.size(); ++i)
        {
            keys.push_back (items[i].key());
            searchText.push_back (searchTextOf (items[i]));
            rowsOfKey[keys.back()].push_back ((int) i);
        }
    }
}  // namespace

bool PresetBrowser::matchesSearch (const Item& item, const juce::StringArray& words)
{
    return matches (searchTextOf (item), foldedWords (words));
}

std::vector<PresetBrowser::Item> PresetBrowser::filterPresetItems (const std::vector<Item>& items, const juce::String& tab,
                                                                   const juce::String& searchText,
                                                                   const juce::StringArray& favourites,
                                                                   const juce::StringArray& recent)
{
    std::vector<juce::String> keys;
    std::vector<SearchText> texts;
    std::map<juce::String, std::vector<int>> rowsOfKey;
    indexItems (items, keys, texts, rowsOfKey);

    std::vector<Item> result;

    for (const auto i : filterIndices (items, keys, texts, rowsOfKey, tab, searchWords (searchText), favourites, recent))
        result.push_back (items[(size_t) i]);

    return result;
}

juce::String PresetBrowser::presetTagLine (const Item& item)
{
    juce::StringArray parts;

    for (const auto& tag : item.tags)
        if (const auto trimmed = tag.trim(); trimmed.isNotEmpty())
            parts.add ("#" + trimmed.toLowerCase());

    // Blank tags are dropped and the spaces between tags are doubled: tags {" Pad ", "Warm", ""}
    // give "#pad  #warm".
    return parts.joinIntoString (" ").replace (" #", "  #");
}

//==============================================================================
juce::StringArray PresetBrowser::recentKeys() const { return callbacks.getRecent ? callbacks.getRecent() : juce::StringArray(); }

std::vector<int> PresetBrowser::filterRows (const juce::String& tab, const juce::StringArray& words,
                                            const juce::StringArray& recent) const
{
    return filterIndices (items, itemKeys, itemSearchText, rowsOfKey, tab, words, favourites, recent);
}

const std::vector<int>& PresetBrowser::visibleRows() const
{
    auto& f = filtered;
    const auto search = searchBox.getText();

    // The recent list matters to the Recent tab only; it is read afresh each time all the same.
    const auto recent = currentTab == "Recent" ? recentKeys() : juce::StringArray();

    // The search is compared as raw text, so adding a trailing space filters again even though the
    // words are the same. The source switches are applied after filterRows, so they reach the list
    // but not the tab counts.
    if (f.itemsVersion == itemsVersion && f.tab == currentTab && f.search == search && f.factory == showFactory
        && f.user == showUser && f.favourites == favourites && f.recent == recent)
        return f.rows;

    f.rows = filterRows (currentTab, searchWords (search), recent);
    f.rows.erase (std::remove_if (f.rows.begin(), f.rows.end(),
                                  [this] (int i) { return items[(size_t) i].source == 0 ? ! showFactory : ! showUser; }),
                  f.rows.end());

    f.itemsVersion = itemsVersion;
    f.tab = currentTab;
    f.search = search;
    f.factory = showFactory;
    f.user = showUser;
    f.favourites = favourites;
    f.recent = recent;
    return f.rows;
}

const std::vector<int>& PresetBrowser::tabCounts (const juce::StringArray& recent) const
{
    auto& c = counted;

    // Counts are computed with no search and with both sources included, so a tab's count does not
    // change while a search is typed or a source is switched off.
    if (c.itemsVersion == itemsVersion && c.tabs == tabs && c.favourites == favourites && c.recent == recent)
        return c.counts;

    c.counts.clear();

    for (const auto& tab : tabs)
        c.counts.push_back ((int) filterRows (tab, {}, recent).size());

    c.itemsVersion = itemsVersion;
    c.tabs = tabs;
    c.favourites = favourites;
    c.recent = recent;
    return c.counts;
}

std::vector<PresetBrowser::Item> PresetBrowser::visibleItems() const
{
    std::vector<Item> rows;

    for (const auto i : visibleRows())
        rows.push_back (items[(size_t) i]);

    return rows;
}

int PresetBrowser::indexOfKey (const juce::String& key) const
{
    const auto found = rowsOfKey.find (key);
    // Where a key has duplicates, the first row stands for it in selection and loading.
    return found != rowsOfKey.end() ? found->second.front() : -1;
}

std::optional<PresetBrowser::Item> PresetBrowser::selectedItem() const
{
    if (const auto i = indexOfKey (selectedKey); i >= 0)
        return items[(size_t) i];

    return std::nullopt;
}

int PresetBrowser::rowsShown() const
{
    // Subtracts 212 px of fixed bands and fits 40 px rows, with a minimum of one. A height of 612
    // gives 10 rows; a height of 100 gives (100 − 212) / 40 = −2.8, which truncates to −2 and is
    // raised to 1.
    return juce::jmax (1, static_cast<int> ((static_cast<float> (getHeight()) - 108.0f - 72.0f - 32.0f) / 40.0f));
}

void PresetBrowser::clampScroll()
{
    if (scroll < 0)
        scroll = 0;
    else
        scroll = juce::jmin (scroll, juce::jmax (0, static_cast<int> (visibleRows().size()) - rowsShown()));
}

void PresetBrowser::rebuild()
{
    JUCE_ASSERT_MESSAGE_THREAD

    items = callbacks.items ? callbacks.items() : std::vector<Item>();
    // Indexing must come before any filtering, because the caches read itemKeys and rowsOfKey. The
    // version bump invalidates them even when the items come back unchanged.
    indexItems (items, itemKeys, itemSearchText, rowsOfKey);
    ++itemsVersion;
    favourites = callbacks.getFavourites ? callbacks.getFavourites() : juce::StringArray();
    tabs = presetTabNames (items, callbacks.categories, callbacks.hasQuickStart);

    // A tab that disappeared, such as a category with no presets left, falls back to All. The
    // selected key is kept even if it is now gone; selectedItem then returns nothing.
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
    // Nothing happens when the selected key matches no item or no load callback is set.
    if (const auto item = selectedItem(); item.has_value() && callbacks.load)
    {
        callbacks.load (*item);
        repaint();
    }
}

void PresetBrowser::toggleFavourite (const Item& item)
{
    const auto key = item.key();

    // The whole list is handed to the callback after each toggle. A favourite whose preset no
    // longer exists stays in the list until it is toggled off.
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
    // Only user presets can be deleted, so a factory selection or no selection disables DELETE.
    deleteKey.setEnabled (selected.has_value() && selected->source != 0);
    updateLoadKey();

    factoryKey.repaint();
    userKey.repaint();
    repaint();
}

// Neither press can leave both sources off: pressing the only shown source changes nothing, and
// pressing the hidden one shows both again.
void PresetBrowser::switchFactory()
{
    // With both on, pressing FACTORY hides factory presets. With only factory on, !(true && false)
    // keeps it on. With factory off, pressing it turns factory back on while user stays on.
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

// LOAD does what Return does: nothing while a search shows no row at all.
void PresetBrowser::updateLoadKey() { loadKey.setEnabled (loadTarget() >= 0); }

// While a search hides the selected row, Return and LOAD load the first row it shows, never the
// preset the search has hidden. Typing leaves the selection alone, so that Up and Down start from
// the first row shown.
int PresetBrowser::loadTarget() const
{
    const int selected = indexOfKey (selectedKey);

    // With no search words, the selection is the target as it stands, even if the FACTORY/USER
    // switches hide its row, and −1 when nothing is selected.
    if (searchWords (searchBox.getText()).isEmpty())
        return selected;

    const auto& rows = visibleRows();

    if (rows.empty())
        return -1;

    const bool shown = std::any_of (rows.begin(), rows.end(), [this] (int i) { return itemKeys[(size_t) i] == selectedKey; });
    // For example, a search shows rows 4 and 9 while row 2 is selected: the target is 4. If row 9
    // were selected, it would stay the target.
    return shown ? selected : rows.front();
}

void PresetBrowser::loadShown()
{
    if (const int target = loadTarget(); target >= 0)
    {
        // Selecting first makes the selection, and the highlighted row, match the preset that gets
        // loaded.
        if (itemKeys[(size_t) target] != selectedKey)
            select (items[(size_t) target]);

        loadSelected();
    }
}
}  // namespace tola
