#include "clap/HostEventLoop.h"

#include <juce_events/juce_events.h>

#include <memory>
#include <mutex>

namespace juce
{
// JUCE's Linux message loop step (juce_linux_Messaging.cpp); JUCE's own plug-in wrappers
// declare it the same way.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace tola::clap
{
namespace
{
    // JUCE's messages for instances whose host has no timers.
    class BackgroundMessageThread final : public juce::Thread
    {
    public:
        BackgroundMessageThread() : juce::Thread ("VESK messages")
        {
            startThread();
            started.wait (10000);  // until this thread is JUCE's message thread
        }

        ~BackgroundMessageThread() override { stopThread (2000); }

        void run() override
        {
            juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
            started.signal();

            while (! threadShouldExit())
                if (! juce::dispatchNextMessageOnSystemQueue (true))
                    juce::Thread::sleep (1);
        }

    private:
        juce::WaitableEvent started;
    };

    // Process-wide: which instances drive the loop, and the background thread when needed.
    struct LoopOwners
    {
        std::mutex lock;
        int hostDriven = 0;
        int background = 0;
        std::unique_ptr<BackgroundMessageThread> thread;

        void update()  // called with the lock held
        {
            const bool wantThread = hostDriven == 0 && background > 0;

            if (wantThread && thread == nullptr)
                thread = std::make_unique<BackgroundMessageThread>();
            else if (! wantThread && thread != nullptr)
                thread.reset();
        }
    };

    LoopOwners& loopOwners()
    {
        static LoopOwners owners;
        return owners;
    }
} // namespace

HostEventLoop::HostEventLoop (const clap_host_t& hostToUse) : host (hostToUse)
{
    if (host.get_extension != nullptr)
        timers = static_cast<const clap_host_timer_support_t*> (host.get_extension (&host, CLAP_EXT_TIMER_SUPPORT));

    clap_id id = CLAP_INVALID_ID;
    if (timers != nullptr && timers->register_timer != nullptr && timers->unregister_timer != nullptr
        && timers->register_timer (&host, timerPeriodMs, &id))
        timerId = id;

    auto& owners = loopOwners();
    const std::lock_guard<std::mutex> guard (owners.lock);

    if (isHostDriven())
    {
        ++owners.hostDriven;
        owners.update();
        juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
    }
    else
    {
        ++owners.background;
        owners.update();
    }
}

HostEventLoop::~HostEventLoop()
{
    if (isHostDriven())
        timers->unregister_timer (&host, timerId);

    auto& owners = loopOwners();
    const std::lock_guard<std::mutex> guard (owners.lock);

    if (isHostDriven())
        --owners.hostDriven;
    else
        --owners.background;

    owners.update();
}

bool HostEventLoop::onTimer (clap_id id)
{
    if (! isHostDriven() || id != timerId)
        return false;

    dispatchPendingMessages();
    return true;
}

void HostEventLoop::dispatchPendingMessages()
{
    juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();

    // Bounded, so that a component that keeps posting cannot hold the host's main thread.
    for (int i = 0; i < 256; ++i)
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            break;
}
} // namespace tola::clap
