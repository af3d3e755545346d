#include "platform/FolderLauncher.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace kelvor
{
namespace
{
    /** Children still running; asking a finished one whether it runs reaps it. Released at the
        framework's shutdown (the children themselves run on). */
    class LaunchedChildren : public juce::DeletedAtShutdown
    {
    public:
        ~LaunchedChildren() override { clearSingletonInstance(); }

        std::vector<std::unique_ptr<juce::ChildProcess>> children;

        JUCE_DECLARE_SINGLETON_SINGLETHREADED_MINIMAL (LaunchedChildren)
    };

    JUCE_IMPLEMENT_SINGLETON (LaunchedChildren)
}  // namespace

bool launchProcess (const juce::StringArray& arguments) { return launchProcessAndWait (arguments, 0); }

bool launchProcessAndWait (const juce::StringArray& arguments, int waitForExitMs)
{
    JUCE_ASSERT_MESSAGE_THREAD  // the list of children is not guarded

        auto& children = LaunchedChildren::getInstance()->children;
    children.erase (std::remove_if (children.begin(), children.end(), [] (const auto& child) { return ! child->isRunning(); }),
                    children.end());

    auto child = std::make_unique<juce::ChildProcess>();

    if (! child->start (arguments, 0))
        return false;

    if (waitForExitMs > 0 && child->waitForProcessToFinish (waitForExitMs))
        return child->getExitCode() == 0;

    children.push_back (std::move (child));
    return true;
}

bool openFolderInFileManager (const juce::File& folder, const ProcessLauncher& launch)
{
    if (! folder.isDirectory() || ! launch)
        return false;

    juce::StringArray arguments;
    arguments.add ("xdg-open");
    arguments.add (folder.getFullPathName());
    return launch (arguments);
}
}  // namespace kelvor
