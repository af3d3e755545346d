#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include "support/XErrorLog.h"

// One JUCE message thread for the whole run; timers are driven by calling their callbacks.
int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    vesk::test::logXErrorsInsteadOfExiting();
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
