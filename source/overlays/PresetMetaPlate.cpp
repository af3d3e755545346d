/*
 * Shows a plate over a parent component for editing a preset's name, category, tags and
 * description, and hands the values to onDone on save. show() blurs a snapshot of the parent as a
 * backdrop, creates the plate on the heap, scales it by uiScale and adds it. The plate deletes
 * itself, asynchronously after close() or at once when the parent is deleted. Tags are drawn as
 * removable chips by layoutChips, followed by a slot that opens a text box for new tags and offers
 * a completion. Placement, hit testing and painting all derive from plateLeft and plateTop.
 */
#include "PresetMetaPlate.h"

#include "kit/DrawingHelpers.h"
#include "kit/ImageMemory.h"
#include "kit/MenuShowing.h"
#include "kit/ThemeColours.h"
#include "kit/Typefaces.h"

#include <cmath>

namespace tola
{
namespace
{
    // The plate's fixed size; plateLeft and plateTop centre it using half of each.
    constexpr int plateWidth = 480;
    constexpr int plateHeight = 296;

    juce::Font chipFont() { return makeFont (1, 11.0f, 0.12f); }
    juce::Font keyFont() { return makeFont (2, 10.0f, 0.2f); }

    // Barlow has no "▾" or "⇥"; JUCE 7 does no glyph fallback, so these come from DejaVu Sans.
    juce::Font symbolFont (float size) { return juce::Font ("DejaVu Sans", 10.0f, juce::Font::plain).withPointHeight (size); }

    // The label also sets the closed slot's width in layoutChips.
    const juce::String addTagText ("+ ADD TAG");

    float textWidth (const juce::Font& font, const juce::String& text) { return font.getStringWidthFloat (text); }

    /** One line, left-aligned and centred vertically, in a box 4 pixels wider than the text. */
    void drawBoxText (juce::Graphics& g, const juce::String& text, float x, float y, float h, const juce::Font& font,
                      juce::Colour colour)
    {
        g.setFont (font);
        g.setColour (colour);
        g.drawText (text, juce::Rectangle<float> (x, y, textWidth (font, text) + 4.0f, h), juce::Justification::centredLeft,
                    false);
    }

    // The left edge is the centre less half the text width.
    void drawCentredText (juce::Graphics& g, const juce::String& text, float centreX, float y, float h, const juce::Font& font,
                          juce::Colour colour)
    {
        drawBoxText (g, text, centreX - textWidth (font, text) * 0.5f, y, h, font, colour);
    }

    bool isLineBreakOrControl (juce::juce_wchar c)
    {
        // Rejects C0 controls, DEL, C1 controls and the two Unicode line and paragraph separators.
        return c < 0x20 || c == 0x7f || (c >= 0x80 && c <= 0x9f) || c == 0x2028 || c == 0x2029;
    }

    /** The NAME box refuses control characters as they are typed or pasted. */
    class NameFilter final : public juce::TextEditor::InputFilter
    {
    public:
        juce::String filterNewText (juce::TextEditor&, const juce::String& newInput) override
        {
            // Typed and pasted text goes through the same cleanName as the initial name and the
            // collected values.
            return PresetMetaPlate::cleanName (newInput);
        }
    };

