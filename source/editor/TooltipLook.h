#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace tola
{
/** The tooltip window's look: a warm paper box with dark text and no outline. */
class TooltipLook : public juce::LookAndFeel_V4
{
public:
    TooltipLook()
    {
        setColour (juce::TooltipWindow::backgroundColourId, juce::Colour (0xFFF3EAD3));
        setColour (juce::TooltipWindow::textColourId, juce::Colour (0xFF1D1A10));
        setColour (juce::TooltipWindow::outlineColourId, juce::Colour (0x00000000));
    }
};
} // namespace tola
