/*
 * Builds popup-menu rows: plain and submenu items, one row per choice of a choice parameter, and
 * rows wrapped in a TipRow so they carry a tooltip. Row actions run after the menu has closed, so
 * whileOwnerExists passes them through act, which checks a weak reference to the owner before each
 * call. A TipRow keeps a copy of its item, draws and measures that copy through the look-and-feel
 * as a plain row, and stretches itself to its parent's bounds.
 */
#include "MenuRows.h"

#include "params/ParameterGesture.h"

namespace tola
{
juce::PopupMenu::Item menuItem (const juce::String& text, const juce::String& rightText, std::function<void()> action,
                                bool enabled, bool ticked)
{
    juce::PopupMenu::Item item (text);
    item.shortcutKeyDescription = rightText;
    item.action = std::move (action);
    item.isEnabled = enabled;
    item.isTicked = ticked;
    return item;
}

juce::PopupMenu::Item menuItem (const juce::String& text, const juce::PopupMenu& subMenu, const juce::String& rightText)
{
    juce::PopupMenu::Item item (text);
    // No result of its own: a click on the row opens its submenu, as resting on it does,
    // instead of closing the menu as a picked row would.
    item.itemID = 0;
    item.subMenu = std::make_unique<juce::PopupMenu> (subMenu);
    item.shortcutKeyDescription = rightText;
    item.isEnabled = true;
    item.isTicked = false;
    return item;
}

void addChoiceRows (juce::PopupMenu& menu, juce::AudioParameterChoice& choice, const juce::String& defaultText)
{
    auto& ranged = static_cast<juce::RangedAudioParameter&> (choice);
    // The normalised value is mapped back to an index and rounded: with three choices, a
    // normalised 0.5 gives index 1.
    const int current = juce::roundToInt (choice.convertFrom0to1 (ranged.getValue()));
    const int byDefault = juce::roundToInt (choice.convertFrom0to1 (ranged.getDefaultValue()));

    for (int i = 0; i < choice.choices.size(); ++i)
    {
        auto* parameter = &choice;
        menu.addItem (menuItem (
            choice.choices[i], i == byDefault ? defaultText : juce::String(),
            [parameter, i]
            {
                const auto& range = parameter->getNormalisableRange();
                // The index is snapped to a legal value and normalised, since the gesture is given
                // a 0..1 value.
                kelvor::setAsOneGesture (*parameter, range.convertTo0to1 (range.snapToLegalValue ((float) i)));
            },
            true, i == current));
    }
}

juce::String tipLine (const juce::String& label, const juce::String& text)
{
    // Read as UTF-8 so that the non-ASCII separator does not depend on how the source file is
    // encoded.
    return label + juce::String (juce::CharPointer_UTF8 (" \xc2\xb7 ")) + text;
}

std::function<void()> whileOwnerExists (juce::Component& owner, std::function<void()> f)
{
    // An empty f gives an empty action rather than a wrapper that would do nothing.
    if (f == nullptr)
        return {};

    return act<juce::Component> (owner, [f = std::move (f)] (juce::Component&) { f(); });
}

TipRow::TipRow() : juce::PopupMenu::CustomComponent (true) {}

TipRow::~TipRow() = default;

void TipRow::paint (juce::Graphics& g)
{
    getLookAndFeel().drawPopupMenuItemWithOptions (g, getLocalBounds(), isItemHighlighted() && item.isEnabled, item,
                                                   juce::PopupMenu::Options());
}

void TipRow::getIdealSize (int& idealWidth, int& idealHeight)
{
    // Measured as the framework measures a plain row, right-hand text included, so the right
    // column never runs into the row's text.
    const auto measured = item.shortcutKeyDescription.isNotEmpty() ? item.text + "   " + item.shortcutKeyDescription : item.text;
    getLookAndFeel().getIdealPopupMenuItemSizeWithOptions (measured, false, -1, idealWidth, idealHeight,
                                                           juce::PopupMenu::Options());
}

void TipRow::resized()
{
    // Bounds are set only when they differ, because setBounds calls resized again and would
    // otherwise loop.
    if (auto* parent = getParentComponent(); parent != nullptr && getBounds() != parent->getLocalBounds())
        setBounds (parent->getLocalBounds());
}

// Runs again once the row is attached, so it fills its new parent at once.
void TipRow::parentHierarchyChanged() { resized(); }

juce::PopupMenu::Item withTip (juce::PopupMenu::Item item, const juce::String& tip)
{
    auto row = juce::ReferenceCountedObjectPtr<TipRow> (new TipRow());
    row->item = item;
    // The copy drops the custom component so the row does not hold a counted reference to itself.
    row->item.customComponent = nullptr;
    row->setTooltip (tip);

    item.customComponent = row;
    return item;
}
}  // namespace tola
