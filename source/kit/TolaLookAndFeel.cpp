/*
 * Builds the base look and its tooltips, caret and menu bookkeeping. The constructor installs a V4
 * scheme from the untinted palette, then overrides the slider, toggle, tooltip and text-selection
 * colours. Every font getter returns the V4 font passed through withFallback. Tooltips are
 * measured and drawn by two static helpers that build the same layout, so the box fits the text it
 * shows. Popup menu windows are recorded as they are prepared, so closeMenus, which the destructor
 * also runs, can hide, detach and end each one.
 */
#include "TolaLookAndFeel.h"

#include "FallbackTypeface.h"
#include "ThemeColours.h"

namespace tola
{
namespace
{
    const juce::Colour amber { palette::amber };

    /** The V4 look's tooltip text layout, in its font made to fall back. */
    juce::TextLayout tooltipLayout (const juce::String& text, juce::Colour colour)
    {
        juce::AttributedString s;
        s.setJustification (juce::Justification::centred);
        s.append (text, withFallback (juce::Font (13.0f, juce::Font::bold)), colour);

        juce::TextLayout layout;
        // Balanced wrapping within 400 px gives lines of similar length instead of a full first
        // line and a short last one.
        layout.createLayoutWithBalancedLineLengths (s, 400.0f);
        return layout;
    }
}  // namespace

// Highlighted text is deep ink on an amber fill; menus use deep behind paper text.
juce::LookAndFeel_V4::ColourScheme TolaLookAndFeel::colourScheme()
{
    using juce::Colour;
    return { Colour (palette::window), Colour (palette::widget),  Colour (palette::deep), Colour (palette::outline),
             Colour (palette::paper),  Colour (palette::outline), Colour (palette::deep), amber,
             Colour (palette::paper) };
}

TolaLookAndFeel::TolaLookAndFeel()
{
    // setColourScheme sets many colour IDs at once, so the overrides below must come after it or
    // they would be overwritten.
    setColourScheme (colourScheme());

    setColour (juce::Slider::thumbColourId, amber);
    // Amber at alpha 0.6: 0.6 x 255 = 153 = 0x99.
    setColour (juce::Slider::trackColourId, amber.withAlpha (static_cast<juce::uint8> (0x99)));
    setColour (juce::Slider::rotarySliderFillColourId, amber);
    setColour (juce::ToggleButton::tickColourId, amber);
    setColour (juce::TooltipWindow::backgroundColourId, theme::tooltipFill);
    setColour (juce::TooltipWindow::textColourId, theme::tooltipText);
    setColour (juce::TooltipWindow::outlineColourId, juce::Colours::transparentBlack);

    // Selected text. JUCE's mapping of the scheme selects with the outline colour at 0.4, under
    // the dark highlighted-text colour: dark on dark. The scheme's own highlight pair (dark ink
    // on amber) reads in every text field that has no colours of its own.
    setColour (juce::TextEditor::highlightColourId, amber);
    setColour (juce::TextEditor::highlightedTextColourId, juce::Colour (palette::deep));
}

// Closing menus here stops any open menu window from pointing at a look that is being destroyed.
TolaLookAndFeel::~TolaLookAndFeel() { closeMenus(); }

namespace
{
    class SelectionAwareCaret final : public juce::CaretComponent
    {
    public:
        explicit SelectionAwareCaret (juce::Component* keyFocusOwner)
            : juce::CaretComponent (keyFocusOwner), owner (keyFocusOwner)
        {
        }

        void paint (juce::Graphics& g) override
        {
            // A deleted focus owner leaves the SafePointer null and the cast null, so the caret
            // paints normally, as it does for any owner that is not a text editor.
            if (auto* editor = dynamic_cast<juce::TextEditor*> (owner.getComponent());
                editor != nullptr && ! editor->getHighlightedRegion().isEmpty())
                return;

            juce::CaretComponent::paint (g);
        }

