// VESK.clap loaded the way a host loads it (dlopen, clap_entry, the factory) and driven
// through the CLAP interfaces only. Where the module must behave like the processor itself
// (audio, state bytes), a VeskProcessor made in this test process is the reference.

#include "ClapTestHost.h"
#include "support/Deadline.h"
#include "support/HostileInputs.h"
#include "support/MallocCounter.h"
#include "support/SampleRateCases.h"
#include "support/ScreenImage.h"
#include "support/ScriptProbe.h"
#include "support/WindowManagerAtoms.h"
#include "support/X11Window.h"

#include "processor/ParameterLayout.h"
#include "processor/VeskProcessor.h"
#include "support/AllocationCounter.h"

#include "clap/ClapExtensions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <map>
#include <random>
#include <thread>

namespace
{
using namespace vesk::test;

// Tests a built CLAP plug-in module by loading it as a host would and driving it only through the
// CLAP entry, factory and extension calls. The fixture loads the module once per test and checks
// it exposes a factory. makeInstance creates and inits plug-in instances against a TestHost, which
// records the host-side callbacks the tests inspect. For audio output and saved state bytes, a
// VeskProcessor built inside the test process serves as the reference, and the module's samples
// and bytes must equal it exactly. GUI tests run only when an X display is present.
constexpr const char* veskId = "com.toladsp.vesk";

class VeskClapModuleTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // ASSERT in SetUp ends the test before its body runs, so no test touches a factory from a
        // module that failed to load; the module's own error text is appended to the failure.
        ASSERT_TRUE (module.isLoaded()) << VESK_CLAP_MODULE << ": " << module.error();
        factory = module.factory();
        ASSERT_NE (factory, nullptr);
    }

    // Uses EXPECT rather than ASSERT because a gtest fatal assertion cannot appear in a function
    // returning a value. A failed create therefore still returns an instance, empty, and the
    // caller's own ASSERT on it stops the test. init is only attempted on a created plug-in, since
    // calling through a null plug-in would crash.
    std::unique_ptr<PluginInstance> makeInstance (TestHost& hostToUse)
    {
        auto instance = std::make_unique<PluginInstance> (factory->create_plugin (factory, hostToUse.get(), veskId));
        EXPECT_TRUE (*instance);
        if (*instance)
        {
            EXPECT_TRUE (instance->init());
        }
        return instance;
    }

    // Most tests use the fixture's own host; tests that must observe a second, untouched host's
    // callbacks pass their own TestHost.
    std::unique_ptr<PluginInstance> makeInstance() { return makeInstance (host); }

    // VESK_CLAP_MODULE is a path defined for the build; the module stays loaded for the whole
    // test, so it outlives every instance made from its factory.
    ClapModule module { VESK_CLAP_MODULE };
    TestHost host;
    const clap_plugin_factory_t* factory = nullptr;
};

// Keyed by display name, so a later parameter with an equal name would overwrite an earlier one;
// the tests rely on all 18 names being distinct, which
// EighteenParametersWithStableIdsInLayoutOrder checks.
std::map<std::string, clap_param_info_t> parametersByName (const PluginInstance& instance)
{
    std::map<std::string, clap_param_info_t> byName;
    for (const auto& info : instance.parameters())
        byName[info.name] = info;
    return byName;
}

// The normalised value for a host value: stepped parameters count steps, the others are normalised.
float normalisedFor (const clap_param_info_t& info, double clapValue)
{
    // Stepped parameters carry their step index as the host value, so it is divided by max_value:
    // Speed at 2.0 with max 2 gives 1.0, Band at 1.0 gives 0.5, and a toggle at 1.0 with max 1
    // stays 1.0. Continuous parameters already run from 0 to 1 and pass through unchanged.
    if ((info.flags & CLAP_PARAM_IS_STEPPED) != 0)
        return static_cast<float> (clapValue / info.max_value);
    return static_cast<float> (clapValue);
}

// Copies the block's bytes so a JUCE state can be compared with, or fed back as, the byte vectors
// the CLAP state calls use.
std::vector<std::uint8_t> bytesOf (const juce::MemoryBlock& block)
{
    const auto* data = static_cast<const std::uint8_t*> (block.getData());
    return { data, data + block.getSize() };
}

//==============================================================================
TEST_F (VeskClapModuleTest, DescriptorNamesThePlugin)
{
    // Exactly one plug-in is offered, so index 1 is already past the end and must give null rather
    // than read beyond the list.
    ASSERT_EQ (factory->get_plugin_count (factory), 1u);
    EXPECT_EQ (factory->get_plugin_descriptor (factory, 1), nullptr);
    EXPECT_EQ (module.pluginEntry()->get_factory ("clap.no-such-factory"), nullptr);

    const auto* d = factory->get_plugin_descriptor (factory, 0);
    ASSERT_NE (d, nullptr);
    EXPECT_TRUE (clap_version_is_compatible (d->clap_version));
    EXPECT_STREQ (d->id, veskId);
    EXPECT_STREQ (d->name, "VESK");
    EXPECT_STREQ (d->vendor, "Tola DSP");
    EXPECT_STREQ (d->version, "1.0.3");
    EXPECT_STREQ (d->description, "Transient Shaper");

    std::vector<std::string> features;
    // The features array is null-terminated; the null check on the array itself guards a
    // descriptor that gives none.
    for (auto f = d->features; f != nullptr && *f != nullptr; ++f)
        features.emplace_back (*f);
    EXPECT_EQ (features, (std::vector<std::string> { "audio-effect", "transient-shaper", "stereo" }));
}

TEST_F (VeskClapModuleTest, UnknownPluginIdIsRefusedWithAWarning)
{
    // The last id differs from the real one only in letter case, so the match must be
    // case-sensitive; the empty id must also be refused.
    for (const char* id : { "com.toladsp.other", "", "com.toladsp.VESK" })
    {
        ::testing::internal::CaptureStdout();
        const auto* plugin = factory->create_plugin (factory, host.get(), id);
        // The refusal is reported on stdout, and the printed text must quote the id it refused, so
        // each id's captured output is checked separately.
        const auto printed = ::testing::internal::GetCapturedStdout();

        EXPECT_EQ (plugin, nullptr) << id;
        EXPECT_NE (printed.find ("refused"), std::string::npos) << printed;
        EXPECT_NE (printed.find (std::string ("\"") + id + "\""), std::string::npos) << printed;
    }

    ::testing::internal::CaptureStdout();
    // A null id is refused with the same message rather than dereferenced.
    EXPECT_EQ (factory->create_plugin (factory, host.get(), nullptr), nullptr);
    EXPECT_NE (::testing::internal::GetCapturedStdout().find ("refused"), std::string::npos);

    // Without a host pointer nothing is created; no output is checked for this case.
    EXPECT_EQ (factory->create_plugin (factory, nullptr, veskId), nullptr);
}

