#include "PanelFixture.h"

#include <cmath>

using namespace vesk::test;

// The gain-change ladders, the bypass fade and the status line, on a clock the test moves.

namespace
{
// Which LEDs of a ladder are lit (level above one half), as a string of '#' and '.' from the top.
std::string litPattern (const kelvor::ui::LedLadder& l)
{
    std::string s;
    for (auto level : l.levels)
        s += level > 0.5f ? '#' : '.';
    return s;
}

int ledIndexOf (const kelvor::ui::LedLadder& l, float db)
{
    for (size_t j = 0; j < l.leds.size(); ++j)
        if (l.leds[j].db == db)
            return (int) j;
    return -1;
}
}  // namespace

class PanelMeterTest : public PanelTest
{
protected:
    // The engine publishing a steady gain change before every tick, for that long.
    void publish (float attackDb, float sustainDb, double seconds)
    {
        for (int i = 0; i < juce::roundToInt (seconds * 60.0); ++i)
        {
            processor.engine.attackMeter.store (attackDb);
            processor.engine.sustainMeter.store (sustainDb);
            tick (1.0 / 60.0);
        }
    }
};

TEST_F (PanelMeterTest, WithNoSignalOnlyTheZeroLedsAreLit)
{
    run (0.5);
    EXPECT_EQ (litPattern (panel->ladder (0)), ".........#.........");
    EXPECT_EQ (litPattern (panel->ladder (1)), ".........#.........");
    EXPECT_GT (panel->ladder (0).levels[9], 0.999f);
    EXPECT_FLOAT_EQ (panel->masterLevel(), 1.0f);
}

TEST_F (PanelMeterTest, LedsWithinAQuarterDecibelCountAsReached)
{
    struct Case
    {
        float attack, sustain;
        const char* attackLit;
        const char* sustainLit;
    };

    const Case cases[] = {
        { 6.2f, -2.8f, "...#######.........", ".........####......" },
        { 5.7f, -3.0f, "....######.........", ".........####......" },
        { 30.0f, -99.0f, "##########.........", ".........##########" },  // clamped to +-24 dB
        { 0.2f, -0.8f, ".........#.........", ".........##........" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.attack);
        publish (c.attack, c.sustain, 2.5);
        EXPECT_EQ (litPattern (panel->ladder (0)), c.attackLit);
        EXPECT_EQ (litPattern (panel->ladder (1)), c.sustainLit);
    }

    // Each published value is taken once: the engine's slots are empty after a tick.
    processor.engine.attackMeter.store (3.0f);
    tick (1.0 / 60.0);
    EXPECT_EQ (processor.engine.attackMeter.load(), 0.0f);
}

TEST_F (PanelMeterTest, MeterRisesInEightAndFallsInAHundredMilliseconds)
{
    run (0.1);
    processor.engine.attackMeter.store (10.0f);
    tick (0.008);
    const auto risen = panel->ladder (0).meter;
    EXPECT_NEAR (risen, 10.0f * (1.0f - std::exp (-1.0f)), 1e-3f);

    // A fall toward 0 is slow; a swing to the other sign counts as a rise.
    tick (0.1);
    EXPECT_NEAR (panel->ladder (0).meter, risen * std::exp (-1.0f), 1e-3f);

    const auto before = panel->ladder (0).meter;
    processor.engine.attackMeter.store (-10.0f);
    tick (0.008);
    EXPECT_NEAR (panel->ladder (0).meter, before + (-10.0f - before) * (1.0f - std::exp (-1.0f)), 1e-3f);
}

TEST_F (PanelMeterTest, FirstTickAndLateTicksAreBounded)
{
    // The first tick has no previous time: it counts as one 60th of a second.
    processor.engine.attackMeter.store (10.0f);
    panel->timerCallback();
    EXPECT_NEAR (panel->ladder (0).meter, 10.0f * (1.0f - std::exp (-(1.0f / 60.0f) / 0.008f)), 1e-4f);

    // A tick five seconds late advances the ballistics by 100 ms only.
    publish (0.0f, 0.0f, 1.0);
    processor.engine.attackMeter.store (10.0f);
    tick (5.0);
    EXPECT_NEAR (panel->ladder (0).meter, 10.0f * (1.0f - std::exp (-0.1f / 0.008f)), 1e-3f);

    // A clock running backwards advances nothing.
    const auto m = panel->ladder (0).meter;
    tick (-1.0);
    EXPECT_FLOAT_EQ (panel->ladder (0).meter, m);
}