    private:
        // Guarded so a caret that outlives its focus owner reads null rather than a dangling
        // pointer.
        juce::Component::SafePointer<juce::Component> owner;
    };
}  // namespace

juce::CaretComponent* TolaLookAndFeel::createCaretComponent (juce::Component* keyFocusOwner)
{
    return new SelectionAwareCaret (keyFocusOwner);
}

void TolaLookAndFeel::preparePopupMenuWindow (juce::Component& window)
{
    // Entries for windows already deleted are pruned first, so the list does not grow with every
    // menu ever opened.
    menuWindows.removeIf ([] (const auto& open) { return open == nullptr; });
    menuWindows.add (&window);
    juce::LookAndFeel_V4::preparePopupMenuWindow (window);
}

void TolaLookAndFeel::closeMenus()
{
    // A menu window is deleted only once the framework has handled the end of its modal state,
    // later on the message loop (which a plug-in's host may not run again soon): until then it
    // must neither show nor hold on to this look. Newest first, so submenus go before the menus
    // they open from; a menu ended this way reports no choice, so no item's action runs.
    juce::Array<juce::Component::SafePointer<juce::Component>> windows;
    // Swapping leaves the member empty, and the loop walks a local array that nothing else changes
    // while windows are closed.
    windows.swapWith (menuWindows);

    for (int i = windows.size(); --i >= 0;)
    {
        // Windows already deleted read null and are skipped.
        if (auto* window = windows[i].getComponent())
        {
            window->setVisible (false);
            // Detaching the look now means the window no longer refers to it during the time
            // before the framework deletes it.
            window->setLookAndFeel (nullptr);

            // With false, a menu counts as modal anywhere in the modal stack, not only on top, so
            // a parent menu beneath an open submenu is ended too.
            if (window->isCurrentlyModal (false))
                window->exitModalState (0);
        }
    }
}

// Sizes and styles stay the V4 look's own; only character fallback is added.
juce::Font TolaLookAndFeel::getAlertWindowTitleFont() { return withFallback (LookAndFeel_V4::getAlertWindowTitleFont()); }
juce::Font TolaLookAndFeel::getAlertWindowMessageFont() { return withFallback (LookAndFeel_V4::getAlertWindowMessageFont()); }
juce::Font TolaLookAndFeel::getAlertWindowFont() { return withFallback (LookAndFeel_V4::getAlertWindowFont()); }
juce::Font TolaLookAndFeel::getPopupMenuFont() { return withFallback (LookAndFeel_V4::getPopupMenuFont()); }

juce::Font TolaLookAndFeel::getTextButtonFont (juce::TextButton& button, int buttonHeight)
{
    return withFallback (LookAndFeel_V4::getTextButtonFont (button, buttonHeight));
}

juce::Font TolaLookAndFeel::getLabelFont (juce::Label& label) { return withFallback (LookAndFeel_V4::getLabelFont (label)); }

juce::Font TolaLookAndFeel::getComboBoxFont (juce::ComboBox& box) { return withFallback (LookAndFeel_V4::getComboBoxFont (box)); }

void TolaLookAndFeel::drawFileBrowserRow (juce::Graphics& g, int width, int height, const juce::File&,
                                          const juce::String& filename, juce::Image* icon,
                                          const juce::String& fileSizeDescription, const juce::String& fileTimeDescription,
                                          bool isDirectory, bool isItemSelected, int,
                                          juce::DirectoryContentsDisplayComponent& list)
{
    // JUCE's row, drawn as the V4 look draws it; only the fonts differ.
    using Display = juce::DirectoryContentsDisplayComponent;
    // The display interface is not itself a Component. When the list also is one, its colours are
    // used; otherwise the look's colours are used.
    auto* listComponent = dynamic_cast<juce::Component*> (&list);
    auto colour = [this, listComponent] (int id)
    { return listComponent != nullptr ? listComponent->findColour (id) : findColour (id); };

    if (isItemSelected)
        g.fillAll (colour (Display::highlightColourId));

    // Icon column width. The icon is fitted into 28 px (x - 4) with a 2 px margin, and text starts
    // at 32.
    const int x = 32;
    g.setColour (juce::Colours::black);

    // An invalid icon falls back to the look's default folder or document drawable; if that is
    // null, nothing is drawn.
    if (icon != nullptr && icon->isValid())
        g.drawImageWithin (*icon, 2, 2, x - 4, height - 4,
                           juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize, false);
    else if (auto* d = isDirectory ? getDefaultFolderImage() : getDefaultDocumentFileImage())
        d->drawWithin (g, juce::Rectangle<float> (2.0f, 2.0f, x - 4.0f, (float) height - 4.0f),
                       juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize, 1.0f);

    g.setColour (colour (isItemSelected ? Display::highlightedTextColourId : Display::textColourId));
    // Filename at 0.7 of the row height: a 20 px row gives a 14 px font.
    g.setFont (withFallback (juce::Font ((float) height * 0.7f)));

    // Size and date columns appear only for files in rows wider than 450. At width 500: sizeX 350,
    // dateX 400. The name spans 32 to 350, the size 350 to 392 and the date 400 to 492.
    if (width > 450 && ! isDirectory)
    {
        const auto sizeX = juce::roundToInt ((float) width * 0.7f);
        const auto dateX = juce::roundToInt ((float) width * 0.8f);

        g.drawFittedText (filename, x, 0, sizeX - x, height, juce::Justification::centredLeft, 1);

        g.setFont (withFallback (juce::Font ((float) height * 0.5f)));
        g.setColour (juce::Colours::darkgrey);
        g.drawFittedText (fileSizeDescription, sizeX, 0, dateX - sizeX - 8, height, juce::Justification::centredRight, 1);
        g.drawFittedText (fileTimeDescription, dateX, 0, width - 8 - dateX, height, juce::Justification::centredRight, 1);
    }
    else
    {
        // Directories and narrow rows give the name all the width after the icon.
        g.drawFittedText (filename, x, 0, width - x, height, juce::Justification::centredLeft, 1);
    }
}

juce::Rectangle<int> TolaLookAndFeel::getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos,
                                                        juce::Rectangle<int> parentArea)
{
    return tooltipBounds (tipText, screenPos, parentArea);
}