TEST_F (VeskClapModuleTest, PortsOfferMainBusSidechainAndMidiInput)
{
    auto instance = makeInstance();

    const auto inputs = instance->audioPorts (true);
    ASSERT_EQ (inputs.size(), 2u);
    EXPECT_STREQ (inputs[0].name, "Input");
    EXPECT_EQ (inputs[0].flags & CLAP_AUDIO_PORT_IS_MAIN, CLAP_AUDIO_PORT_IS_MAIN);
    EXPECT_EQ (inputs[0].channel_count, 2u);
    EXPECT_STREQ (inputs[0].port_type, CLAP_PORT_STEREO);
    // An in_place_pair of 0 names the port with id 0, so the main input may share buffers with the
    // main output; the sidechain carries CLAP_INVALID_ID because it has no output partner.
    EXPECT_EQ (inputs[0].in_place_pair, 0u);
    EXPECT_STREQ (inputs[1].name, "Sidechain");
    EXPECT_EQ (inputs[1].flags & CLAP_AUDIO_PORT_IS_MAIN, 0u);
    EXPECT_EQ (inputs[1].channel_count, 2u);
    EXPECT_EQ (inputs[1].in_place_pair, CLAP_INVALID_ID);

    const auto outputs = instance->audioPorts (false);
    ASSERT_EQ (outputs.size(), 1u);
    EXPECT_STREQ (outputs[0].name, "Output");
    EXPECT_EQ (outputs[0].flags & CLAP_AUDIO_PORT_IS_MAIN, CLAP_AUDIO_PORT_IS_MAIN);
    EXPECT_EQ (outputs[0].channel_count, 2u);

    // The plug-in takes MIDI on one input note port and offers no note output.
    const auto* notePorts = instance->extension<clap_plugin_note_ports_t> (CLAP_EXT_NOTE_PORTS);
    ASSERT_NE (notePorts, nullptr);
    ASSERT_EQ (notePorts->count (instance->get(), true), 1u);
    EXPECT_EQ (notePorts->count (instance->get(), false), 0u);
    clap_note_port_info_t note {};
    ASSERT_TRUE (notePorts->get (instance->get(), 0, true, &note));
    EXPECT_EQ (note.supported_dialects, static_cast<std::uint32_t> (CLAP_NOTE_DIALECT_MIDI));
    EXPECT_EQ (note.preferred_dialect, static_cast<std::uint32_t> (CLAP_NOTE_DIALECT_MIDI));
    // Index 1 is past the single note port, so get must fail.
    EXPECT_FALSE (notePorts->get (instance->get(), 1, true, &note));

    // Mono and stereo main-bus configurations; the sidechain port stays as it is.
    const auto* configs = instance->extension<clap_plugin_audio_ports_config_t> (CLAP_EXT_AUDIO_PORTS_CONFIG);
    ASSERT_NE (configs, nullptr);
    ASSERT_EQ (configs->count (instance->get()), 2u);
    // Config index 0 is stereo and index 1 is mono; the mono config still counts two input ports
    // because the sidechain stays stereo while only the main bus shrinks to one channel.
    clap_audio_ports_config_t stereo {}, mono {};
    ASSERT_TRUE (configs->get (instance->get(), 0, &stereo));
    ASSERT_TRUE (configs->get (instance->get(), 1, &mono));
    EXPECT_FALSE (configs->get (instance->get(), 2, &mono));
    EXPECT_STREQ (stereo.name, "Stereo");
    EXPECT_EQ (stereo.main_output_channel_count, 2u);
    EXPECT_STREQ (mono.name, "Mono");
    EXPECT_EQ (mono.main_input_channel_count, 1u);
    EXPECT_EQ (mono.input_port_count, 2u);

    // Selecting by id changes what audioPorts reports: the main input drops to one channel and the
    // output's port type becomes mono, while the sidechain keeps two channels. An id that no
    // config has, such as 7, is refused.
    ASSERT_TRUE (configs->select (instance->get(), mono.id));
    EXPECT_EQ (instance->audioPorts (true)[0].channel_count, 1u);
    EXPECT_STREQ (instance->audioPorts (false)[0].port_type, CLAP_PORT_MONO);
    EXPECT_EQ (instance->audioPorts (true)[1].channel_count, 2u);
    EXPECT_FALSE (configs->select (instance->get(), 7));

    // The configuration cannot change while active.
    ASSERT_TRUE (instance->activate (48000.0, 1, 512));
    EXPECT_FALSE (configs->select (instance->get(), stereo.id));
    instance->deactivate();
    EXPECT_TRUE (configs->select (instance->get(), stereo.id));
    EXPECT_EQ (instance->audioPorts (false)[0].channel_count, 2u);
}

TEST_F (VeskClapModuleTest, EighteenParametersWithStableIdsInLayoutOrder)
{
    auto instance = makeInstance();
    const auto infos = instance->parameters();
    ASSERT_EQ (infos.size(), 18u);

    // continuous parameters span 0 to 1 unstepped, choices span 0 to 2 stepped (three steps), and
    // toggles span 0 to 1 stepped, as the loop's range and flag checks below require.
    enum Kind
    {
        continuous,
        choice,
        toggle
    };
    struct Expected
    {
        const char* name;
        clap_id id;  // stored in hosts' projects: these numbers never change
        Kind kind;
        double defaultValue;
    };
    // Listed in the order the plug-in reports its parameters, since the loop pairs infos[i] with
    // expected[i]; defaults are in host units, so Speed's 1.0 is its middle step.
    const Expected expected[] = {
        { "Attack", 1167440125u, continuous, 0.5 },      { "Sustain", 1103988874u, continuous, 0.5 },
        { "Attack Tone", 1117564281u, continuous, 0.5 }, { "Sustain Tone", 1480812770u, continuous, 0.5 },
        { "Speed", 2072037248u, choice, 1.0 },           { "Band", 815078726u, choice, 0.0 },
        { "Focus", 337658899u, continuous, 0.502107 },   { "Mix", 1469012833u, continuous, 1.0 },
        { "Output", 2041138948u, continuous, 0.5 },      { "Clip", 1393659643u, toggle, 1.0 },
        { "Auto Gain", 1524183657u, toggle, 1.0 },       { "Ext SC", 249685362u, toggle, 0.0 },
        { "SC Gain", 48824140u, continuous, 0.5 },       { "Bypass", 1573592237u, toggle, 0.0 },
        { "Stereo", 1093393577u, choice, 0.0 },          { "Delta", 1795259425u, toggle, 0.0 },
        { "Bite", 878857167u, continuous, 0.0 },         { "Auto Set", 537388814u, toggle, 0.0 },
    };

    for (std::size_t i = 0; i < infos.size(); ++i)
    {
        const auto& info = infos[i];
        const auto& want = expected[i];
        SCOPED_TRACE (want.name);

        EXPECT_STREQ (info.name, want.name);
        EXPECT_EQ (info.id, want.id);
        EXPECT_NE (info.flags & CLAP_PARAM_IS_AUTOMATABLE, 0u);
        EXPECT_EQ (info.min_value, 0.0);
        EXPECT_EQ (info.max_value, want.kind == choice ? 2.0 : 1.0);
        EXPECT_EQ ((info.flags & CLAP_PARAM_IS_STEPPED) != 0, want.kind != continuous);
        // Only the parameter named Bypass may carry the bypass flag.
        EXPECT_EQ ((info.flags & CLAP_PARAM_IS_BYPASS) != 0, std::string (want.name) == "Bypass");
        EXPECT_NEAR (info.default_value, want.defaultValue, 1e-6);
        // Checks both that the advertised default is right and that a fresh instance actually
        // holds it.
        EXPECT_NEAR (*instance->value (info.id), want.defaultValue, 1e-6);
    }

    // 12345 is used as an id none of the parameters has; value must answer with no value, not a
    // default.
    EXPECT_FALSE (instance->value (12345u).has_value());
    clap_param_info_t beyond {};
    // Index 18 is one past the last parameter, so get_info must refuse it.
    EXPECT_FALSE (instance->extension<clap_plugin_params_t> (CLAP_EXT_PARAMS)->get_info (instance->get(), 18, &beyond));
}