    bool hasFocusOn (juce::Component& box)
    {
        auto* focused = juce::Component::getCurrentlyFocusedComponent();
        // Focus on a child of the box counts too.
        return focused != nullptr && (focused == &box || box.isParentOf (focused));
    }
}  // namespace

//==============================================================================
void PresetMetaPlate::Box::focusGained (FocusChangeType cause)
{
    // The plate draws each field's frame and its focus ring, so the parent repaints whenever a box
    // gains or loses focus.
    juce::TextEditor::focusGained (cause);

    if (auto* parent = getParentComponent())
        parent->repaint();
}

void PresetMetaPlate::Box::focusLost (FocusChangeType cause)
{
    juce::TextEditor::focusLost (cause);

    if (auto* parent = getParentComponent())
        parent->repaint();
}

//==============================================================================
PresetMetaPlate* PresetMetaPlate::show (juce::Component& parent, const juce::String& title, bool saveAs, const Values& values,
                                        Options options, std::function<void (const Values&)> onDone, float uiScale)
{
    JUCE_ASSERT_MESSAGE_THREAD

    juce::Image backdrop;

    // An empty parent gives no snapshot; the backdrop stays invalid and paint skips it.
    if (parent.getWidth() > 0 && parent.getHeight() > 0)
    {
        // The snapshot is taken at half scale and blurred with a 13-tap Gaussian kernel. paint
        // stretches it to the full area.
        const auto snapshot = tola::toSoftwareArgb (parent.createComponentSnapshot (parent.getLocalBounds(), true, 0.5f));

        backdrop = juce::Image (juce::Image::ARGB, snapshot.getWidth(), snapshot.getHeight(), true, juce::SoftwareImageType());
        juce::ImageConvolutionKernel kernel (13);
        kernel.createGaussianBlur (6.0f);
        kernel.applyToImage (backdrop, snapshot, backdrop.getBounds());
    }

    // The plate owns itself: it is freed by close() or by its parent's deletion, never by the
    // caller.
    auto* plate = new PresetMetaPlate (backdrop, title, saveAs, values, std::move (options), std::move (onDone));

    const auto s = uiScale > 0.0f ? uiScale : 1.0f;
    // The plate works in unscaled units: its bounds are divided by s and the transform scales them
    // back up. A parent of 1200 by 800 at 1.5 gives 800 by 533.
    plate->setBounds (0, 0, juce::roundToInt ((float) parent.getWidth() / s), juce::roundToInt ((float) parent.getHeight() / s));
    plate->setTransform (juce::AffineTransform::scale (s));

    parent.addAndMakeVisible (plate);
    plate->parentRef = &parent;
    // The listener makes the parent's deletion delete the plate; parentRef lets the destructor
    // detach again.
    parent.addComponentListener (plate);
    plate->toFront (plate->isShowing());

    if (saveAs)
        plate->nameBox.selectAll();

    if (plate->isShowing())
        (saveAs ? plate->nameBox : plate->descriptionBox).grabKeyboardFocus();

    return plate;
}

juce::StringArray PresetMetaPlate::defaultSplitTags (const juce::String& text)
{
    // Splits on commas, strips leading '#', lowers and removes duplicates. For example, "#Bass,
    // bass ,##Warm Pad," gives "bass" and "warm pad", and the empty piece is dropped.
    juce::StringArray result;

    for (auto piece : juce::StringArray::fromTokens (text, ",", {}))
    {
        piece = piece.trim();

        while (piece.startsWithChar ('#'))
            piece = piece.substring (1);

        piece = piece.trim().toLowerCase();

        if (piece.isNotEmpty() && ! result.contains (piece))
            result.add (piece);
    }

    return result;
}

juce::String PresetMetaPlate::cleanName (const juce::String& text)
{
    juce::String result;
    // The input's UTF-8 size is an upper bound for the result.
    result.preallocateBytes (text.getNumBytesAsUTF8());

    for (auto c : text)
        if (! isLineBreakOrControl (c))
            result += juce::String::charToString (c);

    return result;
}

PresetMetaPlate::ChipLayout PresetMetaPlate::layoutChips (const juce::StringArray& tags, bool tagEntry, int left, int top)
{
    ChipLayout layout;
    const auto font = chipFont();
    // The trailing slot is 120 wide while a tag is being typed, otherwise the width of the add-tag
    // label plus 16.
    const auto f = tagEntry ? 120.0f : std::ceil (textWidth (font, addTagText)) + 16.0f;
    const auto y = (float) top + 144.0f;
    const auto limit = (float) left + 441.0f;
    auto x = (float) left + 39.0f;

    for (int i = 0; i < tags.size(); ++i)
    {
        const auto w = std::ceil (textWidth (font, tags[i].toUpperCase())) + 26.0f;
        // Each tag except the last must leave 40 pixels for a possible overflow marker.
        const auto room = i + 1 < tags.size() ? 40.0f : 0.0f;

        // Chips stop at the first that does not fit, so later tags are counted in the overflow
        // instead. With the plate at left 0, an 80-wide slot and six 60-wide chips, five fit up to
        // x 303, and the sixth check gives 489, over 441. The marker then sits at 303 and the slot
        // at 343.
        if (x + w + 6.0f + f + room > limit)
            break;

        layout.chips.add ({ x, y, w, 20.0f });
        x += w + 6.0f;
    }

    if (layout.chips.size() < tags.size())
    {
        layout.overflow = juce::Rectangle<float> (x, y, 34.0f, 20.0f);
        x += 40.0f;
    }

    layout.trailing = { x, y, f, 20.0f };
    return layout;
}

//==============================================================================
PresetMetaPlate::PresetMetaPlate (juce::Image backdropImage, const juce::String& plateTitle, bool saveAsMode,
                                  const Values& values, Options plateOptions, std::function<void (const Values&)> completion)
    : backdrop (std::move (backdropImage)), title (plateTitle), saveAs (saveAsMode), options (std::move (plateOptions)),
      onDone (std::move (completion))
{
    setWantsKeyboardFocus (true);

    // A fallback category keeps categoryIndex valid for the menu and paint.
    if (options.categories.isEmpty())
        options.categories.add ("User");

    styleBox (nameBox, makeFont (2, 15.0f, 0.02f), saveAs ? theme::text : theme::text.withAlpha ((juce::uint8) 140));
    // The editor takes ownership of the filter.
    nameBox.setInputFilter (new NameFilter(), true);
    nameBox.setText (cleanName (values.name), false);
    // When editing an existing preset the name is read-only, caretless and dimmed.
    nameBox.setReadOnly (! saveAs);
    nameBox.setCaretVisible (saveAs);

    styleBox (descriptionBox, makeFont (4, 13.0f, 0.0f), theme::textSoft);
    descriptionBox.setText (values.description, false);
    descriptionBox.setTextToShowWhenEmpty ("One line, optional", theme::textDim.withAlpha ((juce::uint8) 153));

    styleBox (tagBox, chipFont(), theme::textSoft);
    tagBox.setIndents (6, 0);
    tagBox.setTextToShowWhenEmpty ("tag", theme::textDim.withAlpha ((juce::uint8) 153));
    tagBox.setInputRestrictions (32);

    // All three boxes start as hidden children; the tag box stays hidden until openTagEntry.
    for (auto* box : { &nameBox, &descriptionBox, &tagBox })
    {
        box->addListener (this);
        addChildComponent (box);
    }

    // Read-only, the name is drawn by the plate: a text box scrolls to its caret at the end and
    // would show the wrong end of a long name, with no ellipsis.
    nameBox.setVisible (saveAs);
    descriptionBox.setVisible (true);

    // Incoming tags go through the same splitTags as typed ones.
    tags = splitTags (values.tags.joinIntoString (","));
    // An unknown category gives indexOf -1, so the first category is used.
    categoryIndex = juce::jmax (0, options.categories.indexOf (values.category));
}

PresetMetaPlate::~PresetMetaPlate()
{
    // parentRef is null when the parent's deletion started this; componentBeingDeleted has already
    // detached then.
    if (parentRef != nullptr)
        parentRef->removeComponentListener (this);

    for (auto* box : { &nameBox, &descriptionBox, &tagBox })
        box->removeListener (this);
}

void PresetMetaPlate::styleBox (juce::TextEditor& box, const juce::Font& font, juce::Colour colour)
{
    // Every colour that a box would paint around its text is transparent, so the field drawn by
    // the plate shows through.
    box.setFont (font);
    box.applyFontToAllText (font);
    box.setJustification (juce::Justification::centredLeft);
    box.setIndents (10, 0);
    box.setBorder ({});
    box.setColour (juce::TextEditor::backgroundColourId, juce::Colours::transparentBlack);
    box.setColour (juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
    box.setColour (juce::TextEditor::focusedOutlineColourId, juce::Colours::transparentBlack);
    box.setColour (juce::TextEditor::shadowColourId, juce::Colours::transparentBlack);
    box.setColour (juce::TextEditor::textColourId, colour);
    // Selected text at full strength: the read-only name's dimmed ink would not read on the
    // selection.
    box.setColour (juce::TextEditor::highlightedTextColourId, colour.withAlpha (1.0f));
    box.setColour (juce::TextEditor::highlightColourId, theme::accent.withAlpha ((juce::uint8) 76));
    box.setColour (juce::CaretComponent::caretColourId, theme::gold);
}

//==============================================================================
int PresetMetaPlate::plateLeft() const { return (int) std::lround (getWidth() / 2.0 - 240.0); }
// For example, a width of 800 gives plateLeft 160.
int PresetMetaPlate::plateTop() const { return (int) std::lround (getHeight() / 2.0 - 148.0); }

juce::Rectangle<float> PresetMetaPlate::saveKeyBounds() const
{
    // Sized to its label plus 28, placed 34 from the plate's right edge and 48 above its bottom.
    const auto s = std::ceil (textWidth (keyFont(), "SAVE")) + 28.0f;
    const auto right = (float) (plateLeft() + plateWidth), bottom = (float) (plateTop() + plateHeight);
    return { right - 34.0f - s, bottom - 48.0f, s, 26.0f };
}

juce::Rectangle<float> PresetMetaPlate::cancelKeyBounds() const
{
    // Placed 8 pixels left of Save, on the same line.
    const auto c = std::ceil (textWidth (keyFont(), "CANCEL")) + 28.0f;
    const auto save = saveKeyBounds();
    return { save.getX() - c - 8.0f, save.getY(), c, 26.0f };
}

juce::Rectangle<float> PresetMetaPlate::categoryBounds() const
{
    return { (float) plateLeft() + 298.0f, (float) plateTop() + 81.0f, 148.0f, 30.0f };
}

juce::Rectangle<int> PresetMetaPlate::suggestionArea() const
{
    // From the trailing slot's right end to the plate's right edge: the only part that typing in
    // the tag box needs to repaint.
    const auto v = chipBounds().trailing;
    return juce::Rectangle<float> (v.getRight(), v.getY(), (float) (plateLeft() + plateWidth) - v.getRight(), v.getHeight())
        .getSmallestIntegerContainer();
}

PresetMetaPlate::ChipLayout PresetMetaPlate::chipBounds() const { return layoutChips (tags, tagEntry, plateLeft(), plateTop()); }

void PresetMetaPlate::resized()
{
    const auto l = plateLeft(), t = plateTop();
    nameBox.setBounds (l + 35, t + 82, 248, 28);
    descriptionBox.setBounds (l + 35, t + 198, 410, 28);
    // The tag box follows the trailing slot, which moves as chips are added or removed; that is
    // why tag changes call resized().
    tagBox.setBounds (chipBounds().trailing.toNearestInt());
}

//==============================================================================
juce::StringArray PresetMetaPlate::splitTags (const juce::String& text) const
{
    return options.splitTags != nullptr ? options.splitTags (text) : defaultSplitTags (text);
}

juce::String PresetMetaPlate::tagSuggestion() const
{
    // The first known tag, in knownTags order, that starts with the lowered input and is neither
    // equal to it nor already chosen. The test is case-sensitive, so "Ba" only matches known tags
    // beginning with "ba".
    const auto typed = tagBox.getText().trim().toLowerCase();

    if (typed.isEmpty())
        return {};

    for (const auto& known : options.knownTags)
        if (known.startsWith (typed) && known != typed && ! tags.contains (known))
            return known;

    return {};
}

void PresetMetaPlate::commitTagInput()
{
    for (const auto& piece : splitTags (tagBox.getText()))
        for (const auto& tag : splitTags (piece))
            tags.addIfNotAlreadyThere (tag);

    // clear() also drops the undo history, so undo cannot bring back committed text.
    tagBox.clear();  // text and undo history
    resized();
    repaint();
}

void PresetMetaPlate::takeSuggestion()
{
    const auto suggestion = tagSuggestion();

    if (suggestion.isEmpty())
        return;

    // The suggestion goes through the same commit path as typed text.
    tagBox.setText (suggestion, false);
    commitTagInput();
}

PresetMetaPlate::Values PresetMetaPlate::collectValues() const
{
    Values values;
    values.name = cleanName (nameBox.getText()).trim();
    // categoryIndex is clamped to the list.
    values.category = options.categories[juce::jlimit (0, options.categories.size() - 1, categoryIndex)];
    values.tags = tags;

    // Text still in the tag box counts, so typing a tag and pressing Save keeps it.
    if (tagBox.getText().trim().isNotEmpty())
        for (const auto& tag : splitTags (tagBox.getText()))
            values.tags.addIfNotAlreadyThere (tag);

    values.description = descriptionBox.getText().trim();
    return values;
}

void PresetMetaPlate::save()
{
    // The closing flag turns repeated saves, such as Return after a click on Save, into no-ops.
    if (closing)
        return;

    const auto values = collectValues();

    // A save-as with an empty name keeps the plate open and puts focus on the name.
    if (saveAs && values.name.isEmpty())
    {
        if (isShowing())
            nameBox.grabKeyboardFocus();

        return;
    }

    if (onDone != nullptr)
        onDone (values);

    close();
}

void PresetMetaPlate::close()
{
    if (closing)
        return;

    closing = true;
    // Hidden at once and deleted later, out of the current event. The weak reference makes the
    // deferred delete a no-op if the parent's deletion freed the plate first.
    setVisible (false);

    juce::MessageManager::callAsync (
        [weak = juce::WeakReference<PresetMetaPlate> (this)]
        {
            if (auto* plate = weak.get())
                delete plate;
        });
}

void PresetMetaPlate::componentBeingDeleted (juce::Component& component)
{
    // The parent is going, so the plate deletes itself at once, without calling onDone; parentRef
    // is cleared first so the destructor leaves the parent's listener list alone.
    component.removeComponentListener (this);
    parentRef = nullptr;
    delete this;
}

void PresetMetaPlate::openTagEntry()
{
    // The flag is set before resized(), so the box is shown already at the 120-pixel entry width.
    tagEntry = true;
    resized();
    tagBox.setVisible (true);

    if (isShowing())
        tagBox.grabKeyboardFocus();
    repaint();
}

void PresetMetaPlate::showCategoryMenu()
{
    juce::PopupMenu menu;

    for (int i = 0; i < options.categories.size(); ++i)
    {
        juce::PopupMenu::Item item (options.categories[i]);
        item.isEnabled = true;
        item.isTicked = i == categoryIndex;
        item.action = [weak = juce::WeakReference<PresetMetaPlate> (this), i]
        {
            if (auto* plate = weak.get())
            {
                // Clamped to the list before it is stored.
                plate->categoryIndex = juce::jlimit (0, plate->options.categories.size() - 1, i);
                plate->repaint();
            }
        };
        menu.addItem (std::move (item));
    }

    // Below the field, at the menus' size rather than the plate's own; it goes with the plate.
    tola::showMenu (std::move (menu), getLookAndFeel(),
                    juce::PopupMenu::Options()
                        .withTargetComponent (this)
                        .withTargetScreenArea (localAreaToGlobal (categoryBounds().toNearestInt()))
                        .withMinimumWidth (148));
}

//==============================================================================
void PresetMetaPlate::mouseMove (const juce::MouseEvent& e)
{
    const auto p = e.position;
    // Hover codes: 0 none, 1 Save, 2 Cancel, 3 the add-tag slot, 4 the category field, 10 + i chip
    // i. Only a change triggers a repaint.
    int id = 0;

    if (saveKeyBounds().contains (p))
        id = 1;
    else if (cancelKeyBounds().contains (p))
        id = 2;
    else if (categoryBounds().contains (p))
        id = 4;
    else
    {
        const auto layout = chipBounds();

        // The slot counts as the add-tag key only while it is closed.
        if (! tagEntry && layout.trailing.contains (p))
            id = 3;
        else
            for (int i = 0; i < layout.chips.size(); ++i)
                if (layout.chips[i].contains (p))
                    id = 10 + i;
    }

    if (id != hoverId)
    {
        hoverId = id;
        repaint();
    }
}

void PresetMetaPlate::mouseDown (const juce::MouseEvent& e)
{
    const auto p = e.position;

    // Buttons are tested before chips and the tag well, so their areas take precedence.
    if (saveKeyBounds().contains (p))
        return save();

    if (cancelKeyBounds().contains (p))
        return close();

    if (categoryBounds().contains (p))
        return showCategoryMenu();

    const auto layout = chipBounds();

    for (int i = 0; i < layout.chips.size(); ++i)
    {
        if (layout.chips[i].contains (p))
        {
            // A click anywhere on a chip removes that tag; hover is reset because later chips
            // shift down an index.
            tags.remove (i);
            hoverId = 0;
            resized();
            repaint();
            return;
        }
    }

    if (tagEntry)
    {
        const auto v = layout.trailing;

        // While typing, a click right of the box on the suggestion's line takes the suggestion;
        // other clicks there do nothing.
        if (p.x > v.getRight() && p.y >= v.getY() && p.y <= v.getBottom())
            takeSuggestion();

        return;
    }

    // A click anywhere in the tags field opens entry too, not just on the slot.
    const juce::Rectangle<float> tagsWell ((float) plateLeft() + 34.0f, (float) plateTop() + 139.0f, 412.0f, 30.0f);

    if (layout.trailing.contains (p) || tagsWell.contains (p))
        openTagEntry();
}

bool PresetMetaPlate::keyPressed (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    const bool plain = ! (mods.isShiftDown() || mods.isCtrlDown() || mods.isAltDown());

    if (plain && key.isKeyCode (juce::KeyPress::returnKey))
        save();
    else if (plain && key.isKeyCode (juce::KeyPress::escapeKey))
        close();
    else if (plain && key.isKeyCode (juce::KeyPress::tabKey) && tagEntry)
        takeSuggestion();

    // Every key is reported as handled, so none reach the parent while the plate is up.
    return true;
}

void PresetMetaPlate::textEditorTextChanged (juce::TextEditor& box)
{
    // A box repaints its own text. Of the plate, only the tag suggestion beside the tag input
    // follows the typing: a repaint of the whole plate (its blurred backdrop and shadows) for
    // every key made the typed character appear late, the more so at large sizes.
    if (&box != &tagBox)
        return;

    // A comma commits what was typed; pasting "bass, warm" adds both tags.
    if (tagBox.getText().containsChar (','))
        commitTagInput();
    else
        repaint (suggestionArea());
}

void PresetMetaPlate::textEditorReturnKeyPressed (juce::TextEditor& box)
{
    // Return in a non-empty tag box commits the tag; anywhere else, or in an empty tag box, it
    // saves.
    if (&box == &tagBox && tagBox.getText().trim().isNotEmpty())
        commitTagInput();
    else
        save();
}

void PresetMetaPlate::textEditorEscapeKeyPressed (juce::TextEditor& box)
{
    // Escape first clears a tag being typed; a second Escape closes the plate.
    if (&box == &tagBox && tagBox.getText().isNotEmpty())
    {
        tagBox.clear();  // text and undo history
        tagBox.repaint();
        repaint();
        return;
    }

    close();
}

void PresetMetaPlate::textEditorFocusLost (juce::TextEditor& box)
{
    // Nothing is committed while the plate is closing.
    if (&box != &tagBox || closing)
        return;

    // Leaving the tag box keeps its text as tags and folds the slot back to the add-tag key.
    if (tagBox.getText().trim().isNotEmpty())
        commitTagInput();

    tagEntry = false;
    tagBox.setVisible (false);
    resized();
    repaint();
}

//==============================================================================
void PresetMetaPlate::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    const auto l = (float) plateLeft(), t = (float) plateTop();
    const auto r = l + (float) plateWidth, b = t + (float) plateHeight;
    const auto cream = theme::cream;

    // The blurred backdrop covers everything and is then darkened by the surface colour at 60%.
    if (backdrop.isValid())
        g.drawImage (backdrop, { 0.0f, 0.0f, w, h });

    g.setColour (theme::surface.withAlpha (0.6f));
    g.fillRect (0.0f, 0.0f, w, h);

    juce::Path plate;
    plate.addRoundedRectangle (l, t, (float) plateWidth, (float) plateHeight, 10.0f);
    drawPathShadow (g, plate, juce::Colours::black.withAlpha (0.73f), 0.0f, 18.0f, 40.0f);

    // Inside the plate's clip the backdrop is drawn again under two gradients and a 1 pixel line
    // every 3 pixels.
    g.saveState();
    g.reduceClipRegion (plate);

    if (backdrop.isValid())
        g.drawImage (backdrop, { 0.0f, 0.0f, w, h });

    g.setGradientFill (
        juce::ColourGradient (theme::line.withAlpha (0.72f), 0.0f, t, theme::surface.withAlpha (0.82f), 0.0f, b, false));
    g.fillRect (l, t, (float) plateWidth, (float) plateHeight);
    g.setGradientFill (
        juce::ColourGradient (cream.withAlpha (0.1f), l, t, cream.withAlpha (0.0f), l + 62.016f, t + 105.7312f, false));
    g.fillRect (l, t, (float) plateWidth, (float) plateHeight);
    g.setColour (cream.withAlpha (0.015f));

    for (auto x = l; x < r; x += 3.0f)
        g.fillRect (x, t, 1.0f, (float) plateHeight);

    g.restoreState();

    drawInnerShadow (g, plate, cream.withAlpha (0.28f), 0.0f, 1.0f, 0.0f);

    g.setColour (cream.withAlpha (0.12f));
    g.drawRoundedRectangle (l + 1.5f, t + 1.5f, 477.0f, 293.0f, 9.0f, 1.0f);
    g.setColour (juce::Colours::black.withAlpha (0.6f));
    g.drawRoundedRectangle (l + 0.5f, t + 0.5f, 479.0f, 295.0f, 10.0f, 1.0f);

    drawPlateScrew (g, l + 17.0f, t + 17.0f);
    drawPlateScrew (g, r - 17.0f, t + 17.0f);
    drawPlateScrew (g, l + 17.0f, b - 17.0f);
    drawPlateScrew (g, r - 17.0f, b - 17.0f);

    drawTextAnchored (g, title.toUpperCase(), l + 34.0f, t + 24.0f, 18.0f, 0, makeFont (2, 15.0f, 0.16f), theme::text);

    juce::ColourGradient divider (cream.withAlpha (0.0f), l + 34.0f, 0.0f, cream.withAlpha (0.0f), r - 34.0f, 0.0f, false);
    divider.addColour (0.5, cream.withAlpha (0.22f));
    g.setGradientFill (divider);
    g.fillRect (l + 34.0f, t + 50.0f, 412.0f, 1.0f);

    const auto labelFont = makeFont (1, 9.0f, 0.3f);
    drawBoxText (g, "NAME", l + 34.0f, t + 64.0f, 12.0f, labelFont, theme::textDim);
    drawBoxText (g, "CATEGORY", l + 298.0f, t + 64.0f, 12.0f, labelFont, theme::textDim);
    drawBoxText (g, "TAGS", l + 34.0f, t + 122.0f, 12.0f, labelFont, theme::textDim);
    drawBoxText (g, "DESCRIPTION", l + 34.0f, t + 180.0f, 12.0f, labelFont, theme::textDim);

    const auto category = categoryBounds();
    // The name field shows focus only in save-as mode, where the box is editable.
    drawPlateField (g, { l + 34.0f, t + 81.0f, 250.0f, 30.0f }, saveAs && hasFocusOn (nameBox));
    drawPlateField (g, category, hoverId == 4);
    drawPlateField (g, { l + 34.0f, t + 139.0f, 412.0f, 30.0f }, hasFocusOn (tagBox));
    drawPlateField (g, { l + 34.0f, t + 197.0f, 412.0f, 30.0f }, hasFocusOn (descriptionBox));

    if (! saveAs)
    {
        const auto box = nameBox.getBounds().toFloat();
        g.setFont (nameBox.getFont());
        g.setColour (nameBox.findColour (juce::TextEditor::textColourId));
        g.drawText (nameBox.getText(), box.withTrimmedLeft (10.0f).withTrimmedRight (4.0f), juce::Justification::centredLeft,
                    true);
    }

    // categoryIndex stays in range: the constructor keeps it at least 0 and within the list, and
    // the menu clamps its choice.
    drawTextAnchored (g, options.categories[categoryIndex], category.getX() + 10.0f, category.getY(), category.getHeight(), 0,
                      makeFont (2, 15.0f, 0.02f), theme::text);
    drawTextAnchored (g, juce::String (juce::CharPointer_UTF8 ("\xe2\x96\xbe")), category.getRight() - 12.0f, category.getY(),
                      category.getHeight(), 1, symbolFont (13.0f), theme::gold);

    const auto layout = chipBounds();
    const auto font = chipFont();

    for (int i = 0; i < layout.chips.size(); ++i)
    {
        const auto c = layout.chips[i];
        const bool hovered = hoverId == 10 + i;
        const auto ink = cream.withAlpha (hovered ? 0.24f : 0.12f);

        // A dark base under the cream ink, which doubles in strength on hover.
        g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 76));
        g.fillRoundedRectangle (c, 4.0f);
        g.setColour (ink);
        g.fillRoundedRectangle (c, 4.0f);
        g.drawRoundedRectangle (
            { c.getX() + 0.5f, c.getY() + 0.5f, juce::jmax (0.0f, c.getWidth() - 1.0f), juce::jmax (0.0f, c.getHeight() - 1.0f) },
            4.0f, 1.0f);
        drawBoxText (g, tags[i].toUpperCase(), c.getX() + 8.0f, c.getY(), c.getHeight(), font, theme::textSoft);
        // The mark near the chip's right end turns gold on hover; the whole chip is the remove
        // target.
        drawCentredText (g, juce::String (juce::CharPointer_UTF8 ("\xc3\x97")), c.getRight() - 9.0f, c.getY(), c.getHeight(),
                         makeFont (4, 12.0f, 0.0f), hovered ? theme::gold : theme::textDim);
    }

    if (layout.overflow.has_value())
    {
        const auto o = *layout.overflow;
        // Shows how many tags did not fit as chips.
        drawCentredText (g, "+" + juce::String (tags.size() - layout.chips.size()), o.getCentreX(), o.getY(), o.getHeight(), font,
                         theme::textDim);
    }

    const auto v = layout.trailing;
    const auto vOutline = v.reduced (0.5f);

    if (tagEntry)
    {
        g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 76));
        g.fillRoundedRectangle (v, 4.0f);
        g.setColour (theme::accent.withAlpha ((juce::uint8) 115));
        g.drawRoundedRectangle (vOutline, 4.0f, 1.0f);

        // The suggestion sits right of the box, inside suggestionArea, which typing repaints.
        if (const auto suggestion = tagSuggestion(); suggestion.isNotEmpty())
        {
            const auto arrow = juce::String (juce::CharPointer_UTF8 ("\xe2\x87\xa5 "));
            const auto arrowFont = symbolFont (11.0f);
            drawBoxText (g, arrow, v.getRight() + 8.0f, v.getY(), v.getHeight(), arrowFont, theme::textDim);
            drawBoxText (g, suggestion.toUpperCase(), v.getRight() + 8.0f + textWidth (arrowFont, arrow), v.getY(), v.getHeight(),
                         font, theme::textDim);
        }
    }
    else
    {
        // A closed slot is drawn with a dashed outline, brighter on hover.
        juce::Path outline, dashed;
        outline.addRoundedRectangle (vOutline, 4.0f);
        const float dashes[] = { 3.0f, 2.0f };
        juce::PathStrokeType (1.0f).createDashedStroke (dashed, outline, dashes, 2);
        g.setColour (cream.withAlpha (hoverId == 3 ? 0.35f : 0.2f));
        g.fillPath (dashed);
        drawCentredText (g, addTagText, v.getCentreX(), v.getY(), v.getHeight(), font,
                         hoverId == 3 ? theme::textSoft : theme::textDim);
    }

    drawPlateKey (g, cancelKeyBounds(), "CANCEL", hoverId == 2, false);
    drawPlateKey (g, saveKeyBounds(), "SAVE", hoverId == 1, true);
}

