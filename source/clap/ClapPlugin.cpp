/*
 * Wraps a JUCE AudioProcessor as a CLAP plug-in: each instance owns the processor, and the
 * clap_plugin_t callbacks and static extension tables all recover the instance from plugin_data
 * and forward to it. init makes the processor (and, when asked, JUCE's GUI setup and an event loop
 * driven by the host), activate sizes the buffers, and process cuts each block at parameter events
 * so that values change at the right sample while MIDI is passed along. Changes made inside the
 * processor go the other way through the outgoing queue, which process and flush drain to the
 * host; other changes only set atomic flags that onMainThread handles. The editor lives in a
 * ClapEditorHost that is touched only under the message manager's lock.
 */
#include "clap/ClapPlugin.h"

#include "clap/ClapEditorHost.h"
#include "clap/ClapParameters.h"
#include "clap/ClapStateStreams.h"
#include "clap/HostEventLoop.h"
#include "services/StateBytes.h"
#include "x11/WindowManagerAtoms.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace tola::clap
{
namespace
{
    // Set while a host-made change is applied on this thread: the processor's listener calls
    // that follow are the host's own change and must not be echoed back to it.
    thread_local bool applyingHostChange = false;

    // Set while this thread is inside process or flush: the queue is drained before the call
    // returns, and request_flush must not be called from there.
    thread_local bool insideHostAudioCall = false;

    // Restores the previous value instead of clearing it, so a nested scope leaves an outer one in
    // force: flushParameters run inside process keeps insideHostAudioCall true on return.
    struct ScopedFlag
    {
        explicit ScopedFlag (bool& f) : flag (f), previous (f) { flag = true; }
        ~ScopedFlag() { flag = previous; }
        bool& flag;
        const bool previous;
    };

    // An exactly equal value is skipped, so a host resending the current value makes no
    // notifications. The flag covers only the setValueNotifyingHost call, so the listener
    // callbacks it triggers reach pushOutgoing with applyingHostChange set and are dropped.
    void setFromHost (juce::AudioProcessorParameter& parameter, float normalised)
    {
        if (parameter.getValue() == normalised)
            return;

        const ScopedFlag hostChange (applyingHostChange);
        parameter.setValueNotifyingHost (normalised);
    }

    // Any channel count other than 1 or 2 gets nullptr, leaving the port type unnamed.
    const char* portTypeFor (int numChannels)
    {
        if (numChannels == 1)
            return CLAP_PORT_MONO;
        if (numChannels == 2)
            return CLAP_PORT_STEREO;
        return nullptr;
    }

    struct MainLayoutChoice
    {
        clap_id id;
        const char* name;
        // A function rather than a set, so each channel set is made where it is needed.
        juce::AudioChannelSet (*set)();
    };

    // Configuration IDs are the main bus's channel count.
    const MainLayoutChoice mainLayoutChoices[] = { { 2, "Stereo", &juce::AudioChannelSet::stereo },
                                                   { 1, "Mono", &juce::AudioChannelSet::mono } };

    // Bytes per MIDI event in a juce::MidiBuffer: a 4-byte time, a 2-byte size, 3 data bytes.
    constexpr int midiBytesPerEvent = 16;
}  // namespace

//==============================================================================
const clap_plugin_t* ClapPlugin::create (const clap_plugin_descriptor_t& descriptor, const clap_host_t& host,
                                         ProcessorFactory makeProcessor, Options options)
{
    // The instance is freed by destroy (delete this); the host holds only the clap_plugin_t
    // embedded in it.
    auto* instance = new ClapPlugin (descriptor, host, std::move (makeProcessor), options);
    return &instance->clapPlugin;
}

juce::AudioProcessor* ClapPlugin::processorOf (const clap_plugin_t* plugin)
{
    auto* self = from (plugin);
    return self != nullptr ? self->processor.get() : nullptr;
}

ClapPlugin* ClapPlugin::from (const clap_plugin_t* plugin) noexcept
{
    return plugin != nullptr ? static_cast<ClapPlugin*> (plugin->plugin_data) : nullptr;
}

ClapPlugin::ClapPlugin (const clap_plugin_descriptor_t& descriptor, const clap_host_t& hostToUse, ProcessorFactory factory,
                        Options optionsToUse)
    : host (hostToUse), makeProcessor (std::move (factory)), options (optionsToUse)
{
    // Each callback is a captureless lambda, which converts to the plain function pointer CLAP
    // expects, and each checks the instance for null before forwarding.
    clapPlugin.desc = &descriptor;
    clapPlugin.plugin_data = this;

    clapPlugin.init = [] (const clap_plugin_t* p)
    {
        auto* self = from (p);
        return self != nullptr && self->init();
    };
    clapPlugin.destroy = [] (const clap_plugin_t* p)
    {
        if (auto* self = from (p))
            self->destroy();
    };
    clapPlugin.activate = [] (const clap_plugin_t* p, double rate, std::uint32_t minFrames, std::uint32_t maxFrames)
    {
        auto* self = from (p);
        return self != nullptr && self->activate (rate, minFrames, maxFrames);
    };
    clapPlugin.deactivate = [] (const clap_plugin_t* p)
    {
        if (auto* self = from (p))
            self->deactivate();
    };
    clapPlugin.start_processing = [] (const clap_plugin_t* p)
    {
        auto* self = from (p);
        return self != nullptr && self->startProcessing();
    };
    clapPlugin.stop_processing = [] (const clap_plugin_t* p)
    {
        if (auto* self = from (p))
            self->stopProcessing();
    };
    clapPlugin.reset = [] (const clap_plugin_t* p)
    {
        if (auto* self = from (p))
            self->reset();
    };
    clapPlugin.process = [] (const clap_plugin_t* p, const clap_process_t* process) -> clap_process_status
    {
        auto* self = from (p);
        // A missing process struct is reported as an error rather than dereferenced.
        return self != nullptr && process != nullptr ? self->process (*process) : CLAP_PROCESS_ERROR;
    };
    clapPlugin.get_extension = [] (const clap_plugin_t* p, const char* id) -> const void*
    {
        auto* self = from (p);
        return self != nullptr && id != nullptr ? self->getExtension (id) : nullptr;
    };
    clapPlugin.on_main_thread = [] (const clap_plugin_t* p)
    {
        if (auto* self = from (p))
            self->onMainThread();
    };
}

ClapPlugin::~ClapPlugin() = default;

bool ClapPlugin::isMainThread() const
{
    // Without the host's thread-check extension every caller counts as the main thread.
    if (hostThreadCheck != nullptr && hostThreadCheck->is_main_thread != nullptr)
        return hostThreadCheck->is_main_thread (&host);

    return true;
}

//==============================================================================
bool ClapPlugin::init()
{
    // A second init on the same instance is refused.
    if (initialised)
        return false;

    const auto hostExtension = [this] (const char* id)
    { return host.get_extension != nullptr ? host.get_extension (&host, id) : nullptr; };

    // These may be null when the host lacks an extension; every later use checks before calling.
    hostThreadCheck = static_cast<const clap_host_thread_check_t*> (hostExtension (CLAP_EXT_THREAD_CHECK));
    hostParams = static_cast<const clap_host_params_t*> (hostExtension (CLAP_EXT_PARAMS));
    hostState = static_cast<const clap_host_state_t*> (hostExtension (CLAP_EXT_STATE));
    hostLatency = static_cast<const clap_host_latency_t*> (hostExtension (CLAP_EXT_LATENCY));

    if (! isMainThread())
        return false;

    if (options.ownsJuceEventLoop)
    {
        mainThreadClaim = std::make_unique<MainThreadClaim>();
        if (! mainThreadClaim->isHeld())
        {
            std::printf ("VESK: refused an instance for this thread: another host in this process uses VESK from "
                         "a main thread of its own\n");
            std::fflush (stdout);
            mainThreadClaim.reset();
            return false;
        }

        // JUCE's window system reads these once, when it opens its display.
        tola::createWindowManagerAtoms();
        // JUCE's GUI setup comes after the window-manager atoms and before the event loop; destroy
        // takes them down in the reverse order.
        juceInitialiser = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
        eventLoop = std::make_unique<HostEventLoop> (host);
    }

    {
        // The processor starts its timers and meets process-wide objects that open editors
        // use: the message thread, when it is not this one, waits meanwhile.
        const juce::MessageManagerLock messageThread;

        // Undefined is what tells the plug-in it runs as CLAP (JUCE 7 has no CLAP wrapper type).
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
        // An empty factory or one that returns null leaves processor null, and the block below
        // then undoes the JUCE setup made above.
        processor = makeProcessor != nullptr ? makeProcessor() : nullptr;

        if (processor != nullptr)
        {
            // The sidechain buses are switched on before the parameter table and latency are read,
            // so port queries already see them.
            setUpInitialBusLayout();
            parameters = std::make_unique<ClapParameters> (*processor);
            reportedLatency = processor->getLatencySamples();
            // The listener goes on last; until initialised is set below, pushOutgoing ignores
            // whatever it reports.
            processor->addListener (this);
        }
    }

    if (processor == nullptr)
    {
        // Taken down in the reverse order of creation.
        eventLoop.reset();
        juceInitialiser.reset();
        mainThreadClaim.reset();
        return false;
    }

    initialised = true;
    return true;
}

void ClapPlugin::destroy()
{
    // What the processor does from now on (its deactivation finishing waiting changes, a timer of
    // the module's own message thread) stays inside the instance: the host is destroying it.
    tearingDown = true;

    // Deactivation may still report a deferred latency change to the host, which is why it runs
    // before anything is freed.
    if (active)
        deactivate();

    if (processor != nullptr)
    {
        // No timer of the processor or the editor may be running on the message thread while
        // they go (a timer stopped from another thread can still be in its callback).
        const juce::MessageManagerLock messageThread;
        // The editor goes first because it refers to the processor, and the parameter table goes
        // before the processor because its entries point at the processor's parameters.
        editorHost.reset();
        processor->removeListener (this);
        parameters.reset();
        processor.reset();
    }

    // The lock is released first: stopping the module's message thread waits for it.
    eventLoop.reset();
    juceInitialiser.reset();
    mainThreadClaim.reset();
    // After this no member may be touched: the host's clap_plugin_t lives inside the object just
    // deleted.
    delete this;
}

bool ClapPlugin::activate (double sampleRate, std::uint32_t minFrames, std::uint32_t maxFrames)
{
    juce::ignoreUnused (minFrames);

    // The negated comparison also rejects a NaN rate. Block sizes are capped at INT_MAX because
    // JUCE takes them as int; minFrames is unused since every buffer is sized for maxFrames.
    if (! initialised || active || ! isMainThread() || ! (sampleRate > 0.0) || maxFrames == 0
        || maxFrames > static_cast<std::uint32_t> (INT_MAX))
        return false;

    planChannels();
    // channelStorage, sourcePort and sourceChannel have room for maxChannels entries, so a wider
    // layout refuses activation.
    if (numBufferChannels > maxChannels)
        return false;

    const auto blockSize = static_cast<int> (maxFrames);
    processor->setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor->prepareToPlay (sampleRate, blockSize);

    // scratch gives storage to channels the host supplies no output buffer for; at least one
    // channel is kept so the buffer is valid even for a processor with no channels.
    scratch.setSize (juce::jmax (1, numBufferChannels), blockSize);
    scratch.clear();
    // Both MIDI buffers are allocated here for maxMidiEventsPerBlock events, the same cap addMidi
    // enforces.
    midi.ensureSize (static_cast<std::size_t> (maxMidiEventsPerBlock * midiBytesPerEvent));
    carriedMidi.ensureSize (static_cast<std::size_t> (maxMidiEventsPerBlock * midiBytesPerEvent));

    currentSampleRate = sampleRate;
    maxFramesPerBlock = maxFrames;
    // Activation reports the current latency afresh, so a restart request still pending is
    // cleared.
    reportedLatency = processor->getLatencySamples();
    latencyChangeAwaitsDeactivate = false;
    active = true;
    return true;
}

void ClapPlugin::deactivate()
{
    if (! active)
        return;

    // Processing stops before the processor's resources are released.
    processing = false;
    active = false;
    processor->releaseResources();

    // A latency change seen while active was held back; the host may read the new value now.
    if (latencyChangeAwaitsDeactivate)
    {
        latencyChangeAwaitsDeactivate = false;
        reportLatencyIfChanged();
    }
}

bool ClapPlugin::startProcessing()
{
    if (! active)
        return false;

    processing = true;
    return true;
}

void ClapPlugin::stopProcessing() { processing = false; }

void ClapPlugin::reset()
{
    // The processor is prepared only while active, so reset outside that is ignored.
    if (active)
        processor->reset();
}

//==============================================================================
void ClapPlugin::setUpInitialBusLayout()
{
    // Every further input bus (the sidechain) is offered to the host as a port of its own,
    // so it is switched on with its default channels; a silent port feeds silence.
    auto layout = processor->getBusesLayout();

    // Starts at 1 because bus 0 is the main bus. Each disabled bus is tried on its own, so a
    // default the processor rejects leaves the layout as it was.
    for (int i = 1; i < processor->getBusCount (true); ++i)
    {
        if (! layout.inputBuses[i].isDisabled())
            continue;

        auto candidate = layout;
        candidate.inputBuses.getReference (i) = processor->getBus (true, i)->getDefaultLayout();

        if (processor->checkBusesLayoutSupported (candidate))
            layout = candidate;
    }

    processor->setBusesLayout (layout);
}

juce::AudioProcessor::BusesLayout ClapPlugin::layoutWithMain (const juce::AudioChannelSet& set) const
{
    // The same set goes on the main input and main output; any other bus keeps its current layout.
    auto layout = processor->getBusesLayout();

    if (! layout.inputBuses.isEmpty())
        layout.inputBuses.getReference (0) = set;
    if (! layout.outputBuses.isEmpty())
        layout.outputBuses.getReference (0) = set;

    return layout;
}

// Example: bus 0 enabled, bus 1 disabled, bus 2 enabled; bus 2 is port 1.
int ClapPlugin::inputPortOfBus (int busIndex) const
{
    // Ports are the enabled buses in order.
    int port = 0;
    for (int i = 0; i < busIndex; ++i)
        if (auto* bus = processor->getBus (true, i); bus != nullptr && bus->isEnabled())
            ++port;

    return port;
}

// Maps every channel of the processor's buffer to an input port and a channel within it, -1 where
// there is none. With a stereo main bus and an enabled stereo sidechain, channel 2 is bus 1 offset
// 0, so port 1 channel 0; channels at or past totalIn keep -1 and are fed silence.
void ClapPlugin::planChannels()
{
    const auto totalIn = processor->getTotalNumInputChannels();
    const auto totalOut = processor->getTotalNumOutputChannels();
    numBufferChannels = juce::jmax (totalIn, totalOut);
    numMainOutputChannels = processor->getBusCount (false) > 0 ? processor->getChannelCountOfBus (false, 0) : 0;

    // The arrays are filled only up to maxChannels; activate refuses any layout wider than that.
    for (int c = 0; c < juce::jmin (numBufferChannels, maxChannels); ++c)
    {
        sourcePort[(size_t) c] = -1;
        sourceChannel[(size_t) c] = -1;

        if (c < totalIn)
        {
            int bus = 0;
            const auto channelInBus = processor->getOffsetInBusBufferForAbsoluteChannelIndex (true, c, bus);
            if (channelInBus >= 0)
            {
                sourcePort[(size_t) c] = inputPortOfBus (bus);
                sourceChannel[(size_t) c] = channelInBus;
            }
        }
    }
}

// The processor works in place on the host's main output buffers; channels without one use
// scratch. Returns false when the host supplies no main output.
bool ClapPlugin::prepareChannels (const clap_process_t& process)
{
    const auto numFrames = static_cast<std::size_t> (process.frames_count);
    const auto* mainOut =
        process.audio_outputs_count > 0 && process.audio_outputs != nullptr ? &process.audio_outputs[0] : nullptr;
    if (mainOut == nullptr || mainOut->data32 == nullptr)
        return false;

    for (int c = 0; c < numBufferChannels; ++c)
    {
        float* storage = nullptr;
        if (c < numMainOutputChannels && c < static_cast<int> (mainOut->channel_count))
            storage = mainOut->data32[c];
        if (storage == nullptr)
            storage = scratch.getWritePointer (c);

        // Input ports are read-only for us: a port's samples are copied into the channel the
        // processor works on in place (nothing to do when the host already shares them).
        const float* source = nullptr;
        const auto port = sourcePort[(size_t) c];
        if (port >= 0 && static_cast<std::uint32_t> (port) < process.audio_inputs_count && process.audio_inputs != nullptr)
        {
            const auto& in = process.audio_inputs[port];
            if (in.data32 != nullptr && static_cast<std::uint32_t> (sourceChannel[(size_t) c]) < in.channel_count)
                source = in.data32[sourceChannel[(size_t) c]];
        }

        if (source == nullptr)
            std::fill (storage, storage + numFrames, 0.0f);
        else if (source != storage)
            std::memmove (storage, source, numFrames * sizeof (float));

        channelStorage[(size_t) c] = storage;
    }

    // Output channels beyond the main bus's get silence rather than whatever the host left.
    for (auto c = static_cast<std::uint32_t> (numMainOutputChannels); c < mainOut->channel_count; ++c)
        if (auto* extra = mainOut->data32[c])
            std::fill (extra, extra + numFrames, 0.0f);

    return true;
}

clap_process_status ClapPlugin::process (const clap_process_t& process)
{
    // The processor and scratch were prepared for at most maxFramesPerBlock frames, so a longer
    // block is refused.
    if (! active || process.frames_count > maxFramesPerBlock)
        return CLAP_PROCESS_ERROR;

    // Set for the whole call so pushOutgoing does not ask for a flush; the queue is drained by
    // sendOutgoingEvents below.
    const ScopedFlag audioCall (insideHostAudioCall);
    const juce::ScopedNoDenormals noDenormals;
    const auto numFrames = process.frames_count;

    if (! prepareChannels (process))
    {
        // No audio to work on, but the host's parameter changes still count.
        flushParameters (process.in_events, process.out_events);
        return CLAP_PROCESS_ERROR;
    }

    // Every call renders from frame 0 and starts with an empty MIDI buffer.
    renderedUpTo = 0;
    midi.clear();
    midiEventsInBlock = 0;

    // Events are taken in list order, and each parameter event first renders up to its time. With
    // 256 frames and a change at 100, frames 0 to 99 render with the old value, the value is
    // applied, and the renderUpTo below renders 100 to 255.
    if (const auto* in = process.in_events; in != nullptr && in->size != nullptr && in->get != nullptr)
    {
        const auto count = in->size (in);
        for (std::uint32_t i = 0; i < count; ++i)
            if (const auto* header = in->get (in, i))
                handleEvent (*header, numFrames);
    }

    renderUpTo (numFrames);
    // Changes the processor made during the block go out at time 0.
    sendOutgoingEvents (process.out_events);
    return CLAP_PROCESS_CONTINUE;
}

void ClapPlugin::handleEvent (const clap_event_header_t& header, std::uint32_t numFrames)
{
    if (header.space_id != CLAP_CORE_EVENT_SPACE_ID)
        return;

    if (header.type == CLAP_EVENT_PARAM_VALUE)
    {
        // The block is cut at the event: what comes before runs with the old value.
        renderUpTo (juce::jmin (header.time, numFrames));
        applyParameterValue (header);
    }
    else if (header.type == CLAP_EVENT_MIDI && header.size >= sizeof (clap_event_midi_t))
    {
        addMidi (reinterpret_cast<const clap_event_midi_t&> (header), numFrames);
    }
}

void ClapPlugin::addMidi (const clap_event_midi_t& event, std::uint32_t numFrames)
{
    const auto status = event.data[0];
    // Skips data bytes (below 0x80) and system messages (0xf0 and up), events arriving after the
    // block has been fully rendered, and events beyond the per-block cap.
    if (renderedUpTo >= numFrames || status < 0x80 || status >= 0xf0 || midiEventsInBlock >= maxMidiEventsPerBlock)
        return;

    // Times past the block's end or before the current cut (an unsorted list) are kept inside.
    const auto time = juce::jlimit (renderedUpTo, numFrames - 1, event.header.time);
    const auto length = juce::MidiMessage::getMessageLengthFromFirstByte (status);
    // Timestamps are relative to the start of the part not yet rendered, since the processor sees
    // each part as a buffer of its own.
    midi.addEvent (event.data, length, static_cast<int> (time - renderedUpTo));
    ++midiEventsInBlock;
}

void ClapPlugin::renderUpTo (std::uint32_t end)
{
    if (end <= renderedUpTo)
        return;

    const auto start = static_cast<int> (renderedUpTo);
    const auto length = static_cast<int> (end - renderedUpTo);

    // MIDI at the cut itself belongs to the next part of the block.
    carriedMidi.clear();
    // With a part 100 frames long and events at 20 and 100, the one at 100 moves to carriedMidi at
    // time 0 and is removed from midi.
    if (! midi.isEmpty() && midi.getLastEventTime() >= length)
    {
        carriedMidi.addEvents (midi, length, -1, -length);
        midi.clear (length, INT_MAX - length);
    }

    // blockBuffer points into the host's memory (or scratch) from frame start on, so the part is
    // processed without copying.
    blockBuffer.setDataToReferTo (channelStorage.data(), numBufferChannels, start, length);

    // A suspended processor produces silence on the main output channels and its MIDI for this
    // part is not played.
    if (processor->isSuspended())
    {
        for (int c = 0; c < numMainOutputChannels; ++c)
            blockBuffer.clear (c, 0, length);
    }
    else
    {
        processor->processBlock (blockBuffer, midi);
    }

    // After the swap midi holds the carried events for the next part, and the cap counts only
    // those; the consumed events are cleared at the next cut.
    midi.swapWith (carriedMidi);
    midiEventsInBlock = midi.getNumEvents();
    renderedUpTo = end;
}

//==============================================================================
void ClapPlugin::applyParameterValue (const clap_event_header_t& header)
{
    // A short event is ignored rather than read as a full parameter event.
    if (header.size < sizeof (clap_event_param_value_t))
        return;

    const auto& event = reinterpret_cast<const clap_event_param_value_t&> (header);
    const auto* entry = parameters->find (event.param_id, event.cookie);
    if (entry == nullptr || ! std::isfinite (event.value))
        return;

    // Out-of-range values are clamped and stepped values truncated by toNormalised before the
    // parameter sees them.
    setFromHost (*entry->parameter, ClapParameters::toNormalised (*entry, event.value));
}

void ClapPlugin::flushParameters (const clap_input_events_t* in, const clap_output_events_t* out)
{
    // Before init there is no parameter table to resolve IDs against.
    if (! initialised)
        return;

    const ScopedFlag audioCall (insideHostAudioCall);

    if (in != nullptr && in->size != nullptr && in->get != nullptr)
    {
        const auto count = in->size (in);
        // Only parameter value events are taken; nothing is rendered here, so MIDI in a flush is
        // not used.
        for (std::uint32_t i = 0; i < count; ++i)
            if (const auto* header = in->get (in, i);
                header != nullptr && header->space_id == CLAP_CORE_EVENT_SPACE_ID && header->type == CLAP_EVENT_PARAM_VALUE)
                applyParameterValue (*header);
    }

    sendOutgoingEvents (out);
}

void ClapPlugin::sendOutgoingEvents (const clap_output_events_t* out)
{
    if (out == nullptr || out->try_push == nullptr)
        return;  // kept for the next call that can take them

    ParameterEvent event;
    // Every queued event is sent; one whose index has no entry is dropped.
    while (outgoing.pop (event))
    {
        const auto* entry = parameters->at (static_cast<std::uint32_t> (event.index));
        if (entry == nullptr)
            continue;

        if (event.kind == ParameterEvent::Kind::value)
        {
            clap_event_param_value_t value {};
            value.header.size = sizeof (value);
            value.header.time = 0;
            value.header.space_id = CLAP_CORE_EVENT_SPACE_ID;
            value.header.type = CLAP_EVENT_PARAM_VALUE;
            value.header.flags = 0;
            value.param_id = entry->id;
            // The entry's address goes out as the cookie, as in getInfo, so the host can send it
            // back.
            value.cookie = const_cast<ClapParameters::Entry*> (entry);
            value.note_id = -1;
            value.port_index = -1;
            value.channel = -1;
            value.key = -1;
            // The queue holds normalised values; the host gets them in the CLAP domain.
            value.value = ClapParameters::toClapValue (*entry, event.value);
            out->try_push (out, &value.header);
        }
        else
        {
            clap_event_param_gesture_t gesture {};
            gesture.header.size = sizeof (gesture);
            gesture.header.time = 0;
            gesture.header.space_id = CLAP_CORE_EVENT_SPACE_ID;
            gesture.header.type = event.kind == ParameterEvent::Kind::gestureBegin
                                      ? static_cast<std::uint16_t> (CLAP_EVENT_PARAM_GESTURE_BEGIN)
                                      : static_cast<std::uint16_t> (CLAP_EVENT_PARAM_GESTURE_END);
            gesture.header.flags = 0;
            gesture.param_id = entry->id;
            out->try_push (out, &gesture.header);
        }
    }
}

void ClapPlugin::pushOutgoing (const ParameterEvent& event)
{
    // Drops the echo of a host-made change, anything before init or during teardown, and events
    // that do not fit into the queue.
    if (applyingHostChange || ! initialised || tearingDown || ! outgoing.push (event))
        return;

    // Inside process or flush the queue is drained before the call returns.
    if (! insideHostAudioCall && hostParams != nullptr && hostParams->request_flush != nullptr)
        hostParams->request_flush (&host);
}

void ClapPlugin::audioProcessorParameterChanged (juce::AudioProcessor*, int index, float newValue)
{
    pushOutgoing ({ ParameterEvent::Kind::value, index, newValue });
}

void ClapPlugin::audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index)
{
    pushOutgoing ({ ParameterEvent::Kind::gestureBegin, index, 0.0f });
}

