#include "MessagePump.h"

namespace juce
{
// JUCE's own run loop step (juce_events); declared here as the CLAP host loop declares it.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}  // namespace juce

namespace vesk::test
{
void dispatchPendingMessages()
{
    for (int i = 0; i < 1000 && juce::dispatchNextMessageOnSystemQueue (true); ++i)
    {
    }
}
}  // namespace vesk::test
