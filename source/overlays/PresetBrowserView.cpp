/*
 * Draws and drives the preset list overlay: a search box, tabs on the left with their counts, a
 * scrolling table of rows (star, name, category, optional chip, settings) and a footer with the
 * selected preset's description or the totals. Every host action (load, save as, delete, rename,
 * hide, keep open, close) goes through an optional function in callbacks, and each is checked
 * before it is called. Painting, hit testing and partial repaints share one row and tab geometry.
 * They all read the filtered list from visibleRows(), with scroll as the list position of the top
 * row on screen. The row menu and dialogs hold SafePointers, so an answer that arrives after the
 * browser has gone does nothing.
 */
#include "overlays/PresetBrowser.h"

#include "kit/Dialogs.h"
#include "kit/MenuShowing.h"
#include "kit/ThemeColours.h"
#include "kit/Typefaces.h"

#include <algorithm>

namespace tola
{
namespace
{
    // Where the rows and the tabs lie, for painting, hit testing and repaints alike: the list's
    // rows from x 262 to 38 short of the right edge, the tabs from x 28, 210 wide.
    constexpr float listLeft = 262.0f;
    constexpr float listRightMargin = 38.0f;
    constexpr float scrollBarRightMargin = 26.0f;  // the list with its scroll bar
    constexpr float listTop = 140.0f;              // first row's top
    // Rows are 38 tall on a 40 step, which leaves a 2 pixel gap; rowAt tests the same rectangles,
    // so a point in a gap hits no row.
    constexpr float rowStep = 40.0f;
    constexpr float rowHeight = 38.0f;
    constexpr float tabLeft = 28.0f;
    constexpr float tabWidth = 210.0f;
    constexpr float tabTop = 108.0f;
    // Tabs likewise are 29 tall on a 31 step: tab 2 spans y 170 to 199.
    constexpr float tabStep = 31.0f;
    constexpr float tabHeight = 29.0f;

    // A row's name and category stop this far short of the next column, so that an ellipsis never
    // runs into the text or chip beside it (the settings stop as far short of the row's end).
    constexpr float columnGap = 8.0f;

    // The alpha is a 0 to 255 byte, so 0xBF gives about 75% opacity and 0x80 about half.
    juce::Colour alphaByte (juce::Colour c, int alpha) { return c.withAlpha (static_cast<juce::uint8> (alpha)); }

    // True only when Shift, Ctrl and Alt are all up; the list's Up, Down, Return and Escape keys
    // act only then.
    bool isPlain (const juce::ModifierKeys& mods) { return ! (mods.isShiftDown() || mods.isCtrlDown() || mods.isAltDown()); }

