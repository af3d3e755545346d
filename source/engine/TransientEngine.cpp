/*
 * Runs the transient shaper's control side around the per-sample kernel. prepare resets all signal
 * state for a sample rate and lands ramps, glides and tone gains on the parameters. process calls
 * setParams once per host block and cuts the block into chunks of up to 256 samples, then into
 * control sub-blocks of up to 32. In each sub-block, updateControl moves the slow values before
 * processSamples runs the kernel, which ends each sub-block with updateAutoGain. Non-finite
 * recursive state is reset after every chunk, and tiny states are flushed and the meter maxima
 * published after the block; Auto Set results leave through the four-slot ring.
 */
#include "engine/TransientEngine.h"

#include "engine/ScopedFlushDenormals.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
// 20 x log10(2). Attack and sustain are kept in octaves, so +6 dB becomes about 0.997 octave.
constexpr float dbPerOctave = 6.0206f;

// 10^(dB / 20), exactly 1 at 0 dB.
float decibelsToGain (float db) noexcept { return db == 0.0f ? 1.0f : std::pow (10.0f, db / 20.0f); }

// Products rounded to the nearest integer, halves away from zero, never below one sample.
int lengthInSamples (double seconds, double sampleRate) noexcept
{
    // For example, 0.02 s at 44100 Hz gives 882 samples. A very low rate still gives 1, so no ramp
    // or fade length is ever zero.
    return std::max (1, static_cast<int> (std::lround (seconds * sampleRate)));
}

bool isFinite (float x) noexcept { return std::isfinite (x); }
bool isFinite (double x) noexcept { return std::isfinite (x); }

// Zeroes a filter's two states only when both are below the limit, so a filter still carrying
// energy in one state keeps both.
void flushPair (float& a, float& b, float limit) noexcept
{
    if (std::abs (a) < limit && std::abs (b) < limit)
        a = b = 0.0f;
}

void flushValue (float& x, float limit) noexcept
{
    if (std::abs (x) < limit)
        x = 0.0f;
}

void flushValue (double& x, double limit) noexcept
{
    if (std::abs (x) < limit)
        x = 0.0;
}

template <typename T>
void mendValue (T& x) noexcept
{
    if (! isFinite (x))
        x = T {};
}

void mendFilter (SvfState& s) noexcept
{
    if (! isFinite (s.s1) || ! isFinite (s.s2))
        s.reset();
}

void mendBiquad (Biquad& b) noexcept
{
    if (! isFinite (b.s1) || ! isFinite (b.s2))
        b.reset();
}
}  // namespace

// Prepares at 48000 Hz with default parameters, so an engine processed before any prepare call
// still has valid coefficients and lengths.
TransientEngine::TransientEngine() { prepare (48000.0, EngineParams {}); }

