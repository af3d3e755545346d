/*
 * Exercises VeskProcessor the way a host drives it. It covers the identity answers, how
 * snapshotParams turns raw parameter values into an EngineParams record, the gestures setBoolParam
 * sends, the deferred reset of autoSet after a restore, state round-trips, the live-instance count
 * and the font warm-up thread. It also runs processBlock across bus layouts, requiring no
 * allocation and the SSE control register left unchanged. The fixture writes parameter values
 * either straight into their atomics or through the parameter objects, so listeners and the host
 * see the change. ProcessorWiringTest adds a prepare step and a renderer of a tone with sidechain
 * hits, so its tests can compare whole outputs.
 */
#include "params/ParameterIds.h"
#include "processor/VeskProcessor.h"
#include "engine/EngineProbe.h"
#include "support/AllocationCounter.h"
#include "support/ProcessorSetup.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <xmmintrin.h>

// JUCE's plug-in entry point; the lifetime test creates instances through it, as a host would.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

namespace
{
class ProcessorTest : public ::testing::Test
{
protected:
    VeskProcessor processor;

    // Stores a plain value straight into the atomic the processor reads, bypassing the parameter
    // object, so no listener or host is told and nothing is normalised or snapped.
    void setRaw (const char* id, float value) { processor.state.getRawParameterValue (id)->store (value); }

    // setValueNotifyingHost takes a normalised value, so the plain value is converted through the
    // parameter's own range first.
    void setPlain (const char* id, float value)
    {
        auto* p = processor.state.getParameter (id);
        p->setValueNotifyingHost (p->convertTo0to1 (value));
    }

