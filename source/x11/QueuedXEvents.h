#pragma once

namespace tola
{
/** Hands the framework the X events that Xlib has already read from the server and holds in
    its own queue.

    Xlib reads every event that has arrived whenever it waits for a reply (a window destroyed
    and synced, a paint's wait for its completion, a pointer query): those events wait in its
    queue, where no poll on the connection sees them. A host that serves the framework's
    connection only when it turns readable (JUCE's VST3 wrapper hands the descriptor to the
    host's run loop) then leaves them until something else arrives from the server: an
    Expose for an area a closed window uncovered waits for the next mouse move.

    Message thread only; returns at once when nothing is queued or there is no connection. */
void dispatchQueuedXEvents();
}  // namespace tola