//==============================================================================
void TransientEngine::prepare (double newSampleRate, const EngineParams& params)
{
    // Zero, negative and NaN rates all fail the test and fall back to 48000.
    const double sr = newSampleRate > 0.0 ? newSampleRate : 48000.0;
    sampleRate = sr;

    rampLength = lengthInSamples (0.02, sr);
    stereoFadeLength = lengthInSamples (0.003, sr);
    outputRampLength = lengthInSamples (0.02, sr);
    // Bypass moves by this amount each sample, so a full cross-fade takes 960 samples at 48000 Hz.
    bypassStep = static_cast<float> (1.0 / (0.02 * sr));
    // Decay coefficient of the bite follower, with a 60 ms time constant.
    biteFollowerCoef = static_cast<float> (1.0 - std::exp (-1.0 / (0.06 * sr)));

    outputGain.reset (decibelsToGain (params.output));
    bypassMix = params.bypass ? 1.0f : 0.0f;
    bypassOn = params.bypass;

    setParams (params);

    // Must follow setParams, which sets the targets these ramps land on.
    for (auto* r : { &attack, &sustain, &bite, &mix, &delta, &clip, &scGain, &bandWeight[0], &bandWeight[1], &bandWeight[2] })
        r->snap();
    scBlend = Ramp {};
    stereoFade.reset (1.0f);
    autoGainRamp.reset (1.0f);

    focusCurrent = focusTarget;
    attackToneSmoothed = attackToneTarget;
    sustainToneSmoothed = sustainToneTarget;

    // Applied once per 32-sample sub-block rather than per sample, which gives a glide time
    // constant of about 5 ms.
    glideCoef = static_cast<float> (1.0 - std::exp (-32.0 / (0.005 * sr)));

    for (auto [tone, gains] :
         { std::pair { attackToneSmoothed, &attackToneGains }, std::pair { sustainToneSmoothed, &sustainToneGains } })
    {
        // A tone of -1..1 maps to ±9 dB; for example, tone 0.5 gives 10^(4.5/20), about 1.68.
        const float b = decibelsToGain (9.0f * tone);
        *gains = ToneGains {};
        gains->gain = b;
        gains->inverseGain = 1.0f / b;
        gains->active = tone != 0.0f;
        gains->b = b;
        // bSmoothed records the tone value that b was made from, so toneGainFor reuses b until
        // that value changes.
        gains->bSmoothed = tone;
    }

    // Here a mode change lands at once; during processing, updateControl passes it through the
    // stereo fade.
    activeStereoMode = stereoMode;
    updateFocusFilter();

    const float toneG = OnePoleLowpass::coefficient (1000.0, sr);
    const float dcG = OnePoleLowpass::coefficient (10.0, sr);
    for (auto& c : channels)
    {
        // Clears every per-channel filter, envelope, bite and clipper state, then sets the
        // one-pole cut-offs: 1 kHz for both tone splits and 10 Hz for the DC blocker.
        c = ChannelState {};
        c.attackTone.G = toneG;
        c.sustainTone.G = toneG;
        c.dcBlock.G = dcG;
    }
    inFilter.prepare (sr);
    outFilter.prepare (sr);

    speedCoefs = computeSpeedCoefficients (speed, sr);
    activeSpeed = speed;

    // After the snap, only the selected band has a non-zero weight, so only that band starts
    // active.
    for (int b = 0; b < 3; ++b)
        bandActive[b] = bandWeight[b].current != 0.0f || bandWeight[b].target != 0.0f;

    sumIn = sumOut = 0.0;
    avgIn = avgOut = 0.0;
    gainCorrectionDb = 0.0f;
    // Like glideCoef, these are per-sub-block coefficients, because updateAutoGain runs once per
    // sub-block.
    avgCoef = static_cast<float> (1.0 - std::exp (-32.0 / (3.0 * sr)));     // about 3 s
    smoothCoef = static_cast<float> (1.0 - std::exp (-32.0 / (0.8 * sr)));  // about 0.8 s
    // Sub-blocks whose mean K-weighted input power is at or below this value leave the loudness
    // averages unchanged.
    gate = 1.0e-6;

    analyser.prepare (sr);
    done = false;
}

void TransientEngine::setParams (const EngineParams& p)
{
    // For example, +6.0206 dB becomes 1 octave, which the kernel later turns into a gain of 2
    // through exp2.
    attack.retarget (p.attack / dbPerOctave, rampLength);
    sustain.retarget (p.sustain / dbPerOctave, rampLength);
    bite.retarget (std::clamp (p.bite, 0.0f, 1.0f), rampLength);
    mix.retarget (std::clamp (p.mix, 0.0f, 1.0f), rampLength);
    delta.retarget (p.delta ? 1.0f : 0.0f, rampLength);
    clip.retarget (p.clip ? 1.0f : 0.0f, rampLength);
    scGain.retarget (decibelsToGain (p.scGain), rampLength);

    band = std::clamp (p.band, 0, 2);
    // Choosing a band fades its weight to 1 and the other two to 0 over the same 20 ms, so
    // detection cross-fades between bands.
    for (int b = 0; b < 3; ++b)
        bandWeight[b].retarget (b == band ? 1.0f : 0.0f, rampLength);

    speed = std::clamp (p.speed, 0, 2);
    // The clamp keeps the focus below the filter's own 0.49 x rate cap; at 48000 Hz the upper
    // bound is 21600 Hz.
    focusTarget = std::clamp (p.focus, 20.0f, static_cast<float> (0.45 * sampleRate));
    attackToneTarget = std::clamp (p.attackTone, -1.0f, 1.0f);
    sustainToneTarget = std::clamp (p.sustainTone, -1.0f, 1.0f);
    stereoMode = std::clamp (p.stmode, 0, 2);
    autoGainOn = p.autoGain;
    outputGain.retarget (decibelsToGain (p.output), outputRampLength);
    bypassOn = p.bypass;

    // Auto Set: a rising edge starts a new analysis from nothing.
    if (p.autoSet && ! listening)
    {
        analyser.reset();
        done = false;
    }
    // Stored on every call, so the next off-to-on change is seen as a new rising edge.
    listening = p.autoSet;
}

