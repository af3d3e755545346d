/*
 * Tests the quick-start overlay, a grid of preset tiles with START, BROWSE ALL and a "Show at
 * start-up" toggle. Each test builds a panel through PanelFixture, whose callbacks append a line
 * to `calls` in the order they fire. The tests check the grid geometry and hit testing, the
 * clamped and wrapping selection, keyboard and mouse choice, the toggle's read-once and
 * write-per-click behaviour, the button layout, and the painted outline. `tiles` supplies the
 * entries; only the fourth field, the preset name, reaches a callback.
 */
#include "OverlayTestSupport.h"

#include "overlays/QuickStartPanel.h"

#include <gtest/gtest.h>

namespace
{
using kelvor::ui::QuickStartPanel;
using namespace vesk::test;

// Builds n numbered tiles whose fourth field is "Preset i", the name the pick callback receives,
// so a recorded "pick Preset 4" identifies tile 4.
std::vector<QuickStartPanel::Tile> tiles (int n)
{
    std::vector<QuickStartPanel::Tile> result;
    for (int i = 0; i < n; ++i)
        result.push_back (
            { "TILE " + juce::String (i), "About tile " + juce::String (i), "ATTACK 0.0 dB", "Preset " + juce::String (i) });
    return result;
}

/** A panel whose callbacks record what they were asked, in order. */
struct PanelFixture
{
    // The callbacks capture this, so a fixture must stay where it was built. `atStartup` is both
    // what the panel reads at construction and what a toggle click writes back.
    PanelFixture (int n, int initial, bool startup = false) : atStartup (startup)
    {
        QuickStartPanel::Callbacks callbacks;
        callbacks.pick = [this] (const juce::String& name) { calls.add ("pick " + name); };
        callbacks.browseAll = [this] { calls.add ("browseAll"); };
        callbacks.close = [this] { calls.add ("close"); };
        // Reads the fixture's flag live, so the toggle's initial state follows the `startup`
        // argument.
        callbacks.showAtStartup = [this] { return atStartup; };
        callbacks.setShowAtStartup = [this] (bool on)
        {
            atStartup = on;
            calls.add (on ? "startup on" : "startup off");
        };
        panel = std::make_unique<QuickStartPanel> (tiles (n), initial, std::move (callbacks), nullptr);
    }

