/*
 * Classifies a stretch of mono audio into one of ten source categories and hands back that
 * category's stored proposal. `prepare` sets the filters and frame length and must come before
 * `process`, which splits each sample into five bands and sums them over frames of about 10 ms.
 * `endFrame` keeps only frames above the gate, recording their level and counting onsets. Once
 * `targetFrames` frames have been kept, `computeFeatures` reduces them to eight numbers, and
 * `nearestPrototype` picks the closest row of `autoSetPrototypes`. After that, `process` reports
 * nothing more until `reset`.
 */
#include "engine/AutoSetAnalyser.h"

#include "engine/StateVariableFilter.h"

#include <algorithm>
#include <cmath>

namespace
{
// The index here is the category number used in `proposals` and in the rows of
// `autoSetPrototypes`; `categoryName` returns "" outside 0..9.
const char* const categoryNames[10] = { "KICK", "SNARE",  "TOMS",  "HI-HAT / CYMBAL", "ROOM / OVERHEADS", "DRUM BUS / LOOP",
                                        "BASS", "GUITAR", "VOCAL", "FULL MIX" };

// category, speed (0 FAST, 1 MED, 2 SLOW), band (0 FULL, 1 LOW, 2 HIGH), focus Hz, attack dB, sustain dB
const AutoSetResult proposals[10] = {
    { 0, 1, 1, 150.0f, 6.0f, -4.0f },    // KICK
    { 1, 0, 0, 700.0f, 5.0f, -3.0f },    // SNARE
    { 2, 1, 0, 700.0f, 4.0f, -6.0f },    // TOMS
    { 3, 0, 2, 4000.0f, -3.0f, -2.0f },  // HI-HAT / CYMBAL
    { 4, 2, 0, 700.0f, 3.0f, -6.0f },    // ROOM / OVERHEADS
    { 5, 1, 0, 700.0f, 4.0f, -2.0f },    // DRUM BUS / LOOP
    { 6, 1, 2, 500.0f, 4.0f, -2.0f },    // BASS
    { 7, 1, 2, 1500.0f, 3.0f, -2.0f },   // GUITAR
    { 8, 2, 0, 700.0f, 1.0f, -4.0f },    // VOCAL
    { 9, 1, 0, 700.0f, 2.0f, 0.0f },     // FULL MIX
};

// A frame whose mean-square level falls below this is neither counted nor used for features.
constexpr double frameGateDb = -60.0;
// A kept frame louder than the previous frame by more than 6 dB is an onset; the next 5 frames
// cannot add another.
constexpr float onsetJumpDb = 6.0f;
constexpr int onsetHoldoffFrames = 5;
}  // namespace

// The columns follow `computeFeatures`: five band-energy shares, level spread in dB, peak-to-RMS
// in dB, and onsets per second. Rows pass through `transformFeatures` before they are compared.
const float autoSetPrototypes[10][8] = {
    { 0.53f, 0.38f, 0.07f, 0.0f, 0.0f, 30.0f, 14.8f, 4.3f },
    { 0.071f, 0.542f, 0.318f, 0.03f, 0.019f, 31.4f, 25.4f, 4.2f },
    { 0.322f, 0.554f, 0.11f, 0.01f, 0.0f, 34.8f, 20.6f, 3.5f },
    { 0.0f, 0.03f, 0.13f, 0.16f, 0.61f, 13.0f, 27.8f, 3.7f },
    { 0.237f, 0.392f, 0.232f, 0.065f, 0.057f, 18.1f, 18.4f, 3.2f },
    { 0.375f, 0.41f, 0.105f, 0.04f, 0.055f, 26.5f, 17.0f, 4.5f },
    { 0.39f, 0.395f, 0.101f, 0.015f, 0.003f, 10.7f, 11.8f, 2.4f },
    { 0.06f, 0.46f, 0.47f, 0.02f, 0.01f, 9.5f, 15.3f, 1.8f },
    { 0.015f, 0.322f, 0.547f, 0.074f, 0.039f, 18.4f, 14.4f, 2.2f },
    { 0.445f, 0.412f, 0.095f, 0.015f, 0.019f, 12.4f, 13.3f, 4.4f },
};