TEST_F (VeskClapModuleTest, ParameterTextsBothWays)
{
    auto instance = makeInstance();
    const auto params = parametersByName (*instance);

    struct ToText
    {
        const char* name;
        double value;
        const char* text;
    };
    // Attack maps its 0 to 1 range onto a 30 dB span centred on 0 dB: 0.5 gives 0.0 dB, 0 gives
    // -15.0 dB, and 18.5/30 is 0.5 + 3.5/30, so it shows +3.5 dB. Focus runs on a logarithmic
    // scale from 60 to 8000 Hz, so 0.5 gives the geometric mean, sqrt(60 * 8000), about 692.8,
    // shown as 693 Hz.
    const ToText toText[] = {
        { "Attack", 0.5, "0.0 dB" },     { "Attack", 18.5 / 30.0, "+3.5 dB" },
        { "Attack", 0.0, "-15.0 dB" },   { "Sustain", 1.0, "+24.0 dB" },
        { "Attack Tone", 0.0, "-1.00" }, { "Focus", 0.0, "60 Hz" },
        { "Focus", 0.5, "693 Hz" },      { "Focus", 1.0, "8000 Hz" },
        { "Mix", 1.0, "100 %" },         { "Speed", 0.0, "FAST" },
        { "Speed", 2.0, "SLOW" },        { "Band", 1.0, "LOW" },
        { "Stereo", 1.0, "L/R" },        { "Clip", 1.0, "On" },
        { "Bypass", 0.0, "Off" },
    };
    for (const auto& c : toText)
        EXPECT_EQ (instance->valueToText (params.at (c.name).id, c.value), std::optional<std::string> (c.text))
            << c.name << " " << c.value;

    struct FromText
    {
        const char* name;
        const char* text;
        double value;
    };
    // Parsing accepts a unit with or without a space, clamps out-of-range numbers (Attack "99"
    // gives 1.0, Focus "20000" gives 1.0), and reads a choice's label back to its step: SLOW is
    // 2.0 and M/S is Stereo's step 2. Text with no number, "loud", comes back as 0.5, the 0 dB
    // point.
    const FromText fromText[] = {
        { "Attack", "3.5 dB", 18.5 / 30.0 },
        { "Attack", "3.5dB", 18.5 / 30.0 },
        { "Attack", "99", 1.0 },
        { "Attack", "loud", 0.5 },
        { "Focus", "20000", 1.0 },
        { "Focus", "60 Hz", 0.0 },
        { "Speed", "SLOW", 2.0 },
        { "Stereo", "M/S", 2.0 },
        { "Clip", "Off", 0.0 },
        { "Delta", "On", 1.0 },
    };
    for (const auto& c : fromText)
    {
        const auto value = instance->textToValue (params.at (c.name).id, c.text);
        ASSERT_TRUE (value.has_value()) << c.name << " " << c.text;
        EXPECT_NEAR (*value, c.value, 1e-6) << c.name << " " << c.text;
    }

    EXPECT_FALSE (instance->valueToText (12345u, 0.5).has_value());
    EXPECT_FALSE (instance->textToValue (12345u, "1").has_value());
    // Alongside the unknown ids above, a NaN value has no text, so value_to_text must fail rather
    // than print it.
    EXPECT_FALSE (instance->valueToText (params.at ("Attack").id, std::nan ("")).has_value());

    // A display buffer too small for the text gets a cut, terminated string.
    const auto* ext = instance->extension<clap_plugin_params_t> (CLAP_EXT_PARAMS);
    // Attack at 0.0 reads "-15.0 dB", nine bytes with its terminator, so a four-byte buffer must
    // be cut; the fill with 'x' shows that the last byte was really written as 0.
    char small[4] = { 'x', 'x', 'x', 'x' };
    ASSERT_TRUE (ext->value_to_text (instance->get(), params.at ("Attack").id, 0.0, small, sizeof (small)));
    EXPECT_EQ (small[3], 0);
}

//==============================================================================
// The reference: the processor itself, with the layout the module gives it.
struct ReferenceProcessor
{
    explicit ReferenceProcessor (int mainChannels)
    {
        // Builds the same layout the module uses: main in and out on bus 0, mono or stereo as
        // asked, and a stereo sidechain on input bus 1.
        auto layout = processor.getBusesLayout();
        const auto main = mainChannels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
        layout.inputBuses.getReference (0) = main;
        layout.outputBuses.getReference (0) = main;
        layout.inputBuses.getReference (1) = juce::AudioChannelSet::stereo();
        EXPECT_TRUE (processor.setBusesLayout (layout));
        // The rate and block size are set before prepareToPlay, matching the 48 kHz, 512-frame
        // activation every comparing test uses.
        processor.setRateAndBufferSizeDetails (48000.0, 512);
        processor.prepareToPlay (48000.0, 512);
    }

    // Takes a layout index and a normalised value, the processor's own units, so a stepped host
    // value has to pass through normalisedFor first.
    void set (int index, float normalised) { processor.getParameters()[index]->setValueNotifyingHost (normalised); }

    VeskProcessor processor;
};

// Seeded so that a channel of a block gets the same noise whenever the seed is the same; values
// stay within -0.8 to 0.8.
void fillNoise (float* data, int n, unsigned seed)
{
    std::mt19937 random (seed);
    std::uniform_real_distribution<float> dist (-0.8f, 0.8f);
    for (int i = 0; i < n; ++i)
        data[i] = dist (random);
}

TEST_F (VeskClapModuleTest, ProcessesAudioAsTheProcessorDoes)
{
    struct Case
    {
        const char* name;
        int mainChannels;
        // When false, the host gives the plug-in only the main input port; the reference then
        // processes its two sidechain channels as silence, since expected.clear() leaves them at
        // zero.
        bool sidechainPort;  // the host passes the sidechain port at all
        bool inPlace;
    };
    const Case cases[] = { { "stereo with sidechain", 2, true, false },
                           { "stereo without sidechain", 2, false, false },
                           { "stereo in place", 2, true, true },
                           { "mono with sidechain", 1, true, false } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto instance = makeInstance();
        // Config 1 is the mono layout, selected before activation because selection is refused
        // while active.
        if (c.mainChannels == 1)
        {
            const auto* configs = instance->extension<clap_plugin_audio_ports_config_t> (CLAP_EXT_AUDIO_PORTS_CONFIG);
            ASSERT_TRUE (configs->select (instance->get(), 1));
        }

        ASSERT_TRUE (instance->activate (48000.0, 1, 512));
        ASSERT_TRUE (instance->startProcessing());
        // The reference is built per case with the same main-channel count, so both start from a
        // fresh state.
        ReferenceProcessor reference (c.mainChannels);

        const auto mainCh = static_cast<std::uint32_t> (c.mainChannels);
        std::vector<std::uint32_t> ins { mainCh };
        if (c.sidechainPort)
            ins.push_back (2);
        ProcessAudio audio (ins, { mainCh }, 512);
        // In place, input and output share buffers, so the module overwrites its input; the
        // expected copy is taken from the inputs before processing, which keeps the reference
        // correct.
        if (c.inPlace)
            audio.shareMainPorts();

        // Laid out as the processor's buses: the main channels first, then the two sidechain
        // channels at index mainChannels.
        juce::AudioBuffer<float> expected (c.mainChannels + 2, 512);
        juce::MidiBuffer midi;

        for (unsigned block = 0; block < 6; ++block)
        {
            // Block 3 runs 100 frames, below the activated 512, to check that short blocks are
            // handled like full ones.
            const int n = block == 3 ? 100 : 512;  // one short block
            expected.clear();
            for (int ch = 0; ch < c.mainChannels; ++ch)
            {
                // The seed block * 10 + ch varies by block and channel; the sidechain adds 1000 so
                // its noise differs from the main input's.
                fillNoise (audio.input (0, static_cast<std::size_t> (ch)), n, block * 10 + static_cast<unsigned> (ch));
                expected.copyFrom (ch, 0, audio.input (0, static_cast<std::size_t> (ch)), n);
            }
            if (c.sidechainPort)
                for (std::size_t ch = 0; ch < 2; ++ch)
                {
                    fillNoise (audio.input (1, ch), n, 1000 + block * 10 + static_cast<unsigned> (ch));
                    expected.copyFrom (c.mainChannels + static_cast<int> (ch), 0, audio.input (1, ch), n);
                }

            auto process = audio.makeProcess (static_cast<std::uint32_t> (n), nullptr, nullptr);
            ASSERT_EQ (instance->process (process), CLAP_PROCESS_CONTINUE);

            // A view over the first n samples, so the reference processes exactly the frames the
            // module was given.
            juce::AudioBuffer<float> view (expected.getArrayOfWritePointers(), expected.getNumChannels(), n);
            reference.processor.processBlock (view, midi);

            // ASSERT_EQ on floats demands bit-identical samples, so the module must run the very
            // same processing as the processor, not an approximation.
            for (int ch = 0; ch < c.mainChannels; ++ch)
                for (int i = 0; i < n; ++i)
                    ASSERT_EQ (audio.output (0, static_cast<std::size_t> (ch))[i], expected.getSample (ch, i))
                        << "block " << block << " channel " << ch << " sample " << i;
        }
    }
}