    float plain (const char* id) { return processor.state.getRawParameterValue (id)->load(); }
};

TEST_F (ProcessorTest, IdentityAndHostFacingAnswers)
{
    EXPECT_EQ (processor.getName(), "VESK");
    EXPECT_EQ (processor.getTailLengthSeconds(), 0.0);
    EXPECT_TRUE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_FALSE (processor.supportsDoublePrecisionProcessing());
    // The bypass parameter reported to the host must be the tree's "bypass" parameter, so a host
    // bypass and the snapshot's bypass flag are one value.
    EXPECT_EQ (processor.getBypassParameter(), processor.state.getParameter ("bypass"));
    EXPECT_EQ (processor.state.state.getType().toString(), "VESK");
    EXPECT_EQ (processor.getLatencySamples(), 0);
}

TEST_F (ProcessorTest, DefaultSnapshotMatchesTheRecordDefaults)
{
    const auto p = processor.snapshotParams();
    // A default-constructed EngineParams gives the engine's defaults; the processor's parameter
    // defaults must produce the same record. Focus gets a tolerance because it passes through the
    // log range.
    const EngineParams d;
    EXPECT_EQ (p.attack, d.attack);
    EXPECT_EQ (p.sustain, d.sustain);
    EXPECT_EQ (p.speed, d.speed);
    EXPECT_EQ (p.band, d.band);
    EXPECT_NEAR (p.focus, d.focus, 1e-3f);
    EXPECT_FLOAT_EQ (p.mix, d.mix);
    EXPECT_EQ (p.clip, d.clip);
    EXPECT_EQ (p.autoGain, d.autoGain);
    EXPECT_EQ (p.extSc, d.extSc);
    EXPECT_EQ (p.bypass, d.bypass);
    EXPECT_EQ (p.stmode, d.stmode);
    EXPECT_EQ (p.delta, d.delta);
    EXPECT_EQ (p.bite, d.bite);
    EXPECT_EQ (p.autoSet, d.autoSet);
}

TEST_F (ProcessorTest, SnapshotConvertsEveryRawValue)
{
    // Choices round halves away from zero; switches turn on at 0.5; percentages scale by 0.01.
    const std::pair<float, int> choiceCases[] = {
        { 0.0f, 0 }, { 0.49f, 0 }, { 0.5f, 1 }, { 1.49f, 1 }, { 1.5f, 2 }, { 2.0f, 2 }
    };
    // The raw values are plain indices, so 0.49 snaps to 0, while 0.5 and 1.49 both give 1.
    for (const auto& [rawValue, index] : choiceCases)
    {
        setRaw ("speed", rawValue);
        setRaw ("band", rawValue);
        setRaw ("stmode", rawValue);
        const auto p = processor.snapshotParams();
        EXPECT_EQ (p.speed, index) << rawValue;
        EXPECT_EQ (p.band, index) << rawValue;
        EXPECT_EQ (p.stmode, index) << rawValue;
    }

    const std::pair<float, bool> switchCases[] = { { 0.0f, false }, { 0.4999f, false }, { 0.5f, true }, { 1.0f, true } };
    for (const auto& [rawValue, on] : switchCases)
    {
        for (auto id : { "clip", "autoGain", "extSc", "delta", "autoSet" })
            setRaw (id, rawValue);
        // Bypass is set through its parameter with a normalised value; for this 0..1 switch, that
        // value equals the raw value used for the others.
        processor.state.getParameter ("bypass")->setValueNotifyingHost (rawValue);

        const auto p = processor.snapshotParams();
        EXPECT_EQ (p.clip, on) << rawValue;
        EXPECT_EQ (p.autoGain, on) << rawValue;
        EXPECT_EQ (p.extSc, on) << rawValue;
        EXPECT_EQ (p.delta, on) << rawValue;
        EXPECT_EQ (p.autoSet, on) << rawValue;
        EXPECT_EQ (p.bypass, on) << rawValue;
    }

    setPlain ("attack", -7.5f);
    setPlain ("sustain", 12.25f);
    setPlain ("attackTone", -0.5f);
    setPlain ("sustainTone", 0.75f);
    setPlain ("focus", 2500.0f);
    setPlain ("mix", 40.0f);
    setPlain ("output", -3.0f);
    setPlain ("scGain", 6.0f);
    setPlain ("bite", 25.0f);

    const auto p = processor.snapshotParams();
    EXPECT_NEAR (p.attack, -7.5f, 1e-4f);
    EXPECT_NEAR (p.sustain, 12.25f, 1e-4f);
    EXPECT_NEAR (p.attackTone, -0.5f, 1e-5f);
    EXPECT_NEAR (p.sustainTone, 0.75f, 1e-5f);
    EXPECT_NEAR (p.focus, 2500.0f, 0.05f);
    // The percentages arrive as fractions: a mix of 40 % gives 0.40, and a bite of 25 % gives
    // 0.25.
    EXPECT_NEAR (p.mix, 0.40f, 1e-6f);
    EXPECT_NEAR (p.output, -3.0f, 1e-4f);
    EXPECT_NEAR (p.scGain, 6.0f, 1e-4f);
    EXPECT_NEAR (p.bite, 0.25f, 1e-6f);
}

TEST_F (ProcessorTest, SetBoolParamIsOneGestureAndOnlyWhenTheStateDiffers)
{
    // Records value and gesture callbacks in the order they arrive, so the test can see that each
    // change is bracketed by a begin and an end.
    struct GestureRecorder : juce::AudioProcessorParameter::Listener
    {
        juce::StringArray events;
        void parameterValueChanged (int, float v) override { events.add ("value " + juce::String (v)); }
        void parameterGestureChanged (int, bool starting) override { events.add (starting ? "begin" : "end"); }
    } recorder;

    auto* delta = processor.state.getParameter ("delta");
    delta->addListener (&recorder);

    processor.setBoolParam ("delta", true);
    processor.setBoolParam ("delta", true);  // already on: nothing
    processor.setBoolParam ("delta", false);
    // An unknown ID must cause no event and no failure.
    processor.setBoolParam ("noSuchParameter", true);

    delta->removeListener (&recorder);
    // Only the two real changes appear. The repeated true adds nothing, and neither does the
    // unknown ID.
    EXPECT_EQ (recorder.events.joinIntoString (","), "begin,value 1,end,begin,value 0,end");
}

TEST_F (ProcessorTest, RestoredAutoSetIsResetOnlyOncePrepared)
{
    processor.state.getParameter ("autoSet")->setValueNotifyingHost (1.0f);
    juce::MemoryBlock withAutoSetOn;
    processor.getStateInformation (withAutoSetOn);

    // Before prepareToPlay: stays on, the next prepare turns it off.
    VeskProcessor restored;
    // Restored before any prepare, autoSet keeps its saved value, and the reset is only marked as
    // pending.
    restored.setStateInformation (withAutoSetOn.getData(), (int) withAutoSetOn.getSize());
    EXPECT_GE (restored.state.getParameter ("autoSet")->getValue(), 0.5f);
    EXPECT_TRUE (restored.autoSetResetPending.load());
    // The first prepare carries out the pending reset and clears the mark.
    restored.prepareToPlay (48000.0, 512);
    EXPECT_LT (restored.state.getParameter ("autoSet")->getValue(), 0.5f);
    EXPECT_FALSE (restored.autoSetResetPending.load());

    // While prepared: off at once.
    restored.setStateInformation (withAutoSetOn.getData(), (int) withAutoSetOn.getSize());
    // Once prepared, a restore turns autoSet off at once.
    EXPECT_LT (restored.state.getParameter ("autoSet")->getValue(), 0.5f);

    // After releaseResources it waits for the next prepare again.
    restored.releaseResources();
    // releaseResources clears the prepared flag, which makes the next restore defer the reset
    // again.
    EXPECT_FALSE (restored.prepared.load());
    restored.setStateInformation (withAutoSetOn.getData(), (int) withAutoSetOn.getSize());
    EXPECT_GE (restored.state.getParameter ("autoSet")->getValue(), 0.5f);
    restored.prepareToPlay (44100.0, 64);
    EXPECT_LT (restored.state.getParameter ("autoSet")->getValue(), 0.5f);
}

TEST_F (ProcessorTest, StateRoundTripsEveryParameter)
{
    setPlain ("attack", 4.5f);
    setPlain ("sustain", -9.0f);
    setPlain ("focus", 1234.0f);
    setPlain ("speed", 2.0f);
    setPlain ("stmode", 2.0f);
    processor.setBoolParam ("clip", false);
    processor.setBoolParam ("delta", true);

    juce::MemoryBlock saved;
    processor.getStateInformation (saved);

    VeskProcessor other;
    other.setStateInformation (saved.getData(), (int) saved.getSize());
    // Normalised values are compared for every ID in kelvor::parameterIds, so every parameter must
    // survive the save and load.
    for (auto id : kelvor::parameterIds)
        EXPECT_FLOAT_EQ (other.state.getParameter (id)->getValue(), processor.state.getParameter (id)->getValue()) << id;

    // Garbage is ignored and leaves the parameters as they were.
    const char junk[] = "not a state";
    // After the unreadable block, attack must still hold the 4.5 restored above.
    other.setStateInformation (junk, sizeof (junk));
    EXPECT_NEAR (other.state.getRawParameterValue ("attack")->load(), 4.5f, 1e-4f);
}

TEST_F (ProcessorTest, LiveProcessorCountFollowsConstructionAndDestruction)
{
    // The count is shared by all instances and the fixture's processor already counts, so it is
    // measured against the value at the start.
    const int before = VeskProcessor::liveProcessorCount();
    {
        VeskProcessor second;
        EXPECT_EQ (VeskProcessor::liveProcessorCount(), before + 1);
    }
    EXPECT_EQ (VeskProcessor::liveProcessorCount(), before);
}

TEST (ProcessorLifetime, TheLastProcessorToGoJoinsTheFontWarmUp)
{
    // No instance may exist yet, so the two created below are the first, and the warm-up starts
    // with them.
    ASSERT_EQ (VeskProcessor::liveProcessorCount(), 0);

    // Counts the process's threads named "font warm-up" by reading each task's comm file under
    // /proc/self/task.
    const auto warmUpThreads = []
    {
        int n = 0;
        for (const auto& task : std::filesystem::directory_iterator ("/proc/self/task"))
        {
            std::string name;
            std::getline (std::ifstream (task.path() / "comm"), name);
            n += name == "font warm-up" ? 1 : 0;
        }
        return n;
    };

    // A fresh process per test (CTest): the first instance starts the warm-up, which outlives
    // neither the last instance nor, therefore, the module.
    std::unique_ptr<juce::AudioProcessor> first (createPluginFilter()), second (createPluginFilter());
    // Two instances start at most one warm-up thread.
    EXPECT_LE (warmUpThreads(), 1);
    first.reset();
    second.reset();

    // Joined: its task leaves as soon as the kernel has released it, well within a warm-up's time.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (10);
    while (warmUpThreads() > 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    EXPECT_EQ (warmUpThreads(), 0);
}

//==============================================================================
struct BlockCase
{
    // The main bus's channel count; when sidechain is true, the sidechain bus adds two channels.
    // samples is the block length, and zero is allowed.
    int mainChannels;
    bool sidechain;
    int samples;
};

class ProcessBlockTest : public ProcessorTest, public ::testing::WithParamInterface<BlockCase>
{
};

TEST_P (ProcessBlockTest, RunsWithoutAllocatingAndLeavesTheFloatingPointModeAsItWas)
{
    const auto c = GetParam();

    // Every feature of the audio path on.
    setPlain ("attack", 12.0f);
    setPlain ("sustain", -12.0f);
    setPlain ("attackTone", 0.5f);
    setPlain ("sustainTone", -0.5f);
    setPlain ("bite", 80.0f);
    setPlain ("mix", 70.0f);
    setPlain ("output", 3.0f);
    setPlain ("scGain", 6.0f);
    setPlain ("stmode", 2.0f);
    for (auto id : { "extSc", "delta", "autoSet" })
        processor.setBoolParam (id, true);

    ASSERT_TRUE (vesk::test::prepareProcessor (processor, c.mainChannels, c.sidechain));
    ASSERT_EQ (processor.getTotalNumInputChannels(), c.mainChannels + (c.sidechain ? 2 : 0));

    // The buffer is created with at least one sample, then set to c.samples without reallocating,
    // so the zero-sample case runs too.
    juce::AudioBuffer<float> buffer (processor.getTotalNumInputChannels(), juce::jmax (c.samples, 1));
    buffer.setSize (buffer.getNumChannels(), c.samples, false, false, true);
    auto fill = [&]
    {
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            for (int i = 0; i < c.samples; ++i)
                buffer.setSample (ch, i, std::sin (0.01f * (float) (i + 100 * ch)));
    };
    fill();
    // A copy of the input taken before processing; the last sample is compared against it below.
    const juce::AudioBuffer<float> input (buffer);

    juce::MidiBuffer midi;
    // The MIDI buffer is filled before counting starts and carries a controller event through
    // every block.
    midi.ensureSize (256);
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 7, 100), 0);

