#pragma once

#include "clap/ClapExtensions.h"
#include "clap/ParameterEventQueue.h"

#include <clap/ext/audio-ports.h>
#include <clap/ext/gui.h>
#include <clap/ext/latency.h>
#include <clap/ext/note-ports.h>
#include <clap/ext/params.h>
#include <clap/ext/state.h>
#include <clap/ext/thread-check.h>
#include <clap/ext/timer-support.h>
#include <clap/plugin.h>

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

namespace tola::clap
{
class ClapEditorHost;
class ClapParameters;
class HostEventLoop;
class MainThreadClaim;

/** One CLAP plug-in instance around a juce::AudioProcessor.

    It offers the audio ports (main mono or stereo in and out, the processor's further input
    buses such as the sidechain) with mono and stereo configurations, a MIDI note input,
    parameters, state, latency, tail, render, timer support, POSIX fd support and, when the
    processor has an editor, the X11 gui (in every host: see HostEventLoop for how JUCE's
    messages run in each kind). Host parameter events are applied at their sample offsets by cutting
    the block there; the plug-in's own parameter changes and gestures travel to the host
    through a lock-free queue drained in process or flush.

    The processor's wrapper type stays undefined: that is how the plug-in knows it runs as a
    CLAP plug-in. */
class ClapPlugin final : private juce::AudioProcessorListener
{
public:
    using ProcessorFactory = std::function<std::unique_ptr<juce::AudioProcessor>()>;

    struct Options
    {
        /** Initialise JUCE per instance and service its message queue (HostEventLoop). The
            module always does; a test that owns JUCE's message thread itself turns it off. */
        bool ownsJuceEventLoop = true;
    };

    /** Makes an instance; the processor is made in init. Callable on any thread. */
    static const clap_plugin_t* create (const clap_plugin_descriptor_t& descriptor, const clap_host_t& host,
                                        ProcessorFactory makeProcessor, Options options);

    static const clap_plugin_t* create (const clap_plugin_descriptor_t& descriptor, const clap_host_t& host,
                                        ProcessorFactory makeProcessor)
    {
        return create (descriptor, host, std::move (makeProcessor), Options {});
    }

    /** The processor of an instance made by create, nullptr before init. */
    static juce::AudioProcessor* processorOf (const clap_plugin_t* plugin);

    /** MIDI events kept per sub-block; more are dropped rather than allocating on the audio thread. */
    static constexpr int maxMidiEventsPerBlock = 2048;

    ~ClapPlugin() override;

    ClapPlugin (const ClapPlugin&) = delete;
    ClapPlugin& operator= (const ClapPlugin&) = delete;

private:
    ClapPlugin (const clap_plugin_descriptor_t&, const clap_host_t&, ProcessorFactory, Options);

    static ClapPlugin* from (const clap_plugin_t* plugin) noexcept;

    //==========================================================================
    // clap_plugin
    bool init();
    void destroy();
    bool activate (double sampleRate, std::uint32_t minFrames, std::uint32_t maxFrames);
    void deactivate();
    bool startProcessing();
    void stopProcessing();
    void reset();
    clap_process_status process (const clap_process_t& process);
    const void* getExtension (const char* id) const;
    void onMainThread();

    //==========================================================================
    // Audio
    void setUpInitialBusLayout();
    juce::AudioProcessor::BusesLayout layoutWithMain (const juce::AudioChannelSet& set) const;
    void planChannels();
    bool prepareChannels (const clap_process_t& process);
    void handleEvent (const clap_event_header_t& header, std::uint32_t numFrames);
    void addMidi (const clap_event_midi_t& event, std::uint32_t numFrames);
    void renderUpTo (std::uint32_t end);
    int inputPortOfBus (int busIndex) const;

    //==========================================================================
    // Parameters
    void applyParameterValue (const clap_event_header_t& header);
    void sendOutgoingEvents (const clap_output_events_t* out);
    void pushOutgoing (const ParameterEvent& event);
    void flushParameters (const clap_input_events_t* in, const clap_output_events_t* out);

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float newValue) override;
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override;
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override;
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override;