void TolaLookAndFeel::drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height)
{
    drawTooltipBox (*this, g, text, width, height);
}

juce::Rectangle<int> TolaLookAndFeel::tooltipBounds (const juce::String& tipText, juce::Point<int> screenPos,
                                                     juce::Rectangle<int> parentArea)
{
    // The V4 look's placement: beside the pointer, on the side with more room.
    const auto layout = tooltipLayout (tipText, juce::Colours::black);
    // Padding of 14 px across and 6 px down, truncated by the cast: a 100.6 × 15.2 layout gives a
    // 114 × 21 box.
    const auto w = (int) (layout.getWidth() + 14.0f);
    const auto h = (int) (layout.getHeight() + 6.0f);

    // Right of the parent's centre, the box ends 12 px left of the pointer; otherwise it starts 24
    // px right. In the lower half it sits 6 px above, otherwise 6 px below. For example, x 900
    // with centre 640 and w 114 gives 774. constrainedWithin then shifts it back inside
    // parentArea.
    return juce::Rectangle<int> (screenPos.x > parentArea.getCentreX() ? screenPos.x - (w + 12) : screenPos.x + 24,
                                 screenPos.y > parentArea.getCentreY() ? screenPos.y - (h + 6) : screenPos.y + 6, w, h)
        .constrainedWithin (parentArea);
}

void TolaLookAndFeel::drawTooltipBox (juce::LookAndFeel& look, juce::Graphics& g, const juce::String& text, int width, int height)
{
    // Sized from the window's width and height, at the origin.
    const juce::Rectangle<int> bounds (width, height);
    const auto cornerSize = 5.0f;

    g.setColour (look.findColour (juce::TooltipWindow::backgroundColourId));
    g.fillRoundedRectangle (bounds.toFloat(), cornerSize);

    g.setColour (look.findColour (juce::TooltipWindow::outlineColourId));
    // Inset by half a pixel so the 1 px stroke lies inside the box rather than half outside it.
    // Both looks set this outline colour to transparent.
    g.drawRoundedRectangle (bounds.toFloat().reduced (0.5f, 0.5f), cornerSize, 1.0f);

    // The layout is rebuilt on each paint in the look's text colour, matching the one measured in
    // tooltipBounds.
    tooltipLayout (text, look.findColour (juce::TooltipWindow::textColourId))
        .draw (g, { static_cast<float> (width), static_cast<float> (height) });
}
}  // namespace tola