TEST_F (VeskClapModuleTest, ParameterEventTakesEffectAtItsSample)
{
    auto instance = makeInstance();
    const auto params = instance->parameters();
    ASSERT_TRUE (instance->activate (48000.0, 1, 512));
    ASSERT_TRUE (instance->startProcessing());
    ReferenceProcessor reference (2);

    // Attack to +15 dB at sample 200 and Mix to 50 % at 300: the processor run in three
    // pieces with the values changed between them is what the module must give.
    ProcessAudio audio ({ 2, 2 }, { 2 }, 512);
    juce::AudioBuffer<float> expected (4, 512);
    expected.clear();
    for (std::size_t ch = 0; ch < 2; ++ch)
    {
        fillNoise (audio.input (0, ch), 512, 7 + static_cast<unsigned> (ch));
        expected.copyFrom (static_cast<int> (ch), 0, audio.input (0, ch), 512);
    }

    InputEvents events;
    events.addParameterValue (200, params[0].id, 1.0);
    events.addParameterValue (300, params[7].id, 0.5, params[7].cookie);
    auto process = audio.makeProcess (512, &events, nullptr);
    ASSERT_EQ (instance->process (process), CLAP_PROCESS_CONTINUE);

    juce::MidiBuffer midi;
    // Each piece is a view starting at sample start of the same buffer, so the reference processes
    // the block in order with its state carried across the cuts; 200 + 100 + 212 makes up the 512
    // frames.
    const auto runPiece = [&] (int start, int length)
    {
        juce::AudioBuffer<float> piece (expected.getArrayOfWritePointers(), 4, start, length);
        reference.processor.processBlock (piece, midi);
    };
    runPiece (0, 200);
    // Both are continuous parameters, so the host values are already normalised and can be set
    // directly.
    reference.set (0, 1.0f);
    runPiece (200, 100);
    reference.set (7, 0.5f);
    runPiece (300, 212);

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 512; ++i)
            ASSERT_EQ (audio.output (0, static_cast<std::size_t> (ch))[i], expected.getSample (ch, i)) << ch << " " << i;

    // After the block the module must hold the values that arrived by event.
    EXPECT_EQ (*instance->value (params[0].id), 1.0);
    EXPECT_EQ (*instance->value (params[7].id), 0.5);
}

//==============================================================================
TEST_F (VeskClapModuleTest, HostChangesAreNotEchoedAndPluginChangesReachTheHost)
{
    auto instance = makeInstance();
    const auto params = parametersByName (*instance);
    const auto autoSet = params.at ("Auto Set");

    // The host's own change comes back neither as an event nor as a flush request.
    InputEvents in;
    in.addParameterValue (0, params.at ("Attack").id, 0.75);
    in.addParameterValue (0, autoSet.id, 1.0);
    OutputEvents out;
    instance->flush (&in, &out);
    EXPECT_TRUE (out.events.empty());
    EXPECT_EQ (host.flushRequests.load(), 0);
    EXPECT_EQ (*instance->value (autoSet.id), 1.0);

    // A restored state with Auto Set on must not start listening: the plug-in switches it off
    // itself when it is prepared, and tells the host.
    const auto saved = instance->saveState();
    ASSERT_TRUE (saved.has_value());

    TestHost otherHost;
    auto other = makeInstance (otherHost);
    // Loading alone must not switch Auto Set off or ask for a flush; only activation does.
    ASSERT_TRUE (other->loadState (*saved));
    EXPECT_EQ (otherHost.flushRequests.load(), 0);
    ASSERT_TRUE (other->activate (48000.0, 1, 512));
    EXPECT_EQ (*other->value (autoSet.id), 0.0);
    // At least one flush request, since the plug-in has a change the host does not yet know of.
    EXPECT_GE (otherHost.flushRequests.load(), 1);

    ASSERT_TRUE (other->startProcessing());
    ProcessAudio audio ({ 2, 2 }, { 2 }, 64);
    OutputEvents fromPlugin;
    auto process = audio.makeProcess (64, nullptr, &fromPlugin);
    ASSERT_EQ (other->process (process), CLAP_PROCESS_CONTINUE);

    // The switch-off reaches the host as exactly one value event, Auto Set at 0, in the first
    // processed block.
    ASSERT_EQ (fromPlugin.events.size(), 1u);
    EXPECT_EQ (fromPlugin.events[0].type, CLAP_EVENT_PARAM_VALUE);
    EXPECT_EQ (fromPlugin.events[0].paramId, autoSet.id);
    EXPECT_EQ (fromPlugin.events[0].value, 0.0);
}

TEST_F (VeskClapModuleTest, StateRoundTripsWithTheProcessorsOwnBytes)
{
    auto instance = makeInstance();
    const auto infos = instance->parameters();

    // A setting for every parameter, away from its default.
    const std::map<std::string, double> settings = {
        { "Attack", 0.8 },    { "Sustain", 0.2 }, { "Attack Tone", 0.1 }, { "Sustain Tone", 0.9 }, { "Speed", 2.0 },
        { "Band", 1.0 },      { "Focus", 0.3 },   { "Mix", 0.6 },         { "Output", 0.45 },      { "Clip", 0.0 },
        { "Auto Gain", 0.0 }, { "Ext SC", 1.0 },  { "SC Gain", 0.7 },     { "Bypass", 1.0 },       { "Stereo", 2.0 },
        { "Delta", 1.0 },     { "Bite", 0.35 },   { "Auto Set", 0.0 },
    };
    ASSERT_EQ (settings.size(), infos.size());

    InputEvents in;
    ReferenceProcessor reference (2);
    for (std::size_t i = 0; i < infos.size(); ++i)
    {
        const auto value = settings.at (infos[i].name);
        in.addParameterValue (0, infos[i].id, value);
        reference.set (static_cast<int> (i), normalisedFor (infos[i], value));
    }
    // No output events are asked for; the flush only applies the values.
    instance->flush (&in, nullptr);

    const auto saved = instance->saveState();
    ASSERT_TRUE (saved.has_value());

    juce::MemoryBlock own;
    reference.processor.getStateInformation (own);
    // The module's saved state must be byte for byte what the processor's getStateInformation
    // writes for the same values.
    EXPECT_EQ (*saved, bytesOf (own)) << "the module's state is the processor's own bytes";

    TestHost otherHost;
    auto other = makeInstance (otherHost);
    ASSERT_TRUE (other->loadState (*saved));
    for (const auto& info : infos)
        EXPECT_NEAR (*other->value (info.id), settings.at (info.name), 1e-6) << info.name;

    // Loading must neither ask for a rescan nor for a flush, and saving again must reproduce the
    // loaded bytes exactly.
    EXPECT_TRUE (otherHost.paramRescans.empty());  // the host that loaded the state reads the values itself
    EXPECT_EQ (otherHost.flushRequests.load(), 0);
    EXPECT_EQ (other->saveState(), saved);

    // Hosts hand streams over in pieces of their own choosing.
    MemoryOutStream trickle (7);
    ASSERT_TRUE (instance->extension<clap_plugin_state_t> (CLAP_EXT_STATE)->save (instance->get(), trickle.get()));
    EXPECT_EQ (trickle.bytes, *saved);
    EXPECT_GT (trickle.writeCalls, 1);

    auto third = makeInstance();
    // Loading through reads of one byte at a time must rebuild the same state, so the loader has
    // to gather bytes until the stream ends.
    MemoryInStream oneByteAtATime (*saved, 1);
    ASSERT_TRUE (third->extension<clap_plugin_state_t> (CLAP_EXT_STATE)->load (third->get(), oneByteAtATime.get()));
    EXPECT_EQ (third->saveState(), saved);
}

