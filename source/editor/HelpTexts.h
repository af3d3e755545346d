#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

class VeskProcessor;

namespace tola
{
/** The one-line help of a parameter ("LABEL · text"), looked up by its exact ID; "" for an ID
    that is not a parameter, so callers show no tooltip, tip or help row. */
juce::String parameterHelpTable (const juce::String& parameterId);

/** "Setup: stereo …, speed …, band …, clip …, auto gain …, ext SC …" from the current values;
    a parameter the state lacks reads "?". */
juce::String setupSummary (const juce::AudioProcessorValueTreeState& state);

/** What "Copy system info" puts on the clipboard: the system-information lines, the setup line,
    then where the settings and the log live; no line feed after the last line. */
juce::String supportInfoText (const VeskProcessor& processor);
}  // namespace tola
