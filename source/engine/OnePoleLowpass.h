#pragma once

#include <algorithm>
#include <cmath>

/** TPT one-pole low-pass {state, G}; G = g / (1 + g) with g = tan(pi f / sample rate). */
struct OnePoleLowpass
{
    float state = 0.0f;
    float G = 0.0f;

    static float coefficient (double frequency, double sampleRate) noexcept
    {
        const double g = std::tan (3.141592653589793 * std::min (0.49 * sampleRate, frequency) / sampleRate);
        return static_cast<float> (g / (1.0 + g));
    }

    float process (float x) noexcept
    {
        const float v = (x - state) * G;
        const float lp = v + state;
        state = lp + v;
        return lp;
    }
};
