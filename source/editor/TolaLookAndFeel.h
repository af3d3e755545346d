#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace tola
{
/** The maker's base look: JUCE's V4 look with a deep navy, ivory and amber scheme and a warm
    tooltip. It draws nothing of its own; every framework component without a look of its own
    (alert windows, text editors, popup menus, scroll bars, tooltips) takes its colours from it. */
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

private:
    juce::Array<juce::Component::SafePointer<juce::Component>> menuWindows;
};
} // namespace tola
