#include "platform/Platform.h"

#include "platform/FactoryPresets.h"
#include "params/ParameterGesture.h"
#include "params/ParameterIds.h"

#include <utility>

namespace kelvor
{
namespace
{
    double hiResMilliseconds() { return juce::Time::getMillisecondCounterHiRes(); }

    constexpr int idleTimerMs = 33;
    constexpr int waitingTimerMs = 2;

    // The platform timer cuts a continuous stream of ungestured changes into undo steps of this
    // many recorded changes.
    constexpr int maxActionsPerTransaction = 256;

    /** Program index of an identity: its place in the factory list, 0 for "Default", for user and
        file presets and for names the list does not hold. */
    int programIndexOf (const PresetIdentity& identity)
    {
        if (identity.bank != PresetBank::factory)
            return 0;

        return juce::jmax (0, factoryIndex (identity.name));
    }
}  // namespace

//==============================================================================
Platform::IdentityAction::IdentityAction (Platform& owner, PresetIdentity before, PresetIdentity after,
                                          std::optional<std::uint32_t> restoresBefore)
    : platform (owner), identityBefore (std::move (before)), identityAfter (std::move (after)),
      firstPerformRestores (restoresBefore)
{
}

bool Platform::IdentityAction::perform()
{
    // A redo is a change of its own: only the first perform belongs to the change it was made for.
    if (const auto restores = std::exchange (firstPerformRestores, std::nullopt))
        return platform.setIdentityUnlessRestoredSince (identityAfter, *restores);

    platform.setIdentity (identityAfter, true);
    return true;
}

bool Platform::IdentityAction::undo()
{
    platform.setIdentity (identityBefore, true);
    return true;
}

int Platform::IdentityAction::getSizeInUnits() { return 1; }

//==============================================================================
Platform::Platform (juce::AudioProcessor& owner, const HostLink& hostLink, juce::AudioProcessorValueTreeState& valueTreeState,
                    juce::UndoManager* undo)
    : processor (owner), host (hostLink), state (valueTreeState), undoManager (undo), stateType (valueTreeState.state.getType()),
      midiMap (owner), clock (&hiResMilliseconds)
{
    bypassValue = state.getRawParameterValue (ids::bypass);

    processor.addListener (this);
    state.state.addListener (&recordedChanges);

    // No undo step may span two platform objects: identity actions point to their platform.
    if (undoManager != nullptr)
        undoManager->clearUndoHistory();

    startTimer (idleTimerMs);
}

Platform::~Platform()
{
    stopTimer();
    cancelPendingUpdate();
    state.state.removeListener (&recordedChanges);
    processor.removeListener (this);

    // Identity actions in the history refer to this platform and must not outlive it.
    if (undoManager != nullptr)
        undoManager->clearUndoHistory();

    // Dropped unrun; destroyed outside the lock like everything an action holds.
    std::deque<QueuedAction> dropped;
    const juce::ScopedLock sl (lock);
    dropped.swap (queue);
}

//==============================================================================
void Platform::audioProcessorParameterChanged (juce::AudioProcessor*, int, float) {}
void Platform::audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) {}

void Platform::audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int)
{
    gestureDepth.fetch_add (1);

    if (! applying.load())
        startNewTransaction();
}

void Platform::audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int)
{
    // A host may end a gesture it never began: the depth never goes below 0.
    auto depth = gestureDepth.load();
    while (depth > 0 && ! gestureDepth.compare_exchange_weak (depth, depth - 1))
    {
    }

    if (! applying.load())
        startNewTransaction();
}

void Platform::startNewTransaction()
{
    if (! juce::MessageManager::existsAndIsCurrentThread() || undoManager == nullptr)
        return;

    // copyState flushes the parameter values into the tree under the state's own lock, which
    // records every value moved since the last flush into the current transaction.
    [[maybe_unused]] const auto flushed = state.copyState();
    beginTransaction();
}

void Platform::beginTransaction (const juce::String& name)
{
    if (undoManager == nullptr)
        return;

    undoManager->beginNewTransaction (name);
    recordedChanges.count.store (0);
}

void Platform::RecordedChangeCounter::valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&)
{
    if (undoManager == nullptr)
        return;

    // The undo manager belongs to the message thread: elsewhere (a host saving its project from
    // another thread flushes the values too) the change only counts.
    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        // What undo and redo change is not a new recorded change.
        if (undoManager->isPerformingUndoRedo())
            return;

        // Called before the undo manager files the change: with no open transaction, this change
        // opens one, whoever began it (a cleared history included).
        if (undoManager->getNumActionsInCurrentTransaction() == 0)
        {
            count.store (1);
            return;
        }
    }

    count.fetch_add (1);
}

//==============================================================================
juce::String Platform::currentName() const
{
    const juce::ScopedLock sl (lock);
    return presetIdentity.name;
}

int Platform::currentBank() const
{
    const juce::ScopedLock sl (lock);
    return presetIdentity.bank;
}

int Platform::activeSlot() const
{
    const juce::ScopedLock sl (lock);
    return presetIdentity.slot;
}

