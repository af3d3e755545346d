#include "processor/ModuleThreads.h"

#include "services/OnlineJobs.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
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
        std::atomic<juce::Thread*> thread { nullptr };  // the JUCE thread object it runs
        std::atomic<bool> askedToStop { false };
    };

    constexpr int maxRecords = 64;
    ThreadRecord records[maxRecords];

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

namespace
{
    // JUCE's threads that still run while JUCE does (its timer thread, the VST3 wrapper's
    // message thread) are asked to end, as JUCE's shutdown would ask them. Not the calling
    // thread, nor the message thread while the calling thread holds the message manager's
    // lock: that one waits in JUCE's lock for the caller, and stays there.
    void askJuceThreadsToStop (juce::MessageManager& mm)
    {
        const auto self = pthread_self();
        const auto heldMessageThread =
            mm.currentThreadHasLockedMessageManager() ? (pthread_t) mm.getCurrentMessageThread() : pthread_t {};

        for (auto& record : records)
        {
            if (record.state.load() != ThreadRecord::running)
                continue;

            const auto handle = record.handle.load();
            if (pthread_equal (handle, self) || (heldMessageThread != pthread_t {} && pthread_equal (handle, heldMessageThread)))
                continue;

            if (auto* thread = record.thread.load())
            {
                record.askedToStop = true;
                thread->signalThreadShouldExit();
                thread->notify();
            }
        }
    }
}  // namespace

bool isModuleProcess() noexcept { return getpid() == moduleProcess; }

void stopThreadsBeforeStatics()
{
    // In a forked child the module's threads, their stoppers' threads included, are the parent's.
    if (! isModuleProcess() || threadsStopped.exchange (true))
        return;

    if (auto* stop = messageThreadStopper.load())
        stop();

    // With JUCE shut down, its threads have been stopped and the last processor has stopped
    // the online job and the threads of the added stoppers.
    if (auto* mm = juce::MessageManager::getInstanceWithoutCreating())
    {
        askJuceThreadsToStop (*mm);
        tola::online::stopOnlineJobs();

        for (auto& slot : threadStoppers)
            if (auto* stop = slot.load())
                stop();
    }

    waitForFinishedThreads();
}

void waitForFinishedThreads()
{
    const bool everyThreadAskedToStop = juce::MessageManager::getInstanceWithoutCreating() == nullptr;
    const auto self = getpid();

    for (auto& record : records)
    {
        for (;;)
        {
            auto state = record.state.load();

            if (state == ThreadRecord::unused || record.process.load() != self
                || (state != ThreadRecord::returned && ! everyThreadAskedToStop && ! record.askedToStop.load()))
                break;

            if (state == ThreadRecord::returned && hasLeft (record.task.load()))
            {
                record.state.compare_exchange_strong (state, ThreadRecord::unused);
                break;
            }

            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
    }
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
    record->thread.store (static_cast<juce::Thread*> (argument));
    record->askedToStop.store (false);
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
