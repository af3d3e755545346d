#include "EngineProbe.h"
#include "EngineTestSignals.h"
#include "engine/AutoSetAnalyser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

using namespace enginetest;

/** Read access to the analyser's private state for tests (the analyser names it its friend). */
struct AutoSetAnalyserProbe
{
    AutoSetAnalyser& a;

    int gatedFrames() const { return a.gatedFrames; }
    int onsetCount() const { return a.onsetCount; }
    int frameLength() const { return a.frameLength; }
    AutoSetFeatures features() { return a.computeFeatures(); }
};

namespace
{
// Feeds a signal in chunks of 256, as the engine does; returns the sample count after which a
// result came (-1 for none).
long feedUntilResult (AutoSetAnalyser& analyser, const std::vector<float>& x, AutoSetResult& result)
{
    long resultAt = -1;
    for (size_t o = 0; o < x.size(); o += 256)
    {
        const int n = static_cast<int> (std::min<size_t> (256, x.size() - o));
        if (analyser.process (x.data() + o, n, result))
        {
            EXPECT_EQ (resultAt, -1) << "a second result without a reset";
            resultAt = static_cast<long> (o) + n;
        }
    }
    return resultAt;
}

// Frames of constant level (dB) for the analyser's frame length.
std::vector<float> framesAt (const std::vector<float>& levelsDb, int frameLength)
{
    std::vector<float> x;
    for (float db : levelsDb)
        x.insert (x.end(), static_cast<size_t> (frameLength),
                  db <= -300.0f ? 0.0f : static_cast<float> (std::pow (10.0, db / 20.0)));
    return x;
}

//==============================================================================
TEST (AutoSetAnalyser, CountsOnlyFramesAboveTheGateAndFinishesAfter300)
{
    struct Case
    {
        const char* name;
        double sampleRate;
        double silenceSeconds;
        float sineDb;
        long expectedSamples;  // -1: never
    };
    for (const auto& c : { Case { "-70 dBFS never finishes", 48000.0, 0.0, -70.0f, -1 },
                           Case { "-20 dBFS: 300 frames of 10 ms", 48000.0, 0.0, -20.0f, 144000 },
                           Case { "silence first does not count", 48000.0, 1.0, -20.0f, 48000 + 144000 },
                           Case { "44.1 kHz frames of 441", 44100.0, 0.0, -20.0f, 132300 } })
    {
        SCOPED_TRACE (c.name);
        AutoSetAnalyser analyser;
        analyser.prepare (c.sampleRate);
        std::vector<float> x (static_cast<size_t> (c.silenceSeconds * c.sampleRate), 0.0f);
        const auto tone = sine (c.sampleRate, 8.0, 1000.0, std::pow (10.0f, c.sineDb / 20.0f));
        x.insert (x.end(), tone.begin(), tone.end());

        AutoSetResult result;
        const long at = feedUntilResult (analyser, x, result);
        if (c.expectedSamples < 0)
        {
            EXPECT_EQ (at, -1);
            EXPECT_EQ (AutoSetAnalyserProbe { analyser }.gatedFrames(), 0);
        }
        else
        {
            // The result comes with the chunk that completes the 300th counted frame.
            EXPECT_EQ (at, (c.expectedSamples + 255) / 256 * 256);
            EXPECT_GE (result.category, 0);
            EXPECT_LE (result.category, 9);
        }
    }
}

TEST (AutoSetAnalyser, CountsOnsetsAfterSilenceWithHoldOffAndAStrictThreshold)
{
    // Frame levels in dB and the onset count after each frame.
    const std::pair<float, int> frames[] = {
        { -40.0f, 1 },                  // first frame: a jump from nothing
        { -50.0f, 1 },  { -30.0f, 1 },  // +20 dB, but within the hold-off of 5 frames
        { -50.0f, 1 },  { -30.0f, 1 },  // still held off (4th frame after the onset)
        { -10.0f, 2 },                  // the 5th frame after it may count
        { -40.0f, 2 },  { -40.0f, 2 },  { -40.0f, 2 },  { -40.0f, 2 },  { -34.0f, 2 },  // exactly 6 dB: not more than 6
        { -27.9f, 3 },                                                                  // 6.1 dB
        { -400.0f, 3 },  // digital silence: not counted, but remembered as the previous level
        { -400.0f, 3 }, { -400.0f, 3 }, { -400.0f, 3 }, { -400.0f, 3 }, { -40.0f, 4 },  // a hit after silence
    };

    AutoSetAnalyser analyser;
    AutoSetAnalyserProbe probe { analyser };
    AutoSetResult result;
    int counted = 0;
    for (const auto& [db, onsets] : frames)
    {
        const auto x = framesAt ({ db }, probe.frameLength());
        EXPECT_FALSE (analyser.process (x.data(), static_cast<int> (x.size()), result));
        counted += db > -300.0f ? 1 : 0;
        EXPECT_EQ (probe.onsetCount(), onsets) << "after the frame at " << db << " dB";
        EXPECT_EQ (probe.gatedFrames(), counted);
    }
}

TEST (AutoSetAnalyser, LevelRangeIsSortedElement270MinusElement30)
{
    // 300 counted frame levels in shuffled order, with steps placed so that only the pair of
    // sorted elements 270 and 30 gives 28 dB.
    std::vector<float> levels;
    for (int j = 0; j < 300; ++j)
        levels.push_back (-59.0f + 0.1f * static_cast<float> (j) + (j >= 270 ? 3.0f : 0.0f) + (j >= 31 ? 1.0f : 0.0f));
    std::shuffle (levels.begin(), levels.end(), std::mt19937 (7));

    AutoSetAnalyser analyser;
    AutoSetAnalyserProbe probe { analyser };
    AutoSetResult result;
    const auto x = framesAt (levels, probe.frameLength());
    ASSERT_TRUE (analyser.process (x.data(), static_cast<int> (x.size()), result));
    EXPECT_NEAR (probe.features().f[5], 28.0f, 1.0e-3f);
}

TEST (AutoSetAnalyser, NearestPrototypeAndItsTieRule)
{
    // Features equal to a prototype row give its category.
    for (int r = 0; r < 10; ++r)
    {
        AutoSetFeatures f;
        std::copy (autoSetPrototypes[r], autoSetPrototypes[r] + 8, f.f);
        EXPECT_EQ (AutoSetAnalyser::nearestPrototype (AutoSetAnalyser::transformFeatures (f), autoSetPrototypes, 10), r)
            << categoryName (r);
    }

    // Equal weighted distance to two rows: the earlier one, whichever it is.
    const float rows[3][8] = { { 0.5f, 0.5f, 0, 0, 0, 20.0f, 10.0f, 2.0f },
                               { 0.5f, 0.5f, 0, 0, 0, 60.0f, 10.0f, 2.0f },
                               { 0.0f, 0.0f, 0, 0, 1, 0.0f, 40.0f, 9.0f } };
    AutoSetFeatures between { { 0.5f, 0.5f, 0, 0, 0, 40.0f, 10.0f, 2.0f } };
    EXPECT_EQ (AutoSetAnalyser::nearestPrototype (AutoSetAnalyser::transformFeatures (between), rows, 3), 0);
    const float swapped[3][8] = { { 0.5f, 0.5f, 0, 0, 0, 60.0f, 10.0f, 2.0f },
                                  { 0.5f, 0.5f, 0, 0, 0, 20.0f, 10.0f, 2.0f },
                                  { 0.0f, 0.0f, 0, 0, 1, 0.0f, 40.0f, 9.0f } };
    EXPECT_EQ (AutoSetAnalyser::nearestPrototype (AutoSetAnalyser::transformFeatures (between), swapped, 3), 0);
}

TEST (AutoSetAnalyser, NamesAndProposals)
{
    EXPECT_STREQ (categoryName (0), "KICK");
    EXPECT_STREQ (categoryName (3), "HI-HAT / CYMBAL");
    EXPECT_STREQ (categoryName (9), "FULL MIX");
    EXPECT_STREQ (categoryName (-1), "");
    EXPECT_STREQ (categoryName (10), "");

    const auto kick = autoSetProposal (0);
    EXPECT_EQ (kick.category, 0);
    EXPECT_EQ (kick.speed, 1);  // MED
    EXPECT_EQ (kick.band, 1);   // LOW
    EXPECT_EQ (kick.focus, 150.0f);
    EXPECT_EQ (kick.attack, 6.0f);
    EXPECT_EQ (kick.sustain, -4.0f);
}

TEST (AutoSetAnalyser, RecoversFromANonFiniteInput)
{
    AutoSetAnalyser analyser;
    auto x = sine (48000.0, 4.0, 440.0, 0.1f);
    x[1000] = std::numeric_limits<float>::quiet_NaN();
    x[1001] = std::numeric_limits<float>::infinity();
    AutoSetResult result;
    // The frames with the bad samples do not count; the rest do, and the analysis finishes.
    EXPECT_GT (feedUntilResult (analyser, x, result), 144000);
}

//==============================================================================
class EngineAutoSet : public ::testing::Test
{
protected:
    TransientEngine engine;
    EngineParams p;
    const std::vector<float> tone = sine (48000.0, 1.0, 220.0, 0.1f);  // -20 dBFS

