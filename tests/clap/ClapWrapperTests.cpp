// The CLAP wrapper driven in this test process around processors the test can look into:
// a probe that records every block it is given, and VeskProcessor itself. This test owns
// JUCE's message thread, so the wrapper is told to leave JUCE's event loop alone.

#include "ClapTestHost.h"
#include "support/WindowManagerAtoms.h"

#include "clap/ClapDescriptor.h"
#include "clap/ClapEditorHost.h"
#include "clap/ClapParameters.h"
#include "clap/ClapPlugin.h"
#include "clap/ParameterEventQueue.h"
#include "editor/VeskEditor.h"
#include "processor/VeskProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <thread>

namespace
{
using namespace vesk::test;
using tola::clap::ClapPlugin;

//==============================================================================
class ProbeEditor final : public juce::AudioProcessorEditor
{
public:
    // The editor starts at 320 x 200 and may be resized only between 200 x 100 and 800 x 600.
    // EditorEmbedsInAHostWindow relies on these numbers: get_size reports 320 x 200, and
    // adjust_size clamps a 5000 x 50 request to 800 x 100.
    explicit ProbeEditor (juce::AudioProcessor& p) : juce::AudioProcessorEditor (p)
    {
        setResizable (true, false);
        setResizeLimits (200, 100, 800, 600);
        setSize (320, 200);
    }

    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::darkgrey); }
};

/** Records what each processBlock call is given; the main bus is multiplied by "gain". */
class ProbeProcessor final : public juce::AudioProcessor
{
public:
    // The main bus is stereo in and out. A stereo sidechain input bus follows it and starts
    // disabled (the false). processBlock reads that bus only while its layout is enabled, so a
    // Call's sidechain values stay at 0 otherwise.
    explicit ProbeProcessor (bool withEditorToUse = false)
        : juce::AudioProcessor (BusesProperties()
                                    .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                    .withOutput ("Output", juce::AudioChannelSet::stereo(), true)
                                    .withInput ("Sidechain", juce::AudioChannelSet::stereo(), false)),
          withEditor (withEditorToUse)
    {
        // gain is added first, so it is parameter index 0 and idOf (0) names it. Its default of
        // 0.5 is the gain the test cases expect in every piece that comes before an event.
        addParameter (gain = new juce::AudioParameterFloat (juce::ParameterID { "gain", 1 }, "Gain", 0.0f, 1.0f, 0.5f));
        // bypass is index 1 and is also the processor's bypass parameter (see getBypassParameter).
        addParameter (bypass = new juce::AudioParameterBool (juce::ParameterID { "bypass", 1 }, "Bypass", false));
        // With room reserved ahead, push_back in processBlock does not reallocate on the audio
        // thread until more than 64 pieces have been recorded.
        calls.reserve (64);
    }

    struct Call
    {
        int numSamples = 0;
        float gain = 0.0f;
        std::vector<std::pair<int, int>> midi;  // sample position, controller number (-1: not a controller)
        float sidechain[2] = { 0.0f, 0.0f };    // first sample of each sidechain channel
    };

    // processBlock adds one entry per call. When parameter events cut a CLAP process call into
    // several blocks, each piece leaves its own entry, in the order the pieces ran.
    std::vector<Call> calls;
    juce::AudioParameterFloat* gain = nullptr;
    juce::AudioParameterBool* bypass = nullptr;
    // A value of -1 means no request. processBlock swaps the value back to -1 and applies any
    // value of 0 or more through setValueNotifyingHost, so each request takes effect in exactly
    // one block. The change therefore comes from inside the audio callback.
    std::atomic<float> changeGainInProcess { -1.0f };

    const juce::String getName() const override { return "Probe"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}

    // The gain is read before it is applied, so each Call records the value the piece ran with.
    // The change asked for through changeGainInProcess is made only after the piece is recorded,
    // so it shows from the next piece on.
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override
    {
        Call call;
        call.numSamples = buffer.getNumSamples();
        call.gain = gain->get();
        // Each MIDI event is kept with its sample position inside this block. Non-controller
        // messages are stored with -1, so a test can tell a note from a CC.
        for (const auto metadata : midi)
        {
            const auto message = metadata.getMessage();
            call.midi.emplace_back (metadata.samplePosition, message.isController() ? message.getControllerNumber() : -1);
        }

        // At most two sidechain channels are read, and only their first sample. In the "mono
        // sidechain into the stereo port" case the test expects channel 1 to read 0.
        if (! getChannelLayoutOfBus (true, 1).isDisabled())
        {
            auto sidechain = getBusBuffer (buffer, true, 1);
            for (int ch = 0; ch < juce::jmin (2, sidechain.getNumChannels()); ++ch)
                call.sidechain[ch] = sidechain.getSample (ch, 0);
        }

        // Only output bus 0 is scaled, so the sidechain channels are left as they were read. With
        // an input of 0.5 and the default gain of 0.5, the output is 0.25.
        getBusBuffer (buffer, false, 0).applyGain (call.gain);
        calls.push_back (call);

        if (const auto wanted = changeGainInProcess.exchange (-1.0f); wanted >= 0.0f)
            gain->setValueNotifyingHost (wanted);
    }

