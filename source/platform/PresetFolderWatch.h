#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <set>

namespace kelvor
{
/** Tells what changed in one folder since it was last asked, so that the preset catalogue reads
    the user preset folder once and then only the files that changed. Linux: the kernel's
    inotify, read without blocking when asked (no thread). Where it cannot watch (no such
    folder yet, no inotify, too many changes queued), every answer says that everything
    changed, and the caller reads the folder afresh. A watch follows the folder it was put on,
    not its path: when another folder stands at the path now (a folder above was renamed away
    and a restored copy put in its place), the answer is everything. Message thread. */
class PresetFolderWatch
{
public:
    struct Changes
    {
        bool everything = true;        // read the whole folder afresh
        bool listing = false;          // files came, went or were renamed: list the folder again
        std::set<juce::String> names;  // files written, touched, made or removed (by file name)
    };

    PresetFolderWatch();
    ~PresetFolderWatch();

    /** The changes in `folder` since the previous call; everything on the first call, for
        another folder than last time, and while the folder cannot be watched. The watch starts
        before the answer is given: nothing that happens after it is missed. */
    Changes take (const juce::File& folder);

    /** Stops watching; the next take reports everything. */
    void reset();

private:
    /** The folder at a path as the file system knows it: device and inode. */
    struct Identity
    {
        unsigned long long device = 0, inode = 0;
        bool operator== (const Identity& other) const noexcept { return device == other.device && inode == other.inode; }
        bool operator!= (const Identity& other) const noexcept { return ! operator== (other); }
    };

    static std::optional<Identity> identityOf (const juce::File& folder);

    int fd = -1;
    int watch = -1;
    juce::File watched;
    Identity watchedIdentity;

    JUCE_DECLARE_NON_COPYABLE (PresetFolderWatch)
};
}  // namespace kelvor
