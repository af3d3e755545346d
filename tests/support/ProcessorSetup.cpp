/*
 * Applies a layout of one main bus in and out plus a second input bus, then sets the rate and
 * block size before preparing the processor.
 */
#include "support/ProcessorSetup.h"

#include "processor/VeskProcessor.h"

namespace vesk::test
{
bool prepareProcessor (VeskProcessor& processor, int mainChannels, bool sidechain, double sampleRate, int blockSize)
{
    const auto mainSet = mainChannels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (mainSet);
    // The second input bus is there either way and is only disabled when no sidechain is asked
    // for.
    layout.inputBuses.add (sidechain ? juce::AudioChannelSet::stereo() : juce::AudioChannelSet::disabled());
    layout.outputBuses.add (mainSet);
    if (! processor.setBusesLayout (layout))
        return false;

    processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);
    return true;
}
}  // namespace vesk::test
