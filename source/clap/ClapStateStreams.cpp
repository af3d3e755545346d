#include "clap/ClapStateStreams.h"

#include <algorithm>
#include <cstdint>

namespace tola::clap
{
namespace
{
    // Hosts differ in how much they take or give at once; a modest chunk suits all of them.
    constexpr std::size_t chunkSize = 64 * 1024;
}  // namespace

bool writeToStream (const clap_ostream_t& stream, const void* data, std::size_t size)
{
    if (stream.write == nullptr || (data == nullptr && size > 0))
        return false;

    const auto* bytes = static_cast<const std::uint8_t*> (data);
    std::size_t written = 0;

    while (written < size)
    {
        const auto wanted = std::min (chunkSize, size - written);
        const auto result = stream.write (&stream, bytes + written, wanted);

        // 0 bytes is no progress: a stream that stops taking bytes would loop for ever.
        if (result <= 0 || static_cast<std::uint64_t> (result) > wanted)
            return false;

        written += static_cast<std::size_t> (result);
    }

    return true;
}

bool readWholeStream (const clap_istream_t& stream, juce::MemoryBlock& destination, std::size_t maxBytes)
{
    destination.reset();

    if (stream.read == nullptr)
        return false;

    std::uint8_t chunk[4096];

    for (;;)
    {
        const auto result = stream.read (&stream, chunk, sizeof (chunk));

        if (result == 0)
            return true;

        if (result < 0 || static_cast<std::uint64_t> (result) > sizeof (chunk))
            return false;

        if (destination.getSize() + static_cast<std::size_t> (result) > maxBytes)
            return false;

        destination.append (chunk, static_cast<std::size_t> (result));
    }
}
}  // namespace tola::clap
