#pragma once

#include "engine/TransitionFader.h"
#include "platform/HostLink.h"
#include "platform/MidiLearnMap.h"
#include "platform/PresetFile.h"
#include "platform/PresetIdentity.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>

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
class Platform : public juce::AudioProcessorListener, public juce::Timer, public juce::AsyncUpdater
{
public:
    /** What a load applies: parameter ID -> plain value, and the identity it gives. */
    struct Target
    {
        juce::NamedValueSet values;
        juce::String name;
        int bank = PresetBank::factory;
    };

    /** Undo step that moves the identity; created only when a load or slot switch changes it.
        Made for a change asked for before `restoresBefore` state restores had been made, its
        first perform does nothing once a later restore has superseded that change. */
    class IdentityAction : public juce::UndoableAction
    {
    public:
        IdentityAction (Platform& owner, PresetIdentity before, PresetIdentity after,
                        std::optional<std::uint32_t> restoresBefore = std::nullopt);

        bool perform() override;
        bool undo() override;
        int getSizeInUnits() override;

    private:
        Platform& platform;
        PresetIdentity identityBefore, identityAfter;
        std::optional<std::uint32_t> firstPerformRestores;
    };

    /** A monotonic millisecond clock; the audio hook and the message thread read the same one. */
    using Clock = double (*)();

    Platform (juce::AudioProcessor& owner, const HostLink& hostLink, juce::AudioProcessorValueTreeState& valueTreeState,
              juce::UndoManager* undo);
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

    /** Any thread. An index outside the list is ignored; otherwise it waits as the pending
        program, which the message thread loads (at once when called there) unless it is the
        current program already. */
    void setCurrentProgram (int index);

    //==========================================================================
    // Preset loading (message thread). A load fades when audio would hear it and lands in one
    // undo step named "Preset: " plus the preset name.

    /** Loads an entry of the factory list; false for an index outside it. With recordRecent,
        every entry but "Default" goes to the front of the recent list at once. */
    bool loadPreset (int index, bool recordRecent);

    /** Every preset parameter back to its default ("Default"). */
    bool loadInit();

    bool loadFactoryPreset (const juce::String& name);
    bool loadUserPreset (const juce::String& name);

    /** Loads any preset file; one in the user preset folder loads as that user preset. False,
        changing nothing, when the file is not a preset. */
    bool loadFile (const juce::File& file);

    /** Loads the previous (-1) or next (+1) preset: the visible factory presets, then the user
        presets, wrapping around. Always fades. */
    void step (int delta);

    /** The preset a step of delta would load, if any. */
    std::optional<Target> neighbourPreset (int delta) const;

    /** Applies a target's values with its identity, in a transaction named after it. */
    void applyAsPreset (const Target& target);

    /** Applies values and identity as one named undo step; parameters that already hold their
        target are not touched. */
    void applyTarget (const juce::NamedValueSet& values, const PresetIdentity& newIdentity, const juce::String& transactionName);

    //==========================================================================
    // Saving and editing user presets (message thread). Each finishes a queued load first.

    /** The current preset as it would be saved: its name ("My preset" for "Default"), its
        description and the current values. */
    Preset presetForSave() const;

    /** Overwrites the current user preset's own file; 2 (save as instead) when the current
        preset is not a user preset that a save would store under its own name. For 3 (failed),
        systemError (when given) receives the system's error number (saveUserPreset). */
    int saveOverCurrent (int* systemError = nullptr);

    /** Saves the current values as a user preset (SaveResult codes, and for failed the system's
        error number in systemError when given, as saveUserPreset); on success it becomes the
        current preset. Without overwrite no preset is replaced, also none that appears while
        this one is written. */
    int savePresetAs (const juce::String& name, const PresetMeta& meta, bool overwrite, int* systemError = nullptr);

    /** Writes the current preset to any file, with the extension ".vesk". Without replaceExisting
        a file of that name, also one that appears while this one is written, stays, and the
        result is false with EEXIST in systemError (when given); any failure's system error
        number goes there. */
    bool exportPreset (const juce::File& file, bool replaceExisting = true, int* systemError = nullptr);

    /** Rewrites a user preset's category, tags and description. */
    bool updateUserPresetMeta (const juce::String& name, const PresetMeta& meta);

    bool renamePreset (const juce::String& oldName, const juce::String& newName);

    /** Trashes a user preset (deleteUserPreset); when it is the current one, it stays current
        as a file preset. */
    bool deletePreset (const juce::String& name, bool deleteWhenTrashFails = true);

    //==========================================================================
    // Fade-gated action queue (message thread unless noted).

    /** Runs the action now, or queues it behind a fade when fadeIfAudible is set and the audio
        would hear the change, or when other actions are already waiting. */
    void run (std::function<void()> action, bool fadeIfAudible);

    /** Runs every queued action now, in order, and releases a pending fade. Actions queued
        before the latest state restore are dropped instead: the restore supersedes them. */
    void applyQueued();