PresetIdentity Platform::identity() const
{
    const juce::ScopedLock sl (lock);
    return presetIdentity;
}

void Platform::setIdentity (const PresetIdentity& newIdentity, bool notifyHost)
{
    {
        const juce::ScopedLock sl (lock);
        presetIdentity = newIdentity;
    }

    announceIdentity (newIdentity, currentProgramIndex.exchange (programIndexOf (newIdentity)), notifyHost);
}

bool Platform::setIdentityUnlessRestoredSince (const PresetIdentity& newIdentity, std::uint32_t restoresBefore)
{
    int previous = 0;

    {
        const std::lock_guard<std::mutex> order (restoreOrder);

        if (restoreCount.load() != restoresBefore)
            return false;

        const juce::ScopedLock sl (lock);
        presetIdentity = newIdentity;
        previous = currentProgramIndex.exchange (programIndexOf (newIdentity));
    }

    announceIdentity (newIdentity, previous, true);
    return true;
}

void Platform::announceIdentity (const PresetIdentity& newIdentity, int previousProgram, bool notifyHost)
{
    changeBroadcaster.sendChangeMessage();

    if (notifyHost && programIndexOf (newIdentity) != previousProgram && host.mayUpdateHostDisplayHere())
        processor.updateHostDisplay (ChangeDetails().withProgramChanged (true));
}

void Platform::setUiScale (float scale) { uiScale.exchange (scale > 0.0f ? juce::jlimit (0.75f, 2.0f, scale) : 0.0f); }

//==============================================================================
int Platform::programCount() const { return static_cast<int> (factoryPresetList().size()); }

juce::String Platform::programName (int index) const
{
    if (! juce::isPositiveAndBelow (index, programCount()))
        return {};

    const auto& entry = factoryPresetList()[static_cast<size_t> (index)];
    return index == 0 ? entry.name : entry.category + " - " + entry.name;
}

int Platform::currentProgram() const { return currentProgramIndex.load(); }

void Platform::setCurrentProgram (int index)
{
    if (! juce::isPositiveAndBelow (index, programCount()))
        return;

    pendingProgram.store (index);

    if (juce::MessageManager::existsAndIsCurrentThread())
        takePendingProgram();
    else
        triggerAsyncUpdate();
}

void Platform::handleAsyncUpdate()
{
    // While the module's own thread may not reach the host, the program waits (see timerCallback).
    if (host.mayReachHostFromMessageThread())
        takePendingProgram();
}

void Platform::takePendingProgram()
{
    // Read before the program: a restore clears the program first and counts itself after, so a
    // program taken before a restore always carries the older count.
    const auto restoresBefore = restoreCount.load();
    const int index = pendingProgram.exchange (-1);

    // Choosing the current program again does nothing, even after the user edited parameters.
    // The load counts as asked for before the program was taken: a restore since supersedes it.
    if (index >= 0 && index != currentProgramIndex.load() && restoresBefore == restoreCount.load())
        loadPreset (index, false, restoresBefore);
}

//==============================================================================
void Platform::run (std::function<void()> action, bool fadeIfAudible)
{
    run (std::move (action), fadeIfAudible, restoreCount.load());
}

void Platform::run (std::function<void()> action, bool fadeIfAudible, std::uint32_t restoresBefore)
{
    bool queued = false;

    {
        const juce::ScopedLock sl (lock);

        // A busy queue keeps its order: a new action never overtakes waiting ones.
        if (! queue.empty() || (fadeIfAudible && isAudioFlowing()))
        {
            queue.push_back ({ std::move (action), restoresBefore });
            queued = true;
        }
    }

    if (! queued)
    {
        runUnlessRestoredSince (action, restoresBefore);
        return;
    }

    if (fadePending)
        return;  // the waiting fade covers this action too

    if (! isAudioFlowing())
    {
        applyQueued();
        return;
    }

    fadeRequestNo = fader.requested.fetch_add (1, std::memory_order_relaxed) + 1;
    fadePending = true;
    fadeRequestMs = now();
    startTimer (waitingTimerMs);
}

void Platform::applyQueued()
{
    for (;;)
    {
        QueuedAction next;

        {
            const juce::ScopedLock sl (lock);

            if (queue.empty())
                break;

            next = std::move (queue.front());
            queue.pop_front();
        }

        // Without the lock: an action may itself run, load or save. One asked for before a
        // restore that emptied the queue (and found it empty again, on another thread) is dropped.
        runUnlessRestoredSince (next.action, next.restoresBefore);
    }

    releaseFade();
}

void Platform::runUnlessRestoredSince (const std::function<void()>& action, std::uint32_t restoresBefore)
{
    if (restoresBefore != restoreCount.load())
        return;

    // Its writes check the count again, each one: a restore may come while it runs, from a host
    // thread that stopped waiting for this one (see MessageThreadHold::parkTimeoutMs).
    const auto outer = std::exchange (runningActionRestores, restoresBefore);
    action();
    runningActionRestores = outer;
}

