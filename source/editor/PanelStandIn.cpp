/*
 * Stands in for the panel at its 1320 x 420 design size and paints a framed "panel" label; it
 * stores the MIDI labels it is given but draws none of them.
 */
#include "PanelStandIn.h"

namespace kelvor::ui
{
VeskPanel::VeskPanel (VeskProcessor& processorToUse, std::function<juce::String (const juce::String&)> helpText)
    : processor (processorToUse), help (std::move (helpText))
{
    setOpaque (true);
    setSize (1320, 420);
}

void VeskPanel::setMidiLabels (const juce::String& learningParamId, std::vector<MidiLabel> labels)
{
    learningId = learningParamId;
    midiLabels = std::move (labels);
    repaint();
}

void VeskPanel::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xFF2A1219));
    g.setColour (juce::Colour (0xFF5A2236));
    // The frame is inset 44 pixels at the sides and 5 at the top and bottom, 2 pixels thick.
    g.drawRect (getLocalBounds().reduced (44, 5), 2);
    g.setColour (juce::Colour (0xFFEFE6D6));
    g.setFont (24.0f);
    g.drawText ("panel", getLocalBounds(), juce::Justification::centred, false);
}
} // namespace kelvor::ui
