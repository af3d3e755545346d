#pragma once

#include <clap/ext/timer-support.h>

namespace tola::clap
{
/** Services JUCE's Linux message queue (timers, asynchronous calls, repaints, X events) for
    one plug-in instance.

    When the host offers timer support, the host's main thread becomes JUCE's message thread
    and a host timer dispatches the pending messages, so every main-thread call from the host
    and every JUCE callback run on the same thread, and an editor can be embedded. Without
    it JUCE's messages run on a background thread of ours, as JUCE's own plug-in wrappers do
    when the host offers nothing; the editor is then unavailable.

    One loop serves the whole module: while any instance drives it from a host timer, the
    background thread is stopped. Create and destroy on the host's main thread, with JUCE
    initialised. */
class HostEventLoop
{
public:
    explicit HostEventLoop (const clap_host_t& host);
    ~HostEventLoop();

    /** True when the host's timer drives the loop (the main thread is JUCE's message thread). */
    bool isHostDriven() const noexcept { return timerId != CLAP_INVALID_ID; }

    /** The host's timer callback: dispatches JUCE's pending messages when the timer is ours. */
    bool onTimer (clap_id id);

    /** Dispatches what is pending in JUCE's message queue on the calling thread. */
    static void dispatchPendingMessages();

    /** The host timer period: fast enough for a smooth editor, light on an idle host. */
    static constexpr std::uint32_t timerPeriodMs = 10;

    HostEventLoop (const HostEventLoop&) = delete;
    HostEventLoop& operator= (const HostEventLoop&) = delete;

private:
    const clap_host_t& host;
    const clap_host_timer_support_t* timers = nullptr;
    clap_id timerId = CLAP_INVALID_ID;
};
} // namespace tola::clap
