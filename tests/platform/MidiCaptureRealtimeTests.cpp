/*
 * Both tests feed MIDI through the processor's normal and bypassed audio paths and require zero
 * allocations and zero locks on the calling thread. The first test shows that the counters
 * register a real lock and a change broadcast, so a zero count later means something. The
 * parameterised fixture prepares the processor and keeps a listener attached to the MIDI map, so a
 * broadcast sent from the audio path would show up as a lock. Each block runs inside counted,
 * which scopes both counters to exactly that call.
 */
#include "processor/VeskProcessor.h"
#include "support/AllocationCounter.h"
#include "support/LockCounter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <mutex>

// The audio thread's controller capture: no allocation and no lock, proven by counting both on
// the calling thread around whole processor blocks.

namespace
{
// Tallies for one counted call: both stay zero only if the call neither allocated nor locked.
struct Counts
{
    std::size_t allocations = 0;
    std::size_t locks = 0;
};

// Both scoped counters are constructed before the call and read while still alive, so only what
// the function does in between is counted.
template <typename Function>
Counts counted (Function&& function)
{
    Counts counts;
    vesk::test::ScopedAllocationCounter allocations;
    vesk::test::ScopedLockCounter locks;
    function();
    counts.allocations = allocations.count();
    counts.locks = locks.count();
    return counts;
}

// Registered on the map only so that it has a listener, which the tests rely on to make a
// broadcast cost a lock.
class QuietListener : public juce::ChangeListener
{
public:
    void changeListenerCallback (juce::ChangeBroadcaster*) override {}
};

// Guards against a false pass: if the counters missed locks or broadcasts, the zero counts in the
// tests below would prove nothing.
TEST (MidiCaptureRealtime, TheCountersSeeLocksAndBroadcasts)
{
    juce::CriticalSection section;
    std::mutex mutex;
    EXPECT_EQ (counted ([&] { const juce::ScopedLock sl (section); }).locks, 1u);
    EXPECT_EQ (counted ([&] { const std::lock_guard<std::mutex> guard (mutex); }).locks, 1u);

    // A change message posted from the audio thread would show up: the message queue is locked.
    VeskProcessor processor;
    QuietListener listener;
    processor.platform.midiMap.addChangeListener (&listener);
    EXPECT_GT (counted ([&] { processor.platform.midiMap.sendChangeMessage(); }).locks, 0u);
    processor.platform.midiMap.removeChangeListener (&listener);
}

class MidiCaptureRealtimeTest : public ::testing::TestWithParam<bool>
{
protected:
    MidiCaptureRealtimeTest()
    {
        // Prepared at the 512-sample size that block() later passes, so the processor sees the
        // buffer size it was prepared for.
        processor.setPlayConfigDetails (2, 2, 48000.0, 512);
        processor.prepareToPlay (48000.0, 512);
        processor.platform.midiMap.addChangeListener (&listener);  // a broadcast would cost a lock
    }

    ~MidiCaptureRealtimeTest() override { processor.platform.midiMap.removeChangeListener (&listener); }

    // The buffer is made and cleared outside the counted lambda, so its own allocation is not
    // counted; the parameter picks processBlockBypassed when true and processBlock otherwise.
    Counts block (juce::MidiBuffer& midi)
    {
        juce::AudioBuffer<float> buffer (2, 512);
        buffer.clear();
        return counted (
            [&]
            {
                if (GetParam())
                    processor.processBlockBypassed (buffer, midi);
                else
                    processor.processBlock (buffer, midi);
            });
    }

    VeskProcessor processor;
    kelvor::MidiLearnMap& map = processor.platform.midiMap;
    QuietListener listener;
};

TEST_P (MidiCaptureRealtimeTest, LearningAndCapturingNeitherAllocateNorLock)
{
    // Arming sends a change message, and dispatching it here means the counted block has nothing
    // left over to broadcast.
    map.startLearn ("mix");
    map.dispatchPendingMessages();

    // A learn, values for it, a controller of every channel, channel mode messages, a short event.
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::controllerEvent (5, 7, 0), 0);
    // Controller 7 on each channel with value channel*7, so channel 16 at position 16 leaves the
    // last value, 112, which is why mix ends at 100*112/127.
    for (int channel = 1; channel <= 16; ++channel)
        midi.addEvent (juce::MidiMessage::controllerEvent (channel, 7, channel * 7), channel);
    // Controller 121, all-notes-off and the two-byte event come after that and must not count as
    // controller 7; the final value of 112 shows none of them did.
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 121, 0), 20);
    midi.addEvent (juce::MidiMessage::allNotesOff (1), 21);
    const std::uint8_t shortEvent[] = { 0xb0, 0x07 };
    midi.addEvent (shortEvent, 2, 22);

    const auto counts = block (midi);
    EXPECT_EQ (counts.allocations, 0u);
    EXPECT_EQ (counts.locks, 0u);

    EXPECT_EQ (map.ccForParam ("mix"), 7) << "the block really learned";
    EXPECT_EQ (processor.platform.applyPendingMidi(), 1);
    EXPECT_NEAR (processor.state.getRawParameterValue ("mix")->load(), 100.0f * 112.0f / 127.0f, 1.0e-3f);
}

TEST_P (MidiCaptureRealtimeTest, ADenseBlockOfMappedControllersNeitherAllocatesNorLocks)
{
    // Every parameter mapped, then a block with a value for every controller, many times over.
    juce::ValueTree stored (kelvor::MidiLearnMap::treeType);
    const auto& params = processor.getParameters();
    for (int i = 0; i < params.size(); ++i)
        stored.appendChild (
            juce::ValueTree (kelvor::MidiLearnMap::ccType, { { kelvor::MidiLearnMap::ccProperty, i },
                                                             { kelvor::MidiLearnMap::paramProperty, map.paramIdAt (i) } }),
            nullptr);
    map.restore (stored);
    map.dispatchPendingMessages();
    ASSERT_EQ (map.mappings().size(), static_cast<size_t> (params.size()));

    juce::MidiBuffer midi;
    // Eight rounds of all 128 controllers, each round on its own channel and starting at sample
    // round*64; values wrap with & 0x7f, so cc 127 in round 1 sends 0.
    for (int round = 0; round < 8; ++round)
        for (int cc = 0; cc < 128; ++cc)
            midi.addEvent (juce::MidiMessage::controllerEvent (round + 1, cc, (cc + round) & 0x7f), round * 64);

    // Run three times, so a count that appears only on a later block is also caught.
    for (int repeat = 0; repeat < 3; ++repeat)
    {
        const auto counts = block (midi);
        EXPECT_EQ (counts.allocations, 0u) << repeat;
        EXPECT_EQ (counts.locks, 0u) << repeat;
    }
}

// Each test runs twice: GetParam() false uses processBlock and true uses processBlockBypassed.
INSTANTIATE_TEST_SUITE_P (NormalAndBypassedBlocks, MidiCaptureRealtimeTest, ::testing::Bool());
}  // namespace
