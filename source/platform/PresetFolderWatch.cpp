#include "platform/PresetFolderWatch.h"

#if JUCE_LINUX
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#endif

namespace kelvor
{
PresetFolderWatch::PresetFolderWatch() = default;

PresetFolderWatch::~PresetFolderWatch()
{
#if JUCE_LINUX
    if (fd >= 0)
        ::close (fd);
#endif
}

void PresetFolderWatch::reset()
{
#if JUCE_LINUX
    if (fd >= 0 && watch >= 0)
        inotify_rm_watch (fd, watch);
#endif
    watch = -1;
    watched = juce::File();
}

std::optional<PresetFolderWatch::Identity> PresetFolderWatch::identityOf ([[maybe_unused]] const juce::File& folder)
{
#if JUCE_LINUX
    struct stat info
    {
    };

    if (::stat (folder.getFullPathName().toRawUTF8(), &info) == 0 && S_ISDIR (info.st_mode))
        return Identity { static_cast<unsigned long long> (info.st_dev), static_cast<unsigned long long> (info.st_ino) };
#endif
    return std::nullopt;
}

PresetFolderWatch::Changes PresetFolderWatch::take ([[maybe_unused]] const juce::File& folder)
{
    Changes changes;

#if JUCE_LINUX
    // Renaming a folder above the watched one tells the watch nothing: ask the path itself.
    if (watch >= 0 && watched == folder && identityOf (folder) == std::optional<Identity> (watchedIdentity))
    {
        changes.everything = false;
        alignas (inotify_event) char buffer[16384];

        for (;;)
        {
            const auto got = ::read (fd, buffer, sizeof (buffer));

            if (got <= 0)
            {
                if (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
                    changes.everything = true;

                if (got < 0 && errno == EINTR)
                    continue;

                break;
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
                    changes.everything = true;

                if ((event->mask & (IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO)) != 0)
                    changes.listing = true;

                if (event->len > 0)
                    changes.names.insert (juce::String::fromUTF8 (event->name));
            }
        }

        if (! changes.everything)
            return changes;
    }

    reset();

    if (fd < 0)
        fd = inotify_init1 (IN_NONBLOCK | IN_CLOEXEC);

    const auto before = identityOf (folder);

    if (fd >= 0 && before.has_value())
    {
        watch = inotify_add_watch (fd, folder.getFullPathName().toRawUTF8(),
                                   IN_CREATE | IN_DELETE | IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB | IN_MOVED_FROM | IN_MOVED_TO
                                       | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR);

        // The same folder before and after: the watch is on the folder now at the path.
        if (watch >= 0 && identityOf (folder) != before)
            reset();

        if (watch >= 0)
        {
            watched = folder;
            watchedIdentity = *before;

            // Whatever was queued before this watch belongs to an earlier one.
            alignas (inotify_event) char buffer[4096];
            while (::read (fd, buffer, sizeof (buffer)) > 0)
            {
            }
        }
    }
#endif

    changes.everything = true;
    return changes;
}
}  // namespace kelvor