    // The SSE control and status register is captured so the blocks must leave it exactly as they
    // found it.
    const auto csrBefore = _mm_getcsr();
    std::size_t allocations = 0;
    {
        vesk::test::ScopedAllocationCounter counter;
        for (int i = 0; i < 8; ++i)
        {
            fill();
            processor.processBlock (buffer, midi);
            processor.processBlockBypassed (buffer, midi);
            // Band, speed and stereo mode changes on the way.
            processor.state.getRawParameterValue ("band")->store ((float) (i % 3));
            processor.state.getRawParameterValue ("speed")->store ((float) ((i + 1) % 3));
            processor.state.getRawParameterValue ("stmode")->store ((float) (i % 3));
        }
        allocations = counter.count();
    }
    EXPECT_EQ (allocations, 0u);
    EXPECT_EQ (_mm_getcsr(), csrBefore);

    for (int ch = 0; ch < c.mainChannels; ++ch)
        for (int i = 0; i < c.samples; ++i)
            ASSERT_TRUE (std::isfinite (buffer.getSample (ch, i)));
    // Only blocks of 64 samples or more must show the engine's change on their last sample;
    // shorter blocks are only checked for finite output.
    if (c.samples >= 64)
    {
        EXPECT_NE (buffer.getSample (0, c.samples - 1), input.getSample (0, c.samples - 1));  // the engine ran
    }
}

