#pragma once

#include "engine/EngineParams.h"
#include "engine/TransientEngine.h"
#include "platform/HostLink.h"
#include "platform/Platform.h"
#include "processor/MessageThreadHold.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>

namespace kelvor::ui
{
class PanelImageKeeper;
}

/** The plug-in's audio processor: one per plug-in instance. It owns the parameters, their
    value-tree state and undo history, and turns each host block into one parameter
    snapshot for the audio path. */
class VeskProcessor : public juce::AudioProcessor, public kelvor::HostLink, private juce::Timer
{
    // Declared first, so that it goes last: while a host thread destroys the processor, the
    // module's own message thread stands still until every member is gone (see the destructor).
    std::unique_ptr<kelvor::MessageThreadHold> destructionHold;

    // The panel images its editors share are kept while any processor lives.
    juce::SharedResourcePointer<kelvor::ui::PanelImageKeeper> panelImages;

public:
    VeskProcessor();
    ~VeskProcessor() override;

    //==========================================================================
    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    void processBlockBypassed (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    juce::AudioProcessorParameter* getBypassParameter() const override;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    //==========================================================================
    /** Switches a boolean parameter inside one change gesture, only when its state differs. */
    void setBoolParam (const juce::String& parameterId, bool on);

    /** Switches "autoSet" off (no gesture) when it is on: a restored state must not start listening. */
    void resetAutoSetTrigger();

    /** One parameter snapshot, read from the atomic raw values. */
    EngineParams snapshotParams() const;

    /** Runs the audio path over the main bus (and the sidechain when the host enabled it). */
    void processAudio (juce::AudioBuffer<float>& buffer, bool forceBypass);

    /** Processors constructed and not yet destroyed in this process. */
    static int liveProcessorCount() noexcept;

    /** The name of the last Auto Set category applied; empty before the first. */
    juce::String currentCategoryName() const;

    /** The Auto Set applier (every 33 ms on the message thread): applies the newest result
        waiting in the engine's ring to the parameters. */
    void timerCallback() override;

    /** Applies the newest Auto Set result waiting in the engine's ring, if any. */
    void applyAutoSetResult();

    /** Whether the host still takes calls that the module's own message thread makes: from
        construction, and again from each prepareToPlay, until releaseResources or destruction
        (the host may be tearing the instance down from then on). */
    bool isHostLinkOpen() const noexcept override { return hostLinkOpen.load(); }

    /** On JUCE's message thread: whether work there may reach the host (through the wrapper's
        calls). Always on a host's thread; on the module's own thread only while the link is open. */
    bool mayReachHostFromMessageThread() const noexcept override;

    /** Whether updateHostDisplay on the calling thread reaches the host on a thread that the
        host calls us on. JUCE 7's VST3 wrapper asks the host for a restart only from JUCE's
        message thread, later when called elsewhere; while that is the module's own thread the
        host would hear from a thread of ours, possibly during its teardown. Other wrappers pass
        the notification on to the host's own thread themselves. */
    bool mayUpdateHostDisplayHere() const noexcept override;

    //==========================================================================
    // Members in construction order.
    juce::UndoManager undoManager { 1, 100 };  // keeps the newest 100 transactions whatever their size
    juce::AudioProcessorValueTreeState state;

private:
    juce::AudioParameterBool* bypassParam = nullptr;

    // Raw values of every parameter but "bypass", in layout order; read once per block.
    struct RawValues
    {
        std::atomic<float>* attack = nullptr;
        std::atomic<float>* sustain = nullptr;
        std::atomic<float>* attackTone = nullptr;
        std::atomic<float>* sustainTone = nullptr;
        std::atomic<float>* speed = nullptr;
        std::atomic<float>* band = nullptr;
        std::atomic<float>* focus = nullptr;
        std::atomic<float>* mix = nullptr;
        std::atomic<float>* output = nullptr;
        std::atomic<float>* clip = nullptr;
        std::atomic<float>* autoGain = nullptr;
        std::atomic<float>* extSc = nullptr;
        std::atomic<float>* scGain = nullptr;
        std::atomic<float>* stmode = nullptr;
        std::atomic<float>* delta = nullptr;
        std::atomic<float>* bite = nullptr;
        std::atomic<float>* autoSet = nullptr;
    } raw;

public:
    TransientEngine engine;  // the DSP state; the panel reads its meters

    std::atomic<int> currentCategory { -1 };     // last Auto Set category applied, -1 before any
    std::atomic<int> autoSetAppliedCount { 0 };  // the panel watches this change
    std::atomic<bool> prepared { false };        // between prepareToPlay and releaseResources
    std::atomic<bool> autoSetResetPending { false };

private:
    std::atomic<bool> hostLinkOpen { true };

public:
    // Built last: it registers with this processor and reads the value-tree state.
    kelvor::Platform platform { *this, *this, state, &undoManager };

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VeskProcessor)
};
