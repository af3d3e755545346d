#pragma once

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define VESK_KWEIGHTING_SSE2 1
#else
#define VESK_KWEIGHTING_SSE2 0
#endif

/** Biquad in transposed direct form II, double precision. */
struct Biquad
{
    double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
    double s1 = 0.0, s2 = 0.0;

    double process (double x) noexcept
    {
        const double y = b0 * x + s1;
        s1 = b1 * x - a1 * y + s2;
        s2 = b2 * x - a2 * y;
        return y;
    }

    void reset() noexcept { s1 = s2 = 0.0; }
};

/** The BS.1770 K-weighting pre-filter (high shelf, then high pass) for any sample rate.
    Double precision: the loudness match compares the powers of two nearly equal signals. */
struct KWeighting
{
    Biquad shelf;
    Biquad highPass;

    void prepare (double sampleRate) noexcept;

    double process (double x) noexcept { return highPass.process (shelf.process (x)); }

    void reset() noexcept
    {
        shelf.reset();
        highPass.reset();
    }
};

/** Two K-weighting filters with the same coefficients, run side by side (lanes of a double
    pair), each adding the squares of its outputs to a sum: the same values as process() on
    each. Works on copies; finish() writes the states and sums back. */
class KWeightingPair
{
public:
    KWeightingPair (KWeighting& filterA, KWeighting& filterB, double& sumA, double& sumB) noexcept
        : a (filterA), b (filterB), outA (sumA), outB (sumB)
    {
#if VESK_KWEIGHTING_SSE2
        const auto& sh = a.shelf;
        b0 = _mm_set1_pd (sh.b0);
        b1 = _mm_set1_pd (sh.b1);
        b2 = _mm_set1_pd (sh.b2);
        a1 = _mm_set1_pd (sh.a1);
        a2 = _mm_set1_pd (sh.a2);
        ha1 = _mm_set1_pd (a.highPass.a1);
        ha2 = _mm_set1_pd (a.highPass.a2);
        s1 = _mm_set_pd (b.shelf.s1, a.shelf.s1);
        s2 = _mm_set_pd (b.shelf.s2, a.shelf.s2);
        h1 = _mm_set_pd (b.highPass.s1, a.highPass.s1);
        h2 = _mm_set_pd (b.highPass.s2, a.highPass.s2);
        sum = _mm_set_pd (sumB, sumA);
#endif
    }

    void step (float xa, float xb) noexcept
    {
#if VESK_KWEIGHTING_SSE2
        // The high pass's numerator is exactly 1, -2, 1 (see prepare): its products with b0 and
        // b2 are the input itself, and with b1 the input times -2, exactly.
        const __m128d x = _mm_cvtps_pd (_mm_unpacklo_ps (_mm_set_ss (xa), _mm_set_ss (xb)));
        const __m128d y = _mm_add_pd (_mm_mul_pd (b0, x), s1);
        s1 = _mm_add_pd (_mm_sub_pd (_mm_mul_pd (b1, x), _mm_mul_pd (a1, y)), s2);
        s2 = _mm_sub_pd (_mm_mul_pd (b2, x), _mm_mul_pd (a2, y));
        const __m128d z = _mm_add_pd (y, h1);
        h1 = _mm_add_pd (_mm_sub_pd (_mm_mul_pd (_mm_set1_pd (-2.0), y), _mm_mul_pd (ha1, z)), h2);
        h2 = _mm_sub_pd (y, _mm_mul_pd (ha2, z));
        sum = _mm_add_pd (sum, _mm_mul_pd (z, z));
#else
        const double ya = a.process (static_cast<double> (xa));
        const double yb = b.process (static_cast<double> (xb));
        outA += ya * ya;
        outB += yb * yb;
#endif
    }

    void finish() noexcept
    {
#if VESK_KWEIGHTING_SSE2
        _mm_storel_pd (&a.shelf.s1, s1);
        _mm_storeh_pd (&b.shelf.s1, s1);
        _mm_storel_pd (&a.shelf.s2, s2);
        _mm_storeh_pd (&b.shelf.s2, s2);
        _mm_storel_pd (&a.highPass.s1, h1);
        _mm_storeh_pd (&b.highPass.s1, h1);
        _mm_storel_pd (&a.highPass.s2, h2);
        _mm_storeh_pd (&b.highPass.s2, h2);
        _mm_storel_pd (&outA, sum);
        _mm_storeh_pd (&outB, sum);
#endif
    }

private:
    KWeighting& a;
    KWeighting& b;
    double& outA;
    double& outB;
#if VESK_KWEIGHTING_SSE2
    __m128d b0, b1, b2, a1, a2, ha1, ha2, s1, s2, h1, h2, sum;
#endif
};