void ClapPlugin::audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index)
{
    pushOutgoing ({ ParameterEvent::Kind::gestureEnd, index, 0.0f });
}

void ClapPlugin::audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details)
{
    // May come from any thread, the audio thread too: the work waits for the main thread.
    if (tearingDown)
        return;

    // Each exchange returns the flag's previous value, so only a newly raised flag asks for a
    // callback. Two latency changes before onMainThread runs give one request: the second exchange
    // returns true.
    bool wanted = false;

    if (details.parameterInfoChanged)
        wanted = ! rescanInfoPending.exchange (true);
    if (details.latencyChanged)
        wanted = ! latencyCheckPending.exchange (true) || wanted;
    // Program or state changes caused by a host load are left out, so loading a project does not
    // mark it dirty.
    if ((details.programChanged || details.nonParameterStateChanged) && ! applyingHostChange)
        wanted = ! markDirtyPending.exchange (true) || wanted;

    if (wanted && host.request_callback != nullptr)
        host.request_callback (&host);
}

void ClapPlugin::onMainThread()
{
    if (! initialised)
        return;

    // The flag is cleared even when the host has no params extension, so the request is not
    // repeated.
    if (rescanInfoPending.exchange (false) && hostParams != nullptr && hostParams->rescan != nullptr)
        hostParams->rescan (&host, CLAP_PARAM_RESCAN_INFO | CLAP_PARAM_RESCAN_TEXT);

    if (latencyCheckPending.exchange (false))
    {
        // The latency may only change while deactivated: an active plug-in asks for a restart.
        if (active && processor->getLatencySamples() != reportedLatency)
        {
            latencyChangeAwaitsDeactivate = true;
            if (host.request_restart != nullptr)
                host.request_restart (&host);
        }
        else if (! active)
        {
            reportLatencyIfChanged();
        }
    }

    // The flag is cleared even when the host cannot be told, so the request is not repeated.
    if (markDirtyPending.exchange (false) && hostState != nullptr && hostState->mark_dirty != nullptr)
        hostState->mark_dirty (&host);
}

