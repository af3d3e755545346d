#include "clap/HostEventLoop.h"

#include "processor/MessageThreadHold.h"
#include "processor/ModuleThreads.h"

#include <juce_events/juce_events.h>
#include <juce_events/native/juce_linux_EventLoopInternal.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#define VESK_LEAK_CHECKED 1
#else
#define VESK_LEAK_CHECKED 0
#endif

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace juce
{
// JUCE's Linux message loop step (juce_linux_Messaging.cpp); JUCE's own plug-in wrappers
// declare it the same way.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}  // namespace juce

namespace tola::clap
{
namespace
{
    /** Runs the callback of every descriptor JUCE watches, ready or not. Xlib reads the X
        events that arrive during a round trip (a paint's wait for its completion, a geometry
        query) into its own queue, where no poll sees them: without this, an Expose for the
        area a resize uncovered waits for the next mouse move. Each callback returns at once
        when it has nothing (JUCE's X callback asks XPending, its message queue counts). */
    void runQueuedEvents()
    {
        for (const auto fd : juce::LinuxEventLoopInternal::getRegisteredFds())
            juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd (fd);
    }

    /** JUCE's message thread for instances whose host drives no loop: it dispatches what is
        ready, then sleeps in poll on JUCE's descriptors until something is. A thread of the
        standard library, so that stopping it joins it: it has left the module's code when
        the destructor returns. */
    class OwnMessageThread
    {
    public:
        OwnMessageThread()
        {
            wakeUpFd = eventfd (0, EFD_CLOEXEC | EFD_NONBLOCK);
            if (wakeUpFd < 0)
                return;

            thread = std::thread ([this] { run(); });
            pthread_setname_np (thread.native_handle(), HostEventLoop::threadName);

            // Until this thread is JUCE's message thread.
            std::unique_lock<std::mutex> l (startLock);
            startedSignal.wait (l, [this] { return started; });
        }

        ~OwnMessageThread()
        {
            if (thread.joinable())
            {
                stopping = true;
                wakeUp();
                thread.join();  // never killed: it may be inside JUCE's code
            }

            if (wakeUpFd >= 0)
                close (wakeUpFd);

            // The thread that stops this one is the message thread again: JUCE shuts down
            // there, or a host's timer or fds drive the loop from there.
            if (auto* mm = juce::MessageManager::getInstanceWithoutCreating())
                mm->setCurrentThreadAsMessageThread();
        }

        bool isRunning() const { return thread.joinable(); }

        /** Whether it can be joined from the calling thread: not when it is this thread, nor
            while the calling thread holds the message manager's lock (this thread then waits
            in JUCE's lock for the caller). */
        bool canBeJoinedHere() const
        {
            if (thread.get_id() == std::this_thread::get_id())
                return false;

            auto* mm = juce::MessageManager::getInstanceWithoutCreating();
            return mm == nullptr || ! mm->currentThreadHasLockedMessageManager();
        }

        /** Asks it to stop and joins it once it has ended, if that is within the limit; false when
            it has not (a message it runs may wait for the caller, in a host call say), and it is
            then left to end on its own, never killed. */
        bool stopWithin (int limitMs)
        {
            stopping = true;
            wakeUp();

            {
                std::unique_lock<std::mutex> l (startLock);
                if (! startedSignal.wait_for (l, std::chrono::milliseconds (limitMs), [this] { return ended; }))
                {
                    l.unlock();
                    thread.detach();
                    return false;
                }
            }

            thread.join();  // it has left its loop: a few instructions more
            return true;
        }

        /** Lets it end on its own, without waiting for it: for a process that is ending. */
        void leave()
        {
            stopping = true;
            wakeUp();
            thread.detach();
        }

    private:
        void run()
        {
            kelvor::MessageThreadHold::markOwnThread();
            juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
            {
                const std::lock_guard<std::mutex> l (startLock);
                started = true;
            }
            startedSignal.notify_all();

            std::vector<pollfd> watched;
            while (! stopping)
            {
                while (! stopping && juce::dispatchNextMessageOnSystemQueue (true))
                {
                }

                runQueuedEvents();

                // JUCE's descriptors change only while this thread is held by the message
                // manager's lock or runs JUCE's code itself, so they are taken afresh here.
                watched.clear();
                for (const auto fd : juce::LinuxEventLoopInternal::getRegisteredFds())
                    watched.push_back ({ fd, POLLIN, 0 });
                watched.push_back ({ wakeUpFd, POLLIN, 0 });

                poll (watched.data(), static_cast<nfds_t> (watched.size()), 1000);

                std::uint64_t count = 0;
                [[maybe_unused]] const auto bytes = read (wakeUpFd, &count, sizeof (count));
            }

            const std::lock_guard<std::mutex> l (startLock);
            ended = true;
            startedSignal.notify_all();
        }

        void wakeUp()
        {
            const std::uint64_t one = 1;
            [[maybe_unused]] const auto bytes = write (wakeUpFd, &one, sizeof (one));
        }

        int wakeUpFd = -1;
        std::atomic<bool> stopping { false };
        std::mutex startLock;
        std::condition_variable startedSignal;  // also tells when it has ended
        bool started = false;
        bool ended = false;
        std::thread thread;
    };
}  // namespace

//==============================================================================
/** Process-wide: which instances drive the loop, the module's own thread when none does, and
    which host watches JUCE's descriptors. Changed on hosts' main threads only. */
struct LoopOwners final : private juce::LinuxEventLoopInternal::Listener
{
    std::mutex lock;
    int hostDriven = 0;
    int ownThreadUsers = 0;
    std::unique_ptr<OwnMessageThread> thread;
    bool unloading = false;                       // the module's statics are going: no thread any more
    std::unique_ptr<OwnMessageThread> leftAlone;  // a thread that could not be joined then

    // The host main thread whose instances use JUCE (see MainThreadClaim), and how many do.
    std::thread::id claimedBy;
    int claims = 0;

    std::vector<const HostEventLoop*> fdLoops;  // instances whose host offers fd support, oldest first
    const HostEventLoop* watcher = nullptr;     // the one whose host watches JUCE's descriptors
    std::vector<int> watchedFds;

    // Never destroyed: a host may exit with instances alive (or Xlib's default error handler
    // may exit from inside a call), and a destructor that stopped the message thread then
    // would wait for a thread that waits for the exiting one.
    static LoopOwners& get()
    {
        static auto* owners = []
        {
            auto* made = new LoopOwners();
#if VESK_LEAK_CHECKED
            // Kept on purpose (above): once a host unloads the module, the leak checker finds no
            // pointer to it any more and would report it, and what it holds, at every exit.
            __lsan_ignore_object (made);
#endif
            return made;
        }();
        return *owners;
    }

    // With the lock held. Runs the module's thread exactly while no host drives the loop and
    // some instance needs it.
    void updateThread()
    {
        const bool wanted = hostDriven == 0 && ownThreadUsers > 0 && ! unloading;

        if (wanted && thread == nullptr)
            thread = std::make_unique<OwnMessageThread>();
        else if (! wanted && thread != nullptr)
            thread.reset();
    }

    bool ownThreadRuns() const { return thread != nullptr && thread->isRunning(); }

    // Before the module's statics go (at exit, or at unload): the module's thread is joined,
    // or, when the calling thread is that thread or holds the message manager's lock (the
    // thread then waits for it), or when the message it runs does not return in time (a host
    // call that waits for the caller), left where it stands, and the module with it.
    static void stopForUnload()
    {
        auto& owners = get();
        const std::lock_guard<std::mutex> guard (owners.lock);
        owners.unloading = true;

        if (owners.thread == nullptr)
            return;

        if (! owners.thread->canBeJoinedHere())
        {
            owners.thread->leave();
        }
        else if (owners.thread->stopWithin (tola::module::threadStopLimitMs))
        {
            owners.thread.reset();
            return;
        }

        owners.leftAlone = std::move (owners.thread);
        tola::module::keepModuleLoaded();
    }

    // With the lock held. Hands JUCE's descriptors to the oldest fd host, taking them back
    // from the one that had them.
    void updateWatcher()
    {
        const auto* wanted = fdLoops.empty() ? nullptr : fdLoops.front();
        if (wanted == watcher)
            return;

        if (watcher != nullptr)
            for (const auto fd : std::exchange (watchedFds, {}))
                watcher->fds->unregister_fd (&watcher->host, fd);
        else
            juce::LinuxEventLoopInternal::registerLinuxEventLoopListener (*this);

        watcher = wanted;

        if (watcher == nullptr)
            juce::LinuxEventLoopInternal::deregisterLinuxEventLoopListener (*this);
        else
            watchDescriptors();
    }

    // With the lock held: the watcher's host learns the descriptors JUCE has now.
    void watchDescriptors()
    {
        auto current = juce::LinuxEventLoopInternal::getRegisteredFds();
        std::sort (current.begin(), current.end());

        for (const auto fd : watchedFds)
            if (! std::binary_search (current.begin(), current.end(), fd))
                watcher->fds->unregister_fd (&watcher->host, fd);

        for (const auto fd : current)
            if (std::find (watchedFds.begin(), watchedFds.end(), fd) == watchedFds.end())
                watcher->fds->register_fd (&watcher->host, fd, CLAP_POSIX_FD_READ);

        watchedFds = std::move (current);
    }

    // JUCE opened or closed a descriptor (its X connection with the first window). This comes
    // on the message thread, which is the watcher's host's main thread, never with the lock
    // held: JUCE's descriptors are never opened or closed from inside this file.
    void fdCallbacksChanged() override
    {
        const std::lock_guard<std::mutex> guard (lock);
        if (watcher != nullptr)
            watchDescriptors();
    }
};

//==============================================================================
HostEventLoop::HostEventLoop (const clap_host_t& hostToUse) : host (hostToUse)
{
    const auto extension = [this] (const char* id)
    { return host.get_extension != nullptr ? host.get_extension (&host, id) : nullptr; };

    timers = static_cast<const clap_host_timer_support_t*> (extension (CLAP_EXT_TIMER_SUPPORT));
    clap_id id = CLAP_INVALID_ID;
    if (timers != nullptr && timers->register_timer != nullptr && timers->unregister_timer != nullptr
        && timers->register_timer (&host, timerPeriodMs, &id))
        timerId = id;

    fds = static_cast<const clap_host_posix_fd_support_t*> (extension (CLAP_EXT_POSIX_FD_SUPPORT));
    if (fds != nullptr && (fds->register_fd == nullptr || fds->unregister_fd == nullptr))
        fds = nullptr;

    tola::module::setMessageThreadStopper (&LoopOwners::stopForUnload);

    auto& owners = LoopOwners::get();
    const std::lock_guard<std::mutex> guard (owners.lock);

    if (isHostDriven())
    {
        ++owners.hostDriven;
        owners.updateThread();
        juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();

        if (fds != nullptr)
        {
            owners.fdLoops.push_back (this);
            owners.updateWatcher();
        }
    }
    else
    {
        ++owners.ownThreadUsers;
        owners.updateThread();
    }
}

HostEventLoop::~HostEventLoop()
{
    if (timerId != CLAP_INVALID_ID)
        timers->unregister_timer (&host, timerId);

    auto& owners = LoopOwners::get();
    const std::lock_guard<std::mutex> guard (owners.lock);

    if (isHostDriven())
    {
        if (fds != nullptr)
        {
            owners.fdLoops.erase (std::find (owners.fdLoops.begin(), owners.fdLoops.end(), this));
            owners.updateWatcher();
        }

        --owners.hostDriven;
    }
    else
    {
        --owners.ownThreadUsers;
    }

    owners.updateThread();
}

MainThreadClaim::MainThreadClaim()
{
    auto& owners = LoopOwners::get();
    const std::lock_guard<std::mutex> guard (owners.lock);

    if (owners.claims > 0 && owners.claimedBy != std::this_thread::get_id())
        return;

    owners.claimedBy = std::this_thread::get_id();
    ++owners.claims;
    held = true;
}

MainThreadClaim::~MainThreadClaim()
{
    if (! held)
        return;

    auto& owners = LoopOwners::get();
    const std::lock_guard<std::mutex> guard (owners.lock);
    if (--owners.claims == 0)
        owners.claimedBy = {};
}

bool HostEventLoop::hasMessageThread() const noexcept
{
    if (isHostDriven())
        return true;

    auto& owners = LoopOwners::get();
    const std::lock_guard<std::mutex> guard (owners.lock);
    return owners.hostDriven > 0 || owners.ownThreadRuns();
}

bool HostEventLoop::onTimer (clap_id id)
{
    if (timerId == CLAP_INVALID_ID || id != timerId)
        return false;

    dispatchPendingMessages();
    return true;
}

void HostEventLoop::onFd (int fd)
{
    if (fds == nullptr)
        return;

    juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
    juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd (fd);
    runQueuedEvents();
}

void HostEventLoop::dispatchPendingMessages()
{
    juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();

    // Bounded, so that a component that keeps posting cannot hold the host's main thread.
    for (int i = 0; i < 256; ++i)
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            break;

    runQueuedEvents();
}
}  // namespace tola::clap
