// A state restore supersedes every change asked for before it: whichever kind of change waits
// behind its fade, and whether the restore comes on the message thread, from a host thread, or
// while the change is still on its way into the queue, what settles is the restored state.

#include "PlatformFixture.h"
#include "platform/Platform.h"
#include "processor/VeskProcessor.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>

namespace
{
using namespace kelvor;
using vesk::test::fakeNowMs;

// The platform's clock in these tests, with a hook that runs once at its next reading: run()
// reads the clock while it decides to queue an action, the moment a restore from elsewhere
// would find the change asked for but not queued yet.
std::function<void()> atNextClockReading;

double hookedClock()
{
    if (auto hook = std::exchange (atNextClockReading, nullptr))
        hook();

    return fakeNowMs;
}

enum class Change
{
    factoryPreset,
    step,
    slotSwitch,
    undoOfALoad,
    hostProgram
};

enum class Restore
{
    onTheMessageThread,
    fromAHostThread,
    whileTheChangeIsOnItsWayIntoTheQueue
};

const char* const restoredXml = R"(<VESK presetName="Restored" presetBank="user">
    <PARAM id="attack" value="7.33"/><PARAM id="sustain" value="-3.5"/><PARAM id="mix" value="64"/>
    <PARAM id="focus" value="1234"/><PARAM id="band" value="2"/><PARAM id="bite" value="21"/></VESK>)";

juce::MemoryBlock restoredState()
{
    juce::MemoryBlock block;
    const auto xml = juce::parseXML (restoredXml);
    juce::AudioProcessor::copyXmlToBinary (*xml, block);
    return block;
}

class RestoreSupersedesTest : public vesk::test::PlatformFixture,
                              public ::testing::WithParamInterface<std::tuple<Change, Restore>>
{
protected:
    RestoreSupersedesTest()
    {
        platform.setClock (&hookedClock);
        prepare();
        reference.setStateInformation (state.getData(), static_cast<int> (state.getSize()));
    }

    ~RestoreSupersedesTest() override { atNextClockReading = nullptr; }

    void restore() { processor.setStateInformation (state.getData(), static_cast<int> (state.getSize())); }

    /** Brings the processor to where the change can be asked for. */
    void setUp (Change change)
    {
        if (change == Change::slotSwitch)
        {
            platform.selectSlot (1);  // B starts as a copy, without a fade
            set ("attack", -5.0f);
        }
        else if (change == Change::undoOfALoad)
        {
            ASSERT_TRUE (platform.loadFactoryPreset ("Room Tame"));  // no audio yet: at once
            ASSERT_FLOAT_EQ (value ("sustain"), -9.0f);
        }

        audioFlows();
    }

    /** Asks for the change; with audio flowing, each waits for its fade. */
    void ask (Change change)
    {
        switch (change)
        {
            case Change::factoryPreset:
                platform.loadFactoryPreset ("Room Tame");
                break;
            case Change::step:
                platform.step (1);
                break;
            case Change::slotSwitch:
                platform.selectSlot (0);
                break;
            case Change::undoOfALoad:
                platform.undo();
                break;
            case Change::hostProgram:
                // The message thread takes the program the host set on its own thread.
                platform.handleAsyncUpdate();
                break;
        }
    }

    /** Host and timer carry on for a while: fades end, waits time out, whatever waits lands. */
    void settle()
    {
        for (int i = 0; i < 60; ++i)
        {
            audioFlows();
            fakeNowMs += 10.0;
            platform.timerCallback();
            platform.handleAsyncUpdate();
        }
    }

    const juce::MemoryBlock state = restoredState();
    VeskProcessor reference;
};

TEST_P (RestoreSupersedesTest, WhatSettlesIsTheRestoredState)
{
    const auto [change, when] = GetParam();

    setUp (change);

    if (change == Change::hostProgram)
    {
        std::thread host ([this] { processor.setCurrentProgram (20); });  // "Room Tame"
        host.join();
        ASSERT_TRUE (platform.isUpdatePending());
    }

    bool restoredOnItsWay = false;

    if (when == Restore::whileTheChangeIsOnItsWayIntoTheQueue)
        atNextClockReading = [&]
        {
            restore();
            restoredOnItsWay = true;
        };

    ask (change);

    if (when == Restore::whileTheChangeIsOnItsWayIntoTheQueue)
    {
        ASSERT_TRUE (restoredOnItsWay);
    }
    else
    {
        // The change waits for its fade...
        ASSERT_EQ (platform.fader.requested.load(), 1);
        ASSERT_NE (platform.fader.applied.load(), 1);

        // ...when the host restores its state.
        if (when == Restore::onTheMessageThread)
        {
            restore();
        }
        else
        {
            std::thread host ([this] { restore(); });
            host.join();
        }
    }

    settle();

    for (auto* parameter : processor.getParameters())
    {
        const auto id = dynamic_cast<juce::RangedAudioParameter*> (parameter)->getParameterID();
        EXPECT_NEAR (parameter->getValue(), reference.state.getParameter (id)->getValue(), 1.0e-6) << id;
    }

    EXPECT_EQ (id(), (PresetIdentity { "Restored", PresetBank::user, 0 }));
    EXPECT_EQ (platform.currentProgram(), 0);
}

std::string caseName (const ::testing::TestParamInfo<std::tuple<Change, Restore>>& info)
{
    static const char* const changes[] = { "FactoryPreset", "Step", "SlotSwitch", "UndoOfALoad", "HostProgram" };
    static const char* const restores[] = { "RestoredOnTheMessageThread", "RestoredFromAHostThread",
                                            "RestoredOnItsWayIntoTheQueue" };
    return std::string (changes[static_cast<int> (std::get<0> (info.param))])
           + restores[static_cast<int> (std::get<1> (info.param))];
}

INSTANTIATE_TEST_SUITE_P (EveryQueuedChange, RestoreSupersedesTest,
                          ::testing::Combine (::testing::Values (Change::factoryPreset, Change::step, Change::slotSwitch,
                                                                 Change::undoOfALoad, Change::hostProgram),
                                              ::testing::Values (Restore::onTheMessageThread, Restore::fromAHostThread,
                                                                 Restore::whileTheChangeIsOnItsWayIntoTheQueue)),
                          caseName);
}  // namespace