TEST_F (VeskClapModuleTest, AReopenedProjectTellsTheHostOfNoChange)
{
    // The project as it was saved: a few values moved by hand.
    auto saving = makeInstance();
    const auto infos = saving->parameters();
    const auto params = parametersByName (*saving);
    InputEvents moved;
    // Attack and Focus are given more digits than a float holds, so the host's stored copies below
    // differ slightly from the state's values.
    moved.addParameterValue (0, params.at ("Attack").id, 0.8123456789);
    moved.addParameterValue (0, params.at ("Focus").id, 0.3333333333);
    moved.addParameterValue (0, params.at ("Mix").id, 0.61);
    moved.addParameterValue (0, params.at ("Speed").id, 2.0);
    saving->flush (&moved, nullptr);
    const auto saved = *saving->saveState();

    // What a host keeps of each value beside the state: a float, written with six digits.
    InputEvents storedValues;
    std::map<clap_id, double> savedValues;
    for (const auto& info : infos)
    {
        savedValues[info.id] = *saving->value (info.id);
        char text[32];
        // The value is narrowed to float and printed with %g, six significant digits: 0.8123456789
        // becomes 0.812346, about 3.2e-7 away, and 0.3333333333 becomes 0.333333. The host sends
        // these back, and they must not count as a change.
        std::snprintf (text, sizeof (text), "%g", static_cast<double> (static_cast<float> (savedValues[info.id])));
        storedValues.addParameterValue (0, info.id, std::strtod (text, nullptr));
    }

    // Reopened as hosts do it: activated before or after the state is loaded, then the host's
    // own values sent back, and a second of audio with the host's timers and callbacks served.
    for (const bool activateFirst : { true, false })
    {
        SCOPED_TRACE (activateFirst ? "activated, then loaded" : "loaded, then activated");
        TestHost reopening;
        auto instance = makeInstance (reopening);

        if (activateFirst)
        {
            ASSERT_TRUE (instance->activate (48000.0, 1, 512));
        }
        ASSERT_TRUE (instance->loadState (saved));
        if (! activateFirst)
        {
            ASSERT_TRUE (instance->activate (48000.0, 1, 512));
        }

        ASSERT_TRUE (instance->startProcessing());
        ProcessAudio audio ({ 2, 2 }, { 2 }, 512);
        std::vector<OutputEvents::Event> told;

        // 100 blocks of 512 frames at 48 kHz are about 1.07 s of audio; the stored values arrive
        // in block 0 only.
        for (int block = 0; block < 100; ++block)
        {
            OutputEvents out;
            auto process = audio.makeProcess (512, block == 0 ? &storedValues : nullptr, &out);
            ASSERT_EQ (instance->process (process), CLAP_PROCESS_CONTINUE);
            told.insert (told.end(), out.events.begin(), out.events.end());

            // Timers are fired and a requested main-thread callback is served every block, so any
            // change the plug-in would report has a chance to surface.
            reopening.fireTimers (instance->get());
            if (reopening.callbackRequests.load() > 0)
                instance->get()->on_main_thread (instance->get());
            // Every tenth block sleeps 10 ms, at least 100 ms in all, giving the processor's own
            // clock-driven timers time to run.
            if (block % 10 == 0)
                std::this_thread::sleep_for (std::chrono::milliseconds (10));  // the processor's timers
        }

        // A final flush picks up anything still waiting to be told to the host.
        OutputEvents flushed;
        instance->flush (nullptr, &flushed);
        told.insert (told.end(), flushed.events.begin(), flushed.events.end());

        // After reopening, the host sees no rescan, no dirty mark, no event and no flush request,
        // as though the project were untouched.
        EXPECT_TRUE (reopening.paramRescans.empty()) << reopening.paramRescans.size() << " rescans";
        EXPECT_EQ (reopening.dirtyMarks.load(), 0);
        EXPECT_EQ (told.size(), 0u) << "first: parameter " << (told.empty() ? 0 : told[0].paramId);
        EXPECT_EQ (reopening.flushRequests.load(), 0);

        // The values must be within 1e-6 of those saved, which the six-digit copies sent back also
        // are.
        for (const auto& info : infos)
            EXPECT_NEAR (*instance->value (info.id), savedValues[info.id], 1e-6) << info.name;

        EXPECT_EQ (instance->saveState(), saved) << "saving the untouched project writes other bytes";
    }
}

TEST_F (VeskClapModuleTest, BadStateIsRefusedAndChangesNothing)
{
    auto source = makeInstance();
    InputEvents in;
    in.addParameterValue (0, source->parameters()[0].id, 0.9);
    source->flush (&in, nullptr);
    const auto valid = *source->saveState();

    std::vector<std::uint8_t> claimsMore (valid);
    // Setting bytes 4 and 5 and cutting the state to 40 bytes leaves a stream whose stated text
    // length far exceeds the bytes that follow.
    claimsMore[4] = 0xff;  // the length field says far more text than there is
    claimsMore[5] = 0xff;
    claimsMore.resize (40);

    juce::MemoryBlock otherPlugin;
    // A well-formed JUCE binary state whose XML root the processor does not expect.
    juce::AudioProcessor::copyXmlToBinary (juce::XmlElement ("SOMETHING_ELSE"), otherPlugin);

    std::vector<std::uint8_t> garbage (300);
    // Bytes follow i * 37 + 11 mod 256, a pattern that is not a valid state.
    for (std::size_t i = 0; i < garbage.size(); ++i)
        garbage[i] = static_cast<std::uint8_t> (i * 37 + 11);

    struct Case
    {
        const char* name;
        std::vector<std::uint8_t> bytes;
        // The stream position at which reads fail, or -1 for none; the read-error case fails a
        // third of the way into a valid state.
        std::int64_t errorAt;
    };
    const Case cases[] = {
        { "empty", {}, -1 },
        { "cut short", std::vector<std::uint8_t> (valid.begin(), valid.begin() + static_cast<long> (valid.size() / 2)), -1 },
        { "header only", std::vector<std::uint8_t> (valid.begin(), valid.begin() + 8), -1 },
        { "length lies", claimsMore, -1 },
        { "garbage", garbage, -1 },
        { "another plug-in's state", bytesOf (otherPlugin), -1 },
        { "read error", valid, static_cast<std::int64_t> (valid.size() / 3) },
    };

    auto instance = makeInstance();
    const auto infos = instance->parameters();
    // The instance's state before any bad load; each refused load must leave it byte-identical, so
    // a failed load applies nothing.
    const auto before = instance->saveState();

    for (const auto& c : cases)
    {
        // SIZE_MAX lets each read take as many bytes as it asks for; only errorAt makes a stream
        // fail.
        MemoryInStream stream (c.bytes, SIZE_MAX, c.errorAt);
        EXPECT_FALSE (instance->extension<clap_plugin_state_t> (CLAP_EXT_STATE)->load (instance->get(), stream.get())) << c.name;
        EXPECT_EQ (instance->saveState(), before) << c.name;
    }

    // No refused load may ask the host to rescan parameters.
    EXPECT_TRUE (host.paramRescans.empty());

    // A stream that fails while saving, or stops taking bytes, is a failed save.
    MemoryOutStream failing (SIZE_MAX, 0);
    EXPECT_FALSE (instance->extension<clap_plugin_state_t> (CLAP_EXT_STATE)->save (instance->get(), failing.get()));
    MemoryOutStream stuck (0);
    EXPECT_FALSE (instance->extension<clap_plugin_state_t> (CLAP_EXT_STATE)->save (instance->get(), stuck.get()));
}

//==============================================================================
// States that JUCE's own parser loops on, overflows the stack on, or that cost time by the square
// or the cube of their attributes: each is refused at once, whatever the module's wrapper does
// with a state before the processor reads it.
TEST_F (VeskClapModuleTest, StatesThatWouldHangStallOrCrashAreRefusedAtOnce)
{
    struct Case
    {
        const char* name;
        std::string text;
    };
    // The first case's text stands as given; the others are built by helpers at the sizes named.
    const Case cases[] = {
        { "a processing instruction followed by text inside an element",
          "<VESKPRES>\r\n\rgs<?xml`vo=nesir\"?>\r*\r\n<equot\";/>" },
        { "nesting 40,000 levels deep", nestedElements ("VESK", 40000) },
        { "2,000 attributes of different names", elementWithAttributes ("VESK", 2000) },
        { "50,000 attributes of one name", elementWithAttributes ("VESK", 50000, true) },
    };

    auto instance = makeInstance();
    const auto before = instance->saveState();

    for (const auto& c : cases)
    {
        // Each case gets 10 s; the Deadline helper is given that time and the case name.
        const Deadline deadline (c.name, std::chrono::seconds (10));
        MemoryInStream stream (wrappedAsState (c.text));
        EXPECT_FALSE (instance->extension<clap_plugin_state_t> (CLAP_EXT_STATE)->load (instance->get(), stream.get())) << c.name;
        EXPECT_EQ (instance->saveState(), before) << c.name;
    }
}