    // A layout is accepted only when the main output is mono or stereo and the main input matches
    // it. The sidechain bus is not checked here.
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override
    {
        const auto main = layouts.getMainOutputChannelSet();
        return (main == juce::AudioChannelSet::mono() || main == juce::AudioChannelSet::stereo())
               && layouts.getMainInputChannelSet() == main;
    }

    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorParameter* getBypassParameter() const override { return bypass; }
    // An editor exists only when the probe was built with true. EditorEmbedsInAHostWindow does
    // that through InProcessPlugin's factory argument.
    juce::AudioProcessorEditor* createEditor() override { return withEditor ? new ProbeEditor (*this) : nullptr; }
    bool hasEditor() const override { return withEditor; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    // State is empty both ways, so these tests never depend on saved bytes.
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

    using juce::AudioProcessor::setLatencySamples;

private:
    bool withEditor;
};

//==============================================================================
/** A wrapper instance made in this process around a processor of the test's choosing. */
template <typename Processor>
struct InProcessPlugin
{
    // host is declared before instance, so it is already constructed when host.get() is passed to
    // ClapPlugin::create here. Because members are destroyed in reverse order, the plug-in
    // instance is destroyed before the host it was given. The factory lambda turns the test's
    // Processor into the juce::AudioProcessor the wrapper creates.
    explicit InProcessPlugin (std::function<std::unique_ptr<Processor>()> make = [] { return std::make_unique<Processor>(); })
        : instance (ClapPlugin::create (
            tola::clap::veskDescriptor(), *host.get(), [make] { return std::unique_ptr<juce::AudioProcessor> (make()); },
            ClapPlugin::Options { false }))
    {
        EXPECT_TRUE (instance.init());
        // The cast gives the processor the wrapper built from make. It yields null, and the EXPECT
        // fails, when the wrapper holds some other processor type.
        processor = dynamic_cast<Processor*> (ClapPlugin::processorOf (instance.get()));
        EXPECT_NE (processor, nullptr);
    }

    // Asks the plug-in for its parameter list on each call and takes the entry at that position.
    // Indices therefore follow the order the plug-in reports parameters in, for example 0 for the
    // probe's gain.
    clap_id idOf (int index) const { return instance.parameters()[static_cast<std::size_t> (index)].id; }

