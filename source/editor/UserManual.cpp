/*
 * Opens the PDF manual, or else the manual web page, through a launcher that runs xdg-open with an
 * argument list. openManual tries the candidate files in order and stops at the first that exists
 * and launches. It goes to the page only when none has launched. The argument-free form uses
 * runOpener.
 */
#include "UserManual.h"

#include "platform/FolderLauncher.h"
#include "services/MakerSite.h"

namespace kelvor::ui
{
bool runOpener (const juce::StringArray& arguments)
{
    // xdg-open ends with 1 to 4 when it has nothing to open the file with.
    return launchProcessAndWait (arguments, openerWaitMs);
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

void openManual (const OpenLauncher& launch)
{
    // A null launcher opens nothing, not even the web page.
    if (launch == nullptr)
        return;

    for (const auto& file : manualFileCandidates())
        if (file.existsAsFile() && launch (juce::StringArray { "xdg-open", file.getFullPathName() }))
            return;

    tola::openWebPage (manualPageUrl(), launch);
}

void openManual() { openManual (runOpener); }
}  // namespace kelvor::ui
