#pragma once

#include "clap/ClapExtensions.h"

#include <clap/ext/timer-support.h>

namespace tola::clap
{
/** Services JUCE's Linux message queue (timers, asynchronous calls, repaints, X events) for
    one plug-in instance, in the way its host allows:

    - timer support: the host's main thread is JUCE's message thread, and a host timer
      dispatches what is pending every few milliseconds;
    - POSIX fd support: the host's main thread is JUCE's message thread, and the host watches
      JUCE's file descriptors (its message queue, its X connection) and calls on_fd when one
      is ready. A host offering both drives the loop both ways;
    - neither: JUCE's messages run on a thread of the module's own ("VESK messages"). Every
      host call that touches JUCE's message-thread objects (the editor, the processor's making
      and unmaking) then holds the message manager's lock, so that the two threads never run
      JUCE code at once.

    One loop serves the whole module: while any instance's host drives it, the module's thread
    is stopped and the host's main thread is the message thread; the thread runs while only
    hosts that offer neither have instances, and is gone when the last of them is. JUCE's file
    descriptors are watched by one host at a time (the first instance's that offers fd
    support; the next one's when it goes).

    Create and destroy on the host's main thread, with JUCE initialised, never while holding
    the message manager's lock (stopping the thread waits for it). */
class HostEventLoop
{
public:
    explicit HostEventLoop (const clap_host_t& host);
    ~HostEventLoop();

    /** True when JUCE's messages are dispatched for this instance, by its host or by the
        module's own thread; only then can an editor be offered. */
    bool hasMessageThread() const noexcept;

    /** True when this instance's host drives the loop (its main thread is the message thread). */
    bool isHostDriven() const noexcept { return timerId != CLAP_INVALID_ID || fds != nullptr; }

    /** The host's timer callback: dispatches JUCE's pending messages when the timer is ours. */
    bool onTimer (clap_id id);

    /** The host's fd callback: runs what JUCE waits for on that descriptor. */
    void onFd (int fd);

    /** Dispatches what is pending in JUCE's message queue on the calling thread. */
    static void dispatchPendingMessages();

    /** The host timer period: fast enough for a smooth editor, light on an idle host. */
    static constexpr std::uint32_t timerPeriodMs = 10;

    /** Name of the module's own message thread. */
    static constexpr const char* threadName = "VESK messages";

    HostEventLoop (const HostEventLoop&) = delete;
    HostEventLoop& operator= (const HostEventLoop&) = delete;

private:
    friend struct LoopOwners;

    const clap_host_t& host;
    const clap_host_timer_support_t* timers = nullptr;
    const clap_host_posix_fd_support_t* fds = nullptr;
    clap_id timerId = CLAP_INVALID_ID;
};

/** The module serves the instances of one host main thread at a time. One process has one
    JUCE message thread: two hosts in one process that each drive their instances from a main
    thread of their own would each take JUCE's message thread for theirs (or lock it from
    there while the other drives it, and wait for ever once the other stops), and everything
    JUCE runs on it (the processors' timers, the editors) would race with the other's calls.
    So an instance made on another thread while instances of the first one live is refused:
    its init fails, before it touches JUCE. Once they have all gone, any thread may claim. */
class MainThreadClaim
{
public:
    /** Claims the module for the calling thread, when no other thread holds it. */
    MainThreadClaim();
    ~MainThreadClaim();

    bool isHeld() const noexcept { return held; }

    MainThreadClaim (const MainThreadClaim&) = delete;
    MainThreadClaim& operator= (const MainThreadClaim&) = delete;

private:
    bool held = false;
};
}  // namespace tola::clap