    //==========================================================================
    // State, ports, gui
    bool saveState (const clap_ostream_t* stream);
    bool loadState (const clap_istream_t* stream);
    bool looksLikeOwnState (const juce::MemoryBlock& data) const;
    void reportLatencyIfChanged();
    std::uint32_t audioPortCount (bool isInput) const;
    bool audioPortInfo (std::uint32_t index, bool isInput, clap_audio_port_info_t* info) const;
    std::uint32_t audioPortsConfigCount() const;
    bool audioPortsConfigInfo (std::uint32_t index, clap_audio_ports_config_t* config) const;
    bool selectAudioPortsConfig (clap_id id);
    bool guiAvailable() const;

    /** Runs a gui call on the open editor, holding JUCE's message thread still when it is not
        the calling thread; false without an editor. */
    template <typename Call>
    static bool withEditor (const clap_plugin_t* plugin, Call&& call);
    bool isMainThread() const;

    //==========================================================================
    // Extension tables handed to the host.
    static const clap_plugin_audio_ports_t audioPortsExtension;
    static const clap_plugin_audio_ports_config_t audioPortsConfigExtension;
    static const clap_plugin_note_ports_t notePortsExtension;
    static const clap_plugin_params_t paramsExtension;
    static const clap_plugin_state_t stateExtension;
    static const clap_plugin_latency_t latencyExtension;
    static const clap_plugin_tail_t tailExtension;
    static const clap_plugin_render_t renderExtension;
    static const clap_plugin_timer_support_t timerSupportExtension;
    static const clap_plugin_posix_fd_support_t posixFdSupportExtension;
    static const clap_plugin_gui_t guiExtension;

    //==========================================================================
    clap_plugin_t clapPlugin;
    const clap_host_t& host;
    ProcessorFactory makeProcessor;
    Options options;

    const clap_host_params_t* hostParams = nullptr;
    const clap_host_state_t* hostState = nullptr;
    const clap_host_latency_t* hostLatency = nullptr;
    const clap_host_thread_check_t* hostThreadCheck = nullptr;

    // Members in construction order; destroyed in reverse by destroy().
    std::unique_ptr<MainThreadClaim> mainThreadClaim;
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> juceInitialiser;
    std::unique_ptr<HostEventLoop> eventLoop;
    std::unique_ptr<juce::AudioProcessor> processor;
    std::unique_ptr<ClapParameters> parameters;
    std::unique_ptr<ClapEditorHost> editorHost;
    ParameterEventQueue outgoing;

    bool initialised = false;
    bool active = false;

    // Set when the host begins destroying the instance: nothing reaches the host after that,
    // from whatever thread the processor's changes come.
    std::atomic<bool> tearingDown { false };
    std::atomic<bool> processing { false };
    double currentSampleRate = 0.0;
    std::uint32_t maxFramesPerBlock = 0;

    // The processor's buffer channels: each one's storage (a host output channel or scratch)
    // and where its input comes from (input port and channel; -1 for none).
    static constexpr int maxChannels = 16;
    int numBufferChannels = 0;
    int numMainOutputChannels = 0;
    std::array<float*, maxChannels> channelStorage {};
    std::array<int, maxChannels> sourcePort {};
    std::array<int, maxChannels> sourceChannel {};
    juce::AudioBuffer<float> scratch;      // sized in activate
    juce::AudioBuffer<float> blockBuffer;  // refers to channelStorage, never owns samples
    juce::MidiBuffer midi, carriedMidi;
    int midiEventsInBlock = 0;
    std::uint32_t renderedUpTo = 0;

    // Work for the main thread, asked for from any thread through host->request_callback.
    std::atomic<bool> rescanInfoPending { false };
    std::atomic<bool> latencyCheckPending { false };
    std::atomic<bool> markDirtyPending { false };
    int reportedLatency = 0;
    bool latencyChangeAwaitsDeactivate = false;

    JUCE_LEAK_DETECTOR (ClapPlugin)
};
}  // namespace tola::clap
