/*
 * Provides a four-lane float type, a lane mask and the operations the sample kernel uses, in two
 * builds: SSE2 intrinsics when the target offers them, and otherwise plain arrays looping lane by
 * lane. Comparisons yield a Mask4, which select() uses to blend two Float4 values and none() tests
 * for an all-false early exit. gather() and scatter() move one index of two or four separate
 * arrays in and out of lanes, so parallel per-channel buffers can share one vector. fastLog2 and
 * fastExp2 repeat the scalar FastMath.h formulas with the same operation order, so each lane
 * rounds exactly as the scalar call would.
 */
#pragma once

#include "engine/FastMath.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
// Set for any target compiled with SSE2 or for 64-bit MSVC, where SSE2 is always present; every
// other target takes the array fallback.
#define VESK_FLOAT4_SSE2 1
#else
#define VESK_FLOAT4_SSE2 0
#endif

/** Four floats processed side by side: the engine's sample kernel runs its non-recursive
    steps four samples at a time. Every operation gives, lane by lane, exactly the value of
    the scalar expression named in its comment (IEEE single precision, NaN included), so the
    vector path and a plain per-sample loop produce identical samples. Loads and stores need
    16-byte alignment (but loadUnaligned). */
struct Float4
{
#if VESK_FLOAT4_SSE2
    __m128 v;

    // _mm_load_ps needs a 16-byte aligned pointer; use loadUnaligned for any other address.
    static Float4 load (const float* p) noexcept { return { _mm_load_ps (p) }; }
    static Float4 loadUnaligned (const float* p) noexcept { return { _mm_loadu_ps (p) }; }
    static Float4 broadcast (float x) noexcept { return { _mm_set1_ps (x) }; }
    void store (float* p) const noexcept { _mm_store_ps (p, v); }
    void storeUnaligned (float* p) const noexcept { _mm_storeu_ps (p, v); }

    friend Float4 operator+ (Float4 a, Float4 b) noexcept { return { _mm_add_ps (a.v, b.v) }; }
    friend Float4 operator- (Float4 a, Float4 b) noexcept { return { _mm_sub_ps (a.v, b.v) }; }
    friend Float4 operator* (Float4 a, Float4 b) noexcept { return { _mm_mul_ps (a.v, b.v) }; }
    friend Float4 operator/ (Float4 a, Float4 b) noexcept { return { _mm_div_ps (a.v, b.v) }; }
#else
    float v[4];

    // The fallback copies element by element, so it has no alignment rule, but callers should
    // still keep to the SSE2 one.
    static Float4 load (const float* p) noexcept { return { { p[0], p[1], p[2], p[3] } }; }
    static Float4 loadUnaligned (const float* p) noexcept { return load (p); }
    static Float4 broadcast (float x) noexcept { return { { x, x, x, x } }; }
    void store (float* p) const noexcept { std::memcpy (p, v, sizeof v); }
    void storeUnaligned (float* p) const noexcept { store (p); }

    template <typename Op>
    static Float4 lanes (Float4 a, Float4 b, Op op) noexcept
    {
        return { { op (a.v[0], b.v[0]), op (a.v[1], b.v[1]), op (a.v[2], b.v[2]), op (a.v[3], b.v[3]) } };
    }
    friend Float4 operator+ (Float4 a, Float4 b) noexcept
    {
        return lanes (a, b, [] (float x, float y) { return x + y; });
    }
    friend Float4 operator- (Float4 a, Float4 b) noexcept
    {
        return lanes (a, b, [] (float x, float y) { return x - y; });
    }
    friend Float4 operator* (Float4 a, Float4 b) noexcept
    {
        return lanes (a, b, [] (float x, float y) { return x * y; });
    }
    friend Float4 operator/ (Float4 a, Float4 b) noexcept
    {
        return lanes (a, b, [] (float x, float y) { return x / y; });
    }
#endif
};

