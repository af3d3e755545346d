#pragma once

#include "engine/EngineParams.h"
#include "engine/TransientEngine.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

// The measured settings and a repeatable drum signal, shared by the benchmark and by the
// instruction-count driver (run under callgrind).
namespace bench
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 256;

enum class Scenario
{
    neutral,  // the defaults: no shaping; auto gain and clipper on
    typical,  // drums: attack +6, sustain -4, bite 30 %, FULL, MED, auto gain and clip on
    heaviest  // sidechain, M/S, both tones, bite 100 %, the band changing all the time
};

inline const char* name (Scenario s)
{
    return s == Scenario::neutral ? "neutral" : s == Scenario::typical ? "typical" : "heaviest";
}

inline EngineParams paramsFor (Scenario s)
{
    EngineParams p;
    if (s == Scenario::neutral)
        return p;

    p.attack = 6.0f;
    p.sustain = -4.0f;
    p.bite = 0.3f;
    if (s == Scenario::heaviest)
    {
        p.attack = 9.0f;
        p.sustain = -9.0f;
        p.bite = 1.0f;
        p.attackTone = 0.6f;
        p.sustainTone = -0.4f;
        p.extSc = true;
        p.scGain = 3.0f;
        p.stmode = 2;
    }
    return p;
}

/** Ten seconds of stereo drums, left and right slightly different. */
struct Signal
{
    std::vector<float> l, r;

    Signal()
    {
        const auto n = static_cast<size_t> (10.0 * sampleRate);
        l.resize (n);
        r.resize (n);
        std::uint32_t noise = 1u;
        for (size_t i = 0; i < n; ++i)
        {
            const double t = std::fmod (static_cast<double> (i) / sampleRate, 0.25);
            noise = noise * 1664525u + 1013904223u;
            const double white = static_cast<double> (noise >> 8) / 8388608.0 - 1.0;
            const double thump = std::sin (6.283185307179586 * 60.0 * t) * std::exp (-t / 0.08);
            const double click = (std::sin (6.283185307179586 * 4000.0 * t) + 0.5 * white) * std::exp (-t / 0.005);
            l[i] = static_cast<float> (0.4 * thump + 0.25 * click);
            r[i] = static_cast<float> (0.38 * thump + 0.27 * click);
        }
    }
};

/** One engine running a scenario over the signal, a host block at a time. */
class Runner
{
public:
    explicit Runner (Scenario s) : scenario (s), params (paramsFor (s)) { engine.prepare (sampleRate, params); }

    void processBlock()
    {
        if (position + blockSize > signal.l.size())
            position = 0;

        std::memcpy (left, signal.l.data() + position, sizeof left);
        std::memcpy (right, signal.r.data() + position, sizeof right);
        float* io[2] = { left, right };

        if (scenario == Scenario::heaviest)
        {
            // The key input is the signal a little later; the band moves every 10 ms, so its
            // 20 ms cross-fades never end.
            const size_t key = (position + 4800) % (signal.l.size() - blockSize);
            const float* sc[2] = { signal.l.data() + key, signal.r.data() + key };
            params.band = static_cast<int> ((position / 480) % 3);
            engine.process (io, 2, sc, 2, blockSize, params);
        }
        else
        {
            engine.process (io, 2, nullptr, 0, blockSize, params);
        }
        position += blockSize;
    }

    float lastSample() const { return left[blockSize - 1]; }

private:
    Scenario scenario;
    EngineParams params;
    TransientEngine engine;
    Signal signal;
    size_t position = 0;
    float left[blockSize] {};
    float right[blockSize] {};
};
}  // namespace bench
