#include "services/OnlineJobs.h"
#include "services/UpdateChecker.h"

#include <gtest/gtest.h>

namespace
{
/** The process-wide update checker never reaches the network in tests, and its automatic check
    (once per process) is spent before the first test, so that no editor a test opens starts one. */
struct OfflineUpdates : ::testing::Environment
{
    void SetUp() override
    {
        auto& checker = tola::online::UpdateChecker::instance();
        checker.fetcher = [] (const juce::URL&, const juce::String&, int, int) { return juce::String(); };
        checker.checkIfDue();
        tola::online::waitForJob (tola::online::updateJobSlot(), 5000);
    }
};

[[maybe_unused]] auto* const offlineUpdates = ::testing::AddGlobalTestEnvironment (new OfflineUpdates);
}  // namespace
