/*
 * Draws and runs the editor's top strip. The constructor gives each tool key its glyph, tooltip
 * and click callback, resized places the keys, and paint draws a cached sheen, the logos or their
 * fallbacks, and the name box with its bank label, preset name and optional badge. The owner
 * pushes texts and states in through the setters, and each setter repaints only when something
 * changed. Clicks on the name box and the badge call onPresetName or onBadge. The copy key's
 * "COPIED" flash is undone by FlashTimers, which puts back copyText, the label last pushed by
 * setSlotState.
 */
#include "TopBar.h"

#include "kit/DrawingHelpers.h"
#include "GlassSheen.h"
#include "MenuRows.h"
#include "kit/ThemeColours.h"
#include "kit/Typefaces.h"

#include <utility>

namespace tola
{
namespace
{

    // getTooltip returns this line for the name box, and the arrow keys build the same line from
    // their own entries.
    const juce::String presetsTip = tipLine ("PRESETS", "Click the name for the list; the arrows step through.");

    // Red, green and blue scaled and truncated, alpha kept.
    juce::Colour scaledRgb (juce::Colour c, float factor)
    {
        // The factors used here are 0.625 and 0.6667, so each channel stays in 0 to 255; for
        // example, red 200 × 0.625 gives 125.
        return juce::Colour ((juce::uint8) (c.getRed() * factor), (juce::uint8) (c.getGreen() * factor),
                             (juce::uint8) (c.getBlue() * factor), c.getAlpha());
    }

    // Drawn when the monogram drawable is missing: a "V" in a ring, designed in a 256-unit square.
    juce::Path fallbackMark()
    {
        juce::Path mark;
        mark.addEllipse (8.0f, 8.0f, 240.0f, 240.0f);
        mark.addEllipse (36.0f, 36.0f, 184.0f, 184.0f);
        mark.startNewSubPath (66.0f, 70.0f);
        mark.lineTo (106.0f, 70.0f);
        mark.lineTo (128.0f, 150.0f);
        mark.lineTo (150.0f, 70.0f);
        mark.lineTo (190.0f, 70.0f);
        mark.lineTo (146.0f, 196.0f);
        mark.lineTo (110.0f, 196.0f);
        mark.closeSubPath();
        // With even-odd filling, the band between the two circles is filled, the inner disc is
        // left empty, and the V inside the inner disc is filled again.
        mark.setUsingNonZeroWinding (false);
        return mark;
    }

    // Rounds outward, so a repaint of the name box (x 141.9 to 417.9, y 6.5 to 32.5) covers pixels
    // 141 to 418 and 6 to 33.
    juce::Rectangle<int> enclosing (juce::Rectangle<float> r) { return r.getSmallestIntegerContainer(); }

    // Inside the name box: the badge 5 pixels in from its right edge and 5 from its top and
    // bottom; without a badge the texts end 10 pixels in; the name starts 13 pixels in.
    constexpr float badgeInset = 5.0f, textInset = 10.0f, nameIndent = 13.0f;

