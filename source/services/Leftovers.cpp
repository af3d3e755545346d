/*
 * Deletes stale leftover files from one folder, walking its entries with POSIX calls made relative
 * to the open directory handle, and checks names made of lower-case hex digits.
 */
#include "services/Leftovers.h"

#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tola
{
int removeOldLeftovers (const juce::File& folder, const std::function<bool (std::string_view fileName)>& isLeftover)
{
    if (folder == juce::File())
        return 0;

    auto* directory = ::opendir (folder.getFullPathName().toRawUTF8());

    if (directory == nullptr)
        return 0;

    const auto folderHandle = ::dirfd (directory);
    const auto now = std::time (nullptr);
    int removed = 0;

    while (const auto* entry = ::readdir (directory))
    {
        const std::string_view name (entry->d_name);

        if (name == "." || name == ".." || ! isLeftover (name))
            continue;

        // The entry itself, never what a link points to.
        struct stat info
        {
        };

        if (::fstatat (folderHandle, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 || ! S_ISREG (info.st_mode))
            continue;

        // A modification time later than now gives a negative age, so such a file stays; a file
        // changed 900 s ago just meets the limit and is unlinked.
        const auto age = now - info.st_mtime;

        if (age >= leftoverAgeSeconds && ::unlinkat (folderHandle, entry->d_name, 0) == 0)
            ++removed;
    }

    ::closedir (directory);
    return removed;
}

bool isLowerHex (std::string_view text, std::size_t maxDigits)
{
    // Empty text fails, and so does text longer than maxDigits; for example "ff" with maxDigits 1
    // is refused.
    if (text.empty() || text.size() > maxDigits)
        return false;

    for (const auto c : text)
        if (! ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;

    return true;
}
}  // namespace tola