    juce::String quoted (const juce::String& name) { return "\"" + name + "\""; }
}  // namespace

// The keep-open key is added hidden and shown only when the host supplies setKeepOpen. The
// selected key is read from the host before the closing rebuild(), so the first build and the
// first resize already know the current preset.
PresetBrowser::PresetBrowser (Callbacks callbacksToUse) : callbacks (std::move (callbacksToUse))
{
    const juce::String placeholder ("Search presets, tags, descriptions...");
    styleTextBox (searchBox, placeholder, true);
    searchBox.setFont (makeFont (1, 17.0f, 0.02f));
    // setFont only affects text typed afterwards; this restyles text already in the box.
    searchBox.applyFontToAllText (searchBox.getFont());
    searchBox.setTextToShowWhenEmpty (placeholder, alphaByte (theme::glassTextDim, 0xBF));
    searchBox.addListener (this);
    // searchKeys passes Up, Down and Return on to the browser while the box has focus; the
    // destructor removes it again.
    searchBox.addKeyListener (&searchKeys);
    addAndMakeVisible (searchBox);

    factoryKey.onClick = [this] { switchFactory(); };
    userKey.onClick = [this] { switchUser(); };
    deleteKey.onClick = [this]
    {
        // Only user presets (a source other than 0, the factory source) can be deleted; with no
        // selection the key does nothing.
        if (const auto item = selectedItem(); item.has_value() && item->source != 0)
            confirmRemove (*item);
    };
    saveAsKey.onClick = [this]
    {
        if (callbacks.saveAs)
            callbacks.saveAs();
    };
    loadKey.onClick = [this]
    {
        // Unlike a row click, Load closes the list even with keep-open on.
        loadShown();
        closeIfSet();
    };
    keepOpenKey.onClick = [this]
    {
        if (! callbacks.setKeepOpen)
            return;

        // The key's lit state is read back from isKeepOpen() after the change, so it shows what
        // the host holds rather than what was requested.
        callbacks.setKeepOpen (! isKeepOpen());
        keepOpenKey.on = isKeepOpen();
        keepOpenKey.repaint();
    };

    auto utf8 = [] (const char* text) { return juce::String::fromUTF8 (text); };
    factoryKey.setTooltip (utf8 ("FACTORY \xc2\xb7 Show the factory presets."));
    userKey.setTooltip (utf8 ("USER \xc2\xb7 Show your own presets."));
    deleteKey.setTooltip (utf8 ("DELETE \xc2\xb7 Move the selected user preset to the recycle bin."));
    saveAsKey.setTooltip (utf8 ("SAVE AS \xc2\xb7 Save the current settings as a new user preset."));
    loadKey.setTooltip (utf8 ("LOAD \xc2\xb7 Load the selected preset and close the list."));
    keepOpenKey.setTooltip (utf8 ("KEEP OPEN \xc2\xb7 On: a click loads the preset and the list stays open, the arrow "
                                  "keys load as you go. Off: a click loads it and closes the list."));

    // The keep-open key is left out here because its visibility depends on the callback.
    for (auto* key : { &factoryKey, &userKey, &deleteKey, &saveAsKey, &loadKey })
        addAndMakeVisible (key);

    addChildComponent (keepOpenKey);
    keepOpenKey.setVisible (static_cast<bool> (callbacks.setKeepOpen));
    keepOpenKey.on = isKeepOpen();

    setWantsKeyboardFocus (true);

    if (callbacks.currentKey)
        selectedKey = callbacks.currentKey();

    rebuild();
}

PresetBrowser::~PresetBrowser()
{
    searchBox.removeKeyListener (&searchKeys);
    searchBox.removeListener (this);
}

//==============================================================================
// Layout.

void PresetBrowser::resized()
{
    // Keys are placed from the edges inward. For example, at w = 900, User sits at x 780 and
    // Factory at 680. The search box runs from 28 to 664, 16 short of Factory. The footer keys
    // chain leftward from Load at w - 138.
    const int w = getWidth(), h = getHeight();

    userKey.setBounds (w - 120, 58, 92, 34);
    factoryKey.setBounds (userKey.getX() - 100, 58, 92, 34);
    searchBox.setBounds (28, 58, factoryKey.getX() - 44, 34);
    loadKey.setBounds (w - 138, h - 50, 110, 36);
    saveAsKey.setBounds (loadKey.getX() - 134, h - 50, 124, 36);
    deleteKey.setBounds (saveAsKey.getX() - 110, h - 50, 100, 36);
    keepOpenKey.setBounds (deleteKey.getX() - 134, h - 50, 124, 36);

    // The list opens with the current preset third from the top.
    if (! scrolledToSelection && h > 0)
    {
        // Set first, so the first pass that has a height scrolls to the selection once; later
        // resizes only clamp.
        scrolledToSelection = true;
        const auto& rows = visibleRows();

        for (size_t p = 0; p < rows.size(); ++p)
        {
            if (itemKeys[(size_t) rows[p]] == selectedKey)
            {
                // Puts the match on screen row 2; p = 10 gives scroll 8, while p of 0 or 1 gives a
                // negative value that goes through clampScroll below.
                scroll = static_cast<int> (p) - 2;
                break;
            }
        }
    }

    clampScroll();
}

float PresetBrowser::columnFraction (int column) const
{
    // Each set sums to 1. Without a chip label the chip column gets 0 and its share moves to the
    // others. With a chip and colW 600: name 204, category 108, chip 84, settings 204. column must
    // be 0 to 3.
    static constexpr float withChip[] = { 0.34f, 0.18f, 0.14f, 0.34f };
    static constexpr float withoutChip[] = { 0.40f, 0.20f, 0.0f, 0.40f };
    return (callbacks.chipLabel.isNotEmpty() ? withChip : withoutChip)[column];
}

juce::Rectangle<int> PresetBrowser::footerTextBox() const
{
    // At most 520 wide, and when the keep-open key shows, it ends 16 short of that key (44 less
    // its x, starting at 28).
    const int width = keepOpenKey.isVisible() ? juce::jmin (keepOpenKey.getX() - 44, 520) : 520;
    return { 28, getHeight() - 68, width, 68 };
}

// screenRow counts from the top row on screen, not from the list start; screen row 3 lies at y 140
// + 120 = 260. The width never goes below zero on a narrow component.
juce::Rectangle<float> PresetBrowser::rowArea (int screenRow) const
{
    const float width = juce::jmax (0.0f, static_cast<float> (getWidth()) - listLeft - listRightMargin);
    return { listLeft, listTop + rowStep * static_cast<float> (screenRow), width, rowHeight };
}

juce::Rectangle<float> PresetBrowser::tabArea (int tab)
{
    return { tabLeft, tabTop + tabStep * static_cast<float> (tab), tabWidth, tabHeight };
}

juce::Rectangle<float> PresetBrowser::starCell (int screenRow) const
{
    const auto row = rowArea (screenRow);
    // The leftmost 34 pixels of the row, or the whole row if it is narrower.
    return row.withWidth (juce::jmin (row.getWidth(), 34.0f));
}

int PresetBrowser::rowAt (juce::Point<float> position) const
{
    const int count = static_cast<int> (visibleRows().size());
    const int rows = rowsShown();

    // Returns a list position (scroll plus screen row), not a screen row; -1 for a gap, the tabs
    // or empty space below the last row.
    for (int r = 0; r < rows && scroll + r < count; ++r)
        if (rowArea (r).contains (position))
            return scroll + r;

    return -1;
}

int PresetBrowser::tabAt (juce::Point<float> position) const
{
    // -1 when the point is on no tab.
    for (int i = 0; i < tabs.size(); ++i)
        if (tabArea (i).contains (position))
            return i;

    return -1;
}

//==============================================================================
// Painting.

void PresetBrowser::paint (juce::Graphics& g)
{
    const float w = static_cast<float> (getWidth()), h = static_cast<float> (getHeight());
    const auto cream = theme::cream;

    // List panel.
    const juce::Rectangle<float> panel (18.0f, 98.0f, w - 36.0f, h - 168.0f);
    g.setColour (alphaByte (theme::glassFill, 0xC2));
    g.fillRoundedRectangle (panel, 8.0f);
    // A faint cream sheen that fades out over the panel's top 120 pixels.
    g.setGradientFill (juce::ColourGradient (alphaByte (cream, 0x0A), 0.0f, 98.0f, alphaByte (cream, 0), 0.0f, 218.0f, false));
    g.fillRoundedRectangle (panel, 8.0f);
    g.setColour (alphaByte (cream, 0x14));
    // The half-pixel offsets put the 1 pixel outline on pixel centres so it stays sharp.
    g.drawRoundedRectangle ({ 18.5f, 98.5f, w - 37.0f, h - 169.0f }, 8.0f, 1.0f);
    g.setColour (alphaByte (cream, 0x1A));
    g.fillRect (juce::Rectangle<float> (26.0f, 98.5f, w - 52.0f, 1.0f));

    // Title.
    g.setFont (makeFont (2, 16.0f, 0.3f));
    g.setColour (theme::glassTextDim);
    g.drawText ("PRESETS", juce::Rectangle<float> (28.0f, 22.0f, 300.0f, 22.0f), juce::Justification::centredLeft, false);

    // Search well and magnifier.
    const auto box = searchBox.getBounds().toFloat();
    glassPanel (g, box);
    {
        const float cx = box.getX() + 17.0f, cy = box.getY() + box.getHeight() / 2.0f - 1.0f;
        g.setColour (theme::glassTextMuted);
        g.drawEllipse (cx - 6.0f, cy - 6.0f, 12.0f, 12.0f, 1.6f);
        g.drawLine (cx + 4.3f, cy + 4.3f, cx + 8.5f, cy + 8.5f, 1.8f);
    }

    // Tabs with their counts (which ignore the search and the source switches).
    const auto recent = recentKeys();
    // counts is indexed by tab position, matching tabs.
    const auto& counts = tabCounts (recent);
    const auto tabFont = makeFont (1, 18.0f, 0.03f);
    const auto countFont = makeFont (1, 16.0f, 0.0f);

    for (int i = 0; i < tabs.size(); ++i)
    {
        const auto tab = tabArea (i);
        const bool current = tabs[i] == currentTab;

        // The current tab gets the stronger fill; a hovered tab gets a lighter one.
        if (current || i == hoverTab)
        {
            g.setColour (alphaByte (cream, current ? 0x24 : 0x14));
            g.fillRoundedRectangle (tab, 6.0f);
        }

        g.setFont (tabFont);
        g.setColour (current ? theme::glassText : alphaByte (theme::glassText, 0xEB));
        g.drawText (tabs[i], tab.withTrimmedLeft (12.0f), juce::Justification::centredLeft, false);

        const auto count = counts[(size_t) i];
        g.setFont (countFont);
        g.setColour (alphaByte (theme::glassTextDim, 0xCC));
        g.drawText (juce::String (static_cast<int> (count)), tab.withTrimmedRight (12.0f), juce::Justification::centredRight,
                    false);
    }

    g.setColour (alphaByte (cream, 0x14));
    // The divider at x 250 falls between the tabs, which end at 238, and the list, which starts at
    // 262.
    g.fillRect (juce::Rectangle<float> (250.0f, 108.0f, 1.0f, h - 180.0f));

    // Column headers.
    const float colW = w - 334.0f;
    const float fName = columnFraction (0), fCategory = columnFraction (1), fChip = columnFraction (2),
                fSettings = columnFraction (3);
    const bool hasChip = callbacks.chipLabel.isNotEmpty();
    // The name starts 4 in from 296, which is why its width subtracts 4.
    const float nameX = 300.0f, categoryX = 296.0f + colW * fName, chipX = 296.0f + colW * (fName + fCategory),
                settingsX = 296.0f + colW * (fName + fCategory + fChip);
    // Clamps widths that go negative on a narrow component.
    auto width = [] (float value) { return juce::jmax (0.0f, value); };

    g.setFont (makeFont (2, 14.0f, 0.2f));
    g.setColour (alphaByte (theme::glassTextDim, 0xD9));
    g.drawText ("NAME", juce::Rectangle<float> (nameX, 108.0f, width (colW * fName - 4.0f), 26.0f),
                juce::Justification::centredLeft, false);
    g.drawText ("CATEGORY", juce::Rectangle<float> (categoryX, 108.0f, width (colW * fCategory), 26.0f),
                juce::Justification::centredLeft, false);
    if (hasChip)
        g.drawText (callbacks.chipLabel, juce::Rectangle<float> (chipX, 108.0f, width (colW * fChip), 26.0f),
                    juce::Justification::centredLeft, false);
    g.drawText ("SETTINGS", juce::Rectangle<float> (settingsX, 108.0f, width (colW * fSettings), 26.0f),
                juce::Justification::centredLeft, false);

    g.setColour (alphaByte (cream, 0x14));
    g.fillRect (juce::Rectangle<float> (listLeft, 136.0f, w - listLeft - listRightMargin, 1.0f));

    // Rows.
    const auto& rows = visibleRows();
    const int count = static_cast<int> (rows.size());
    const int shown = rowsShown();
    const auto accent = glassAccentOf (*this);
    const auto nameFont = makeFont (1, 19.0f, 0.02f);
    const auto textFont = makeFont (1, 17.0f, 0.03f);
    const auto chipFont = makeFont (2, 12.5f, 0.12f);
    // Rows outside the clip are skipped, so the single-row repaints from a hover draw only that
    // row.
    const auto clip = g.getClipBounds().toFloat();

    for (int r = 0; r < shown && scroll + r < count; ++r)
    {
        // rows maps a list position to an index into items and itemKeys, which run in parallel.
        const auto index = (size_t) rows[static_cast<size_t> (scroll + r)];
        const auto& item = items[index];
        const auto& key = itemKeys[index];
        const auto row = rowArea (r);
        const float y = row.getY();

        if (! clip.intersects (row))
            continue;

        // Selection is matched by key, not position, so it survives a search or a rebuild; the
        // selected look wins over the hover look.
        if (key == selectedKey)
        {
            g.setColour (atAlpha (accent, 0.3f));
            g.fillRoundedRectangle (row, 6.0f);
            g.setColour (atAlpha (accent, 0.85f));
            g.drawRoundedRectangle (row.reduced (0.5f), 6.0f, 1.0f);
        }
        else if (r == hoverRow)
        {
            g.setColour (alphaByte (cream, 0x17));
            g.fillRoundedRectangle (row, 6.0f);
        }

        const bool favourite = favourites.contains (key);
        drawStar (g, starCell (r), 19.0f, favourite, favourite ? theme::glassAccent : alphaByte (theme::glassTextMuted, 0xCC));

        g.setFont (nameFont);
        // Hidden factory presets are drawn at half ink.
        g.setColour (item.hidden && item.source == 0 ? alphaByte (theme::glassText, 0x80) : theme::glassText);
        g.drawText (item.name, juce::Rectangle<float> (nameX, y, width (colW * fName - 4.0f - columnGap), rowHeight),
                    juce::Justification::centredLeft, true);

        g.setFont (textFont);
        g.setColour (theme::glassTextSoft);
        g.drawText (item.category, juce::Rectangle<float> (categoryX, y, width (colW * fCategory - columnGap), rowHeight),
                    juce::Justification::centredLeft, true);

        if (hasChip && item.chip.isNotEmpty())
        {
            // Without a chipLook callback every chip gets the same faint cream fill.
            const auto look =
                callbacks.chipLook ? callbacks.chipLook (item) : ChipLook { alphaByte (cream, 0x1F), theme::glassText };
            // The chip is the text width plus 14, but no wider than the column less 4; text 40
            // wide gives a 54 pixel chip.
            const float chipWidth =
                juce::jmin (juce::jmax (0.0f, colW * fChip) - 4.0f, chipFont.getStringWidthFloat (item.chip) + 14.0f);
            const juce::Rectangle<float> chip (chipX, y + 9.0f, width (chipWidth), 20.0f);
            g.setColour (look.fill);
            g.fillRoundedRectangle (chip, 4.0f);
            g.setFont (chipFont);
            g.setColour (look.text);
            g.drawText (item.chip, chip, juce::Justification::centred, false);
        }

        g.setFont (textFont);
        g.setColour (alphaByte (theme::glassTextSoft, 0xE6));
        g.drawText (item.summary, juce::Rectangle<float> (settingsX, y, width (colW * fSettings - columnGap), rowHeight),
                    juce::Justification::centredLeft, true);
    }

    if (count == 0)
    {
        // The empty message depends on the tab name, so a search that matches nothing on those
        // tabs still shows their hint.
        const char* text = currentTab == "Favourites" ? "Click a star to add favourites"
                           : currentTab == "User"     ? "Save a preset to see it here"
                           : currentTab == "Recent"   ? "Presets you load show up here"
                                                      : "No presets match";
        g.setFont (makeFont (1, 17.0f, 0.0f));
        g.setColour (theme::glassTextDim);
        g.drawText (text, rowArea (0).withHeight (80.0f), juce::Justification::centred, false);
    }

    if (count > shown)
    {
        // Only drawn when rows overflow. With 10 shown of 40: the track is 400, the thumb is
        // max(24, 100) = 100, and at scroll 15 the thumb sits at 140 + 300 * 15 / 30 = 290.
        const float track = static_cast<float> (shown) * rowStep;
        const float thumb = juce::jmax (24.0f, track * static_cast<float> (shown) / static_cast<float> (count));
        const float thumbY =
            listTop + (track - thumb) * static_cast<float> (scroll) / static_cast<float> (juce::jmax (1, count - shown));
        g.setColour (alphaByte (cream, 0x2E));
        g.fillRoundedRectangle ({ w - 32.0f, thumbY, 3.0f, thumb }, 1.5f);
    }

    // Footer: the selected preset's description and tags, else the counts.
    g.setColour (alphaByte (cream, 0x14));
    g.fillRect (juce::Rectangle<float> (28.0f, h - 68.0f, w - 56.0f, 1.0f));
    g.setFont (makeFont (1, 16.0f, 0.03f));
    g.setColour (theme::glassTextDim);

    const auto footer = footerTextBox().toFloat();
    const auto selected = selectedItem();

    // With tags but no description, the name stands in on the first line.
    if (selected.has_value() && (selected->description.isNotEmpty() || ! selected->tags.isEmpty()))
    {
        g.setColour (alphaByte (theme::glassText, 0xD9));
        g.drawText (selected->description.isNotEmpty() ? selected->description : selected->name,
                    juce::Rectangle<float> (28.0f, h - 66.0f, footer.getWidth(), 34.0f), juce::Justification::bottomLeft, true);
        g.setFont (makeFont (1, 14.0f, 0.04f));
        g.setColour (theme::glassTextDim);
        g.drawText (presetTagLine (*selected), juce::Rectangle<float> (28.0f, h - 34.0f, footer.getWidth(), 34.0f),
                    juce::Justification::topLeft, true);
    }
    else
    {
        // Totals cover every item, whatever the tab or search.
        int factory = 0, user = 0;

        for (const auto& item : items)
            ++(item.source == 0 ? factory : user);

        g.drawText (juce::String (factory) + juce::String::fromUTF8 (" factory \xc2\xb7 ") + juce::String (user)
                        + juce::String::fromUTF8 (" user \xc2\xb7 Double-click to load"),
                    footer, juce::Justification::centredLeft, false);
    }
}

//==============================================================================
// Mouse and keys.

void PresetBrowser::repaintRow (int screenRow)
{
    // -1 (nothing hovered) is skipped.
    if (screenRow >= 0)
        repaint (rowArea (screenRow).getSmallestIntegerContainer());
}

void PresetBrowser::repaintTab (int tab)
{
    if (tab >= 0)
        repaint (tabArea (tab).getSmallestIntegerContainer());
}

void PresetBrowser::mouseMove (const juce::MouseEvent& event)
{
    const int newTab = tabAt (event.position);
    const int row = rowAt (event.position);
    // The hover row is kept as a screen row (list position less scroll), as repaintRow and paint
    // expect.
    const int newRow = row >= 0 ? row - scroll : -1;

    // An unchanged hover repaints nothing.
    if (newTab == hoverTab && newRow == hoverRow)
        return;

    // Only the rows and tabs that change are redrawn: a hover must stay cheap at any scale.
    repaintTab (hoverTab);
    repaintRow (hoverRow);
    hoverTab = newTab;
    hoverRow = newRow;
    repaintTab (hoverTab);
    repaintRow (hoverRow);
}

void PresetBrowser::mouseExit (const juce::MouseEvent&)
{
    hoverTab = -1;
    hoverRow = -1;
    repaint();
}

void PresetBrowser::mouseDown (const juce::MouseEvent& event)
{
    if (const int tab = tabAt (event.position); tab >= 0)
    {
        // A new tab changes which rows are shown, so the view returns to the top and the load
        // key's state is updated.
        currentTab = tabs[tab];
        scroll = 0;
        updateLoadKey();
        repaint();
        return;
    }

    const int index = rowAt (event.position);

    if (index < 0)
        return;

    // Copied rather than referenced, since loading may rebuild items.
    const auto item = items[(size_t) visibleRows()[static_cast<size_t> (index)]];

    if (event.mods.isRightButtonDown())
    {
        // A right-click selects the row but does not load it.
        select (item);

        const auto at = event.getScreenPosition();
        // Opened for the browser, it goes away when the browser does; drawn at the menus' size,
        // not at the browser's own scale.
        tola::showMenu (rowMenu (item), getLookAndFeel(),
                        juce::PopupMenu::Options().withTargetComponent (this).withTargetScreenArea ({ at.x, at.y, 1, 1 }));
        return;
    }

    // index - scroll turns the list position into the screen row for the star cell. A star click
    // only toggles the favourite: no select, no load.
    if (starCell (index - scroll).contains (event.position))
    {
        toggleFavourite (item);
        return;
    }

    // A plain click loads at once; with keep-open off it also closes.
    select (item);
    loadSelected();

    if (! isKeepOpen())
        closeIfSet();
}

void PresetBrowser::mouseDoubleClick (const juce::MouseEvent& event)
{
    const int index = rowAt (event.position);

    // The same cases mouseDown treats apart (star, right button) are ignored here.
    if (index < 0 || event.mods.isRightButtonDown() || starCell (index - scroll).contains (event.position))
        return;

    // With keep-open off the first click of the pair has already loaded and closed.
    if (isKeepOpen())
        closeIfSet();
}

void PresetBrowser::mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails& wheel)
{
    const int count = static_cast<int> (visibleRows().size());
    // Each wheel event moves one row, whatever the size of the delta; a negative deltaY scrolls
    // down. The result is kept within 0 to count - shown.
    scroll = juce::jlimit (0, juce::jmax (0, count - rowsShown()), scroll + (wheel.deltaY < 0.0f ? 1 : -1));
    repaint();
}

