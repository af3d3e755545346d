#include "EngineProbe.h"
#include "EngineTestSignals.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace enginetest;

namespace
{
// K-weighted level (dB) of the channel sum over [from, to).
double kLevelDb (const Stereo& s, size_t from, size_t to)
{
    KWeighting k;
    k.prepare (48000.0);
    double sum = 0.0;
    for (size_t i = 0; i < to; ++i)
    {
        const double y = k.process (static_cast<double> (s.l[i] + s.r[i]));
        if (i >= from)
            sum += y * y;
    }
    return 10.0 * std::log10 (sum / static_cast<double> (to - from));
}

Stereo drums (double seconds)
{
    const auto hits = drumHits (48000.0, seconds, 0.25, 0.3f);
    Stereo s (hits.size());
    s.l = s.r = hits;
    return s;
}

EngineParams shaping (bool autoGain)
{
    EngineParams p;
    p.attack = 10.0f;
    p.clip = false;
    p.autoGain = autoGain;
    return p;
}

// Runs `seconds` of drums through an engine already set up.
Stereo feed (TransientEngine& engine, const EngineParams& p, double seconds, int blockSize = 256)
{
    auto audio = drums (seconds);
    run (engine, audio, p, blockSize);
    return audio;
}

//==============================================================================
TEST (AutoGain, BringsTheProcessedLevelBackToTheInputLevel)
{
    const auto input = drums (12.0);
    const size_t from = 9 * 48000, to = input.size();

    TransientEngine on;
    on.prepare (48000.0, shaping (true));
    auto matched = input;
    run (on, matched, shaping (true), 256);
    const float correction = TransientEngineProbe { on }.gainCorrectionDb();

    TransientEngine off;
    off.prepare (48000.0, shaping (false));
    auto louder = input;
    run (off, louder, shaping (false), 256);

    const double inDb = kLevelDb (input, from, to);
    EXPECT_LT (correction, -1.0f);  // +10 dB of attack makes it louder
    EXPECT_NEAR (kLevelDb (matched, from, to), inDb, 0.3);
    EXPECT_NEAR (kLevelDb (louder, from, to) - inDb, -correction, 0.3);
    // The measurement runs with the switch off too.
    EXPECT_NEAR (TransientEngineProbe { off }.gainCorrectionDb(), correction, 0.05f);
}

TEST (AutoGain, SwitchingMovesToTheMeasuredCorrectionAndBackToUnity)
{
    // The measurement runs with the switch off, so switching on heads for the settled value
    // at once; the gain is applied at the end of each 32-sample sub-block.
    TransientEngine engine;
    auto p = shaping (false);
    engine.prepare (48000.0, p);
    const TransientEngineProbe probe { engine };
    feed (engine, p, 10.0);
    EXPECT_EQ (probe.autoGainRamp().current, 1.0f);
    const float settled = std::pow (10.0f, probe.gainCorrectionDb() / 20.0f);
    ASSERT_LT (settled, 0.95f);

    // A move of more than 0.05 takes a 20 ms ramp, from the first sub-block on. (The measured
    // value drifts a little with every sub-block, which restarts that ramp from where it
    // stands, so the last part comes in a little later.)
    p.autoGain = true;
    feed (engine, p, 32.0 / 48000.0, 32);
    EXPECT_EQ (probe.autoGainRamp().remaining, 960);
    EXPECT_NEAR (probe.autoGainRamp().target, settled, 0.001f);
    feed (engine, p, 0.02, 32);
    EXPECT_LT (probe.autoGainRamp().current, 1.0f - 0.6f * (1.0f - settled));
    feed (engine, p, 0.03, 32);
    EXPECT_NEAR (probe.autoGainRamp().current, settled, 0.001f);

    // Off: unity is constant, so the ramp runs its 20 ms once and lands exactly.
    p.autoGain = false;
    feed (engine, p, 32.0 / 48000.0, 32);
    EXPECT_EQ (probe.autoGainRamp().remaining, 960);
    feed (engine, p, 0.02 - 32.0 / 48000.0, 32);
    EXPECT_LT (probe.autoGainRamp().current, 1.0f);
    feed (engine, p, 32.0 / 48000.0, 32);
    EXPECT_EQ (probe.autoGainRamp().current, 1.0f);
}

TEST (AutoGain, SmallMovesFollowWithinOneSubBlock)
{
    TransientEngine engine;
    auto p = shaping (true);
    engine.prepare (48000.0, p);
    const TransientEngineProbe probe { engine };
    feed (engine, p, 6.0);

    for (int k : { 32, 8 })
    {
        const float before = probe.autoGainRamp().target;
        feed (engine, p, k / 48000.0, k);
        const auto& r = probe.autoGainRamp();
        ASSERT_LT (std::abs (r.target - before), 0.05f);
        if (r.target != before)
        {
            EXPECT_EQ (r.remaining, k);
        }
    }
}

TEST (AutoGain, QuietOrCancellingInputFreezesTheCorrection)
{
    struct Case
    {
        const char* name;
        bool antiPhase;  // otherwise silence
    };
    for (const auto& c : { Case { "pause", false }, Case { "anti-phase", true } })
    {
        SCOPED_TRACE (c.name);
        TransientEngine engine;
        auto p = shaping (true);
        engine.prepare (48000.0, p);
        const TransientEngineProbe probe { engine };
        feed (engine, p, 6.0);
        // Let the smoothing land on the averages' target.
        Stereo silence (48000 * 8);
        run (engine, silence, p, 256);
        const float frozen = probe.gainCorrectionDb();
        const double avgIn = probe.avgIn(), avgOut = probe.avgOut();
        ASSERT_LT (frozen, -1.0f);

        auto audio = drums (2.0);
        if (c.antiPhase)
            for (auto& v : audio.r)
                v = -v;
        else
            std::fill (audio.l.begin(), audio.l.end(), 0.0f), std::fill (audio.r.begin(), audio.r.end(), 0.0f);
        run (engine, audio, p, 256);
        EXPECT_EQ (probe.gainCorrectionDb(), frozen);
        EXPECT_EQ (probe.avgIn(), avgIn);
        EXPECT_EQ (probe.avgOut(), avgOut);

        // Sound again: it resumes from where it was, not from 0 dB.
        feed (engine, p, 0.1);
        EXPECT_NEAR (probe.gainCorrectionDb(), frozen, 0.5f);
    }
}

TEST (AutoGain, CorrectionIsLimitedTo12dBEitherWay)
{
    // Short clicks: nearly all their energy is in the attack, so +-15 dB of attack with
    // +-24 dB of sustain moves the processed level by more than 12 dB.
    Stereo clicks (48000 * 20);
    for (size_t i = 0; i < clicks.size(); ++i)
    {
        const double t = std::fmod (static_cast<double> (i) / 48000.0, 0.25);
        clicks.l[i] = clicks.r[i] = 0.3f * static_cast<float> (std::sin (twoPi * 150.0 * t) * std::exp (-t / 0.005));
    }

    for (float direction : { 1.0f, -1.0f })
    {
        SCOPED_TRACE (direction);
        EngineParams p;
        p.attack = 15.0f * direction;
        p.sustain = 24.0f * direction;
        p.clip = false;
        TransientEngine engine;
        engine.prepare (48000.0, p);
        const TransientEngineProbe probe { engine };
        float extreme = 0.0f;
        auto audio = clicks;
        run (engine, audio, p, 512, 2, nullptr,
             [&] (size_t, EngineParams&) { extreme = std::max (extreme, std::abs (probe.gainCorrectionDb())); });

        const double measuredDb = 10.0 * std::log10 (probe.avgIn() / probe.avgOut());
        EXPECT_GT (std::abs (measuredDb), 13.0);  // beyond the limit ...
        EXPECT_LE (extreme, 12.0f);               // ... yet never corrected by more
        // It settles on the limit (float smoothing stalls within a thousandth of a dB of it).
        EXPECT_NEAR (probe.gainCorrectionDb(), -12.0f * direction, 0.002f);
    }
}
}  // namespace
