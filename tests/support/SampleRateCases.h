#pragma once

// The sample rates a host may offer, the settings each module must play well at every one of
// them, and a short drum-like signal to play: what the module tests send through VESK.vst3 and
// VESK.clap alike.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace vesk::test::rates
{
inline constexpr double sampleRates[] = { 1000.0,  2000.0,  3300.0,   8000.0,   22050.0, 44100.0,
                                          48000.0, 96000.0, 192000.0, 384000.0, 768000.0 };

inline constexpr int blockSize = 256;

/** How long to play at a rate: 0.4 s, short because the suite plays every rate in both modules,
    but never fewer than 24,000 samples, which cost next to nothing. A filter that is unstable at
    a low rate may take thousands of samples to blow up (the loudness filter's old shelf did after
    about 16,600 at 3.3 kHz). */
inline std::int64_t samplesAt (double sampleRate)
{
    return std::max<std::int64_t> (24000, static_cast<std::int64_t> (0.4 * sampleRate));
}

/** Parameter settings by the names a host shows. */
struct Settings
{
    const char* name;
    bool switchesOn;      // Clip, Auto Gain, Ext SC, Delta and Auto Set on...
    bool bypassOn;        // ...and Bypass
    double lowestGainDb;  // the output's level against the input's, over the second half
    double highestGainDb;
};

inline constexpr const char* switchNames[] = { "Clip", "Auto Gain", "Ext SC", "Delta", "Auto Set" };

inline constexpr Settings settings[] = {
    { "defaults", false, false, -3.0, 3.0 },       // Auto Gain on: about the input's level
    { "every switch on", true, true, -3.0, 3.0 },  // bypassed: the input itself
    // Delta: only what the effect adds and takes away, which at neutral settings is next to nothing
    { "every switch on but bypass", true, false, -std::numeric_limits<double>::infinity(), 0.0 },
};

/** Hits every 100 ms (a decaying 150 Hz tone with a short noise click) over a quiet bed, peaking
    near 0.5: the same sound at every rate. */
inline float signalAt (std::int64_t sample, double sampleRate, int channel)
{
    constexpr double twoPi = 6.283185307179586;
    const double time = static_cast<double> (sample) / sampleRate;
    const double sinceHit = std::fmod (time, 0.1);

    auto noise = static_cast<std::uint32_t> (sample * 2654435761LL + channel * 97);
    noise ^= noise >> 13;
    noise *= 0x5bd1e995u;
    noise ^= noise >> 15;
    const double white = static_cast<double> (noise & 0xffff) / 32768.0 - 1.0;

    const double hit = 0.45 * std::exp (-sinceHit * 40.0) * std::sin (twoPi * 150.0 * sinceHit);
    const double click = sinceHit < 0.002 ? 0.05 * white : 0.0;
    const double bed = 0.02 * std::sin (twoPi * 220.0 * time + channel);
    return static_cast<float> (hit + click + bed);
}

/** What came out against what went in. */
struct Level
{
    std::int64_t nonFinite = 0;
    std::int64_t samples = 0;
    double inputSquares = 0.0, outputSquares = 0.0;
    float outputPeak = 0.0f;

    /** Counts one output sample; its level only when `measured` (the second half). */
    void add (float input, float output, bool measured)
    {
        ++samples;

        if (! std::isfinite (output))
        {
            ++nonFinite;
            return;
        }

        outputPeak = std::fmax (outputPeak, std::fabs (output));

        if (measured)
        {
            inputSquares += static_cast<double> (input) * input;
            outputSquares += static_cast<double> (output) * output;
        }
    }

    double gainDb() const { return 10.0 * std::log10 (outputSquares / inputSquares); }
};
}  // namespace vesk::test::rates