    TestHost host;
    PluginInstance instance;
    Processor* processor = nullptr;
};

//==============================================================================
TEST (ClapWrapper, ParameterEventsCutTheBlockAtTheirOffsets)
{
    struct Event
    {
        std::uint32_t time;
        double gain;
    };
    struct Piece
    {
        int numSamples;
        float gain;
    };
    // events are the gain values sent with one 512-sample block. pieces are the processBlock calls
    // the block is expected to be cut into, with each call's size and gain. finalGain is the
    // parameter's value after the whole block.
    struct Case
    {
        const char* name;
        std::vector<Event> events;
        std::vector<Piece> pieces;
        double finalGain;
    };

    // Each cut falls at an event's time. In "two apart", events at 100 and 300 give pieces of 100,
    // 200 and 212 samples (512 in all), with gains 0.5, 0.1 and 0.2. Events at 512 or later make
    // no cut, yet still set the final value. In "out of order", the event at 100 comes after the
    // cut at 300, so it takes effect at 300 and the later value, 0.2, wins.
    const Case cases[] = {
        { "no events", {}, { { 512, 0.5f } }, 0.5 },
        { "at the first sample", { { 0, 0.1 } }, { { 512, 0.1f } }, 0.1 },
        { "inside", { { 100, 0.1 } }, { { 100, 0.5f }, { 412, 0.1f } }, 0.1 },
        { "two at one time", { { 100, 0.1 }, { 100, 0.2 } }, { { 100, 0.5f }, { 412, 0.2f } }, 0.2 },
        { "two apart", { { 100, 0.1 }, { 300, 0.2 } }, { { 100, 0.5f }, { 200, 0.1f }, { 212, 0.2f } }, 0.2 },
        { "at the block's end", { { 512, 0.1 } }, { { 512, 0.5f } }, 0.1 },
        { "past the block's end", { { 900, 0.1 } }, { { 512, 0.5f } }, 0.1 },
        { "out of order", { { 300, 0.1 }, { 100, 0.2 } }, { { 300, 0.5f }, { 212, 0.2f } }, 0.2 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A new plug-in for every case, so calls starts empty and gain starts at its default of
        // 0.5.
        InProcessPlugin<ProbeProcessor> plugin;
        ASSERT_TRUE (plugin.instance.activate (48000.0, 1, 512));
        ASSERT_TRUE (plugin.instance.startProcessing());

        InputEvents events;
        for (const auto& e : c.events)
            events.addParameterValue (e.time, plugin.idOf (0), e.gain);

        // Two input ports (the stereo main and a stereo sidechain) and one stereo output, each
        // sized for the 512 frames that activate allowed.
        ProcessAudio audio ({ 2, 2 }, { 2 }, 512);
        auto process = audio.makeProcess (512, &events, nullptr);
        ASSERT_EQ (plugin.instance.process (process), CLAP_PROCESS_CONTINUE);

        // One recorded call per expected piece; a different count means the block was cut
        // elsewhere.
        ASSERT_EQ (plugin.processor->calls.size(), c.pieces.size());
        for (std::size_t i = 0; i < c.pieces.size(); ++i)
        {
            EXPECT_EQ (plugin.processor->calls[i].numSamples, c.pieces[i].numSamples) << "piece " << i;
            EXPECT_FLOAT_EQ (plugin.processor->calls[i].gain, c.pieces[i].gain) << "piece " << i;
        }
        EXPECT_NEAR (*plugin.instance.value (plugin.idOf (0)), c.finalGain, 1e-6);
    }
}

TEST (ClapWrapper, MidiReachesTheProcessorAtItsSample)
{
    InProcessPlugin<ProbeProcessor> plugin;
    ASSERT_TRUE (plugin.instance.activate (48000.0, 1, 512));
    ASSERT_TRUE (plugin.instance.startProcessing());

    InputEvents events;
    // Controller 1 at sample 10 lies before the first cut at 100, so it reaches piece 0 at
    // position 10.
    events.addMidi (10, 0xb0, 1, 10);
    events.addParameterValue (100, plugin.idOf (0), 0.25);
    events.addMidi (100, 0xb1, 2, 20);  // after the cut at 100: the next piece's first sample
    events.addMidi (250, 0xb2, 3, 30);
    events.addMidi (260, 0x90, 60, 100);  // a note: passed on, not a controller
    events.addMidi (270, 0xf8, 0, 0);     // system real-time: not passed on
    events.addMidi (400, 0xb0, 4, 40);    // before the cut at 400: it still belongs after it
    events.addParameterValue (400, plugin.idOf (0), 0.75);
    events.addMidi (700, 0xb0, 5, 50);  // past the end: kept on the last sample

    ProcessAudio audio ({ 2, 2 }, { 2 }, 512);
    auto process = audio.makeProcess (512, &events, nullptr);
    ASSERT_EQ (plugin.instance.process (process), CLAP_PROCESS_CONTINUE);

    using Midi = std::vector<std::pair<int, int>>;
    const auto& calls = plugin.processor->calls;
    // Parameter events at 100 and 400 cut the block into pieces of samples 0 to 99, 100 to 399 and
    // 400 to 511.
    ASSERT_EQ (calls.size(), 3u);
    EXPECT_EQ (calls[0].midi, (Midi { { 10, 1 } }));
    // Positions are relative to each piece: 250 - 100 = 150 for controller 3, and 260 - 100 = 160
    // for the note, stored as -1. The system real-time message at 270 does not appear.
    EXPECT_EQ (calls[1].midi, (Midi { { 0, 2 }, { 150, 3 }, { 160, -1 } }));
    // Controller 4 lands at sample 0 of the last piece. The event at 700 is clamped to that
    // piece's last sample: 511 - 400 = 111.
    EXPECT_EQ (calls[2].midi, (Midi { { 0, 4 }, { 111, 5 } }));
}

TEST (ClapWrapper, MainAndSidechainChannelsReachTheProcessor)
{
    struct Case
    {
        const char* name;
        std::vector<std::uint32_t> inputPorts;
        float expectedSidechain[2];
    };
    // Each case lists the channel count of every input port. A missing second port means no
    // sidechain audio, so both recorded values stay 0.
    const Case cases[] = { { "stereo sidechain", { 2, 2 }, { 0.25f, -0.5f } },
                           { "mono sidechain into the stereo port", { 2, 1 }, { 0.25f, 0.0f } },
                           { "no sidechain port", { 2 }, { 0.0f, 0.0f } } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        InProcessPlugin<ProbeProcessor> plugin;
        ASSERT_TRUE (plugin.instance.activate (48000.0, 1, 64));
        ASSERT_TRUE (plugin.instance.startProcessing());

        ProcessAudio audio (c.inputPorts, { 2 }, 64);
        for (int i = 0; i < 64; ++i)
        {
            audio.input (0, 0)[i] = 0.5f;
            audio.input (0, 1)[i] = -1.0f;
            audio.output (0, 0)[i] = 123.0f;  // whatever the host left there
            audio.output (0, 1)[i] = 123.0f;
        }
        // Sidechain samples are written only when the sidechain port exists. The second channel is
        // written only when that port is stereo; only sample 0 is set, because the probe reads
        // only the first sample.
        if (c.inputPorts.size() > 1)
        {
            audio.input (1, 0)[0] = 0.25f;
            if (c.inputPorts[1] > 1)
                audio.input (1, 1)[0] = -0.5f;
        }

        auto process = audio.makeProcess (64, nullptr, nullptr);
        ASSERT_EQ (plugin.instance.process (process), CLAP_PROCESS_CONTINUE);

        ASSERT_EQ (plugin.processor->calls.size(), 1u);
        // Exact comparisons work here because the values are copied through unchanged.
        EXPECT_EQ (plugin.processor->calls[0].sidechain[0], c.expectedSidechain[0]);
        EXPECT_EQ (plugin.processor->calls[0].sidechain[1], c.expectedSidechain[1]);
        EXPECT_EQ (audio.output (0, 0)[63], 0.25f);  // input × gain 0.5
        EXPECT_EQ (audio.output (0, 1)[63], -0.5f);
        EXPECT_EQ (audio.input (0, 0)[63], 0.5f) << "the host's input is left alone";
    }
}

//==============================================================================
TEST (ClapWrapper, PluginChangesReachTheHostWithTheirGestures)
{
    InProcessPlugin<VeskProcessor> plugin;
    // The test relies on the processor's delta switch being parameter 16 (index 15); every gesture
    // event below must carry its ID.
    const auto deltaIndex = 15;
    const auto deltaId = plugin.idOf (deltaIndex);

    // A switch flipped by the plug-in's own interface: one gesture around the value.
    plugin.processor->setBoolParam ("delta", true);
    // While the plug-in is inactive, a change made through the plug-in's own interface makes it
    // ask the host to flush.
    EXPECT_GE (plugin.host.flushRequests.load(), 1);

    OutputEvents out;
    plugin.instance.flush (nullptr, &out);
    // The change comes out of the flush as a begin, a value and an end event, all for one
    // parameter.
    ASSERT_EQ (out.events.size(), 3u);
    EXPECT_EQ (out.events[0].type, CLAP_EVENT_PARAM_GESTURE_BEGIN);
    EXPECT_EQ (out.events[1].type, CLAP_EVENT_PARAM_VALUE);
    // A switch turned on is reported as 1.0.
    EXPECT_EQ (out.events[1].value, 1.0);
    EXPECT_EQ (out.events[2].type, CLAP_EVENT_PARAM_GESTURE_END);
    for (const auto& e : out.events)
        EXPECT_EQ (e.paramId, deltaId);

    // Drained once; the host's own change back is not echoed.
    OutputEvents again;
    InputEvents in;
    // The host turns delta back off through an input event.
    in.addParameterValue (0, deltaId, 0.0);
    plugin.instance.flush (&in, &again);
    // The host's own change is not sent back to it, and the earlier gesture is not sent again.
    EXPECT_TRUE (again.events.empty());
    // The host's change still reached the processor's parameter.
    EXPECT_FALSE (plugin.processor->state.getParameter ("delta")->getValue() >= 0.5f);

    // Changes made while active arrive with the next process call.
    ASSERT_TRUE (plugin.instance.activate (48000.0, 1, 128));
    // Once the plug-in is processing, changes travel in the process call's output events, not in a
    // flush.
    ASSERT_TRUE (plugin.instance.startProcessing());
    plugin.processor->setBoolParam ("clip", false);
    ProcessAudio audio ({ 2, 2 }, { 2 }, 128);
    OutputEvents fromProcess;
    auto process = audio.makeProcess (128, nullptr, &fromProcess);
    ASSERT_EQ (plugin.instance.process (process), CLAP_PROCESS_CONTINUE);
    ASSERT_EQ (fromProcess.events.size(), 3u);
    // The middle event is the value; the test expects the clip switch at index 9, turned off
    // (0.0).
    EXPECT_EQ (fromProcess.events[1].paramId, plugin.idOf (9));
    EXPECT_EQ (fromProcess.events[1].value, 0.0);
}

TEST (ClapWrapper, ChangesMadeOnTheAudioThreadDoNotRequestAFlush)
{
    InProcessPlugin<ProbeProcessor> plugin;
    ASSERT_TRUE (plugin.instance.activate (48000.0, 1, 64));
    ASSERT_TRUE (plugin.instance.startProcessing());

    // The probe will set gain to 0.125 from inside its own processBlock.
    plugin.processor->changeGainInProcess = 0.125f;
    ProcessAudio audio ({ 2, 2 }, { 2 }, 64);
    OutputEvents out;
    auto process = audio.makeProcess (64, nullptr, &out);
    ASSERT_EQ (plugin.instance.process (process), CLAP_PROCESS_CONTINUE);

    // A change made on the audio thread does not ask the host for a flush.
    EXPECT_EQ (plugin.host.flushRequests.load(), 0);
    // Exactly one event comes out, a value with no gesture around it. Because gain runs from 0 to
    // 1, its plain and normalised values are both 0.125.
    ASSERT_EQ (out.events.size(), 1u);
    EXPECT_EQ (out.events[0].paramId, plugin.idOf (0));
    EXPECT_DOUBLE_EQ (out.events[0].value, 0.125);
}

TEST (ClapWrapper, ProcessorRunsAsClapPreparedForTheHostsSettings)
{
    InProcessPlugin<VeskProcessor> plugin;
    auto& processor = *plugin.processor;
    const auto* p = plugin.instance.get();

    // Undefined is how the plug-in tells it runs as CLAP.
    EXPECT_EQ (processor.wrapperType, juce::AudioProcessor::wrapperType_Undefined);

    // Before any port configuration is selected, the main bus is stereo in and out, and bus 1 (the
    // sidechain) is stereo.
    EXPECT_EQ (processor.getMainBusNumInputChannels(), 2);
    EXPECT_EQ (processor.getMainBusNumOutputChannels(), 2);
    EXPECT_EQ (processor.getChannelLayoutOfBus (true, 1), juce::AudioChannelSet::stereo());

    const auto* render = plugin.instance.extension<clap_plugin_render_t> (CLAP_EXT_RENDER);
    // The render extension's offline mode turns on the processor's non-realtime flag, and the
    // realtime mode turns it off again.
    ASSERT_TRUE (render->set (p, CLAP_RENDER_OFFLINE));
    EXPECT_TRUE (processor.isNonRealtime());
    ASSERT_TRUE (render->set (p, CLAP_RENDER_REALTIME));
    EXPECT_FALSE (processor.isNonRealtime());

    const auto* configs = plugin.instance.extension<clap_plugin_audio_ports_config_t> (CLAP_EXT_AUDIO_PORTS_CONFIG);
    // Configuration 1 switches both main buses to one channel.
    ASSERT_TRUE (configs->select (p, 1));
    EXPECT_EQ (processor.getMainBusNumOutputChannels(), 1);
    EXPECT_EQ (processor.getMainBusNumInputChannels(), 1);

    // The processor is prepared with the host's sample rate, and its block size is the maximum
    // frame count, 480, not the minimum of 32.
    ASSERT_TRUE (plugin.instance.activate (44100.0, 32, 480));
    EXPECT_EQ (processor.getSampleRate(), 44100.0);
    EXPECT_EQ (processor.getBlockSize(), 480);
    // prepared is true only between activate and deactivate.
    EXPECT_TRUE (processor.prepared.load());
    plugin.instance.deactivate();
    EXPECT_FALSE (processor.prepared.load());
}

TEST (ClapWrapper, LatencyInfoAndStateChangesReachTheHostOnItsMainThread)
{
    InProcessPlugin<ProbeProcessor> plugin;
    const auto* p = plugin.instance.get();
    auto& host = plugin.host;

    // Inactive: the host is told at once (on its main thread).
    plugin.processor->setLatencySamples (64);
    // Outside activation, a latency change asks for a main-thread callback but does not report the
    // change yet. It is reported in on_main_thread, which a host calls when the callback request
    // is served.
    EXPECT_EQ (host.callbackRequests.load(), 1);
    EXPECT_EQ (host.latencyChanges.load(), 0);
    p->on_main_thread (p);
    EXPECT_EQ (host.latencyChanges.load(), 1);
    // After the report, the latency extension returns the new 64 samples.
    EXPECT_EQ (plugin.instance.extension<clap_plugin_latency_t> (CLAP_EXT_LATENCY)->get (p), 64u);

    // Active: a restart is asked for, and the change is reported once deactivated.
    ASSERT_TRUE (plugin.instance.activate (48000.0, 1, 64));
    // While active, the main-thread callback asks the host to restart instead of reporting the
    // latency. The report comes with deactivate, which raises the count to 2.
    plugin.processor->setLatencySamples (128);
    p->on_main_thread (p);
    EXPECT_EQ (host.restartRequests.load(), 1);
    EXPECT_EQ (host.latencyChanges.load(), 1);
    plugin.instance.deactivate();
    EXPECT_EQ (host.latencyChanges.load(), 2);

    // Both notices are held until on_main_thread. A parameter-info change becomes one rescan with
    // the INFO and TEXT flags, and a non-parameter state change becomes one dirty mark.
    plugin.processor->updateHostDisplay (juce::AudioProcessorListener::ChangeDetails().withParameterInfoChanged (true));
    plugin.processor->updateHostDisplay (juce::AudioProcessorListener::ChangeDetails().withNonParameterStateChanged (true));
    p->on_main_thread (p);
    EXPECT_EQ (host.paramRescans, std::vector<std::uint32_t> { CLAP_PARAM_RESCAN_INFO | CLAP_PARAM_RESCAN_TEXT });
    EXPECT_EQ (host.dirtyMarks.load(), 1);
}

//==============================================================================
TEST (ClapWrapper, SteppedValuesTruncateAndOutOfRangeValuesClamp)
{
    // ClapParameters is built directly on a processor here, with no wrapper or host, to test its
    // value conversion on its own.
    VeskProcessor processor;
    tola::clap::ClapParameters parameters (processor);
    const auto& speed = *parameters.at (4);   // choice of three
    const auto& attack = *parameters.at (0);  // continuous

    struct Case
    {
        const tola::clap::ClapParameters::Entry& entry;
        double clapValue;
        float normalised;
    };
    // For the three-step choice, the CLAP value is a step number from 0 to 2, and the normalised
    // value is that step divided by 2. For example, 1.7 truncates to step 1, which gives 0.5. -3
    // and 99 clamp to the ends, and the continuous attack clamps -1 to 0 and 2 to 1.
    const Case cases[] = {
        { speed, 0.0, 0.0f },          { speed, 1.0, 0.5f },   { speed, 1.7, 0.5f },
        { speed, 1.9999999999, 1.0f }, { speed, -3.0, 0.0f },  { speed, 99.0, 1.0f },
        { attack, 0.25, 0.25f },       { attack, -1.0, 0.0f }, { attack, 2.0, 1.0f },
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ (tola::clap::ClapParameters::toNormalised (c.entry, c.clapValue), c.normalised) << c.clapValue;

    // Not a number changes nothing: the current value is kept.
    EXPECT_EQ (tola::clap::ClapParameters::toNormalised (attack, std::nan ("")), attack.parameter->getValue());

    // A cookie that is not one of ours, or names another parameter, falls back to the ID.
    int notOurs = 0;
    // The cookie points at a plain int that names no entry, so the lookup goes by attack's ID.
    EXPECT_EQ (parameters.find (attack.id, &notOurs), &attack);
    // The cookie is speed's entry but the ID is attack's; the ID decides.
    EXPECT_EQ (parameters.find (attack.id, &speed), &attack);
    // An unknown ID finds nothing, even with a valid cookie.
    EXPECT_EQ (parameters.find (12345u, &speed), nullptr);
}

TEST (ClapWrapper, EventQueueKeepsEachProducersOrderAndDropsWhenFull)
{
    tola::clap::ParameterEventQueue queue;
    tola::clap::ParameterEvent event;
    // An empty queue yields nothing.
    EXPECT_FALSE (queue.pop (event));

    // Four producers at once, one consumer.
    constexpr int producers = 4, perProducer = 200;
    std::vector<std::thread> threads;
    for (int p = 0; p < producers; ++p)
        threads.emplace_back (
            [&queue, p]
            {
                // A push that fails because the queue is full is retried after a yield, so every
                // producer gets all its events in. The index field carries the producer's number
                // and value carries its sequence number.
                for (int i = 0; i < perProducer; ++i)
                    while (! queue.push ({ tola::clap::ParameterEvent::Kind::value, p, static_cast<float> (i) }))
                        std::this_thread::yield();
            });

    // For each producer, the sequence number expected next.
    std::vector<int> next (producers, 0);
    int received = 0;
    // The consumer spins until it has received all 800 events.
    while (received < producers * perProducer)
    {
        if (! queue.pop (event))
            continue;
        // Events from each producer must arrive in the order they were pushed (0, 1, 2, ...).
        // Events from different producers may interleave freely.
        ASSERT_EQ (static_cast<int> (event.value), next[static_cast<std::size_t> (event.index)]++);
        ++received;
    }
    for (auto& t : threads)
        t.join();

    // The queue is empty again once everything is received, so exactly capacity pushes fit, and
    // the next push is refused and dropped.
    for (std::size_t i = 0; i < tola::clap::ParameterEventQueue::capacity; ++i)
        ASSERT_TRUE (queue.push ({}));
    EXPECT_FALSE (queue.push ({}));
}

//==============================================================================
TEST (ClapWrapper, EditorEmbedsInAHostWindow)
{
    // The editor needs a real X display.
    if (std::getenv ("DISPLAY") == nullptr || ! ensureWindowManagerAtoms())
        GTEST_SKIP() << "needs an X display (scripts/test.sh provides one)";

    // The factory builds the probe with an editor; the default probe has none.
    InProcessPlugin<ProbeProcessor> plugin ([] { return std::make_unique<ProbeProcessor> (true); });
    const auto* p = plugin.instance.get();
    const auto* gui = plugin.instance.extension<clap_plugin_gui_t> (CLAP_EXT_GUI);
    ASSERT_NE (gui, nullptr);

    // Only embedded (non-floating) X11 windows are offered.
    EXPECT_TRUE (gui->is_api_supported (p, CLAP_WINDOW_API_X11, false));
    EXPECT_FALSE (gui->is_api_supported (p, CLAP_WINDOW_API_X11, true));
    EXPECT_FALSE (gui->is_api_supported (p, CLAP_WINDOW_API_WAYLAND, false));
    const char* api = nullptr;
    bool floating = true;
    ASSERT_TRUE (gui->get_preferred_api (p, &api, &floating));
    EXPECT_STREQ (api, CLAP_WINDOW_API_X11);
    EXPECT_FALSE (floating);

    std::uint32_t width = 0, height = 0;
    // get_size fails until create has made the editor.
    EXPECT_FALSE (gui->get_size (p, &width, &height)) << "before create";
    ASSERT_TRUE (gui->create (p, CLAP_WINDOW_API_X11, false));
    EXPECT_FALSE (gui->create (p, CLAP_WINDOW_API_X11, false)) << "create twice";
    ASSERT_NE (plugin.processor->getActiveEditor(), nullptr);

    // A plain JUCE component on the desktop provides the X11 window the host would own. Its native
    // handle is passed as the clap_xwnd.
    juce::Component hostWindow;
    hostWindow.setSize (900, 700);
    hostWindow.addToDesktop (0);
    clap_window_t window {};
    window.api = CLAP_WINDOW_API_X11;
    window.x11 = static_cast<clap_xwnd> (reinterpret_cast<juce::pointer_sized_uint> (hostWindow.getWindowHandle()));
    ASSERT_TRUE (gui->set_parent (p, &window));

    // On the test display one logical pixel is one physical pixel.
    ASSERT_TRUE (gui->get_size (p, &width, &height));
    EXPECT_EQ (width, 320u);
    EXPECT_EQ (height, 200u);
    EXPECT_TRUE (gui->can_resize (p));

    // A request of 5000 x 50 is clamped to the editor's limits: the width to the largest, 800, and
    // the height to the smallest, 100.
    std::uint32_t w = 5000, h = 50;
    ASSERT_TRUE (gui->adjust_size (p, &w, &h));
    EXPECT_EQ (w, 800u);
    EXPECT_EQ (h, 100u);
    // A size set by the host is applied as asked when it lies within the limits.
    ASSERT_TRUE (gui->set_size (p, 400, 300));
    ASSERT_TRUE (gui->get_size (p, &width, &height));
    EXPECT_EQ (width, 400u);
    EXPECT_EQ (height, 300u);
    EXPECT_TRUE (plugin.host.resizeRequests.empty()) << "the host's own resize is not asked back";

    // The editor resizing itself asks the host to follow.
    plugin.processor->getActiveEditor()->setSize (500, 250);
    // The editor's own setSize (500, 250) is turned into one resize request to the host.
    ASSERT_EQ (plugin.host.resizeRequests.size(), 1u);
    EXPECT_EQ (plugin.host.resizeRequests[0], std::make_pair (500u, 250u));

    // The host's scale takes the place of the window's own: sizes towards the host double, the
    // editor keeps its logical size and draws through a transform.
    EXPECT_FALSE (gui->set_scale (p, 0.0));
    // A zero or NaN scale is refused.
    EXPECT_FALSE (gui->set_scale (p, std::nan ("")));
    plugin.host.resizeRequests.clear();
    ASSERT_TRUE (gui->set_scale (p, 2.0));
    // At scale 2, the 500 x 250 editor reports 1000 x 500 physical pixels, while its own width
    // stays 500 and it draws through a transform of 2.
    ASSERT_TRUE (gui->get_size (p, &width, &height));
    EXPECT_EQ (width, 1000u);
    EXPECT_EQ (height, 500u);
    EXPECT_EQ (plugin.processor->getActiveEditor()->getWidth(), 500);
    EXPECT_FLOAT_EQ (plugin.processor->getActiveEditor()->getTransform().mat00, 2.0f);
    EXPECT_EQ (plugin.processor->getActiveEditor()->getParentComponent()->getWidth(), 1000);
    // Host sizes are physical, so 800 x 400 at scale 2 gives the editor 400 logical pixels. A
    // resize coming from the host is not sent back as a request.
    ASSERT_TRUE (gui->set_size (p, 800, 400));
    EXPECT_EQ (plugin.processor->getActiveEditor()->getWidth(), 400);
    EXPECT_TRUE (plugin.host.resizeRequests.empty());
    // Back at scale 1, the logical width of 400 is reported unchanged.
    ASSERT_TRUE (gui->set_scale (p, 1.0));
    ASSERT_TRUE (gui->get_size (p, &width, &height));
    EXPECT_EQ (width, 400u);

    // show and hide act on the editor's visibility.
    EXPECT_TRUE (gui->show (p));
    EXPECT_TRUE (plugin.processor->getActiveEditor()->isShowing());
    EXPECT_TRUE (gui->hide (p));
    EXPECT_FALSE (plugin.processor->getActiveEditor()->isShowing());

    // destroy deletes the editor, and a later show fails because there is nothing to show.
    gui->destroy (p);
    EXPECT_EQ (plugin.processor->getActiveEditor(), nullptr);
    EXPECT_FALSE (gui->show (p));
}

TEST (ClapWrapper, VeskEditorOffersItsAspectRatioAndLimitsToTheHost)
{
    if (std::getenv ("DISPLAY") == nullptr || ! ensureWindowManagerAtoms())
        GTEST_SKIP() << "needs an X display (scripts/test.sh provides one)";

    InProcessPlugin<VeskProcessor> plugin;
    const auto* p = plugin.instance.get();
    const auto* gui = plugin.instance.extension<clap_plugin_gui_t> (CLAP_EXT_GUI);
    ASSERT_NE (gui, nullptr);
    ASSERT_TRUE (gui->create (p, CLAP_WINDOW_API_X11, false));

    std::uint32_t width = 0, height = 0;
    ASSERT_TRUE (gui->get_size (p, &width, &height));
    // The editor starts at 1000 x 369, and the resize hints ask the host to keep that ratio.
    EXPECT_EQ (width, 1000u);
    EXPECT_EQ (height, 369u);

    clap_gui_resize_hints_t hints {};
    ASSERT_TRUE (gui->get_resize_hints (p, &hints));
    EXPECT_TRUE (hints.preserve_aspect_ratio);
    EXPECT_EQ (hints.aspect_ratio_width, 1000u);
    EXPECT_EQ (hints.aspect_ratio_height, 369u);

    struct Row
    {
        std::uint32_t w, h, expectedW, expectedH;
    };
    // Sizes follow the 1000:369 ratio and lie between 750 x 277 and 2000 x 738. For example, 1500
    // wide gives 1500 x 369 / 1000 = 553.5, rounded to 554. In the too-wide row, 400 high gives
    // 400 x 1000 / 369 = 1084.01, so 1084.
    const Row rows[] = {
        { 1500, 554, 1500, 554 },   // 150 %
        { 5000, 5000, 2000, 738 },  // the largest
        { 100, 100, 750, 277 },     // the smallest
        { 1500, 900, 1500, 554 },   // too tall: the height follows the width
        { 3000, 400, 1084, 400 },   // too wide: the width follows the height
    };
    for (const auto& r : rows)
    {
        auto w = r.w, h = r.h;
        ASSERT_TRUE (gui->adjust_size (p, &w, &h));
        EXPECT_EQ (w, r.expectedW) << r.w << " x " << r.h;
        EXPECT_EQ (h, r.expectedH) << r.w << " x " << r.h;
    }

    // A host that sets a size without asking first still gets one within the limits, and the
    // editor stores it as the user's size.
    ASSERT_TRUE (gui->set_size (p, 4000, 4000));
    // The 4000 x 4000 set is clamped to the largest size, 2000 x 738, which the editor stores as
    // scale 2 (twice 1000 x 369).
    ASSERT_TRUE (gui->get_size (p, &width, &height));
    EXPECT_EQ (width, 2000u);
    EXPECT_EQ (height, 738u);
    EXPECT_FLOAT_EQ (plugin.processor->platform.uiScale.load(), 2.0f);

    // The editor's own size changes (a menu's size row, the first-show fit) reach the host.
    plugin.host.resizeRequests.clear();
    // A scale applied from inside the editor sends the host one request for 1.5 x 1000 x 369, that
    // is 1500 x 554.
    static_cast<VeskEditor*> (plugin.processor->getActiveEditor())->applyScale (1.5f, false);
    ASSERT_EQ (plugin.host.resizeRequests.size(), 1u);
    EXPECT_EQ (plugin.host.resizeRequests[0], std::make_pair (1500u, 554u));

    // At the host's scale 2 the limits are twice as many physical pixels.
    ASSERT_TRUE (gui->set_scale (p, 2.0));
    // At host scale 2 the smallest size, 750 x 277 logical pixels, becomes 1500 x 554 physical
    // pixels.
    auto w = 100u, h = 100u;
    ASSERT_TRUE (gui->adjust_size (p, &w, &h));
    EXPECT_EQ (w, 1500u);
    EXPECT_EQ (h, 554u);

    gui->destroy (p);
}

TEST (ClapWrapper, AspectRatioTermsAreTheSmallestWholeNumbers)
{
    using tola::clap::ClapEditorHost;
    EXPECT_EQ (ClapEditorHost::aspectRatioTerms (1000.0 / 369.0), std::make_pair (1000u, 369u));
    // A ratio of 1.5 is reported as 3:2, and 2.0 as 2:1.
    EXPECT_EQ (ClapEditorHost::aspectRatioTerms (1.5), std::make_pair (3u, 2u));
    EXPECT_EQ (ClapEditorHost::aspectRatioTerms (2.0), std::make_pair (2u, 1u));
    // A ratio of 0 falls back to 1:1.
    EXPECT_EQ (ClapEditorHost::aspectRatioTerms (0.0), std::make_pair (1u, 1u));
    const auto [w, h] = ClapEditorHost::aspectRatioTerms (3.14159265358979);
    EXPECT_NEAR ((double) w / h, 3.14159265358979, 1.0e-6);  // 355 / 113: terms stay below 100000
}

//==============================================================================
TEST (ClapWrapper, AHostControllerIsLearnedAndMovesItsParameterInAGestureTheHostSees)
{
    InProcessPlugin<VeskProcessor> plugin;
    auto& platform = plugin.processor->platform;
    ASSERT_TRUE (plugin.instance.activate (48000.0, 1, 256));
    ASSERT_TRUE (plugin.instance.startProcessing());

    // Learning is armed for attack; the next controller that qualifies is mapped to it.
    platform.midiMap.startLearn ("attack");

    InputEvents events;
    events.addMidi (10, 0xb4, 121, 0);  // a channel mode message: never learned
    events.addMidi (20, 0xb4, 7, 127);  // channel 5, controller 7
    ProcessAudio audio ({ 2, 2 }, { 2 }, 256);
    auto process = audio.makeProcess (256, &events, nullptr);
    ASSERT_EQ (plugin.instance.process (process), CLAP_PROCESS_CONTINUE);
    // Controller 121 was passed over, and controller 7 at sample 20 was learned.
    EXPECT_EQ (platform.midiMap.ccForParam ("attack"), 7);

    // The platform tick applies the value on the main thread; the host hears it with the next block.
    platform.timerCallback();
    // Controller value 127 is the top of its range. The main-thread tick sets attack to its plain
    // value of 15, which the host hears below as the normalised value 1.0.
    EXPECT_EQ (plugin.processor->state.getRawParameterValue ("attack")->load(), 15.0f);

    OutputEvents out;
    auto next = audio.makeProcess (256, nullptr, &out);
    ASSERT_EQ (plugin.instance.process (next), CLAP_PROCESS_CONTINUE);
    // The learned move reaches the host as a full gesture (begin, value, end) on attack, parameter
    // index 0.
    ASSERT_EQ (out.events.size(), 3u);
    EXPECT_EQ (out.events[0].type, CLAP_EVENT_PARAM_GESTURE_BEGIN);
    EXPECT_EQ (out.events[1].type, CLAP_EVENT_PARAM_VALUE);
    EXPECT_EQ (out.events[1].value, 1.0);  // the wrapper speaks normalised values
    EXPECT_EQ (out.events[2].type, CLAP_EVENT_PARAM_GESTURE_END);
    for (const auto& e : out.events)
        EXPECT_EQ (e.paramId, plugin.idOf (0));
}
}  // namespace