    /** Finishes now, on the calling thread, what waits for the message thread: queued actions
        and a host program change not taken yet, then learned controller values. For a host
        thread while the module's own message thread is held still (the host deactivating). */
    void finishWaitingChanges();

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

    //==========================================================================
    // Undo, redo and the comparison slots (message thread unless noted). Undo and redo of a
    // preset load or slot switch fade like the change itself and bring its identity back.
    void undo();
    void redo();
    bool canUndo() const;
    bool canRedo() const;

    /** After an undo or redo: writes each parameter's current plain value into its value-tree
        child where the two differ, without recording it. */
    void syncStateToParameters();

    /** Switches to slot A (0) or B (1); other numbers are clamped. The slot left behind keeps the
        current settings and identity; an empty target slot starts as a copy of them. */
    void selectSlot (int slot);

    /** Copies the current settings and identity into both slots. */
    void copySlotToOther();

    /** Any thread: "A → B" while A is active, "B → A" while B is. */
    juce::String copyLabel() const;

    /** Any thread: the current values and identity as a filled slot. */
    SlotRecord snapshotCurrent() const;

    /** Replaces the clock (tests drive time by hand). */
    void setClock (Clock newClock) noexcept;

    //==========================================================================
    // Plug-in state, any thread: every parameter value, the identity, the editor scale and the
    // MIDI map, in the framework's binary XML form.

    /** Writes the state. A parameter whose restored value still holds keeps the very value it was
        restored with; entries of a restored state that name no parameter are carried along. */
    void getState (juce::MemoryBlock& destination) const;

    /** Restores a state; data that is not a state of ours changes nothing but drops a host
        program change still waiting. Clears the queue and the slots. */
    void setState (const void* data, int sizeInBytes);

    //==========================================================================
    // Members, in construction order. The editor listens to changeBroadcaster and midiMap and
    // reads and writes uiScale; the processor runs the fader after the engine.
    juce::ChangeBroadcaster changeBroadcaster;

    juce::AudioProcessor& processor;
    const HostLink& host;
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

    /** A queued action and the number of state restores made before it was asked for. */
    struct QueuedAction
    {
        std::function<void()> action;
        std::uint32_t restoresBefore = 0;
    };

    std::deque<QueuedAction> queue;

    // State restores so far. A change asked for before a restore never lands after it: each of
    // its writes (a value, the identity) checks the count and is made under restoreOrder, which
    // a restore takes to count itself, so that every write either comes before the restore's
    // own or is not made at all. Neither a listener nor the host is called with it held.
    std::atomic<std::uint32_t> restoreCount { 0 };
    std::mutex restoreOrder;

    // The restore count when the action running now was asked for; message thread (or a host
    // thread while it holds the message thread).
    std::optional<std::uint32_t> runningActionRestores;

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

    /** Counts the value-tree changes recorded for undo since the current transaction began. The
        undo manager merges repeated changes of one property into one action, so its own action
        count never grows while automation moves a single parameter. */
    struct RecordedChangeCounter : juce::ValueTree::Listener
    {
        explicit RecordedChangeCounter (juce::UndoManager* undo) : undoManager (undo) {}
        void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override;

        juce::UndoManager* const undoManager;
        std::atomic<int> count { 0 };
    };

    RecordedChangeCounter recordedChanges { undoManager };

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

    /** Message thread: the next recorded change opens a new undo transaction with this name. */
    void beginTransaction (const juce::String& name = {});

    /** Message thread, every tick: when no gesture and no fade is in progress, cuts the current
        undo transaction once it holds 256 recorded changes. */
    void splitLongTransaction();

    /** Runs a load of the target through the queue, faded when a parameter would change. */
    void load (const Target& target);
    void load (const Target& target, std::uint32_t restoresBefore);

    /** run, for a change asked for when restoresBefore restores had been made. */
    void run (std::function<void()> action, bool fadeIfAudible, std::uint32_t restoresBefore);

    /** Runs an action asked for at that restore count, unless a restore superseded it. */
    void runUnlessRestoredSince (const std::function<void()>& action, std::uint32_t restoresBefore);

    /** Sets a parameter as one gesture unless a restore came since restoresBefore; false then. */
    bool setUnlessRestoredSince (juce::RangedAudioParameter& parameter, float normalised, std::uint32_t restoresBefore);

    /** loadPreset for a change asked for when restoresBefore restores had been made. */
    bool loadPreset (int index, bool recordRecent, std::uint32_t restoresBefore);

    /** setIdentity unless a restore came since restoresBefore; false then. */
    bool setIdentityUnlessRestoredSince (const PresetIdentity& newIdentity, std::uint32_t restoresBefore);

    /** Announces an identity just stored: broadcast, and the host told of a new program index. */
    void announceIdentity (const PresetIdentity& newIdentity, int previousProgram, bool notifyHost);

    /** Message thread: loads the pending host program unless it is current already. */
    void takePendingProgram();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Platform)
};
}  // namespace kelvor
