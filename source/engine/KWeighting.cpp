#include "engine/KWeighting.h"

#include <cmath>

#if defined(__SSE2__) || defined(_M_X64)
    #include <emmintrin.h>
#endif

namespace
{
constexpr double pi = 3.141592653589793;
}

void KWeighting::prepare (double fs) noexcept
{
    {
        // Shelf of about +4 dB above 1.5 kHz: the head's acoustic effect.
        const double f0 = 1681.974450955533;
        const double gainDb = 3.999843853973347;
        const double q = 0.7071752369554196;
        const double k = std::tan (pi * f0 / fs);
        const double vh = std::pow (10.0, gainDb / 20.0);
        const double vb = std::pow (vh, 0.4996667741545416);
        const double a0 = 1.0 + k / q + k * k;
        shelf.b0 = (vh + vb * k / q + k * k) / a0;
        shelf.b1 = 2.0 * (k * k - vh) / a0;
        shelf.b2 = (vh - vb * k / q + k * k) / a0;
        shelf.a1 = 2.0 * (k * k - 1.0) / a0;
        shelf.a2 = (1.0 - k / q + k * k) / a0;
    }
    {
        // Second-order high pass at 38 Hz: the RLB curve.
        const double f0 = 38.13547087602444;
        const double q = 0.5003270373238773;
        const double k = std::tan (pi * f0 / fs);
        const double a0 = 1.0 + k / q + k * k;
        highPass.b0 = 1.0;
        highPass.b1 = -2.0;
        highPass.b2 = 1.0;
        highPass.a1 = 2.0 * (k * k - 1.0) / a0;
        highPass.a2 = (1.0 - k / q + k * k) / a0;
    }
    reset();
}

void KWeighting::processPair (KWeighting& a, KWeighting& b, const float* xa, const float* xb, int k, double& sumA,
                              double& sumB) noexcept
{
#if defined(__SSE2__) || defined(_M_X64)
    // Lane 0 is filter a, lane 1 filter b. The high pass's numerator is exactly 1, -2, 1, so
    // its products with b0 and b2 are the input itself (and with b1 it is exact as well).
    const Biquad& sh = a.shelf;
    const Biquad& hp = a.highPass;
    if (hp.b0 == 1.0 && hp.b1 == -2.0 && hp.b2 == 1.0)
    {
        const __m128d b0 = _mm_set1_pd (sh.b0), b1 = _mm_set1_pd (sh.b1), b2 = _mm_set1_pd (sh.b2);
        const __m128d a1 = _mm_set1_pd (sh.a1), a2 = _mm_set1_pd (sh.a2);
        const __m128d ha1 = _mm_set1_pd (hp.a1), ha2 = _mm_set1_pd (hp.a2), minus2 = _mm_set1_pd (-2.0);
        __m128d s1 = _mm_set_pd (b.shelf.s1, a.shelf.s1), s2 = _mm_set_pd (b.shelf.s2, a.shelf.s2);
        __m128d h1 = _mm_set_pd (b.highPass.s1, a.highPass.s1), h2 = _mm_set_pd (b.highPass.s2, a.highPass.s2);
        __m128d sum = _mm_set_pd (sumB, sumA);

        for (int i = 0; i < k; ++i)
        {
            const __m128d x = _mm_cvtps_pd (_mm_unpacklo_ps (_mm_load_ss (xa + i), _mm_load_ss (xb + i)));
            const __m128d y = _mm_add_pd (_mm_mul_pd (b0, x), s1);
            s1 = _mm_add_pd (_mm_sub_pd (_mm_mul_pd (b1, x), _mm_mul_pd (a1, y)), s2);
            s2 = _mm_sub_pd (_mm_mul_pd (b2, x), _mm_mul_pd (a2, y));
            const __m128d z = _mm_add_pd (y, h1);
            h1 = _mm_add_pd (_mm_sub_pd (_mm_mul_pd (minus2, y), _mm_mul_pd (ha1, z)), h2);
            h2 = _mm_sub_pd (y, _mm_mul_pd (ha2, z));
            sum = _mm_add_pd (sum, _mm_mul_pd (z, z));
        }

        _mm_storel_pd (&a.shelf.s1, s1);
        _mm_storeh_pd (&b.shelf.s1, s1);
        _mm_storel_pd (&a.shelf.s2, s2);
        _mm_storeh_pd (&b.shelf.s2, s2);
        _mm_storel_pd (&a.highPass.s1, h1);
        _mm_storeh_pd (&b.highPass.s1, h1);
        _mm_storel_pd (&a.highPass.s2, h2);
        _mm_storeh_pd (&b.highPass.s2, h2);
        _mm_storel_pd (&sumA, sum);
        _mm_storeh_pd (&sumB, sum);
        return;
    }
#endif

    for (int i = 0; i < k; ++i)
    {
        const double ya = a.process (static_cast<double> (xa[i]));
        const double yb = b.process (static_cast<double> (xb[i]));
        sumA += ya * ya;
        sumB += yb * yb;
    }
}
