#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include "support/XErrorLog.h"

// One JUCE message thread for the whole run, as a host has.
int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    vesk::test::logXErrorsInsteadOfExiting();
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
