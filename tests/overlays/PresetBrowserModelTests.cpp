/*
 * Checks the preset browser's list model in two layers. Its static functions (tab names, search
 * words, matching, tab filtering, the tag line) are called directly on the sample rows. A live
 * PresetBrowser is then built by a fixture whose callbacks read and write plain fields, and is
 * driven with button clicks, key presses, mouse downs at fixed layout coordinates and rebuild().
 * The tests then check the selection, the tabs, the visible rows and the favourites written back.
 * The fixture's lambdas capture it by pointer, so a test changes a field and the browser sees it
 * at its next read.
 */
#include "OverlayTestSupport.h"

#include "overlays/PresetBrowser.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>

namespace
{
using tola::PresetBrowser;
using Item = PresetBrowser::Item;
using namespace vesk::test;

// Keeps the items' order, so every comparison against a name list also checks the order the
// browser produced.
juce::StringArray names (const std::vector<Item>& items)
{
    juce::StringArray result;
    for (const auto& item : items)
        result.add (item.name);
    return result;
}

/** A browser over the sample rows with a live favourites list and recent list. */
struct BrowserFixture
{
    // Every callback captures this, so the browser reads the fixture's current fields on each call
    // rather than copies taken here. The default current key "F:Kick Punch" makes the browser open
    // with that factory row selected. Keys are the source prefix ("F:" factory, "U:" user) plus
    // the name.
    explicit BrowserFixture (std::vector<Item> rows = sampleItems(), juce::String current = "F:Kick Punch")
        : items (std::move (rows)), currentKey (std::move (current))
    {
        PresetBrowser::Callbacks callbacks;
        // Returns a fresh copy of the rows on each call, so editing items and then calling
        // rebuild() is how a test changes the catalogue.
        callbacks.items = [this] { return items; };
        callbacks.categories = { "Kick" };
        callbacks.hasQuickStart = true;
        callbacks.chipLabel = "SPEED";
        callbacks.getFavourites = [this] { return favourites; };
        // Counts the writes so a test can check that each star toggle stores the list exactly
        // once.
        callbacks.setFavourites = [this] (const juce::StringArray& keys)
        {
            favourites = keys;
            ++favouriteWrites;
        };
        callbacks.getRecent = [this] { return recent; };
        callbacks.currentKey = [this] { return currentKey; };
        // Records keys, not names, so a test can tell a factory load from a user load of the same
        // name.
        callbacks.load = [this] (const Item& item) { loaded.add (item.key()); };
        browser = std::make_unique<PresetBrowser> (std::move (callbacks));
        // The hit coordinates used below depend on this size. Rows start at y 140 and are 40 px
        // apart, and tabs start at y 108 and are 31 px apart.
        browser->setSize (1180, 560);
    }

    // keyText must name an existing child button, because the result of findButton is used without
    // a check.
    void press (const juce::String& keyText)
    {
        findButton (*browser, keyText)->triggerClick();
        pumpMessages();  // a triggered click arrives as a message
    }

