/*
 * Runs two identically prepared engines side by side over the same three-second stereo drum
 * signal. One uses the normal process and the other the probe's sample-by-sample reference, and
 * their outputs and meters must match bit for bit after every block. Parameters drift at random
 * between blocks and block lengths vary from 1 to 700 samples, so ramps, mode switches and block
 * boundaries all fall in different places. Each Run fixes the random seed, sample rate, channel
 * count and input level.
 */
#include "EngineProbe.h"
#include "EngineTestSignals.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

using namespace enginetest;

namespace
{
// Random settings, each parameter changing now and then, across every mode and switch.
EngineParams randomChange (EngineParams p, std::mt19937& rng)
{
    std::uniform_real_distribution<float> unit (0.0f, 1.0f);
    // Each parameter changes in about 15 percent of blocks. Bypass, at 3 percent, and delta, at 5
    // percent, change more rarely.
    auto often = [&] { return unit (rng) < 0.15f; };
    if (often())
        p.attack = unit (rng) < 0.2f ? 0.0f : -15.0f + 30.0f * unit (rng);
    if (often())
        p.sustain = unit (rng) < 0.2f ? 0.0f : -24.0f + 48.0f * unit (rng);
    if (often())
        p.attackTone = unit (rng) < 0.3f ? 0.0f : -1.0f + 2.0f * unit (rng);
    if (often())
        p.sustainTone = unit (rng) < 0.3f ? 0.0f : -1.0f + 2.0f * unit (rng);
    if (often())
        p.speed = static_cast<int> (unit (rng) * 3.0f);
    if (often())
        p.band = static_cast<int> (unit (rng) * 3.0f);
    // Focus is log-uniform between 60 Hz and 8 kHz. A draw of 0.5 gives 60 times the square root
    // of 133.3, about 693 Hz.
    if (often())
        p.focus = 60.0f * std::pow (8000.0f / 60.0f, unit (rng));
    if (often())
        p.mix = unit (rng);
    if (often())
        p.output = -18.0f + 36.0f * unit (rng);
    if (often())
        p.clip = unit (rng) < 0.7f;
    if (often())
        p.autoGain = unit (rng) < 0.6f;
    if (often())
        p.extSc = unit (rng) < 0.5f;
    if (often())
        p.scGain = -12.0f + 24.0f * unit (rng);
    if (unit (rng) < 0.03f)
        p.bypass = ! p.bypass;
    if (often())
        p.stmode = static_cast<int> (unit (rng) * 3.0f);
    if (unit (rng) < 0.05f)
        p.delta = ! p.delta;
    if (often())
        p.bite = unit (rng) < 0.3f ? 0.0f : unit (rng);
    return p;
}

struct Run
{
    unsigned seed;
    double sampleRate;
    int channels;
    float level;
};

// gtest uses this to name each Run readably in test names and failure messages.
void PrintTo (const Run& r, std::ostream* os)
{
    *os << "seed " << r.seed << ", " << r.sampleRate << " Hz, " << r.channels << " channel(s), level " << r.level;
}

class KernelEquivalence : public ::testing::TestWithParam<Run>
{
};

TEST_P (KernelEquivalence, FastKernelGivesTheSameSamplesAsThePlainOne)
{
    const auto r = GetParam();
    std::mt19937 rng (r.seed);

    const double seconds = 3.0;
    auto left = drumHits (r.sampleRate, seconds, 0.21, r.level);
    auto right = drumHits (r.sampleRate, seconds, 0.33, r.level * 0.7f);
    const auto keyHits = drumHits (r.sampleRate, seconds, 0.125, 0.6f);
    Stereo key (keyHits.size());
    key.l = keyHits;
    key.r = sine (r.sampleRate, seconds, 97.0, 0.4f);

    // The starting parameters are randomised before prepare, so each run begins from a different
    // state.
    EngineParams p = randomChange (EngineParams {}, rng);
    TransientEngine fast, plain;
    fast.prepare (r.sampleRate, p);
    plain.prepare (r.sampleRate, p);

    std::uniform_int_distribution<int> blockSizes (1, 700);
    size_t o = 0;
    int block = 0;
    while (o < left.size())
    {
        // Each block is cut to the samples that remain, so the last one may be shorter than the
        // drawn size.
        const int n = static_cast<int> (std::min (left.size() - o, static_cast<size_t> (blockSizes (rng))));
        p = randomChange (p, rng);

        // Each engine gets its own copy of the block, because both process in place.
        std::vector<float> fl (left.begin() + static_cast<long> (o), left.begin() + static_cast<long> (o) + n);
        std::vector<float> fr (right.begin() + static_cast<long> (o), right.begin() + static_cast<long> (o) + n);
        auto pl = fl, pr = fr;
        float* fastIo[2] = { fl.data(), fr.data() };
        float* plainIo[2] = { pl.data(), pr.data() };
        const float* sc[2] = { key.l.data() + o, key.r.data() + o };
        // Every fifth block runs without the key input, so the key switching on and off mid-stream
        // is compared too.
        const bool withKey = block % 5 != 0;

        fast.process (fastIo, r.channels, withKey ? sc : nullptr, withKey ? 2 : 0, n, p);
        TransientEngineProbe::referenceProcess (plain, plainIo, r.channels, withKey ? sc : nullptr, withKey ? 2 : 0, n, p);

        ASSERT_EQ (std::memcmp (fl.data(), pl.data(), sizeof (float) * static_cast<size_t> (n)), 0)
            << "block " << block << " at " << o;
        ASSERT_EQ (std::memcmp (fr.data(), pr.data(), sizeof (float) * static_cast<size_t> (n)), 0)
            << "block " << block << " at " << o;
        // exchange(0) reads and clears both meters, so each comparison covers only what was
        // written since the previous block.
        ASSERT_EQ (fast.attackMeter.exchange (0.0f), plain.attackMeter.exchange (0.0f)) << "block " << block;
        ASSERT_EQ (fast.sustainMeter.exchange (0.0f), plain.sustainMeter.exchange (0.0f)) << "block " << block;

        o += static_cast<size_t> (n);
        ++block;
    }
}

// The levels run from 1e-6 up to 20, covering near-silence and heavy overload. 8000 Hz is below
// the rate at which the K-weighting is held.
INSTANTIATE_TEST_SUITE_P (RandomSettings, KernelEquivalence,
                          ::testing::Values (Run { 1u, 48000.0, 2, 0.5f }, Run { 2u, 44100.0, 2, 0.5f },
                                             Run { 3u, 96000.0, 2, 2.0f }, Run { 4u, 48000.0, 1, 0.5f },
                                             Run { 5u, 48000.0, 2, 1.0e-6f }, Run { 6u, 8000.0, 2, 0.5f },
                                             Run { 7u, 48000.0, 1, 20.0f }, Run { 8u, 192000.0, 2, 0.3f }));
}  // namespace