//==============================================================================
void TransientEngine::process (float* const* mainChannels, int numChannels, const float* const* sidechainChannels,
                               int numSidechainChannels, int numSamples, const EngineParams& params)
{
    if (numChannels <= 0 || numSamples <= 0)
        return;

    // Held for the whole call, so every chunk runs with flush-to-zero set and the caller's mode
    // returns on exit.
    const ScopedFlushDenormals noDenormals;

    // Any channels past the first two are left untouched.
    const int nch = std::min (numChannels, 2);
    setParams (params);
    blockMaxAttack = blockMaxSustain = 0.0f;

    const bool sidechainActive = params.extSc && sidechainChannels != nullptr && numSidechainChannels > 0;

    // For example, 600 samples become chunks of 256, 256 and 88; the last chunk runs as sub-blocks
    // of 32, 32 and 24.
    for (int o = 0; o < numSamples; o += maxChunk)
    {
        const int m = std::min (numSamples - o, maxChunk);

        // Retargeted every chunk, so switching the external sidechain on or off fades the
        // detection source over rampLength.
        scBlend.retarget (sidechainActive ? 1.0f : 0.0f, rampLength);
        // The sidechain path keeps running while its blend fades out.
        const bool useSidechain = sidechainActive || ! scBlend.isZero();

        if (sidechainActive)
        {
            const float* a = sidechainChannels[0];
            // A mono sidechain feeds both buffers.
            const float* b = sidechainChannels[numSidechainChannels > 1 ? 1 : 0];
            std::memcpy (scBufferA, a + o, sizeof (float) * static_cast<size_t> (m));
            std::memcpy (scBufferB, b + o, sizeof (float) * static_cast<size_t> (m));
        }
        else if (useSidechain)
        {
            // While the blend fades out, detection is drawn toward a silent sidechain.
            std::fill (scBufferA, scBufferA + m, 0.0f);
            std::fill (scBufferB, scBufferB + m, 0.0f);
        }

        if (listening && ! done)
            listen (mainChannels, nch, o, m);

        for (int p = 0; p < m; p += controlBlock)
        {
            const int k = std::min (m - p, controlBlock);
            updateControl (k);
            // o + p indexes the host buffers, while p indexes the chunk-local sidechain buffers.
            processSamples (mainChannels, nch, o + p, p, k, useSidechain);
        }

        mendNonFiniteState();
    }

    // Runs once per host block, after the last chunk.
    flushDenormals();

    // A meter holds the largest-magnitude value until the panel takes it.
    if (std::abs (blockMaxAttack) >= std::abs (attackMeter.load (std::memory_order_relaxed)))
        attackMeter.store (blockMaxAttack, std::memory_order_relaxed);
    if (std::abs (blockMaxSustain) >= std::abs (sustainMeter.load (std::memory_order_relaxed)))
        sustainMeter.store (blockMaxSustain, std::memory_order_relaxed);
}

// Feeds the chunk's input (before processing, as mono) to the analyser and publishes its
// result. A result that finds the ring full is dropped; the analysis is done either way.
void TransientEngine::listen (const float* const* mainChannels, int nch, int offset, int m)
{
    for (int i = 0; i < m; ++i)
        analysisBuffer[i] =
            nch > 1 ? (mainChannels[0][offset + i] + mainChannels[1][offset + i]) * 0.5f : mainChannels[0][offset + i];

    AutoSetResult result;  // {0, 1, 0, 700, 0, 0} until the analyser fills it
    // Returns false while the analyser still wants input; nothing is published then, and listening
    // continues.
    if (! analyser.process (analysisBuffer, m, result))
        return;

    const int write = ringWrite.load (std::memory_order_relaxed);
    const int read = ringRead.load (std::memory_order_acquire);
    // The unsigned difference counts unread results even after the int counters wrap; a difference
    // of 4 means the ring is full.
    if (static_cast<unsigned> (write) - static_cast<unsigned> (read) < static_cast<unsigned> (ringSize))
    {
        resultRing[static_cast<unsigned> (write) % ringSize] = result;
        // The release store makes the slot's contents visible before the reader sees the new
        // count.
        ringWrite.store (static_cast<int> (static_cast<unsigned> (write) + 1u), std::memory_order_release);
    }
    done = true;
}

