// A VST3 host that forks while VESK.vst3 runs, and a child that leaves by exit() at once (a crash
// reporter, a scanner whose exec failed, a test harness): the module's exit in the child must
// neither wait for nor join the parent's threads, which the child does not have.

#include "host/JuceVst3Host.h"
#include "support/ForkedExit.h"
#include "support/WindowManagerAtoms.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace
{
using namespace vesk::test;

// The child leaves holding what the parent held (the instance, its window): the leak checker of
// a sanitizer build is told not to report it there.
std::atomic<bool> inForkedChild { false };

void beforeExitInTheChild()
{
    inForkedChild = true;

    // This host's own JUCE finds its singletons alive when the child's exit destroys their
    // holders, and says so; only how the child ends is looked at, not what it says.
    if (const int nowhere = open ("/dev/null", O_WRONLY); nowhere >= 0)
    {
        dup2 (nowhere, STDOUT_FILENO);
        dup2 (nowhere, STDERR_FILENO);
    }
}
}  // namespace

extern "C" int __lsan_is_turned_off() { return inForkedChild.load() ? 1 : 0; }

TEST (Vst3ForkedChild, EndsByExitAtOnceWithAndWithoutTheEditor)
{
    if (std::getenv ("DISPLAY") == nullptr || ! ensureWindowManagerAtoms())
        GTEST_SKIP() << "needs an X display (scripts/test.sh provides one)";

    juce::VST3PluginFormat format;
    juce::String error;
    auto instance = loadVeskVst3 (format, error);
    ASSERT_NE (instance, nullptr) << error;
    HostAudioThread audio (*instance, std::chrono::milliseconds (1));

    for (const bool withEditor : { false, true })
    {
        SCOPED_TRACE (withEditor ? "the editor open" : "no editor");
        std::unique_ptr<juce::AudioProcessorEditor> editor;
        std::unique_ptr<HostEditorWindow> window;

        if (withEditor)
        {
            editor.reset (instance->createEditorIfNeeded());
            ASSERT_NE (editor, nullptr);
            window = std::make_unique<HostEditorWindow> (*editor);
        }

        // The module's threads at work: its message thread (or the host's run loop for the
        // editor), JUCE's timer, the image decoders and the audio.
        runHostMessages (300);

        const auto end = forkAndExit (std::chrono::seconds (5), &beforeExitInTheChild);
        EXPECT_TRUE (end.exitedCleanly()) << end.describe();
        EXPECT_LT (end.milliseconds, 1000.0) << end.describe();

        window.reset();
        runHostMessages (100);  // what JUCE's embedding still has on its way
        editor.reset();
    }
}
