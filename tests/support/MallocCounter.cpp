#include "support/MallocCounter.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define VESK_COUNT_MALLOC 0
#else
#define VESK_COUNT_MALLOC 1
#endif

namespace
{
// Plain thread-locals of the executable: reading them never allocates.
thread_local bool armed = false;
thread_local std::size_t calls = 0;
}  // namespace

#if VESK_COUNT_MALLOC
// glibc's allocator under its own names; the definitions below take the public names for
// the whole process and pass every call on.
extern "C" void* __libc_malloc (std::size_t);
extern "C" void* __libc_calloc (std::size_t, std::size_t);
extern "C" void* __libc_realloc (void*, std::size_t);

extern "C" void* malloc (std::size_t size)
{
    if (armed)
        ++calls;
    return __libc_malloc (size);
}

extern "C" void* calloc (std::size_t count, std::size_t size)
{
    if (armed)
        ++calls;
    return __libc_calloc (count, size);
}

extern "C" void* realloc (void* pointer, std::size_t size)
{
    if (armed)
        ++calls;
    return __libc_realloc (pointer, size);
}
#endif

namespace vesk::test
{
ScopedMallocCounter::ScopedMallocCounter() : startCount (calls), wasArmed (armed) { armed = true; }

ScopedMallocCounter::~ScopedMallocCounter() { armed = wasArmed; }

std::size_t ScopedMallocCounter::count() const { return calls - startCount; }

bool ScopedMallocCounter::isAvailable() { return VESK_COUNT_MALLOC != 0; }
}  // namespace vesk::test