bool PresetBrowser::keyPressed (const juce::KeyPress& key)
{
    const bool plain = isPlain (key.getModifiers());
    const int code = key.getKeyCode();

    // Escape is only consumed when there is a close callback; otherwise it falls through as
    // unhandled.
    if (plain && code == juce::KeyPress::escapeKey && callbacks.close)
    {
        callbacks.close();
        return true;
    }

    const bool listKey = code == juce::KeyPress::upKey || code == juce::KeyPress::downKey || code == juce::KeyPress::returnKey;

    // Returning false lets other keys, modified keys and keys on an empty list reach the search
    // box or parents.
    if (! plain || ! listKey || visibleRows().empty())
        return false;

    const auto rows = visibleRows();  // a copy: loading may rebuild the list
    const int count = static_cast<int> (rows.size());

    if (code == juce::KeyPress::upKey || code == juce::KeyPress::downKey)
    {
        // If the selection is not among the shown rows, Up and Down both select the first row.
        int target = 0;

        for (int p = 0; p < count; ++p)
        {
            if (itemKeys[(size_t) rows[static_cast<size_t> (p)]] == selectedKey)
            {
                // Clamped at the ends, so Up on the first row stays there.
                target = juce::jlimit (0, count - 1, code == juce::KeyPress::upKey ? p - 1 : p + 1);
                break;
            }
        }

        select (items[(size_t) rows[static_cast<size_t> (target)]]);

        if (isKeepOpen())
            loadSelected();

        const int shown = rowsShown();

        // Scrolls just enough to keep the target on screen. With 10 shown, scroll 0 and target 12,
        // scroll becomes 3 and the target is the bottom row. With target 2 and scroll 5, scroll
        // becomes 2.
        if (scroll < target - shown + 1)
            scroll = target - shown + 1;
        else
            scroll = juce::jmin (scroll, target);

        repaint();
        return true;
    }

    // Return.
    loadShown();
    closeIfSet();
    return true;
}

