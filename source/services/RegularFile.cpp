/*
 * Reads a whole regular file through one descriptor opened without blocking, and sorts what it
 * found into a FileRead outcome. The descriptor's own fstat decides the checks, so they apply to
 * what was opened rather than to the path. The read loop is capped one byte past maxBytes. textOf
 * decodes bytes without overrunning them, and isRegularFile checks a path by stat alone.
 */
#include "services/RegularFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tola
{
FileContents readRegularFile (const juce::File& file, juce::int64 maxBytes)
{
    FileContents contents;

    if (file.getFullPathName().isEmpty())
        return contents;

    // O_NONBLOCK: opening a FIFO without a writer returns at once instead of waiting.
    const int fd = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);

    if (fd < 0)
    {
        // A missing entry or a path component that is not a folder counts as missing; any other
        // open failure, such as denied permission, is unreadable.
        contents.outcome = errno == ENOENT || errno == ENOTDIR ? FileRead::missing : FileRead::unreadable;
        return contents;
    }

    struct stat info
    {
    };

    if (::fstat (fd, &info) != 0)
        contents.outcome = FileRead::unreadable;
    else if (! S_ISREG (info.st_mode))
        contents.outcome = FileRead::notRegular;
    else if (info.st_size > maxBytes)
        contents.outcome = FileRead::tooLarge;
    else
        contents.outcome = FileRead::read;

    if (contents.outcome == FileRead::read)
    {
        // One byte more than allowed tells a file that grew since its size was taken.
        const auto limit = static_cast<size_t> (maxBytes) + 1;
        // The first buffer is the reported size plus one, so an unchanged file ends on a zero-byte
        // read into the spare byte; for example, st_size 10 with maxBytes 100 gives 11 bytes.
        contents.bytes.setSize (std::min (limit, static_cast<size_t> (info.st_size) + 1));
        size_t got = 0;

        for (;;)
        {
            if (got == contents.bytes.getSize())
            {
                // Holding limit bytes already proves the file too large, so reading stops there.
                if (got >= limit)
                    break;

                // Growth doubles and adds 4096 but never passes limit; for example, got 11 grows
                // to 4118.
                contents.bytes.setSize (std::min (limit, got * 2 + 4096));
            }

            const auto n = ::read (fd, static_cast<char*> (contents.bytes.getData()) + got, contents.bytes.getSize() - got);

            if (n < 0 && errno == EINTR)
                continue;

            if (n < 0)
            {
                contents.outcome = FileRead::unreadable;
                break;
            }

            if (n == 0)
                break;

            got += static_cast<size_t> (n);
        }

        if (contents.outcome == FileRead::read && got > static_cast<size_t> (maxBytes))
            contents.outcome = FileRead::tooLarge;

        // Any outcome but read empties the bytes, so only a read result carries data.
        contents.bytes.setSize (contents.outcome == FileRead::read ? got : 0);
    }

    ::close (fd);
    return contents;
}

juce::String textOf (const juce::MemoryBlock& bytes)
{
    // Zeros after the data end the text there.
    juce::MemoryBlock padded (bytes);
    padded.append ("\0\0\0\0", 4);
    return juce::String::createStringFromData (padded.getData(), static_cast<int> (bytes.getSize()));
}

bool isRegularFile (const juce::File& file)
{
    struct stat info
    {
    };

    return file.getFullPathName().isNotEmpty() && ::stat (file.getFullPathName().toRawUTF8(), &info) == 0
           && S_ISREG (info.st_mode);
}
}  // namespace tola
