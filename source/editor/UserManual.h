#pragma once

#include "kit/WebPages.h"

#include <juce_core/juce_core.h>

#include <functional>

/** Opening the user manual, and the maker's pages, with the system's own programs. JUCE's
    startAsProcess and launchInDefaultBrowser go through /bin/sh on Linux; these start "xdg-open"
    with an argument list, so no shell ever reads a path or an address. Message thread. */
namespace kelvor::ui
{
using tola::OpenLauncher;

/** The real launcher: false when the program cannot be started or ends with an error within
    openerWaitMs; one that is still running then (a viewer that xdg-open keeps in the
    foreground) counts as a success and is reaped later. */
bool runOpener (const juce::StringArray& arguments);

/** How long runOpener waits for xdg-open's answer, on the message thread. */
constexpr int openerWaitMs = 1500;

/** Where the PDF manual may lie, in the order they are tried: the user's documents folder,
    then the system's applications folder, each followed by "Tola DSP/VESK/VESK-User-Manual.pdf". */
juce::Array<juce::File> manualFileCandidates();

/** The maker's manual page: the site, then "/vesk/manual". */
juce::String manualPageUrl();

/** Opens the first manual file that exists and opens; only when none does, the manual page. */
void openManual (const OpenLauncher& launch);
void openManual();
}  // namespace kelvor::ui
