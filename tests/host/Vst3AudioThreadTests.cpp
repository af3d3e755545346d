// VESK.vst3's process() as a host calls it, counted alone: our own minimal host (no JUCE on this
// side) hands the plug-in audio, parameter changes, MIDI controllers and notes, and the counters
// are armed around process() only, so every allocation and lock they see is the plug-in's. An
// executable of its own, since the lock counter replaces the pthread lock calls for the whole
// program.

#include "Vst3TestHost.h"
#include "support/AllocationCounter.h"
#include "support/LockCounter.h"

#include <pluginterfaces/vst/ivstmidicontrollers.h>

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <thread>

namespace
{
namespace sb = Steinberg;
namespace sv = Steinberg::Vst;
using namespace vesk::test::vst3;

constexpr int blockSize = 512;
constexpr double sampleRate = 48000.0;

const Module& veskModule()
{
    static const Module module (VESK_VST3_BINARY);
    return module;
}

struct BlockCost
{
    std::size_t allocations = 0;
    std::size_t locks = 0;
    sb::tresult result = sb::kResultFalse;
};

struct AudioThreadCase
{
    const char* name;
    bool sidechainActive;
    bool parameterChanges;  // automation, MIDI controllers (as VST3 carries them) and notes
    bool bypass;
};

void PrintTo (const AudioThreadCase& c, std::ostream* os) { *os << c.name; }

// What still locks in process(), counted so that nothing more can come in unseen. JUCE's VST3
// wrapper holds the processor's callback lock around processBlock: nothing in VESK takes that
// lock on another thread, so the audio thread never waits for it. A host change that moves a
// parameter's value passes through JUCE's parameter classes, which lock two listener lists (the
// parameter's and the value tree state's) to tell the processor: the same in the CLAP module.
constexpr std::size_t wrapperLocksPerBlock = 1;
constexpr std::size_t listenerLocksPerMovedParameter = 2;

class Vst3AudioThread : public ::testing::TestWithParam<AudioThreadCase>
{
protected:
    HostContext host;
    std::unique_ptr<Effect> effect;
    Block block { blockSize, { 2, 2 }, { 2 } };

    struct Ids
    {
        sv::ParamID attack, sustain, extSc, bypass, modWheel, pitchBend;
    } ids {};

    // The processor's values as the wrapper compares them, to know which changes move one.
    std::map<sv::ParamID, float> values;
    std::size_t movedParameters = 0;

    void SetUp() override
    {
        ASSERT_TRUE (veskModule().isLoaded()) << veskModule().error();
        effect = std::make_unique<Effect> (veskModule(), host);
        ASSERT_TRUE (effect->isValid());

        ids = { effect->parameterNamed (u"Attack"),
                effect->parameterNamed (u"Sustain"),
                effect->parameterNamed (u"Ext SC"),
                effect->bypassParameter(),
                effect->midiControllerParameter (0, sv::kCtrlModWheel),
                effect->midiControllerParameter (2, sv::kPitchBend) };
        for (const auto id : { ids.attack, ids.sustain, ids.extSc, ids.bypass, ids.modWheel, ids.pitchBend })
            ASSERT_NE (id, sv::kNoParamId);
        for (const auto id : { ids.attack, ids.sustain, ids.extSc, ids.bypass })
            values[id] = static_cast<float> (effect->normalisedValue (id));

        ASSERT_TRUE (effect->startProcessing (sampleRate, blockSize, { sv::SpeakerArr::kStereo, sv::SpeakerArr::kStereo },
                                              { sv::SpeakerArr::kStereo }, { true, GetParam().sidechainActive }));

        for (int i = 0; i < blockSize; ++i)
        {
            const auto phase = 2.0 * M_PI * 440.0 * i / sampleRate;
            block.input (0, 0)[i] = 0.25f * static_cast<float> (std::sin (phase));
            block.input (0, 1)[i] = 0.25f * static_cast<float> (std::sin (phase * 1.5));
            block.input (1, 0)[i] = block.input (1, 1)[i] = 0.5f * static_cast<float> (std::sin (phase * 0.25));
        }

        block.context.state = sv::ProcessContext::kPlaying | sv::ProcessContext::kTempoValid | sv::ProcessContext::kTimeSigValid
                              | sv::ProcessContext::kProjectTimeMusicValid;
        block.context.sampleRate = sampleRate;
        block.context.tempo = 120.0;
        block.context.timeSigNumerator = 4;
        block.context.timeSigDenominator = 4;
    }

    void TearDown() override { effect.reset(); }

