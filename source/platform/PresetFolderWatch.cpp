#include "platform/PresetFolderWatch.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <ctime>

#if JUCE_LINUX
#include <dirent.h>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#endif

namespace kelvor
{
namespace
{
    std::atomic<bool> watchesRefused { false };
}  // namespace

#if VESK_TEST_WATCH_SEAM
void PresetFolderWatch::refuseWatchesForTests (bool refuse) { watchesRefused.store (refuse); }
#endif

PresetFolderWatch::PresetFolderWatch() = default;

PresetFolderWatch::~PresetFolderWatch()
{
#if JUCE_LINUX
    if (fd >= 0)
        ::close (fd);
#endif
}

void PresetFolderWatch::stopWatching()
{
#if JUCE_LINUX
    if (fd >= 0 && watch >= 0)
        inotify_rm_watch (fd, watch);
#endif
    watch = -1;
    watched = juce::File();
}

void PresetFolderWatch::reset()
{
    stopWatching();
    haveListing = false;
    listed = juce::File();
    listing.clear();
}

namespace
{
#if JUCE_LINUX
    long long nanoseconds (const timespec& t) { return static_cast<long long> (t.tv_sec) * 1000000000 + t.tv_nsec; }
#endif

    /** How long after a change a file's or the folder's times cannot tell a further change in
        the same tick of the file system's clock (a jiffy; two seconds on FAT). */
    constexpr long long settleNs = 2000000000;

