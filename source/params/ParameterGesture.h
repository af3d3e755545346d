#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace kelvor
{
/** Runs change, which sets the parameter or may leave it as it is, inside one change gesture of
    the parameter, so that a host recording automation sees one complete edit. Message thread. */
template <typename Change>
void inOneGesture (juce::AudioProcessorParameter& parameter, Change&& change)
{
    parameter.beginChangeGesture();
    change();
    parameter.endChangeGesture();
}

/** Sets a parameter to a normalised value as one change gesture (begin, the value, end).
    Message thread. */
inline void setAsOneGesture (juce::AudioProcessorParameter& parameter, float normalised)
{
    inOneGesture (parameter, [&] { parameter.setValueNotifyingHost (normalised); });
}
}  // namespace kelvor
