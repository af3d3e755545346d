#include "platform/UserPresetStore.h"

#include "platform/PresetLists.h"
#include "services/RegularFile.h"
#include "services/SettingsFile.h"
#include "services/SettingsKeys.h"
#include "services/UserFolders.h"
#include "services/UserTrash.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <sys/stat.h>

namespace kelvor
{
namespace
{
    constexpr const char* presetExtension = ".vesk";

    constexpr const char* reservedDeviceNames[] = { "CON",  "PRN",  "AUX",  "NUL",  "COM1", "COM2", "COM3", "COM4",
                                                    "COM5", "COM6", "COM7", "COM8", "COM9", "LPT1", "LPT2", "LPT3",
                                                    "LPT4", "LPT5", "LPT6", "LPT7", "LPT8", "LPT9" };

    /** True when both paths name the same file or folder on disk: the same path, or the same
        device and inode (another letter case on a case-insensitive file system, a link). */
    bool isSameFileOnDisk (const juce::File& a, const juce::File& b)
    {
        if (a.getFullPathName() == b.getFullPathName())
            return true;

        struct stat sa
        {
        }, sb {};

        return ::stat (a.getFullPathName().toRawUTF8(), &sa) == 0 && ::stat (b.getFullPathName().toRawUTF8(), &sb) == 0
               && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
    }

    /** Longest name, in UTF-8 bytes: its file (".vesk") and its writer's temporary twin (14
        bytes more than the name) both fit Linux's 255-byte file names. */
    constexpr int maxNameBytes = 237;
    static_assert (maxNameBytes + temporaryTwinExtraBytes <= 255);

    bool isReservedDeviceName (const juce::String& name)
    {
        for (auto* reserved : reservedDeviceNames)
            if (name.equalsIgnoreCase (reserved))
                return true;

        return false;
    }

    /** Creates the folder with its parents; the system's error number when it is not there
        afterwards (ENOTDIR: something else has its name). */
    int createFolder (const juce::File& folder)
    {
        const auto path = folder.getFullPathName();

        struct stat info
        {
        };

        if (::stat (path.toRawUTF8(), &info) == 0)
            return S_ISDIR (info.st_mode) ? 0 : ENOTDIR;

        if (errno != ENOENT)
            return errno;

        const auto parent = folder.getParentDirectory();

        if (parent == folder)
            return ENOENT;

        if (const int error = createFolder (parent); error != 0)
            return error;

        if (::mkdir (path.toRawUTF8(), 0777) == 0)
            return 0;

        // Made meanwhile by another instance, or something else took the name.
        if (errno == EEXIST)
            return folder.isDirectory() ? 0 : ENOTDIR;

        return errno;
    }

