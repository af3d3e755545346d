/*
 * Checks the engine's numeric building blocks against plain reference computations. It compares
 * the fast base-2 log and exponent with std::log2 and std::exp2, and the four-wide Float4
 * operations with their scalar counterparts bit for bit. It also checks the K-weighting
 * coefficients and frequency response, the Ramp's stepping and the speed-dependent smoothing
 * coefficients. Each test builds its own objects, so no test depends on another's state or on run
 * order.
 */
#include "engine/FastMath.h"
#include "engine/Float4.h"
#include "engine/KWeighting.h"
#include "engine/Ramp.h"
#include "engine/SpeedCoefficients.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace
{
TEST (FastMath, Log2StaysWithinItsErrorBoundOverTheLevelRange)
{
    // From the level floor (1e-9) up to far above full scale, densely enough to hit every
    // mantissa region.
    double worst = 0.0;
    // Multiplying by 1.0007 takes about 990 steps per octave and roughly 49,000 points over the
    // fifteen decades, so every part of the mantissa is sampled many times in each octave.
    for (double x = 1.0e-9; x < 1.0e6; x *= 1.0007)
    {
        // The float input is also what the exact log is taken of, so only the approximation's
        // error is measured, not the rounding of x to float.
        const auto xf = static_cast<float> (x);
        worst = std::max (worst, std::abs (static_cast<double> (fastLog2 (xf)) - std::log2 (static_cast<double> (xf))));
    }
    EXPECT_LT (worst, 2.0e-5);  // octaves: about 1e-4 dB

    // Exact equality requires a power of two, whose mantissa is one, to give exactly its exponent
    // with no residual error.
    EXPECT_EQ (fastLog2 (1.0f), 0.0f);
    EXPECT_EQ (fastLog2 (0.5f), -1.0f);
    EXPECT_EQ (fastLog2 (1024.0f), 10.0f);
}

TEST (FastMath, Exp2StaysWithinItsErrorBoundAndClamps)
{
    double worst = 0.0;
    // The step is not a round fraction, so the samples never line up with integers and cover many
    // different fractional parts across the 80 octaves.
    for (double x = -40.0; x <= 40.0; x += 0.000731)
    {
        const auto xf = static_cast<float> (x);
        const double exact = std::exp2 (static_cast<double> (xf));
        // The error is relative because the exact value spans 2^-40 to 2^40, where an absolute
        // bound would mean nothing at either end.
        worst = std::max (worst, std::abs (static_cast<double> (fastExp2 (xf)) / exact - 1.0));
    }
    EXPECT_LT (worst, 1.0e-4);  // relative: below 0.001 dB

    EXPECT_EQ (fastExp2 (0.0f), 1.0f);
    // Negative zero must give exactly one as well, so the sign of a zero input must not push it
    // down a different path.
    EXPECT_EQ (fastExp2 (-0.0f), 1.0f);
    EXPECT_EQ (fastExp2 (3.0f), 8.0f);
    // Negative integers take the a - 1 branch: 2^-3 times the polynomial at f = 1.
    EXPECT_NEAR (fastExp2 (-2.0f), 0.25f, 0.25f * 1.0e-4f);

    // Beyond +-125 octaves the input is clamped; the result stays a finite normal number.
    EXPECT_EQ (fastExp2 (1000.0f), fastExp2 (125.0f));
    // The low end is clamped like the high end, so inputs beyond -125 give the same small normal
    // value instead of a denormal or zero.
    EXPECT_EQ (fastExp2 (-1000.0f), fastExp2 (-125.0f));
    EXPECT_TRUE (std::isnormal (fastExp2 (-125.0f)));
    // Infinity and NaN must not pass through; whatever they map to, the result has to be finite.
    EXPECT_TRUE (std::isfinite (fastExp2 (std::numeric_limits<float>::infinity())));
    EXPECT_TRUE (std::isfinite (fastExp2 (std::numeric_limits<float>::quiet_NaN())));
}

TEST (Float4, EveryOperationGivesTheScalarValueLaneForLane)
{
    // The kernel's four-wide steps must equal the plain per-sample expressions bit for bit,
    // signed zeros, infinities and NaN included.
    std::vector<float> values = { 0.0f,
                                  -0.0f,
                                  1.0f,
                                  -1.0f,
                                  0.5f,
                                  3.0f,
                                  -2.0f,
                                  1.0e-9f,
                                  1.0e-41f,
                                  -1.0e-41f,
                                  124.9f,
                                  125.0f,
                                  126.0f,
                                  -125.0f,
                                  -130.0f,
                                  1.0e30f,
                                  -1.0e30f,
                                  std::numeric_limits<float>::infinity(),
                                  -std::numeric_limits<float>::infinity(),
                                  std::numeric_limits<float>::quiet_NaN() };
    // These samples are spaced 0.37 apart, which adds about 216 non-integer values across the
    // exponent range.
    for (float x = -40.0f; x < 40.0f; x += 0.37f)
        values.push_back (x);
    // Growing by 1.9 per step from 1e-12 to 1e8 adds about 72 values spread over twenty decades.
    for (float x = 1.0e-12f; x < 1.0e8f; x *= 1.9f)
        values.push_back (x);
    // Padding to a multiple of four lets every group fill one Float4 exactly.
    while (values.size() % 4 != 0)
        values.push_back (0.25f);

    // memcmp tells +0 from -0, which == cannot. NaN never equals itself, so any two NaNs count as
    // the same whatever their payload.
    auto same = [] (float a, float b) { return std::memcmp (&a, &b, sizeof a) == 0 || (std::isnan (a) && std::isnan (b)); };
    alignas (16) float a[4], b[4], r[4];
    // Each group of four in a is paired with every group in b, so each lane meets every value that
    // sits in the same lane position.
    for (size_t i = 0; i < values.size(); i += 4)
    {
        for (size_t shift = 0; shift < values.size(); shift += 4)
        {
            std::copy_n (values.begin() + static_cast<long> (i), 4, a);
            std::copy_n (values.begin() + static_cast<long> (shift), 4, b);
            const auto fa = Float4::load (a), fb = Float4::load (b);
            // ASSERT_TRUE inside this lambda only leaves the lambda, so a failing lane ends that
            // one check while the later checks in the loop still run.
            auto check = [&] (Float4 result, auto scalar, const char* what)
            {
                result.store (r);
                for (int l = 0; l < 4; ++l)
                    ASSERT_TRUE (same (r[l], scalar (a[l], b[l]))) << what << " of " << a[l] << ", " << b[l];
            };
            // std::max returns its first argument unless it is less than the second, so with NaN
            // or mixed signed zeros the answer depends on operand order, and maxOf must follow the
            // same order. std::min likewise keeps the first unless the second is less.
            check (
                maxOf (fa, fb), [] (float x, float y) { return std::max (x, y); }, "max");
            check (
                minOf (fa, fb), [] (float x, float y) { return std::min (x, y); }, "min");
            check (
                copysign (fa, fb), [] (float x, float y) { return std::copysign (x, y); }, "copysign");
            // x > y ? x : y differs from std::max for NaN and equal signed zeros, so select on
            // greater has its own reference.
            check (
                select (greater (fa, fb), fa, fb), [] (float x, float y) { return x > y ? x : y; }, "select");
            // The single-input operations need each group of a only once, so they run just for the
            // first b group.
            if (shift == 0)
            {
                check (
                    clampTo (fa, -0.5f, 1.0f), [] (float x, float) { return std::clamp (x, -0.5f, 1.0f); }, "clamp");
                check (
                    abs (fa), [] (float x, float) { return std::abs (x); }, "abs");
                // Feeding absolute values means each lane other than NaN has a real root to
                // compare.
                check (
                    sqrt (abs (fa)), [] (float x, float) { return std::sqrt (std::abs (x)); }, "sqrt");
                check (
                    fastExp2 (fa), [] (float x, float) { return fastExp2 (x); }, "fastExp2");
                // Adding 1e-9, the level floor, keeps zero inputs off the log.
                check (
                    fastLog2 (abs (fa) + Float4::broadcast (1.0e-9f)),
                    [] (float x, float) { return fastLog2 (std::abs (x) + 1.0e-9f); }, "fastLog2");
            }
        }
    }
}

TEST (KWeighting, CoefficientsAt48kHzMatchThePublishedValues)
{
    // ITU-R BS.1770-4, table 1 and table 2.
    KWeighting k;
    // prepare fills the two biquads. At 48 kHz they must reproduce the standard's tabulated values
    // to within 1e-8.
    k.prepare (48000.0);
    constexpr double tol = 1.0e-8;
    EXPECT_NEAR (k.shelf.b0, 1.53512485958697, tol);
    EXPECT_NEAR (k.shelf.b1, -2.69169618940638, tol);
    EXPECT_NEAR (k.shelf.b2, 1.19839281085285, tol);
    EXPECT_NEAR (k.shelf.a1, -1.69065929318241, tol);
    EXPECT_NEAR (k.shelf.a2, 0.73248077421585, tol);
    // The high-pass numerator must be exactly 1, -2, 1 at this rate.
    EXPECT_EQ (k.highPass.b0, 1.0);
    EXPECT_EQ (k.highPass.b1, -2.0);
    EXPECT_EQ (k.highPass.b2, 1.0);
    EXPECT_NEAR (k.highPass.a1, -1.99004745483398, tol);
    EXPECT_NEAR (k.highPass.a2, 0.99007225036621, tol);
}

TEST (KWeighting, ResponseHasTheShelfAndTheLowCutAtOtherRates)
{
    // Steady-state gain of a sine through the filter, in dB.
    auto gainDb = [] (double fs, double f)
    {
        KWeighting k;
        k.prepare (fs);
        double sumIn = 0.0, sumOut = 0.0;
        // The sine runs for two seconds, and only the second half is summed. This leaves out the
        // filters' start-up transient, so the energy ratio is the steady-state power gain.
        const int n = static_cast<int> (fs * 2.0);
        for (int i = 0; i < n; ++i)
        {
            const double x = std::sin (6.283185307179586 * f * i / fs);
            const double y = k.process (x);
            if (i >= n / 2)
            {
                sumIn += x * x;
                sumOut += y * y;
            }
        }
        return 10.0 * std::log10 (sumOut / sumIn);
    };

    for (double fs : { 44100.0, 96000.0 })
    {
        // These checks run at 44.1 and 96 kHz, where the coefficients differ from the 48 kHz
        // table, so they test the response rather than the numbers.
        EXPECT_NEAR (gainDb (fs, 10000.0), 4.0, 0.15) << fs;  // the +4 dB shelf
        EXPECT_NEAR (gainDb (fs, 1000.0), 0.7, 0.1) << fs;
        EXPECT_LT (gainDb (fs, 20.0), -10.0) << fs;  // the RLB low cut
    }
}

TEST (KWeighting, IsHeldBelowNyquistAtLowRatesAndUnchangedFromTheCommonRatesUp)
{
    // The general-rate form as it stood, with nothing held: the coefficients from 44.1 kHz up must
    // be these to the last bit, so the output there stays bit-identical.
    const auto unheld = [] (double fs)
    {
        // The general bilinear form recomputed here is the exact reference that prepare must match
        // bit for bit from 44.1 kHz up.
        constexpr double pi = 3.141592653589793;
        KWeighting k;
        // At 48 kHz the tangent's argument is pi*1681.97/48000, about 0.110 rad. At 3300 Hz it is
        // about 1.601 rad, past pi/2, so the tangent turns negative.
        const double ks = std::tan (pi * 1681.974450955533 / fs);
        // A shelf gain of nearly 4 dB gives vh of about 1.585. Raising that to just under one half
        // gives vb of about 1.259.
        const double vh = std::pow (10.0, 3.999843853973347 / 20.0);
        const double vb = std::pow (vh, 0.4996667741545416);
        const double qs = 0.7071752369554196;
        // Dividing every coefficient by a0s normalises the denominator so that its leading
        // coefficient is one.
        const double a0s = 1.0 + ks / qs + ks * ks;
        k.shelf.b0 = (vh + vb * ks / qs + ks * ks) / a0s;
        k.shelf.b1 = 2.0 * (ks * ks - vh) / a0s;
        k.shelf.b2 = (vh - vb * ks / qs + ks * ks) / a0s;
        k.shelf.a1 = 2.0 * (ks * ks - 1.0) / a0s;
        k.shelf.a2 = (1.0 - ks / qs + ks * ks) / a0s;
        const double kh = std::tan (pi * 38.13547087602444 / fs);
        const double qh = 0.5003270373238773;
        const double a0h = 1.0 + kh / qh + kh * kh;
        // Only the high-pass denominator is set here, and only a1 and a2 are compared for it
        // below.
        k.highPass.a1 = 2.0 * (kh * kh - 1.0) / a0h;
        k.highPass.a2 = (1.0 - kh / qh + kh * kh) / a0h;
        return k;
    };

    // EXPECT_EQ, not NEAR: from 44.1 kHz up, prepare must give exactly the unheld values.
    for (double fs : { 44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0, 384000.0, 768000.0 })
    {
        KWeighting k;
        k.prepare (fs);
        const auto expected = unheld (fs);
        EXPECT_EQ (k.shelf.b0, expected.shelf.b0) << fs;
        EXPECT_EQ (k.shelf.b1, expected.shelf.b1) << fs;
        EXPECT_EQ (k.shelf.b2, expected.shelf.b2) << fs;
        EXPECT_EQ (k.shelf.a1, expected.shelf.a1) << fs;
        EXPECT_EQ (k.shelf.a2, expected.shelf.a2) << fs;
        EXPECT_EQ (k.highPass.a1, expected.highPass.a1) << fs;
        EXPECT_EQ (k.highPass.a2, expected.highPass.a2) << fs;
    }

    // Below twice the shelf's 1.68 kHz its tangent turned negative and the filter blew up; held
    // below Nyquist it stays stable (both poles inside the unit circle) and its output finite.
    for (double fs : { 1000.0, 2000.0, 3300.0, 3400.0, 4000.0, 8000.0 })
    {
        KWeighting k;
        k.prepare (fs);
        // For z^2 + a1 z + a2, both roots lie inside the unit circle when |a2| < 1 and |a1| < 1 +
        // a2. 3300 Hz and 3400 Hz fall on either side of twice 1682 Hz, about 3364 Hz.
        for (const auto* b : { &k.shelf, &k.highPass })
        {
            EXPECT_LT (std::abs (b->a2), 1.0) << fs;
            EXPECT_LT (std::abs (b->a1), 1.0 + b->a2) << fs;
        }

        double peak = 0.0;
        for (int i = 0; i < static_cast<int> (fs); ++i)
        {
            // One impulse every 50 samples for one second drives the filter hard enough to show a
            // growing or unstable response.
            const double y = k.process (i % 50 == 0 ? 1.0 : 0.0);
            ASSERT_TRUE (std::isfinite (y)) << fs << " Hz, sample " << i;
            peak = std::max (peak, std::abs (y));
        }
        EXPECT_LT (peak, 10.0) << fs;
    }
}

TEST (Ramp, RetargetsOnlyOnChangeAndLandsExactly)
{
    Ramp r;
    r.reset (0.0f);
    // From 0 toward 1 over three samples, the step is 1/3 and three samples remain.
    r.retarget (1.0f, 3);
    EXPECT_EQ (r.remaining, 3);
    r.advance();
    // Retargeting to the same value does not restart the ramp, so two samples remain instead of
    // three.
    r.retarget (1.0f, 3);  // unchanged target: the ramp goes on
    EXPECT_EQ (r.remaining, 2);
    EXPECT_FLOAT_EQ (r.current, 1.0f / 3.0f);
    r.advance();
    r.advance();
    // The last step sets current to the target itself, so float rounding over many steps cannot
    // leave it short.
    EXPECT_EQ (r.current, 1.0f);  // exactly, not the sum of the steps
    EXPECT_EQ (r.remaining, 0);
    // An advance with nothing remaining holds the value.
    r.advance();
    EXPECT_EQ (r.current, 1.0f);

    // From mid-way to a new target: the step is taken from where the ramp stands.
    r.retarget (0.0f, 10);
    for (int i = 0; i < 5; ++i)
        r.advance();
    // The new step is (2 - 0.5) / 4 = 0.375, taken from 0.5 and not from the old start or target.
    r.retarget (2.0f, 4);
    EXPECT_FLOAT_EQ (r.step, (2.0f - 0.5f) / 4.0f);

    // A length of zero or less jumps.
    r.retarget (-1.0f, 0);
    EXPECT_EQ (r.current, -1.0f);
    EXPECT_EQ (r.remaining, 0);
    EXPECT_EQ (r.step, 0.0f);
}

TEST (SpeedCoefficients, FollowTheSpeedTableAtEachRate)
{
    struct Case
    {
        int speed;
        double sampleRate;
        int hold;
        double attackMs, releaseMs, slowAttackMs, slowReleaseMs;
    };
    // The hold lengths are 8, 12 and 18 ms for speeds 0, 1 and 2, cut toward zero. For example, 12
    // ms at 44.1 kHz is 529.2 samples, giving 529, and 8 ms is 352.8, giving 352. Speed 7 is
    // clamped to 2 and speed -3 to 0.
    const Case cases[] = {
        { 0, 48000.0, 384, 0.05, 25.0, 3.5, 160.0 },  { 1, 48000.0, 576, 0.2, 45.0, 6.0, 320.0 },
        { 2, 48000.0, 864, 0.8, 90.0, 10.0, 640.0 },  { 1, 44100.0, 529, 0.2, 45.0, 6.0, 320.0 },
        { 2, 96000.0, 1728, 0.8, 90.0, 10.0, 640.0 }, { 7, 48000.0, 864, 0.8, 90.0, 10.0, 640.0 },  // clamped
        { -3, 44100.0, 352, 0.05, 25.0, 3.5, 160.0 },
    };
    for (const auto& c : cases)
    {
        const auto s = computeSpeedCoefficients (c.speed, c.sampleRate);
        // This is a one-pole coefficient for a time constant of ms. For example, 25 ms at 48 kHz
        // is 1200 samples, and 1 - exp(-1/1200) is about 8.33e-4.
        auto coef = [&] (double ms) { return static_cast<float> (1.0 - std::exp (-1.0 / (ms * 0.001 * c.sampleRate))); };
        SCOPED_TRACE (testing::Message() << "speed " << c.speed << " at " << c.sampleRate);
        EXPECT_EQ (s.holdSamples, c.hold);
        EXPECT_FLOAT_EQ (s.attack, coef (c.attackMs));
        EXPECT_FLOAT_EQ (s.release, coef (c.releaseMs));
        EXPECT_FLOAT_EQ (s.slowAttack, coef (c.slowAttackMs));
        EXPECT_FLOAT_EQ (s.slowRelease, coef (c.slowReleaseMs));
        // The shape and sustain followers have fixed times that are the same at every speed.
        EXPECT_FLOAT_EQ (s.shapeRise, coef (0.1));
        EXPECT_FLOAT_EQ (s.shapeFall, coef (2.0));
        EXPECT_FLOAT_EQ (s.sustainRise, coef (5.0));
        EXPECT_FLOAT_EQ (s.sustainFall, coef (0.2));
    }
}
}  // namespace
