// Linked into each plug-in module (VESK.vst3, VESK.clap) with the linker's --wrap for
// __cxa_atexit and pthread_create (cmake/ModuleThreads.cmake): every call the module's code
// (JUCE's included) makes to either comes here first.
//
// __cxa_atexit is how every static with a destructor is registered, when it is made (at load,
// or at first use for a function-local one). Each registration is redirected through
// destroyStatic, so that whichever of the module's statics is destroyed first, at exit or at
// unload, the module's threads are stopped before it goes; statics made lazily by a running
// thread (the editor's layout, say) are covered as well as those made at load.
//
// pthread_create is how JUCE starts its threads, which it detaches: each is recorded, so that
// the module's last moments can wait for them to leave as a join would.
//
// juce::Thread::threadShouldExit is what JUCE 7's threads outside juce_core ask of themselves in
// their loops (its timer thread, the VST3 wrapper's message thread): the module's copy also
// answers yes once the thread's record was asked to stop, so that asking never has to reach a
// thread object that its owner may have deleted while the thread leaves.

#include "processor/ModuleThreads.h"

#include <atomic>
#include <cstdlib>
#include <pthread.h>

extern "C" int __real___cxa_atexit (void (*destructor) (void*), void* object, void* dso);
extern "C" int __real_pthread_create (pthread_t* thread, const pthread_attr_t* attributes, void* (*routine) (void*),
                                      void* argument);
extern "C" bool __real__ZNK4juce6Thread16threadShouldExitEv (const void* thread);

namespace
{
struct StaticDestructor
{
    void (*destroy) (void*);
    void* object;
};

// The module registers a few hundred statics; beyond these they are allocated.
constexpr int poolSize = 2048;
StaticDestructor pool[poolSize];
std::atomic<int> poolUsed { 0 };

void destroyStatic (void* entry)
{
    // In a child a host forked, the statics are copies of the parent's, with locks that threads
    // the child does not have may hold and std::threads that cannot be joined there: the child is
    // ending, and they are left as they are.
    if (! tola::module::isModuleProcess())
        return;

    tola::module::stopThreadsBeforeStatics();

    const auto destructor = *static_cast<StaticDestructor*> (entry);
    if (! (entry >= pool && entry < pool + poolSize))
        std::free (entry);

    destructor.destroy (destructor.object);
}
}  // namespace

extern "C" int __wrap___cxa_atexit (void (*destructor) (void*), void* object, void* dso)
{
    StaticDestructor* entry = nullptr;

    if (const auto index = poolUsed.fetch_add (1); index < poolSize)
        entry = pool + index;
    else
        entry = static_cast<StaticDestructor*> (std::malloc (sizeof (StaticDestructor)));

    if (entry == nullptr)
        return __real___cxa_atexit (destructor, object, dso);

    *entry = { destructor, object };
    return __real___cxa_atexit (&destroyStatic, entry, dso);
}

extern "C" int __wrap_pthread_create (pthread_t* thread, const pthread_attr_t* attributes, void* (*routine) (void*),
                                      void* argument)
{
    auto* start = tola::module::recordThreadStart (routine, argument);
    if (start == nullptr)
        return __real_pthread_create (thread, attributes, routine, argument);

    const auto result = __real_pthread_create (thread, attributes, &tola::module::runRecordedThread, start);
    if (result != 0)
        tola::module::forgetThreadStart (start);

    return result;
}

extern "C" bool __wrap__ZNK4juce6Thread16threadShouldExitEv (const void* thread)
{
    // The record first: asking it is what marks the thread as one that looks at its requests.
    return tola::module::isAskedToStop (thread) || __real__ZNK4juce6Thread16threadShouldExitEv (thread);
}
