// The processor as a Linux VST3 host has it before any editor opened: JUCE's messages run on a
// thread of the module's own, and the test's main thread acts as the host's thread. What the host
// hears of a change it asked for, it hears on its own thread within its call; once it releases
// the processor, nothing on the module's thread reaches it any more.

#include "processor/MessageThreadHold.h"
#include "processor/VeskProcessor.h"
#include "support/HostCallLog.h"
#include "support/MessagePump.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
using kelvor::MessageThreadHold;
using vesk::test::HostCallLog;

/** JUCE's message thread on a thread of the module's own, until it goes; then the test's main
    thread is the message thread again. */
class ModuleMessageThread final : public juce::Thread
{
public:
    ModuleMessageThread() : juce::Thread ("module messages")
    {
        startThread();
        started.wait (-1);
    }

    ~ModuleMessageThread() override
    {
        signalThreadShouldExit();
        stopThread (-1);  // waits; never kills
        juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
    }

private:
    void run() override
    {
        juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
        started.signal();

        while (! threadShouldExit())
            if (! juce::dispatchNextMessageOnSystemQueue (true))
                juce::Thread::sleep (1);
    }

    juce::WaitableEvent started;
};

template <typename Condition>
bool waitFor (Condition&& condition, int timeoutMs = 2000)
{
    const auto deadline = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (timeoutMs);
    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() > deadline)
            return false;
        juce::Thread::sleep (2);
    }
    return true;
}

class HostThreadTest : public ::testing::Test
{
protected:
    HostThreadTest()
    {
        // Made while the main thread is the message thread, as a host makes an instance.
        processor.addListener (&hostCalls);
        processor.setPlayConfigDetails (2, 2, 48000.0, 480);
        moduleThread = std::make_unique<ModuleMessageThread>();
        juce::MessageManager::callAsync ([] { MessageThreadHold::noteMessageThread(); });
        EXPECT_TRUE (waitFor ([] { return MessageThreadHold::messageThreadIsOwn(); }));
    }

    ~HostThreadTest() override
    {
        moduleThread.reset();
        processor.removeListener (&hostCalls);
    }

    float plain (const char* id)
    {
        auto* p = processor.state.getParameter (id);
        return p->convertFrom0to1 (p->getValue());
    }

    void playBlock()
    {
        juce::AudioBuffer<float> buffer (2, 480);
        buffer.clear();
        juce::MidiBuffer midi;
        processor.processBlock (buffer, midi);
    }

    VeskProcessor processor;
    HostCallLog hostCalls;
    std::unique_ptr<ModuleMessageThread> moduleThread;
};

TEST_F (HostThreadTest, AHoldParksTheModulesThreadAndCanLendTheMessageThreadToTheCaller)
{
    EXPECT_FALSE (juce::MessageManager::existsAndIsCurrentThread());

    for (const auto mode : { MessageThreadHold::Mode::park, MessageThreadHold::Mode::lend })
    {
        std::atomic<bool> ran { false }, ranOnModuleThread { false };

        {
            const MessageThreadHold hold (mode);
            ASSERT_TRUE (hold.isHeld());
            EXPECT_EQ (juce::MessageManager::existsAndIsCurrentThread(), mode == MessageThreadHold::Mode::lend);

            juce::MessageManager::callAsync (
                [&]
                {
                    ranOnModuleThread = MessageThreadHold::isOwnThread();
                    ran = true;
                });
            juce::Thread::sleep (30);
            EXPECT_FALSE (ran.load());  // nothing runs JUCE's messages meanwhile

            // A hold inside a hold has nothing left to do.
            const MessageThreadHold inner (MessageThreadHold::Mode::park);
            EXPECT_EQ (inner.isHeld(), mode == MessageThreadHold::Mode::park);
        }

        EXPECT_FALSE (juce::MessageManager::existsAndIsCurrentThread());
        EXPECT_TRUE (waitFor ([&] { return ran.load(); }));
        EXPECT_TRUE (ranOnModuleThread.load());
    }
}

TEST_F (HostThreadTest, AProgramChangeWithoutAudioIsMadeWithinTheHostsCallOnTheHostsThread)
{
    hostCalls.take();
    processor.setCurrentProgram (20);  // "Room Tame": sustain -9 dB

    EXPECT_FLOAT_EQ (plain ("sustain"), -9.0f);
    EXPECT_EQ (processor.getCurrentProgram(), 20);

    const auto during = hostCalls.take();
    EXPECT_FALSE (during.empty());
    EXPECT_EQ (HostCallLog::fromOtherThreads (during), 0);

    juce::Thread::sleep (100);
    EXPECT_TRUE (hostCalls.take().empty());
}

TEST_F (HostThreadTest, OnceReleasedNothingOnTheModulesThreadReachesTheHost)
{
    processor.prepareToPlay (48000.0, 480);
    playBlock();

    // Audio flows: the change waits on the module's thread for its fade.
    processor.setCurrentProgram (20);
    ASSERT_TRUE (waitFor ([this] { return processor.platform.fader.requested.load() == 1; }));
    EXPECT_FLOAT_EQ (plain ("sustain"), 0.0f);

    hostCalls.take();
    hostCalls.tearingDown = true;
    processor.releaseResources();

    // What waited is done by the host's release, on its thread...
    EXPECT_FLOAT_EQ (plain ("sustain"), -9.0f);

    // ...and the module's thread, ticking on, has nothing for the host.
    juce::Thread::sleep (300);
    EXPECT_EQ (HostCallLog::fromOtherThreads (hostCalls.take()), 0);
    hostCalls.tearingDown = false;

    // A new activation opens the way again.
    processor.prepareToPlay (48000.0, 480);
    processor.setCurrentProgram (4);  // no audio since: made at once
    EXPECT_EQ (processor.getCurrentProgram(), 4);
    processor.releaseResources();
}
}  // namespace