// Covers stereo and mono, with and without a sidechain, odd lengths such as 33 and 480, a single
// sample, an empty block and a long block of 4096.
INSTANTIATE_TEST_SUITE_P (Layouts, ProcessBlockTest,
                          ::testing::Values (BlockCase { 2, false, 512 }, BlockCase { 2, true, 480 }, BlockCase { 1, true, 33 },
                                             BlockCase { 1, false, 1 }, BlockCase { 2, false, 0 }, BlockCase { 2, true, 4096 }));

//==============================================================================
class ProcessorWiringTest : public ProcessorTest
{
protected:
    // Stereo main bus, with the sidechain bus enabled or not, prepared at a sample rate.
    void setUp (bool sidechain, double sampleRate)
    {
        // Every wiring test prepares with 256-sample blocks, matching runBlocks.
        ASSERT_TRUE (vesk::test::prepareProcessor (processor, 2, sidechain, sampleRate, 256));
        ASSERT_EQ (processor.getTotalNumInputChannels(), sidechain ? 4 : 2);
    }

    // Runs `blocks` blocks of 256 samples: a steady tone on the main bus, hits on the sidechain
    // (when there is one); returns the main bus's left output.
    std::vector<float> runBlocks (int blocks, bool bypassed = false)
    {
        juce::AudioBuffer<float> buffer (processor.getTotalNumInputChannels(), 256);
        juce::MidiBuffer midi;
        std::vector<float> out;
        for (int b = 0; b < blocks; ++b)
        {
            for (int i = 0; i < 256; ++i)
            {
                // n counts samples across blocks, so the tone and the hits continue over block
                // boundaries. A hit fills the first 400 samples of every 4800.
                const int n = b * 256 + i;
                const float tone = 0.3f * std::sin (0.03f * (float) n);
                const float hit = (n % 4800) < 400 ? 0.8f * std::sin (0.5f * (float) n) : 0.0f;
                // Channels 0 and 1 are the main bus and get the tone; channels 2 and 3, when
                // present, are the sidechain and get the hits.
                for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
                    buffer.setSample (ch, i, ch < 2 ? tone : hit);
            }
            if (bypassed)
                processor.processBlockBypassed (buffer, midi);
            else
                processor.processBlock (buffer, midi);
            for (int i = 0; i < 256; ++i)
                out.push_back (buffer.getSample (0, i));
        }
        return out;
    }
};

