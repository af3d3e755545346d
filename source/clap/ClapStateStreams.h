#pragma once

#include <clap/stream.h>

#include <juce_core/juce_core.h>

#include <cstddef>

namespace tola::clap
{
/** Writes a whole block to a host's stream in chunks, going on after short writes.
    False on a write error, or when the stream stops taking bytes. */
bool writeToStream (const clap_ostream_t& stream, const void* data, std::size_t size);

/** Reads a host's stream to its end in chunks into destination (replacing its contents).
    False on a read error, a stream that claims more bytes than it was asked for, or one
    longer than maxBytes. */
bool readWholeStream (const clap_istream_t& stream, juce::MemoryBlock& destination, std::size_t maxBytes);
}  // namespace tola::clap
