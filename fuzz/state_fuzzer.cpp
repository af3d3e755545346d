// Feeds setState everything: the input as the host's data, and the input as the XML text inside a
// well-formed wrapping. Whatever is restored must save and restore again.

#include "processor/VeskProcessor.h"

#include <juce_events/juce_events.h>

#include <cstddef>
#include <cstdint>

namespace
{
struct Instance
{
    juce::ScopedJuceInitialiser_GUI juce;
    VeskProcessor processor;
};

Instance& instance()
{
    static Instance i;
    return i;
}

void restoreAndSaveAgain (VeskProcessor& processor, const void* data, size_t size)
{
    processor.setStateInformation (data, static_cast<int> (size));

    juce::MemoryBlock saved;
    processor.getStateInformation (saved);
    processor.setStateInformation (saved.getData(), static_cast<int> (saved.getSize()));

    for (auto* parameter : processor.getParameters())
    {
        const float v = parameter->getValue();

        if (! (v >= 0.0f && v <= 1.0f))
            __builtin_trap();
    }
}
}  // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    instance();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    if (size > 1 << 20)
        return 0;

    auto& processor = instance().processor;
    restoreAndSaveAgain (processor, data, size);

    // The same bytes as the text of a correctly wrapped state.
    juce::MemoryBlock wrapped;
    const std::uint32_t magic = 0x21324356, length = static_cast<std::uint32_t> (size);
    wrapped.append (&magic, sizeof (magic));
    wrapped.append (&length, sizeof (length));
    wrapped.append (data, size);
    wrapped.append ("", 1);
    restoreAndSaveAgain (processor, wrapped.getData(), wrapped.getSize());
    return 0;
}
