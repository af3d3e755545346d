// Feeds the preset file reader any file, and the tag parser any text; a preset that reads must
// write and read back.

#include "platform/PresetFile.h"

#include <cstddef>
#include <cstdint>
#include <unistd.h>

namespace
{
juce::File scratchFile (const char* name)
{
    static const auto folder = []
    {
        auto f = juce::File::getSpecialLocation (juce::File::tempDirectory)
                     .getChildFile ("vesk-fuzz-" + juce::String (static_cast<int> (::getpid())));
        f.createDirectory();
        return f;
    }();
    return folder.getChildFile (name);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const auto input = scratchFile ("input.vesk");

    if (! input.replaceWithData (data, size))
        return 0;

    if (const auto preset = kelvor::readPresetFile (input))
    {
        const auto output = scratchFile ("output.vesk");

        if (kelvor::writePresetFile (output, *preset) && ! kelvor::readPresetFile (output).has_value())
            __builtin_trap();
    }

    // As text reaches it: decoded the way files are (invalid UTF-8 falls back to Windows-1252),
    // from bytes followed by zeros as the reader keeps them. String::fromUTF8 would keep invalid
    // bytes, which JUCE's string functions then read past.
    juce::MemoryBlock bytes (data, size);
    bytes.append ("\0\0\0\0", 4);
    kelvor::parseTags (juce::String::createStringFromData (bytes.getData(), static_cast<int> (size)));
    return 0;
}
