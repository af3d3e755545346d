#include "UserManual.h"

#include "services/MakerSite.h"
#include "services/UpdateChecker.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace kelvor::ui
{
namespace
{
/** Openers still running when we stopped waiting; asking a finished one whether it runs reaps
    it. Released at the framework's shutdown (the children themselves run on). */
class RunningOpeners : public juce::DeletedAtShutdown
{
public:
    ~RunningOpeners() override { clearSingletonInstance(); }

    std::vector<std::unique_ptr<juce::ChildProcess>> children;

    JUCE_DECLARE_SINGLETON_SINGLETHREADED_MINIMAL (RunningOpeners)
};

JUCE_IMPLEMENT_SINGLETON (RunningOpeners)
} // namespace

bool runOpener (const juce::StringArray& arguments)
{
    JUCE_ASSERT_MESSAGE_THREAD  // the list of children is not guarded

    auto& children = RunningOpeners::getInstance()->children;
    children.erase (std::remove_if (children.begin(), children.end(), [] (const auto& child) { return ! child->isRunning(); }),
                    children.end());

    auto child = std::make_unique<juce::ChildProcess>();

    if (! child->start (arguments, 0))
        return false;

    // A program that cannot be found still forks, and its child ends at once with 255; xdg-open
    // ends with 1 to 4 when it has nothing to open the file with.
    if (child->waitForProcessToFinish (openerWaitMs))
        return child->getExitCode() == 0;

    children.push_back (std::move (child));
    return true;
}

juce::Array<juce::File> manualFileCandidates()
{
    juce::Array<juce::File> files;

    for (const auto location : { juce::File::userDocumentsDirectory, juce::File::globalApplicationsDirectory })
        files.add (juce::File::getSpecialLocation (location)
                       .getChildFile ("Tola DSP")
                       .getChildFile ("VESK")
                       .getChildFile ("VESK-User-Manual.pdf"));

    return files;
}

juce::String manualPageUrl() { return tola::online::makerSiteUrl() + "/vesk/manual"; }

bool openWebPage (const juce::String& url, const OpenLauncher& launch)
{
    if (! tola::online::isHttpsAddress (url) || launch == nullptr)
        return false;

    return launch (juce::StringArray { "xdg-open", url });
}

void openManual (const OpenLauncher& launch)
{
    if (launch == nullptr)
        return;

    for (const auto& file : manualFileCandidates())
        if (file.existsAsFile() && launch (juce::StringArray { "xdg-open", file.getFullPathName() }))
            return;

    openWebPage (manualPageUrl(), launch);
}

void openManual() { openManual (runOpener); }
} // namespace kelvor::ui