    // Hit testing uses the same rectangle that paint draws and repaintNameBox invalidates.
    bool inNameBox (juce::Point<float> p) noexcept { return TopBar::nameBoxArea().contains (p); }
}  // namespace

// The flash callback restores copyText rather than a label saved when the flash began, so a slot
// change during the flash still shows once the flash ends.
TopBar::TopBar (const juce::String& productNameToUse)
    : copiedTimers ([this] { copyKey.setButtonText (copyText); }), productName (productNameToUse)
{
    // One row per key. A null glyph leaves the key's glyph empty, so the key draws its text
    // instead.
    struct KeySetup
    {
        parts::ToolKey& key;
        const char* glyph;
        float glyphSize;
        const char* tipLabel;
        const char* tipText;
        std::function<void()> click;
    };

    // Each click lambda checks its std::function first, so a key pressed before the owner fills
    // the callback does nothing. The slot keys pass 0 and 1 to onSlot.
    const KeySetup keys[] = {
        { prevKey, "\xe2\x80\xb9", 17.0f, "PRESETS", "Click the name for the list; the arrows step through.",
          [this]
          {
              if (onPrev)
                  onPrev();
          } },
        { nextKey, "\xe2\x80\xba", 17.0f, "PRESETS", "Click the name for the list; the arrows step through.",
          [this]
          {
              if (onNext)
                  onNext();
          } },
        { defaultKey, "\xe2\x9f\xb2", 14.0f, "LOAD DEFAULT", "Back to the default preset.",
          [this]
          {
              if (onLoadDefault)
                  onLoadDefault();
          } },
        { saveKey, nullptr, 15.0f, "SAVE", "Save over your user preset, or as a new one.",
          [this]
          {
              if (onSave)
                  onSave();
          } },
        { saveAsKey, nullptr, 15.0f, "SAVE AS", "Save the current settings as a new user preset.",
          [this]
          {
              if (onSaveAs)
                  onSaveAs();
          } },
        { undoKey, "\xe2\x86\xb6", 15.0f, "UNDO", "Undo the last change (Ctrl/Cmd+Z).",
          [this]
          {
              if (onUndo)
                  onUndo();
          } },
        { redoKey, "\xe2\x86\xb7", 15.0f, "REDO", "Redo the last undone change (Ctrl/Cmd+Y).",
          [this]
          {
              if (onRedo)
                  onRedo();
          } },
        { slotAKey, nullptr, 15.0f, "A", "Settings slot A. Click to switch.",
          [this]
          {
              if (onSlot)
                  onSlot (0);
          } },
        { slotBKey, nullptr, 15.0f, "B", "Settings slot B. Click to switch.",
          [this]
          {
              if (onSlot)
                  onSlot (1);
          } },
        { copyKey, nullptr, 15.0f, "COPY", "Copy the current settings to the other slot.",
          [this]
          {
              if (onCopy)
                  onCopy();
          } },
        { menuKey, "\xe2\x98\xb0", 15.0f, "MENU", "Window size, presets, MIDI, tooltips and more.",
          [this]
          {
              if (onMenu)
                  onMenu();
          } },
    };

    for (const auto& k : keys)
    {
        addAndMakeVisible (k.key);
        k.key.setTooltip (tipLine (k.tipLabel, k.tipText));
        // The glyph literals are UTF-8 byte sequences, so they must go through fromUTF8 to become
        // single characters.
        if (k.glyph != nullptr)
            k.key.glyph = juce::String::fromUTF8 (k.glyph);
        k.key.glyphSize = k.glyphSize;
        k.key.onClick = k.click;
    }

    // Starts with slot A lit and the copy key labelled, until the owner's first setSlotState call.
    setSlotState (0, juce::String::fromUTF8 ("A \xe2\x86\x92 B"));
    setSize (1000, 40);
}

TopBar::~TopBar() = default;

void TopBar::FlashTimers::start (int milliseconds)
{
    // The sum wraps with the 32-bit millisecond counter; timerCallback compares the two values by
    // signed difference to allow for this.
    due.push_back (juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (milliseconds));

    // A later timer waits behind the earlier ones; the running one moves on to it.
    if (due.size() == 1)
        startTimer (milliseconds);
}

void TopBar::FlashTimers::timerCallback()
{
    const auto now = juce::Time::getMillisecondCounter();
    bool anyFired = false;

    // Differences of the wrapping counter, read as signed, say which times have come.
    while (! due.empty() && static_cast<juce::int32> (due.front() - now) <= 0)
    {
        due.pop_front();
        anyFired = true;
    }

    if (due.empty())
        stopTimer();
    else
        startTimer (juce::jmax (1, static_cast<int> (due.front() - now)));

    // fired is called once per callback, however many times fell due together, and only after the
    // deque and the timer have been settled, so it may start new flashes.
    if (anyFired)
        fired();
}

//==============================================================================
void TopBar::resized()
{
    // The keys left of the name box stay where they are. The slot, copy and menu keys are designed
    // for a 900-pixel bar and move right by any extra width. At 1000 pixels, dx is 100 and slot A
    // lands at x 839.
    const auto dx = (float) (getWidth() - 900);
    const auto right = [dx] (float x) { return juce::roundToInt (dx + x); };

    prevKey.setBounds (114, 8, 22, 23);
    nextKey.setBounds (424, 8, 22, 23);
    defaultKey.setBounds (452, 8, 24, 23);
    saveKey.setBounds (482, 8, 40, 23);
    saveAsKey.setBounds (528, 8, 54, 23);
    undoKey.setBounds (588, 8, 28, 24);
    redoKey.setBounds (622, 8, 28, 24);
    slotAKey.setBounds (right (739.4f), 8, 24, 23);
    slotBKey.setBounds (right (769.3f), 8, 24, 23);
    copyKey.setBounds (right (799.2f), 8, 52, 23);
    menuKey.setBounds (right (859.2f), 7, 29, 25);
}

//==============================================================================
void TopBar::setPresetLabel (const juce::String& name, const juce::String& bankLabel)
{
    // Only the name box is repainted, and only when either text changed, so pushing the same state
    // again costs nothing.
    if (name == presetName && bankLabel == bankText)
        return;

    presetName = name;
    bankText = bankLabel;
    repaintNameBox();
}

void TopBar::setBadgeText (const juce::String& text)
{
    if (text == badgeText)
        return;

    // The badge sits inside the name box and narrows the texts, so the name box repaint covers
    // every change the badge causes.
    badgeText = text;
    repaintNameBox();
}

void TopBar::setSlotState (int slot, const juce::String& copyLabel)
{
    activeSlot = slot;
    slotAKey.setToggleState (slot == 0, juce::dontSendNotification);
    slotBKey.setToggleState (slot == 1, juce::dontSendNotification);
    // copyText is always updated so that a running flash restores the newest label. While "COPIED"
    // shows, the visible text is left alone.
    copyText = copyLabel;

    if (copyKey.getButtonText() != "COPIED")
        copyKey.setButtonText (copyLabel);
}

void TopBar::setUndoRedoEnabled (bool undo, bool redo)
{
    undoKey.setEnabled (undo);
    redoKey.setEnabled (redo);
}

void TopBar::setLogos (std::unique_ptr<juce::Drawable> newMonogram, std::unique_ptr<juce::Drawable> newWordmark)
{
    // Either logo may be null; paint then draws the fallback mark or the product name in its
    // place.
    monogram = std::move (newMonogram);
    wordmark = std::move (newWordmark);
    repaint();
}

void TopBar::showCopied()
{
    // setSlotState checks for this exact text so it does not overwrite the flash.
    copyKey.setButtonText ("COPIED");
    copiedTimers.start (900);
}

//==============================================================================
juce::Font TopBar::badgeFont() { return makeFont (2, 10.0f, 0.1f); }

juce::Rectangle<float> TopBar::badgeBounds() const
{
    // No text gives an empty rectangle, which contains no point, so mouseUp, getTooltip and paint
    // all read it as no badge.
    if (badgeText.isEmpty())
        return {};

    const auto box = nameBoxArea();
    const auto w = badgeFont().getStringWidthFloat (badgeText) + 16.0f;
    // Example: a text 40 pixels wide gives w 56 and x = 417.9 - 5 - 56 = 356.9, with y 11.5 and
    // height 16.
    return { box.getRight() - badgeInset - w, box.getY() + badgeInset, w, box.getHeight() - 2.0f * badgeInset };
}

void TopBar::repaintNameBox() { repaint (enclosing (nameBoxArea())); }

void TopBar::updateHover (juce::Point<float> position)
{
    const bool over = inNameBox (position);
    // The cursor is set on every move, but the box is repainted only when the hover state flips.
    setMouseCursor (over ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);

    if (over != nameHover)
    {
        nameHover = over;
        repaintNameBox();
    }
}

void TopBar::mouseMove (const juce::MouseEvent& e) { updateHover (e.position); }

// (-1, -1) lies outside the name box, so leaving the bar clears the hover.
void TopBar::mouseExit (const juce::MouseEvent&) { updateHover ({ -1.0f, -1.0f }); }

void TopBar::mouseUp (const juce::MouseEvent& e)
{
    // A popup-menu click or a drag is not taken as a click on the box.
    if (e.mods.isPopupMenu() || e.mouseWasDraggedSinceMouseDown())
        return;

    // The badge is tested first because it lies inside the name box; a click on it must not open
    // the preset list as well.
    if (badgeBounds().contains (e.position))
    {
        if (onBadge)
            onBadge();
    }
    else if (inNameBox (e.position))
    {
        if (onPresetName)
            onPresetName();
    }
}

juce::String TopBar::getTooltip()
{
    const auto p = getMouseXYRelative().toFloat();

    if (badgeBounds().contains (p))
        return tipLine ("UPDATE", "A newer version is available: what is new, and the download link.");

    if (inNameBox (p))
        return presetsTip;

    return {};
}

//==============================================================================
void TopBar::paintSheen (juce::Graphics& g)
{
    const auto s = g.getInternalContext().getPhysicalPixelScaleFactor();
    const auto pixelWidth = juce::jmax (1, juce::roundToInt ((float) getWidth() * s));
    const auto pixelHeight = juce::jmax (1, juce::roundToInt ((float) getHeight() * s));

    // The image is rebuilt only when there is none, the pixel scale changed or the pixel width
    // differs. For example, a 1000 × 40 bar at scale 1.5 gives a 1500 × 60 image.
    if (sheenImage.isNull() || ! juce::approximatelyEqual (s, sheenScale) || sheenImage.getWidth() != pixelWidth)
    {
        sheenScale = s;
        sheenImage = juce::Image (juce::Image::ARGB, pixelWidth, pixelHeight, true);

        juce::Graphics ig (sheenImage);
        ig.addTransform (juce::AffineTransform::scale (s));
        // The gradient runs over the first 39 units; any height below that gets a flat colour at
        // 62.5% of the bottom colour.
        ig.setGradientFill (juce::ColourGradient (theme::barTop, 0.0f, 0.0f, theme::barBottom, 0.0f, 39.0f, false));
        ig.fillRect (getLocalBounds().toFloat());
        ig.setColour (scaledRgb (theme::barBottom, 0.625f));
        ig.fillRect (juce::Rectangle<float> (0.0f, 39.0f, (float) getWidth(), juce::jmax (0.0f, (float) getHeight() - 39.0f)));

        // The boundary row is passed in image pixels, so at scale 2 it is row 78.
        glassSheenImage (sheenImage, juce::roundToInt (39.0f * s));
    }

    // Drawn into the local bounds, so the physical-size image maps back one to one onto the
    // screen's pixels.
    g.drawImage (sheenImage, getLocalBounds().toFloat());
}

void TopBar::paint (juce::Graphics& g)
{
    paintSheen (g);

    if (monogram != nullptr)
    {
        monogram->drawWithin (g, { 12.0f, 7.5f, 24.0f, 24.0f }, juce::RectanglePlacement::centred, 1.0f);
    }
    else
    {
        g.setColour (theme::barText);
        // 0.078125 is 20/256, so the 256-unit mark becomes 20 pixels square at 14..34 by
        // 9.5..29.5. This centres it on the same point as the 24-pixel monogram rectangle.
        g.fillPath (fallbackMark(), juce::AffineTransform::scale (0.078125f).translated (14.0f, 9.5f));
    }

    const auto prevX = (float) prevKey.getX();
    if (wordmark != nullptr)
    {
        // The wordmark ends 6 pixels left of the prev key: with that key at 114, it gets x 44 to
        // 108. jmax keeps the width from going negative.
        wordmark->drawWithin (g, { 44.0f, 11.0f, juce::jmax (prevX - 50.0f, 0.0f), 17.0f },
                              juce::RectanglePlacement::xLeft | juce::RectanglePlacement::yMid, 1.0f);
    }
    else
    {
        g.setColour (theme::barText);
        g.setFont (makeFont (2, 16.0f, 0.08f));
        // One line, squeezed to as little as 70% of its width before the text is cut short.
        g.drawFittedText (productName, { 44, 8, juce::roundToInt (prevX - 50.0f), 23 }, juce::Justification::centredLeft, 1,
                          0.7f);
    }

    // Name box: a pressed-in well with its outline.
    const auto box = nameBoxArea();
    juce::Path well;
    well.addRoundedRectangle (box, 3.0f);
    g.setColour (scaledRgb (theme::nameBoxFill, 0.6667f));
    g.fillPath (well);
    drawInnerShadow (g, well, juce::Colour (0xFF000000), 0.0f, 1.0f, 3.0f);

    g.setColour (nameHover ? theme::nameBoxHover : theme::nameBoxOutline);
    // Inset by half the stroke width, so the 1-pixel outline lies inside the filled well.
    g.drawRoundedRectangle (box.reduced (0.5f), 3.0f, 1.0f);

    const auto b = badgeBounds();
    // The texts end 10 pixels inside the box, at 407.9, or 8 pixels left of the badge when there
    // is one.
    const auto textRight = b.isEmpty() ? box.getRight() - textInset : b.getX() - 8.0f;

    const auto bankFont = makeFont (1, 10.0f, 0.12f);
    // Zero width for an empty bank text; otherwise 8 pixels are added as a gap before textRight.
    const auto labelWidth = bankText.isEmpty() ? 0.0f : bankFont.getStringWidthFloat (bankText) + 8.0f;
    g.setColour (theme::bankLabel);
    g.setFont (bankFont);
    g.drawText (bankText, juce::Rectangle<float> (textRight - labelWidth, box.getY(), labelWidth, box.getHeight()),
                juce::Justification::centredRight, false);

    g.setColour (theme::barText);
    g.setFont (makeFont (1, 12.5f, 0.06f));
    const auto nameLeft = box.getX() + nameIndent;
    // The name takes what is left, less a 4-pixel gap, and gets an ellipsis when too long.
    // Example: no badge and a bank width of 48 gives x 154.9 to 355.9.
    g.drawText (presetName,
                juce::Rectangle<float> (nameLeft, box.getY(), textRight - labelWidth - nameLeft - 4.0f, box.getHeight()),
                juce::Justification::centredLeft, true);

    if (! b.isEmpty())
    {
        g.setColour (theme::accent.withAlpha ((juce::uint8) 0x29));
        g.fillRoundedRectangle (b, 4.0f);
        g.setColour (theme::accent.withAlpha ((juce::uint8) 0x99));
        g.drawRoundedRectangle (b.getX() + 0.5f, b.getY() + 0.5f, juce::jmax (b.getWidth() - 1.0f, 0.0f),
                                juce::jmax (b.getHeight() - 1.0f, 0.0f), 4.0f, 1.0f);

        const auto font = badgeFont();
        const auto w = font.getStringWidthFloat (badgeText);
        g.setColour (theme::gold);
        g.setFont (font);
        // Placed by its measured width, so it sits centred in a badge sized to that width plus 16.
        g.drawText (badgeText, juce::Rectangle<float> (b.getCentreX() - w / 2.0f, b.getY(), w + 4.0f, b.getHeight()),
                    juce::Justification::centredLeft, false);
    }
}
}  // namespace tola
