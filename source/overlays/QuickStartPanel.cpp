/*
 * Lays out, draws and drives a fixed 1100 by 470 panel: a grid of preset tiles with one selected,
 * plus START, BROWSE ALL and a show-at-start-up toggle. selectedIndex is the state everything
 * shares. The constructor clamps it, and mouse movement, clicks and arrow keys move it. paint()
 * highlights it, and choose() passes that tile's presetName to pick and then calls close.
 * tileBounds() is the only source of tile geometry, used both for painting and for hit-testing
 * through tileAt(). The toggle draws its box through the nested Check look-and-feel, which the
 * destructor detaches.
 */
#include "overlays/QuickStartPanel.h"

#include "kit/ThemeColours.h"
#include "overlays/ProductColours.h"
#include "kit/Typefaces.h"

namespace kelvor::ui
{
namespace theme = tola::theme;

namespace
{
    // paint() draws the outline at 127 px, this height minus one, so a change here must be made
    // there too.
    constexpr int tileHeight = 128;

    // Replaces the alpha with a byte from 0 to 255; for example, 41 is about 16 % opacity. The
    // cast keeps only the low byte, so arguments must stay in that range.
    juce::Colour withAlphaByte (juce::Colour c, int alpha) { return c.withAlpha (static_cast<juce::uint8> (alpha)); }

