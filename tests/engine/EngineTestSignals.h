#pragma once

#include "engine/EngineParams.h"
#include "engine/TransientEngine.h"

#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

namespace enginetest
{
constexpr double twoPi = 6.283185307179586;

/** Stereo audio as two channel vectors. */
struct Stereo
{
    std::vector<float> l, r;

    explicit Stereo (size_t n = 0) : l (n, 0.0f), r (n, 0.0f) {}
    size_t size() const { return l.size(); }
};

/** A repeatable drum-like pattern: a low thump (60 Hz) and a bright click (4 kHz) with a
    little noise, one hit every `period` seconds, at `gain`. */
inline std::vector<float> drumHits (double sampleRate, double seconds, double period = 0.25, float gain = 0.5f)
{
    const auto n = static_cast<size_t> (seconds * sampleRate);
    std::vector<float> out (n);
    std::uint32_t noise = 12345u;
    for (size_t i = 0; i < n; ++i)
    {
        const double t = std::fmod (static_cast<double> (i) / sampleRate, period);
        noise = noise * 1664525u + 1013904223u;
        const double white = static_cast<double> (noise >> 8) / 8388608.0 - 1.0;
        const double thump = std::sin (twoPi * 60.0 * t) * std::exp (-t / 0.08);
        const double click = (std::sin (twoPi * 4000.0 * t) + 0.5 * white) * std::exp (-t / 0.005);
        out[i] = gain * static_cast<float> (0.8 * thump + 0.5 * click);
    }
    return out;
}

inline std::vector<float> sine (double sampleRate, double seconds, double frequency, float amplitude)
{
    const auto n = static_cast<size_t> (seconds * sampleRate);
    std::vector<float> out (n);
    for (size_t i = 0; i < n; ++i)
        out[i] = amplitude * static_cast<float> (std::sin (twoPi * frequency * static_cast<double> (i) / sampleRate));
    return out;
}

/** Runs the engine over a whole signal in host blocks of `blockSize`, in place. The callback,
    when given, may change the parameters before each block (argument: the block's start). */
inline void run (TransientEngine& engine, Stereo& audio, const EngineParams& params, int blockSize = 256, int numChannels = 2,
                 const Stereo* sidechain = nullptr, const std::function<void (size_t, EngineParams&)>& beforeBlock = {})
{
    EngineParams p = params;
    for (size_t o = 0; o < audio.size(); o += static_cast<size_t> (blockSize))
    {
        const int n = static_cast<int> (std::min (audio.size() - o, static_cast<size_t> (blockSize)));
        if (beforeBlock)
            beforeBlock (o, p);
        float* io[2] = { audio.l.data() + o, audio.r.data() + o };
        const float* sc[2] = {};
        if (sidechain != nullptr)
        {
            sc[0] = sidechain->l.data() + o;
            sc[1] = sidechain->r.data() + o;
        }
        engine.process (io, numChannels, sidechain != nullptr ? sc : nullptr, sidechain != nullptr ? 2 : 0, n, p);
    }
}

/** Plain processing: no auto gain, no clipper, so the shaper's own gains are visible. */
inline EngineParams bareParams()
{
    EngineParams p;
    p.autoGain = false;
    p.clip = false;
    return p;
}
}  // namespace enginetest
