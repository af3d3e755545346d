#include "processor/ModuleThreads.h"

#include "services/OnlineJobs.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <pthread.h>
#include <sys/types.h>
#include <thread>
#include <unistd.h>

namespace tola::module
{
namespace
{
    // The process that loaded the module (a forked child has another id).
    const pid_t moduleProcess = getpid();

    std::atomic<void (*)()> messageThreadStopper { nullptr };

    constexpr int maxThreadStoppers = 8;
    std::atomic<void (*)()> threadStoppers[maxThreadStoppers] {};
    std::atomic<bool> threadsStopped { false };

    // One record per thread started by the module's code and not yet seen gone. Plain atomics:
    // nothing here is destroyed with the statics, and a record is claimed without a lock.
    struct ThreadRecord
    {
        enum State : int
        {
            unused,
            starting,  // handed to pthread_create, not yet running
            running,
            returned  // its routine has returned: the thread is leaving
        };

        std::atomic<int> state { unused };
        std::atomic<pid_t> process { 0 };  // the process that started it: a forked child's are its own
        std::atomic<pid_t> task { 0 };
        std::atomic<pthread_t> handle { 0 };

        // What its routine was started with (a JUCE thread's object): compared, never followed,
        // since its owner may delete it while the thread is still on its way out.
        std::atomic<std::uintptr_t> object { 0 };

        std::atomic<bool> askedToStop { false };
        std::atomic<bool> takesStopRequests { false };  // it has asked its record (isAskedToStop)
    };

    constexpr int maxRecords = 64;
    ThreadRecord records[maxRecords];

    // The record of the calling thread, when the module's code started it.
    thread_local ThreadRecord* ownRecord = nullptr;

    // A thread's task leaves /proc/self/task when the kernel releases it, after its last
    // instruction. Without /proc every task looks gone, which only makes the waits shorter.
    bool hasLeft (pid_t task)
    {
        char path[40];
        std::snprintf (path, sizeof (path), "/proc/self/task/%d", (int) task);
        return access (path, F_OK) != 0;
    }