bool PresetBrowser::SearchKeys::keyPressed (const juce::KeyPress& key, juce::Component*)
{
    const int code = key.getKeyCode();
    const bool listKey = code == juce::KeyPress::upKey || code == juce::KeyPress::downKey || code == juce::KeyPress::returnKey;

    // Everything else (letters, Left and Right, Escape, Up with Shift...) stays in the box.
    return listKey && isPlain (key.getModifiers()) && browser.keyPressed (key);
}

juce::String PresetBrowser::getTooltip()
{
    // The tooltip follows the hovered row's description. hoverRow is a screen row, so scroll is
    // added, and a row past the list end gives an empty tip.
    if (hoverRow < 0)
        return {};

    const auto& rows = visibleRows();
    const auto index = static_cast<size_t> (scroll + hoverRow);
    return index < rows.size() ? items[(size_t) rows[index]].description : juce::String();
}

juce::Rectangle<int> PresetBrowser::listArea() const
{
    // The rows, the "no presets" text and the scroll bar: all that a search changes (the tab
    // counts ignore the search, the footer follows the selection). The search box repaints itself.
    const float width = juce::jmax (0.0f, static_cast<float> (getWidth()) - listLeft - scrollBarRightMargin);
    // Tall enough for every row slot on screen, filled or not.
    return juce::Rectangle<float> (listLeft, listTop, width, rowStep * static_cast<float> (rowsShown()))
        .getSmallestIntegerContainer();
}

