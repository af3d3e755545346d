#pragma once

#include "support/MallocCounter.h"

#include <cstddef>

namespace vesk::test
{
/** Counts heap allocations made on the calling thread while an instance is alive: every
    operator new, and (where ScopedMallocCounter is available) every malloc, calloc and
    realloc too, which is how JUCE's own containers allocate. Assert a count of zero. */
class ScopedAllocationCounter
{
public:
    ScopedAllocationCounter();
    ~ScopedAllocationCounter();

    std::size_t count() const;

    ScopedAllocationCounter (const ScopedAllocationCounter&) = delete;
    ScopedAllocationCounter& operator= (const ScopedAllocationCounter&) = delete;

private:
    std::size_t startCount;
    bool wasArmed;
    ScopedMallocCounter mallocCounter;
};
}  // namespace vesk::test