/** A lane mask from a comparison: all bits set where true. */
struct Mask4
{
#if VESK_FLOAT4_SSE2
    __m128 m;
    // movemask gathers the sign bit of each lane; a true lane is all ones, so its sign bit is set,
    // and a zero result means no lane compared true.
    bool none() const noexcept { return _mm_movemask_ps (m) == 0; }
#else
    bool m[4];
    bool none() const noexcept { return ! (m[0] || m[1] || m[2] || m[3]); }
#endif
};

#if VESK_FLOAT4_SSE2
inline Mask4 both (Mask4 a, Mask4 b) noexcept { return { _mm_and_ps (a.m, b.m) }; }              // a && b
inline Mask4 greater (Float4 a, Float4 b) noexcept { return { _mm_cmpgt_ps (a.v, b.v) }; }       // a > b
inline Mask4 greaterEqual (Float4 a, Float4 b) noexcept { return { _mm_cmpge_ps (a.v, b.v) }; }  // a >= b
// The unordered compare is true when either side is NaN, matching scalar != (NaN != NaN is true).
inline Mask4 notEqual (Float4 a, Float4 b) noexcept { return { _mm_cmpneq_ps (a.v, b.v) }; }     // a != b
inline Float4 select (Mask4 m, Float4 a, Float4 b) noexcept                                      // m ? a : b
{
    // A bitwise blend, which is correct only because every mask lane is either all ones or all
    // zeros, as the comparisons produce.
    return { _mm_or_ps (_mm_and_ps (m.m, a.v), _mm_andnot_ps (m.m, b.v)) };
}
// -0.0f has only the sign bit set; andnot clears that bit and leaves NaN payloads and zeros
// otherwise unchanged.
inline Float4 abs (Float4 a) noexcept { return { _mm_andnot_ps (_mm_set1_ps (-0.0f), a.v) }; }  // std::abs
inline Float4 copysign (Float4 a, Float4 b) noexcept                                            // std::copysign
{
    const __m128 sign = _mm_set1_ps (-0.0f);
    // Keeps the sign bit of b and every other bit of a.
    return { _mm_or_ps (_mm_and_ps (sign, b.v), _mm_andnot_ps (sign, a.v)) };
}
inline Float4 sqrt (Float4 a) noexcept { return { _mm_sqrt_ps (a.v) }; }                 // std::sqrt
// maxps(p, q) returns p > q ? p : q, so passing (b, a) gives b > a ? b : a, which is std::max (a,
// b) even for NaN or signed zeros: with a = NaN and b = 1 both return NaN. Swapping the operands
// would break that match.
inline Float4 maxOf (Float4 a, Float4 b) noexcept { return { _mm_max_ps (b.v, a.v) }; }  // std::max (a, b)
// minps (b, a) is b < a ? b : a, exactly std::min (a, b).
inline Float4 minOf (Float4 a, Float4 b) noexcept { return { _mm_min_ps (b.v, a.v) }; }  // std::min (a, b)
inline Float4 clampTo (Float4 x, float lo, float hi) noexcept                            // std::clamp (x, lo, hi)
{
    // max with lo first keeps a NaN x, and min with hi first keeps it again, so a NaN passes
    // through as it does in std::clamp.
    return { _mm_min_ps (_mm_set1_ps (hi), _mm_max_ps (_mm_set1_ps (lo), x.v)) };
}