void ClapPlugin::reportLatencyIfChanged()
{
    const auto latency = processor->getLatencySamples();
    // The host is told only when the value differs from what it last read.
    if (latency == reportedLatency)
        return;

    reportedLatency = latency;
    if (hostLatency != nullptr && hostLatency->changed != nullptr)
        hostLatency->changed (&host);
}

//==============================================================================
bool ClapPlugin::saveState (const clap_ostream_t* stream)
{
    if (! initialised || stream == nullptr || ! isMainThread())
        return false;

    juce::MemoryBlock data;
    processor->getStateInformation (data);
    // The stream gets exactly the bytes getStateInformation produced.
    return writeToStream (*stream, data.getData(), data.getSize());
}

bool ClapPlugin::loadState (const clap_istream_t* stream)
{
    if (! initialised || stream == nullptr || ! isMainThread())
        return false;

    juce::MemoryBlock data;
    // The whole stream is read into memory first, so the data can be judged before the processor
    // sees any of it.
    if (! readWholeStream (*stream, data, tola::maxStateBytes) || ! looksLikeOwnState (data))
        return false;

    // The host loaded the state, so it knows that every value may have changed and reads them
    // itself: neither the values nor a values rescan go back to it. A host that takes a rescan
    // with new values for an edit (Qtractor 0.9) marks a project modified as soon as it opens.
    const ScopedFlag hostChange (applyingHostChange);
    processor->setStateInformation (data.getData(), static_cast<int> (data.getSize()));
    return true;
}