    bool atStartup;
    juce::StringArray calls;
    std::unique_ptr<QuickStartPanel> panel;
};

// Tiles sit 30 px from the left and 112 px from the top. With 3 columns they are 334 px wide on a
// 352 px pitch; with 4 columns, 246 px wide on a 264 px pitch. Rows are 128 px tall on a 146 px
// pitch, leaving an 18 px gap each way. A single tile still uses the 3-column width.
TEST (QuickStartPanel, GridHasThreeColumnsUpToSixTilesThenFour)
{
    const std::tuple<int, int, juce::Rectangle<int>> cases[] = {
        { 6, 3, { 30 + 352 * 2, 112 + 146, 334, 128 } },  // the last of six
        { 7, 4, { 30 + 264 * 2, 112 + 146, 246, 128 } },
        { 8, 4, { 30 + 264 * 3, 112 + 146, 246, 128 } },
        { 1, 3, { 30, 112, 334, 128 } },
    };

    for (const auto& [n, columns, last] : cases)
    {
        PanelFixture f (n, 0);
        EXPECT_EQ (f.panel->columns(), columns) << n;
        // The bottom-right corner is one past the tile's half-open rectangle, so the panel is
        // expected to report no tile there.
        EXPECT_EQ (f.panel->tileBounds (n - 1), last) << n;
        EXPECT_EQ (f.panel->tileAt (last.getTopLeft()), n - 1) << n;
        EXPECT_EQ (f.panel->tileAt (last.getBottomRight()), -1) << n;
    }

    PanelFixture f (8, 0);
    // Both column counts fill the same width: 30 + 4·246 + 3·18 = 30 + 3·334 + 2·18 = 1068,
    // leaving 32 px of right margin in the 1100 px panel.
    EXPECT_EQ (f.panel->getWidth(), 1100);
    EXPECT_EQ (f.panel->getHeight(), 470);
    // x = 281 lies between tile 0, which ends at 276, and tile 1, which starts at 294; y = 150 is
    // inside the first row.
    EXPECT_EQ (f.panel->tileAt ({ 30 + 246 + 5, 150 }), -1);  // the gap between two tiles
}

TEST (QuickStartPanel, InitialTileIsClamped)
{
    // Each case is tile count, requested index and expected index. An index past the end lands on
    // the last tile, a negative one on 0, and an empty list selects 0.
    const std::tuple<int, int, int> cases[] = { { 8, 3, 3 }, { 8, 99, 7 }, { 8, -4, 0 }, { 0, 2, 0 } };

    for (const auto& [n, initial, expected] : cases)
        EXPECT_EQ (PanelFixture (n, initial).panel->getSelectedIndex(), expected) << n << " " << initial;
}

TEST (QuickStartPanel, ArrowKeysWrapAroundTheWholeList)
{
    using KP = juce::KeyPress;
    struct Case
    {
        int n, from, key, to;
    };

    // Up and Down move by one row and wrap modulo the tile count, not within a column. With 8
    // tiles and 4 columns, 5 + 4 = 9 becomes 1. With 7 tiles, 2 − 4 = −2 becomes 5. With 5 tiles
    // and 3 columns, 3 + 3 = 6 becomes 1.
    const Case cases[] = {
        { 8, 5, KP::downKey, 1 }, { 8, 1, KP::upKey, 5 }, { 8, 0, KP::leftKey, 7 }, { 8, 7, KP::rightKey, 0 },
        { 6, 4, KP::downKey, 1 }, { 6, 1, KP::upKey, 4 }, { 7, 2, KP::upKey, 5 },   { 5, 3, KP::downKey, 1 },
    };

    for (const auto& c : cases)
    {
        PanelFixture f (c.n, c.from);
        EXPECT_TRUE (f.panel->keyPressed (KP (c.key)));
        EXPECT_EQ (f.panel->getSelectedIndex(), c.to) << c.n << " tiles, from " << c.from;
    }

    // Up then Down comes back to every tile, for every tile count.
    for (int n = 1; n <= 9; ++n)
    {
        for (int start = 0; start < n; ++start)
        {
            // Since each step is ±columns modulo n, Up then Down is the identity for every n from
            // 1 to 9.
            PanelFixture f (n, start);
            f.panel->keyPressed (KP (KP::upKey));
            f.panel->keyPressed (KP (KP::downKey));
            EXPECT_EQ (f.panel->getSelectedIndex(), start) << n << " tiles, from " << start;
        }
    }

    PanelFixture f (8, 2);
    // A modified arrow and Escape are left unhandled (false), so the host can act on them, and the
    // selection stays put.
    EXPECT_FALSE (f.panel->keyPressed (KP (KP::leftKey, juce::ModifierKeys::shiftModifier, 0)));
    EXPECT_FALSE (f.panel->keyPressed (KP (KP::escapeKey)));
    EXPECT_EQ (f.panel->getSelectedIndex(), 2);

    // With no tiles, navigation and Return report unhandled and fire no callback.
    PanelFixture none (0, 0);
    for (auto key : { KP::returnKey, KP::leftKey, KP::downKey })
        EXPECT_FALSE (none.panel->keyPressed (KP (key)));
    EXPECT_TRUE (none.calls.isEmpty());
}

TEST (QuickStartPanel, TilesLoadTheirPresetThenClose)
{
    PanelFixture f (8, 0);
    // Right moves 0 to 1, so Return picks "Preset 1" and then closes, in that order.
    f.panel->keyPressed (juce::KeyPress (juce::KeyPress::rightKey));
    EXPECT_TRUE (f.panel->keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
    EXPECT_EQ (f.calls, juce::StringArray ({ "pick Preset 1", "close" }));

    // The pointer selects; a double click on a tile chooses it, on the gap nothing.
    f.calls.clear();
    const auto tile6 = f.panel->tileBounds (6).getCentre().toFloat();
    f.panel->mouseMove (mouseAt (*f.panel, tile6));
    EXPECT_EQ (f.panel->getSelectedIndex(), 6);
    // (5, 5) lies in the margin, outside every tile; hovering there keeps the last selection
    // instead of clearing it.
    f.panel->mouseMove (mouseAt (*f.panel, { 5.0f, 5.0f }));
    EXPECT_EQ (f.panel->getSelectedIndex(), 6);
    // The last argument is the click count; a double click in the gap between tiles 0 and 1 fires
    // nothing.
    f.panel->mouseDoubleClick (mouseAt (*f.panel, { 30.0f + 246.0f + 5.0f, 150.0f }, {}, 2));
    EXPECT_TRUE (f.calls.isEmpty());
    f.panel->mouseDown (mouseAt (*f.panel, f.panel->tileBounds (4).getCentre().toFloat()));
    f.panel->mouseDoubleClick (mouseAt (*f.panel, f.panel->tileBounds (4).getCentre().toFloat(), {}, 2));
    EXPECT_EQ (f.calls, juce::StringArray ({ "pick Preset 4", "close" }));

    // START chooses, BROWSE ALL only asks for the browser.
    f.calls.clear();
    // START chooses the tile selected by the earlier clicks, 4. The clicks arrive through the
    // message loop, so pumpMessages is needed before checking `calls`.
    findButton (*f.panel, "START")->triggerClick();
    findButton (*f.panel, "BROWSE ALL")->triggerClick();
    pumpMessages();
    EXPECT_EQ (f.calls, juce::StringArray ({ "pick Preset 4", "close", "browseAll" }));
}

TEST (QuickStartPanel, StartupToggleReadsOnceAndWritesEachClick)
{
    for (const bool initially : { false, true })
    {
        PanelFixture f (8, 0, initially);
        // The toggle's state is seeded from showAtStartup without calling setShowAtStartup, which
        // is why `calls` stays empty until the click.
        auto* toggle = dynamic_cast<juce::ToggleButton*> (findButton (*f.panel, "Show at start-up"));
        ASSERT_NE (toggle, nullptr);
        EXPECT_EQ (toggle->getToggleState(), initially);
        EXPECT_TRUE (f.calls.isEmpty());  // setting the state did not write it back

        toggle->triggerClick();
        pumpMessages();
        EXPECT_EQ (f.atStartup, ! initially);
        EXPECT_EQ (f.calls, juce::StringArray (initially ? "startup off" : "startup on"));
    }

    // Empty callbacks: the toggle starts off and every key is harmless.
    QuickStartPanel bare (tiles (3), 0, {}, nullptr);
    // Default-constructed callbacks are all empty: the toggle reads as off, and choose() must cope
    // with an unset pick and close.
    EXPECT_FALSE (dynamic_cast<juce::ToggleButton*> (findButton (bare, "Show at start-up"))->getToggleState());
    bare.choose();
}

TEST (QuickStartPanel, KeysSitAtTheBottomRight)
{
    PanelFixture f (8, 0);
    // Buttons sit 30 px from the right and 20 px from the bottom of the 1100 × 470 panel. START
    // spans 960 to 1070; BROWSE ALL ends at 948, 12 px before it; the toggle sits at the left.
    EXPECT_EQ (findButton (*f.panel, "START")->getBounds(), juce::Rectangle<int> (960, 412, 110, 38));
    EXPECT_EQ (findButton (*f.panel, "BROWSE ALL")->getBounds(), juce::Rectangle<int> (796, 412, 152, 38));
    EXPECT_EQ (findButton (*f.panel, "Show at start-up")->getBounds(), juce::Rectangle<int> (26, 418, 200, 26));
    EXPECT_TRUE (dynamic_cast<tola::GlassButton*> (findButton (*f.panel, "START"))->primary);
}

TEST (QuickStartPanel, SelectedTileIsOutlinedInTheAccent)
{
    PanelFixture f (8, 2);
    juce::Image image (juce::Image::RGB, 1100, 470, true);
    juce::Graphics g (image);
    f.panel->paintEntireComponent (g, false);

    // Samples the top edge 60 px into tiles 2 and 1. The selected edge must be bright and warm
    // (red well above blue); the other must be close to neutral grey.
    const auto selectedEdge = image.getPixelAt (f.panel->tileBounds (2).getX() + 60, f.panel->tileBounds (2).getY());
    const auto otherEdge = image.getPixelAt (f.panel->tileBounds (1).getX() + 60, f.panel->tileBounds (1).getY());
    EXPECT_GT (selectedEdge.getRed(), 150);
    EXPECT_GT (selectedEdge.getRed() - selectedEdge.getBlue(), 60);
    EXPECT_LT (std::abs (otherEdge.getRed() - otherEdge.getBlue()), 30);

    // The summary line stays readable on the selected tile: its brightest pixel stands well above
    // the tile's fill.
    auto brightest = [&image] (juce::Rectangle<int> area)
    {
        float best = 0.0f;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                best = juce::jmax (best, image.getPixelAt (x, y).getBrightness());
        return best;
    };
    const auto tile = f.panel->tileBounds (2);
    // The band 96 to 116 px below the tile's top holds the summary line. The fill is sampled 10 px
    // inside the right edge at the same height; brightness runs 0 to 1, so 0.4 is a large step.
    const auto summary = juce::Rectangle<int> (tile.getX() + 22, tile.getY() + 96, tile.getWidth() - 40, 20);
    const float fill = image.getPixelAt (tile.getRight() - 10, tile.getY() + 100).getBrightness();
    EXPECT_GT (brightest (summary), fill + 0.4f);
}
}  // namespace