/** Lanes from four arrays at one index: {a[i], b[i], c[i], d[i]}. */
inline Float4 gather (const float* a, const float* b, const float* c, const float* d, int i) noexcept
{
    // load_ss fills lane 0 and zeros the rest; unpacklo pairs {a, b} and {c, d}, and movelh joins
    // the two low halves. No alignment is needed.
    return { _mm_movelh_ps (_mm_unpacklo_ps (_mm_load_ss (a + i), _mm_load_ss (b + i)),
                            _mm_unpacklo_ps (_mm_load_ss (c + i), _mm_load_ss (d + i))) };
}
inline Float4 gather (const float* a, const float* b, int i) noexcept  // {a[i], b[i], 0, 0}
{
    return { _mm_unpacklo_ps (_mm_load_ss (a + i), _mm_load_ss (b + i)) };
}
/** The inverse of gather: lane 0 to a[i], lane 1 to b[i] (and lanes 2, 3 to c[i], d[i]). */
inline void scatter (Float4 x, float* a, float* b, int i) noexcept
{
    _mm_store_ss (a + i, x.v);
    // Broadcasts lane 1 into lane 0, since store_ss writes lane 0 only.
    _mm_store_ss (b + i, _mm_shuffle_ps (x.v, x.v, _MM_SHUFFLE (1, 1, 1, 1)));
}
inline void scatter (Float4 x, float* a, float* b, float* c, float* d, int i) noexcept
{
    scatter (x, a, b, i);
    const __m128 high = _mm_movehl_ps (x.v, x.v);
    _mm_store_ss (c + i, high);
    _mm_store_ss (d + i, _mm_shuffle_ps (high, high, _MM_SHUFFLE (1, 1, 1, 1)));
}
/** Lanes 2 and 3 moved to lanes 0 and 1. */
inline Float4 highHalf (Float4 x) noexcept { return { _mm_movehl_ps (x.v, x.v) }; }

/** fastLog2 (FastMath.h), four at a time. */
inline Float4 fastLog2 (Float4 x) noexcept
{
    const __m128i bits = _mm_castps_si128 (x.v);
    // The biased exponent field minus 127, so 8.0f gives 3; only normal positive inputs give the
    // right value.
    const __m128i e = _mm_sub_epi32 (_mm_and_si128 (_mm_srli_epi32 (bits, 23), _mm_set1_epi32 (0xff)), _mm_set1_epi32 (127));
    // Replacing the exponent with that of 1.0 keeps the mantissa in [1, 2).
    const __m128i mantissa = _mm_or_si128 (_mm_and_si128 (bits, _mm_set1_epi32 (0x007fffff)), _mm_set1_epi32 (0x3f800000));
    const Float4 m { _mm_castsi128_ps (mantissa) };
    const Float4 one = Float4::broadcast (1.0f);
    // For x = 3: e = 1, m = 1.5, t = 0.2, t * poly is about 0.58496, and the result is about
    // 1.58496, which is log2 3.
    const Float4 t = (m - one) / (m + one);
    const Float4 t2 = t * t;
    // The leading coefficient is 2 / ln 2, the first term of the atanh series for log2 m.
    const Float4 poly =
        Float4::broadcast (2.88539f)
        + t2 * (Float4::broadcast (0.9617967f) + t2 * (Float4::broadcast (0.57707804f) + t2 * Float4::broadcast (0.41219857f)));
    return t * poly + Float4 { _mm_cvtepi32_ps (e) };
}

/** fastExp2 (FastMath.h), four at a time. Its shortcut for 0 is not needed here: the
    polynomial gives exactly 1 for +-0 as well. */
