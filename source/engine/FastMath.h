#pragma once

#include <cstdint>
#include <cstring>

// Polynomial log2 and exp2 for the per-sample gain computation: accurate to a few 1e-5
// octaves (far below 0.001 dB), which is plenty for gains, and much cheaper than libm.

/** log2(x) for normal x > 0: the exponent plus an atanh series of the mantissa. */
inline float fastLog2 (float x) noexcept
{
    std::uint32_t bits;
    std::memcpy (&bits, &x, sizeof bits);
    const auto e = static_cast<int> ((bits >> 23) & 0xffu) - 127;

    const std::uint32_t mantissaBits = (bits & 0x007fffffu) | 0x3f800000u;  // exponent of 1.0
    float m;
    std::memcpy (&m, &mantissaBits, sizeof m);  // 1 <= m < 2

    const float t = (m - 1.0f) / (m + 1.0f);
    const float t2 = t * t;
    return t * (2.88539f + t2 * (0.9617967f + t2 * (0.57707804f + t2 * 0.41219857f))) + static_cast<float> (e);
}

/** 2^x with x clamped to [-125, 125]. The clamp is written so that a NaN lands on -125 rather
    than reaching the float-to-int conversion, where it would be undefined. */
inline float fastExp2 (float x) noexcept
{
    if (x == 0.0f)
        return 1.0f;

    x = x > -125.0f ? x : -125.0f;
    x = x < 125.0f ? x : 125.0f;

    int a = static_cast<int> (x);  // truncates toward zero
    if (x < 0.0f)
        a -= 1;

    const float f = x - static_cast<float> (a);
    const float p = (((((0.0013333558f * f + 0.009618129f) * f + 0.05550411f) * f + 0.2402265f) * f + 0.6931472f) * f + 1.0f);

    const auto scaleBits = static_cast<std::uint32_t> (a + 127) << 23;
    float scale;
    std::memcpy (&scale, &scaleBits, sizeof scale);
    return p * scale;
}
