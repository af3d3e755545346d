/*
 * Keeps a ring of cells indexed by position & mask. Push and pop each claim a position by
 * compare-exchange on their own counter, then hand the cell over through its sequence number. The
 * release store and acquire load make the copied event visible before the cell counts as filled or
 * freed.
 */
#include "clap/ParameterEventQueue.h"

namespace tola::clap
{
// A bounded queue of sequenced cells: a cell's sequence number says whether it is free for
// the producer at a position or holds an event for the consumer at that position.
ParameterEventQueue::ParameterEventQueue() noexcept
{
    // Cell i starts at sequence i, so it is free for position i; with capacity 1024, cell 3 is
    // free at 3, full at 4, and free again at 1027.
    for (std::size_t i = 0; i < capacity; ++i)
        cells[i].sequence.store (i, std::memory_order_relaxed);
}

bool ParameterEventQueue::push (const ParameterEvent& event) noexcept
{
    auto position = enqueuePosition.load (std::memory_order_relaxed);

    for (;;)
    {
        auto& cell = cells[position & mask];
        const auto sequence = cell.sequence.load (std::memory_order_acquire);
        // Zero means the cell is free for this position, and negative means an event from a lap
        // ago is still there, so the queue is full; positive means another producer took the
        // position.
        const auto difference = static_cast<std::ptrdiff_t> (sequence) - static_cast<std::ptrdiff_t> (position);

        if (difference == 0)
        {
            // On failure compare_exchange_weak writes the current counter into position, so the
            // loop retries with it.
            if (enqueuePosition.compare_exchange_weak (position, position + 1, std::memory_order_relaxed))
            {
                cell.event = event;
                cell.sequence.store (position + 1, std::memory_order_release);
                return true;
            }
        }
        else if (difference < 0)
        {
            return false;
        }
        else
        {
            position = enqueuePosition.load (std::memory_order_relaxed);
        }
    }
}

bool ParameterEventQueue::pop (ParameterEvent& event) noexcept
{
    auto position = dequeuePosition.load (std::memory_order_relaxed);

    for (;;)
    {
        auto& cell = cells[position & mask];
        const auto sequence = cell.sequence.load (std::memory_order_acquire);
        // A finished push leaves position + 1, so a negative difference means nothing is there yet
        // and the queue is empty.
        const auto difference = static_cast<std::ptrdiff_t> (sequence) - static_cast<std::ptrdiff_t> (position + 1);

        if (difference == 0)
        {
            if (dequeuePosition.compare_exchange_weak (position, position + 1, std::memory_order_relaxed))
            {
                event = cell.event;
                // One lap ahead, so the producer at position + capacity finds the cell free.
                cell.sequence.store (position + capacity, std::memory_order_release);
                return true;
            }
        }
        else if (difference < 0)
        {
            return false;
        }
        else
        {
            position = dequeuePosition.load (std::memory_order_relaxed);
        }
    }
}
}  // namespace tola::clap