TEST_F (ProcessorWiringTest, PrepareHandsTheSampleRateAndTheCurrentValuesToTheEngine)
{
    // The output gain set before prepare applies from the first sample (snapped, no ramp), and
    // the ramps are sized for the prepared rate.
    setPlain ("output", -12.0f);
    processor.setBoolParam ("clip", false);
    setUp (false, 96000.0);
    // 1920 samples at 96 kHz is 20 ms, so the ramp length follows the prepared rate.
    const TransientEngineProbe probe { processor.engine };
    EXPECT_EQ (probe.rampLength(), 1920);
    // -12 dB gives a gain of 10^(-12 / 20), about 0.251, already current rather than ramping
    // toward it.
    EXPECT_EQ (probe.outputGain().current, std::pow (10.0f, -12.0f / 20.0f));
    const auto out = runBlocks (1);
    // With clip off and the gain snapped, sample 100 of the first block is exactly the tone at n =
    // 100 times that gain.
    EXPECT_FLOAT_EQ (out[100], 0.3f * std::sin (3.0f) * std::pow (10.0f, -12.0f / 20.0f));
}

TEST_F (ProcessorWiringTest, SidechainReachesTheEngineOnlyWhenTheHostEnabledIt)
{
    setPlain ("attack", 12.0f);
    // Each render sets extSc first, then prepares again with the sidechain bus on or off.
    auto render = [this] (bool busEnabled, bool extSc)
    {
        processor.setBoolParam ("extSc", extSc);
        setUp (busEnabled, 48000.0);
        return runBlocks (60);
    };
    // 60 blocks of 256 samples is 15360 samples, enough for several sidechain hits at one every
    // 4800 samples.
    const auto plain = render (false, false);
    EXPECT_EQ (render (false, true), plain);  // "extSc" without a sidechain bus: main detection
    EXPECT_EQ (render (true, false), plain);  // bus enabled, "extSc" off: main detection
    EXPECT_NE (render (true, true), plain);   // the hits on the sidechain shape the tone
}