const char* categoryName (int category) noexcept { return category >= 0 && category < 10 ? categoryNames[category] : ""; }

AutoSetResult autoSetProposal (int category) noexcept
{
    return category >= 0 && category < 10 ? proposals[category] : AutoSetResult {};
}

// The square root lifts small band shares. For example, 0.04 becomes 0.2. The onset rate maps as
// log2(r + 1) / 3, so 7 per second gives 1. Negative inputs are clamped to 0 first.
AutoSetFeatures AutoSetAnalyser::transformFeatures (const AutoSetFeatures& in) noexcept
{
    AutoSetFeatures t;
    for (int i = 0; i < 5; ++i)
        t.f[i] = std::sqrt (std::max (in.f[i], 0.0f));
    t.f[5] = in.f[5] / 20.0f;
    t.f[6] = in.f[6] / 20.0f;
    t.f[7] = std::log2 (std::max (in.f[7], 0.0f) + 1.0f) / 3.0f;
    return t;
}

int AutoSetAnalyser::nearestPrototype (const AutoSetFeatures& t, const float (*rows)[8], int numRows) noexcept
{
    // With zero rows the loop never runs, and category 9 comes back.
    int best = 9;
    float bestDistance = 1.0e30f;
    for (int r = 0; r < numRows; ++r)
    {
        AutoSetFeatures row;
        std::copy (rows[r], rows[r] + 8, row.f);
        const auto p = transformFeatures (row);

        float distance = 0.0f;
        for (int i = 0; i < 5; ++i)
        {
            const float d = t.f[i] - p.f[i];
            distance += d * d;
        }
        const float d5 = t.f[5] - p.f[5], d6 = t.f[6] - p.f[6], d7 = t.f[7] - p.f[7];
        // The band terms weigh 1 each; spread and onset rate weigh 0.25 and crest weighs 0.5.
        distance += 0.25f * (d5 * d5);
        distance += 0.5f * (d6 * d6);
        distance += 0.25f * (d7 * d7);

        if (distance < bestDistance)  // strictly: on a tie the earlier row stays
        {
            bestDistance = distance;
            best = r;
        }
    }
    return best;
}

//==============================================================================
void AutoSetAnalyser::prepare (double newSampleRate) noexcept
{
    // A sample rate of zero or below falls back to 48000.
    sampleRate = newSampleRate > 0.0 ? newSampleRate : 48000.0;

    const double cutoffs[4] = { 100.0, 400.0, 2000.0, 6000.0 };
    for (int i = 0; i < 4; ++i)
    {
        const auto c = SvfCoefficients::at (cutoffs[i], sampleRate, lowpass[i].k);
        lowpass[i].a1 = c.a1;
        lowpass[i].a2 = c.a2;
        lowpass[i].a3 = c.a3;
    }

    // At 48000 Hz a frame is 480 samples, never fewer than 16. So 300 kept frames make about 3 s
    // of audible input.
    frameLength = std::max (16, static_cast<int> (std::lround (0.01 * sampleRate)));
    targetFrames = 300;
    reset();
}

void AutoSetAnalyser::reset() noexcept
{
    for (auto& lp : lowpass)
        lp.s1 = lp.s2 = 0.0f;

    frameEnergy = 0.0;
    std::fill (frameBands, frameBands + 5, 0.0);
    framePeak = 0.0f;
    frameFill = 0;
    gatedFrames = 0;
    std::fill (bandEnergy, bandEnergy + 5, 0.0);
    totalEnergy = 0.0;
    totalSamples = 0;
    peak = 0.0f;
    onsetCount = 0;
    onsetHoldoff = 0;
    previousLevel = -200.0f;
}

