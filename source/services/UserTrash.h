#pragma once

#include <juce_core/juce_core.h>

namespace tola
{
/** The folder that trashed files go into: "~/.Trash" when that folder exists (JUCE's own
    choice), otherwise the freedesktop trash "~/.local/share/Trash/files". Not created here.
    Empty when there is no home folder (userHomeFolder). */
juce::File userTrashFilesFolder();

/** Moves a file into the user's trash with juce::File::moveToTrash. A missing freedesktop trash
    is created first (mode 0700, with its "files" and "info" folders), and a ".trashinfo" record
    is written beside the moved file so that a file manager can put it back. Returns false when
    the file does not exist or could not be moved; it then stays where it was. */
bool moveToUserTrash (const juce::File& file);
}  // namespace tola
