#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

namespace kelvor
{
/** Tells what changed in one folder since it was last asked, so that the preset catalogue reads
    the user preset folder once and then only the files that changed. Linux: the kernel's
    inotify, read without blocking when asked (no thread). Where the folder cannot be watched
    (the system's limit on watches or inotify instances reached, as with IDEs and file sync
    tools running), the folder's listing is kept instead and compared: its names and inodes
    whenever the folder itself changed (files came, went or were renamed or replaced), and the
    size, modification and change time of a share of its files at each answer, so that an
    answer costs about the same as with a watch however many files there are, and a file
    written over in place is noticed within a few answers (each answer looks at the next
    filesCheckedPerLook files, and at every file changed in the last seconds). What the times
    cannot tell is missed until the file's next change: a second write in place, of the same
    size, within the same tick of the file system's clock as the last look at the file. Only
    the first answer, one for another folder than last time, one while there is no folder and
    one after too many changes were queued say that everything changed, and the caller reads
    the folder afresh. A watch follows the folder it was put on,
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
        another folder than last time, and while there is no folder. The watch starts, or the
        listing is taken, before the answer is given: nothing that happens after it is missed. */
    Changes take (const juce::File& folder);

    /** Stops watching and forgets the last listing; the next take reports everything. */
    void reset();

    /** Tests and benchmarks only: while on, no folder can be watched, as when the system's limit
        on inotify watches is reached. Exists only in builds with tests or benchmarks. */
    static void refuseWatchesForTests (bool refuse);

private:
    /** The folder at a path as the file system knows it: device and inode. */
    struct Identity
    {
        unsigned long long device = 0, inode = 0;
        bool operator== (const Identity& other) const noexcept { return device == other.device && inode == other.inode; }
        bool operator!= (const Identity& other) const noexcept { return ! operator== (other); }
    };

    /** The folder at a path, with the times that change when an entry comes, goes or is
        renamed. */
    struct FolderStamp
    {
        Identity identity;
        long long modifiedNs = 0, changedNs = 0;
    };

    /** One entry of the folder's listing: what a write, a replacement, a rename over it or a
        touch changes (the change time moves with every one of them, whatever the clock says). */
    struct Entry
    {
        std::string name;
        unsigned long long listedInode = 0;  // the entry's own (a link's, for a link)
        unsigned long long inode = 0;        // the file's, through links
        long long size = 0, modifiedNs = 0, changedNs = 0;
        unsigned int mode = 0;
        bool unsettled = false;  // changed within the last seconds: looked at every answer
    };

    /** Files whose times are looked at in one answer without a watch, besides the unsettled
        ones: a few milliseconds of system calls. */
    static constexpr std::size_t filesCheckedPerLook = 1024;

    static std::optional<FolderStamp> stampOf (const juce::File& folder);
    static std::optional<Identity> identityOf (const juce::File& folder);

    void stopWatching();
    void startWatching (const juce::File& folder, const Identity& identity);
    bool readEvents (Changes& changes);

    /** Reads the folder's names again and notes what came, went or was replaced; the first
        listing (no changes to note) looks at every file. False when the folder cannot be read. */
    bool relist (const juce::File& folder, const FolderStamp& stamp, long long nowNs, Changes* changes);

    /** Looks at the times of the next share of files and of the unsettled ones. */
    void checkSomeFiles (const juce::File& folder, long long nowNs, Changes& changes);

    int fd = -1;
    int watch = -1;
    juce::File watched;
    Identity watchedIdentity;

    // Without a watch: the folder's listing, sorted by name, as of the last answer.
    bool haveListing = false;
    juce::File listed;
    FolderStamp listedStamp;
    long long listedAtNs = 0;
    std::vector<Entry> listing, scratch;
    std::size_t nextToCheck = 0, unsettledCount = 0;

    JUCE_DECLARE_NON_COPYABLE (PresetFolderWatch)
};
}  // namespace kelvor
