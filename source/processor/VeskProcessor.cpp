#include "processor/VeskProcessor.h"

#include "kit/Typefaces.h"
#include "platform/PresetCatalogue.h"
#include "editor/VeskEditor.h"
#include "processor/ModuleThreads.h"
#include "processor/ParameterLayout.h"
#include "params/ParameterGesture.h"
#include "params/ParameterIds.h"
#include "services/OnlineJobs.h"

#include <cmath>

namespace
{
std::atomic<int> liveProcessors { 0 };

// Silence held after a preset change before the fade-in, so the engine's ramps settle first.
constexpr double transitionHoldMs = 20.0;

bool isMonoOrStereo (const juce::AudioChannelSet& set)
{
    return set == juce::AudioChannelSet::mono() || set == juce::AudioChannelSet::stereo();
}

int roundedChoice (float raw) { return static_cast<int> (std::lround (raw)); }  // halves away from zero
bool isOn (float raw) { return raw >= 0.5f; }
}  // namespace

VeskProcessor::VeskProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)
                                .withInput ("Sidechain", juce::AudioChannelSet::stereo(), false)),
      state (*this, &undoManager, "VESK", kelvor::createParameterLayout())
{
    namespace ids = kelvor::ids;
    bypassParam = dynamic_cast<juce::AudioParameterBool*> (state.getParameter (ids::bypass));
    jassert (bypassParam != nullptr);

    raw.attack = state.getRawParameterValue (ids::attack);
    raw.sustain = state.getRawParameterValue (ids::sustain);
    raw.attackTone = state.getRawParameterValue (ids::attackTone);
    raw.sustainTone = state.getRawParameterValue (ids::sustainTone);
    raw.speed = state.getRawParameterValue (ids::speed);
    raw.band = state.getRawParameterValue (ids::band);
    raw.focus = state.getRawParameterValue (ids::focus);
    raw.mix = state.getRawParameterValue (ids::mix);
    raw.output = state.getRawParameterValue (ids::output);
    raw.clip = state.getRawParameterValue (ids::clip);
    raw.autoGain = state.getRawParameterValue (ids::autoGain);
    raw.extSc = state.getRawParameterValue (ids::extSc);
    raw.scGain = state.getRawParameterValue (ids::scGain);
    raw.stmode = state.getRawParameterValue (ids::stmode);
    raw.delta = state.getRawParameterValue (ids::delta);
    raw.bite = state.getRawParameterValue (ids::bite);
    raw.autoSet = state.getRawParameterValue (ids::autoSet);

    liveProcessors.fetch_add (1);
    startTimer (33);

    // Whether JUCE's message thread is one of the module's own is learnt on that thread: now when
    // this is it, else as soon as it runs (and again on every tick of the timer).
    if (juce::MessageManager::existsAndIsCurrentThread())
        kelvor::MessageThreadHold::noteMessageThread();
    else
        juce::MessageManager::callAsync ([] { kelvor::MessageThreadHold::noteMessageThread(); });
}

VeskProcessor::~VeskProcessor()
{
    // The host is done with this instance: nothing the module's own message thread does reaches
    // it any more.
    hostLinkOpen.store (false);
    stopTimer();

    // The font warm-up and the online work are process-wide: only the last processor to go
    // stops them, so that a host unloading the module never leaves a thread running into
    // unloaded code. The panel images go with the last processor's hold on them.
    if (liveProcessors.fetch_sub (1) == 1)
    {
        tola::stopFontWarmUp();
        kelvor::forgetUserPresetFiles();

        if (! tola::online::stopOnlineJobs())
            tola::module::keepModuleLoaded();  // for the job left running
    }

    // A host thread destroys the members while the module's own message thread stands still: no
    // timer, change message or asynchronous update of theirs may run there meanwhile.
    destructionHold = std::make_unique<kelvor::MessageThreadHold> (kelvor::MessageThreadHold::Mode::park);
}

int VeskProcessor::liveProcessorCount() noexcept { return liveProcessors.load(); }

//==============================================================================
const juce::String VeskProcessor::getName() const { return "VESK"; }

void VeskProcessor::prepareToPlay (double sampleRate, int)
{
    if (autoSetResetPending.exchange (false))
        resetAutoSetTrigger();

    prepared.store (true);
    hostLinkOpen.store (true);
    // The block size is not needed: the engine works in chunks of its own.
    engine.prepare (sampleRate, snapshotParams());
}

