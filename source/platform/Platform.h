#pragma once

#include "engine/TransitionFader.h"
#include "platform/MidiLearnMap.h"
#include "platform/PresetIdentity.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <deque>
#include <functional>

class VeskProcessor;

namespace kelvor
{
/** One of the two comparison slots (A, B). */
struct SlotRecord
{
    bool valid = false;
    juce::NamedValueSet values;  // preset parameter ID -> plain value
    juce::String name;
    int bank = PresetBank::factory;
};

/** The layer between the processor's parameters and everything that changes them as a whole:
    the preset identity, the click-free change queue, the comparison slots, the host's program
    list and state. One per processor, for the processor's whole life.

    Lock discipline: `lock` guards the identity, the slots, the queue and the last restored
    state, and is held only to copy or replace them; no action, parameter change, file access
    or broadcast ever runs while it is held. The audio thread never takes it. */
class Platform : public juce::AudioProcessorListener,
                 public juce::Timer,
                 public juce::AsyncUpdater
{
public:
    /** What a load applies: parameter ID -> plain value, and the identity it gives. */
    struct Target
    {
        juce::NamedValueSet values;
        juce::String name;
        int bank = PresetBank::factory;
    };

    /** Undo step that moves the identity; created only when a load or slot switch changes it. */
    class IdentityAction : public juce::UndoableAction
    {
    public:
        IdentityAction (Platform& owner, PresetIdentity before, PresetIdentity after);

        bool perform() override;
        bool undo() override;
        int getSizeInUnits() override;

    private:
        Platform& platform;
        PresetIdentity identityBefore, identityAfter;
    };

    /** A monotonic millisecond clock; the audio hook and the message thread read the same one. */
    using Clock = double (*)();

    Platform (VeskProcessor& owner, juce::AudioProcessorValueTreeState& valueTreeState, juce::UndoManager* undo);
    ~Platform() override;

    //==========================================================================
    // AudioProcessorListener
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override;
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override;
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) override;
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int) override;

    // Timer: the platform tick, every 33 ms, every 2 ms while a fade request waits.
    void timerCallback() override;

    // AsyncUpdater: a host program change that arrived off the message thread.
    void handleAsyncUpdate() override;

    //==========================================================================
    // Identity (any thread unless noted).
    juce::String currentName() const;
    int currentBank() const;
    int activeSlot() const;
    PresetIdentity identity() const;

    /** Message thread: stores the identity, updates the program index, broadcasts and, when
        asked and the program index changed, tells the host. */
    void setIdentity (const PresetIdentity& newIdentity, bool notifyHost);

    /** 0 (not set) for anything not above 0, else clamped to 0.75 .. 2. */
    void setUiScale (float scale);

    //==========================================================================
    // Host programs: the factory preset list.
    int programCount() const;
    juce::String programName (int index) const;
    int currentProgram() const;

    //==========================================================================
    // Fade-gated action queue (message thread unless noted).

    /** Runs the action now, or queues it behind a fade when fadeIfAudible is set and the audio
        would hear the change, or when other actions are already waiting. */
    void run (std::function<void()> action, bool fadeIfAudible);

    /** Runs every queued action now, in order, and releases a pending fade. */
    void applyQueued();

    /** Any thread: whether a change now would be heard. */
    bool isAudioFlowing() const;

    /** Audio thread, first in every block: captures controller changes for MIDI learn, times the
        block and takes the fade snapshot. No lock, no allocation. */
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, bool bypassed) noexcept;

    /** Message thread: applies the values learned controllers sent, each in its own change
        gesture that cuts no undo step. Returns how many parameters changed. The platform timer
        runs it on every tick. */
    int applyPendingMidi();

    /** Message thread only (does nothing elsewhere): flushes parameter values into the value tree
        and makes the next recorded change open a new undo transaction. */
    void startNewTransaction();

    /** Replaces the clock (tests drive time by hand). */
    void setClock (Clock newClock) noexcept;

    //==========================================================================
    // Members, in construction order. The editor listens to changeBroadcaster and midiMap and
    // reads and writes uiScale; the processor runs the fader after the engine.
    juce::ChangeBroadcaster changeBroadcaster;

    VeskProcessor& processor;
    juce::AudioProcessorValueTreeState& state;
    juce::UndoManager* const undoManager;
    const juce::Identifier stateType;

    MidiLearnMap midiMap;
    TransitionFader fader;

private:
    mutable juce::CriticalSection lock;
    PresetIdentity presetIdentity { "Default", PresetBank::factory, 0 };
    SlotRecord slots[2];
    juce::ValueTree lastRestoredState;
    std::deque<std::function<void()>> queue;

    // Host program index of the current identity, and a host program change waiting for the
    // message thread.
    std::atomic<int> currentProgramIndex { 0 };
    std::atomic<int> pendingProgram { -1 };

public:
    std::atomic<float> uiScale { 0.0f };  // 0 = not set

private:
    // Set while the platform itself changes parameters, so its own gestures cut no undo steps.
    // Atomic because host gestures may arrive on any thread.
    std::atomic<bool> applying { false };
    std::atomic<int> gestureDepth { 0 };

    // Message thread only.
    bool fadePending = false;
    std::int32_t fadeRequestNo = 0;
    double fadeRequestMs = 0.0;

    // Written by the audio hook, read by isAudioFlowing on any thread.
    std::atomic<double> lastBlockMs { -1.0e12 };
    std::atomic<double> blockDurationMs { 0.0 };
    std::atomic<bool> blockBypassed { false };

    std::atomic<Clock> clock;
    std::atomic<float>* bypassValue = nullptr;

    double now() const noexcept;
    void releaseFade();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Platform)
};
} // namespace kelvor
