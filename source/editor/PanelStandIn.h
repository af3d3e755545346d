#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

class VeskProcessor;

namespace kelvor::ui
{
// STAND-IN until the image panel lands: the panel's interface towards the editor, at its design
// size, drawing a plain placeholder. Replaced (with this file) by the real panel.
class VeskPanel : public juce::Component
{
public:
    struct MidiLabel
    {
        int cc = -1;
        juce::String paramId;
    };

    VeskPanel (VeskProcessor& processor, std::function<juce::String (const juce::String&)> helpText);

    void setMidiLabels (const juce::String& learningParamId, std::vector<MidiLabel> labels);
    void showValueEditor (const juce::String&) {}
    void paint (juce::Graphics&) override;

    std::function<void (const juce::String&)> onControlMenu;
    std::function<void()> onLogoClick;

    juce::String learningId;
    std::vector<MidiLabel> midiLabels;

private:
    VeskProcessor& processor;
    std::function<juce::String (const juce::String&)> help;
};
} // namespace kelvor::ui