//==============================================================================
TEST_F (VeskClapModuleTest, CallsInTheWrongOrderFailWithoutHarm)
{
    auto instance = makeInstance();
    const auto* plugin = instance->get();
    ProcessAudio audio ({ 2, 2 }, { 2 }, 512);
    auto process = audio.makeProcess (256, nullptr, nullptr);

    // makeInstance has already called init, so this is the second call.
    EXPECT_FALSE (plugin->init (plugin)) << "init twice";
    EXPECT_EQ (plugin->process (plugin, &process), CLAP_PROCESS_ERROR) << "process before activate";
    EXPECT_FALSE (plugin->start_processing (plugin)) << "start before activate";
    // Deactivate, stop_processing and reset while inactive must be harmless no-ops; nothing is
    // checked beyond not crashing.
    plugin->deactivate (plugin);  // deactivate while inactive: nothing happens
    plugin->stop_processing (plugin);
    plugin->reset (plugin);

    // A zero sample rate or a zero maximum block size is refused, leaving the instance inactive
    // for the real activation that follows.
    EXPECT_FALSE (plugin->activate (plugin, 0.0, 1, 512)) << "no sample rate";
    EXPECT_FALSE (plugin->activate (plugin, 48000.0, 1, 0)) << "no block size";
    ASSERT_TRUE (instance->activate (48000.0, 1, 256));
    EXPECT_FALSE (plugin->activate (plugin, 48000.0, 1, 256)) << "activate twice";

    // Activated for at most 256 frames, so a 512-frame block must be refused rather than
    // processed.
    auto tooLong = audio.makeProcess (512, nullptr, nullptr);
    EXPECT_EQ (plugin->process (plugin, &tooLong), CLAP_PROCESS_ERROR) << "more frames than activated for";

    auto noOutputs = audio.makeProcess (256, nullptr, nullptr);
    noOutputs.audio_outputs_count = 0;
    EXPECT_EQ (plugin->process (plugin, &noOutputs), CLAP_PROCESS_ERROR) << "no output port";
    // Missing outputs or a null process struct give an error; a valid 256-frame block then still
    // processes, so the refusals left no harm.
    EXPECT_EQ (plugin->process (plugin, nullptr), CLAP_PROCESS_ERROR);

    EXPECT_EQ (plugin->process (plugin, &process), CLAP_PROCESS_CONTINUE);
    EXPECT_EQ (plugin->get_extension (plugin, "clap.no-such-extension"), nullptr);

    // Destroyed while still active and processing: the plug-in winds itself down.
    ASSERT_TRUE (instance->startProcessing());
    // A second instance is activated and started, then destroyed without stop or deactivate; it
    // must wind itself down.
    const auto* raw = factory->create_plugin (factory, host.get(), veskId);
    ASSERT_NE (raw, nullptr);
    ASSERT_TRUE (raw->init (raw));
    ASSERT_TRUE (raw->activate (raw, 44100.0, 1, 128));
    ASSERT_TRUE (raw->start_processing (raw));
    raw->destroy (raw);

    // Destroyed without init.
    const auto* bare = factory->create_plugin (factory, host.get(), veskId);
    ASSERT_NE (bare, nullptr);
    // Before init the params extension still answers, reporting no parameters.
    EXPECT_EQ (static_cast<const clap_plugin_params_t*> (bare->get_extension (bare, CLAP_EXT_PARAMS))->count (bare), 0u);
    bare->destroy (bare);
}

TEST_F (VeskClapModuleTest, ProcessingDoesNotAllocate)
{
    // Both counters see into the module: its operator new and its malloc resolve to ours.
    {
        // A count above zero for plug-in creation shows the counter really sees the module's
        // allocations, so the zero counts later prove something.
        ScopedAllocationCounter counter;
        const auto* probe = factory->create_plugin (factory, host.get(), veskId);
        EXPECT_GT (counter.count(), 0u);
        probe->destroy (probe);
    }

    auto instance = makeInstance();
    const auto params = instance->parameters();

    // The malloc counter is checked in the same way where it exists: saving a state must be seen
    // to allocate.
    if (ScopedMallocCounter::isAvailable())
    {
        ScopedMallocCounter counter;
        EXPECT_TRUE (instance->saveState().has_value());
        EXPECT_GT (counter.count(), 0u);
    }

    ASSERT_TRUE (instance->activate (48000.0, 1, 512));
    ASSERT_TRUE (instance->startProcessing());

    ProcessAudio audio ({ 2, 2 }, { 2 }, 512);
    for (std::size_t ch = 0; ch < 2; ++ch)
        fillNoise (audio.input (0, ch), 512, static_cast<unsigned> (ch));

    // Parameter events that cut the block, the bypass switching, and MIDI controllers.
    InputEvents events;
    events.addParameterValue (0, params[0].id, 0.7);
    events.addMidi (10, 0xb0, 20, 64);
    events.addParameterValue (128, params[13].id, 1.0);
    events.addParameterValue (300, params[6].id, 0.2);
    events.addMidi (300, 0xb3, 21, 127);
    events.addParameterValue (400, params[13].id, 0.0);
    OutputEvents out;
    // Reserved beforehand so that the test's own event collection does not allocate inside the
    // counted calls.
    out.events.reserve (64);

    auto process = audio.makeProcess (512, &events, &out);
    // The warm-up block runs before counting; the same process struct, events included, is then
    // reused for every counted round.
    ASSERT_EQ (instance->process (process), CLAP_PROCESS_CONTINUE);  // warm-up

    for (int round = 0; round < 3; ++round)
    {
        std::size_t allocations = 0, mallocs = 0;
        {
            ScopedAllocationCounter counter;
            ScopedMallocCounter mallocCounter;
            instance->process (process);
            allocations = counter.count();
            mallocs = mallocCounter.count();
        }
        EXPECT_EQ (allocations, 0u) << "round " << round;
        EXPECT_EQ (mallocs, 0u) << "round " << round;
    }
}

TEST_F (VeskClapModuleTest, TheFirstBlockOnAFreshAudioThreadDoesNotAllocate)
{
    // A host's audio worker pool may hand any block to a thread that has never called the
    // plug-in: that first call must be as clean as every later one (no lazily made
    // thread-local storage, nothing set up on first use).
    auto instance = makeInstance();
    const auto params = instance->parameters();
    ASSERT_TRUE (instance->activate (48000.0, 1, 512));
    // startProcessing runs on a thread of its own, so no counted round happens on the thread that
    // started processing.
    std::thread ([&] { EXPECT_TRUE (instance->startProcessing()); }).join();

    ProcessAudio audio ({ 2, 2 }, { 2 }, 512);
    for (std::size_t ch = 0; ch < 2; ++ch)
        fillNoise (audio.input (0, ch), 512, static_cast<unsigned> (ch));

    // Host changes (applied without an echo), a bypass switch and a controller: every path
    // of a block that keeps per-thread state.
    InputEvents events;
    events.addParameterValue (0, params[0].id, 0.7);
    events.addParameterValue (128, params[13].id, 1.0);
    events.addMidi (200, 0xb0, 20, 64);
    events.addParameterValue (400, params[13].id, 0.0);
    OutputEvents out;
    out.events.reserve (64);

    // Each round spawns a new thread, makes the process struct there and counts from inside it, so
    // every counted block is that thread's first call into the plug-in.
    for (int round = 0; round < 3; ++round)
    {
        std::size_t allocations = 0, mallocs = 0;
        clap_process_status status = CLAP_PROCESS_ERROR;
        std::thread fresh (
            [&]
            {
                auto process = audio.makeProcess (512, &events, &out);
                ScopedAllocationCounter counter;
                ScopedMallocCounter mallocCounter;
                status = instance->process (process);
                allocations = counter.count();
                mallocs = mallocCounter.count();
            });
        fresh.join();

        EXPECT_EQ (status, CLAP_PROCESS_CONTINUE) << "thread " << round;
        EXPECT_EQ (allocations, 0u) << "thread " << round;
        EXPECT_EQ (mallocs, 0u) << "thread " << round;
    }
}

TEST_F (VeskClapModuleTest, LatencyTailAndRender)
{
    auto instance = makeInstance();
    const auto* plugin = instance->get();

    const auto* latency = instance->extension<clap_plugin_latency_t> (CLAP_EXT_LATENCY);
    ASSERT_NE (latency, nullptr);
    const auto* tail = instance->extension<clap_plugin_tail_t> (CLAP_EXT_TAIL);
    ASSERT_NE (tail, nullptr);
    ASSERT_TRUE (instance->activate (48000.0, 1, 512));
    // The plug-in reports no latency and no tail once active.
    EXPECT_EQ (latency->get (plugin), 0u);
    EXPECT_EQ (tail->get (plugin), 0u);

    const auto* render = instance->extension<clap_plugin_render_t> (CLAP_EXT_RENDER);
    ASSERT_NE (render, nullptr);
    EXPECT_FALSE (render->has_hard_realtime_requirement (plugin));
    EXPECT_TRUE (render->set (plugin, CLAP_RENDER_OFFLINE));
    EXPECT_TRUE (render->set (plugin, CLAP_RENDER_REALTIME));
    // 5 is not one of the defined render modes, so set must refuse it.
    EXPECT_FALSE (render->set (plugin, 5));
}

