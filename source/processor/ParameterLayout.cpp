/*
 * Builds the plug-in's host-automatable parameters. Small factories wrap JUCE's float, choice and
 * bool parameters under the shared parameterVersion. Each float gets a unit label, a ParameterText
 * rule for display, and a parser that reads a typed number and clamps it into its range.
 * createParameterLayout lists them all, and logRange gives the focus frequency its curve.
 */
#include "processor/ParameterLayout.h"

#include "params/ParameterIds.h"
#include "processor/ParameterText.h"

#include <cmath>

namespace kelvor
{
namespace
{
    using TextRule = juce::String (*) (float);

    std::unique_ptr<juce::AudioParameterFloat> makeFloat (const char* id, const char* name, juce::NormalisableRange<float> range,
                                                          float defaultValue, const char* label, TextRule toText)
    {
        // Typed text goes through number, so "250 Hz" reads as 250 and text without a number as 0.
        // snapToLegalValue then clamps the result into the range: "40" on Attack (-15 to 15)
        // becomes 15.
        auto attributes = juce::AudioParameterFloatAttributes()
                              .withLabel (label)
                              .withStringFromValueFunction ([toText] (float v, int) { return toText (v); })
                              .withValueFromStringFunction ([range] (const juce::String& text)
                                                            { return range.snapToLegalValue (number (text)); });

        return std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { id, parameterVersion }, name, range, defaultValue,
                                                            attributes);
    }

    // An interval of 0 keeps the range continuous, and a skew of 1 keeps it linear, so snapping
    // only clamps.
    juce::NormalisableRange<float> linear (float start, float end) { return { start, end, 0.0f, 1.0f }; }

    std::unique_ptr<juce::AudioParameterChoice> makeChoice (const char* id, const char* name, const juce::StringArray& choices,
                                                            int defaultIndex)
    {
        return std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { id, parameterVersion }, name, choices,
                                                             defaultIndex);
    }

    std::unique_ptr<juce::AudioParameterBool> makeSwitch (const char* id, const char* name, bool defaultOn)
    {
        return std::make_unique<juce::AudioParameterBool> (juce::ParameterID { id, parameterVersion }, name, defaultOn);
    }
}  // namespace

// The three lambdas are JUCE's from-0-to-1, to-0-to-1 and snap functions. Both ends must be
// positive for the logs. For 60 to 8000 Hz, x = 0.5 gives 60 × √(8000/60) ≈ 693 Hz, near the 700
// Hz default, and typing 20 snaps to 60.
juce::NormalisableRange<float> logRange (float start, float end)
{
    return { start, end, [] (float s, float e, float x) { return s * std::pow (e / s, x); },
             [] (float s, float e, float v) { return std::log (v / s) / std::log (e / s); },
             [] (float s, float e, float v) { return juce::jlimit (s, e, v); } };
}

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    // The order of these parameters is the host order. Renaming an id or reordering the list
    // changes what hosts and saved automation refer to.
    layout.add (
        makeFloat (ids::attack, "Attack", linear (-15.0f, 15.0f), 0.0f, "dB", decibelText),
        makeFloat (ids::sustain, "Sustain", linear (-24.0f, 24.0f), 0.0f, "dB", decibelText),
        makeFloat (ids::attackTone, "Attack Tone", linear (-1.0f, 1.0f), 0.0f, "", toneText),
        makeFloat (ids::sustainTone, "Sustain Tone", linear (-1.0f, 1.0f), 0.0f, "", toneText),
        makeChoice (ids::speed, "Speed", { "FAST", "MED", "SLOW" }, 1),
        makeChoice (ids::band, "Band", { "FULL", "LOW", "HIGH" }, 0),
        makeFloat (ids::focus, "Focus", logRange (60.0f, 8000.0f), 700.0f, "Hz", hertzText),
        makeFloat (ids::mix, "Mix", linear (0.0f, 100.0f), 100.0f, "%", percentText),
        makeFloat (ids::output, "Output", linear (-18.0f, 18.0f), 0.0f, "dB", decibelText), makeSwitch (ids::clip, "Clip", true),
        makeSwitch (ids::autoGain, "Auto Gain", true), makeSwitch (ids::extSc, "Ext SC", false),
        makeFloat (ids::scGain, "SC Gain", linear (-12.0f, 12.0f), 0.0f, "dB", decibelText),
        makeSwitch (ids::bypass, "Bypass", false), makeChoice (ids::stmode, "Stereo", { "LINK", "L/R", "M/S" }, 0),
        makeSwitch (ids::delta, "Delta", false), makeFloat (ids::bite, "Bite", linear (0.0f, 100.0f), 0.0f, "%", percentText),
        makeSwitch (ids::autoSet, "Auto Set", false));

    return layout;
}
}  // namespace kelvor
