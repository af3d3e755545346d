#pragma once

#include "ThemeColours.h"
#include "TolaLookAndFeel.h"

namespace tola
{
/** The tooltip window's look: a warm paper box with dark text and no outline, the text in a
    font that falls back for characters its face lacks. */
class TooltipLook : public juce::LookAndFeel_V4
{
public:
    TooltipLook()
    {
        setColour (juce::TooltipWindow::backgroundColourId, tola::theme::tooltipFill);
        setColour (juce::TooltipWindow::textColourId, tola::theme::tooltipText);
        setColour (juce::TooltipWindow::outlineColourId, juce::Colour (0x00000000));
    }

    juce::Rectangle<int> getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos,
                                           juce::Rectangle<int> parentArea) override
    {
        return TolaLookAndFeel::tooltipBounds (tipText, screenPos, parentArea);
    }

    void drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height) override
    {
        TolaLookAndFeel::drawTooltipBox (*this, g, text, width, height);
    }
};
}  // namespace tola