void PresetBrowser::textEditorTextChanged (juce::TextEditor&)
{
    // A new search starts from the top. Only the list is repainted, and the load key is updated
    // for the new rows.
    scroll = 0;
    repaint (listArea());
    updateLoadKey();
}

// Escape in the search box closes the browser when a close callback is set.
void PresetBrowser::textEditorEscapeKeyPressed (juce::TextEditor&) { closeIfSet(); }

void PresetBrowser::closeIfSet()
{
    if (callbacks.close)
        callbacks.close();
}

//==============================================================================
// Row menu and dialogs. Every answer arrives later and acts only while the browser exists; the
// dialogs close unanswered when the browser goes (with its overlay or its editor).

juce::PopupMenu PresetBrowser::rowMenu (const Item& item)
{
    // Each action captures the item by value, so it acts on the row that was right-clicked even if
    // the list changes while the menu is open.
    juce::Component::SafePointer<PresetBrowser> safe (this);
    juce::PopupMenu menu;
    menu.addSectionHeader (item.name);

    menu.addItem ("Load",
                  [safe, item]
                  {
                      if (safe == nullptr)
                          return;
                      if (safe->callbacks.load)
                          safe->callbacks.load (item);
                      safe->repaint();
                  });

    // The label reflects the favourite state when the menu is built.
    menu.addItem (favourites.contains (item.key()) ? "Remove from favourites" : "Add to favourites",
                  [safe, item]
                  {
                      if (safe != nullptr)
                          safe->toggleFavourite (item);
                  });

    // User presets get edit, rename, delete and reveal; factory presets instead get Hide or
    // Unhide, except the Init category or when the host has no setHidden.
    if (item.source != 0)
    {
        menu.addSeparator();

        if (callbacks.editMeta)
            menu.addItem ("Edit category / tags...",
                          [safe, item]
                          {
                              if (safe != nullptr && safe->callbacks.editMeta)
                                  safe->callbacks.editMeta (item);
                          });

        menu.addItem ("Rename...",
                      [safe, item]
                      {
                          if (safe != nullptr)
                              safe->confirmRename (item);
                      });
        menu.addItem ("Delete...",
                      [safe, item]
                      {
                          if (safe != nullptr)
                              safe->confirmRemove (item);
                      });

        if (callbacks.reveal)
            menu.addItem ("Show in folder",
                          [safe, item]
                          {
                              if (safe != nullptr && safe->callbacks.reveal)
                                  safe->callbacks.reveal (item);
                          });
    }
    else if (item.category != "Init" && callbacks.setHidden)
    {
        menu.addSeparator();
        menu.addItem (item.hidden ? "Unhide" : "Hide",
                      [safe, item]
                      {
                          if (safe == nullptr || ! safe->callbacks.setHidden)
                              return;
                          safe->callbacks.setHidden (item, ! item.hidden);
                          // Rebuilt so the hidden state shows at once.
                          safe->rebuild();
                      });
    }

    return menu;
}