bool Platform::setUnlessRestoredSince (juce::RangedAudioParameter& parameter, float normalised, std::uint32_t restoresBefore)
{
    if (restoreCount.load() != restoresBefore)
        return false;

    bool set = false;

    inOneGesture (parameter,
                  [&]
                  {
                      {
                          const std::lock_guard<std::mutex> order (restoreOrder);
                          set = restoreCount.load() == restoresBefore;

                          if (set)
                              parameter.setValue (normalised);
                      }

                      // Told after the lock (listeners reach the host), with the value the
                      // parameter holds then: a restore may have replaced it meanwhile.
                      if (set)
                          parameter.sendValueChangedMessageToListeners (parameter.getValue());
                  });

    return set;
}

void Platform::finishWaitingChanges()
{
    cancelPendingUpdate();
    applyQueued();
    takePendingProgram();
    applyQueued();
    applyPendingMidi();
}

void Platform::releaseFade()
{
    if (! fadePending)
        return;

    fader.applied.store (fadeRequestNo, std::memory_order_relaxed);
    fadePending = false;
    startTimer (idleTimerMs);
}

bool Platform::isAudioFlowing() const
{
    // Deactivated by the host: no block comes until it prepares the processor again.
    if (processor.isNonRealtime() || blockBypassed.load (std::memory_order_relaxed) || ! host.isHostLinkOpen())
        return false;

    if (bypassValue != nullptr && bypassValue->load() >= 0.5f)
        return false;

    const double window = juce::jmax (4.0 * blockDurationMs.load (std::memory_order_relaxed), 100.0);
    return now() - lastBlockMs.load (std::memory_order_relaxed) < window;
}

int Platform::applyPendingMidi()
{
    // The platform's own gestures: they must not cut the user's undo steps.
    const bool wasApplying = applying.exchange (true);
    const int changed = midiMap.applyPending();
    applying.store (wasApplying);
    return changed;
}

void Platform::timerCallback()
{
    // The module's own message thread reaches the host through JUCE's wrapper: once the host may
    // be tearing the instance down, what waits here waits for the next activation (or goes with
    // the instance).
    if (! host.mayReachHostFromMessageThread())
        return;

    // A host program change held back meanwhile.
    if (pendingProgram.load() >= 0)
        takePendingProgram();

    // Learned controller values first, on every tick, also while a fade waits.
    applyPendingMidi();

    splitLongTransaction();

    if (! fadePending)
        return;

    // Counters wrap: compare by the signed difference.
    const auto sinceAcknowledged =
        static_cast<std::int32_t> (static_cast<std::uint32_t> (fader.acknowledged.load (std::memory_order_relaxed))
                                   - static_cast<std::uint32_t> (fadeRequestNo));

    const double waitLimitMs = juce::jmax (3.0 * blockDurationMs.load (std::memory_order_relaxed) + 5.0, 200.0);

    if (sinceAcknowledged < 0 && isAudioFlowing() && now() - fadeRequestMs <= waitLimitMs)
        return;

    applyQueued();
}

void Platform::splitLongTransaction()
{
    if (gestureDepth.load() != 0 || fadePending || undoManager == nullptr)
        return;

    const int actions = undoManager->getNumActionsInCurrentTransaction();

    // No open transaction (a new one is about to open, or the history was cleared): whatever
    // was counted belongs to an earlier one.
    if (actions == 0)
    {
        recordedChanges.count.store (0);
        return;
    }

    // Other undoable actions count once each; value-tree changes by the counter.
    if (juce::jmax (actions, recordedChanges.count.load()) >= maxActionsPerTransaction)
        beginTransaction();
}

void Platform::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, bool bypassed) noexcept
{
    constexpr auto relaxed = std::memory_order_relaxed;

    midiMap.processMidi (midi);

    blockBypassed.store (bypassed, relaxed);

    const double sampleRate = processor.getSampleRate();
    blockDurationMs.store (sampleRate > 0.0 ? buffer.getNumSamples() * 1000.0 / sampleRate : 0.0, relaxed);
    lastBlockMs.store (now(), relaxed);

    if (! bypassed)
    {
        fader.blockRequested.store (fader.requested.load (relaxed), relaxed);
        fader.blockApplied.store (fader.applied.load (relaxed), relaxed);
        fader.blockSnapshotValid.store (true, relaxed);
        return;
    }

    // Bypassed blocks run no fader: settle the record here, so the message thread may apply at
    // once and the next normal block starts from silence.
    fader.blockSnapshotValid.store (false, relaxed);
    const auto request = fader.requested.load (relaxed);

    if (request == fader.applied.load (relaxed) || request == fader.abandoned.load (relaxed))
    {
        fader.gain.store (1.0f, relaxed);
    }
    else
    {
        fader.gain.store (0.0f, relaxed);
        fader.acknowledged.store (request, relaxed);
    }

    fader.silentSamples.store (0, relaxed);
}

//==============================================================================
double Platform::now() const noexcept { return clock.load (std::memory_order_relaxed)(); }

void Platform::setClock (Clock newClock) noexcept { clock.store (newClock != nullptr ? newClock : &hiResMilliseconds); }
}  // namespace kelvor