void VeskProcessor::releaseResources()
{
    prepared.exchange (false);

    // Deactivation may be the start of the host's teardown. From now on the module's own message
    // thread no longer reaches the host; whatever it is doing finishes first, and what still waits
    // for it is done here, on the host's thread, where the wrapper keeps it from the host (JUCE's
    // VST3 wrapper only caches values changed off its message thread for the next process call).
    hostLinkOpen.store (false);

    const kelvor::MessageThreadHold quiet (kelvor::MessageThreadHold::Mode::park);

    if (quiet.isHeld())
    {
        platform.finishWaitingChanges();
        applyAutoSetResult();
    }
}

void VeskProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    juce::ScopedNoDenormals noDenormals;
    platform.processBlock (buffer, midi, false);
    processAudio (buffer, false);

    // The transition fader keeps preset changes click-free; it runs over the main output channels.
    const int numFaded = juce::jmin (buffer.getNumChannels(), getMainBusNumOutputChannels());
    if (numFaded >= 1)
        platform.fader.process (buffer.getArrayOfWritePointers(), numFaded, buffer.getNumSamples(), getSampleRate(),
                                transitionHoldMs);
}

void VeskProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    juce::ScopedNoDenormals noDenormals;
    platform.processBlock (buffer, midi, true);
    processAudio (buffer, true);
}

void VeskProcessor::processAudio (juce::AudioBuffer<float>& buffer, bool forceBypass)
{
    auto params = snapshotParams();
    if (forceBypass)
        params.bypass = true;

    // Output bus 0 shares its channels with input bus 0. Channels are taken from the buffer
    // itself rather than through getBusBuffer: a host may pass fewer channels than the layout
    // has, and only those that exist are processed.
    const int numChannels = buffer.getNumChannels();
    const int numMain = juce::jmin (getMainBusNumOutputChannels(), numChannels, 2);
    const int numSamples = buffer.getNumSamples();
    if (numMain <= 0 || numSamples <= 0)
        return;

    const float* const* sidechain = nullptr;
    int numSidechain = 0;
    if (getBusCount (true) > 1 && ! getChannelLayoutOfBus (true, 1).isDisabled())
    {
        const int first = getChannelIndexInProcessBlockBuffer (true, 1, 0);
        const int available = juce::jmin (getChannelCountOfBus (true, 1), numChannels - first, 2);
        if (available > 0)
        {
            sidechain = buffer.getArrayOfReadPointers() + first;
            numSidechain = available;
        }
    }

    engine.process (buffer.getArrayOfWritePointers(), numMain, sidechain, numSidechain, numSamples, params);
}

EngineParams VeskProcessor::snapshotParams() const
{
    EngineParams p;
    p.attack = raw.attack->load();
    p.sustain = raw.sustain->load();
    p.attackTone = raw.attackTone->load();
    p.sustainTone = raw.sustainTone->load();
    p.speed = roundedChoice (raw.speed->load());
    p.band = roundedChoice (raw.band->load());
    p.focus = raw.focus->load();
    p.mix = raw.mix->load() * 0.01f;
    p.output = raw.output->load();
    p.clip = isOn (raw.clip->load());
    p.autoGain = isOn (raw.autoGain->load());
    p.extSc = isOn (raw.extSc->load());
    p.scGain = raw.scGain->load();
    p.bypass = bypassParam->get();  // value >= 0.5
    p.stmode = roundedChoice (raw.stmode->load());
    p.delta = isOn (raw.delta->load());
    p.bite = raw.bite->load() * 0.01f;
    p.autoSet = isOn (raw.autoSet->load());
    return p;
}

double VeskProcessor::getTailLengthSeconds() const { return 0.0; }
bool VeskProcessor::acceptsMidi() const { return true; }
bool VeskProcessor::producesMidi() const { return false; }
juce::AudioProcessorParameter* VeskProcessor::getBypassParameter() const { return bypassParam; }

juce::AudioProcessorEditor* VeskProcessor::createEditor()
{
    // JUCE connects to the display first (the panel's images follow its scale), while the font
    // system may still be warming up on a background thread (createPluginFilter). That is waited
    // for before anything in the editor touches JUCE's font list, which is not thread-safe, and
    // before the panel images start decoding beside it: the first paint does not wait for them,
    // but the editor does wait for the fonts.
    juce::Desktop::getInstance().getDisplays();
    tola::finishFontWarmUp();
    kelvor::ui::VeskPanel::startDecodingImages (*this);
    return new VeskEditor (*this);
}
bool VeskProcessor::hasEditor() const { return true; }

// Programs are the factory preset list: "Default" first, then the factory presets.
int VeskProcessor::getNumPrograms() { return platform.programCount(); }
int VeskProcessor::getCurrentProgram() { return platform.currentProgram(); }

