#pragma once

#include "editor/VeskPanel.h"
#include "processor/VeskProcessor.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>

namespace vesk::test
{
/** Counts what a parameter tells its listeners: gesture begins and ends and value changes. */
class GestureCounter : private juce::AudioProcessorParameter::Listener
{
public:
    explicit GestureCounter (juce::AudioProcessorParameter& p) : parameter (p) { parameter.addListener (this); }
    ~GestureCounter() override { parameter.removeListener (this); }

    int begins = 0, ends = 0, values = 0;
    bool valueInsideGesture = true;  // every value change came between a begin and its end

private:
    void parameterValueChanged (int, float) override
    {
        ++values;
        valueInsideGesture = valueInsideGesture && begins == ends + 1;
    }

    void parameterGestureChanged (int, bool starting) override { ++(starting ? begins : ends); }

    juce::AudioProcessorParameter& parameter;
};

/** A processor and its panel on a clock the test moves. */
class PanelTest : public ::testing::Test
{
protected:
    PanelTest();
    ~PanelTest() override;

    juce::RangedAudioParameter& param (const juce::String& id);
    float plain (const juce::String& id);
    void setPlain (const juce::String& id, float value);
    kelvor::ui::VeskPanel::Control& control (const juce::String& id, int kind = -1);

    /** Moves the clock on and runs one timer tick. */
    void tick (double seconds);

    /** Ticks at 60 per second for that long. */
    void run (double seconds);

    VeskProcessor processor;
    double now = 1000.0;
    std::unique_ptr<kelvor::ui::VeskPanel> panel;
};

/** Runs the messages waiting on JUCE's message queue (asynchronous calls). */
void runPendingMessages();

/** A mouse event on a component from the desktop's main mouse source. */
juce::MouseEvent mouseEvent (juce::Component& target, juce::Point<float> position, juce::ModifierKeys mods = {},
                             juce::Point<float> downPosition = {}, int clicks = 1, bool dragged = false);

/** Modifier sets of a left or right button press with extra keys. */
juce::ModifierKeys leftButton (int extraFlags = 0);
juce::ModifierKeys rightButton();

/** The panel painted into an image at a scale, as a window of that display scale would. */
juce::Image snapshot (juce::Component& panel, float scale = 1.0f);

/** Mean brightness (0..1) of a design-pixel area of a snapshot at that scale. */
float meanBrightness (const juce::Image& image, juce::Rectangle<float> area, float scale = 1.0f);
}  // namespace vesk::test
