#include "engine/KWeighting.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double pi = 3.141592653589793;

/** A filter frequency held below Nyquist, as every filter of the engine holds its own: at low
    sample rates tan (pi f / fs) would pass its pole and turn negative, and the filter blow up.
    From 3,433 Hz up the shelf's 1,682 Hz is below the limit and passes unchanged. */
double heldBelowNyquist (double frequency, double fs) noexcept { return std::min (frequency, 0.49 * fs); }
}  // namespace

void KWeighting::prepare (double fs) noexcept
{
    {
        // Shelf of about +4 dB above 1.5 kHz: the head's acoustic effect.
        const double f0 = heldBelowNyquist (1681.974450955533, fs);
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
        // Second-order high pass at 38 Hz: the RLB curve. Its numerator is exactly 1, -2, 1,
        // which KWeightingPair relies on.
        const double f0 = heldBelowNyquist (38.13547087602444, fs);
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
