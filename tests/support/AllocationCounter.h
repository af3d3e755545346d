#pragma once

#include <cstddef>

namespace vesk::test
{
/** Counts heap allocations made on the calling thread while an instance is alive.
    Replaces the global operator new for the whole test executable. */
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
};
} // namespace vesk::test
