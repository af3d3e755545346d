/*
 * Unit tests of TransientEngine, driven through process and the test helpers and inspected through
 * TransientEngineProbe and the atomic meters. They cover the rate-dependent sizes set by prepare,
 * the linear bypass, output, band and sidechain ramps, and the exponential focus glide. They also
 * check that host splits with matching sub-block edges give identical output, that empty blocks
 * are ignored and extra channels left alone, and how speed and stereo-mode switches take effect.
 * The final tests check meter holding and that processing with every feature on allocates nothing
 * and stays finite.
 */
#include "EngineProbe.h"
#include "EngineTestSignals.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace enginetest;

namespace
{
// Processes `n` samples of a constant level on both channels and returns the left output.
std::vector<float> constantBlock (TransientEngine& engine, const EngineParams& p, int n, float level = 0.5f)
{
    // Both channels carry the same level, so linked and unlinked detection see the same input.
    Stereo audio (static_cast<size_t> (n));
    std::fill (audio.l.begin(), audio.l.end(), level);
    std::fill (audio.r.begin(), audio.r.end(), level);
    run (engine, audio, p, n);
    return audio.l;
}

//==============================================================================
TEST (TransientEngine, PrepareSizesRampsFadesAndSmoothingForTheSampleRate)
{
    struct Case
    {
        double sampleRate;
        int ramp, stereoFade;
    };
    // Ramps are 20 ms and stereo fades 3 ms: 0.02 * 44100 = 882 and 0.003 * 44100 = 132.3,
    // truncated to 132. A zero or negative rate falls back to the 48 kHz values.
    for (const auto& c : { Case { 44100.0, 882, 132 }, Case { 48000.0, 960, 144 }, Case { 96000.0, 1920, 288 },
                           Case { 0.0, 960, 144 }, Case { -5.0, 960, 144 } })
    {
        SCOPED_TRACE (c.sampleRate);
        TransientEngine engine;
        engine.prepare (c.sampleRate, EngineParams {});
        const TransientEngineProbe probe { engine };
        const double sr = c.sampleRate > 0.0 ? c.sampleRate : 48000.0;

        EXPECT_EQ (probe.rampLength(), c.ramp);
        EXPECT_EQ (probe.outputRampLength(), c.ramp);
        EXPECT_EQ (probe.stereoFadeLength(), c.stereoFade);
        EXPECT_FLOAT_EQ (probe.bypassStep(), static_cast<float> (1.0 / (0.02 * sr)));
        // Focus and tone smoothing: a 5 ms time constant per 32-sample step.
        EXPECT_FLOAT_EQ (probe.glideCoef(), static_cast<float> (1.0 - std::exp (-32.0 / (0.005 * sr))));
        // Loudness averages: 3 s; correction smoothing: 0.8 s.
        EXPECT_FLOAT_EQ (probe.avgCoef(), static_cast<float> (1.0 - std::exp (-32.0 / (3.0 * sr))));
        EXPECT_FLOAT_EQ (probe.smoothCoef(), static_cast<float> (1.0 - std::exp (-32.0 / (0.8 * sr))));
        // Expects the hold length of speed setting 1 at the effective rate.
        EXPECT_EQ (probe.speedCoefs().holdSamples, computeSpeedCoefficients (1, sr).holdSamples);
    }
}

class EngineAtRate : public ::testing::TestWithParam<double>
{
};

TEST_P (EngineAtRate, BypassCrossFadesOver20msBothWays)
{
    const double sr = GetParam();
    // Both 0.02 * sr ramp lengths used here are whole numbers: 882, 960 and 1920.
    const int length = static_cast<int> (std::lround (0.02 * sr));

    // Neutral shaping with -12 dB output, so processed and dry differ by a known factor.
    auto p = bareParams();
    p.output = -12.0f;
    TransientEngine engine;
    engine.prepare (sr, p);
    const float g = std::pow (10.0f, -12.0f / 20.0f);
    // Confirms the processed path alone scales the constant by g before bypass is measured.
    ASSERT_FLOAT_EQ (constantBlock (engine, p, 64).back(), 0.5f * g);

    // Bypass position from the output: out = 0.5 b + (1 - b) 0.5 g.
    auto positions = [&] (bool bypass)
    {
        p.bypass = bypass;
        std::vector<float> b;
        for (float y : constantBlock (engine, p, length + 64))
            b.push_back ((y / 0.5f - g) / (1.0f - g));
        return b;
    };

    const auto on = positions (true);
    // Sample i reads (i + 1) / length because the ramp steps before the sample is mixed. The
    // samples at length - 1 and length are skipped, since accumulated float steps may reach the
    // end on either one.
    for (int i = 0; i < length - 1; ++i)
        ASSERT_NEAR (on[static_cast<size_t> (i)], static_cast<float> (i + 1) / static_cast<float> (length), 2.0e-4f) << i;
    for (size_t i = static_cast<size_t> (length + 1); i < on.size(); ++i)
        ASSERT_EQ (on[i], 1.0f) << "fully dry from 20 ms on, sample " << i;

    const auto off = positions (false);
    for (int i = 0; i < length - 1; ++i)
        ASSERT_NEAR (off[static_cast<size_t> (i)], 1.0f - static_cast<float> (i + 1) / static_cast<float> (length), 2.0e-4f) << i;
    for (size_t i = static_cast<size_t> (length + 1); i < off.size(); ++i)
        ASSERT_NEAR (off[i], 0.0f, 1.0e-6f) << "fully processed from 20 ms on, sample " << i;
}

TEST_P (EngineAtRate, OutputGainRampsLinearlyOver20ms)
{
    const double sr = GetParam();
    const int length = static_cast<int> (std::lround (0.02 * sr));
    auto p = bareParams();
    TransientEngine engine;
    engine.prepare (sr, p);
    constantBlock (engine, p, 100);

    p.output = -12.0f;
    const float g = std::pow (10.0f, -12.0f / 20.0f);
    const auto out = constantBlock (engine, p, length + 100);
    // At 48 kHz, sample 0 sits 1/960 of the way from unity to g.
    for (int i = 0; i < length - 1; ++i)
        ASSERT_NEAR (out[static_cast<size_t> (i)] / 0.5f,
                     1.0f + (g - 1.0f) * static_cast<float> (i + 1) / static_cast<float> (length), 3.0e-5f)
            << i;
    // From length - 1 on, the ramp lands exactly on the target, with no residual rounding.
    for (size_t i = static_cast<size_t> (length - 1); i < out.size(); ++i)
        ASSERT_EQ (out[i], 0.5f * g) << i;
}

INSTANTIATE_TEST_SUITE_P (Rates, EngineAtRate, ::testing::Values (44100.0, 48000.0, 96000.0));

//==============================================================================
TEST (TransientEngine, HostBlocksAreCutIntoChunksOf256AndSubBlocksOf32)
{
    // Control values move once per sub-block, so only host splits with the same sub-block
    // boundaries give the same output. A 1000-sample block is 256 + 256 + 256 + 232, and the
    // last chunk is seven sub-blocks of 32 and one of 8.
    EngineParams p;
    p.attack = 9.0f;
    p.sustain = -6.0f;
    // Starting at 0 and set here to 0.7, the tone glides during the compared span, so the output
    // depends on where the sub-blocks fall.
    p.attackTone = 0.7f;  // tone smoothing moves per sub-block
    p.bite = 0.5f;
    const auto input = drumHits (48000.0, 0.25, 0.05);

    auto render = [&] (const std::vector<int>& splits)
    {
        TransientEngine engine;
        EngineParams start = p;
        start.attackTone = 0.0f;
        engine.prepare (48000.0, start);
        Stereo audio (2000);
        std::copy (input.begin(), input.begin() + 2000, audio.l.begin());
        std::copy (input.begin(), input.begin() + 2000, audio.r.begin());
        // One 1000-sample block fed through the helper brings every run to the same state before
        // the split part begins.
        run (engine, audio, p, 1000);  // settle the first 1000 samples the same way in all runs
        size_t o = 1000;
        for (int n : splits)
        {
            float* io[2] = { audio.l.data() + o, audio.r.data() + o };
            engine.process (io, 2, nullptr, 0, n, p);
            o += static_cast<size_t> (n);
        }
        return std::vector<float> (audio.l.begin() + 1000, audio.l.end());
    };

    const auto whole = render ({ 1000 });
    EXPECT_EQ (whole, render ({ 256, 256, 256, 232 }));
    EXPECT_EQ (whole, render ({ 256, 256, 256, 32, 32, 32, 32, 32, 32, 32, 8 }));
    // Chunks are counted from the start of each call: 512 gives two full chunks, and 488 = 256 +
    // 232 matches the tail of the whole block.
    EXPECT_EQ (whole, render ({ 512, 488 }));
    // 500 = 256 + 244 places a sub-block edge at 500, where the whole block has edges at 480 and
    // 512.
    EXPECT_NE (whole, render ({ 500, 500 }));  // other sub-block boundaries: the test can tell
}

TEST (TransientEngine, IgnoresEmptyBlocksAndUsesOnlyTwoChannels)
{
    EngineParams p;
    p.attack = 12.0f;
    p.output = -6.0f;
    TransientEngine engine;
    engine.prepare (48000.0, p);

    std::vector<float> a (64, 0.3f), b (64, 0.3f), c (64, 0.3f);
    float* io[3] = { a.data(), b.data(), c.data() };
    // Zero channels, zero samples and negative counts each return at once.
    engine.process (io, 0, nullptr, 0, 64, p);
    engine.process (io, 2, nullptr, 0, 0, p);
    engine.process (io, -1, nullptr, 0, -5, p);
    EXPECT_EQ (a, std::vector<float> (64, 0.3f));

    engine.process (io, 3, nullptr, 0, 64, p);
    EXPECT_NE (a, std::vector<float> (64, 0.3f));
    EXPECT_EQ (c, std::vector<float> (64, 0.3f));  // a third channel is left alone
}

//==============================================================================
TEST (TransientEngine, FocusGlidesExponentiallyAndSettlesExactlyOnTheTarget)
{
    auto p = bareParams();
    p.attack = 6.0f;
    p.focus = 100.0f;
    TransientEngine engine;
    engine.prepare (48000.0, p);
    const TransientEngineProbe probe { engine };

    p.focus = 1000.0f;
    // At 48 kHz, c = 1 - exp(-32 / 240) ≈ 0.125 per sub-block.
    const double c = 1.0 - std::exp (-32.0 / (0.005 * 48000.0));
    double expected = 100.0;
    int steps = 0;
    while (probe.focusCurrent() != 1000.0f && steps < 1000)
    {
        constantBlock (engine, p, 32, 0.1f);
        ++steps;
        // The glide is geometric in log frequency: each step moves the log of the current value a
        // fraction c of the way to the target.
        expected *= std::pow (1000.0 / expected, c);
        // Comparisons stop within 1e-4 of the target, where the engine may snap early. The loop
        // itself ends only when focus equals 1000 exactly.
        if (std::abs (expected / 1000.0 - 1.0) >= 1.0e-4)
        {
            ASSERT_NEAR (probe.focusCurrent() / expected, 1.0, 1.0e-4) << "step " << steps;
            // The filter follows the glide.
            const auto coefs = SvfCoefficients::at (probe.focusCurrent(), 48000.0, probe.svfK());
            // Exact equality: the coefficients must be recomputed from the glided focus, not
            // interpolated.
            ASSERT_EQ (probe.svfA1(), coefs.a1);
            ASSERT_EQ (probe.svfA2(), coefs.a2);
        }
    }
    // ln(10) x (1 - c)^n < 1e-4 after about 75 steps of 32 samples (50 ms).
    EXPECT_GT (steps, 70);
    EXPECT_LT (steps, 82);
    EXPECT_EQ (probe.focusCurrent(), 1000.0f);
}

TEST (TransientEngine, FocusIsHeldBelow045TimesTheSampleRate)
{
    struct Case
    {
        double sampleRate;
        float focus, held;
    };
    // The upper limit is 0.45 * 8000 = 3600. At 44100 the limit is 19845, so 8000 is kept; 10 Hz
    // is raised to 20, and 3000 lies under 3600.
    for (const auto& c : { Case { 8000.0, 8000.0f, 3600.0f }, Case { 44100.0, 8000.0f, 8000.0f }, Case { 48000.0, 10.0f, 20.0f },
                           Case { 8000.0, 3000.0f, 3000.0f } })
    {
        EngineParams p;
        p.focus = c.focus;
        TransientEngine engine;
        engine.prepare (c.sampleRate, p);
        const TransientEngineProbe probe { engine };
        EXPECT_EQ (probe.focusTarget(), c.held) << c.sampleRate << " " << c.focus;
        EXPECT_EQ (probe.focusCurrent(), c.held);
    }
}

TEST (TransientEngine, BandChangeMovesTheThreeWeightsLinearlyOver20ms)
{
    EngineParams p;
    p.attack = 6.0f;
    TransientEngine engine;
    engine.prepare (48000.0, p);
    const TransientEngineProbe probe { engine };

    p.band = 1;  // FULL to LOW
    // Ten blocks of 96 cover the 960-sample ramp at 48 kHz. After block j, the LOW weight is (j +
    // 1) / 10.
    for (int done = 0; done < 960; done += 96)
    {
        constantBlock (engine, p, 96, 0.1f);
        const float x = static_cast<float> (done + 96) / 960.0f;
        EXPECT_NEAR (probe.bandWeight (0).current, 1.0f - x, 1.0e-5f);
        EXPECT_NEAR (probe.bandWeight (1).current, x, 1.0e-5f);
        EXPECT_EQ (probe.bandWeight (2).current, 0.0f);
    }
    EXPECT_EQ (probe.bandWeight (0).current, 0.0f);
    EXPECT_EQ (probe.bandWeight (1).current, 1.0f);

    p.band = 2;  // LOW to HIGH
    // 480 samples are half of the ramp, so LOW and HIGH are each at 0.5.
    constantBlock (engine, p, 480, 0.1f);
    EXPECT_NEAR (probe.bandWeight (1).current, 0.5f, 1.0e-5f);
    EXPECT_NEAR (probe.bandWeight (2).current, 0.5f, 1.0e-5f);
    constantBlock (engine, p, 480, 0.1f);
    EXPECT_EQ (probe.bandWeight (1).current, 0.0f);
    EXPECT_EQ (probe.bandWeight (2).current, 1.0f);
}

TEST (TransientEngine, SpeedChangeSwitchesTheEnvelopeTimingAtTheNextSubBlockWithoutAGainJump)
{
    const auto input = drumHits (48000.0, 0.5);
    auto p = bareParams();
    p.attack = 12.0f;
    p.delta = true;  // the output is the gain change itself
    p.speed = 1;
    TransientEngine engine;
    engine.prepare (48000.0, p);
    const TransientEngineProbe probe { engine };

    Stereo audio (input.size());
    audio.l = audio.r = input;
    // Switch to SLOW 40 ms into the first hit, where the attack gain is well up.
    run (engine, audio, p, 64, 2, nullptr,
         [&] (size_t start, EngineParams& q)
         {
             // 1920 samples is 40 ms at 48 kHz. The callback at 1920 still reads speed 1, and the
             // one at 1984 reads 2: the change took effect within the block in between.
             q.speed = start >= 1920 ? 2 : 1;
             if (start == 1920)
             {
                 EXPECT_EQ (probe.activeSpeed(), 1);
             }
             if (start == 1984)
             {
                 EXPECT_EQ (probe.activeSpeed(), 2);
                 EXPECT_EQ (probe.speedCoefs().holdSamples, 864);
             }
         });

    // No step at the switch larger than the largest step elsewhere in the signal.
    auto step = [&] (size_t i) { return std::abs (audio.l[i] - audio.l[i - 1]); };
    float largest = 0.0f;
    for (size_t i = 1; i < audio.size(); ++i)
        if (i < 1900 || i > 2100)
            largest = std::max (largest, step (i));
    // The window of 1900 to 2100 surrounds the switch and is compared against the largest step
    // seen everywhere else.
    for (size_t i = 1900; i <= 2100; ++i)
        EXPECT_LE (step (i), largest) << i;
}

TEST (TransientEngine, StereoModeChangeFadesTheEffectOutSwitchesAndFadesBackIn)
{
    EngineParams p;
    p.attack = 6.0f;
    TransientEngine engine;
    engine.prepare (48000.0, p);
    const TransientEngineProbe probe { engine };
    ASSERT_EQ (probe.activeStereoMode(), 0);

    p.stmode = 2;  // LINK to M/S
    std::vector<float> fade;
    std::vector<int> mode;
    for (int i = 0; i < 20; ++i)
    {
        constantBlock (engine, p, 32, 0.1f);
        fade.push_back (probe.stereoFade().current);
        mode.push_back (probe.activeStereoMode());
    }
    // 3 ms = 144 samples out: 4.5 sub-blocks. The switch comes at the first sub-block that
    // finds the fade at 0 (sample 160), then 144 samples back in.
    EXPECT_NEAR (fade[0], 1.0f - 32.0f / 144.0f, 1.0e-5f);
    EXPECT_NEAR (fade[3], 1.0f - 128.0f / 144.0f, 1.0e-5f);
    EXPECT_EQ (fade[4], 0.0f);
    EXPECT_EQ (mode[4], 0);
    EXPECT_EQ (mode[5], 2);
    EXPECT_NEAR (fade[5], 32.0f / 144.0f, 1.0e-5f);
    // Five sub-blocks back in reach 160 ≥ 144, so the fade is fully up.
    EXPECT_EQ (fade[9], 1.0f);
    EXPECT_EQ (fade[19], 1.0f);
}

TEST (TransientEngine, StereoModeChangeRemovesOnlyTheEffectWhileItSwitches)
{
    // Switch LINK to L/R 40 ms into a hit, where the shaper is clearly at work. Between the end
    // of the 144-sample fade-out and the switch (the next sub-block), the effect is gone and
    // the output is the dry input itself.
    const auto hits = drumHits (48000.0, 0.1);
    auto p = bareParams();
    p.attack = 12.0f;
    p.sustain = -12.0f;
    TransientEngine engine;
    engine.prepare (48000.0, p);

    Stereo audio (hits.size());
    audio.l = audio.r = hits;
    // With 32-sample blocks, the callback switches LINK to L/R from sample 1920 on.
    run (engine, audio, p, 32, 2, nullptr, [] (size_t start, EngineParams& q) { q.stmode = start >= 1920 ? 1 : 0; });

    // The fade starting at 1920 reaches 0 at sample 2063, and the mode switches at the sub-block
    // starting at 2080. In between, the output is the dry input exactly.
    for (size_t i = 2063; i < 2080; ++i)
        EXPECT_EQ (audio.l[i], hits[i]) << i;
    auto changed = [&] (size_t from, size_t to)
    {
        for (size_t i = from; i < to; ++i)
            if (audio.l[i] != hits[i])
                return true;
        return false;
    };
    EXPECT_TRUE (changed (1880, 1920));
    // The effect is back after the fade-in, which ends at 2080 + 144 = 2224.
    EXPECT_TRUE (changed (2240, 2300));
}

//==============================================================================
TEST (TransientEngine, SidechainDrivesDetectionOnlyWhenSwitchedOnAndPresent)
{
    // Main: a steady tone, which alone gives no transients. Key input: drum hits.
    const auto tone = sine (48000.0, 1.0, 220.0, 0.3f);
    const auto hits = drumHits (48000.0, 1.0);
    Stereo key (hits.size());
    key.l = key.r = hits;

    auto render = [&] (bool extSc, const Stereo* sidechain)
    {
        auto p = bareParams();
        p.attack = 12.0f;
        p.extSc = extSc;
        TransientEngine engine;
        engine.prepare (48000.0, p);
        Stereo audio (tone.size());
        audio.l = audio.r = tone;
        run (engine, audio, p, 256, 2, sidechain);
        return audio.l;
    };

    const auto plain = render (false, nullptr);
    // Exact equality shows that without both the switch and the bus, the key input has no
    // influence at all.
    EXPECT_EQ (render (true, nullptr), plain);  // switched on, no sidechain bus: main detection
    EXPECT_EQ (render (false, &key), plain);    // bus present, switch off: main detection
    EXPECT_NE (render (true, &key), plain);     // both: the key input shapes the tone
}

TEST (TransientEngine, SwitchingTheSidechainOffMovesDetectionBackOver20ms)
{
    const auto hits = drumHits (48000.0, 0.2);
    Stereo key (hits.size());
    key.l = key.r = hits;
    EngineParams p;
    p.attack = 6.0f;
    p.extSc = true;
    TransientEngine engine;
    engine.prepare (48000.0, p);
    const TransientEngineProbe probe { engine };

    Stereo audio (hits.size());
    run (engine, audio, p, 256, 2, &key);
    EXPECT_EQ (probe.scBlend().current, 1.0f);

    p.extSc = false;
    Stereo more (480);
    run (engine, more, p, 480, 2, &key);
    // The blend ramps over 960 samples at 48 kHz, so 480 samples in it stands at 0.5.
    EXPECT_NEAR (probe.scBlend().current, 0.5f, 1.0e-5f);
    run (engine, more, p, 480, 2, &key);
    EXPECT_EQ (probe.scBlend().current, 0.0f);
}

//==============================================================================
TEST (TransientEngine, MetersHoldTheLargestMagnitudeUntilTheyAreTaken)
{
    auto p = bareParams();
    p.attack = 12.0f;
    p.sustain = -18.0f;
    TransientEngine engine;
    engine.prepare (48000.0, p);

    // One hit, then silence: the meter keeps the hit's value across the silent blocks.
    Stereo audio (48000);
    const auto hit = drumHits (48000.0, 0.1, 1.0);
    std::copy (hit.begin(), hit.end(), audio.l.begin());
    std::copy (hit.begin(), hit.end(), audio.r.begin());
    float largestAttack = 0.0f;
    run (engine, audio, p, 256, 2, nullptr,
         [&] (size_t, EngineParams&) { largestAttack = std::max (largestAttack, engine.attackMeter.load()); });
    // exchange both reads and clears, so the next block publishes only its own peak.
    const float held = engine.attackMeter.exchange (0.0f);
    EXPECT_GT (held, 6.0f);
    // The published attack never exceeds the 12 dB attack setting, within 1e-4.
    EXPECT_LE (held, 12.0f + 1.0e-4f);
    EXPECT_EQ (held, std::max (largestAttack, held));
    EXPECT_LT (engine.sustainMeter.exchange (0.0f), -1.0f);

    // Taken: a quiet block publishes only its own (smaller) value.
    Stereo quiet (256);
    run (engine, quiet, p, 256);
    EXPECT_LT (std::abs (engine.attackMeter.load()), held);
}

TEST (TransientEngine, ProcessAllocatesNothingWithEveryFeatureOn)
{
    EngineParams p;
    p.attack = 10.0f;
    p.sustain = -10.0f;
    p.attackTone = 0.5f;
    p.sustainTone = -0.5f;
    p.bite = 1.0f;
    p.mix = 0.7f;
    p.output = 3.0f;
    p.extSc = true;
    p.scGain = 6.0f;
    p.stmode = 2;
    p.delta = true;
    p.autoSet = true;
    TransientEngine engine;
    engine.prepare (48000.0, p);

    const auto hits = drumHits (48000.0, 0.5);
    Stereo audio (hits.size()), key (hits.size());
    audio.l = audio.r = key.l = key.r = hits;

    std::size_t allocations = 0;
    {
        vesk::test::ScopedAllocationCounter counter;
        run (engine, audio, p, 700, 2, &key,
             [] (size_t start, EngineParams& q)
             {
                 // Band, speed and stereo mode cycle at different periods, and focus and bypass
                 // change at the block multiples shown, so control paths move during processing.
                 q.band = static_cast<int> (start / 700) % 3;
                 q.speed = static_cast<int> (start / 1400) % 3;
                 q.stmode = static_cast<int> (start / 2100) % 3;
                 q.focus = start % 1400 == 0 ? 300.0f : 3000.0f;
                 q.bypass = start % 4200 == 0;
             });
        allocations = counter.count();
    }
    // No allocation is allowed on the processing path, even while parameters change and the
    // sidechain, M/S, delta and auto gain are all active.
    EXPECT_EQ (allocations, 0u);
    for (float y : audio.l)
        ASSERT_TRUE (std::isfinite (y));
}
}  // namespace