TEST_F (PanelMeterTest, PeakLedHoldsForASecondAfterTheMeterDrops)
{
    publish (0.0f, -10.0f, 0.3);
    const auto minus10 = ledIndexOf (panel->ladder (1), -10.0f);
    ASSERT_GE (minus10, 0);
    EXPECT_GT (panel->ladder (1).levels[(size_t) minus10], 0.99f);

    // The signal stops: the meter falls, the -10 dB LED stays.
    publish (0.0f, 0.0f, 0.9);
    EXPECT_GT (std::abs (panel->ladder (1).meter), 0.0f);
    EXPECT_LT (std::abs (panel->ladder (1).meter), 1.0f);
    EXPECT_GT (panel->ladder (1).levels[(size_t) minus10], 0.99f);
    EXPECT_EQ (litPattern (panel->ladder (1)), ".........#.......#.");

    // A second after the drop it fades.
    publish (0.0f, 0.0f, 0.6);
    EXPECT_LT (panel->ladder (1).levels[(size_t) minus10], 0.01f);

    // A new peak of the other sign takes over at once.
    publish (0.0f, -10.0f, 0.3);
    processor.engine.sustainMeter.store (4.0f);
    tick (1.0 / 60.0);
    EXPECT_GT (panel->ladder (1).peak, 0.0f);
    EXPECT_NEAR (panel->ladder (1).hold, 1.0f, 1e-6f);
}

TEST_F (PanelMeterTest, BypassDimsTheLaddersAndTheBypassLedInSixtyMilliseconds)
{
    publish (6.0f, -6.0f, 0.5);
    param ("bypass").setValueNotifyingHost (1.0f);

    tick (0.06);
    EXPECT_NEAR (panel->masterLevel(), std::exp (-1.0f), 1e-4f);
    publish (6.0f, -6.0f, 0.5);
    EXPECT_LT (panel->masterLevel(), 0.001f);

    // The published values are read and dropped; every LED, the 0 dB one too, goes dark.
    EXPECT_EQ (processor.engine.attackMeter.load(), 0.0f);
    EXPECT_EQ (litPattern (panel->ladder (0)), "...................");
    EXPECT_EQ (litPattern (panel->ladder (1)), "...................");
    EXPECT_NEAR (panel->ladder (0).meter, 0.0f, 0.05f);

    param ("bypass").setValueNotifyingHost (0.0f);
    publish (0.0f, 0.0f, 0.5);
    EXPECT_GT (panel->masterLevel(), 0.99f);
    EXPECT_EQ (litPattern (panel->ladder (0)), ".........#.........");
}

//==============================================================================
TEST_F (PanelMeterTest, StatusShowsListeningThenTheSourceForFourSeconds)
{
    EXPECT_EQ (panel->statusText(), "");

    param ("autoSet").setValueNotifyingHost (1.0f);
    EXPECT_EQ (panel->statusText(), "LISTENING");

    // The processor applies a result: category, counter, trigger off.
    processor.currentCategory = 3;
    ++processor.autoSetAppliedCount;
    tick (1.0 / 60.0);
    EXPECT_EQ (panel->statusText(), "LISTENING");  // still listening until the trigger goes off
    param ("autoSet").setValueNotifyingHost (0.0f);
    EXPECT_EQ (panel->statusText(), "HI-HAT / CYMBAL");

    now += 3.9;
    EXPECT_EQ (panel->statusText(), "HI-HAT / CYMBAL");

    // A second result inside the four seconds restarts them.
    processor.currentCategory = 0;
    ++processor.autoSetAppliedCount;
    tick (0.05);
    EXPECT_EQ (panel->statusText(), "KICK");
    now += 3.9;
    EXPECT_EQ (panel->statusText(), "KICK");
    now += 0.2;
    EXPECT_EQ (panel->statusText(), "");

    // An unknown category shows nothing.
    processor.currentCategory = -1;
    ++processor.autoSetAppliedCount;
    tick (0.05);
    EXPECT_EQ (panel->statusText(), "");
}

TEST_F (PanelMeterTest, AResultAppliedBeforeThePanelOpenedIsNotAnnounced)
{
    panel.reset();
    processor.currentCategory = 9;
    ++processor.autoSetAppliedCount;

    panel = std::make_unique<kelvor::ui::VeskPanel> (processor, [] (const juce::String&) { return juce::String(); });
    panel->setClock ([this] { return now; });
    tick (0.1);
    EXPECT_EQ (panel->statusText(), "");

    ++processor.autoSetAppliedCount;
    tick (0.1);
    EXPECT_EQ (panel->statusText(), "FULL MIX");
}
