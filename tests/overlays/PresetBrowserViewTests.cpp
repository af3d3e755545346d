/*
 * Tests the preset browser as a 1180 × 560 component over numbered rows: the placement and
 * tooltips of its buttons, the footer buttons, the keyboard, the search box, hit testing, clicks,
 * wheel scrolling, hover tooltips, the opening scroll, row menus and painted pixels. ViewFixture
 * connects every callback to a counter or field, so each test only drives the component and reads
 * the fields back. The tests share fixed geometry: rows start at y 140, 40 px apart, with eight
 * shown. Tabs span x 28 to 238 from y 108, one every 31 px. The pixel tests paint into an image
 * over black and sample chosen points.
 */
#include "OverlayTestSupport.h"

#include "overlays/PresetBrowser.h"
#include "support/ScriptProbe.h"

#include <gtest/gtest.h>

namespace
{
using tola::PresetBrowser;
using Item = PresetBrowser::Item;
using namespace vesk::test;

/** A browser of 1180 × 560 over numbered rows, with a keep-open switch and counted loads and
    closes. */
struct ViewFixture
{
    // setKeepOpen is wired only when withKeepOpen is true, and the browser hides its KEEP OPEN
    // button without it. keepOpen is read on each call, so a test can flip the field directly.
    explicit ViewFixture (std::vector<Item> rows = numberedItems (20), juce::String current = {}, bool withKeepOpen = true)
        : items (std::move (rows)), currentKey (std::move (current))
    {
        PresetBrowser::Callbacks callbacks;
        callbacks.items = [this] { return items; };
        callbacks.chipLabel = "SPEED";
        callbacks.getFavourites = [this] { return favourites; };
        callbacks.setFavourites = [this] (const juce::StringArray& keys) { favourites = keys; };
        callbacks.currentKey = [this] { return currentKey; };
        callbacks.load = [this] (const Item& item) { loaded.add (item.name); };
        callbacks.close = [this] { ++closes; };
        callbacks.keepOpen = [this] { return keepOpen; };
        if (withKeepOpen)
            callbacks.setKeepOpen = [this] (bool on) { keepOpen = on; };
        browser = std::make_unique<PresetBrowser> (std::move (callbacks));
        browser->setSize (1180, 560);
    }

    // Finds the first TextEditor among the browser's children. It throws rather than returning a
    // null reference, so a missing box fails the test cleanly.
    juce::TextEditor& searchBox()
    {
        for (auto* child : browser->getChildren())
            if (auto* box = dynamic_cast<juce::TextEditor*> (child))
                return *box;
        throw std::logic_error ("no search box");
    }

    // The wheel event is sent at (600, 200), inside the row list. Negative deltaY scrolls down,
    // and each event moves exactly one row whatever its size.
    void wheel (float deltaY, float deltaX = 0.0f)
    {
        juce::MouseWheelDetails details {};
        details.deltaX = deltaX;
        details.deltaY = deltaY;
        browser->mouseWheelMove (mouseAt (*browser, { 600.0f, 200.0f }), details);
    }

