#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace kelvor
{
/** Sets a parameter to a normalised value as one change gesture, so that a host recording
    automation sees one complete edit (begin, the value, end). Message thread. */
inline void setAsOneGesture (juce::AudioProcessorParameter& parameter, float normalised)
{
    parameter.beginChangeGesture();
    parameter.setValueNotifyingHost (normalised);
    parameter.endChangeGesture();
}
}  // namespace kelvor