TEST_F (VeskClapModuleTest, HostTimerDrivesJuceAndIsReturnedOnDestroy)
{
    {
        auto instance = makeInstance();
        // Each instance registers one timer with the host, at a period of 33 ms or less.
        ASSERT_EQ (host.timers.size(), 1u);
        EXPECT_LE (host.timers[0].periodMs, 33u);  // at least as often as the plug-in's own timers
        for (int i = 0; i < 5; ++i)
            host.fireTimers (instance->get());
    }
    // Leaving the scope destroys the instance, which must unregister its timer.
    EXPECT_TRUE (host.timers.empty());

    // A host without timers: JUCE's messages run on a thread of the plug-in's own.
    TestHost plainHost (TestHost::Options { false, false });
    auto instance = makeInstance (plainHost);
    ASSERT_TRUE (*instance);
    EXPECT_TRUE (plainHost.timers.empty());
    ASSERT_TRUE (instance->activate (48000.0, 1, 64));
    ASSERT_TRUE (instance->startProcessing());
    ProcessAudio audio ({ 2, 2 }, { 2 }, 64);
    auto process = audio.makeProcess (64, nullptr, nullptr);
    EXPECT_EQ (instance->process (process), CLAP_PROCESS_CONTINUE);
}

TEST_F (VeskClapModuleTest, InAHostWithoutTimersOrFdsTheProcessorsTimersRunOnTheModulesThread)
{
    // Auto Set's result is applied by the processor's own timer: with nothing driven by the
    // host's main thread, it still reaches the host, as changes with their gestures.
    TestHost plainHost (TestHost::Options { false, true, false });
    auto instance = makeInstance (plainHost);
    const auto params = parametersByName (*instance);
    const auto autoSetId = params.at ("Auto Set").id;
    ASSERT_TRUE (instance->activate (48000.0, 1, 512));
    ASSERT_TRUE (instance->startProcessing());

    ProcessAudio audio ({ 2, 2 }, { 2 }, 512);
    InputEvents listen;
    listen.addParameterValue (0, autoSetId, 1.0);

    // 3.1 s of a steady -20 dBFS tone: Auto Set needs 3 s above its gate.
    for (int block = 0; block < 291; ++block)
    {
        for (std::size_t ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 512; ++i)
                audio.input (0, ch)[i] = 0.1f * std::sin (2.0f * 3.14159265f * 220.0f * (float) (block * 512 + i) / 48000.0f);
        auto process = audio.makeProcess (512, block == 0 ? &listen : nullptr, nullptr);
        ASSERT_EQ (instance->process (process), CLAP_PROCESS_CONTINUE);
    }

    OutputEvents out;
    const auto autoSetOff = [&]
    {
        return std::any_of (out.events.begin(), out.events.end(),
                            [&] (const OutputEvents::Event& e)
                            { return e.type == CLAP_EVENT_PARAM_VALUE && e.paramId == autoSetId && e.value == 0.0; });
    };

    // Small blocks keep being processed for up to 10 s so that events queued from the module's
    // thread can be delivered into out.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (10);
    while (! autoSetOff() && std::chrono::steady_clock::now() < deadline)
    {
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
        auto process = audio.makeProcess (64, nullptr, &out);
        instance->process (process);
    }

    EXPECT_TRUE (autoSetOff());
    EXPECT_GT (plainHost.flushRequests.load(), 0) << "asked for from the module's thread";
    const auto gestures = std::count_if (out.events.begin(), out.events.end(),
                                         [] (const OutputEvents::Event& e) { return e.type == CLAP_EVENT_PARAM_GESTURE_BEGIN; });
    // Auto Set's result arrives as six changes, each opened with a gesture.
    EXPECT_EQ (gestures, 6) << "speed, band, focus, attack, sustain, then Auto Set off";
}

// Every rate a host may offer, with the defaults and with every switch on: the sound stays
// finite and at a sensible level (at 1 to 3.3 kHz Auto Gain's loudness filter once went NaN).
TEST_F (VeskClapModuleTest, PlaysFiniteSoundAtASensibleLevelAtEverySampleRate)
{
    namespace rates = vesk::test::rates;

    auto instance = makeInstance();
    const auto params = parametersByName (*instance);
    ProcessAudio audio ({ 2, 2 }, { 2 }, rates::blockSize);

    // One instance serves every rate and setting, so each case must first put every parameter back
    // as described below.
    for (const double sampleRate : rates::sampleRates)
    {
        for (const auto& settings : rates::settings)
        {
            SCOPED_TRACE (std::to_string (sampleRate) + " Hz, " + settings.name);

            // Deactivated first: what the last case left waiting (an Auto Set result) lands
            // before the settings of this one.
            instance->deactivate();

            InputEvents setUp;
            // Every parameter goes back to its default first, so nothing set by an earlier case
            // carries over; the switches and Bypass are then set for this case.
            for (const auto& [name, info] : params)
                setUp.addParameterValue (0, info.id, info.default_value);
            if (settings.switchesOn)
                for (const char* name : rates::switchNames)
                    setUp.addParameterValue (0, params.at (name).id, 1.0);
            setUp.addParameterValue (0, params.at ("Bypass").id, settings.bypassOn ? 1.0 : 0.0);
            instance->flush (&setUp, nullptr);

            ASSERT_TRUE (instance->activate (sampleRate, 1, rates::blockSize));
            ASSERT_TRUE (instance->startProcessing());

            const auto total = rates::samplesAt (sampleRate);
            rates::Level level;

            for (std::int64_t start = 0; start < total; start += rates::blockSize)
            {
                // The last block may be shorter than rates::blockSize when the total is not a
                // multiple of it.
                const auto n = static_cast<std::uint32_t> (std::min<std::int64_t> (rates::blockSize, total - start));

                for (std::size_t ch = 0; ch < 2; ++ch)
                {
                    for (std::uint32_t i = 0; i < n; ++i)
                        audio.input (0, ch)[i] = rates::signalAt (start + i, sampleRate, static_cast<int> (ch));
                    // The sidechain is fed silence throughout.
                    std::fill (audio.input (1, ch), audio.input (1, ch) + n, 0.0f);
                }

                auto process = audio.makeProcess (n, nullptr, nullptr);
                ASSERT_EQ (instance->process (process), CLAP_PROCESS_CONTINUE);

                for (std::size_t ch = 0; ch < 2; ++ch)
                    for (std::uint32_t i = 0; i < n; ++i)
                        level.add (rates::signalAt (start + i, sampleRate, static_cast<int> (ch)), audio.output (0, ch)[i],
                                   start + i >= total / 2);
            }

            // The output must have no non-finite sample, peak at or below 1.0, and a gain within
            // the case's bounds.
            EXPECT_EQ (level.nonFinite, 0) << "of " << level.samples;
            EXPECT_LE (level.outputPeak, 1.0f);
            EXPECT_GE (level.gainDb(), settings.lowestGainDb);
            EXPECT_LE (level.gainDb(), settings.highestGainDb);
        }
    }
}

//==============================================================================
/** The host's main thread while the plug-in draws: timers fired, the X server given time to
    deliver its events (the only wait here; no plug-in timer is driven by a clock). */
void runHostTimers (TestHost& host, const clap_plugin_t* plugin, int rounds)
{
    // Each round fires the host timers once and then waits 2 ms, so rounds set the time given: 40
    // rounds are about 80 ms.
    for (int i = 0; i < rounds; ++i)
    {
        host.fireTimers (plugin);
        std::this_thread::sleep_for (std::chrono::milliseconds (2));
    }
}