    long long nowNs()
    {
#if JUCE_LINUX
        timespec now {};
        ::clock_gettime (CLOCK_REALTIME, &now);
        return nanoseconds (now);
#else
        return 0;
#endif
    }
}  // namespace

std::optional<PresetFolderWatch::FolderStamp> PresetFolderWatch::stampOf ([[maybe_unused]] const juce::File& folder)
{
#if JUCE_LINUX
    struct stat info
    {
    };

    if (::stat (folder.getFullPathName().toRawUTF8(), &info) == 0 && S_ISDIR (info.st_mode))
        return FolderStamp { { static_cast<unsigned long long> (info.st_dev), static_cast<unsigned long long> (info.st_ino) },
                             nanoseconds (info.st_mtim),
                             nanoseconds (info.st_ctim) };
#endif
    return std::nullopt;
}

std::optional<PresetFolderWatch::Identity> PresetFolderWatch::identityOf (const juce::File& folder)
{
    if (const auto stamp = stampOf (folder))
        return stamp->identity;

    return std::nullopt;
}

bool PresetFolderWatch::readEvents ([[maybe_unused]] Changes& changes)
{
#if JUCE_LINUX
    alignas (inotify_event) char buffer[16384];

    for (;;)
    {
        const auto got = ::read (fd, buffer, sizeof (buffer));

        if (got <= 0)
        {
            if (got < 0 && errno == EINTR)
                continue;

            return got == 0 || errno == EAGAIN || errno == EWOULDBLOCK;
        }

        for (ssize_t pos = 0; pos < got;)
        {
            const auto* event = reinterpret_cast<const inotify_event*> (buffer + pos);
            pos += (ssize_t) (sizeof (inotify_event) + event->len);

            // Events of an earlier watch (its removal, say) say nothing about this one.
            if (event->wd != watch && (event->mask & IN_Q_OVERFLOW) == 0)
                continue;

            // Lost events, or the folder itself gone or moved: nothing can be trusted.
            if ((event->mask & (IN_Q_OVERFLOW | IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT)) != 0)
                return false;

            if ((event->mask & (IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO)) != 0)
                changes.listing = true;

            if (event->len > 0)
                changes.names.insert (juce::String::fromUTF8 (event->name));
        }
    }
#else
    return false;
#endif
}

void PresetFolderWatch::startWatching ([[maybe_unused]] const juce::File& folder, [[maybe_unused]] const Identity& identity)
{
#if JUCE_LINUX
    if (fd < 0)
        fd = inotify_init1 (IN_NONBLOCK | IN_CLOEXEC);

    if (fd < 0 || watchesRefused.load())
        return;

    watch = inotify_add_watch (fd, folder.getFullPathName().toRawUTF8(),
                               IN_CREATE | IN_DELETE | IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB | IN_MOVED_FROM | IN_MOVED_TO
                                   | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR);

    // The same folder before and after: the watch is on the folder now at the path.
    if (watch >= 0 && identityOf (folder) != std::optional<Identity> (identity))
        stopWatching();

    if (watch >= 0)
    {
        watched = folder;
        watchedIdentity = identity;

        // Whatever was queued before this watch belongs to an earlier one.
        alignas (inotify_event) char buffer[4096];
        while (::read (fd, buffer, sizeof (buffer)) > 0)
        {
        }
    }
#endif
}

namespace
{
    /** Takes a file's times through the folder's descriptor (through links, as the reader opens
        them); one that cannot be looked at (a dangling link) gets zeros, and changes once it
        can. True when anything differs from what the entry held. */
    template <typename Entry>
    bool lookAt ([[maybe_unused]] int folderFd, Entry& entry, long long now)
    {
        bool differs = false;
#if JUCE_LINUX
        struct stat info
        {
        };

        if (::fstatat (folderFd, entry.name.c_str(), &info, 0) != 0)
            info = {};

        const auto inode = static_cast<unsigned long long> (info.st_ino);
        const auto size = static_cast<long long> (info.st_size);
        const auto modified = nanoseconds (info.st_mtim), changed = nanoseconds (info.st_ctim);
        const auto mode = static_cast<unsigned int> (info.st_mode);

        differs = inode != entry.inode || size != entry.size || modified != entry.modifiedNs || changed != entry.changedNs
                  || mode != entry.mode;

        entry.inode = inode;
        entry.size = size;
        entry.modifiedNs = modified;
        entry.changedNs = changed;
        entry.mode = mode;
        entry.unsettled = std::max (modified, changed) + settleNs > now;
#endif
        return differs;
    }
}  // namespace

bool PresetFolderWatch::relist ([[maybe_unused]] const juce::File& folder, const FolderStamp& stamp, long long now,
                                Changes* changes)
{
#if JUCE_LINUX
    const int folderFd = ::open (folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);

    if (folderFd < 0)
        return false;

    auto* dir = ::fdopendir (folderFd);

    if (dir == nullptr)
    {
        ::close (folderFd);
        return false;
    }

    // The names and the entries' own inodes, into the strings kept from the last listing.
    std::size_t count = 0;

    while (const auto* item = ::readdir (dir))
    {
        if (std::strcmp (item->d_name, ".") == 0 || std::strcmp (item->d_name, "..") == 0)
            continue;

        if (count == scratch.size())
            scratch.emplace_back();

        auto& entry = scratch[count++];
        entry.name.assign (item->d_name);
        entry.listedInode = static_cast<unsigned long long> (item->d_ino);
        entry.inode = 0;
        entry.size = entry.modifiedNs = entry.changedNs = 0;
        entry.mode = 0;
        entry.unsettled = false;
    }

    scratch.resize (count);
    std::sort (scratch.begin(), scratch.end(), [] (const Entry& a, const Entry& b) { return a.name < b.name; });

    auto note = [changes] (const Entry& entry, bool listingChanged)
    {
        if (changes != nullptr)
        {
            changes->names.insert (juce::String::fromUTF8 (entry.name.c_str()));
            changes->listing = changes->listing || listingChanged;
        }
    };

    // Merged with the last listing: an entry of the same name and inode keeps its times, any
    // other is looked at now.
    std::size_t i = 0;

    for (auto& entry : scratch)
    {
        while (i < listing.size() && listing[i].name < entry.name)
            note (listing[i++], true);  // gone

        const bool known = i < listing.size() && listing[i].name == entry.name;

        if (known && listing[i].listedInode == entry.listedInode)
        {
            entry = listing[i++];
            continue;
        }

        i += known ? 1 : 0;
        lookAt (folderFd, entry, now);
        note (entry, ! known);  // new, or replaced under its name
    }

    for (; i < listing.size(); ++i)
        note (listing[i], true);  // gone

    ::closedir (dir);  // closes folderFd too

    std::swap (listing, scratch);
    unsettledCount = static_cast<std::size_t> (
        std::count_if (listing.begin(), listing.end(), [] (const Entry& entry) { return entry.unsettled; }));
    listedStamp = stamp;
    listedAtNs = now;
    return true;
#else
    return false;
#endif
}

void PresetFolderWatch::checkSomeFiles ([[maybe_unused]] const juce::File& folder, [[maybe_unused]] long long now,
                                        [[maybe_unused]] Changes& changes)
{
#if JUCE_LINUX
    if (listing.empty())
        return;

    const int folderFd = ::open (folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);

    if (folderFd < 0)
        return;

    auto check = [&] (Entry& entry)
    {
        if (lookAt (folderFd, entry, now))
            changes.names.insert (juce::String::fromUTF8 (entry.name.c_str()));
    };

    const auto share = std::min (listing.size(), filesCheckedPerLook);
    nextToCheck %= listing.size();

    for (std::size_t k = 0; k < share; ++k)
        check (listing[(nextToCheck + k) % listing.size()]);

    nextToCheck = (nextToCheck + share) % listing.size();

    if (unsettledCount > 0)
    {
        unsettledCount = 0;

        for (auto& entry : listing)
        {
            if (entry.unsettled)
                check (entry);

            unsettledCount += entry.unsettled ? 1 : 0;
        }
    }

    ::close (folderFd);
#endif
}

PresetFolderWatch::Changes PresetFolderWatch::take (const juce::File& folder)
{
    Changes changes;
    const auto stamp = stampOf (folder);
    const auto identity = stamp.has_value() ? std::optional<Identity> (stamp->identity) : std::nullopt;

    // Renaming a folder above the watched one tells the watch nothing: ask the path itself.
    if (watch >= 0 && watched == folder && identity == std::optional<Identity> (watchedIdentity))
    {
        changes.everything = ! readEvents (changes);

        if (! changes.everything)
            return changes;

        changes = {};
    }

    stopWatching();

    if (identity.has_value())
        startWatching (folder, *identity);

    if (watch >= 0 || ! stamp.has_value())
    {
        // Watched from now on (the first answer is everything), or no folder at all.
        haveListing = false;
        listing.clear();
        return changes;
    }

    // No watch to be had: the kept listing tells what changed since the last answer.
    const auto now = nowNs();

    if (! haveListing || listed != folder || listedStamp.identity != stamp->identity)
    {
        listing.clear();
        haveListing = relist (folder, *stamp, now, nullptr);
        listed = folder;
        nextToCheck = 0;
        return changes;
    }

    changes.everything = false;

    // The folder's own times move when an entry comes, goes or is renamed; within their last
    // tick they cannot tell a further such change, so the names are read again until the
    // folder has been still for a while.
    const bool folderChanged = stamp->modifiedNs != listedStamp.modifiedNs || stamp->changedNs != listedStamp.changedNs
                               || std::max (stamp->modifiedNs, stamp->changedNs) + settleNs > listedAtNs;

    if (folderChanged && ! relist (folder, *stamp, now, &changes))
    {
        haveListing = false;
        changes = {};
        return changes;
    }

    checkSomeFiles (folder, now, changes);
    return changes;
}
}  // namespace kelvor