    /** Left-aligned, vertically centred in a box as wide as the text plus 4. */
    void drawLabel (juce::Graphics& g, const juce::String& text, const juce::Font& font, juce::Colour colour, float x, float y,
                    float height)
    {
        g.setFont (font);
        g.setColour (colour);
        // The box is the measured text width plus 4 px and ellipses are off, so the label is never
        // shortened, whatever lies to its right.
        g.drawText (text, juce::Rectangle<float> (x, y, font.getStringWidthFloat (text) + 4.0f, height),
                    juce::Justification::centredLeft, false);
    }
}  // namespace

// A ticked box is an accent square with a white tick. An unticked one is a translucent white
// square with a faint border that brightens on hover. The component, enabled and down arguments
// are not used.
void QuickStartPanel::Check::drawTickBox (juce::Graphics& g, juce::Component&, float x, float y, float w, float h, bool ticked,
                                          bool, bool highlighted, bool)
{
    // The box is inset 1 px on each side; jmax keeps an area narrower than 2 px at zero size
    // instead of negative.
    const juce::Rectangle<float> box (x + 1.0f, y + 1.0f, juce::jmax (0.0f, w - 2.0f), juce::jmax (0.0f, h - 2.0f));

    if (ticked)
    {
        g.setColour (juce::Colour (colours::productAccent));
        g.fillRoundedRectangle (box, 3.0f);

        juce::Path tick;
        // The tick's points are fractions of the box, so it scales with it. For a 16 px box they
        // sit at about (3.8, 8), (6.9, 11.7) and (12.8, 4.3) from its corner.
        tick.startNewSubPath (box.getX() + 0.24f * box.getWidth(), box.getY() + 0.5f * box.getHeight());
        tick.lineTo (box.getX() + 0.43f * box.getWidth(), box.getY() + 0.73f * box.getHeight());
        tick.lineTo (box.getX() + 0.8f * box.getWidth(), box.getY() + 0.27f * box.getHeight());
        g.setColour (juce::Colours::white);
        g.strokePath (tick, juce::PathStrokeType (2.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
        return;
    }

    // Hover raises the fill alpha from 26 to 46 out of 255.
    g.setColour (withAlphaByte (juce::Colours::white, highlighted ? 46 : 26));
    g.fillRoundedRectangle (box, 3.0f);
    g.setColour (withAlphaByte (juce::Colours::white, 89));
    g.drawRoundedRectangle (box, 3.0f, 1.0f);
}

//==============================================================================
QuickStartPanel::QuickStartPanel (std::vector<Tile> tilesToShow, int initialIndex, Callbacks callbacksToUse,
                                  std::unique_ptr<juce::Drawable> logoToDraw)
    : tiles (std::move (tilesToShow)), callbacks (std::move (callbacksToUse)), logo (std::move (logoToDraw))
{
    JUCE_ASSERT_MESSAGE_THREAD

    const int n = static_cast<int> (tiles.size());
    // Negative picks 0 and past the end picks the last tile (10 with 8 tiles gives 7). An empty
    // list also leaves 0 although no tile exists, which choose() and keyPressed() check for.
    selectedIndex = n == 0 || initialIndex < 0 ? 0 : juce::jmin (initialIndex, n - 1);

    showAtStartupToggle.setLookAndFeel (&check);
    showAtStartupToggle.setColour (juce::ToggleButton::textColourId, theme::text);
    // An unset showAtStartup reads as off; dontSendNotification keeps this initial state from
    // being echoed to setShowAtStartup.
    showAtStartupToggle.setToggleState (callbacks.showAtStartup && callbacks.showAtStartup(), juce::dontSendNotification);
    showAtStartupToggle.setWantsKeyboardFocus (false);  // Return stays START's, whatever was clicked

    showAtStartupToggle.onClick = [this]
    {
        if (callbacks.setShowAtStartup)
            callbacks.setShowAtStartup (showAtStartupToggle.getToggleState());
    };
    browseAllKey.onClick = [this]
    {
        if (callbacks.browseAll)
            callbacks.browseAll();
    };
    startKey.onClick = [this] { choose(); };

    addAndMakeVisible (browseAllKey);
    addAndMakeVisible (startKey);
    addAndMakeVisible (showAtStartupToggle);
    // Needed so keyPressed() receives arrows and Return.
    setWantsKeyboardFocus (true);
    // All layout below uses absolute pixels for this size; setSize also triggers resized(), which
    // places the buttons.
    setSize (1100, 470);
}

QuickStartPanel::~QuickStartPanel()
{
    // The toggle must not outlive its look-and-feel, which is destroyed before it.
    showAtStartupToggle.setLookAndFeel (nullptr);
}

// Fewer than 7 tiles give 3 columns, otherwise 4; 8 tiles make two full rows of 4.
int QuickStartPanel::columns() const noexcept { return tiles.size() < 7 ? 3 : 4; }

// Integer division of 1058 less 18 px per column: 4 columns give (1058 - 72) / 4 = 246, and 3 give
// (1058 - 54) / 3 = 334.
int QuickStartPanel::tileWidth() const noexcept { return (1058 - 18 * columns()) / columns(); }

juce::Rectangle<int> QuickStartPanel::tileBounds (int index) const
{
    const int w = tileWidth();
    // The column pitch is width plus 18 and the row pitch is 146 (128 plus 18). With 4 columns,
    // index 5 lands at x 294, y 258, and the last column ends at x 1068. Two rows end at y 386,
    // above the buttons at y 412.
    return { 30 + (w + 18) * (index % columns()), 112 + 146 * (index / columns()), w, tileHeight };
}

int QuickStartPanel::tileAt (juce::Point<int> point) const
{
    // Uses the same bounds as paint(); tiles do not overlap, so the first hit is the only one.
    for (int i = 0; i < static_cast<int> (tiles.size()); ++i)
        if (tileBounds (i).contains (point))
            return i;

    return -1;
}

void QuickStartPanel::choose()
{
    // pick is skipped for an out-of-range index or an unset callback, but close is still called,
    // and nothing runs after it.
    if (selectedIndex >= 0 && selectedIndex < static_cast<int> (tiles.size()) && callbacks.pick)
        callbacks.pick (tiles[static_cast<size_t> (selectedIndex)].presetName);

    if (callbacks.close)
        callbacks.close();
}

void QuickStartPanel::resized()
{
    showAtStartupToggle.setBounds (26, 418, 200, 26);
    startKey.setBounds (960, 412, 110, 38);
    // BROWSE ALL ends 12 px left of START: 960 - 164 + 152 = 948.
    browseAllKey.setBounds (startKey.getX() - 164, 412, 152, 38);
}

bool QuickStartPanel::keyPressed (const juce::KeyPress& key)
{
    const int n = static_cast<int> (tiles.size());
    const auto mods = key.getModifiers();

    // Returning false passes keys with Shift, Ctrl or Alt, and every key when there are no tiles,
    // on to other handlers.
    if (n == 0 || mods.isShiftDown() || mods.isCtrlDown() || mods.isAltDown())
        return false;

    const int code = key.getKeyCode();

    if (code == juce::KeyPress::returnKey)
    {
        choose();
        return true;
    }

    // Moves wrap around the whole list, not within a row or a column.
    const int c = columns();
    // C++ % keeps the sign of a negative left side, so up adds n before the second %. With 8 tiles
    // and 4 columns, up from 1 gives (-3 % 8 + 8) % 8 = 5. With 5 tiles and 3 columns, down from 3
    // gives 6 % 5 = 1, a different column.
    int next;

    if (code == juce::KeyPress::leftKey)
        next = (selectedIndex + n - 1) % n;
    else if (code == juce::KeyPress::rightKey)
        next = (selectedIndex + 1) % n;
    else if (code == juce::KeyPress::downKey)
        next = (selectedIndex + c) % n;
    else if (code == juce::KeyPress::upKey)
        next = ((selectedIndex - c) % n + n) % n;
    else
        return false;

    selectedIndex = next;
    repaint();
    return true;
}

void QuickStartPanel::mouseMove (const juce::MouseEvent& event)
{
    // The selection follows the pointer across tiles and stays on the last one when the pointer
    // leaves the grid.
    const int tile = tileAt (event.getPosition());

    if (tile >= 0 && tile != selectedIndex)
    {
        selectedIndex = tile;
        repaint();
    }
}

void QuickStartPanel::mouseDown (const juce::MouseEvent& event)
{
    // A single click only selects; choosing needs a double click, START or Return.
    if (const int tile = tileAt (event.getPosition()); tile >= 0)
    {
        selectedIndex = tile;
        repaint();
    }
}

void QuickStartPanel::mouseDoubleClick (const juce::MouseEvent& event)
{
    // The first click of the pair already selected this tile in mouseDown(), so choose() picks the
    // tile that was double-clicked.
    if (tileAt (event.getPosition()) >= 0)
        choose();
}

void QuickStartPanel::paint (juce::Graphics& g)
{
    using tola::makeFont;

    const juce::Colour accent (colours::productAccent);
    // Both gradient points sit at x 550, so the accent fades vertically from alpha 41 at the top
    // to transparent at y 60.
    g.setGradientFill (
        juce::ColourGradient (withAlphaByte (accent, 41), 550.0f, 0.0f, withAlphaByte (accent, 0), 550.0f, 60.0f, false));
    g.fillRect (0, 0, 1100, 60);

    if (logo != nullptr)
        logo->drawWithin (g, { 30.0f, 16.0f, 122.0f, 49.0f }, juce::RectanglePlacement::xLeft | juce::RectanglePlacement::yMid,
                          1.0f);
    else
        drawLabel (g, "VESK", makeFont (2, 34.0f, 0.04f), juce::Colour (colours::readoutText), 30.0f, 22.0f, 40.0f);

    drawLabel (g, "QUICK START", makeFont (1, 22.0f, 0.18f), theme::text, 176.0f, 26.0f, 32.0f);
    drawLabel (g, "Pick a starting point. Every tile is a factory preset you can tweak and save.", makeFont (5, 14.0f, 0.0f),
               theme::textSoft, 30.0f, 72.0f, 24.0f);

    const auto titleFont = makeFont (1, 21.0f, 0.1f);
    const auto descriptionFont = makeFont (5, 14.0f, 0.0f);
    const auto summaryFont = makeFont (5, 12.0f, 0.02f);

    for (int i = 0; i < static_cast<int> (tiles.size()); ++i)
    {
        const auto& tile = tiles[static_cast<size_t> (i)];
        const auto r = tileBounds (i);
        const bool selected = i == selectedIndex;
        const float x = static_cast<float> (r.getX()), y = static_cast<float> (r.getY()), w = static_cast<float> (r.getWidth());

        g.setColour (juce::Colour (selected ? colours::tileSelectedFill : colours::tileFill));
        g.fillRoundedRectangle (r.toFloat(), 6.0f);

        // The half-pixel inset centres a 1 px stroke on whole pixels; the selected tile gets a 1.5
        // px accent outline.
        const juce::Rectangle<float> outline (x + 0.5f, y + 0.5f, juce::jmax (w - 1.0f, 0.0f), 127.0f);
        g.setColour (selected ? accent : withAlphaByte (juce::Colours::white, 31));
        g.drawRoundedRectangle (outline, 6.0f, selected ? 1.5f : 1.0f);

        drawLabel (g, tile.title, titleFont, theme::text, x + 22.0f, y + 18.0f, 30.0f);

        g.setFont (descriptionFont);
        g.setColour (withAlphaByte (theme::text, 217));
        // At most two lines in a 40 px box. Text may be squeezed to 90 % width before it is cut.
        // The box leaves 22 px on the left and 18 px on the right.
        g.drawFittedText (tile.description, { r.getX() + 22, r.getY() + 48, r.getWidth() - 40, 40 },
                          juce::Justification::centredLeft, 2, 0.9f);

        g.setFont (summaryFont);
        // Dark plum ink would vanish on the dark selected fill: the selected tile's summary takes
        // the subtitle's light tone instead.
        g.setColour (selected ? theme::textSoft : theme::textMuted);
        g.drawFittedText (tile.summary, { r.getX() + 22, r.getY() + 96, r.getWidth() - 40, 20 }, juce::Justification::centredLeft,
                          1, 0.9f);
    }

    const auto hintFont = makeFont (5, 12.0f, 0.02f);
    const juce::String hint = "Click the VESK logo to open this again";
    // Centres the hint on x 490 by moving its left edge back by half its measured width.
    drawLabel (g, hint, hintFont, theme::textMuted, 490.0f - hintFont.getStringWidthFloat (hint) / 2.0f, 419.0f, 24.0f);
}
}  // namespace kelvor::ui