    /** Automates a parameter in this block; the wrapper applies a queue's last point. */
    void automate (sv::ParamID id, std::initializer_list<std::pair<int, double>> points)
    {
        for (const auto& [offset, value] : points)
            block.inputChanges.add (id, offset, value);

        const auto last = static_cast<float> (std::prev (points.end())->second);
        if (values.at (id) != last)
        {
            values[id] = last;
            ++movedParameters;
        }
    }

    /** Fills block number n's changes and events; each block moves the values, so each one
        really changes something. */
    void prepareBlock (int n)
    {
        const auto& c = GetParam();
        block.inputChanges.clear();
        block.outputChanges.clear();
        block.inputEvents.clear();
        movedParameters = 0;
        block.context.projectTimeSamples = static_cast<sv::TSamples> (n) * blockSize;
        block.context.projectTimeMusic = static_cast<double> (block.context.projectTimeSamples) / sampleRate * 2.0;

        if (c.parameterChanges)
        {
            const auto step = 0.05 * (n % 8);
            automate (ids.attack, { { 0, 0.3 + step }, { 256, 0.35 + step } });
            automate (ids.sustain, { { 128, 0.6 - step } });
            automate (ids.extSc, { { 0, c.sidechainActive && n % 2 == 0 ? 1.0 : 0.0 } });

            // MIDI controllers arrive as changes of the controller's parameters, notes as events.
            block.inputChanges.add (ids.modWheel, 64, (20 + n % 100) / 127.0);
            block.inputChanges.add (ids.pitchBend, 300, 0.5 + step);
            for (const auto& [offset, on] : { std::pair { 16, true }, std::pair { 400, false } })
            {
                sv::Event e {};
                e.sampleOffset = offset;
                e.type = on ? sv::Event::kNoteOnEvent : sv::Event::kNoteOffEvent;
                if (on)
                    e.noteOn = { 0, 60, 0.0f, 0.8f, 0, -1 };
                else
                    e.noteOff = { 0, 60, 0.0f, -1, 0.0f };
                block.inputEvents.addEvent (e);
            }
        }

        if (c.bypass)
            automate (ids.bypass, { { 0, 1.0 } });
    }

    BlockCost countedProcess()
    {
        BlockCost cost;
        vesk::test::ScopedAllocationCounter allocations;
        vesk::test::ScopedLockCounter locks;
        cost.result = effect->process (block.data());
        cost.allocations = allocations.count();
        cost.locks = locks.count();
        return cost;
    }

    BlockCost processOnAFreshThread()
    {
        BlockCost cost;
        std::thread fresh ([&] { cost = countedProcess(); });
        fresh.join();
        return cost;
    }

    double outputRms (int channel)
    {
        double sum = 0.0;
        for (int i = 0; i < blockSize; ++i)
            sum += block.output (0, channel)[i] * block.output (0, channel)[i];
        return std::sqrt (sum / blockSize);
    }
};

TEST_P (Vst3AudioThread, NoBlockAllocatesFromTheVeryFirstOnAFreshThread)
{
    // The host's audio worker pool may hand any block to any of its threads: the instance's very
    // first block, each later block on a thread that has called process() before, and the first
    // block of each new thread all allocate nothing and lock nothing beyond the known locks.
    int n = 0;
    const auto check = [&] (const BlockCost& cost, const char* where)
    {
        EXPECT_EQ (cost.result, sb::kResultTrue) << where;
        EXPECT_EQ (cost.allocations, 0u) << where;
        EXPECT_LE (cost.locks, wrapperLocksPerBlock + listenerLocksPerMovedParameter * movedParameters) << where;
    };

    prepareBlock (n++);
    check (processOnAFreshThread(), "the instance's first block, on a fresh thread");

    for (int warm = 0; warm < 4; ++warm)
    {
        prepareBlock (n++);
        check (countedProcess(), warm == 0 ? "this thread's first block" : "a warm thread");
    }

    for (int round = 0; round < 3; ++round)
    {
        prepareBlock (n++);
        check (processOnAFreshThread(), "the first block on another fresh thread");
    }

    // The blocks went through the processor: the tone comes out at its level (bypassed or not).
    for (int channel = 0; channel < 2; ++channel)
        EXPECT_NEAR (outputRms (channel), 0.25 / std::sqrt (2.0), 0.03) << "channel " << channel;
}

const AudioThreadCase audioThreadCases[] = {
    { "SidechainOff", false, false, false },           { "SidechainOn", true, false, false },
    { "SidechainOffWithChanges", false, true, false }, { "SidechainOnWithChanges", true, true, false },
    { "BypassedWithChanges", true, true, true },
};

INSTANTIATE_TEST_SUITE_P (Blocks, Vst3AudioThread, ::testing::ValuesIn (audioThreadCases),
                          [] (const auto& testCase) { return std::string (testCase.param.name); });
}  // namespace