inline Float4 fastExp2 (Float4 x) noexcept
{
    __m128 c = _mm_max_ps (x.v, _mm_set1_ps (-125.0f));  // x > -125 ? x : -125 (a NaN becomes -125)
    c = _mm_min_ps (c, _mm_set1_ps (125.0f));            // x < 125 ? x : 125
    __m128i a = _mm_cvttps_epi32 (c);
    // The compare gives -1 as an integer in negative lanes, so the add floors them: for x = -1.5,
    // a is -2 and f is 0.5, giving about 1.41421 times 0.25.
    a = _mm_add_epi32 (a, _mm_castps_si128 (_mm_cmplt_ps (c, _mm_setzero_ps())));  // minus 1 below zero
    const Float4 f = Float4 { c } - Float4 { _mm_cvtepi32_ps (a) };
    const Float4 p =
        ((((Float4::broadcast (0.0013333558f) * f + Float4::broadcast (0.009618129f)) * f + Float4::broadcast (0.05550411f)) * f
          + Float4::broadcast (0.2402265f))
             * f
         + Float4::broadcast (0.6931472f))
            * f
        + Float4::broadcast (1.0f);
    // (a + 127) << 23 builds 2^a directly in the exponent field; after the clamp a stays within
    // -126 to 125, so the biased exponent is 1 to 252 and the value is a normal float.
    const Float4 scale { _mm_castsi128_ps (_mm_slli_epi32 (_mm_add_epi32 (a, _mm_set1_epi32 (127)), 23)) };
    return p * scale;
}
#else
template <typename Op>
inline Mask4 compareLanes (Float4 a, Float4 b, Op op) noexcept
{
    return { { op (a.v[0], b.v[0]), op (a.v[1], b.v[1]), op (a.v[2], b.v[2]), op (a.v[3], b.v[3]) } };
}
inline Mask4 both (Mask4 a, Mask4 b) noexcept
{
    return { { a.m[0] && b.m[0], a.m[1] && b.m[1], a.m[2] && b.m[2], a.m[3] && b.m[3] } };
}
inline Mask4 greater (Float4 a, Float4 b) noexcept
{
    return compareLanes (a, b, [] (float x, float y) { return x > y; });
}
inline Mask4 greaterEqual (Float4 a, Float4 b) noexcept
{
    return compareLanes (a, b, [] (float x, float y) { return x >= y; });
}
inline Mask4 notEqual (Float4 a, Float4 b) noexcept
{
    return compareLanes (a, b, [] (float x, float y) { return x != y; });
}
// The arrays need no zeroing first, as the loop writes every lane.
inline Float4 select (Mask4 m, Float4 a, Float4 b) noexcept
{
    Float4 r;
    for (int i = 0; i < 4; ++i)
        r.v[i] = m.m[i] ? a.v[i] : b.v[i];
    return r;
}
template <typename Op>
inline Float4 eachLane (Float4 a, Op op) noexcept
{
    return { { op (a.v[0]), op (a.v[1]), op (a.v[2]), op (a.v[3]) } };
}
inline Float4 abs (Float4 a) noexcept
{
    return eachLane (a, [] (float x) { return std::abs (x); });
}
inline Float4 copysign (Float4 a, Float4 b) noexcept
{
    return Float4::lanes (a, b, [] (float x, float y) { return std::copysign (x, y); });
}
inline Float4 sqrt (Float4 a) noexcept
{
    return eachLane (a, [] (float x) { return std::sqrt (x); });
}
inline Float4 maxOf (Float4 a, Float4 b) noexcept
{
    // (x < y) ? y : x is the same expression std::max uses, so NaN and signed zeros give the same
    // lane as the SSE2 path.
    return Float4::lanes (a, b, [] (float x, float y) { return (x < y) ? y : x; });
}
inline Float4 minOf (Float4 a, Float4 b) noexcept
{
    return Float4::lanes (a, b, [] (float x, float y) { return (y < x) ? y : x; });
}
inline Float4 clampTo (Float4 x, float lo, float hi) noexcept
{
    // Same comparison order as std::clamp: a NaN fails both tests and is returned as it came.
    return eachLane (x, [lo, hi] (float v) { return v < lo ? lo : (hi < v ? hi : v); });
}
inline Float4 gather (const float* a, const float* b, const float* c, const float* d, int i) noexcept
{
    return { { a[i], b[i], c[i], d[i] } };
}
inline Float4 gather (const float* a, const float* b, int i) noexcept { return { { a[i], b[i], 0.0f, 0.0f } }; }
inline void scatter (Float4 x, float* a, float* b, int i) noexcept
{
    a[i] = x.v[0];
    b[i] = x.v[1];
}
inline void scatter (Float4 x, float* a, float* b, float* c, float* d, int i) noexcept
{
    a[i] = x.v[0];
    b[i] = x.v[1];
    c[i] = x.v[2];
    d[i] = x.v[3];
}
// Fills lanes 2 and 3 with the same pair, just as movehl does in the SSE2 path.
inline Float4 highHalf (Float4 x) noexcept { return { { x.v[2], x.v[3], x.v[2], x.v[3] } }; }
inline Float4 fastLog2 (Float4 x) noexcept
{
    // Calls the scalar FastMath.h version per lane, so both paths share one formula.
    return eachLane (x, [] (float v) { return ::fastLog2 (v); });
}
inline Float4 fastExp2 (Float4 x) noexcept
{
    return eachLane (x, [] (float v) { return ::fastExp2 (v); });
}
#endif
