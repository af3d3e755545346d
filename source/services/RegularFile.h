#pragma once

#include <juce_core/juce_core.h>

namespace tola
{
/** What readRegularFile found at a path. */
enum class FileRead
{
    read,        // the bytes are there
    missing,     // nothing at the path
    notRegular,  // a folder, a FIFO, a socket or a device (links are followed)
    tooLarge,    // more bytes than allowed
    unreadable   // there, but it cannot be opened or read
};

struct FileContents
{
    FileRead outcome = FileRead::missing;
    juce::MemoryBlock bytes;  // only when read
};

/** The whole of a regular file of at most maxBytes, read so that nothing can make the caller
    wait: the file is opened without blocking and judged by what was opened, not by its path,
    so a FIFO (whose opening waits for a writer, for ever), a device, or a file swapped for one
    between a check and the opening is never read. A file that grows past maxBytes while it is
    read is too large. */
FileContents readRegularFile (const juce::File& file, juce::int64 maxBytes);

/** The bytes as text, decoded as JUCE decodes a file (a byte-order mark picks UTF-16 or is
    skipped, UTF-8 otherwise), without reading past them: JUCE's decoder looks one byte past
    a text that holds only a byte-order mark. */
juce::String textOf (const juce::MemoryBlock& bytes);

/** True when the path names a regular file (a link to one included). */
bool isRegularFile (const juce::File& file);
}  // namespace tola
