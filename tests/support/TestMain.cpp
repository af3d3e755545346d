#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include "support/AssertionsFailTests.h"
#include "support/XErrorLog.h"

// One JUCE message thread for the whole run; timers are driven by calling their callbacks.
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