TEST_F (VeskClapModuleTest, GuiOpensScalesResizesAndClosesRepeatedlyWhileAudioRuns)
{
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "needs an X display (scripts/test.sh provides one)";

    X11Window parent (2100, 800);
    ASSERT_TRUE (parent.isValid());

    auto instance = makeInstance();
    const auto* p = instance->get();
    const auto* gui = instance->extension<clap_plugin_gui_t> (CLAP_EXT_GUI);
    ASSERT_NE (gui, nullptr);
    // Only an embedded X11 window is supported; a floating one is refused.
    EXPECT_TRUE (gui->is_api_supported (p, CLAP_WINDOW_API_X11, false));
    EXPECT_FALSE (gui->is_api_supported (p, CLAP_WINDOW_API_X11, true));
    ASSERT_TRUE (instance->activate (48000.0, 1, 512));

    // Audio runs on a thread of its own for the whole test.
    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 };
    std::atomic<bool> processingOk { true };
    // Audio runs on its own thread the whole time the editor opens, resizes and closes, and any
    // failed block is recorded in processingOk.
    std::thread audioThread (
        [&]
        {
            ProcessAudio audio ({ 2, 2 }, { 2 }, 512);
            if (! instance->startProcessing())
                processingOk = false;
            // 256-frame blocks, under the 512 activated; yield keeps the loop from starving the
            // main thread.
            for (unsigned n = 0; ! stop.load(); ++n)
            {
                fillNoise (audio.input (0, 0), 256, n);
                fillNoise (audio.input (0, 1), 256, n + 7);
                auto process = audio.makeProcess (256, nullptr, nullptr);
                if (instance->process (process) != CLAP_PROCESS_CONTINUE)
                    processingOk = false;
                ++blocks;
                std::this_thread::yield();
            }
        });

    clap_window_t window {};
    window.api = CLAP_WINDOW_API_X11;
    window.x11 = parent.id();

    for (int round = 0; round < 4; ++round)
    {
        SCOPED_TRACE (round);
        // Odd rounds use host scale 2.0, so every reported size in the round is the logical 1000
        // by 369 times the scale.
        const double scale = round % 2 == 0 ? 1.0 : 2.0;

        ASSERT_TRUE (gui->create (p, CLAP_WINDOW_API_X11, false));
        EXPECT_TRUE (gui->set_scale (p, scale));
        ASSERT_TRUE (gui->set_parent (p, &window));

        std::uint32_t w = 0, h = 0;
        ASSERT_TRUE (gui->get_size (p, &w, &h));
        EXPECT_EQ (w, static_cast<std::uint32_t> (1000 * scale));
        EXPECT_EQ (h, static_cast<std::uint32_t> (369 * scale));

        clap_gui_resize_hints_t hints {};
        ASSERT_TRUE (gui->can_resize (p));
        ASSERT_TRUE (gui->get_resize_hints (p, &hints));
        EXPECT_EQ (hints.aspect_ratio_width, 1000u);
        EXPECT_EQ (hints.aspect_ratio_height, 369u);

        ASSERT_TRUE (gui->show (p));
        runHostTimers (host, p, 40);
        // Screenshots are taken only in the first two rounds, one at each scale.
        if (round < 2)
            saveScreenshot (parent, scale == 1.0 ? "clap-editor-100" : "clap-editor-200-host-scale");

        // A host resize to 150 % of the logical size, then back: held to the limits.
        auto rw = static_cast<std::uint32_t> (1500 * scale), rh = static_cast<std::uint32_t> (600 * scale);
        ASSERT_TRUE (gui->adjust_size (p, &rw, &rh));
        EXPECT_EQ (rw, static_cast<std::uint32_t> (1500 * scale));
        EXPECT_EQ (rh, static_cast<std::uint32_t> (554 * scale));
        ASSERT_TRUE (gui->set_size (p, rw, rh));
        runHostTimers (host, p, 10);
        // The editor is set back to its base size before being hidden and destroyed, so every
        // round starts the same way.
        ASSERT_TRUE (gui->set_size (p, static_cast<std::uint32_t> (1000 * scale), static_cast<std::uint32_t> (369 * scale)));

        ASSERT_TRUE (gui->hide (p));
        runHostTimers (host, p, 5);
        gui->destroy (p);
        runHostTimers (host, p, 5);
    }

    // The editor's size at 2.0 through the user's own choice (stored, as the host's resize was).
    ASSERT_TRUE (gui->create (p, CLAP_WINDOW_API_X11, false));
    ASSERT_TRUE (gui->set_parent (p, &window));
    ASSERT_TRUE (gui->set_size (p, 2000, 738));
    ASSERT_TRUE (gui->show (p));
    runHostTimers (host, p, 40);
    saveScreenshot (parent, "clap-editor-200");
    gui->destroy (p);

    stop = true;
    audioThread.join();
    EXPECT_TRUE (processingOk.load());
    EXPECT_GT (blocks.load(), 0);
}

TEST_F (VeskClapModuleTest, APresetNameInOtherScriptsDrawsItsGlyphsOnItsOwnDisplay)
{
    // Beyond a display, the window manager atoms the screen capture needs must be present, or the
    // test is skipped.
    if (std::getenv ("DISPLAY") == nullptr || ! ensureWindowManagerAtoms())
        GTEST_SKIP() << "needs an X display (scripts/test.sh provides one)";

    X11Window parent (1000, 369);
    ASSERT_TRUE (parent.isValid());
    auto instance = makeInstance();
    const auto* p = instance->get();
    const auto* gui = instance->extension<clap_plugin_gui_t> (CLAP_EXT_GUI);
    ASSERT_NE (gui, nullptr);

    // The state of an untouched instance serves as the template that each shown name is written
    // into.
    const auto saved = instance->saveState();
    ASSERT_TRUE (saved.has_value());

    // The module restores a state naming a user preset; its top bar shows the name.
    auto showName = [&] (const juce::String& name)
    {
        // Each call rewrites the saved XML with the name and a user bank, loads it and gives the
        // editor 40 timer rounds to draw before capturing.
        auto xml = juce::AudioProcessor::getXmlFromBinary (saved->data(), (int) saved->size());
        EXPECT_NE (xml, nullptr);
        xml->setAttribute ("presetName", name);
        xml->setAttribute ("presetBank", "user");
        juce::MemoryBlock bytes;
        juce::AudioProcessor::copyXmlToBinary (*xml, bytes);
        EXPECT_TRUE (instance->loadState (bytesOf (bytes)));
        runHostTimers (host, p, 40);

        return screenImage (parent);
    };

    clap_window_t window { CLAP_WINDOW_API_X11, {} };
    window.x11 = parent.id();
    ASSERT_TRUE (gui->create (p, CLAP_WINDOW_API_X11, false));
    ASSERT_TRUE (gui->set_parent (p, &window));
    ASSERT_TRUE (gui->show (p));

    // Барабан ドラム ★ in the name box, against the same length of missing glyphs and no name.
    const auto name = juce::String::fromUTF8 ("\xd0\x91\xd0\xb0\xd1\x80\xd0\xb0\xd0\xb1\xd0\xb0\xd0\xbd "
                                              "\xe3\x83\x89\xe3\x83\xa9\xe3\x83\xa0 \xe2\x98\x85");
    const auto named = showName (name);
    saveScreenshot (parent, "clap-editor-script-name");
    // The same name drawn as missing glyphs, and no name at all, are the two captures the named
    // image is compared with in the given region.
    const auto boxes = showName (missingGlyphsLike (name));
    const auto blank = showName ({});
    expectRealGlyphs (named, boxes, blank, { 155, 7, 200, 26 });

    gui->destroy (p);
}

TEST_F (VeskClapModuleTest, TwoInstancesShowTheirEditorsAtOnce)
{
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "needs an X display (scripts/test.sh provides one)";

    X11Window parentA (1100, 400), parentB (1100, 400);
    auto first = makeInstance();
    auto second = makeInstance();
    // The extension table is fetched once from the first instance and used for both, each call
    // naming the instance it acts on.
    const auto* gui = first->extension<clap_plugin_gui_t> (CLAP_EXT_GUI);
    ASSERT_NE (gui, nullptr);

    clap_window_t windowA { CLAP_WINDOW_API_X11, {} }, windowB { CLAP_WINDOW_API_X11, {} };
    windowA.x11 = parentA.id();
    windowB.x11 = parentB.id();

    // Both editors are created and shown before any is closed, so they exist at the same time.
    for (auto [instance, window] : { std::pair (first.get(), &windowA), std::pair (second.get(), &windowB) })
    {
        ASSERT_TRUE (gui->create (instance->get(), CLAP_WINDOW_API_X11, false));
        ASSERT_TRUE (gui->set_parent (instance->get(), window));
        ASSERT_TRUE (gui->show (instance->get()));
    }
    runHostTimers (host, first->get(), 20);

    // The first closes; the second keeps drawing and answering.
    gui->destroy (first->get());
    // The timers are fired for the second instance only, so closing the first must not leave the
    // second without its timers; it must still report its size.
    runHostTimers (host, second->get(), 10);
    std::uint32_t w = 0, h = 0;
    ASSERT_TRUE (gui->get_size (second->get(), &w, &h));
    EXPECT_EQ (w, 1000u);
    EXPECT_TRUE (gui->hide (second->get()));
    gui->destroy (second->get());
}
}  // namespace
