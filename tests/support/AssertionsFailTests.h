#pragma once

#include <juce_core/juce_core.h>

#include <atomic>

namespace vesk::test
{
/** Makes every JUCE assertion of this process's JUCE a failure of the test that is running.

    The test build keeps JUCE's assertions alive in Release (JUCE_LOG_ASSERTIONS), where they
    reach the current juce::Logger as "JUCE Assertion failure in <file>:<line>". This logger
    turns such a line into a GoogleTest failure at that place, from whichever thread it comes
    (the audio thread included), and echoes every line to stderr. Assertions outside any test
    (at start-up or shut-down) are counted so that main can fail the run.

    A loaded plug-in module carries a JUCE of its own, which has no logger and prints the same
    line to stderr; CTest fails any test whose output holds it (tests/CMakeLists.txt). */
class AssertionsFailTests final : public juce::Logger
{
public:
    AssertionsFailTests();
    ~AssertionsFailTests() override;

    /** Assertions logged while no test was running. */
    int countOutsideTests() const noexcept { return outsideTests.load(); }

    AssertionsFailTests (const AssertionsFailTests&) = delete;
    AssertionsFailTests& operator= (const AssertionsFailTests&) = delete;

private:
    void logMessage (const juce::String& message) override;

    std::atomic<int> outsideTests { 0 };
};
}  // namespace vesk::test
