#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

namespace kelvor
{
/** Ties hardware controllers (MIDI controller changes 0 .. 119, any channel) to parameters.

    The user arms learn for a parameter (startLearn); the next controller change that reaches the
    audio thread is mapped to it. From then on that controller's values are captured lock-free on
    the audio thread (processMidi) and applied on the message thread inside change gestures
    (applyPending, run by the platform timer). Each parameter has at most one controller and each
    controller drives at most one parameter.

    Parameters are named by their ID and stored by their index in the processor's parameter list;
    an index outside the list (or -1) is no parameter.

    Threads: processMidi is the only audio-thread call and touches nothing but the atomics below.
    applyPending, startLearn, cancelLearn, forgetParam and clearAll belong to the message thread.
    The queries, save and restore may run on any thread (the host's state calls).

    The change message (this is a juce::ChangeBroadcaster) tells the editor to relabel its
    controls: it follows every arming, disarming, unmapping, restore, and a learn completed on the
    audio thread (sent by the next applyPending). */
class MidiLearnMap : public juce::ChangeBroadcaster
{
public:
    static constexpr int numControllers = 128;

    /** Controllers from here up are channel mode messages (all notes off, reset ...): never learned. */
    static constexpr int firstChannelModeController = 120;

    /** Type of the tree save writes and restore reads: one child per mapping, of type ccType,
        with the properties ccProperty (int) and paramProperty (the parameter ID). */
    static inline const juce::Identifier treeType { "MIDI" };
    static inline const juce::Identifier ccType { "CC" };
    static inline const juce::Identifier ccProperty { "cc" };
    static inline const juce::Identifier paramProperty { "param" };

    struct Mapping
    {
        int cc = -1;
        juce::String paramId;

        bool operator== (const Mapping& other) const { return cc == other.cc && paramId == other.paramId; }
    };

    explicit MidiLearnMap (juce::AudioProcessor& owner);

    //==========================================================================
    // Queries, any thread.

    /** ID of the parameter at that index of the processor's list; empty when there is none. */
    juce::String paramIdAt (int index) const;

    /** Index of the first parameter with that ID; -1 when none. */
    int paramIndex (const juce::String& paramId) const;

    /** ID of the parameter waiting for a controller; empty when learn is not armed. */
    juce::String learningParamId() const;

    /** Lowest controller mapped to the parameter; -1 when none. */
    int ccForParam (const juce::String& paramId) const;

    /** Every mapped controller whose parameter has an ID, ascending by controller number. */
    std::vector<Mapping> mappings() const;

    //==========================================================================
    // Editing, message thread.

    /** Arms learn for the parameter (replacing any armed one). Its old controller stays mapped
        until a new one is learned. Nothing happens for an ID that is not a parameter. */
    void startLearn (const juce::String& paramId);

    /** Disarms learn; a change message only when it was armed. */
    void cancelLearn();

    /** Unmaps the lowest controller mapped to the parameter; a change message only when one was. */
    void forgetParam (const juce::String& paramId);

    /** Unmaps every controller and disarms learn. Values already captured are dropped. */
    void clearAll();

    //==========================================================================
    // The two halves of the controller path.

    /** Audio thread, once per block from the platform's audio hook: learns and captures
        controller changes. No lock, no allocation, no message. */
    void processMidi (const juce::MidiBuffer& midi) noexcept;

    /** Message thread: moves every parameter whose controller sent a new value, each inside its
        own change gesture, and sends the change message when a learn completed. Returns how many
        parameters changed. A value equal to the parameter's current one moves nothing. */
    int applyPending();

    //==========================================================================
    // Stored form, for the plug-in state. Any thread.

    /** The map as a tree of type treeType ("MIDI"): one "CC" child per mapping, ascending by
        controller, each with "cc" (int) and "param" (the parameter ID). Always valid, possibly
        without children. */
    juce::ValueTree save() const;

    /** Replaces the map with the one stored in the tree and disarms learn, then sends the change
        message. Children are read in order whatever their type; one whose "cc" is not an integer
        in 0 .. 119 or whose "param" is not a parameter ID is skipped; a later child for the same
        parameter or controller wins. An invalid or empty tree (a state without the child) clears
        the map. */
    void restore (const juce::ValueTree& tree);

private:
    juce::AudioProcessor& processor;

    // Per controller: mapped parameter index (-1 none), the last value received (0 .. 1) and
    // whether it waits to be applied. The flag is stored after the value and publishes it.
    std::array<std::atomic<std::int32_t>, numControllers> ccToParam;
    std::array<std::atomic<float>, numControllers> pendingValue;
    std::array<std::atomic<bool>, numControllers> pendingFlag;

    std::atomic<std::int32_t> learnParam { -1 };  // parameter waiting for a controller, -1 none
    std::atomic<bool> mapChanged { false };       // the audio thread learned since the last apply

    /** Unmaps every controller mapped to the parameter. Lock-free. */
    void unmapParam (std::int32_t index) noexcept;

    /** Whether the index names a parameter of the processor. */
    bool isParameterIndex (int index) const;

    static_assert (std::atomic<std::int32_t>::is_always_lock_free && std::atomic<float>::is_always_lock_free
                       && std::atomic<bool>::is_always_lock_free,
                   "the audio thread must never wait on the map's tables");

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiLearnMap)
};
}  // namespace kelvor
