#include "MenuRows.h"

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
    const auto measured = item.shortcutKeyDescription.isNotEmpty() ? item.text + "   " + item.shortcutKeyDescription
                                                                    : item.text;
    getLookAndFeel().getIdealPopupMenuItemSizeWithOptions (measured, false, -1, idealWidth, idealHeight,
                                                           juce::PopupMenu::Options());
}

void TipRow::resized()
{
    if (auto* parent = getParentComponent(); parent != nullptr && getBounds() != parent->getLocalBounds())
        setBounds (parent->getLocalBounds());
}

void TipRow::parentHierarchyChanged()
{
    resized();
}

juce::PopupMenu::Item withTip (juce::PopupMenu::Item item, const juce::String& tip)
{
    auto row = juce::ReferenceCountedObjectPtr<TipRow> (new TipRow());
    row->item = item;
    row->item.customComponent = nullptr;
    row->setTooltip (tip);

    item.customComponent = row;
    return item;
}
} // namespace tola