// Returns true only on the chunk whose sample completes the last needed frame, writing `result`
// then. Every later call returns false at once.
bool AutoSetAnalyser::process (const float* samples, int count, AutoSetResult& result) noexcept
{
    if (gatedFrames >= targetFrames)
        return false;

    for (int n = 0; n < count; ++n)
    {
        const float x = samples[n];

        float lp[4];
        for (int i = 0; i < 4; ++i)
        {
            auto& f = lowpass[i];
            SvfState s { f.s1, f.s2 };
            lp[i] = processSvf (s, x, f.a1, f.a2, f.a3).lp;
            f.s1 = s.s1;
            f.s2 = s.s2;
        }

        // The lowpass differences split the signal at the four cutoffs, and the top band is the
        // input minus the 6 kHz lowpass.
        const double bands[5] = { lp[0], lp[1] - lp[0], lp[2] - lp[1], lp[3] - lp[2], x - lp[3] };
        frameEnergy += static_cast<double> (x) * static_cast<double> (x);
        for (int b = 0; b < 5; ++b)
            frameBands[b] += bands[b] * bands[b];
        framePeak = std::max (framePeak, std::abs (x));

        if (++frameFill >= frameLength)
        {
            endFrame();
            if (gatedFrames >= targetFrames)
            {
                // Enough heard: the rest of the chunk is not needed.
                auto features = computeFeatures();
                const int category = nearestPrototype (transformFeatures (features), autoSetPrototypes, 10);
                result = autoSetProposal (category);
                return true;
            }
        }
    }

    for (auto& f : lowpass)
    {
        // Tiny filter states are zeroed so silence cannot leave them at denormal sizes.
        if (std::abs (f.s1) < 1.0e-20f && std::abs (f.s2) < 1.0e-20f)
            f.s1 = f.s2 = 0.0f;
        // A NaN or infinite input would otherwise stop every later frame from counting.
        if (! std::isfinite (f.s1) || ! std::isfinite (f.s2))
            f.s1 = f.s2 = 0.0f;
    }
    return false;
}

void AutoSetAnalyser::endFrame() noexcept
{
    // The 1e-30 keeps log10 finite for an all-zero frame, which reads -300 dB.
    const auto level = static_cast<float> (10.0 * std::log10 (frameEnergy / frameLength + 1.0e-30));

    if (onsetHoldoff > 0)
        --onsetHoldoff;

    // The `maxLevels` bound keeps `levels` in range. The holdoff above counts down on every frame,
    // kept or not.
    if (level >= frameGateDb && gatedFrames < maxLevels)
    {
        for (int b = 0; b < 5; ++b)
            bandEnergy[b] += frameBands[b];
        totalSamples += frameLength;
        totalEnergy += frameEnergy;
        peak = std::max (peak, framePeak);
        levels[gatedFrames++] = level;

        if (level - previousLevel > onsetJumpDb && onsetHoldoff == 0)
        {
            ++onsetCount;
            onsetHoldoff = onsetHoldoffFrames;
        }
    }

    // Also below the gate, so a hit after silence counts as an onset.
    previousLevel = level;

    frameEnergy = 0.0;
    std::fill (frameBands, frameBands + 5, 0.0);
    framePeak = 0.0f;
    frameFill = 0;
}

AutoSetFeatures AutoSetAnalyser::computeFeatures() noexcept
{
    AutoSetFeatures features;
    const int n = gatedFrames;

    double sum = 0.0;
    for (double e : bandEnergy)
        sum += e;
    for (int b = 0; b < 5; ++b)
        features.f[b] = sum > 0.0 ? static_cast<float> (bandEnergy[b] / sum) : 0.0f;

    if (n > 0)
    {
        std::sort (levels, levels + n);  // (in place: the analysis is over)
        // This is the spread between the 90th and 10th percentile levels. With 300 frames it is
        // levels[270] minus levels[30].
        features.f[5] = levels[n * 9 / 10] - levels[n / 10];
    }

    const double rms = totalSamples > 0 ? std::sqrt (totalEnergy / static_cast<double> (totalSamples)) : 0.0;
    // This is the crest factor in dB; a sine's peak over RMS gives about 3 dB.
    features.f[6] = rms > 0.0 ? static_cast<float> (20.0 * std::log10 (peak / rms)) : 0.0f;
    // Kept frames times 10 ms give seconds, so 30 onsets over 300 frames make 10 per second. The
    // 1e-9 avoids dividing by zero when nothing was kept.
    features.f[7] = static_cast<float> (onsetCount / (n * 10 * 0.001 + 1.0e-9));
    return features;
}