    ThreadRecord* claimRecord() noexcept
    {
        for (int pass = 0; pass < 2; ++pass)
        {
            for (auto& record : records)
            {
                auto expected = (int) ThreadRecord::unused;
                if (record.state.compare_exchange_strong (expected, ThreadRecord::starting))
                    return &record;

                // Records of threads that have left are freed on the way, for the second pass.
                if (pass == 0 && expected == ThreadRecord::returned && hasLeft (record.task.load()))
                    record.state.compare_exchange_strong (expected, ThreadRecord::unused);
            }
        }

        return nullptr;
    }
}  // namespace

struct RecordedStart
{
    void* (*routine) (void*);
    void* argument;
    ThreadRecord* record;
};

//==============================================================================
void setMessageThreadStopper (void (*stop)()) { messageThreadStopper.store (stop); }

void addThreadStopper (void (*stop)())
{
    for (auto& slot : threadStoppers)
    {
        void (*expected)() = nullptr;

        if (slot.compare_exchange_strong (expected, stop) || expected == stop)
            return;
    }

    jassertfalse;  // more kinds of threads than slots: raise maxThreadStoppers
}

void askRecordedThreadsToStop()
{
    const auto self = pthread_self();
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    const auto heldMessageThread =
        mm != nullptr && mm->currentThreadHasLockedMessageManager() ? (pthread_t) mm->getCurrentMessageThread() : pthread_t {};

    for (auto& record : records)
    {
        if (record.state.load() != ThreadRecord::running || record.process.load() != getpid())
            continue;

        const auto handle = record.handle.load();
        if (pthread_equal (handle, self) || (heldMessageThread != pthread_t {} && pthread_equal (handle, heldMessageThread)))
            continue;

        record.askedToStop = true;
    }
}

bool isAskedToStop (const void* threadObject) noexcept
{
    auto* record = ownRecord;
    if (record == nullptr || record->object.load (std::memory_order_relaxed) != reinterpret_cast<std::uintptr_t> (threadObject))
        return false;

    if (! record->takesStopRequests.load (std::memory_order_relaxed))
        record->takesStopRequests.store (true);

    return record->askedToStop.load();
}

bool isModuleProcess() noexcept { return getpid() == moduleProcess; }

void keepModuleLoaded()
{
    Dl_info info {};
    if (dladdr (reinterpret_cast<void*> (&keepModuleLoaded), &info) != 0 && info.dli_fname != nullptr)
        dlopen (info.dli_fname, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);  // never closed: that is the point
}

void stopThreadsBeforeStatics()
{
    // In a forked child the module's threads, their stoppers' threads included, are the parent's.
    if (! isModuleProcess() || threadsStopped.exchange (true))
        return;

    if (auto* stop = messageThreadStopper.load())
        stop();

    // With JUCE shut down, its threads have been stopped and the last processor has stopped
    // the online job and the threads of the added stoppers.
    if (juce::MessageManager::getInstanceWithoutCreating() != nullptr)
    {
        askRecordedThreadsToStop();

        if (! tola::online::stopOnlineJobs())
            keepModuleLoaded();

        for (auto& slot : threadStoppers)
            if (auto* stop = slot.load())
                stop();
    }

    waitForFinishedThreads();
}

bool waitForFinishedThreads (int limitMs)
{
    const bool everyThreadAskedToStop = juce::MessageManager::getInstanceWithoutCreating() == nullptr;
    const auto self = getpid();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (limitMs);

    for (auto& record : records)
    {
        for (;;)
        {
            auto state = record.state.load();

            // A thread asked to stop is waited for only when it looks at its record: JUCE's own
            // threads that never ask it (those of juce_core) are left alone as before.
            const bool waitedFor = state == ThreadRecord::returned || everyThreadAskedToStop
                                   || (record.askedToStop.load() && record.takesStopRequests.load());

            if (state == ThreadRecord::unused || record.process.load() != self || ! waitedFor)
                break;

            if (state == ThreadRecord::returned && hasLeft (record.task.load()))
            {
                record.state.compare_exchange_strong (state, ThreadRecord::unused);
                break;
            }

            if (std::chrono::steady_clock::now() >= deadline)
            {
                keepModuleLoaded();
                return false;
            }

            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
    }

    return true;
}

//==============================================================================
RecordedStart* recordThreadStart (void* (*routine) (void*), void* argument) noexcept
{
    auto* record = claimRecord();
    if (record == nullptr)
        return nullptr;

    auto* start = static_cast<RecordedStart*> (std::malloc (sizeof (RecordedStart)));
    if (start == nullptr)
    {
        record->state.store (ThreadRecord::unused);
        return nullptr;
    }

    // JUCE's Thread is the only caller of pthread_create in the module's code (its own code
    // and JUCE 7's modules); what it starts a thread with is the Thread object itself.
    record->object.store (reinterpret_cast<std::uintptr_t> (argument));
    record->askedToStop.store (false);
    record->takesStopRequests.store (false);
    record->process.store (getpid());
    *start = { routine, argument, record };
    return start;
}

void forgetThreadStart (RecordedStart* start) noexcept
{
    start->record->state.store (ThreadRecord::unused);
    std::free (start);
}

void* runRecordedThread (void* recordedStart)
{
    const auto start = *static_cast<RecordedStart*> (recordedStart);
    std::free (recordedStart);

    auto& record = *start.record;
    ownRecord = &record;
    record.task.store (gettid());
    record.handle.store (pthread_self());
    record.state.store (ThreadRecord::running);

    // Also when the thread is cancelled or calls pthread_exit, which unwind through here.
    struct Returned
    {
        ThreadRecord& record;
        ~Returned() { record.state.store (ThreadRecord::returned); }
    } returned { record };

    return start.routine (start.argument);
}
}  // namespace tola::module
