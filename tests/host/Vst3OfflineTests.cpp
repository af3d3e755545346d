// VESK.vst3 through JUCE's VST3 hosting on a network whose nameserver never answers: the host
// opens the window with the daily update check due and then, while the check's name lookup
// hangs, closes the window and deletes the plug-in, as a host does when a project is closed.

#include "host/JuceVst3Host.h"
#include "support/PrivateResolver.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace
{
using namespace vesk::test;
using Clock = std::chrono::steady_clock;

TEST (Vst3Offline, ClosingWhileANameLookupHangsReturnsAtOnce)
{
    if (std::string skip; ! inChildWhileNoNameserverAnswers (skip))
    {
        if (! skip.empty())
            GTEST_SKIP() << skip;
        return;
    }

    // The child: a host on a network whose lookups hang.
    juce::VST3PluginFormat format;
    auto instance = loadVeskVst3 (format);
    ASSERT_NE (instance, nullptr);

    std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    auto window = std::make_unique<HostEditorWindow> (*editor);

    // The window's check is under way once the nameserver has heard its question.
    const auto* marker = std::getenv (firstQueryMarkerVariable);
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