// Any thread. Negative indices compare as huge unsigned ones and are ignored with the rest.
void VeskProcessor::setCurrentProgram (int index)
{
    if (static_cast<unsigned> (index) >= static_cast<unsigned> (getNumPrograms()))
        return;

    // A change that needs no fade is made within the host's call, on its thread, also while the
    // module's own thread runs JUCE's messages: what the host hears of it, it hears there and
    // before the call returns. One that must wait for the audio to fade out waits on the message
    // thread (the platform defers it there).
    if (! platform.isAudioFlowing())
    {
        const kelvor::MessageThreadHold onHostThread (kelvor::MessageThreadHold::Mode::lend);
        platform.setCurrentProgram (index);
        return;
    }

    platform.setCurrentProgram (index);
}

const juce::String VeskProcessor::getProgramName (int index) { return platform.programName (index); }
void VeskProcessor::changeProgramName (int, const juce::String&) {}

void VeskProcessor::getStateInformation (juce::MemoryBlock& destData) { platform.getState (destData); }

void VeskProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // The restore runs as on the message thread, with the module's own message thread standing
    // still: nothing queued before it can land in the middle or after it.
    const kelvor::MessageThreadHold onHostThread (kelvor::MessageThreadHold::Mode::lend);

    platform.setState (data, sizeInBytes);

    if (auto* autoSet = state.getParameter (kelvor::ids::autoSet); autoSet != nullptr && autoSet->getValue() >= 0.5f)
    {
        if (prepared.load())
            resetAutoSetTrigger();
        else
            autoSetResetPending.store (true);
    }
}

bool VeskProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    if (layouts.inputBuses.size() > 2 || layouts.outputBuses.size() != 1)
        return false;

    const auto& mainOut = layouts.getMainOutputChannelSet();
    if (! isMonoOrStereo (mainOut))
        return false;

    if (layouts.getMainInputChannelSet() != mainOut)
        return false;

    if (layouts.inputBuses.size() == 2)
    {
        const auto& sidechain = layouts.inputBuses.getReference (1);
        if (! sidechain.isDisabled() && ! isMonoOrStereo (sidechain))
            return false;
    }

    return true;
}

//==============================================================================
void VeskProcessor::setBoolParam (const juce::String& parameterId, bool on)
{
    auto* param = state.getParameter (parameterId);
    if (param == nullptr)
        return;

    if ((param->getValue() >= 0.5f) == on)
        return;

    kelvor::setAsOneGesture (*param, on ? 1.0f : 0.0f);
}

void VeskProcessor::resetAutoSetTrigger()
{
    if (auto* param = state.getParameter (kelvor::ids::autoSet); param != nullptr && param->getValue() >= 0.5f)
        param->setValueNotifyingHost (0.0f);
}

juce::String VeskProcessor::currentCategoryName() const
{
    return categoryName (currentCategory.load());  // empty for -1 or anything outside 0 to 9
}

bool VeskProcessor::mayReachHostFromMessageThread() const noexcept
{
    return hostLinkOpen.load() || ! kelvor::MessageThreadHold::isOwnThread();
}

bool VeskProcessor::mayUpdateHostDisplayHere() const noexcept
{
    if (wrapperType != wrapperType_VST3)
        return true;

    return juce::MessageManager::existsAndIsCurrentThread() && ! kelvor::MessageThreadHold::isOwnThread();
}

void VeskProcessor::timerCallback()
{
    kelvor::MessageThreadHold::noteMessageThread();

    // Results wait in the ring while the module's own thread may not reach the host.
    if (mayReachHostFromMessageThread())
        applyAutoSetResult();
}

void VeskProcessor::applyAutoSetResult()
{
    // Drain the ring; only the newest result is applied.
    AutoSetResult newest;
    bool any = false;
    for (;;)
    {
        const int read = engine.ringRead.load (std::memory_order_relaxed);
        if (read == engine.ringWrite.load (std::memory_order_acquire))
            break;
        newest = engine.resultRing[static_cast<unsigned> (read) % TransientEngine::ringSize];
        engine.ringRead.store (static_cast<int> (static_cast<unsigned> (read) + 1u), std::memory_order_release);
        any = true;
    }
    if (! any)
        return;

    currentCategory.exchange (newest.category);

    // Each value is its own change gesture, written even when unchanged, so that hosts that
    // record automation see all six.
    auto write = [this] (const char* id, float plainValue)
    {
        if (auto* param = state.getParameter (id))
        {
            kelvor::setAsOneGesture (*param, param->convertTo0to1 (plainValue));  // snapped into range first
        }
    };
    namespace ids = kelvor::ids;
    write (ids::speed, static_cast<float> (newest.speed));
    write (ids::band, static_cast<float> (newest.band));
    write (ids::focus, newest.focus);
    write (ids::attack, newest.attack);
    write (ids::sustain, newest.sustain);
    write (ids::autoSet, 0.0f);

    autoSetAppliedCount.fetch_add (1);
}
