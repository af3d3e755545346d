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

    // Selected text. JUCE's mapping of the scheme selects with the outline colour at 0.4, under
    // the dark highlighted-text colour: dark on dark. The scheme's own highlight pair (dark ink
    // on amber) reads in every text field that has no colours of its own.
    setColour (juce::TextEditor::highlightColourId, amber);
    setColour (juce::TextEditor::highlightedTextColourId, juce::Colour (0xFF0E1424u));
}
} // namespace tola