bool ClapPlugin::looksLikeOwnState (const juce::MemoryBlock& data) const
{
    if (data.isEmpty())
        return false;

    // A state is the processor's binary XML with its own root tag; anything else (garbage, a
    // cut-off stream, another plug-in's data) is refused before it reaches the processor. The
    // host's bytes are read as the processor reads them: JUCE's own parser loops for ever or
    // overflows the stack on some of them.
    juce::MemoryBlock own;
    // The processor's current state is the reference: a host state is accepted when its root tag
    // matches this one, case-insensitively.
    processor->getStateInformation (own);
    const auto ownXml = tola::readStateXml (own.getData(), own.getSize());
    if (ownXml == nullptr)
        return true;  // not a format we know: the processor judges its data itself

    const auto xml = tola::readStateXml (data.getData(), data.getSize());
    return xml != nullptr && xml->getTagName().equalsIgnoreCase (ownXml->getTagName());
}

//==============================================================================
std::uint32_t ClapPlugin::audioPortCount (bool isInput) const
{
    if (! initialised)
        return 0;

    // Only the main output bus is offered as an output port; further output buses never appear.
    if (! isInput)
        return processor->getBusCount (false) > 0 && processor->getBus (false, 0)->isEnabled() ? 1u : 0u;

    // Every enabled input bus is a port, the sidechain included.
    std::uint32_t count = 0;
    for (int i = 0; i < processor->getBusCount (true); ++i)
        if (processor->getBus (true, i)->isEnabled())
            ++count;

    return count;
}

