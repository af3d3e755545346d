#pragma once

#include <juce_events/juce_events.h>

namespace juce
{
// JUCE's Linux message loop step (juce_linux_Messaging.cpp).
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}  // namespace juce

namespace vesk::test
{
/** Delivers every message waiting on the message thread (async calls, modal callbacks, button
    clicks, deletions), and those they post in turn, without waiting for new ones. */
inline void pumpMessages (int rounds = 8)
{
    for (int i = 0; i < rounds; ++i)
        while (juce::dispatchNextMessageOnSystemQueue (true))
        {
        }
}
}  // namespace vesk::test
