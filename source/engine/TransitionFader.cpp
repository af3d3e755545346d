/*
 * Runs the audio-thread side of the fade handshake on one block. It takes one view of the request,
 * then scales every channel sample by sample toward silence or back to full level. Afterwards it
 * records that silence was reached, or gives the request up.
 */
#include "engine/TransitionFader.h"

#include <algorithm>
#include <cmath>

void TransitionFader::process (float* const* channels, int numChannels, int numSamples, double sampleRate, double holdMs) noexcept
{
    std::int32_t request, appliedNo;

    // A snapshot is used only once; clearing it below makes later blocks without a fresh one read
    // the live counters.
    if (blockSnapshotValid.load (relaxed))
    {
        request = blockRequested.load (relaxed);
        appliedNo = blockApplied.load (relaxed);
    }
    else
    {
        request = requested.load (relaxed);
        appliedNo = applied.load (relaxed);
    }

    blockSnapshotValid.store (false, relaxed);

    // Once a request is abandoned it stops forcing the fade, so the output fades back in even
    // though applied never caught up.
    const bool fadeOutWanted = request != appliedNo && request != abandoned.load (relaxed);
    float g = gain.load (relaxed);

    if (! fadeOutWanted && g >= 1.0f)
    {
        silentSamples.store (0, relaxed);
        return;
    }

    // The fallback keeps the step divisions finite when no sample rate is known.
    const double sr = sampleRate > 0.0 ? sampleRate : fallbackSampleRate;
    const int n = std::max (numSamples, 0);
    bool silentBlock = false;

    if (fadeOutWanted)
    {
        // Recomputed in every such block, so the hold is whole when the fade-in starts.
        holdSamples.store (static_cast<std::int32_t> (std::ceil (std::max (holdMs, 0.0) * 0.001 * sr)), relaxed);

        // Already silent: zeroing the block skips the per-sample loop and leaves gain and hold
        // untouched.
        if (g <= 0.0f)
        {
            for (int c = 0; c < numChannels; ++c)
                std::fill (channels[c], channels[c] + n, 0.0f);

            silentBlock = true;
        }
    }

    if (! silentBlock)
    {
        // At 48 kHz outStep is 1/240, so full level reaches silence in 240 samples.
        const auto outStep = static_cast<float> (1.0 / (fadeOutSeconds * sr));
        const auto inStep = static_cast<float> (1.0 / (fadeInSeconds * sr));
        auto hold = holdSamples.load (relaxed);

        for (int i = 0; i < n; ++i)
        {
            if (fadeOutWanted)
            {
                g = std::max (g - outStep, 0.0f);
            }
            else if (g <= 0.0f && hold > 0)
            {
                --hold;  // the engine's ramps settle on the new values while the output stays silent
            }
            else
            {
                g = std::min (g + inStep, 1.0f);
            }

            // Raised cosine over the linear position: no corner at either end of the fade.
            const float level = 0.5f - 0.5f * std::cos (3.14159265358979323846f * g);

            for (int c = 0; c < numChannels; ++c)
                channels[c][i] *= level;
        }

        holdSamples.store (hold, relaxed);
        gain.store (g, relaxed);
    }

    if (fadeOutWanted && g <= 0.0f)
    {
        acknowledged.store (request, relaxed);
        auto silent = silentSamples.load (relaxed) + n;

        // At 48 kHz the limit is 12000 samples; past it the request is abandoned and the silence
        // count restarts.
        if (static_cast<double> (silent) > giveUpSeconds * sr)
        {
            abandoned.store (request, relaxed);
            silent = 0;
        }

        silentSamples.store (silent, relaxed);
    }
    else
    {
        silentSamples.store (0, relaxed);
    }
}
