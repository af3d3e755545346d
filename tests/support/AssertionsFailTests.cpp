/*
 * Installs a juce::Logger for the object's lifetime that echoes every message to stderr and turns
 * each JUCE assertion line into a GoogleTest failure at the file and line it names; assertions
 * logged while no test runs are only counted.
 */
#include "support/AssertionsFailTests.h"

#include <gtest/gtest.h>

#include <iostream>

namespace vesk::test
{
#if ! JUCE_LOG_ASSERTIONS
#error "The test build keeps JUCE's assertions alive: JUCE_LOG_ASSERTIONS must be 1"
#endif

AssertionsFailTests::AssertionsFailTests() { juce::Logger::setCurrentLogger (this); }

AssertionsFailTests::~AssertionsFailTests() { juce::Logger::setCurrentLogger (nullptr); }

void AssertionsFailTests::logMessage (const juce::String& message)
{
    std::cerr << message << std::endl;

    static const juce::String prefix ("JUCE Assertion failure in ");
    if (! message.startsWith (prefix))
        return;

    // Assertions at start-up or shut-down have no test to fail, so they are counted instead.
    if (::testing::UnitTest::GetInstance()->current_test_info() == nullptr)
    {
        ++outsideTests;
        return;
    }

    // JUCE names the file and line: report the failure there.
    const auto place = message.substring (prefix.length());
    const auto file = place.upToLastOccurrenceOf (":", false, false);
    const auto line = place.fromLastOccurrenceOf (":", false, false).getIntValue();
    ADD_FAILURE_AT (file.toRawUTF8(), line) << "JUCE assertion (a breakpoint on juce::logAssertion shows the caller)";
}
}  // namespace vesk::test
