#pragma once

#include <juce_core/juce_core.h>

#include <functional>

/** Opening our own folders in the system's file manager. JUCE's startAsProcess and
    revealToUser go through /bin/sh on Linux; these start "xdg-open" with an argument list, so
    no shell ever reads a path. Message thread. */
namespace kelvor
{
/** Starts a program (first entry, looked up on PATH) with the other entries as its arguments. */
using ProcessLauncher = std::function<bool (const juce::StringArray& arguments)>;

/** The real launcher: a juce::ChildProcess per launch, kept until it has finished so that no
    finished child is left unreaped. False when the program could not be started. */
bool launchProcess (const juce::StringArray& arguments);

/** The same, waiting up to waitForExitMs for the program's answer: one that ends by then counts
    as launched only when it exits with 0 (a program that cannot be found still forks, and that
    child ends at once with 255); one still running then counts as launched. */
bool launchProcessAndWait (const juce::StringArray& arguments, int waitForExitMs);

/** Runs "xdg-open" with the folder's absolute path as its only argument. False, launching
    nothing, when the folder does not exist. */
bool openFolderInFileManager (const juce::File& folder, const ProcessLauncher& launch = launchProcess);
}  // namespace kelvor
