#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace tola
{
/** The maker's base look: JUCE's V4 look with a deep navy, ivory and amber scheme and a warm
    tooltip. It draws nothing of its own; every framework component without a look of its own
    (alert windows, text editors, popup menus, scroll bars, tooltips) takes its colours from it.
    Its fonts are the V4 look's own, made to draw the characters their faces lack (names typed in
    any script) from installed faces that have them. */
class TolaLookAndFeel : public juce::LookAndFeel_V4
{
public:
    TolaLookAndFeel();
    ~TolaLookAndFeel() override;

    /** Closes, unanswered, every popup menu drawn with this look that is still open (submenus
        and menus placed inside a component included): they disappear and let go of the look at
        once. The owner calls it before the look, or what its menus act on, goes away; menus of
        any other look stay open. */
    void closeMenus();

    /** Remembers each menu window made with this look, so that closeMenus finds it. */
    void preparePopupMenuWindow (juce::Component& window) override;

    /** The scheme in the framework's order: window, widget and menu background, outline,
        default text and fill, highlighted text and fill, menu text. */
    static juce::LookAndFeel_V4::ColourScheme colourScheme();

    /** A caret that stays out of sight while its text editor shows a selection: JUCE puts the
        caret at the selection's start (selectAll leaves it there), where it covered the first
        selected glyph. */
    juce::CaretComponent* createCaretComponent (juce::Component* keyFocusOwner) override;

    juce::Font getAlertWindowTitleFont() override;
    juce::Font getAlertWindowMessageFont() override;
    juce::Font getAlertWindowFont() override;
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    juce::Font getLabelFont (juce::Label&) override;
    juce::Font getPopupMenuFont() override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;

    /** The V4 look's file list row (JUCE's own file chooser), its texts in fonts that fall back. */
    void drawFileBrowserRow (juce::Graphics&, int width, int height, const juce::File&, const juce::String& filename,
                             juce::Image* icon, const juce::String& fileSizeDescription, const juce::String& fileTimeDescription,
                             bool isDirectory, bool isItemSelected, int itemIndex,
                             juce::DirectoryContentsDisplayComponent&) override;
    juce::Rectangle<int> getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos,
                                           juce::Rectangle<int> parentArea) override;
    void drawTooltip (juce::Graphics&, const juce::String& text, int width, int height) override;

    /** The V4 look's tooltip box and text (13 px bold, centred, lines balanced within 400 px),
        in a font that falls back; shared with the editor's tooltip look. */
    static juce::Rectangle<int> tooltipBounds (const juce::String& tipText, juce::Point<int> screenPos,
                                               juce::Rectangle<int> parentArea);
    static void drawTooltipBox (juce::LookAndFeel&, juce::Graphics&, const juce::String& text, int width, int height);

private:
    juce::Array<juce::Component::SafePointer<juce::Component>> menuWindows;
};
}  // namespace tola
