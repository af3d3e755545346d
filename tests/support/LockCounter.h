#pragma once

#include <cstddef>

namespace vesk::test
{
/** Counts mutex and read-write lock acquisitions (taken or tried) on the calling thread while an
    instance is alive. It works by replacing the pthread lock calls for the whole executable, so
    link LockCounter.cpp only into a test executable of its own. */
class ScopedLockCounter
{
public:
    ScopedLockCounter();
    ~ScopedLockCounter();

    std::size_t count() const;

    ScopedLockCounter (const ScopedLockCounter&) = delete;
    ScopedLockCounter& operator= (const ScopedLockCounter&) = delete;

private:
    std::size_t startCount;
    bool wasArmed;
};
}  // namespace vesk::test