    int failedWith (int error, int* systemError)
    {
        if (systemError != nullptr)
            *systemError = error;

        return SaveResult::failed;
    }
}  // namespace

juce::File userPresetFolder() { return tola::settings::presetFolder(); }

juce::File userPresetFile (const juce::String& name)
{
    if (name.containsChar ('/') || name == "." || name == "..")
        return {};

    const auto folder = userPresetFolder();
    const auto fileName = name + presetExtension;

    // Built from the plain name: getChildFile would read a leading "~" as somebody's home folder.
    const juce::File file (folder.getFullPathName() + juce::File::getSeparatorString() + fileName);

    if (file.getParentDirectory() != folder || file.getFileName() != fileName)
        return {};

    return file;
}

bool isUserPresetFile (const juce::File& file)
{
    // The folder is compared as the file system sees it: this one is case-sensitive, so another
    // letter case is another folder unless it is the same folder on disk.
    return file.hasFileExtension (presetExtension) && isSameFileOnDisk (file.getParentDirectory(), userPresetFolder());
}

juce::Array<juce::File> listUserPresetFiles()
{
    const auto folder = userPresetFolder();

    if (! folder.isDirectory())
        return {};

    auto files = folder.findChildFiles (juce::File::findFiles, false, juce::String ("*") + presetExtension);

    // JUCE counts whatever is not a folder as a file: a FIFO among them would be opened, and
    // wait for a writer for ever.
    files.removeIf ([] (const juce::File& file) { return ! tola::isRegularFile (file); });

    std::stable_sort (files.begin(), files.end(),
                      [] (const juce::File& a, const juce::File& b)
                      { return a.getFileName().compareNatural (b.getFileName(), false) < 0; });

    return files;
}

juce::String withoutControlCharacters (const juce::String& text)
{
    juce::String result;
    result.preallocateBytes (text.getNumBytesAsUTF8());

    for (auto p = text.getCharPointer(); ! p.isEmpty();)
        if (const auto c = p.getAndAdvance(); c >= 0x20 && c != 0x7f)
            result << juce::String::charToString (c);

    return result;
}

juce::String sanitisePresetName (const juce::String& text)
{
    // A line break would split the favourites and recent lists, which store one key per line.
    auto name = juce::File::createLegalFileName (withoutControlCharacters (text).trim()).trim();
    name = withinUtf8Bytes (name, maxNameBytes).trimEnd();

    while (name.endsWithChar ('.'))
        name = name.dropLastCharacters (1).trimEnd();

    return isReservedDeviceName (name) ? juce::String() : name;
}

int saveUserPreset (const Preset& preset, bool overwrite, juce::String& savedName, int* systemError)
{
    const auto name = sanitisePresetName (preset.name);

    if (name.isEmpty())
        return SaveResult::badName;

    // No folder of the user's own to save in: say why, never blame the name.
    const auto folder = userPresetFolder();

    if (folder == juce::File())
    {
        const int problem = tola::userConfigFolderProblem();
        return failedWith (problem != 0 ? problem : ENOENT, systemError);
    }

    const auto file = userPresetFile (name);

    if (file == juce::File())
        return SaveResult::badName;

    if (const int error = createFolder (folder); error != 0)
        return failedWith (error, systemError);

    removeOldTemporaryTwins (folder);

    if (file.exists() && ! overwrite)
        return SaveResult::exists;

    auto stored = preset;
    stored.name = name;

    // A new name stays new: a preset that another instance saved under it meanwhile is kept, and
    // the answer is the same as for one that was there before.
    const auto write = writePresetFile (file, stored, overwrite ? WhenTaken::replace : WhenTaken::keep);

    if (write.error == EEXIST && ! overwrite)
        return SaveResult::exists;

    if (! write.written())
        return failedWith (write.error, systemError);

    savedName = name;
    return SaveResult::saved;
}

juce::String renameUserPreset (const juce::String& oldName, const juce::String& newName)
{
    namespace keys = tola::settings::keys;

    const auto name = sanitisePresetName (newName);
    const auto oldFile = userPresetFile (oldName);

    if (name.isEmpty() || oldFile == juce::File() || ! oldFile.existsAsFile())
        return {};

    // Only the preset's own file may be found at the new name: this folder is case-sensitive, so
    // Kick and kick may be two presets, and moving one onto the other would destroy it.
    const auto newFile = userPresetFile (name);
    const bool sameFile = newFile.exists() && isSameFileOnDisk (newFile, oldFile);

    if (newFile == juce::File() || (newFile.exists() && ! sameFile))
        return {};

    auto preset = readPresetFile (oldFile);

    if (! preset.has_value())
        return {};

    preset->name = name;
    removeOldTemporaryTwins (userPresetFolder());

    if (sameFile)
    {
        if (! writePresetFile (oldFile, *preset))
            return {};

        // The new name already leads to this same file (another letter case on a
        // case-insensitive file system): moveFileTo would delete that name first, and with it
        // the preset, so it is renamed in one step.
        if (newFile.getFullPathName() != oldFile.getFullPathName()
            && std::rename (oldFile.getFullPathName().toRawUTF8(), newFile.getFullPathName().toRawUTF8()) != 0)
            return {};
    }
    else
    {
        // Written under the new name only while that name is free, also when another instance
        // saves a preset under it meanwhile; the old file goes only once the new one is there.
        if (! writePresetFile (newFile, *preset, WhenTaken::keep).written())
            return {};

        oldFile.deleteFile();
    }

    replaceInList (keys::favourites, presetKey (true, oldName), presetKey (true, name));
    replaceInList (keys::recentPresets, presetKey (true, oldName), presetKey (true, name));
    return name;
}

bool deleteUserPreset (const juce::String& name, bool deleteWhenTrashFails)
{
    namespace keys = tola::settings::keys;

    const auto file = userPresetFile (name);

    if (name.isEmpty() || file == juce::File() || ! file.existsAsFile())
        return false;

    if (! tola::moveToUserTrash (file) && ! (deleteWhenTrashFails && file.deleteFile()))
        return false;

    replaceInList (keys::favourites, presetKey (true, name), {});
    replaceInList (keys::recentPresets, presetKey (true, name), {});
    return true;
}
}  // namespace kelvor