bool ClapPlugin::audioPortInfo (std::uint32_t index, bool isInput, clap_audio_port_info_t* info) const
{
    if (info == nullptr || index >= audioPortCount (isInput))
        return false;

    // The index-th enabled bus of that direction.
    juce::AudioProcessor::Bus* bus = nullptr;
    int busIndex = -1;
    std::uint32_t enabledSoFar = 0;
    // The index counts enabled buses only; the loop stops as soon as the bus is found.
    for (int i = 0; i < processor->getBusCount (isInput) && bus == nullptr; ++i)
    {
        auto* candidate = processor->getBus (isInput, i);
        if (candidate->isEnabled() && enabledSoFar++ == index)
        {
            bus = candidate;
            busIndex = i;
        }
    }

    if (bus == nullptr)
        return false;

    const auto numChannels = bus->getNumberOfChannels();
    std::memset (info, 0, sizeof (*info));
    // The port ID is the bus index, so it stays the same when the buses before it change from
    // enabled to disabled.
    info->id = static_cast<clap_id> (busIndex);
    bus->getName().copyToUTF8 (info->name, CLAP_NAME_SIZE);
    info->flags = busIndex == 0 ? static_cast<std::uint32_t> (CLAP_AUDIO_PORT_IS_MAIN) : 0u;
    info->channel_count = static_cast<std::uint32_t> (numChannels);
    info->port_type = portTypeFor (numChannels);
    // The main input port pairs with output port ID 0, the main output, for in-place processing.
    info->in_place_pair = busIndex == 0 ? 0 : CLAP_INVALID_ID;
    return true;
}

