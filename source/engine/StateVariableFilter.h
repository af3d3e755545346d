#pragma once

#include <algorithm>
#include <cmath>

/** State of a TPT (zero-delay feedback) state-variable filter. */
struct SvfState
{
    float s1 = 0.0f;
    float s2 = 0.0f;

    void reset() noexcept { s1 = s2 = 0.0f; }
};

/** Coefficients of a TPT state-variable filter at one cut-off; k = 2 x damping. */
struct SvfCoefficients
{
    float a1 = 0.0f;
    float a2 = 0.0f;
    float a3 = 0.0f;

    /** Cut-off f (held below 0.49 x sample rate), computed in double and stored as float. */
    static SvfCoefficients at (double frequency, double sampleRate, float k) noexcept
    {
        const double fc = std::min (frequency, 0.49 * sampleRate);
        const double g = std::tan (3.141592653589793 * fc / sampleRate);
        const double a1 = 1.0 / (1.0 + g * (g + static_cast<double> (k)));
        return { static_cast<float> (a1), static_cast<float> (g * a1), static_cast<float> (g * g * a1) };
    }
};

/** One sample through a TPT state-variable filter; gives its band-pass and low-pass outputs
    (the high-pass output is x - k x bp - lp). */
struct SvfOutputs
{
    float bp;
    float lp;
};

inline SvfOutputs processSvf (SvfState& s, float x, float a1, float a2, float a3) noexcept
{
    const float w = x - s.s2;
    const float bp = a1 * s.s1 + a2 * w;
    const float lp = s.s2 + a2 * s.s1 + a3 * w;
    s.s1 = 2.0f * bp - s.s1;
    s.s2 = 2.0f * lp - s.s2;
    return { bp, lp };
}
