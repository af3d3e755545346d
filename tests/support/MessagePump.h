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

/** Delivers messages until done() holds or ms have passed; whether it held. For what comes from
    outside the message queue (the X server under load, say) at no set moment. */
template <typename Done>
bool pumpMessagesUntil (Done&& done, int ms = 5000)
{
    const auto end = juce::Time::getMillisecondCounterHiRes() + ms;

    while (! done())
    {
        if (juce::Time::getMillisecondCounterHiRes() > end)
            return false;

        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
    }

    return true;
}

/** Delivers messages as they come for ms milliseconds. */
inline void pumpMessagesFor (int ms)
{
    pumpMessagesUntil ([] { return false; }, ms);
}
}  // namespace vesk::test
