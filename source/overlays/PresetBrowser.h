#pragma once

#include "kit/GlassKit.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <vector>

namespace tola
{
/** The preset list the editor shows in a glass overlay: tabs, a search box, FACTORY and USER
    switches, rows with favourite stars, speed chips and settings summaries, and keys to delete,
    save, load and keep the list open. It knows nothing of presets, files or parameters: all of
    that reaches it through its Callbacks record, and every rebuild reads it afresh.

    Message thread only. The model (items, tabs, filtering, selection) is in
    PresetBrowserModel.cpp; layout, painting and input in PresetBrowserView.cpp. */
class PresetBrowser : public juce::Component, public juce::TooltipClient, private juce::TextEditor::Listener
{
public:
    /** One row. */
    struct Item
    {
        int source = 0;  // 0 factory preset, 1 user preset
        int index = 0;   // position in the factory list or the user file list (carried, not used here)
        juce::String name;
        juce::String category;
        juce::String description;
        juce::StringArray tags;
        bool hidden = false;  // a hidden factory preset (dimmed, offered "Unhide")
        int quickStart = -1;  // position among the quick-start tiles, -1 none
        juce::String summary;
        juce::String chip;  // "FAST", "MED", "SLOW" or empty

        /** "U:" + name for a user item, "F:" + name for a factory item. */
        juce::String key() const;
    };

    struct ChipLook
    {
        juce::Colour fill;
        juce::Colour text;
    };

    /** Everything the browser asks of the outside world. An empty function hides or skips what
        needs it. */
    struct Callbacks
    {
        std::function<std::vector<Item>()> items;
        juce::StringArray categories;
        bool hasQuickStart = false;
        juce::String chipLabel;  // empty: no chip column
        std::function<ChipLook (const Item&)> chipLook;
        std::function<juce::StringArray()> getFavourites;
        std::function<void (const juce::StringArray&)> setFavourites;
        std::function<juce::String (const Item&, const juce::String&)> rename;  // stored name, empty on failure
        std::function<bool (const Item&)> remove;                               // moves the user preset to the trash
        std::function<void (const Item&)> reveal;
        std::function<juce::String()> currentKey;
        std::function<void (const Item&)> load;
        std::function<void (const Item&)> editMeta;
        std::function<void (const Item&, bool)> setHidden;
        std::function<juce::StringArray()> getRecent;
        std::function<void()> saveAs;
        std::function<void()> close;
        std::function<bool()> keepOpen;
        std::function<void (bool)> setKeepOpen;

        /** Deletes the user preset for good; offered, after asking, only when `remove` could not
            move it to the trash. Empty: a failed move is only reported. */
        std::function<bool (const Item&)> removePermanently;
    };

    explicit PresetBrowser (Callbacks callbacks);
    ~PresetBrowser() override;

    /** Reads items, favourites and tabs afresh through the callbacks; the selection stays. */
    void rebuild();

    /** A row's searched fields, case-folded: its name, category, description and tags joined. */
    struct SearchText
    {
        juce::String name, category, description, tags;
    };

    //==========================================================================
    // Pure helpers.
    static juce::StringArray presetTabNames (const std::vector<Item>& items, const juce::StringArray& categories,
                                             bool hasQuickStart);
    static std::vector<Item> filterPresetItems (const std::vector<Item>& items, const juce::String& tab,
                                                const juce::String& searchText, const juce::StringArray& favourites,
                                                const juce::StringArray& recent);
    static juce::StringArray searchWords (const juce::String& text);
    static bool matchesSearch (const Item& item, const juce::StringArray& words);
    static juce::String presetTagLine (const Item& item);

    //==========================================================================
    // What the list shows now.
    std::vector<Item> visibleItems() const;
    std::optional<Item> selectedItem() const;
    const juce::String& getSelectedKey() const noexcept { return selectedKey; }
    const juce::String& getCurrentTab() const noexcept { return currentTab; }
    const juce::StringArray& getTabs() const noexcept { return tabs; }
    const juce::StringArray& getFavouriteKeys() const noexcept { return favourites; }
    int getScroll() const noexcept { return scroll; }
    int getHoverRow() const noexcept { return hoverRow; }
    int getHoverTab() const noexcept { return hoverTab; }

    /** Rows shown at once at the current height. */
    int rowsShown() const;

