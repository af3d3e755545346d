#pragma once

#include <cstddef>

namespace vesk::test
{
/** Counts malloc, calloc and realloc calls made on the calling thread while an instance is
    alive, in this executable and in every library it loads (a plug-in module too). JUCE's
    own containers (HeapBlock, Array, MidiBuffer) allocate with malloc, which the counting
    operator new does not see. Not available under the sanitizers, which own malloc. */
class ScopedMallocCounter
{
public:
    ScopedMallocCounter();
    ~ScopedMallocCounter();

    std::size_t count() const;

    static bool isAvailable();

    ScopedMallocCounter (const ScopedMallocCounter&) = delete;
    ScopedMallocCounter& operator= (const ScopedMallocCounter&) = delete;

private:
    std::size_t startCount;
    bool wasArmed;
};
}  // namespace vesk::test
