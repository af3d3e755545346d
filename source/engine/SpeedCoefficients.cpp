/*
 * Turns one row of the FAST, MED or SLOW speed table into one-pole envelope coefficients and a
 * hold length at a given sample rate. The millisecond times go through coefficientForMs, and the
 * fixed shaping times go through coefficientForSeconds.
 */
#include "engine/SpeedCoefficients.h"

#include <algorithm>
#include <cmath>

const SpeedTimes speedTable[3] = {
    { 0.05, 8.0, 25.0, 160.0, 7.0 },   // FAST
    { 0.2, 12.0, 45.0, 320.0, 12.0 },  // MED
    { 0.8, 18.0, 90.0, 640.0, 20.0 },  // SLOW
};

namespace
{
float coefficientForMs (double ms, double sampleRate) noexcept
{
    // A time of zero or less gives 1, so the envelope follows its input at once. A negative time
    // would otherwise give a negative coefficient.
    if (ms <= 0.0)
        return 1.0f;
    return static_cast<float> (1.0 - std::exp (-1.0 / (ms * 0.001 * sampleRate)));
}

float coefficientForSeconds (double seconds, double sampleRate) noexcept
{
    return static_cast<float> (1.0 - std::exp (-1.0 / (sampleRate * seconds)));
}
}  // namespace

SpeedCoefficients computeSpeedCoefficients (int speed, double sampleRate) noexcept
{
    const auto& row = speedTable[std::clamp (speed, 0, 2)];

    SpeedCoefficients c;
    c.attack = coefficientForMs (row.attack, sampleRate);
    c.release = coefficientForMs (row.release, sampleRate);
    // The table's slowAttack time is halved here: MED's 12 ms becomes 6 ms.
    c.slowAttack = coefficientForMs (row.slowAttack * 0.5, sampleRate);
    c.slowRelease = coefficientForMs (row.slowRelease, sampleRate);
    c.shapeRise = coefficientForSeconds (0.0001, sampleRate);
    c.shapeFall = coefficientForSeconds (0.002, sampleRate);
    c.sustainRise = coefficientForSeconds (0.005, sampleRate);
    c.sustainFall = coefficientForSeconds (0.0002, sampleRate);
    // Truncated, not rounded: MED's 12 ms hold at 44100 Hz is 529.2 samples, so it becomes 529.
    c.holdSamples = static_cast<int> (row.hold * 0.001 * sampleRate);
    return c;
}
