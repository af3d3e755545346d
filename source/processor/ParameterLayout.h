#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace kelvor
{
inline constexpr int parameterVersion = 1;

/** Logarithmic range from start to end: x -> s * (e / s)^x, snapping clamps into [s, e]. */
juce::NormalisableRange<float> logRange (float start, float end);

/** The plug-in's 18 host-automatable parameters, in host order. */
juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();
}  // namespace kelvor
