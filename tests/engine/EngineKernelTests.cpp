#include "EngineProbe.h"
#include "EngineTestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace enginetest;

namespace
{
constexpr float ceiling = 0.89125097f;  // -1 dBFS

Stereo stereoOf (const std::vector<float>& l, const std::vector<float>& r)
{
    Stereo s (l.size());
    s.l = l;
    s.r = r;
    return s;
}

Stereo render (EngineParams p, Stereo audio, double sr = 48000.0, int blockSize = 256, const Stereo* key = nullptr)
{
    TransientEngine engine;
    engine.prepare (sr, p);
    run (engine, audio, p, blockSize, 2, key);
    return audio;
}

// Power of one frequency in a signal (Goertzel), for spectral comparisons.
double powerAt (const std::vector<float>& x, double f, double sr)
{
    const double w = twoPi * f / sr;
    const double coeff = 2.0 * std::cos (w);
    double s1 = 0.0, s2 = 0.0;
    for (float v : x)
    {
        const double s0 = v + coeff * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    return s1 * s1 + s2 * s2 - coeff * s1 * s2;
}

//==============================================================================
TEST (EngineKernel, NeutralSettingsPassTheInputThroughOnlyTheOutputStages)
{
    // Attack, sustain and bite at 0: no effect signal, frozen envelopes. What remains is auto
    // gain (unity, since input and output measure alike), output gain, clipper and bypass.
    const auto hits = drumHits (48000.0, 1.0, 0.25, 0.35f);  // peaks below -3 dBFS
    const auto input = stereoOf (hits, hits);

    struct Case
    {
        const char* name;
        bool clip, autoGain, bypass, delta;
        float output;
        float expectedGain;  // output = input x this, exactly
    };
    const float minus6 = std::pow (10.0f, -6.0f / 20.0f);
    for (const auto& c :
         { Case { "bare", false, false, false, false, 0.0f, 1.0f }, Case { "auto gain", false, true, false, false, 0.0f, 1.0f },
           Case { "clip below -3 dBFS", true, true, false, false, 0.0f, 1.0f },
           Case { "output -6 dB", false, true, false, false, -6.0f, minus6 },
           Case { "bypass", true, true, true, false, -6.0f, 1.0f }, Case { "delta", true, true, false, true, 0.0f, 0.0f } })
    {
        SCOPED_TRACE (c.name);
        EngineParams p;
        p.clip = c.clip;
        p.autoGain = c.autoGain;
        p.bypass = c.bypass;
        p.delta = c.delta;
        p.output = c.output;
        p.attackTone = 0.8f;  // tones and mix alone change nothing either
        p.mix = 0.5f;

        TransientEngine engine;
        engine.prepare (48000.0, p);
        const TransientEngineProbe probe { engine };
        const auto bandsBefore = probe.channel (0).bands[0].env;
        auto audio = input;
        run (engine, audio, p, 256);

        for (size_t i = 0; i < audio.size(); ++i)
        {
            ASSERT_EQ (audio.l[i], input.l[i] * c.expectedGain) << i;
            ASSERT_EQ (audio.r[i], input.r[i] * c.expectedGain) << i;
        }
        EXPECT_EQ (probe.channel (0).bands[0].env, bandsBefore);
        EXPECT_EQ (probe.gainCorrectionDb(), 0.0f);
        EXPECT_EQ (engine.attackMeter.load(), 0.0f);
    }
}

TEST (EngineKernel, AttackAndSustainGainsStayWithinTheirSettings)
{
    // FULL band, no auto gain, no clipper: each output sample is the input times the product
    // of its attack and sustain gains, so the ratio shows the gain.
    const auto hits = drumHits (48000.0, 2.0, 0.2, 0.5f);
    struct Case
    {
        float attackDb, sustainDb;
    };
    for (const auto& c : { Case { 15.0f, 0.0f }, Case { -15.0f, 0.0f }, Case { 0.0f, -24.0f }, Case { 0.0f, 24.0f } })
    {
        SCOPED_TRACE (testing::Message() << "attack " << c.attackDb << " sustain " << c.sustainDb);
        auto p = bareParams();
        p.attack = c.attackDb;
        p.sustain = c.sustainDb;
        const float settingDb = c.attackDb != 0.0f ? c.attackDb : c.sustainDb;
        const float lo = std::min (1.0f, std::pow (2.0f, settingDb / 6.0206f));
        const float hi = std::max (1.0f, std::pow (2.0f, settingDb / 6.0206f));

        TransientEngine engine;
        engine.prepare (48000.0, p);
        auto audio = stereoOf (hits, hits);
        float meterPeak = 0.0f;
        run (engine, audio, p, 256, 2, nullptr,
             [&] (size_t, EngineParams&)
             {
                 meterPeak = std::max (meterPeak, std::abs (engine.attackMeter.exchange (0.0f)));
                 meterPeak = std::max (meterPeak, std::abs (engine.sustainMeter.exchange (0.0f)));
             });

        float smallest = 1.0e9f, largest = 0.0f;
        for (size_t i = 0; i < hits.size(); ++i)
        {
            if (std::abs (hits[i]) < 0.02f)
                continue;
            const float ratio = audio.l[i] / hits[i];
            smallest = std::min (smallest, ratio);
            largest = std::max (largest, ratio);
        }
        EXPECT_GE (smallest, lo * (1.0f - 1.0e-3f));
        EXPECT_LE (largest, hi * (1.0f + 1.0e-3f));
        // The range is actually used (the bound is not met trivially) ...
        EXPECT_GT (std::abs (20.0f * std::log10 (lo == 1.0f ? largest : smallest)), 0.6f * std::abs (settingDb));
        // ... and the meter never shows more than the setting.
        EXPECT_LE (meterPeak, std::abs (settingDb) + 1.0e-4f);
        EXPECT_GT (meterPeak, 0.6f * std::abs (settingDb));
    }
}

TEST (EngineKernel, BandChoiceDecidesWhichPartOfTheFocusSplitIsShaped)
{
    // After a 20 ms cross-fade from FULL: LOW shapes only the focus low-pass part (the rest
    // passes with gain 1), HIGH only the remainder, FULL both. With delta on, the output is
    // the change alone; it must be (gain - 1) x the shaped part, with 0 <= gain - 1 <= +12 dB.
    const auto hits = drumHits (48000.0, 1.0, 0.2, 0.5f);
    const float maxExtra = std::pow (2.0f, 12.0f / 6.0206f) - 1.0f;

    for (int band : { 0, 1, 2 })
    {
        SCOPED_TRACE (testing::Message() << "band " << band);
        auto p = bareParams();
        p.attack = 12.0f;
        p.delta = true;
        TransientEngine engine;
        engine.prepare (48000.0, p);
        p.band = band;
        auto audio = stereoOf (hits, hits);
        run (engine, audio, p, 256);

        // The same focus split the engine makes (700 Hz, same coefficients, same arithmetic).
        const auto c = SvfCoefficients::at (700.0, 48000.0, 1.4142135f);
        SvfState s;
        int checked = 0;
        bool shaped = false;
        for (size_t i = 0; i < hits.size(); ++i)
        {
            const auto f = processSvf (s, hits[i], c.a1, c.a2, c.a3);
            const float low = f.lp;
            const float high = hits[i] - f.lp;
            const float part = band == 0 ? hits[i] : band == 1 ? low : high;
            if (i < 1200 || std::abs (part) < 0.02f)
                continue;
            const float extra = audio.l[i] / part;
            ASSERT_GE (extra, -1.0e-3f) << i;
            ASSERT_LE (extra, maxExtra * 1.001f) << i;
            shaped = shaped || extra > 0.5f;
            ++checked;
        }
        EXPECT_GT (checked, 1000);
        EXPECT_TRUE (shaped);
    }
}

//==============================================================================
TEST (EngineKernel, LinkAppliesTheSameGainsToBothChannels)
{
    // Right = left / 2 exactly. Linked detection takes the louder (left) levels and applies
    // channel 0's gains to both, and the signal path is linear in each channel around them,
    // so the right output is exactly half the left, even with bite, tones and auto gain.
    const auto hits = drumHits (48000.0, 1.0);
    std::vector<float> half (hits);
    for (auto& v : half)
        v *= 0.5f;

    EngineParams p;
    p.clip = false;
    p.attack = 9.0f;
    p.sustain = -9.0f;
    p.bite = 0.6f;
    p.attackTone = 0.5f;
    p.sustainTone = -0.5f;
    const auto out = render (p, stereoOf (hits, half));
    for (size_t i = 0; i < hits.size(); ++i)
        ASSERT_EQ (out.r[i], 0.5f * out.l[i]) << i;
    EXPECT_NE (out.l, hits);
}

TEST (EngineKernel, LeftRightModeKeepsTheChannelsApart)
{
    // A hit on the left only leaves the right channel exactly as it is without the hit.
    const auto hits = drumHits (48000.0, 1.0);
    const auto tone = sine (48000.0, 1.0, 150.0, 0.2f);
    const std::vector<float> silence (hits.size(), 0.0f);

    auto p = bareParams();
    p.attack = 12.0f;
    p.sustain = -6.0f;
    p.bite = 0.5f;
    p.stmode = 1;
    const auto withHit = render (p, stereoOf (hits, tone));
    const auto withoutHit = render (p, stereoOf (silence, tone));
    EXPECT_EQ (withHit.r, withoutHit.r);
    EXPECT_NE (withHit.l, hits);

    p.stmode = 0;  // linked, the left hit does move the right channel
    EXPECT_NE (render (p, stereoOf (hits, tone)).r, withoutHit.r);
}

TEST (EngineKernel, MidSideWithIdenticalChannelsChangesBothAlike)
{
    const auto hits = drumHits (48000.0, 1.0);
    EngineParams p;
    p.attack = 12.0f;
    p.sustain = -12.0f;
    p.bite = 0.5f;
    p.stmode = 2;
    const auto out = render (p, stereoOf (hits, hits));
    EXPECT_EQ (out.l, out.r);
    EXPECT_NE (out.l, hits);
}

TEST (EngineKernel, TonesTiltTheChangeAroundOneKilohertz)
{
    // Tone +1 lifts the change above 1 kHz by up to 9 dB and lowers it below; -1 does the
    // opposite. Compared at the two parts of the hit: the 60 Hz thump and the 4 kHz click.
    // Each tone is checked alone (attack only, or sustain only), since the attack and sustain
    // changes partly cancel each other where they overlap.
    const auto hits = drumHits (48000.0, 1.0);
    for (bool sustainSide : { false, true })
    {
        auto delta = [&] (float tone)
        {
            auto p = bareParams();
            p.delta = true;
            (sustainSide ? p.sustain : p.attack) = sustainSide ? -12.0f : 12.0f;
            (sustainSide ? p.sustainTone : p.attackTone) = tone;
            return render (p, stereoOf (hits, hits)).l;
        };
        const auto flat = delta (0.0f);
        for (float tone : { 1.0f, -1.0f })
        {
            SCOPED_TRACE (testing::Message() << (sustainSide ? "sustain" : "attack") << " tone " << tone);
            const auto tilted = delta (tone);
            auto changeDb = [&] (double f)
            { return 10.0 * std::log10 (powerAt (tilted, f, 48000.0) / powerAt (flat, f, 48000.0)); };
            // A one-pole split: the far low end moves by nearly the full 9 dB, 4 kHz by less.
            EXPECT_GT (tone * changeDb (4000.0), 2.0);
            EXPECT_LT (tone * changeDb (60.0), -7.0);
        }
    }
}

//==============================================================================
TEST (EngineKernel, ClipperNeverExceedsMinus1dBFSAtAnyInputLevel)
{
    const auto hits = drumHits (48000.0, 0.5, 0.1, 1.0f);
    const auto loudSine = sine (48000.0, 0.5, 997.0, 1.0f);
    for (float level : { 0.5f, 1.0f, 2.0f, 8.0f, 100.0f, 1.0e4f, 1.0e6f, 1.0e20f, 1.0e36f })
    {
        for (const auto* signal : { &hits, &loudSine })
        {
            std::vector<float> x (*signal);
            for (auto& v : x)
                v *= level;

            EngineParams p;  // clip on
            p.attack = 15.0f;
            p.sustain = 24.0f;
            p.bite = 1.0f;
            p.output = 18.0f;
            p.stmode = 1;
            const auto out = render (p, stereoOf (x, x));
            float peak = 0.0f;
            for (size_t i = 0; i < x.size(); ++i)
                peak = std::max ({ peak, std::abs (out.l[i]), std::abs (out.r[i]) });
            EXPECT_LE (peak, ceiling) << "level " << level;
            EXPECT_GT (peak, 0.7f) << "level " << level;
        }
    }
}

TEST (EngineKernel, SoftClipperIsSmoothAndReachesTheCeilingAtItsKneeEnd)
{
    // A slow level ramp from 0 to 2 through the neutral engine shows the clipper's curve:
    // untouched up to -3 dBFS, rising steadily without steps, flat at -1 dBFS from t = 3 on.
    const int n = 1 << 20;
    std::vector<float> ramp (static_cast<size_t> (n));
    for (int i = 0; i < n; ++i)
        ramp[static_cast<size_t> (i)] = 2.0f * static_cast<float> (i) / static_cast<float> (n);

    EngineParams p;
    p.autoGain = false;
    const auto out = render (p, stereoOf (ramp, ramp)).l;
    const float knee = 0.70794576f + 3.0f * 0.1833052f;
    for (size_t i = 1; i < out.size(); ++i)
    {
        const float x = ramp[i];
        ASSERT_LE (out[i], ceiling) << x;
        ASSERT_GE (out[i], out[i - 1] - 1.0e-7f) << x;  // rising, up to rounding
        if (x <= 0.70794576f)
        {
            ASSERT_EQ (out[i], x);
        }
        if (x >= knee)
        {
            ASSERT_NEAR (out[i], ceiling, 1.0e-7f) << x;
        }
    }
}

TEST (EngineKernel, DeltaOfASteady1kHzSineSettlesToSilence)
{
    // Its peaks recur well within every speed's hold time, so once the envelopes settle there
    // is nothing to shape, and delta (the change alone) is silent.
    const auto s = sine (48000.0, 1.5, 1000.0, 0.5f);
    for (int speed : { 0, 1, 2 })
    {
        EngineParams p;
        p.speed = speed;
        p.attack = 15.0f;
        p.sustain = -24.0f;
        p.bite = 0.3f;
        p.attackTone = 0.5f;
        p.delta = true;
        const auto out = render (p, stereoOf (s, s)).l;
        float head = 0.0f, tail = 0.0f;
        for (size_t i = 0; i < 4800; ++i)
            head = std::max (head, std::abs (out[i]));
        for (size_t i = 48000; i < out.size(); ++i)
            tail = std::max (tail, std::abs (out[i]));
        EXPECT_GT (head, 0.01f) << "speed " << speed;  // the onset itself is shaped
        EXPECT_LT (tail, 1.0e-5f) << "speed " << speed;
    }
}

//==============================================================================
struct BadSampleCase
{
    const char* name;
    float value;
    bool inSidechain;
    bool clip;  // the clipper turns a NaN into full-scale garbage rather than a NaN
    int blockSize;
};

void PrintTo (const BadSampleCase& c, std::ostream* os) { *os << c.name; }

class EngineRecovery : public ::testing::TestWithParam<BadSampleCase>
{
};

TEST_P (EngineRecovery, OutputIsFiniteAgainOneChunkAfterANonFiniteInput)
{
    const auto c = GetParam();
    const auto hits = drumHits (48000.0, 1.0);
    const auto clean = stereoOf (hits, hits);
    auto audio = clean;
    auto key = clean;
    const size_t bad = 20007;
    (c.inSidechain ? key.l : audio.l)[bad] = c.value;

    EngineParams p;  // every recursive state in use
    p.attack = 9.0f;
    p.sustain = -9.0f;
    p.bite = 0.5f;
    p.attackTone = 0.5f;
    p.sustainTone = -0.5f;
    p.extSc = true;
    p.stmode = 2;
    p.clip = c.clip;
    TransientEngine engine;
    engine.prepare (48000.0, p);
    run (engine, audio, p, c.blockSize, 2, &key);

    // The end of the 256-sample chunk (of its host block) that held the bad sample.
    const auto block = static_cast<size_t> (c.blockSize);
    const size_t blockStart = bad / block * block;
    const size_t chunkEnd = std::min (blockStart + ((bad - blockStart) / 256 + 1) * 256, blockStart + block);
    for (size_t i = chunkEnd; i < audio.size(); ++i)
        ASSERT_TRUE (std::isfinite (audio.l[i]) && std::isfinite (audio.r[i])) << i;

    const TransientEngineProbe probe { engine };
    EXPECT_TRUE (std::isfinite (probe.gainCorrectionDb()));
    EXPECT_TRUE (std::isfinite (probe.autoGainRamp().current));
    EXPECT_TRUE (std::isfinite (engine.attackMeter.load()));

    // And it works as before: a little later the output is what it would have been without
    // the bad sample (the restarted states have caught up).
    TransientEngine reference;
    reference.prepare (48000.0, p);
    auto expected = clean;
    const auto cleanKey = clean;
    run (reference, expected, p, c.blockSize, 2, &cleanKey);
    for (size_t i = bad + 9600; i < audio.size(); ++i)
        ASSERT_NEAR (audio.l[i], expected.l[i], 0.01f) << i;
}

INSTANTIATE_TEST_SUITE_P (
    BadSamples, EngineRecovery,
    ::testing::Values (BadSampleCase { "NaN", std::numeric_limits<float>::quiet_NaN(), false, false, 64 },
                       BadSampleCase { "NaNClipped", std::numeric_limits<float>::quiet_NaN(), false, true, 64 },
                       BadSampleCase { "NaNLongBlock", std::numeric_limits<float>::quiet_NaN(), false, false, 2048 },
                       BadSampleCase { "PlusInf", std::numeric_limits<float>::infinity(), false, false, 256 },
                       BadSampleCase { "MinusInfClipped", -std::numeric_limits<float>::infinity(), false, true, 1000 },
                       BadSampleCase { "SidechainNaN", std::numeric_limits<float>::quiet_NaN(), true, false, 512 },
                       BadSampleCase { "SidechainInfClipped", std::numeric_limits<float>::infinity(), true, true, 100 }),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });
}  // namespace