void PresetBrowser::confirmRemove (const Item& item)
{
    auto* window = makeDialog (this, &getLookAndFeel(), "Delete preset", "Move " + quoted (item.name) + " to the recycle bin?");
    window->addButton ("Delete", 1);
    // Delete answers 1; Cancel answers 0 and also takes Escape.
    window->addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));

    juce::Component::SafePointer<PresetBrowser> safe (this);
    openDialog (window,
                [safe, item] (int result)
                {
                    if (result == 1 && safe != nullptr)
                        safe->removeConfirmed (item);
                });
}

void PresetBrowser::removeConfirmed (const Item& item)
{
    // With no remove callback the removal counts as done.
    const bool removed = ! callbacks.remove || callbacks.remove (item);
    rebuild();

    // A preset that has gone meanwhile needs no word; one that is still there was refused by
    // the trash: say so, and delete it for good only when the user agrees.
    const auto key = item.key();
    // Looked up by key after the rebuild. If it failed and the preset is gone, nothing is said; if
    // it failed and is still listed, the user is asked or told.
    const bool stillListed = std::any_of (items.begin(), items.end(), [&key] (const Item& i) { return i.key() == key; });

    if (removed || ! stillListed)
        return;

    // A permanent delete is offered only when the host can do one.
    if (callbacks.removePermanently)
        confirmRemovePermanently (item);
    else
        showNotice ("Delete preset", quoted (item.name) + " could not be moved to the recycle bin.");
}