void PresetMetaPlate::drawPlateField (juce::Graphics& g, juce::Rectangle<float> r, bool focused)
{
    juce::Path shape;
    shape.addRoundedRectangle (r, 5.0f);
    g.setColour (theme::surface.withAlpha ((juce::uint8) 140));
    g.fillPath (shape);
    drawInnerShadow (g, shape, juce::Colours::black.withAlpha ((juce::uint8) 115), 0.0f, 1.0f, 3.0f);

    juce::Colour edge;

    if (focused)
    {
        g.setColour (theme::accent.withAlpha ((juce::uint8) 31));
        // The focus ring is drawn 1 pixel outside the field, under its edge.
        g.drawRoundedRectangle (r.expanded (1.0f), 6.0f, 2.0f);
        edge = theme::accent.withAlpha ((juce::uint8) 140);
    }
    else
    {
        edge = theme::cream.withAlpha ((juce::uint8) 23);
    }

    g.setColour (edge);
    g.drawRoundedRectangle (r.getX() + 0.5f, r.getY() + 0.5f, r.getWidth() - 1.0f, r.getHeight() - 1.0f, 5.0f, 1.0f);
}

void PresetMetaPlate::drawPlateKey (juce::Graphics& g, juce::Rectangle<float> r, const juce::String& text, bool hovered,
                                    bool primary)
{
    juce::Path shape;
    shape.addRoundedRectangle (r, 5.0f);
    drawPathShadow (g, shape, juce::Colours::black.withAlpha ((juce::uint8) 115), 0.0f, 2.0f, 6.0f);

    // Hover raises both gradient stops by the same 0.06.
    const auto lift = hovered ? 0.06f : 0.0f;
    g.setGradientFill (juce::ColourGradient (theme::cream.withAlpha (0.16f + lift), 0.0f, r.getY(),
                                             theme::cream.withAlpha (0.04f + lift), 0.0f, r.getBottom(), false));
    g.fillPath (shape);
    drawInnerShadow (g, shape, theme::cream.withAlpha ((juce::uint8) 64), 0.0f, 1.0f, 0.0f);

    g.setColour (primary ? theme::accent.withAlpha ((juce::uint8) 115) : theme::cream.withAlpha ((juce::uint8) 46));
    g.drawRoundedRectangle (r.reduced (0.5f), 5.0f, 1.0f);

    const auto font = keyFont();
    drawCentredText (g, text, r.getCentreX(), r.getY(), r.getHeight(), font, primary ? theme::gold : theme::text);
}

void PresetMetaPlate::drawPlateScrew (juce::Graphics& g, float cx, float cy)
{
    // A faint halo, a dark shadow offset downward, then a radial gradient head and a dark rim.
    g.setColour (theme::cream.withAlpha ((juce::uint8) 15));
    g.fillEllipse (cx - 9.0f, cy - 9.0f, 18.0f, 18.0f);
    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 153));
    g.fillEllipse (cx - 6.5f, cy - 4.5f, 13.0f, 13.0f);

    juce::ColourGradient head (theme::screwLight, cx - 1.8f, cy - 2.4f, theme::screwDark, cx - 1.8f + 9.6f, cy - 2.4f, true);
    head.addColour (0.5625, theme::screwMid);
    g.setGradientFill (head);
    g.fillEllipse (cx - 6.0f, cy - 6.0f, 12.0f, 12.0f);

    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 115));
    g.drawEllipse (cx - 5.5f, cy - 5.5f, 11.0f, 11.0f, 1.0f);
}
}  // namespace tola
