#include "services/OnlineJobs.h"

#include <juce_core/juce_core.h>

#include <memory>
#include <mutex>

namespace tola::online
{
namespace
{
    constexpr int stopLimitMs = 6000;

    class Job : public juce::Thread
    {
    public:
        explicit Job (std::function<void()> f) : juce::Thread ("VESK online"), function (std::move (f)) {}

        ~Job() override
        {
            // Only ended threads are deleted; stopOnlineJobs and runJob see to that.
            stopThread (stopLimitMs);
        }

        void run() override { function(); }

    private:
        std::function<void()> function;
    };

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

    if (slot.job != nullptr && slot.job->isThreadRunning())
    {
        guard.unlock();
        job = nullptr;  // dropped without being called
        return false;
    }

    if (slot.job != nullptr)
        slot.job->stopThread (100);  // it has ended: returns at once

    slot.job = std::make_unique<Job> (std::move (job));
    slot.job->startThread();
    return true;
}

void stopOnlineJobs()
{
    const std::lock_guard<std::mutex> guard (jobLock());

    for (auto* slot : { &updateJobSlot() })
    {
        if (slot->job != nullptr)
        {
            slot->job->stopThread (stopLimitMs);
            slot->job.reset();
        }
    }
}

bool waitForJob (JobSlot& slot, int timeoutMs)
{
    // Held while waiting, so that the job cannot be replaced or deleted meanwhile.
    const std::lock_guard<std::mutex> guard (jobLock());
    return slot.job == nullptr || slot.job->waitForThreadToExit (timeoutMs);
}
}  // namespace tola::online
