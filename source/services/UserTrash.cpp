#include "services/UserTrash.h"

#include "services/SettingsFile.h"
#include "services/UserFolders.h"

#include <sys/stat.h>

namespace tola
{
namespace
{
    juce::File legacyTrash() { return settings::childOf (userHomeFolder(), ".Trash"); }

    juce::File freedesktopTrash() { return settings::childOf (userHomeFolder(), ".local/share/Trash"); }

    /** The trash's own folders, created as the freedesktop standard asks when they are missing. */
    bool createFreedesktopTrash()
    {
        const auto trash = freedesktopTrash();

        if (! trash.isDirectory())
        {
            if (! trash.createDirectory())
                return false;

            ::chmod (trash.getFullPathName().toRawUTF8(), 0700);  // the trash is private to its user
        }

        return trash.getChildFile ("files").createDirectory().wasOk() && trash.getChildFile ("info").createDirectory().wasOk();
    }

    /** A child built from its plain name: getChildFile would read a leading "~" as a home folder. */
    juce::File childNamed (const juce::File& folder, const juce::String& name)
    {
        return juce::File (folder.getFullPathName() + juce::File::getSeparatorString() + name);
    }

    /** The name the trashed file takes: its own, or numbered when that is taken. This is the slot
        moveToTrash picks; for a name with a leading "~" it is built by hand, because
        getChildFile would read that "~" as somebody's home folder. */
    juce::File trashSlot (const juce::File& folder, const juce::File& file)
    {
        const auto stem = file.getFileNameWithoutExtension();
        const auto extension = file.getFileExtension();

        if (! stem.startsWithChar ('~'))
            return folder.getNonexistentChildFile (stem, extension);

        auto candidate = childNamed (folder, stem + extension);

        for (int number = 2; candidate.exists(); ++number)
            candidate = childNamed (folder, stem + "(" + juce::String (number) + ")" + extension);

        return candidate;
    }

    /** The absolute path with every byte outside the unreserved set and "/" written as %XX. */
    juce::String escapedPath (const juce::String& path)
    {
        juce::String out;

        for (const auto* p = path.toRawUTF8(); *p != 0; ++p)
        {
            const auto c = static_cast<unsigned char> (*p);

            if (juce::CharacterFunctions::isLetterOrDigit (static_cast<char> (c)) && c < 0x80)
                out << static_cast<char> (c);
            else if (c == '/' || c == '-' || c == '_' || c == '.' || c == '~')
                out << static_cast<char> (c);
            else
                out << "%" << juce::String::toHexString (static_cast<int> (c)).paddedLeft ('0', 2).toUpperCase();
        }

        return out;
    }

    juce::String trashInfoText (const juce::File& original)
    {
        return "[Trash Info]\nPath=" + escapedPath (original.getFullPathName())
               + "\nDeletionDate=" + juce::Time::getCurrentTime().formatted ("%Y-%m-%dT%H:%M:%S") + "\n";
    }

    /** Writes the record in place. replaceWithText would go through a temporary twin whose
        name is 13 bytes longer, which for a long preset name no longer fits the file system. */
    bool writeTrashInfo (const juce::File& info, const juce::File& original)
    {
        if (! info.deleteFile())
            return false;

        juce::FileOutputStream out (info);

        if (! out.openedOk() || ! out.writeText (trashInfoText (original), false, false, nullptr))
            return false;

        out.flush();
        return out.getStatus().wasOk();
    }
}  // namespace

juce::File userTrashFilesFolder()
{
    return legacyTrash().isDirectory() ? legacyTrash() : settings::childOf (freedesktopTrash(), "files");
}

bool moveToUserTrash (const juce::File& file)
{
    // Without a home folder there is no trash of the user's own.
    if (! file.exists() || userHomeFolder() == juce::File())
        return false;

    const bool freedesktop = ! legacyTrash().isDirectory();

    if (freedesktop && ! createFreedesktopTrash())
        return false;

    const auto filesFolder = userTrashFilesFolder();
    const auto destination = trashSlot (filesFolder, file);

    // The record comes first, as the standard asks, so that the trash never holds a file that
    // cannot be put back.
    juce::File info;

    if (freedesktop)
    {
        info = childNamed (freedesktopTrash().getChildFile ("info"), destination.getFileName() + ".trashinfo");

        if (! writeTrashInfo (info, file))
        {
            info.deleteFile();
            return false;
        }
    }

    // moveToTrash would send a file with a leading "~" outside the trash (see trashSlot).
    const bool moved = file.getFileName().startsWithChar ('~') ? file.moveFileTo (destination) : file.moveToTrash();

    if (! moved || file.exists() || ! destination.exists())
    {
        info.deleteFile();
        return moved && ! file.exists();
    }

    return true;
}
}  // namespace tola