TEST_F (ProcessorWiringTest, AHostBufferWithFewerChannelsThanTheLayoutIsProcessedOnlyWhereItHasChannels)
{
    // The output gain alone shapes the tone: the engine's work shows at once.
    setPlain ("output", -12.0f);
    processor.setBoolParam ("clip", false);
    const float gain = std::pow (10.0f, -12.0f / 20.0f);
    auto tone = [] (int i) { return 0.3f * std::sin (0.03f * (float) i); };

    struct Case
    {
        bool sidechain;
        int bufferChannels;  // the layout has 2 main channels, and 2 sidechain channels when enabled
    };
    // Buffers of 0 or 1 channels when the layout has 2, and of 0 to 3 channels when it has 4.
    const Case cases[] = { { false, 0 }, { false, 1 }, { true, 0 }, { true, 1 }, { true, 2 }, { true, 3 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.bufferChannels) + " channels, sidechain " + (c.sidechain ? "on" : "off"));
        setUp (c.sidechain, 48000.0);

        for (const bool bypassed : { false, true })
        {
            juce::AudioBuffer<float> buffer (c.bufferChannels, 256);
            for (int ch = 0; ch < c.bufferChannels; ++ch)
                for (int i = 0; i < 256; ++i)
                    buffer.setSample (ch, i, tone (i));
            juce::MidiBuffer midi;

            {
                vesk::test::ScopedAllocationCounter counter;
                if (bypassed)
                    processor.processBlockBypassed (buffer, midi);
                else
                    processor.processBlock (buffer, midi);
                EXPECT_EQ (counter.count(), 0u);
            }

            for (int ch = 0; ch < c.bufferChannels; ++ch)
                for (int i = 0; i < 256; ++i)
                    ASSERT_TRUE (std::isfinite (buffer.getSample (ch, i))) << ch << " " << i;

            // The first block runs the engine on the main channels the buffer has; the
            // sidechain channels are only read.
            if (! bypassed)
            {
                for (int ch = 0; ch < c.bufferChannels; ++ch)
                    EXPECT_FLOAT_EQ (buffer.getSample (ch, 100), ch < 2 ? tone (100) * gain : tone (100)) << ch;
            }
        }
    }
}

TEST_F (ProcessorWiringTest, BypassedBlocksFadeToTheDryInput)
{
    setPlain ("attack", 12.0f);
    setPlain ("output", -6.0f);
    setUp (false, 48000.0);
    // Ten blocks are processed first, so the engine is running with its gain applied when bypass
    // starts.
    runBlocks (10);
    const auto out = runBlocks (8, true);  // 2048 samples, the cross-fade takes 960
    // From sample 1000, past the cross-fade, the output must equal the dry tone exactly, without
    // the -6 dB output gain.
    for (size_t n = 1000; n < out.size(); ++n)
        ASSERT_EQ (out[n], 0.3f * std::sin (0.03f * (float) n)) << n;
}
}  // namespace