std::uint32_t ClapPlugin::audioPortsConfigCount() const
{
    if (! initialised)
        return 0;

    // Only main layouts the processor accepts are offered, so the count is 0, 1 or 2.
    std::uint32_t count = 0;
    for (const auto& choice : mainLayoutChoices)
        if (processor->checkBusesLayoutSupported (layoutWithMain (choice.set())))
            ++count;

    return count;
}

bool ClapPlugin::audioPortsConfigInfo (std::uint32_t index, clap_audio_ports_config_t* config) const
{
    if (! initialised || config == nullptr)
        return false;

    std::uint32_t found = 0;
    for (const auto& choice : mainLayoutChoices)
    {
        const auto layout = layoutWithMain (choice.set());
        // found counts only supported choices, so index follows the same order as the count.
        if (! processor->checkBusesLayoutSupported (layout) || found++ != index)
            continue;

        std::memset (config, 0, sizeof (*config));
        config->id = choice.id;
        juce::String (choice.name).copyToUTF8 (config->name, CLAP_NAME_SIZE);
        config->input_port_count = audioPortCount (true);
        config->output_port_count = audioPortCount (false);
        const auto numChannels = choice.set().size();
        config->has_main_input = true;
        config->main_input_channel_count = static_cast<std::uint32_t> (numChannels);
        config->main_input_port_type = portTypeFor (numChannels);
        config->has_main_output = true;
        config->main_output_channel_count = static_cast<std::uint32_t> (numChannels);
        config->main_output_port_type = portTypeFor (numChannels);
        return true;
    }

    return false;
}

bool ClapPlugin::selectAudioPortsConfig (clap_id id)
{
    // A layout may change only while deactivated.
    if (! initialised || active || ! isMainThread())
        return false;

    for (const auto& choice : mainLayoutChoices)
        if (choice.id == id)
        {
            const auto layout = layoutWithMain (choice.set());
            // A known ID the processor does not accept returns false without changing the layout.
            return processor->checkBusesLayoutSupported (layout) && processor->setBusesLayout (layout);
        }

    return false;
}

bool ClapPlugin::guiAvailable() const
{
    // The host's main thread when the host drives the loop, else the module's own thread.
    return initialised && (eventLoop == nullptr || eventLoop->hasMessageThread());
}