void PresetBrowser::confirmRemovePermanently (const Item& item)
{
    auto* window = makeDialog (this, &getLookAndFeel(), "Delete preset",
                               quoted (item.name)
                                   + " could not be moved to the recycle bin. "
                                     "Delete it permanently? This cannot be undone.");
    window->addButton ("Delete permanently", 1);
    window->addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));

    juce::Component::SafePointer<PresetBrowser> safe (this);
    openDialog (window,
                [safe, item] (int result)
                {
                    if (result != 1 || safe == nullptr)
                        return;
                    // A refusal gets a notice; the list is rebuilt in either case.
                    if (! safe->callbacks.removePermanently (item))
                        safe->showNotice ("Delete preset", quoted (item.name) + " could not be deleted.");
                    safe->rebuild();
                });
}

void PresetBrowser::showNotice (const juce::String& title, const juce::String& message)
{
    auto* window = makeDialog (this, &getLookAndFeel(), title, message);
    // Return and Escape both dismiss; no answer is needed.
    window->addButton ("OK", 0, juce::KeyPress (juce::KeyPress::returnKey), juce::KeyPress (juce::KeyPress::escapeKey));
    openDialog (window, nullptr);
}

void PresetBrowser::confirmRename (const Item& item)
{
    auto* window = makeDialog (this, &getLookAndFeel(), "Rename preset", "New name:");
    window->addTextEditor ("name", item.name);
    window->addButton ("Rename", 1, juce::KeyPress (juce::KeyPress::returnKey));
    window->addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));

    // The callback runs before the window is deleted, so it can still read the field.
    juce::Component::SafePointer<PresetBrowser> safe (this);
    openDialog (window,
                [safe, item, window] (int result)
                {
                    // window is captured raw; it is only read during this call, before the window
                    // is deleted.
                    if (result == 1 && safe != nullptr)
                        safe->renameConfirmed (item, window->getTextEditorContents ("name"));
                });
}

void PresetBrowser::renameConfirmed (const Item& item, const juce::String& text)
{
    // Trimmed first; an empty or unchanged name, or a host without rename, does nothing.
    const auto newName = text.trim();

    if (newName.isEmpty() || newName == item.name || ! callbacks.rename)
        return;

    // The host returns the stored name, or an empty string when it refused.
    const auto stored = callbacks.rename (item, newName);

    if (stored.isNotEmpty() && selectedKey == item.key())
        selectedKey = "U:" + stored;

    rebuild();

    // Refused because the name is taken, perhaps only just (another instance saved under it):
    // the list now shows that preset beside this one, which keeps its name.
    const bool taken =
        std::any_of (items.begin(), items.end(), [&newName] (const Item& i) { return i.source == 1 && i.name == newName; });

    if (stored.isEmpty() && taken)
        showNotice ("Rename preset",
                    "A preset named " + quoted (newName) + " exists. " + quoted (item.name) + " keeps its name.");
}
}  // namespace tola
