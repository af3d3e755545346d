#include "services/OnlineJobs.h"

#include "services/LogFile.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include <pthread.h>

namespace tola::online
{
// A std::thread rather than a juce::Thread: JUCE 7's threads are detached, so their stopThread
// returns while the thread still runs JUCE's and this module's code on its way out; a joined
// thread has run its last instruction, and a host may unload the module right after the last
// instance goes. Nothing ever kills it: it ends because the job watches its stop request.
class Job
{
public:
    explicit Job (std::function<void()> f) : function (std::move (f)) {}

    ~Job() { join(); }

    /** Starts the thread; false when the system refused one. */
    bool start()
    {
        try
        {
            thread = std::thread ([this] { run(); });
        }
        catch (const std::system_error&)
        {
            return false;
        }

        // Named at once as well: until a thread names itself it carries its maker's name.
        pthread_setname_np (thread.native_handle(), threadName);
        return true;
    }

    bool hasFinished()
    {
        const std::lock_guard<std::mutex> guard (lock);
        return finished;
    }

    bool waitUntilFinished (int timeoutMs)
    {
        std::unique_lock<std::mutex> guard (lock);
        return ended.wait_for (guard, std::chrono::milliseconds (juce::jmax (0, timeoutMs)), [this] { return finished; });
    }

    void requestStop()
    {
        stopRequested.store (true);

        const std::lock_guard<std::mutex> guard (lock);
        if (wake != nullptr)
            wake();
    }

    /** Waits until the thread has ended; not on the job's own thread. */
    void join()
    {
        if (thread.joinable() && thread.get_id() != std::this_thread::get_id())
            thread.join();
    }

    /** Lets the thread end on its own: the job must then outlive it (it is never deleted). */
    void leaveRunning() { thread.detach(); }

    bool isOwnThread() const { return thread.get_id() == std::this_thread::get_id(); }

    bool shouldStop() const noexcept { return stopRequested.load(); }

    void setWake (std::function<void()> w)
    {
        const std::lock_guard<std::mutex> guard (lock);
        wake = std::move (w);
    }

    static thread_local Job* current;
    static constexpr const char* threadName = "VESK online";

private:
    void run()
    {
        pthread_setname_np (pthread_self(), threadName);
        current = this;
        function();
        function = nullptr;  // what the job holds goes with it, on its own thread

        const std::lock_guard<std::mutex> guard (lock);
        finished = true;
        ended.notify_all();
    }

    std::function<void()> function;
    std::atomic<bool> stopRequested { false };

    std::mutex lock;  // guards finished and wake
    std::condition_variable ended;
    bool finished = false;
    std::function<void()> wake;

    std::thread thread;
};

thread_local Job* Job::current = nullptr;

namespace
{
    std::mutex& jobLock()
    {
        static std::mutex m;
        return m;
    }
}  // namespace

class JobSlot
{
public:
    std::unique_ptr<Job> job;
};

JobSlot& updateJobSlot()
{
    jobLock();  // constructed first, so it outlives the slot at module unload
    static JobSlot slot;
    return slot;
}

bool runJob (JobSlot& slot, std::function<void()> job)
{
    jassert (job != nullptr);
    std::unique_lock<std::mutex> guard (jobLock());

    if (slot.job != nullptr && ! slot.job->hasFinished())
    {
        guard.unlock();
        job = nullptr;  // dropped without being called
        return false;
    }

    // A finished job's thread has ended or is returning: the join is over at once.
    slot.job.reset();

    auto fresh = std::make_unique<Job> (std::move (job));
    if (! fresh->start())
        return false;

    slot.job = std::move (fresh);
    return true;
}

bool stopOnlineJobs (int limitMs)
{
    const std::lock_guard<std::mutex> guard (jobLock());
    bool allEnded = true;

    for (auto* slot : { &updateJobSlot() })
    {
        if (slot->job == nullptr)
            continue;

        // A job cannot wait for itself; its caller's caller stops it.
        jassert (! slot->job->isOwnThread());
        if (slot->job->isOwnThread())
            continue;

        slot->job->requestStop();

        if (slot->job->waitUntilFinished (limitMs))
        {
            slot->job.reset();  // joins: its thread is on its last instructions
            continue;
        }

        // Not killed: it keeps its job object and ends when its work returns.
        tola::logLine ("Online job still running " + juce::String (limitMs)
                       + " ms after it was asked to stop; left to end on its own");
        slot->job.release()->leaveRunning();
        allEnded = false;
    }

    return allEnded;
}

bool waitForJob (JobSlot& slot, int timeoutMs)
{
    // Held while waiting, so that the job cannot be replaced or deleted meanwhile.
    const std::lock_guard<std::mutex> guard (jobLock());
    return slot.job == nullptr || slot.job->waitUntilFinished (timeoutMs);
}

bool jobShouldStop() noexcept { return Job::current != nullptr && Job::current->shouldStop(); }

WakeOnStop::WakeOnStop (std::function<void()> wake) : job (Job::current)
{
    if (job != nullptr)
        job->setWake (std::move (wake));
}

WakeOnStop::~WakeOnStop()
{
    // Under the job's lock: once this returns, a stop request can no longer be calling it.
    if (job != nullptr)
        job->setWake (nullptr);
}
}  // namespace tola::online