//==============================================================================
const void* ClapPlugin::getExtension (const char* id) const
{
    // id is never null here: the get_extension callback checks it before forwarding.
    const auto is = [id] (const char* name) { return std::strcmp (id, name) == 0; };

    if (is (CLAP_EXT_AUDIO_PORTS))
        return &audioPortsExtension;
    if (is (CLAP_EXT_AUDIO_PORTS_CONFIG))
        return &audioPortsConfigExtension;
    if (is (CLAP_EXT_NOTE_PORTS))
        return &notePortsExtension;
    if (is (CLAP_EXT_PARAMS))
        return &paramsExtension;
    if (is (CLAP_EXT_STATE))
        return &stateExtension;
    if (is (CLAP_EXT_LATENCY))
        return &latencyExtension;
    if (is (CLAP_EXT_TAIL))
        return &tailExtension;
    if (is (CLAP_EXT_RENDER))
        return &renderExtension;
    if (is (CLAP_EXT_TIMER_SUPPORT))
        return &timerSupportExtension;
    if (is (CLAP_EXT_POSIX_FD_SUPPORT))
        return &posixFdSupportExtension;

    // Without an editor the module has no gui at all, so hosts show their generic controls.
    if (is (CLAP_EXT_GUI) && processor != nullptr && processor->hasEditor())
        return &guiExtension;

    return nullptr;
}

//==============================================================================
const clap_plugin_audio_ports_t ClapPlugin::audioPortsExtension {
    [] (const clap_plugin_t* p, bool isInput) -> std::uint32_t
    {
        auto* self = from (p);
        return self != nullptr ? self->audioPortCount (isInput) : 0u;
    },
    [] (const clap_plugin_t* p, std::uint32_t index, bool isInput, clap_audio_port_info_t* info)
    {
        auto* self = from (p);
        return self != nullptr && self->audioPortInfo (index, isInput, info);
    },
};

const clap_plugin_audio_ports_config_t ClapPlugin::audioPortsConfigExtension {
    [] (const clap_plugin_t* p) -> std::uint32_t
    {
        auto* self = from (p);
        return self != nullptr ? self->audioPortsConfigCount() : 0u;
    },
    [] (const clap_plugin_t* p, std::uint32_t index, clap_audio_ports_config_t* config)
    {
        auto* self = from (p);
        return self != nullptr && self->audioPortsConfigInfo (index, config);
    },
    [] (const clap_plugin_t* p, clap_id id)
    {
        auto* self = from (p);
        return self != nullptr && self->selectAudioPortsConfig (id);
    },
};

const clap_plugin_note_ports_t ClapPlugin::notePortsExtension {
    [] (const clap_plugin_t* p, bool isInput) -> std::uint32_t
    {
        auto* self = from (p);
        // One MIDI input port, and only when the processor accepts MIDI.
        return self != nullptr && self->initialised && isInput && self->processor->acceptsMidi() ? 1u : 0u;
    },
    [] (const clap_plugin_t* p, std::uint32_t index, bool isInput, clap_note_port_info_t* info)
    {
        auto* self = from (p);
        if (self == nullptr || ! self->initialised || ! isInput || index != 0 || info == nullptr
            || ! self->processor->acceptsMidi())
            return false;

        // Raw MIDI only: the plug-in reads controller changes (MIDI learn), not notes.
        std::memset (info, 0, sizeof (*info));
        info->id = 0;
        info->supported_dialects = CLAP_NOTE_DIALECT_MIDI;
        info->preferred_dialect = CLAP_NOTE_DIALECT_MIDI;
        juce::String ("MIDI In").copyToUTF8 (info->name, CLAP_NAME_SIZE);
        return true;
    },
};

const clap_plugin_params_t ClapPlugin::paramsExtension {
    [] (const clap_plugin_t* p) -> std::uint32_t
    {
        auto* self = from (p);
        return self != nullptr && self->initialised ? self->parameters->count() : 0u;
    },
    [] (const clap_plugin_t* p, std::uint32_t index, clap_param_info_t* info)
    {
        auto* self = from (p);
        return self != nullptr && self->initialised && info != nullptr && self->parameters->getInfo (index, *info);
    },
    [] (const clap_plugin_t* p, clap_id id, double* value)
    {
        auto* self = from (p);
        if (self == nullptr || ! self->initialised || value == nullptr)
            return false;

        const auto* entry = self->parameters->find (id);
        if (entry == nullptr)
            return false;

        *value = ClapParameters::currentValue (*entry);
        return true;
    },
    [] (const clap_plugin_t* p, clap_id id, double value, char* display, std::uint32_t size)
    {
        auto* self = from (p);
        return self != nullptr && self->initialised && self->parameters->valueToText (id, value, display, size);
    },
    [] (const clap_plugin_t* p, clap_id id, const char* display, double* value)
    {
        auto* self = from (p);
        return self != nullptr && self->initialised && value != nullptr && self->parameters->textToValue (id, display, *value);
    },
    [] (const clap_plugin_t* p, const clap_input_events_t* in, const clap_output_events_t* out)
    {
        if (auto* self = from (p))
            self->flushParameters (in, out);
    },
};

const clap_plugin_state_t ClapPlugin::stateExtension {
    [] (const clap_plugin_t* p, const clap_ostream_t* stream)
    {
        auto* self = from (p);
        return self != nullptr && self->saveState (stream);
    },
    [] (const clap_plugin_t* p, const clap_istream_t* stream)
    {
        auto* self = from (p);
        return self != nullptr && self->loadState (stream);
    },
};

const clap_plugin_latency_t ClapPlugin::latencyExtension {
    [] (const clap_plugin_t* p) -> std::uint32_t
    {
        auto* self = from (p);
        // A negative latency is reported as 0.
        return self != nullptr && self->initialised
                   ? static_cast<std::uint32_t> (juce::jmax (0, self->processor->getLatencySamples()))
                   : 0u;
    },
};

const clap_plugin_tail_t ClapPlugin::tailExtension {
    [] (const clap_plugin_t* p) -> std::uint32_t
    {
        auto* self = from (p);
        if (self == nullptr || ! self->initialised)
            return 0;

        // Example: 2 seconds at 48000 Hz gives 96000; 0.1 samples rounds up to 1.
        const auto seconds = self->processor->getTailLengthSeconds();
        const auto samples = seconds * self->currentSampleRate;
        if (std::isinf (seconds) || samples >= static_cast<double> (INT32_MAX))
            return static_cast<std::uint32_t> (INT32_MAX);  // infinite

        return samples > 0.0 ? static_cast<std::uint32_t> (std::ceil (samples)) : 0u;
    },
};

