#include "processor/MessageThreadHold.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace kelvor
{
namespace
{
    // JUCE's message thread when it was last noted to be one of the module's own; null otherwise.
    std::atomic<juce::Thread::ThreadID> ownMessageThread { nullptr };

    // A hold already in place on this thread: an inner one has nothing left to do.
    thread_local bool holding = false;

    // Set by the module's own threads that are no juce::Thread (the CLAP module's message thread).
    thread_local bool markedOwn = false;
}  // namespace

struct MessageThreadHold::Handshake
{
    enum class Stage
    {
        posted,
        parked,
        released,
        resumed,
        abandoned
    };

    std::mutex mutex;
    std::condition_variable changed;
    Stage stage = Stage::posted;
    bool lend = false;
};

void MessageThreadHold::noteMessageThread()
{
    if (juce::MessageManager::existsAndIsCurrentThread())
        ownMessageThread.store (isOwnThread() ? juce::Thread::getCurrentThreadId() : nullptr);
}

bool MessageThreadHold::messageThreadIsOwn()
{
    auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();
    const auto own = ownMessageThread.load();
    return messageManager != nullptr && own != nullptr && messageManager->getCurrentMessageThread() == own;
}

void MessageThreadHold::markOwnThread() noexcept { markedOwn = true; }

// A host's threads and the program's own are no juce::Thread of this module's copy of JUCE.
bool MessageThreadHold::isOwnThread() noexcept { return markedOwn || juce::Thread::getCurrentThread() != nullptr; }

MessageThreadHold::MessageThreadHold (Mode mode)
{
    auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();

    if (messageManager == nullptr || messageManager->isThisTheMessageThread() || ! messageThreadIsOwn())
        return;

    // Held already: by a hold further out, or by the message manager's lock.
    if (holding || messageManager->currentThreadHasLockedMessageManager())
    {
        held = true;
        return;
    }

    using Stage = Handshake::Stage;
    auto shake = std::make_shared<Handshake>();
    shake->lend = mode == Mode::lend;

    // Runs on the module's thread once it has finished the messages before it.
    const bool posted = juce::MessageManager::callAsync (
        [shake]
        {
            std::unique_lock<std::mutex> lock (shake->mutex);

            if (shake->stage == Stage::abandoned)
                return;

            shake->stage = Stage::parked;
            shake->changed.notify_all();
            shake->changed.wait (lock, [&] { return shake->stage == Stage::released; });

            if (shake->lend)
                juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();

            shake->stage = Stage::resumed;
            shake->changed.notify_all();
        });

    if (! posted)
        return;

    std::unique_lock<std::mutex> lock (shake->mutex);

    if (! shake->changed.wait_for (lock, std::chrono::milliseconds (parkTimeoutMs),
                                   [&] { return shake->stage == Stage::parked; }))
    {
        shake->stage = Stage::abandoned;
        return;
    }

    handshake = shake;
    held = true;
    outermost = true;
    holding = true;

    if (shake->lend)
    {
        messageManager->setCurrentThreadAsMessageThread();
        lent = true;
    }
}

MessageThreadHold::~MessageThreadHold()
{
    if (! outermost)
        return;

    holding = false;

    using Stage = Handshake::Stage;
    std::unique_lock<std::mutex> lock (handshake->mutex);
    handshake->stage = Stage::released;
    handshake->changed.notify_all();

    // Lent: the caller may not go back to its host while it still is JUCE's message thread.
    if (lent)
        handshake->changed.wait (lock, [&] { return handshake->stage == Stage::resumed; });
}
}  // namespace kelvor
