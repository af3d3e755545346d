#pragma once

#include <functional>

/** Online work runs on job threads named "VESK online", one job at a time per slot. */
namespace tola::online
{
/** Holds at most one job thread: empty, running, or finished (kept until replaced). */
class JobSlot;

/** One job: its function, its thread and its stop request. */
class Job;

/** The slot of the update check, the only one in this product. */
JobSlot& updateJobSlot();

/** Starts the job on a new thread in the slot; returns false, and drops the job without running
    it, while the slot's previous job still runs. Any thread. */
bool runJob (JobSlot& slot, std::function<void()> job);

/** Longest wait for a job's thread to end once asked to stop. */
inline constexpr int jobStopLimitMs = 6000;

/** Asks the job of every slot to stop, waits until its thread has ended (joined: none of its code
    runs afterwards) and empties the slots; a later runJob starts afresh. Our jobs watch the
    request (jobShouldStop, WakeOnStop), so this takes a few milliseconds whatever the network
    does. A job still running after limitMs is left to end on its own (never killed; its thread
    and what it holds stay alive) and logged; the result is then false, and whoever may unload
    the code next must keep it loaded. Safe at any time and more than once: the last processor to
    go calls it, and so may the module before it is unloaded. Never from a job itself. */
bool stopOnlineJobs (int limitMs = jobStopLimitMs);

/** Waits up to the time-out for the slot's job to end; true when no job runs in it then. */
bool waitForJob (JobSlot& slot, int timeoutMs);

/** True on a job's thread once stopOnlineJobs has asked that job to stop; false on any thread
    that runs no job. */
bool jobShouldStop() noexcept;

/** While it lives on a job's thread, a stop request for that job calls `wake` at once, on the
    stopping thread, so that a wait of the job can end early; wake is never called after this
    is destroyed. Does nothing on a thread that runs no job. */
class WakeOnStop
{
public:
    explicit WakeOnStop (std::function<void()> wake);
    ~WakeOnStop();

    WakeOnStop (const WakeOnStop&) = delete;
    WakeOnStop& operator= (const WakeOnStop&) = delete;

private:
    Job* const job;
};
}  // namespace tola::online
