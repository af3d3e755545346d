#pragma once

#include <juce_core/juce_core.h>

/** The user's own folders, under which every per-user file of the product lives. */
namespace tola
{
/** The user's home folder: $HOME when it holds an absolute path; when it is unset, empty or
    relative, the account's home from the system's user database. Empty when that path is not
    UTF-8 text (a juce::File cannot name it) or no home is known: nothing is then written under
    it, and never at the file system's root instead. */
juce::File userHomeFolder();

/** The user's application-data folder: $XDG_CONFIG_HOME when it holds an absolute path (the XDG
    standard ignores a relative one), otherwise ".config" in the home folder. Empty when the path
    it would have is not UTF-8 text or no home is known. */
juce::File userConfigFolder();

/** Why userConfigFolder is empty, as a system error number: EILSEQ when the path it would have is
    not UTF-8 text, ENOENT when no home is known; 0 when it is not empty. */
int userConfigFolderProblem();
}  // namespace tola
