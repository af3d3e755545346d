#pragma once

#include "platform/PresetFile.h"

#include <juce_core/juce_core.h>

/** The user's own presets: ".vesk" files in one folder per user, named after the preset. The
    folder is created by the first save. Message thread.

    No preset name ever reaches a file outside that folder: a name whose file would not lie
    directly inside it (a path separator, "." or "..") gives no file at all, and every operation
    that turns a name into a path goes through userPresetFile. */
namespace kelvor
{
/** Results of saveUserPreset. */
namespace SaveResult
{
    inline constexpr int saved = 0;
    inline constexpr int exists = 1;   // a preset of that name exists and overwriting was not asked for
    inline constexpr int badName = 2;  // the name is empty after sanitising
    inline constexpr int failed = 3;   // creating the folder or writing the file failed (the system's error tells why)
}  // namespace SaveResult

/** "Presets" in the settings folder. */
juce::File userPresetFolder();

/** The file name + ".vesk" directly in the user preset folder; the name is used unchanged. An
    empty juce::File when that file would not lie directly inside the folder. */
juce::File userPresetFile (const juce::String& name);

/** True for a ".vesk" file (any letter case) whose folder is the user preset folder. */
bool isUserPresetFile (const juce::File& file);

/** The ".vesk" files directly in the user preset folder, in natural order of their names
    without regard to letter case (Kick 2 before Kick 10). A missing folder gives none. */
juce::Array<juce::File> listUserPresetFiles();

/** The text without characters below U+0020 and without U+007F. */
juce::String withoutControlCharacters (const juce::String& text);

/** The name without control characters, trimmed and made a legal file name, cut to fit the
    file system's 255-byte file names with the writer's temporary files, without trailing
    dots; empty when nothing is left or when it is a reserved device name (CON, NUL, LPT1...).
    Every name it returns can be saved. */
juce::String sanitisePresetName (const juce::String& text);

/** Saves the preset under its sanitised name and returns a SaveResult code; savedName receives
    the name the file was saved under. Without overwrite a preset of that name is never replaced,
    also one that another instance saves while this one writes (exists). For failed, systemError
    (when given) receives the system's error number: ENOSPC for a full disk, EACCES for a folder
    without write permission, ENOTDIR when something else has the folder's name, EILSEQ when the
    folder's path is not UTF-8 text...

    Temporary files that saves cut short left in the folder long ago are removed first. */
int saveUserPreset (const Preset& preset, bool overwrite, juce::String& savedName, int* systemError = nullptr);

/** Gives a user preset a new name (a change of letter case included): the preset is written
    under the new name, only while that name is free, and then the old file goes; the favourites
    and recent lists follow. Returns the stored new name, or an empty text when nothing was
    renamed (the old file is then as it was). */
juce::String renameUserPreset (const juce::String& oldName, const juce::String& newName);

/** Moves a user preset to the trash and takes it out of the favourites and recent lists. When
    the trash will not take it, it is deleted for good only with deleteWhenTrashFails; otherwise
    it stays and the result is false. */
bool deleteUserPreset (const juce::String& name, bool deleteWhenTrashFails = true);
}  // namespace kelvor
