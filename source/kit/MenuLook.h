#pragma once

#include "kit/TolaLookAndFeel.h"

#include <optional>

namespace tola
{
/** The look of the editor's popup menus and dialogs: a dark translucent glass panel with fine
    scan lines, cream condensed text with an engraved shadow, an amber bar on ticked rows and a
    right-hand column for short state texts and the submenu arrow. */
class MenuLook : public TolaLookAndFeel
{
public:
    MenuLook();

    void drawPopupMenuBackgroundWithOptions (juce::Graphics&, int width, int height, const juce::PopupMenu::Options&) override;
    void drawPopupMenuItemWithOptions (juce::Graphics&, const juce::Rectangle<int>& area, bool isHighlighted,
                                       const juce::PopupMenu::Item&, const juce::PopupMenu::Options&) override;
    void drawPopupMenuSectionHeaderWithOptions (juce::Graphics&, const juce::Rectangle<int>& area,
                                                const juce::String& sectionName, const juce::PopupMenu::Options&) override;
    juce::Font getPopupMenuFont() override;
    void getIdealPopupMenuItemSizeWithOptions (const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                               int& idealWidth, int& idealHeight, const juce::PopupMenu::Options&) override;
    int getPopupMenuBorderSizeWithOptions (const juce::PopupMenu::Options&) override;

    /** Every menu window this look draws (submenus too) repaints what it covered when it closes. */
    void preparePopupMenuWindow (juce::Component& window) override;

    /** Whether the menu window gets an opaque base under the glass. By default it does when the
        desktop cannot show translucent windows (an X server without a compositor), where the
        framework makes the window opaque and anything left unpainted shows garbage. */
    void setOpaqueBase (std::optional<bool> forced) { opaqueBaseOverride = forced; }
    bool hasOpaqueBase() const;

    /** The glass panel over the rectangle. */
    static void drawMenuPanel (juce::Graphics&, juce::Rectangle<float> area);

    /** Condensed bold text with its one-pixel engraved shadow; glyphs the face lacks (the
        submenu arrow) come from DejaVu Sans. */
    static void drawMenuText (juce::Graphics&, const juce::String& text, juce::Rectangle<float> area,
                              juce::Justification justification, juce::Colour colour, float fontSize);

    /** Width of a text as drawMenuText draws it. */
    static float menuTextWidth (const juce::String& text, float fontSize);

    /** The colour of the right-hand text r ("ON" in gold, anything else dim). */
    static juce::Colour rightTextColour (const juce::String& rightText);

    static constexpr float rowFontSize = 11.5f;
    static constexpr float rightFontSize = 10.0f;
    static constexpr float headerFontSize = 9.0f;
    static constexpr float tracking = 0.12f;

private:
    std::optional<bool> opaqueBaseOverride;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MenuLook)
};
}  // namespace tola