//==============================================================================
void TransientEngine::updateControl (int k)
{
    // Stereo-mode change: fade the effect out, switch, fade it back in. The dry signal stays.
    if (stereoMode == activeStereoMode)
    {
        stereoFade.retarget (1.0f, stereoFadeLength);
    }
    else if (stereoFade.target != 0.0f)
    {
        // First step of a mode change: fade the effect out.
        stereoFade.retarget (0.0f, stereoFadeLength);
    }
    else if (stereoFade.current == 0.0f)
    {
        // The new mode takes over only once the fade reaches zero. At 48000 Hz that is 144
        // samples, about five sub-blocks, after which the effect fades back in. If the mode
        // returns to the active one before then, the first branch fades it back up.
        activeStereoMode = stereoMode;
        stereoFade.retarget (1.0f, stereoFadeLength);
    }

    if (speed != activeSpeed)
    {
        // Recomputed only on change. The envelopes keep their state and continue with the new
        // coefficients.
        speedCoefs = computeSpeedCoefficients (speed, sampleRate);
        activeSpeed = speed;
    }

    if (focusCurrent != focusTarget)
    {
        // Geometric glide: each sub-block covers the fraction glideCoef of the remaining
        // log-frequency distance. For example, going from 700 to 1400 Hz multiplies the focus by
        // 2^glideCoef.
        focusCurrent = focusCurrent * std::pow (focusTarget / focusCurrent, glideCoef);
        // Snaps to the target within 0.01 %, so the glide ends and the filter is no longer
        // recomputed every sub-block.
        if (std::abs (focusCurrent / focusTarget - 1.0f) < 1.0e-4f)
            focusCurrent = focusTarget;
        updateFocusFilter();
    }

    smoothTone (attackToneSmoothed, attackToneTarget, attackToneGains, k);
    smoothTone (sustainToneSmoothed, sustainToneTarget, sustainToneGains, k);

    for (int b = 0; b < 3; ++b)
    {
        const bool active = bandWeight[b].current != 0.0f || bandWeight[b].target != 0.0f;
        // A band that has just become active has its envelopes restarted at the current level by
        // followEnvelopes.
        if (active && ! bandActive[b])
            bandJustActivated[b] = true;
        bandActive[b] = active;
    }
}

void TransientEngine::updateFocusFilter()
{
    const auto c = SvfCoefficients::at (static_cast<double> (focusCurrent), sampleRate, svfK);
    svfA1 = c.a1;
    svfA2 = c.a2;
    svfA3 = c.a3;
}

float TransientEngine::toneGainFor (float smoothed, ToneGains& tone)
{
    // The same smoothed value always gives the same gain: compute it once.
    if (smoothed != tone.bSmoothed)
    {
        tone.b = decibelsToGain (9.0f * smoothed);
        tone.bSmoothed = smoothed;
    }
    return tone.b;
}

void TransientEngine::smoothTone (float& smoothed, float target, ToneGains& tone, int k)
{
    if (smoothed != target)
    {
        // Linear glide per sub-block, snapped to the target within 1e-4 so it ends.
        smoothed += (target - smoothed) * glideCoef;
        if (std::abs (smoothed - target) < 1.0e-4f)
            smoothed = target;
    }

    const float b = toneGainFor (smoothed, tone);

    // When both values are zero the gains are exactly 1, and the tilt filters are skipped.
    if (smoothed == 0.0f && target == 0.0f)
    {
        tone.gain = tone.inverseGain = 1.0f;
        tone.gainStep = tone.inverseStep = 0.0f;
        tone.active = false;
    }
    else
    {
        tone.active = true;
        // The steps reach the new gain and its inverse after k samples. For example, going from 1
        // to 1.68 over 32 samples moves about 0.021 per sample.
        tone.inverseStep = (1.0f / b - tone.inverseGain) / static_cast<float> (k);
        tone.gainStep = (b - tone.gain) / static_cast<float> (k);
    }
}

