// The mechanism that makes JUCE's assertions fail tests, proven on deliberate assertions. The
// cases are disabled: tests/CMakeLists.txt runs each on its own and expects it to fail.

#include "support/AssertionsFailTests.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <thread>

TEST (AssertionMechanism, DISABLED_OnTheMessageThread) { jassertfalse; }

TEST (AssertionMechanism, DISABLED_OnAnotherThread)
{
    std::thread audio ([] { jassert (1 + 1 == 3); });
    audio.join();
}

TEST (AssertionMechanism, DISABLED_AtShutDown)
{
    struct AssertsWhenDeleted : juce::DeletedAtShutdown
    {
        ~AssertsWhenDeleted() override { jassertfalse; }
    };
    new AssertsWhenDeleted();
}

// A loaded plug-in module has a JUCE of its own without our logger: its assertions only reach
// stderr, where CTest finds them.
TEST (AssertionMechanism, DISABLED_InAJuceWithoutOurLogger)
{
    auto* ours = juce::Logger::getCurrentLogger();
    juce::Logger::setCurrentLogger (nullptr);
    jassertfalse;
    juce::Logger::setCurrentLogger (ours);
}