    void SetUp() override { engine.prepare (48000.0, p); }

    void play (double seconds)
    {
        for (double t = 0.0; t < seconds; t += 1.0)
        {
            Stereo audio (tone.size());
            audio.l = audio.r = tone;
            run (engine, audio, p, 512);
        }
    }

    int pending() const { return engine.ringWrite.load() - engine.ringRead.load(); }
};

TEST_F (EngineAutoSet, OneResultPerRisingEdge)
{
    play (4.0);
    EXPECT_EQ (pending(), 0);  // never armed

    p.autoSet = true;
    play (10.0);
    EXPECT_EQ (pending(), 1);  // held on: one result only

    p.autoSet = false;
    play (1.0);
    p.autoSet = true;
    play (2.0);
    EXPECT_EQ (pending(), 1);  // the new analysis starts from nothing: 3 s are needed
    play (2.0);
    EXPECT_EQ (pending(), 2);
    EXPECT_EQ (engine.resultRing[1].category, engine.resultRing[0].category);  // same sound, same answer
}

TEST_F (EngineAutoSet, AFullRingDropsTheNewResult)
{
    for (int press = 0; press < 6; ++press)
    {
        p.autoSet = true;
        play (4.0);
        p.autoSet = false;
        play (1.0);
    }
    EXPECT_EQ (engine.ringWrite.load(), 4);
    EXPECT_EQ (engine.ringRead.load(), 0);

    // Once read, there is room again.
    engine.ringRead.store (4);
    p.autoSet = true;
    play (4.0);
    EXPECT_EQ (pending(), 1);
}
}  // namespace
