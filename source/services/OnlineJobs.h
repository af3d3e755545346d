#pragma once

#include <functional>

/** Online work runs on job threads named "VESK online", one job at a time per slot. */
namespace tola::online
{
/** Holds at most one job thread: empty, running, or finished (kept until replaced). */
class JobSlot;

/** The slot of the update check, the only one in this product. */
JobSlot& updateJobSlot();

/** Starts the job on a new thread in the slot; returns false, and drops the job without running
    it, while the slot's previous job still runs. Any thread. */
bool runJob (JobSlot& slot, std::function<void()> job);

/** Stops the thread of every slot, giving each up to 6000 ms, and empties the slots. The last
    processor to go calls it; a later runJob starts afresh. */
void stopOnlineJobs();

/** Waits up to the time-out for the slot's job to end; true when no job runs in it then. */
bool waitForJob (JobSlot& slot, int timeoutMs);
}  // namespace tola::online
