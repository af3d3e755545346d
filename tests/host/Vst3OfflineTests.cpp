// VESK.vst3 through JUCE's VST3 hosting on a network whose nameserver never answers: the host
// opens the window with the daily update check due and then, while the check's name lookup
// hangs, closes the window and deletes the plug-in, as a host does when a project is closed.

#include "Vst3EditorHost.h"
#include "support/PrivateResolver.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace
{
using namespace vesk::test;
using Clock = std::chrono::steady_clock;

constexpr const char* markerVariable = "VESK_TEST_QUERY_MARKER";

// The daily check is due (never made), and its feed lies on a name that must be looked up.
const TemporaryHome::Settings checkDue { { "updateUrl", "https://vesk-feed.test/updates/vesk.json" } };

TEST (Vst3Offline, ClosingWhileANameLookupHangsReturnsAtOnce)
{
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "needs an X display (scripts/test.sh provides one)";

    if (! insidePrivateResolver())
    {
        if (const auto why = privateResolverUnavailable(); ! why.empty())
            GTEST_SKIP() << why;

        LoopbackNameserver silent (LoopbackNameserver::Mode::silent);
        ASSERT_TRUE (silent.isRunning()) << "cannot listen on a loopback address's port 53";

        const TemporaryHome home (checkDue);
        const auto marker = home.path() + "/queried";
        silent.markFirstQueryIn (marker);

        const auto child = runThisTestUnderResolver (resolvConfFor ({ &silent }),
                                                     { "HOME=" + home.path(), std::string (markerVariable) + "=" + marker });
        EXPECT_FALSE (child.timedOut);
        EXPECT_EQ (child.status, 0) << "the host process did not end normally";
        EXPECT_GE (silent.queries(), 1);
        return;
    }

    // The child: a host on a network whose lookups hang.
    juce::VST3PluginFormat format;
    auto instance = loadVeskVst3 (format);
    ASSERT_NE (instance, nullptr);

    std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    auto window = std::make_unique<HostEditorWindow> (*editor, juce::Point<int> (0, 0));

    // The window's check is under way once the nameserver has heard its question.
    const auto* marker = std::getenv (markerVariable);
    ASSERT_NE (marker, nullptr);
    bool asked = false;
    for (const auto until = Clock::now() + std::chrono::seconds (10); ! asked && Clock::now() < until;)
    {
        runHostMessages (10);
        asked = waitForFile (marker, 0);
    }
    ASSERT_TRUE (asked) << "the update check never asked the nameserver";

    const auto closing = Clock::now();
    window.reset();
    editor.reset();
    instance.reset();
    const auto ms = std::chrono::duration<double, std::milli> (Clock::now() - closing).count();

    std::printf ("VESK.vst3: closing the window and deleting the plug-in took %.0f ms\n", ms);
    EXPECT_LT (ms, 1000.0);
}
}  // namespace