    /** Where the rows and the scroll bar are drawn: what a new search text repaints. */
    juce::Rectangle<int> listArea() const;

    /** The visible row index under a point, or -1; the tab index under a point, or -1. */
    int rowAt (juce::Point<float> position) const;
    int tabAt (juce::Point<float> position) const;

    /** The right-click menu of a row; its actions hold the browser weakly. */
    juce::PopupMenu rowMenu (const Item& item);

    //==========================================================================
    void mouseMove (const juce::MouseEvent& event) override;
    void mouseExit (const juce::MouseEvent& event) override;
    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDoubleClick (const juce::MouseEvent& event) override;
    void mouseWheelMove (const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel) override;
    void paint (juce::Graphics& g) override;
    bool keyPressed (const juce::KeyPress& key) override;
    void resized() override;

    juce::String getTooltip() override;

private:
    void textEditorTextChanged (juce::TextEditor&) override;
    void textEditorEscapeKeyPressed (juce::TextEditor&) override;

    // Model.
    void select (const Item& item);
    void loadSelected();
    void toggleFavourite (const Item& item);
    void updateKeys();
    void switchFactory();
    void switchUser();
    bool isKeepOpen() const;
    int loadTarget() const;
    void loadShown();
    void updateLoadKey();
    void clampScroll();
    juce::StringArray recentKeys() const;

    // The rows the list shows, as positions in `items`, filtered again only when what they
    // depend on changed: a hover or a repaint never filters thousands of presets.
    const std::vector<int>& visibleRows() const;
    const std::vector<int>& tabCounts (const juce::StringArray& recent) const;
    std::vector<int> filterRows (const juce::String& tab, const juce::StringArray& words, const juce::StringArray& recent) const;
    int indexOfKey (const juce::String& key) const;

    // Dialogs.
    void confirmRemove (const Item& item);
    void removeConfirmed (const Item& item);
    void confirmRemovePermanently (const Item& item);
    void showNotice (const juce::String& title, const juce::String& message);
    void confirmRename (const Item& item);
    void renameConfirmed (const Item& item, const juce::String& text);

    // View.
    void closeIfSet();
    void repaintRow (int screenRow);
    void repaintTab (int tab);
    float columnFraction (int column) const;
    juce::Rectangle<float> rowArea (int screenRow) const;
    static juce::Rectangle<float> tabArea (int tab);
    juce::Rectangle<int> footerTextBox() const;
    juce::Rectangle<float> starCell (int screenRow) const;

    /** Gives the list its own keys (plain Up, Down and Return) while the search box has the
        keyboard, so the results stay a key away while a search is typed. */
    struct SearchKeys : juce::KeyListener
    {
        explicit SearchKeys (PresetBrowser& owner) : browser (owner) {}
        bool keyPressed (const juce::KeyPress& key, juce::Component*) override;
        PresetBrowser& browser;
    };

    Callbacks callbacks;
    std::vector<Item> items;

    // Made from `items` at each rebuild: each row's key, its searched text, and the rows of each
    // key (in row order).
    std::vector<juce::String> itemKeys;
    std::vector<SearchText> itemSearchText;
    std::map<juce::String, std::vector<int>> rowsOfKey;
    int itemsVersion = 0;

    struct Filtered
    {
        int itemsVersion = -1;
        juce::String tab, search;
        bool factory = true, user = true;
        juce::StringArray favourites, recent;
        std::vector<int> rows;
    };
    mutable Filtered filtered;

    struct Counts
    {
        int itemsVersion = -1;
        juce::StringArray tabs, favourites, recent;
        std::vector<int> counts;
    };
    mutable Counts counted;

    juce::StringArray tabs;
    juce::StringArray favourites;
    juce::String currentTab { "All" };
    juce::String selectedKey;

    SearchKeys searchKeys { *this };
    juce::TextEditor searchBox;
    GlassButton factoryKey { "FACTORY" };
    GlassButton userKey { "USER" };
    GlassButton deleteKey { "DELETE" };
    GlassButton saveAsKey { "SAVE AS..." };
    GlassButton loadKey { "LOAD", true };
    GlassButton keepOpenKey { "KEEP OPEN" };

    bool showFactory = true;
    bool showUser = true;
    bool scrolledToSelection = false;
    int scroll = 0;
    int hoverTab = -1;
    int hoverRow = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetBrowser)
};
}  // namespace tola