    std::vector<Item> items;
    juce::String currentKey;
    juce::StringArray favourites, loaded;
    int closes = 0;
    bool keepOpen = false;
    std::unique_ptr<PresetBrowser> browser;
};

// Aims 10 px into the given screen row. The default x 600 lies in the row body, clear of the star
// cell at the left of the row.
juce::Point<float> rowPoint (int screenRow, float x = 600.0f) { return { x, 140.0f + 40.0f * screenRow + 10.0f }; }

//==============================================================================
TEST (PresetBrowserView, KeysAndSearchBoxSitWhereTheLayoutPutsThem)
{
    ViewFixture f;
    // Eight rows of 40 px fill y 140 to 460, which is the 320 px list height used by the thumb
    // test below.
    EXPECT_EQ (f.browser->rowsShown(), 8);
    EXPECT_EQ (f.searchBox().getBounds(), juce::Rectangle<int> (28, 58, 916, 34));

    const std::pair<const char*, juce::Rectangle<int>> keys[] = {
        { "FACTORY", { 960, 58, 92, 34 } },      { "USER", { 1060, 58, 92, 34 } },    { "LOAD", { 1042, 510, 110, 36 } },
        { "SAVE AS...", { 908, 510, 124, 36 } }, { "DELETE", { 798, 510, 100, 36 } }, { "KEEP OPEN", { 664, 510, 124, 36 } },
    };

    for (const auto& [text, bounds] : keys)
    {
        auto* key = findButton (*f.browser, text);
        ASSERT_NE (key, nullptr) << text;
        EXPECT_EQ (key->getBounds(), bounds) << text;
        EXPECT_TRUE (key->isVisible()) << text;
    }

    EXPECT_TRUE (dynamic_cast<tola::GlassButton*> (findButton (*f.browser, "LOAD"))->primary);
    // A temporary fixture built without setKeepOpen keeps the KEEP OPEN button but hides it.
    EXPECT_FALSE (findButton (*ViewFixture (numberedItems (3), {}, false).browser, "KEEP OPEN")->isVisible());
}

TEST (PresetBrowserView, KeyTooltipsAreTheProductTexts)
{
    ViewFixture f;
    const std::pair<const char*, const char*> tips[] = {
        { "KEEP OPEN", "KEEP OPEN \xc2\xb7 On: a click loads the preset and the list stays open, the arrow keys load as you go. "
                       "Off: a click loads it and closes the list." },
        { "FACTORY", "FACTORY \xc2\xb7 Show the factory presets." },
        { "USER", "USER \xc2\xb7 Show your own presets." },
        { "DELETE", "DELETE \xc2\xb7 Move the selected user preset to the recycle bin." },
        { "SAVE AS...", "SAVE AS \xc2\xb7 Save the current settings as a new user preset." },
        { "LOAD", "LOAD \xc2\xb7 Load the selected preset and close the list." },
    };

    // The expected texts are UTF-8 literals, so they go through fromUTF8 before the comparison.
    for (const auto& [text, tip] : tips)
        EXPECT_EQ (findButton (*f.browser, text)->getTooltip(), juce::String::fromUTF8 (tip)) << text;
}

TEST (PresetBrowserView, FooterKeysLoadSaveAndSwitchKeepOpen)
{
    ViewFixture f (numberedItems (5), "F:Preset 03");
    auto* keepOpenKey = dynamic_cast<tola::GlassButton*> (findButton (*f.browser, "KEEP OPEN"));
    EXPECT_FALSE (keepOpenKey->on);

    // A triggered click arrives as a message, so a pump must follow before the state is checked.
    keepOpenKey->triggerClick();
    pumpMessages();
    EXPECT_TRUE (f.keepOpen);
    EXPECT_TRUE (keepOpenKey->on);
    keepOpenKey->triggerClick();
    pumpMessages();
    EXPECT_FALSE (f.keepOpen);
    EXPECT_FALSE (keepOpenKey->on);

    // LOAD loads the selection and closes, whatever keep-open says.
    f.keepOpen = true;
    findButton (*f.browser, "LOAD")->triggerClick();
    pumpMessages();
    EXPECT_EQ (f.loaded, juce::StringArray ({ "Preset 03" }));
    EXPECT_EQ (f.closes, 1);

    // The key starts as the setting is.
    auto callbacksOn = PresetBrowser::Callbacks {};
    // The button's initial on state is read from keepOpen() when the browser is built.
    callbacksOn.keepOpen = [] { return true; };
    callbacksOn.setKeepOpen = [] (bool) {};
    int saves = 0;
    callbacksOn.saveAs = [&saves] { ++saves; };
    PresetBrowser browser (std::move (callbacksOn));
    EXPECT_TRUE (dynamic_cast<tola::GlassButton*> (findButton (browser, "KEEP OPEN"))->on);
    findButton (browser, "SAVE AS...")->triggerClick();
    pumpMessages();
    EXPECT_EQ (saves, 1);
}

TEST (PresetBrowserView, KeyboardNavigation)
{
    using KP = juce::KeyPress;
    const auto shift = juce::ModifierKeys::shiftModifier, ctrl = juce::ModifierKeys::ctrlModifier;

    // Each case sets the selection, keep-open and one key. It then gives whether the key was
    // consumed and the selection, loads, closes and scroll that result.
    struct Case
    {
        const char* what;
        const char* selectedBefore;  // "" for none
        bool keepOpen;
        KP key;
        bool consumed;
        const char* selectedAfter;
        const char* loads;  // names loaded, joined with ","
        int closes;
        int scrollAfter;
    };

    const Case cases[] = {
        { "Down with nothing selected picks the first row and, kept open, loads it", "", true, KP (KP::downKey), true,
          "Preset 00", "Preset 00", 0, 0 },
        { "Up with nothing selected picks the first row too", "", false, KP (KP::upKey), true, "Preset 00", "", 0, 0 },
        { "Up on the first row selects it again and loads it again", "Preset 00", true, KP (KP::upKey), true, "Preset 00",
          "Preset 00", 0, 0 },
        { "Down on the last row stays there", "Preset 19", false, KP (KP::downKey), true, "Preset 19", "", 0, 12 },
        { "Down past the last shown row scrolls by one", "Preset 07", false, KP (KP::downKey), true, "Preset 08", "", 0, 1 },
        { "Return loads and closes, kept open or not", "Preset 03", true, KP (KP::returnKey), true, "Preset 03", "Preset 03", 1,
          0 },
        { "Escape closes", "Preset 03", false, KP (KP::escapeKey), true, "Preset 03", "", 1, 0 },
        { "Shift+Escape is not ours", "Preset 03", false, KP (KP::escapeKey, shift, 0), false, "Preset 03", "", 0, 0 },
        { "Shift+Down is not ours", "Preset 03", true, KP (KP::downKey, shift, 0), false, "Preset 03", "", 0, 0 },
        { "Ctrl+Return is not ours", "Preset 03", false, KP (KP::returnKey, ctrl, 0), false, "Preset 03", "", 0, 0 },
        { "Page Down is not ours", "Preset 03", false, KP (KP::pageDownKey), false, "Preset 03", "", 0, 0 },
        { "Page Up is not ours", "Preset 03", false, KP (KP::pageUpKey), false, "Preset 03", "", 0, 0 },
        { "Home is not ours", "Preset 03", false, KP (KP::homeKey), false, "Preset 03", "", 0, 0 },
        { "End is not ours", "Preset 03", false, KP (KP::endKey), false, "Preset 03", "", 0, 0 },
    };

    for (const auto& c : cases)
    {
        const juce::String before (c.selectedBefore);
        // An empty name means no current key, so the browser opens with nothing selected.
        ViewFixture f (numberedItems (20), before.isEmpty() ? juce::String() : "F:" + before);
        f.keepOpen = c.keepOpen;

        // The list opens scrolled around the selection, so twenty upward wheel events bring it
        // back to scroll 0 before each key. For example, "Preset 19" opens at scroll 12.
        for (int i = 0; i < 20; ++i)
            f.wheel (1.0f);  // back to the top: the list opened around the selection

        EXPECT_EQ (f.browser->keyPressed (c.key), c.consumed) << c.what;
        EXPECT_EQ (f.browser->getSelectedKey(), "F:" + juce::String (c.selectedAfter)) << c.what;
        EXPECT_EQ (f.loaded.joinIntoString (","), c.loads) << c.what;
        EXPECT_EQ (f.closes, c.closes) << c.what;
        // For "Preset 19", Down keeps the last row, and bringing it into view gives 20 − 8 = 12.
        // For "Preset 07", which sits on screen row 7, Down to row 8 scrolls by one.
        EXPECT_EQ (f.browser->getScroll(), c.scrollAfter) << c.what;
    }
}

TEST (PresetBrowserView, TypingIntoTheSearchFiltersAndScrollsToTheTop)
{
    ViewFixture f;
    f.wheel (-1.0f);
    f.wheel (-1.0f);
    ASSERT_EQ (f.browser->getScroll(), 2);

    // Sends one key press per character, as typing does. The pump then delivers the text-change
    // message to the browser.
    for (auto c : juce::String ("#about 1"))
        f.searchBox().keyPressed (juce::KeyPress (0, {}, c));
    pumpMessages();

    EXPECT_EQ (f.searchBox().getText(), "#about 1");
    // "#about 1" loses its hash and matches the descriptions "About 01" and "About 10" to "About
    // 19". Any new search resets the scroll to 0.
    EXPECT_EQ (f.browser->getScroll(), 0);
    EXPECT_EQ (f.browser->visibleItems().size(), 11u);  // "Preset 01", "Preset 10".."Preset 19"

    // Nothing matches: Return is not consumed and nothing closes.
    f.searchBox().setText ("zzz", true);
    pumpMessages();
    EXPECT_TRUE (f.browser->visibleItems().empty());
    // With no rows there is nothing to load, so Return is left unconsumed. Escape still closes.
    EXPECT_FALSE (f.browser->keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
    EXPECT_EQ (f.closes, 0);
    EXPECT_TRUE (f.browser->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
}

TEST (PresetBrowserView, ASearchLeavesTheSelectionAndReturnLoadsTheFirstRowShown)
{
    using KP = juce::KeyPress;

    struct Case
    {
        const char* what;
        const char* search;
        bool keepOpen;
        std::vector<KP> keys;
        const char* selectedAfter;
        const char* loads;
        int closes;
        bool loadKeyEnabled;  // LOAD does what Return does
    };

    // The list opens on "Preset 05"; "1" shows Preset 01 and 10 to 19, "0" shows 00 to 09 and 10.
    const Case cases[] = {
        { "Return loads the first row shown and closes", "1", false, { KP (KP::returnKey) }, "Preset 01", "Preset 01", 1, true },
        { "Down selects the first row shown",
          "1",
          false,
          { KP (KP::downKey), KP (KP::returnKey) },
          "Preset 01",
          "Preset 01",
          1,
          true },
        { "Up selects the first row shown too",
          "1",
          false,
          { KP (KP::upKey), KP (KP::returnKey) },
          "Preset 01",
          "Preset 01",
          1,
          true },
        { "a second Down moves to the second row shown",
          "1",
          false,
          { KP (KP::downKey), KP (KP::downKey), KP (KP::returnKey) },
          "Preset 10",
          "Preset 10",
          1,
          true },
        { "kept open, Down loads the first row shown", "1", true, { KP (KP::downKey) }, "Preset 01", "Preset 01", 0, true },
        { "a search that shows the selection keeps it", "0", false, { KP (KP::returnKey) }, "Preset 05", "Preset 05", 1, true },
        { "a search with no rows keeps the selection, and Return and LOAD do nothing",
          "zzz",
          false,
          { KP (KP::returnKey) },
          "Preset 05",
          "",
          0,
          false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ViewFixture f (numberedItems (20), "F:Preset 05");
        f.keepOpen = c.keepOpen;
        // The search hides "Preset 05" except in the "0" case, whose rows 00 to 09 and 10 still
        // include it. A hidden selection stays selected, but Return, LOAD and the first Up or Down
        // act on the first row shown.
        f.searchBox().setText (c.search, true);
        pumpMessages();
        EXPECT_EQ (f.browser->getSelectedKey(), "F:Preset 05") << "typing moved the selection";
        // LOAD is enabled exactly when Return would load something.
        EXPECT_EQ (findButton (*f.browser, "LOAD")->isEnabled(), c.loadKeyEnabled);

        for (const auto& key : c.keys)
            f.browser->keyPressed (key);

        EXPECT_EQ (f.browser->getSelectedKey(), "F:" + juce::String (c.selectedAfter));
        EXPECT_EQ (f.loaded.joinIntoString (","), c.loads);
        EXPECT_EQ (f.closes, c.closes);
    }

    {
        SCOPED_TRACE ("LOAD loads the first row shown, as Return does");
        ViewFixture f (numberedItems (20), "F:Preset 05");
        f.searchBox().setText ("1", true);
        pumpMessages();
        findButton (*f.browser, "LOAD")->triggerClick();
        pumpMessages();
        EXPECT_EQ (f.loaded.joinIntoString (","), "Preset 01");
        EXPECT_EQ (f.closes, 1);
    }

    {
        SCOPED_TRACE ("a key that comes before the search box tells of its new text");
        ViewFixture f (numberedItems (20), "F:Preset 05");
        // The change notification is still waiting in the queue. Return must act on the box's
        // current text, so it loads "Preset 01" before the pump.
        f.searchBox().setText ("1", true);  // its listeners hear of it later
        EXPECT_TRUE (f.browser->keyPressed (KP (KP::returnKey)));
        EXPECT_EQ (f.loaded.joinIntoString (","), "Preset 01");
        pumpMessages();
    }

    {
        SCOPED_TRACE ("a tab that hides the selection while searching leaves it too");
        std::vector<Item> rows = numberedItems (5);
        // Only hasQuickStart is unset and only "Kick" comes from the rows, so the tabs are All,
        // Favourites, Recent, Kick and User, and User is tab 4.
        rows[3].source = 1;  // "Preset 03" and "Preset 04" are user presets
        rows[4].source = 1;
        ViewFixture f (rows, "F:Preset 01");
        f.searchBox().setText ("Preset", true);
        pumpMessages();

        f.browser->mouseDown (mouseAt (*f.browser, { 40.0f, 108.0f + 31.0f * 4 + 4.0f }));  // the User tab
        ASSERT_EQ (f.browser->getCurrentTab(), "User");
        // Changing the tab hides the selected factory row but neither moves the selection nor
        // loads anything. Down then picks the first user row shown.
        EXPECT_EQ (f.browser->getSelectedKey(), "F:Preset 01");
        EXPECT_TRUE (f.loaded.isEmpty());

        EXPECT_TRUE (f.browser->keyPressed (KP (KP::downKey)));
        EXPECT_EQ (f.browser->getSelectedKey(), "U:Preset 03");
    }
}

TEST (PresetBrowserView, HitAreasOfRowsAndTabs)
{
    ViewFixture f (numberedItems (5));

    // Row cells span x 262 up to 1142 and y 140 + 40 · i up to 38 px down. For example, y 177.9 is
    // row 0, y 178.5 falls in the 2 px gap, and y 180 is row 1.
    const std::pair<juce::Point<float>, int> rows[] = {
        { { 262.0f, 140.0f }, 0 }, { { 261.9f, 150.0f }, -1 }, { { 1141.9f, 150.0f }, 0 }, { { 1142.0f, 150.0f }, -1 },
        { { 300.0f, 177.9f }, 0 }, { { 300.0f, 178.5f }, -1 }, { { 300.0f, 180.0f }, 1 },  { { 300.0f, 139.9f }, -1 },
        { { 300.0f, 300.0f }, 4 }, { { 300.0f, 340.0f }, -1 },  // only five rows
    };

    for (const auto& [point, expected] : rows)
        EXPECT_EQ (f.browser->rowAt (point), expected) << point.toString();

    // Tab cells span x 28 up to 238. y 136.9 is still tab 0, y 137.5 falls in the gap and y 139 is
    // tab 1. With five tabs, index 5 hits nothing.
    const std::pair<juce::Point<float>, int> tabs[] = {
        { { 28.0f, 108.0f }, 0 },
        { { 237.9f, 136.9f }, 0 },
        { { 238.0f, 110.0f }, -1 },
        { { 27.9f, 110.0f }, -1 },
        { { 30.0f, 137.5f }, -1 },
        { { 30.0f, 139.0f }, 1 },
        { { 30.0f, 108.0f + 31.0f * 4 }, 4 },
        { { 30.0f, 108.0f + 31.0f * 5 }, -1 },
    };

    for (const auto& [point, expected] : tabs)
        EXPECT_EQ (f.browser->tabAt (point), expected) << point.toString();  // tabs: All, Favourites, Recent, Kick, User

    // Scrolled by two, the top screen row is visible row 2.
    ViewFixture g;
    // The comma only sequences two wheel events; the top screen row then shows visible row 2.
    g.wheel (-1.0f), g.wheel (-1.0f);
    EXPECT_EQ (g.browser->rowAt (rowPoint (0)), 2);
}

TEST (PresetBrowserView, ClicksOnRowsStarsAndTabs)
{
    {
        ViewFixture f;  // keep-open off: a click loads and closes
        f.browser->mouseDown (mouseAt (*f.browser, rowPoint (2)));
        EXPECT_EQ (f.browser->getSelectedKey(), "F:Preset 02");
        EXPECT_EQ (f.loaded, juce::StringArray ({ "Preset 02" }));
        EXPECT_EQ (f.closes, 1);
        // With keep-open off, the first click has already loaded and closed, so the double click
        // must not close a second time.
        f.browser->mouseDoubleClick (mouseAt (*f.browser, rowPoint (2), {}, 2));
        EXPECT_EQ (f.closes, 1);  // the first click already closed
    }
    {
        ViewFixture f;  // keep-open on: a click loads, a double click closes
        f.keepOpen = true;
        f.browser->mouseDown (mouseAt (*f.browser, rowPoint (2)));
        EXPECT_EQ (f.loaded, juce::StringArray ({ "Preset 02" }));
        EXPECT_EQ (f.closes, 0);
        // At x 270 the double click lands in the star cell, which never closes the list.
        f.browser->mouseDoubleClick (mouseAt (*f.browser, rowPoint (2, 270.0f), {}, 2));  // on the star: nothing
        EXPECT_EQ (f.closes, 0);
        f.browser->mouseDoubleClick (mouseAt (*f.browser, rowPoint (2), {}, 2));
        EXPECT_EQ (f.closes, 1);
    }
    {
        ViewFixture f;  // the star toggles the favourite and loads nothing
        // x 295 is the last column of the star cell and x 296 the first of the row body, so the
        // boundary is exact. A star click selects nothing.
        f.browser->mouseDown (mouseAt (*f.browser, rowPoint (1, 295.0f)));
        EXPECT_EQ (f.favourites, juce::StringArray ({ "F:Preset 01" }));
        EXPECT_TRUE (f.loaded.isEmpty());
        EXPECT_TRUE (f.browser->getSelectedKey().isEmpty());
        f.browser->mouseDown (mouseAt (*f.browser, rowPoint (1, 296.0f)));  // just right of the star cell: a row click
        EXPECT_EQ (f.loaded, juce::StringArray ({ "Preset 01" }));
    }
    {
        ViewFixture f;  // a tab click keeps the search text and goes to the top
        // sendNotification is false, so the browser only picks up the text when the tab click
        // filters the list again.
        f.searchBox().setText ("Preset", false);
        f.wheel (-1.0f);
        f.browser->mouseDown (mouseAt (*f.browser, { 40.0f, 108.0f + 31.0f + 4.0f }));
        EXPECT_EQ (f.browser->getCurrentTab(), "Favourites");
        EXPECT_EQ (f.browser->getScroll(), 0);
        EXPECT_EQ (f.searchBox().getText(), "Preset");
        EXPECT_TRUE (f.loaded.isEmpty());
    }
}

TEST (PresetBrowserView, WheelScrollsOneRowAndKeepsTheHoveredScreenRow)
{
    ViewFixture f;  // 20 rows, 8 shown: scroll 0 .. 12
    f.browser->mouseMove (mouseAt (*f.browser, rowPoint (3)));
    ASSERT_EQ (f.browser->getHoverRow(), 3);

    // Even a 0.2 wheel step scrolls one row. The hover stays on screen row 3, which now shows item
    // 1 + 3 = 4, so its tooltip reads "About 04".
    f.wheel (-0.2f);
    EXPECT_EQ (f.browser->getScroll(), 1);
    EXPECT_EQ (f.browser->getHoverRow(), 3);
    EXPECT_EQ (f.browser->getTooltip(), "About 04");

    for (int i = 0; i < 30; ++i)
        f.wheel (-1.0f);
    // The scroll clamps at 20 rows − 8 shown = 12.
    EXPECT_EQ (f.browser->getScroll(), 12);

    f.wheel (0.0f, 1.0f);  // a purely horizontal wheel scrolls up
    EXPECT_EQ (f.browser->getScroll(), 11);

    for (int i = 0; i < 30; ++i)
        f.wheel (1.0f);
    EXPECT_EQ (f.browser->getScroll(), 0);

    ViewFixture few (numberedItems (3));
    // Three rows fit within the eight shown, so the list cannot scroll at all.
    few.wheel (-1.0f);
    EXPECT_EQ (few.browser->getScroll(), 0);
}

TEST (PresetBrowserView, TooltipIsTheHoveredRowsDescription)
{
    ViewFixture f;
    // Before any hover the tooltip is empty. Hovering a tab, or leaving the component, clears it
    // again.
    EXPECT_EQ (f.browser->getTooltip(), "");
    f.browser->mouseMove (mouseAt (*f.browser, rowPoint (5)));
    EXPECT_EQ (f.browser->getTooltip(), "About 05");
    f.browser->mouseMove (mouseAt (*f.browser, { 40.0f, 112.0f }));  // over a tab
    EXPECT_EQ (f.browser->getHoverTab(), 0);
    EXPECT_EQ (f.browser->getTooltip(), "");
    f.browser->mouseMove (mouseAt (*f.browser, rowPoint (1)));
    f.browser->mouseExit (mouseAt (*f.browser, { -5.0f, -5.0f }));
    EXPECT_EQ (f.browser->getHoverRow(), -1);
    EXPECT_EQ (f.browser->getTooltip(), "");
}

TEST (PresetBrowserView, OpensWithTheSelectionThirdFromTheTop)
{
    // The opening scroll is the selected index − 2, clamped to 0 up to 67 − 8 = 59. So 29 gives
    // 27, 65 gives 63 clamped to 59, and 01 gives −1 clamped to 0. An unknown or empty key gives
    // 0.
    const std::pair<const char*, int> cases[] = {
        { "F:Preset 29", 27 }, { "F:Preset 65", 59 }, { "F:Preset 01", 0 }, { "F:Missing", 0 }, { "", 0 },
    };

    for (const auto& [key, scroll] : cases)
        EXPECT_EQ (ViewFixture (numberedItems (67), key).browser->getScroll(), scroll) << key;
}

TEST (PresetBrowserView, RowMenuOffersWhatTheRowAndTheCallbacksAllow)
{
    // Renders the menu as text: "--" for a separator and "[name]" for a section header, so the
    // whole menu structure compares as one list.
    auto texts = [] (const juce::PopupMenu& menu)
    {
        juce::StringArray result;
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        {
            const auto& item = it.getItem();
            result.add (item.isSeparator ? juce::String ("--") : item.isSectionHeader ? "[" + item.text + "]" : item.text);
        }
        return result;
    };

    auto items = sampleItems();
    auto byName = [&items] (const char* name)
    { return *std::find_if (items.begin(), items.end(), [name] (const Item& i) { return i.name == name; }); };

    PresetBrowser::Callbacks full;
    full.items = [items] { return items; };
    // "My Kick" is already a favourite, so its menu offers removal where the other rows offer "Add
    // to favourites".
    full.getFavourites = [] { return juce::StringArray { "U:My Kick" }; };
    full.editMeta = [] (const Item&) {};
    full.reveal = [] (const Item&) {};
    int hides = 0;
    full.setHidden = [&hides] (const Item&, bool) { ++hides; };
    juce::StringArray loads;
    full.load = [&loads] (const Item& item) { loads.add (item.name); };
    int closes = 0;
    full.close = [&closes] { ++closes; };
    PresetBrowser browser (full);

    // A user row offers the callback-backed entries only when their callbacks are set. A factory
    // row gets Hide or Unhide according to its hidden flag, and the Init row "Default" gets no
    // entries after the favourite toggle.
    EXPECT_EQ (texts (browser.rowMenu (byName ("My Kick"))),
               juce::StringArray ({ "[My Kick]", "Load", "Remove from favourites", "--", "Edit category / tags...", "Rename...",
                                    "Delete...", "Show in folder" }));
    EXPECT_EQ (texts (browser.rowMenu (byName ("Kick Soft"))),
               juce::StringArray ({ "[Kick Soft]", "Load", "Add to favourites", "--", "Hide" }));
    EXPECT_EQ (texts (browser.rowMenu (byName ("Odd One"))),
               juce::StringArray ({ "[Odd One]", "Load", "Add to favourites", "--", "Unhide" }));
    EXPECT_EQ (texts (browser.rowMenu (byName ("Default"))), juce::StringArray ({ "[Default]", "Load", "Add to favourites" }));

    PresetBrowser bare (PresetBrowser::Callbacks {});
    // Even with no callbacks, a user row keeps Rename and Delete, while a factory row loses
    // everything after the favourite toggle.
    EXPECT_EQ (texts (bare.rowMenu (byName ("My Kick"))),
               juce::StringArray ({ "[My Kick]", "Load", "Add to favourites", "--", "Rename...", "Delete..." }));
    EXPECT_EQ (texts (bare.rowMenu (byName ("Kick Soft"))), juce::StringArray ({ "[Kick Soft]", "Load", "Add to favourites" }));

    // "Load" loads and keeps the list open; "Hide" rebuilds.
    auto runItem = [] (const juce::PopupMenu& menu, const char* text)
    {
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            if (it.getItem().text == text && it.getItem().action)
                it.getItem().action();
    };
    // The menu's Load loads the row but does not close, even with a close callback set.
    runItem (browser.rowMenu (byName ("Kick Soft")), "Load");
    EXPECT_EQ (loads, juce::StringArray ({ "Kick Soft" }));
    EXPECT_EQ (closes, 0);
    runItem (browser.rowMenu (byName ("Kick Soft")), "Hide");
    EXPECT_EQ (hides, 1);

    // An action outliving its browser does nothing.
    auto menu = std::make_unique<PresetBrowser> (full)->rowMenu (byName ("Kick Soft"));
    runItem (menu, "Load");
    EXPECT_EQ (loads.size(), 1);
}

TEST (PresetBrowserView, RightClickSelectsAndOpensTheMenuWithoutLoading)
{
    if (! haveDisplay())
        GTEST_SKIP() << "no display";

    ViewFixture f;
    // A right-button press selects the row but neither loads nor closes; it opens a popup menu
    // instead.
    f.browser->mouseDown (mouseAt (*f.browser, rowPoint (4), juce::ModifierKeys::rightButtonModifier));
    EXPECT_EQ (f.browser->getSelectedKey(), "F:Preset 04");
    EXPECT_TRUE (f.loaded.isEmpty());
    EXPECT_EQ (f.closes, 0);
    // dismissAllActiveMenus returns true only if a menu was open. The pump afterwards lets the
    // dismissal finish before the test ends.
    EXPECT_TRUE (juce::PopupMenu::dismissAllActiveMenus());  // a menu was open
    pumpMessages();
}

//==============================================================================
// Pixels where pixels are the behaviour.

juce::Image snapshot (PresetBrowser& browser)
{
    // Cleared to black before painting, so any area the browser leaves unpainted has a known dark
    // value.
    juce::Image image (juce::Image::RGB, browser.getWidth(), browser.getHeight(), true);
    juce::Graphics g (image);
    g.fillAll (juce::Colours::black);
    browser.paintEntireComponent (g, false);
    return image;
}

TEST (PresetBrowserView, PaintsSelectionStarsAndScrollThumb)
{
    // Opening on "Preset 01" gives scroll 0 over 67 rows, which puts the thumb at the top of the
    // track.
    ViewFixture f (numberedItems (67), "F:Preset 01");
    f.browser->setColour (tola::glassAccentColourId, juce::Colour (0xFFF0B04A));
    f.favourites = { "F:Preset 00" };
    f.browser->rebuild();
    const auto image = snapshot (*f.browser);

    // Thumb: 320 · 8 / 67 ≈ 38.2 px from y 140 at x 1148..1151.
    EXPECT_GT (image.getPixelAt (1149, 160).getBrightness(), image.getPixelAt (1149, 185).getBrightness() + 0.05f);
    EXPECT_GT (image.getPixelAt (1149, 176).getBrightness(), image.getPixelAt (1149, 181).getBrightness() + 0.05f);

    // The selected row is tinted with the accent (red over blue), the others are not.
    const auto selected = image.getPixelAt (700, 190), plain = image.getPixelAt (700, 230);
    EXPECT_GT (selected.getRed() - selected.getBlue(), 25);
    EXPECT_LT (std::abs (plain.getRed() - plain.getBlue()), 15);

    // The favourite's star is filled at its centre with the accent; the others are hollow.
    const auto filled = image.getPixelAt (279, 159), hollow = image.getPixelAt (279, 239);
    EXPECT_GT (filled.getRed(), 180);
    EXPECT_LT (hollow.getRed(), 80);
}

TEST (PresetBrowserView, ChipsSitInTheirColumnAsWideAsTheirText)
{
    auto items = numberedItems (3);
    items[0].chip = "FAST";
    items[1].chip = "";  // no chip at all

    auto paintWith = [&items] (const juce::String& chipLabel)
    {
        PresetBrowser::Callbacks callbacks;
        callbacks.items = [items] { return items; };
        callbacks.chipLabel = chipLabel;
        // Both chip colours are pure green so that a chip is the only strongly green ink in the
        // row.
        callbacks.chipLook = [] (const Item&) {
            return PresetBrowser::ChipLook { juce::Colour (0xFF00FF00), juce::Colour (0xFF00FF00) };
        };
        PresetBrowser browser (std::move (callbacks));
        browser.setSize (1180, 560);
        return snapshot (browser);
    };

    auto isChip = [] (juce::Colour c) { return c.getGreen() > 200 && c.getRed() < 60 && c.getBlue() < 60; };

    // Chip column x = 296 + 846 · (0.34 + 0.18); the chip is 20 high from row top + 9.
    const int chipX = static_cast<int> (296.0f + 846.0f * 0.52f);
    const auto withChips = paintWith ("SPEED");
    // The chip spans y 149 to 169 in row 0, so y 152 is inside it and y 145 lies above it.
    EXPECT_TRUE (isChip (withChips.getPixelAt (chipX + 2, 140 + 9 + 3)));
    EXPECT_FALSE (isChip (withChips.getPixelAt (chipX + 2, 140 + 5)));      // above it
    EXPECT_FALSE (isChip (withChips.getPixelAt (chipX + 100, 140 + 19)));   // "FAST" + 14 px is narrower
    EXPECT_FALSE (isChip (withChips.getPixelAt (chipX + 2, 180 + 9 + 3)));  // the row without a chip

    // With an empty chip label there is no chip column, so no green may appear anywhere along row
    // 0's middle, from x 262 up to 1142.
    const auto withoutColumn = paintWith ({});
    for (int x = 262; x < 1142; x += 4)
        ASSERT_FALSE (isChip (withoutColumn.getPixelAt (x, 140 + 19))) << x;
}

TEST (PresetBrowserView, ALongNameOrCategoryEndsItsEllipsisShortOfTheNextColumn)
{
    // Row 0 of a list without selection or hover: its text is the only bright ink on the dark
    // row, and a chip (in pure green) is the only green.
    auto paintRow = [] (const juce::String& name, const juce::String& category, const juce::String& chipLabel)
    {
        auto items = numberedItems (1);
        items[0].name = name;
        items[0].category = category;
        items[0].chip = "FAST";
        items[0].summary = "Att +6.0 dB";
        PresetBrowser::Callbacks callbacks;
        callbacks.items = [items] { return items; };
        callbacks.chipLabel = chipLabel;
        callbacks.chipLook = [] (const Item&) {
            return PresetBrowser::ChipLook { juce::Colour (0xFF00FF00), juce::Colour (0xFF00FF00) };
        };
        PresetBrowser browser (std::move (callbacks));
        browser.setSize (1180, 560);
        return snapshot (browser);
    };

    // Scans row 0 from y 141 up to 177 and counts a column as inked if any pixel there is bright
    // or strongly green.
    auto inkAt = [] (const juce::Image& image, int x)
    {
        for (int y = 141; y < 177; ++y)
            if (const auto c = image.getPixelAt (x, y); c.getBrightness() > 0.45f || c.getGreen() > 200)
                return true;
        return false;
    };

    // Far too wide for any column, so the text must be cut short with an ellipsis.
    const juce::String longText ("Wide Wide Wide Wide Wide Wide Wide Wide Wide Wide Wide Wide Wide");

    struct Case
    {
        const char* what;
        juce::String name, category, chipLabel;
        float nextColumn;  // x where the next column's text or chip starts
    };

    // Columns with a chip: category at 296 + 846 · 0.34, chip at 296 + 846 · 0.52; without one,
    // category at 296 + 846 · 0.40 and settings at 296 + 846 · 0.60.
    const Case cases[] = {
        { "a long name before its category", longText, "Kick", "SPEED", 296.0f + 846.0f * 0.34f },
        { "a long category before its chip", "Kick In", longText, "SPEED", 296.0f + 846.0f * 0.52f },
        { "a long name without a chip column", longText, "Kick", {}, 296.0f + 846.0f * 0.40f },
        { "a long category before the settings", "Kick In", longText, {}, 296.0f + 846.0f * 0.60f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto image = paintRow (c.name, c.category, c.chipLabel);
        // The boundaries truncate to 583, 735, 634 and 803.
        const int boundary = static_cast<int> (c.nextColumn);

        int lastInk = -1, firstNext = -1;
        // Finds the rightmost ink in the 40 px before the boundary. The ASSERT then requires it
        // within 30 px, so the ellipsis really runs up towards the column.
        for (int x = boundary - 40; x < boundary; ++x)
            if (inkAt (image, x))
                lastInk = x;
        // Finds the first ink at or after the boundary, where the next column's text or chip
        // begins.
        for (int x = boundary; x < boundary + 40 && firstNext < 0; ++x)
            if (inkAt (image, x))
                firstNext = x;

        ASSERT_GE (lastInk, boundary - 30) << "the ellipsis ends far before the column";
        ASSERT_GE (firstNext, 0) << "nothing drawn in the next column";
        // 8 px of gap, and the glyphs' own side bearings.
        EXPECT_GE (firstNext - lastInk, 10) << "last ink at " << lastInk << ", next column's at " << firstNext;
    }
}

TEST (PresetBrowserView, NamesAndSearchTextInOtherScriptsDrawTheirGlyphs)
{
    // Row 0's name and the search box's text, drawn as names in other scripts, as the boxes
    // of a face without them, and empty (the search box holding a space, so no placeholder).
    auto paintWith = [] (const juce::String& name, const juce::String& search)
    {
        auto items = numberedItems (3);
        items[0].name = name;
        ViewFixture f (items);
        f.searchBox().setText (search, false);
        return snapshot (*f.browser);
    };

    // The name cell starts at x 300, is int(846 · 0.34 − 4) = 283 px wide and 38 px high, on row
    // 0.
    const juce::Rectangle<int> nameCell (300, 140, (int) (846.0f * 0.34f - 4.0f), 38);
    // The search box's area without its first 32 px.
    const juce::Rectangle<int> searchText (28 + 32, 58, 916 - 32, 34);
    const auto blank = paintWith ({}, " ");

    // Each script's name is painted three ways, as real text, as the boxes of a face without those
    // glyphs, and as blank. Each is compared in both the name cell and the search text area.
    for (const auto& [script, name] : scriptNames())
    {
        SCOPED_TRACE (script);
        const auto named = paintWith (name, name);
        const auto boxes = paintWith (missingGlyphsLike (name), missingGlyphsLike (name));
        expectRealGlyphs (named, boxes, blank, nameCell);
        expectRealGlyphs (named, boxes, blank, searchText);
    }
}
}  // namespace
