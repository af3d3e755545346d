#include "support/LockCounter.h"

#include <dlfcn.h>
#include <pthread.h>

namespace
{
thread_local bool armed = false;
thread_local std::size_t locks = 0;

/** The C library's own function of that name, found once. The dynamic linker takes its own
    internal lock for this, never one of the functions replaced here, so nothing recurses. */
template <typename Function>
Function real (const char* name)
{
    static_assert (sizeof (Function) == sizeof (void*));
    void* symbol = dlsym (RTLD_NEXT, name);
    Function function;
    __builtin_memcpy (&function, &symbol, sizeof (function));
    return function;
}

template <typename Lock>
int counted (Lock* lock, int (*&function) (Lock*), const char* name) noexcept
{
    if (armed)
        ++locks;

    if (function == nullptr)
        function = real<int (*) (Lock*)> (name);

    return function (lock);
}

int (*mutexLock) (pthread_mutex_t*) = nullptr;
int (*mutexTryLock) (pthread_mutex_t*) = nullptr;
int (*readLock) (pthread_rwlock_t*) = nullptr;
int (*writeLock) (pthread_rwlock_t*) = nullptr;

// Found before main, so a lookup (which may allocate) never lands inside a counted section.
// A lock taken earlier still finds its function on first use.
[[maybe_unused]] const bool resolved = []
{
    mutexLock = real<int (*) (pthread_mutex_t*)> ("pthread_mutex_lock");
    mutexTryLock = real<int (*) (pthread_mutex_t*)> ("pthread_mutex_trylock");
    readLock = real<int (*) (pthread_rwlock_t*)> ("pthread_rwlock_rdlock");
    writeLock = real<int (*) (pthread_rwlock_t*)> ("pthread_rwlock_wrlock");
    return true;
}();
}  // namespace

extern "C" int pthread_mutex_lock (pthread_mutex_t* mutex) noexcept { return counted (mutex, mutexLock, "pthread_mutex_lock"); }

extern "C" int pthread_mutex_trylock (pthread_mutex_t* mutex) noexcept
{
    return counted (mutex, mutexTryLock, "pthread_mutex_trylock");
}

extern "C" int pthread_rwlock_rdlock (pthread_rwlock_t* rwlock) noexcept
{
    return counted (rwlock, readLock, "pthread_rwlock_rdlock");
}

extern "C" int pthread_rwlock_wrlock (pthread_rwlock_t* rwlock) noexcept
{
    return counted (rwlock, writeLock, "pthread_rwlock_wrlock");
}

namespace vesk::test
{
ScopedLockCounter::ScopedLockCounter() : startCount (locks), wasArmed (armed) { armed = true; }

ScopedLockCounter::~ScopedLockCounter() { armed = wasArmed; }

std::size_t ScopedLockCounter::count() const { return locks - startCount; }
}  // namespace vesk::test