//==============================================================================
void TransientEngine::updateAutoGain (int k)
{
    // sumIn and sumOut were summed by writeOutput's K-weighting filters over this sub-block's k
    // samples.
    const double pIn = sumIn / k;
    const double pOut = sumOut / k;
    sumIn = sumOut = 0.0;

    // Quiet input freezes both averages, so pauses do not drag the correction.
    if (pIn > gate)
    {
        avgIn += (pIn - avgIn) * avgCoef;
        avgOut += (pOut - avgOut) * avgCoef;
    }

    float target = gainCorrectionDb;
    // The correction brings output power back to input power. For example, output with twice the
    // input's power gives about -3.01 dB; the result is limited to ±12 dB.
    if (avgIn > 1.0e-12 && avgOut > 1.0e-12)
        target = static_cast<float> (std::clamp (10.0 * std::log10 (avgIn / avgOut), -12.0, 12.0));

    gainCorrectionDb += (target - gainCorrectionDb) * smoothCoef;
    if (std::abs (target - gainCorrectionDb) < 1.0e-5f)
        gainCorrectionDb = target;

    // When auto gain is off, the averages and the correction still run, so switching it on starts
    // from a current value.
    const float g = autoGainOn ? decibelsToGain (gainCorrectionDb) : 1.0f;

    // Small moves follow within the sub-block; a large one (switching on) takes 20 ms.
    const int length = std::abs (g - autoGainRamp.current) > 0.05f ? rampLength : k;
    autoGainRamp.retarget (g, length);
}

//==============================================================================
void TransientEngine::flushDenormals()
{
    for (auto& c : channels)
    {
        // A flush between blocks clears what the scoped flush-to-zero misses in stored state, such
        // as values that are tiny but not denormal.
        flushPair (c.mainFilter.s1, c.mainFilter.s2, 1.0e-20f);
        flushPair (c.scFilter.s1, c.scFilter.s2, 1.0e-20f);
        flushValue (c.attackTone.state, 1.0e-20f);
        flushValue (c.sustainTone.state, 1.0e-20f);
        flushValue (c.dcBlock.state, 1.0e-20f);
        for (auto& e : c.bands)
        {
            flushValue (e.env, 1.0e-20f);
            flushValue (e.slowAttackEnv, 1.0e-20f);
            flushValue (e.slowReleaseEnv, 1.0e-20f);
        }
    }

    for (auto* b : { &inFilter.shelf, &inFilter.highPass, &outFilter.shelf, &outFilter.highPass })
    {
        // These states are doubles, so their limit is lower.
        flushValue (b->s1, 1.0e-30);
        flushValue (b->s2, 1.0e-30);
    }
}

// A NaN or infinite input sample would otherwise stay in the recursive states for good.
// Checked after every chunk, so output is finite again one chunk after the input is.
void TransientEngine::mendNonFiniteState()
{
    for (auto& c : channels)
    {
        mendFilter (c.mainFilter);
        mendFilter (c.scFilter);
        mendValue (c.attackTone.state);
        mendValue (c.sustainTone.state);
        mendValue (c.dcBlock.state);
        mendValue (c.bitePrev);
        mendValue (c.biteFollower);
        mendValue (c.outPrev1);
        mendValue (c.outPrev2);

        for (int b = 0; b < 3; ++b)
        {
            auto& e = c.bands[b];
            if (! isFinite (e.env) || ! isFinite (e.slowAttackEnv) || ! isFinite (e.slowReleaseEnv) || ! isFinite (e.attackShape)
                || ! isFinite (e.sustainShape))
            {
                e.reset();
                // Each of the band's five values is cleared at once, because the shapes derive
                // from the envelopes.
                bandJustActivated[b] = true;  // restart from the level, as after a band change
            }
        }
    }

    for (auto* b : { &inFilter.shelf, &inFilter.highPass, &outFilter.shelf, &outFilter.highPass })
        mendBiquad (*b);

    mendValue (sumIn);
    mendValue (sumOut);
    if (! isFinite (avgIn) || ! isFinite (avgOut))
        avgIn = avgOut = 0.0;  // together, so their ratio starts out right again
    mendValue (gainCorrectionDb);

    // The ramp restarts at the gain updateAutoGain would aim for, so it resumes without a jump.
    if (! isFinite (autoGainRamp.current) || ! isFinite (autoGainRamp.target) || ! isFinite (autoGainRamp.step))
        autoGainRamp.reset (autoGainOn ? decibelsToGain (gainCorrectionDb) : 1.0f);
}
