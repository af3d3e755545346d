#include "processor/VeskProcessor.h"

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new VeskProcessor();
}
