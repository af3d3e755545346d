#include "TolaLookAndFeel.h"

#include "ThemeColours.h"

namespace tola
{
namespace
{
const juce::Colour amber { 0xFFE4A43Cu };
} // namespace

juce::LookAndFeel_V4::ColourScheme TolaLookAndFeel::colourScheme()
{
    return { juce::Colour (0xFF172036u), juce::Colour (0xFF222D48u), juce::Colour (0xFF0E1424u),
             juce::Colour (0xFF323E5Cu), juce::Colour (0xFFF4F1EAu), juce::Colour (0xFF323E5Cu),
             juce::Colour (0xFF0E1424u), amber,                      juce::Colour (0xFFF4F1EAu) };
}

TolaLookAndFeel::TolaLookAndFeel()
{
    setColourScheme (colourScheme());

    setColour (juce::Slider::thumbColourId, amber);
    // Amber at alpha 0.6: 0.6 x 255 = 153 = 0x99.
    setColour (juce::Slider::trackColourId, amber.withAlpha (static_cast<juce::uint8> (0x99)));
    setColour (juce::Slider::rotarySliderFillColourId, amber);
    setColour (juce::ToggleButton::tickColourId, amber);
    setColour (juce::TooltipWindow::backgroundColourId, theme::tooltipFill);
    setColour (juce::TooltipWindow::textColourId, theme::tooltipText);
    setColour (juce::TooltipWindow::outlineColourId, juce::Colours::transparentBlack);
}

TolaLookAndFeel::~TolaLookAndFeel()
{
    closeMenus();
}

void TolaLookAndFeel::preparePopupMenuWindow (juce::Component& window)
{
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
    windows.swapWith (menuWindows);

    for (int i = windows.size(); --i >= 0;)
    {
        if (auto* window = windows[i].getComponent())
        {
            window->setVisible (false);
            window->setLookAndFeel (nullptr);

            if (window->isCurrentlyModal (false))
                window->exitModalState (0);
        }
    }
}
} // namespace tola