const clap_plugin_render_t ClapPlugin::renderExtension {
    [] (const clap_plugin_t*) { return false; },
    [] (const clap_plugin_t* p, clap_plugin_render_mode mode)
    {
        auto* self = from (p);
        if (self == nullptr || ! self->initialised || (mode != CLAP_RENDER_REALTIME && mode != CLAP_RENDER_OFFLINE))
            return false;

        // Realtime mode clears the non-realtime flag and offline mode sets it.
        self->processor->setNonRealtime (mode == CLAP_RENDER_OFFLINE);
        return true;
    },
};

const clap_plugin_timer_support_t ClapPlugin::timerSupportExtension {
    [] (const clap_plugin_t* p, clap_id id)
    {
        // The host's timers matter only when the module runs JUCE's loop itself; without an event
        // loop the call does nothing.
        if (auto* self = from (p); self != nullptr && self->eventLoop != nullptr)
            self->eventLoop->onTimer (id);
    },
};

const clap_plugin_posix_fd_support_t ClapPlugin::posixFdSupportExtension {
    [] (const clap_plugin_t* p, int fd, clap_posix_fd_flags_t)
    {
        // The ready flags are not used: the event loop is only told which descriptor fired.
        if (auto* self = from (p); self != nullptr && self->eventLoop != nullptr)
            self->eventLoop->onFd (fd);
    },
};

// Every call that touches the editor holds the message manager's lock: immediate when the
// host's main thread is JUCE's message thread, and when the module's own thread runs JUCE's
// messages (a host that drives no loop), the wait until that thread stands still.
template <typename Call>
bool ClapPlugin::withEditor (const clap_plugin_t* p, Call&& call)
{
    // Every editor call is refused until create has made the editor host.
    auto* self = from (p);
    if (self == nullptr || self->editorHost == nullptr)
        return false;

    const juce::MessageManagerLock messageThread;
    return call (*self->editorHost);
}

const clap_plugin_gui_t ClapPlugin::guiExtension {
    // is_api_supported
    [] (const clap_plugin_t* p, const char* api, bool isFloating)
    {
        auto* self = from (p);
        return self != nullptr && self->guiAvailable() && ClapEditorHost::isApiSupported (*self->processor, api, isFloating);
    },
    // get_preferred_api
    [] (const clap_plugin_t* p, const char** api, bool* isFloating)
    {
        auto* self = from (p);
        if (self == nullptr || api == nullptr || isFloating == nullptr || ! self->guiAvailable()
            || ! ClapEditorHost::isApiSupported (*self->processor, CLAP_WINDOW_API_X11, false))
            return false;

        *api = CLAP_WINDOW_API_X11;
        *isFloating = false;
        return true;
    },
    // create
    [] (const clap_plugin_t* p, const char* api, bool isFloating)
    {
        auto* self = from (p);
        // Only one editor at a time, and only made on the main thread for an API the processor
        // supports.
        if (self == nullptr || ! self->guiAvailable() || self->editorHost != nullptr || ! self->isMainThread()
            || ! ClapEditorHost::isApiSupported (*self->processor, api, isFloating))
            return false;

        const juce::MessageManagerLock messageThread;
        self->editorHost = std::make_unique<ClapEditorHost> (*self->processor, self->host);
        // An editor host that fails to make its editor is dropped at once, so editorHost is
        // non-null only for a working editor.
        if (! self->editorHost->create())
        {
            self->editorHost.reset();
            return false;
        }

        return true;
    },
    // destroy
    [] (const clap_plugin_t* p)
    {
        if (auto* self = from (p); self != nullptr && self->editorHost != nullptr)
        {
            const juce::MessageManagerLock messageThread;
            self->editorHost.reset();
        }
    },
    // set_scale: X11 sizes are physical pixels, so the host's scale is honoured in place of
    // the one JUCE finds for the window
    [] (const clap_plugin_t* p, double scale)
    { return withEditor (p, [scale] (ClapEditorHost& editor) { return editor.setScale (scale); }); },
    // get_size
    [] (const clap_plugin_t* p, std::uint32_t* width, std::uint32_t* height)
    {
        // Null output pointers are rejected before the lock is taken.
        return width != nullptr && height != nullptr
               && withEditor (p, [=] (ClapEditorHost& editor) { return editor.getSize (*width, *height); });
    },
    // can_resize
    [] (const clap_plugin_t* p) { return withEditor (p, [] (ClapEditorHost& editor) { return editor.canResize(); }); },
    // get_resize_hints
    [] (const clap_plugin_t* p, clap_gui_resize_hints_t* hints)
    { return hints != nullptr && withEditor (p, [=] (ClapEditorHost& editor) { return editor.getResizeHints (*hints); }); },
    // adjust_size
    [] (const clap_plugin_t* p, std::uint32_t* width, std::uint32_t* height)
    {
        return width != nullptr && height != nullptr
               && withEditor (p, [=] (ClapEditorHost& editor) { return editor.adjustSize (*width, *height); });
    },
    // set_size
    [] (const clap_plugin_t* p, std::uint32_t width, std::uint32_t height)
    { return withEditor (p, [=] (ClapEditorHost& editor) { return editor.setSize (width, height); }); },
    // set_parent
    [] (const clap_plugin_t* p, const clap_window_t* window)
    { return window != nullptr && withEditor (p, [=] (ClapEditorHost& editor) { return editor.setParent (*window); }); },
    // set_transient: floating windows are not offered
    [] (const clap_plugin_t*, const clap_window_t*) { return false; },
    // suggest_title
    [] (const clap_plugin_t*, const char*) {},
    // show
    [] (const clap_plugin_t* p) { return withEditor (p, [] (ClapEditorHost& editor) { return editor.show(); }); },
    // hide
    [] (const clap_plugin_t* p) { return withEditor (p, [] (ClapEditorHost& editor) { return editor.hide(); }); },
};
}  // namespace tola::clap