    std::vector<Item> items;
    juce::String currentKey;
    juce::StringArray favourites, recent, loaded;
    int favouriteWrites = 0;
    std::unique_ptr<PresetBrowser> browser;
};

//==============================================================================
TEST (PresetBrowserModel, TabsAreFixedThenCategoriesThenFactoryCategoriesWithUserLast)
{
    // One case per call of presetTabNames: the extra categories, whether quick-start tiles exist,
    // and the exact tab order expected.
    struct Case
    {
        const char* what;
        juce::StringArray categories;
        bool quickStart;
        juce::StringArray expected;
    };

    // In the first case "Snare & Toms" is not passed in but comes from the sample rows' own
    // categories, and "User" still goes last. In the third case "All", "Recent" and "User" are
    // already fixed tabs, so only "Kick" adds one.
    const Case cases[] = {
        { "categories first, then the factory rows' own; Init and User left out until the end",
          { "Kick", "Bass" },
          true,
          { "All", "Favourites", "Recent", "Quick Start", "Kick", "Bass", "Snare & Toms", "User" } },
        { "no quick-start tiles: no Quick Start tab",
          {},
          false,
          { "All", "Favourites", "Recent", "Kick", "Snare & Toms", "User" } },
        { "a category that repeats a fixed tab adds nothing",
          { "All", "Recent", "User", "Kick" },
          true,
          { "All", "Favourites", "Recent", "Quick Start", "Kick", "Snare & Toms", "User" } },
    };

    for (const auto& c : cases)
        EXPECT_EQ (PresetBrowser::presetTabNames (sampleItems(), c.categories, c.quickStart), c.expected) << c.what;
}

// Only leading hashes are stripped, so "#a#b" keeps its inner hash. A word made only of hashes,
// like "##", vanishes, and runs of spaces never yield empty words.
TEST (PresetBrowserModel, SearchWordsDropHashesAndRunsOfSpaces)
{
    const std::pair<const char*, juce::StringArray> cases[] = {
        { "##Kick  snare", { "Kick", "snare" } },
        { "   ", {} },
        { "# ## #", {} },
        { "#a#b", { "a#b" } },
        { " punch ", { "punch" } },
    };

    for (const auto& [text, expected] : cases)
        EXPECT_EQ (PresetBrowser::searchWords (text), expected) << text;
}

TEST (PresetBrowserModel, EveryWordMustOccurInOneFieldIgnoringCase)
{
    const auto items = sampleItems();
    // Uses the All tab and empty favourites and recent lists, so the search text is the only
    // filter applied.
    auto search = [&items] (const char* text) { return names (PresetBrowser::filterPresetItems (items, "All", text, {}, {})); };

    // A capitalised hashed word finds the lower-case tag and the capitalised name.
    EXPECT_EQ (search ("#KICK"), juce::StringArray ({ "Kick Punch", "Kick Soft", "My Kick" }));
    EXPECT_EQ (search ("kick tight"), juce::StringArray ({ "Kick Punch" }));  // name + description
    EXPECT_EQ (search ("dark"), juce::StringArray ({ "My Kick" }));           // a tag with spaces round it
    EXPECT_EQ (search ("low"), juce::StringArray ({ "Bass Thump" }));
    // "Snare &" lies half in the name, half in the category: no field holds the whole word.
    EXPECT_TRUE (search ("CrackSnare").isEmpty());
    EXPECT_EQ (search ("").size(), 7);
}

TEST (PresetBrowserModel, SearchIgnoresCaseInEveryScriptWhenTheHostSetsNoLocale)
{
    // The name is copied into a std::string because the pointer setlocale returns may be
    // overwritten by the next setlocale call. The copy is then used to restore the host's locale
    // at the end.
    const std::string previousLocale (std::setlocale (LC_ALL, nullptr));
    ASSERT_NE (std::setlocale (LC_ALL, "C"), nullptr);

    auto item = [] (const char* name, const char* category, const char* description, juce::StringArray tags)
    {
        Item i;
        // Source 1 marks a user preset; the tests elsewhere treat source 0 as factory.
        i.source = 1;
        i.name = juce::String::fromUTF8 (name);
        i.category = juce::String::fromUTF8 (category);
        i.description = juce::String::fromUTF8 (description);
        i.tags = tags;
        return i;
    };

    const std::vector<Item> items = {
        item ("\xd0\x91\xd0\xb0\xd1\x81 Soft", "User", "", {}),            // Бас Soft
        item ("Tom", "\xce\x94\xce\xa1\xce\x91\xce\x9c\xce\x91", "", {}),  // category ΔΡΑΜΑ
        item ("Lead", "User",
              "\xc3\x89"
              "CLAT \xc5\x81\xc3\x93"
              "D\xc5\xb9",
              {}),                                                                           // ÉCLAT ŁÓDŹ
        item ("Harp", "User", "", { juce::String::fromUTF8 ("\xd5\x8f\xd4\xb1\xd5\x8e") }),  // tag ՏԱՎ
    };

    auto search = [&items] (const char* text)
    { return names (PresetBrowser::filterPresetItems (items, "All", juce::String::fromUTF8 (text), {}, {})); };

    const std::pair<const char*, juce::StringArray> cases[] = {
        { "\xd0\xb1\xd0\xb0\xd1\x81", { juce::String::fromUTF8 ("\xd0\x91\xd0\xb0\xd1\x81 Soft") } },  // бас
        { "\xd0\x91\xd0\x90\xd0\xa1", { juce::String::fromUTF8 ("\xd0\x91\xd0\xb0\xd1\x81 Soft") } },  // БАС
        { "\xce\xb4\xcf\x81\xce\xb1", { "Tom" } },                                                     // δρα
        { "\xce\x94\xce\xa1\xce\xb1", { "Tom" } },                                                     // ΔΡα
        { "\xc3\xa9"
          "clat \xc5\x82\xc3\xb3"
          "d\xc5\xba",
          { "Lead" } },                                               // éclat łódź
        { "#\xd5\xbf\xd5\xa1\xd5\xbe", { "Harp" } },                  // #տավ
        { "\xd0\xb1\xd0\xb0\xd1\x81 \xce\xb4\xcf\x81\xce\xb1", {} },  // both words in one item: none
    };

    for (const auto& [text, expected] : cases)
    {
        // Names are joined into one string so that a failing case prints both lists in a readable
        // form.
        EXPECT_EQ (search (text).joinIntoString (", "), expected.joinIntoString (", ")) << text;
        // Checks matchesSearch on each item against the same words, so the per-item predicate and
        // the list filter must agree: an item matches exactly when its name is expected.
        for (const auto& i : items)
            EXPECT_EQ (PresetBrowser::matchesSearch (i, PresetBrowser::searchWords (juce::String::fromUTF8 (text))),
                       expected.contains (i.name))
                << text << " / " << i.name;
    }

    // Restores the host's locale so later tests run under whatever locale they started with.
    std::setlocale (LC_ALL, previousLocale.c_str());
}

TEST (PresetBrowserModel, TabsFilterTheirRowsInTheirOwnOrder)
{
    const auto items = sampleItems();
    auto filter = [&items] (const char* tab, const juce::StringArray& favourites, const juce::StringArray& recent)
    { return names (PresetBrowser::filterPresetItems (items, tab, {}, favourites, recent)); };

    // On Favourites the rows keep the items' order: "Bass Thump" is first in the favourites but
    // comes after "Snare Crack" in the rows. The unknown key "F:Nothing" is ignored.
    EXPECT_EQ (filter ("Favourites", { "U:Bass Thump", "F:Snare Crack", "F:Nothing" }, {}),
               juce::StringArray ({ "Snare Crack", "Bass Thump" }));
    // The recent list's order wins over the items' order; an unknown key is skipped.
    EXPECT_EQ (filter ("Recent", {}, { "U:My Kick", "F:Gone", "F:Kick Soft" }), juce::StringArray ({ "My Kick", "Kick Soft" }));
    EXPECT_EQ (filter ("Quick Start", {}, {}), juce::StringArray ({ "Snare Crack", "Kick Punch" }));
    // "User" lists user presets only, not the factory row filed under "User".
    EXPECT_EQ (filter ("User", {}, {}), juce::StringArray ({ "My Kick", "Bass Thump" }));
    EXPECT_EQ (filter ("Kick", {}, {}), juce::StringArray ({ "Kick Punch", "Kick Soft" }));
    EXPECT_EQ (filter ("kick", {}, {}), juce::StringArray());  // category names compare exactly
}

TEST (PresetBrowserModel, TagLineLowerCasesAndSpacesTags)
{
    Item item;
    // Whitespace is trimmed, and tags that are empty or blank are dropped. The rest are
    // lower-cased, prefixed with "#" and joined with two spaces, so "#x" becomes "##x" because its
    // own hash is kept.
    item.tags = { " Kick", "", "  ", "Dark Room", "#x" };
    EXPECT_EQ (PresetBrowser::presetTagLine (item), "#kick  #dark room  ##x");
    EXPECT_EQ (PresetBrowser::presetTagLine (Item {}), "");
}

//==============================================================================
TEST (PresetBrowserModel, StartsOnTheCurrentPresetAndKeysFollowTheSelection)
{
    // The current key decides the first selection, and the LOAD and DELETE buttons follow the
    // selected row's source.
    BrowserFixture f;
    EXPECT_EQ (f.browser->getSelectedKey(), "F:Kick Punch");
    EXPECT_EQ (f.browser->getCurrentTab(), "All");
    EXPECT_TRUE (findButton (*f.browser, "LOAD")->isEnabled());
    EXPECT_FALSE (findButton (*f.browser, "DELETE")->isEnabled());  // a factory preset

    f.browser->keyPressed (juce::KeyPress (juce::KeyPress::downKey));  // to "Kick Soft"
    EXPECT_EQ (f.browser->getSelectedKey(), "F:Kick Soft");

    BrowserFixture user (sampleItems(), "U:My Kick");
    EXPECT_TRUE (findButton (*user.browser, "DELETE")->isEnabled());

    // A current key that matches no row selects nothing loadable, so both LOAD and DELETE stay
    // disabled.
    BrowserFixture gone (sampleItems(), "U:Deleted elsewhere");
    EXPECT_FALSE (findButton (*gone.browser, "LOAD")->isEnabled());
    EXPECT_FALSE (findButton (*gone.browser, "DELETE")->isEnabled());
}

TEST (PresetBrowserModel, SourceSwitchesNeverLeaveTheListEmpty)
{
    // Presses in order, then which sources are listed.
    struct Case
    {
        std::vector<const char*> presses;
        bool factory, user;
    };

    // Pressing a shown source hides it unless it is the only one shown, and pressing the hidden
    // source shows both again. For example, USER then FACTORY: after USER only factory rows show,
    // so FACTORY is the sole shown source and nothing changes.
    const Case cases[] = {
        { {}, true, true },
        { { "FACTORY" }, false, true },
        { { "FACTORY", "FACTORY" }, true, true },  // the hidden source pressed: both again
        { { "FACTORY", "USER" }, false, true },    // the only shown source: no change
        { { "USER" }, true, false },
        { { "USER", "FACTORY" }, true, false },
        { { "USER", "USER" }, true, true },
    };

    for (const auto& c : cases)
    {
        BrowserFixture f;
        juce::String what;

        // Builds a trace of the presses so that a failing case names its sequence.
        for (const auto* key : c.presses)
        {
            f.press (key);
            what << key << " ";
        }

        bool anyFactory = false, anyUser = false;
        // Sets a flag for each source that has at least one visible row.
        for (const auto& item : f.browser->visibleItems())
            (item.source == 0 ? anyFactory : anyUser) = true;

        EXPECT_EQ (anyFactory, c.factory) << what;
        EXPECT_EQ (anyUser, c.user) << what;
        EXPECT_EQ (dynamic_cast<tola::GlassButton*> (findButton (*f.browser, "FACTORY"))->on, c.factory) << what;
        EXPECT_EQ (dynamic_cast<tola::GlassButton*> (findButton (*f.browser, "USER"))->on, c.user) << what;
    }
}

TEST (PresetBrowserModel, FavouritesToggleLocallyAndAreStored)
{
    BrowserFixture f;
    // "U:My Kick" is listed twice on purpose, to show how a toggle treats duplicate keys.
    f.favourites = { "U:My Kick", "F:Snare Crack", "U:My Kick" };
    f.browser->rebuild();

    // Star of the first row ("Default"): added at the end.
    f.browser->mouseDown (mouseAt (*f.browser, { 270.0f, 150.0f }));
    // x 270 at y 150 lies in the star cell of screen row 0. Adding a favourite appends its key and
    // leaves the existing duplicate alone.
    EXPECT_EQ (f.favourites, juce::StringArray ({ "U:My Kick", "F:Snare Crack", "U:My Kick", "F:Default" }));
    EXPECT_TRUE (f.loaded.isEmpty());  // a star loads nothing

    // Every occurrence goes.
    const auto rows = f.browser->visibleItems();
    f.browser->setSize (1180, 560);
    f.browser->mouseDown (mouseAt (*f.browser, { 270.0f, 140.0f + 40.0f * 5 + 10.0f }));  // "My Kick"
    // rows was read before the click, so it checks that screen row 5 was "My Kick" when the star
    // was pressed.
    ASSERT_EQ (rows[5].name, "My Kick");
    EXPECT_EQ (f.favourites, juce::StringArray ({ "F:Snare Crack", "F:Default" }));
    // Two toggles give two writes: one for the add and one for the removal of both "My Kick"
    // entries.
    EXPECT_EQ (f.favouriteWrites, 2);

    // With USER off the Favourites tab shows only factory favourites; its count still counts both.
    f.favourites.add ("U:Bass Thump");
    f.browser->rebuild();
    f.press ("USER");
    // y 108 + 31 · 1 + 5 falls inside tab 1. With USER off, the user favourite "U:Bass Thump" is
    // filtered out of the Favourites tab.
    f.browser->mouseDown (mouseAt (*f.browser, { 40.0f, 108.0f + 31.0f + 5.0f }));  // tab 1
    EXPECT_EQ (f.browser->getCurrentTab(), "Favourites");
    EXPECT_EQ (names (f.browser->visibleItems()), juce::StringArray ({ "Default", "Snare Crack" }));
}

TEST (PresetBrowserModel, RebuildReadsTheRowsAgainAndKeepsTheSelection)
{
    // Tabs: All, Favourites, Recent, Quick Start, Kick, Snare & Toms (from the rows), User.
    BrowserFixture f (sampleItems(), "U:My Kick");
    // Tab i's cell starts at y 108 + 31 · i, and 5 px into it keeps the click clear of the edges.
    auto clickTab = [&f] (int i) { f.browser->mouseDown (mouseAt (*f.browser, { 40.0f, 108.0f + 31.0f * i + 5.0f })); };

    clickTab (6);
    ASSERT_EQ (f.browser->getCurrentTab(), "User");

    // The preset was renamed behind the browser's back.
    for (auto& item : f.items)
        if (item.name == "My Kick")
            item.name = "My Kick 2";
    // Reads the rows again through the items callback, which now returns the renamed row.
    f.browser->rebuild();

    EXPECT_EQ (f.browser->getSelectedKey(), "U:My Kick");  // kept even though its row is gone
    EXPECT_FALSE (findButton (*f.browser, "LOAD")->isEnabled());
    EXPECT_FALSE (findButton (*f.browser, "DELETE")->isEnabled());
    EXPECT_EQ (f.browser->getCurrentTab(), "User");
    EXPECT_EQ (names (f.browser->visibleItems()), juce::StringArray ({ "My Kick 2", "Bass Thump" }));

    // A tab whose rows all went is gone, and the list falls back to All.
    clickTab (5);
    ASSERT_EQ (f.browser->getCurrentTab(), "Snare & Toms");
    f.items.erase (std::remove_if (f.items.begin(), f.items.end(), [] (const Item& i) { return i.category == "Snare & Toms"; }),
                   f.items.end());
    f.browser->rebuild();
    // The tab comes from the rows' categories, so once no row carries that category the tab
    // disappears and the current tab resets to All.
    EXPECT_FALSE (f.browser->getTabs().contains ("Snare & Toms"));
    EXPECT_EQ (f.browser->getCurrentTab(), "All");
    // On All with both sources shown, every remaining row is listed.
    EXPECT_EQ (f.browser->visibleItems().size(), f.items.size());

    // Recent reads the list at every filtering.
    clickTab (2);
    // No rebuild follows, yet the next visibleItems already shows the new list, because the Recent
    // tab calls getRecent each time it filters.
    f.recent = { "F:Default" };
    EXPECT_EQ (names (f.browser->visibleItems()), juce::StringArray ({ "Default" }));
}

TEST (PresetBrowserModel, EmptyCallbacksGiveAnEmptyWorkingList)
{
    // An empty Callbacks struct gives no rows and only the four fixed tabs, with no Quick Start
    // because hasQuickStart defaults off. The browser must still lay out and answer keys without
    // crashing.
    PresetBrowser browser ({});
    browser.setSize (1180, 560);
    EXPECT_TRUE (browser.visibleItems().empty());
    EXPECT_EQ (browser.getTabs(), juce::StringArray ({ "All", "Favourites", "Recent", "User" }));
    // Return has nothing to load, so it is left unconsumed. Escape is not consumed either here,
    // whereas a browser with a close callback consumes it even over an empty list.
    EXPECT_FALSE (browser.keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
    EXPECT_FALSE (browser.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_FALSE (findButton (browser, "KEEP OPEN")->isVisible());
}
}  // namespace
