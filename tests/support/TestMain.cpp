#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include "support/AssertionsFailTests.h"
#include "support/XErrorLog.h"

// One JUCE message thread for the whole run, as a host has one (the in-process tests drive
// their timers by calling the callbacks; the host-level tests run the host's message loop).
int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    vesk::test::logXErrorsInsteadOfExiting();
    vesk::test::AssertionsFailTests assertions;

    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        result = RUN_ALL_TESTS();
    }
    return assertions.countOutsideTests() > 0 ? 1 : result;
}
