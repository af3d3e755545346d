// The sample kernel written the plain way: one sample at a time, every step in the order the
// signal flow gives. The engine's own kernel restructures the loops for speed; the tests hold
// it to this one, sample for sample and bit for bit.

#include "EngineProbe.h"
#include "engine/FastMath.h"
#include "engine/ScopedFlushDenormals.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
// Reference model of the engine's per-sample signal path, held here as the target the engine's
// restructured kernel must match bit for bit. referenceProcess cuts a host block into chunks of
// TransientEngine::maxChunk and each chunk into control sub-blocks of
// TransientEngine::controlBlock, loading that chunk's sidechain into the engine's buffers and
// running the kernel once per sub-block after updateControl. referenceKernel then works one sample
// at a time: it advances every smoother, detects levels and envelopes per band, turns band shapes
// into gains, forms the effect signal, and applies mix, auto gain, delta, output gain, clipping
// and bypass. Both write straight into the engine's state, so the call order within a sub-block
// matters.
constexpr float dbPerOctave = 6.0206f;
constexpr float levelFloor = 1.0e-9f;
constexpr float clipThreshold = 0.70794576f;
constexpr float clipKnee = 0.1833052f;
constexpr float clipCeiling = 0.89125097f;

// Identity up to clipThreshold, then a cubic-over-quadratic curve on the normalised overshoot t.
// For small t, s is close to 27t / 27 = t, so the curve leaves the straight line with slope 1. At
// t = 3, s = (9 + 27) * 3 / (81 + 27) = 1 and it is held there, so |output| never exceeds
// clipThreshold + clipKnee, which equals clipCeiling to within rounding.
float softClip (float wet) noexcept
{
    if (std::abs (wet) <= clipThreshold)
        return wet;

    const float t = (std::abs (wet) - clipThreshold) / clipKnee;
    const float s = t >= 3.0f ? 1.0f : (t * t + 27.0f) * t / (9.0f * (t * t) + 27.0f);
    return std::copysign (s * clipKnee + clipThreshold, wet);
}
}  // namespace

void TransientEngineProbe::referenceProcess (TransientEngine& e, float* const* mainChannels, int numChannels,
                                             const float* const* sidechainChannels, int numSidechainChannels, int numSamples,
                                             const EngineParams& params)
{
    // Empty or negative channel or sample counts leave the buffers untouched and change no engine
    // state.
    if (numChannels <= 0 || numSamples <= 0)
        return;

    const ScopedFlushDenormals noDenormals;
    // Any channel beyond the second passes through unprocessed.
    const int nch = std::min (numChannels, 2);
    e.setParams (params);
    // Cleared per host block so the meters below compare only this block's peaks.
    e.blockMaxAttack = e.blockMaxSustain = 0.0f;

    // The key input counts only when the switch is on and a bus with at least one channel is
    // present; otherwise detection runs on the main input alone.
    const bool sidechainActive = params.extSc && sidechainChannels != nullptr && numSidechainChannels > 0;
    for (int o = 0; o < numSamples; o += TransientEngine::maxChunk)
    {
        const int m = std::min (numSamples - o, TransientEngine::maxChunk);
        if (sidechainActive)
        {
            std::memcpy (e.scBufferA, sidechainChannels[0] + o, sizeof (float) * static_cast<size_t> (m));
            // A mono key bus feeds its single channel into both buffers.
            std::memcpy (e.scBufferB, sidechainChannels[numSidechainChannels > 1 ? 1 : 0] + o,
                         sizeof (float) * static_cast<size_t> (m));
        }
        else
        {
            // Zeros keep the blend ramp reading silence rather than stale key audio while it moves
            // back to the main input.
            std::fill (e.scBufferA, e.scBufferA + m, 0.0f);
            std::fill (e.scBufferB, e.scBufferB + m, 0.0f);
        }
        e.scBlend.retarget (sidechainActive ? 1.0f : 0.0f, e.rampLength);
        // Stays true while scBlend is still ramping away from or toward the key input, so
        // switching the sidechain off glides detection back instead of dropping it at once.
        const bool useSidechain = sidechainActive || e.scBlend.current != 0.0f || e.scBlend.target != 0.0f;

        if (e.listening && ! e.done)
            e.listen (mainChannels, nch, o, m);

        // Control values change only at these sub-block boundaries, so two host splits give
        // identical output only if their sub-block edges coincide.
        for (int p = 0; p < m; p += TransientEngine::controlBlock)
        {
            const int k = std::min (m - p, TransientEngine::controlBlock);
            e.updateControl (k);
            referenceKernel (e, mainChannels, nch, o + p, p, k, useSidechain);
        }
        // Runs once per chunk, after every sub-block of that chunk has been processed.
        e.mendNonFiniteState();
    }
    e.flushDenormals();

    // The meters keep the larger magnitude until a reader swaps them out. Because of >=, a block
    // that ties the stored magnitude still replaces it, which can flip the sign.
    if (std::abs (e.blockMaxAttack) >= std::abs (e.attackMeter.load()))
        e.attackMeter.store (e.blockMaxAttack);
    if (std::abs (e.blockMaxSustain) >= std::abs (e.sustainMeter.load()))
        e.sustainMeter.store (e.blockMaxSustain);
}

void TransientEngineProbe::referenceKernel (TransientEngine& eng, float* const* io, int nch, int i0, int p0, int k,
                                            bool useSidechain)
{
    // M/S needs two channels; a mono input in mode 2 falls through to linked detection.
    const bool midSide = eng.activeStereoMode == 2 && nch == 2;
    const bool linked = ! midSide && (eng.activeStereoMode == 0 || nch == 1);
    // Linked detection keeps one set of band envelopes, in channel 0, and shares its gains across
    // both channels.
    const int detectionChannels = linked ? 1 : nch;
    const bool biteActive = ! eng.bite.isZero();

    // Neutral: nothing to add or remove, so detection is skipped and the envelopes freeze.
    const bool neutral = eng.attack.isZero() && eng.sustain.isZero() && eng.bite.isZero();
    // Leaving neutral marks all three bands so their envelopes restart at the current level
    // instead of resuming from frozen values.
    if (eng.wasNeutral && ! neutral)
        eng.bandJustActivated[0] = eng.bandJustActivated[1] = eng.bandJustActivated[2] = true;
    eng.wasNeutral = neutral;

    // Taken as a copy once per sub-block, so a speed change applies at the next sub-block and
    // never inside one.
    const SpeedCoefficients c = eng.speedCoefs;

    for (int i = 0; i < k; ++i)
    {
        // Every smoother advances once per sample, even on a neutral path, so ramps keep their
        // length whatever the shaping does.
        eng.attack.advance();
        eng.sustain.advance();
        eng.bite.advance();
        eng.mix.advance();
        eng.delta.advance();
        eng.clip.advance();
        eng.scBlend.advance();
        eng.scGain.advance();
        eng.stereoFade.advance();
        eng.autoGainRamp.advance();
        eng.bandWeight[0].advance();
        eng.bandWeight[1].advance();
        eng.bandWeight[2].advance();

        const int n = i0 + i;
        float x[2];
        x[0] = io[0][n];
        // Mono duplicates the single channel so the stereo sums below stay well defined.
        x[1] = nch > 1 ? io[1][n] : x[0];

        float d[2] = { x[0], x[1] };
        if (midSide)
        {
            // The halving keeps mid and side on the scale of one channel; the effect is turned
            // back into L/R later without a factor.
            d[0] = (x[0] + x[1]) * 0.5f;
            d[1] = (x[0] - x[1]) * 0.5f;
        }

        float e[2] = { 0.0f, 0.0f };

        if (! neutral)
        {
            // Focus split and levels of FULL, LOW and HIGH.
            float low[2] = {};
            float level[2][3] = {};
            for (int ch = 0; ch < nch; ++ch)
            {
                const auto f = processSvf (eng.channels[ch].mainFilter, d[ch], eng.svfA1, eng.svfA2, eng.svfA3);
                low[ch] = f.lp;
                level[ch][0] = std::abs (d[ch]);
                level[ch][1] = std::abs (f.lp);
                // FULL is the rectified input, LOW the SVF low-pass, and HIGH what remains after
                // removing svfK times the band-pass and the low-pass.
                level[ch][2] = std::abs (d[ch] - eng.svfK * f.bp - f.lp);
            }

            if (useSidechain)
            {
                float s[2] = { eng.scGain.current * eng.scBufferA[p0 + i], eng.scGain.current * eng.scBufferB[p0 + i] };
                if (nch == 1)
                {
                    // A mono main signal detects from the average of the two key buffers.
                    s[0] = (s[0] + s[1]) * 0.5f;
                }
                else if (midSide)
                {
                    const float mid = (s[0] + s[1]) * 0.5f;
                    const float side = (s[0] - s[1]) * 0.5f;
                    s[0] = mid;
                    s[1] = side;
                }

                const float blend = eng.scBlend.current;
                for (int ch = 0; ch < nch; ++ch)
                {
                    const auto f = processSvf (eng.channels[ch].scFilter, s[ch], eng.svfA1, eng.svfA2, eng.svfA3);
                    // Crossfades each level from the main value toward the key value. At blend 0.5
                    // the level is halfway, and at 1 it is the key level alone.
                    level[ch][0] += (std::abs (s[ch]) - level[ch][0]) * blend;
                    level[ch][1] += (std::abs (f.lp) - level[ch][1]) * blend;
                    level[ch][2] += (std::abs (s[ch] - eng.svfK * f.bp - f.lp) - level[ch][2]) * blend;
                }
            }

            if (linked && nch == 2)
                for (int b = 0; b < 3; ++b)
                    level[0][b] = std::max (level[0][b], level[1][b]);

            for (int ch = 0; ch < detectionChannels; ++ch)
            {
                for (int b = 0; b < 3; ++b)
                {
                    if (! eng.bandActive[b])
                        continue;

                    auto& be = eng.channels[ch].bands[b];
                    const float L = level[ch][b];
                    // Jumps the band straight to the current level so a freshly enabled band does
                    // not read a false transient.
                    if (eng.bandJustActivated[b])
                        be.restartAt (L);

                    // Fast attack while the level rises; afterwards the level is held for
                    // c.holdSamples before the release coefficient applies.
                    if (L > be.env)
                    {
                        be.env += (L - be.env) * c.attack;
                        be.holdLeft = c.holdSamples;
                    }
                    else if (be.holdLeft > 0)
                    {
                        --be.holdLeft;
                    }
                    else
                    {
                        be.env += (L - be.env) * c.release;
                    }

                    // slowAttackEnv lags a rise but snaps down at once, while slowReleaseEnv snaps
                    // up but lags a fall. Their distances from env therefore measure onset and
                    // decay.
                    if (be.env > be.slowAttackEnv)
                        be.slowAttackEnv += (be.env - be.slowAttackEnv) * c.slowAttack;
                    else
                        be.slowAttackEnv = be.env;

                    if (be.env > be.slowReleaseEnv)
                        be.slowReleaseEnv = be.env;
                    else
                        be.slowReleaseEnv += (be.env - be.slowReleaseEnv) * c.slowRelease;

                    // Amounts in octaves: how far the envelope stands above (eng.attack) or below
                    // (eng.sustain) its slow references.
                    const float le = fastLog2 (be.env + levelFloor);
                    // levelFloor keeps log2 finite at zero level. For example, env = 2 *
                    // slowAttackEnv gives an attack amount of 1 octave.
                    const float attackAmount = be.env > be.slowAttackEnv ? le - fastLog2 (be.slowAttackEnv + levelFloor) : 0.0f;
                    const float sustainAmount =
                        be.slowReleaseEnv > be.env ? fastLog2 (be.slowReleaseEnv + levelFloor) - le : 0.0f;

                    // A dead zone of 0.1 octave, then the shape is clamped to [0, 1]. The 1-octave
                    // example gives at = 0.9.
                    const float at = std::clamp (attackAmount - 0.1f, 0.0f, 1.0f);
                    be.attackShape += (at - be.attackShape) * (at > be.attackShape ? c.shapeRise : c.shapeFall);

                    // Scaled by (1 - at), so sustain shaping fades out wherever the attack shape
                    // is strong.
                    const float st = (1.0f - at) * std::clamp (sustainAmount - 0.1f, 0.0f, 1.0f);
                    be.sustainShape += (st - be.sustainShape) * (be.sustainShape > st ? c.sustainFall : c.sustainRise);
                }
            }
            // Cleared only after every detection channel has used the flags.
            eng.bandJustActivated[0] = eng.bandJustActivated[1] = eng.bandJustActivated[2] = false;

            // Gains of each detection channel, from its band shapes and the band weights.
            const float wF = eng.bandWeight[0].current;
            const float wL = eng.bandWeight[1].current;
            const float wH = eng.bandWeight[2].current;
            float aLow[2], aHigh[2], gAL[2], gAH[2], gSL[2], gSH[2];
            for (int ch = 0; ch < detectionChannels; ++ch)
            {
                const auto& bs = eng.channels[ch].bands;
                // The FULL band adds to both the low and the high gain. With wF = 1 and the others
                // 0, aLow equals aHigh, which makes eAH equal eAL and lets the second fastExp2 be
                // skipped.
                aLow[ch] = wL * bs[1].attackShape + wF * bs[0].attackShape;
                aHigh[ch] = wH * bs[2].attackShape + wF * bs[0].attackShape;
                const float sLow = wL * bs[1].sustainShape + wF * bs[0].sustainShape;
                const float sHigh = wH * bs[2].sustainShape + wF * bs[0].sustainShape;

                const float eAL = aLow[ch] * eng.attack.current;
                const float eAH = aHigh[ch] * eng.attack.current;
                const float eSL = sLow * eng.sustain.current;
                const float eSH = sHigh * eng.sustain.current;

                gAL[ch] = fastExp2 (eAL);
                gAH[ch] = eAH == eAL ? gAL[ch] : fastExp2 (eAH);
                gSL[ch] = fastExp2 (eSL);
                gSH[ch] = eSH == eSL ? gSL[ch] : fastExp2 (eSH);

                // Only channel 0 feeds the meters. The larger magnitude of the low and high gain
                // is recorded, keeping its sign.
                if (ch == 0)
                {
                    const float attackDb = (std::abs (eAH) > std::abs (eAL) ? eAH : eAL) * dbPerOctave;
                    const float sustainDb = (std::abs (eSH) > std::abs (eSL) ? eSH : eSL) * dbPerOctave;
                    if (std::abs (attackDb) > std::abs (eng.blockMaxAttack))
                        eng.blockMaxAttack = attackDb;
                    if (std::abs (sustainDb) > std::abs (eng.blockMaxSustain))
                        eng.blockMaxSustain = sustainDb;
                }
            }

            // Effect signal: what the shaper adds to or removes from each channel.
            for (int ch = 0; ch < nch; ++ch)
            {
                const int g = linked ? 0 : ch;
                auto& cs = eng.channels[ch];

                const float lowPart = low[ch];
                const float highPart = d[ch] - lowPart;  // the parts add up to d exactly

                // Because lowPart + highPart = d, this is exactly the attack-gained signal minus
                // the dry signal.
                float atk = (gAL[g] - 1.0f) * lowPart + (gAH[g] - 1.0f) * highPart;
                const float lowShaped = lowPart * gAL[g];
                const float highShaped = highPart * gAH[g];

                if (biteActive)
                {
                    // Saturation of the transient portion only: the anti-aliased (first-order
                    // antiderivative) form of x / sqrt(1 + x^2), minus its linear part.
                    const float y = highShaped * aHigh[g] + lowShaped * aLow[g];
                    // A peak follower that decays by biteFollowerCoef each sample and jumps to
                    // |y|. Dividing drive by it normalises the saturation to the recent peak.
                    cs.biteFollower = std::max (cs.biteFollower - cs.biteFollower * eng.biteFollowerCoef, std::abs (y));
                    const float drive = (eng.bite.current * 1.5f + 1.0f) / std::max (1.0e-5f, cs.biteFollower);
                    const float u = y * drive;
                    const float p = cs.bitePrev * drive;
                    // The antiderivative difference (F(u) - F(p)) / (u - p) with F = sqrt(1 +
                    // x^2), written as (u + p) / (sqrt(u^2 + 1) + sqrt(p^2 + 1)). This form has no
                    // 0/0 when u equals p. Subtracting the midpoint of y and bitePrev removes the
                    // half-sample-delayed linear part.
                    const float sat =
                        ((u + p) / (std::sqrt (u * u + 1.0f) + std::sqrt (p * p + 1.0f))) / drive - (y + cs.bitePrev) * 0.5f;
                    cs.bitePrev = y;
                    atk += (sat - cs.dcBlock.process (sat)) * eng.bite.current;
                }

                // The eng.sustain gains act on the eng.attack-shaped parts.
                float sus = (gSL[g] - 1.0f) * lowShaped + (gSH[g] - 1.0f) * highShaped;

                // Tone tilts colour only the change, never the dry signal.
                if (eng.attackToneGains.active)
                {
                    const float lp = cs.attackTone.process (atk);
                    // The change is split by the tone low-pass: its high part is scaled by gain
                    // and its low part by inverseGain.
                    atk = (atk - lp) * eng.attackToneGains.gain + lp * eng.attackToneGains.inverseGain;
                }
                if (eng.sustainToneGains.active)
                {
                    const float lp = cs.sustainTone.process (sus);
                    sus = (sus - lp) * eng.sustainToneGains.gain + lp * eng.sustainToneGains.inverseGain;
                }

                // stereoFade takes the effect to zero while the stereo mode switches, leaving the
                // dry signal alone during the switch.
                e[ch] = (atk + sus) * eng.stereoFade.current;
            }

            if (midSide)
            {
                // The inverse of the earlier mid/side halving: L = M + S and R = M - S.
                const float e0 = e[0] + e[1];
                const float e1 = e[0] - e[1];
                e[0] = e0;
                e[1] = e1;
            }
        }

        if (! biteActive)
        {
            // Resetting the state while bite is off means it starts from zero when bite is
            // switched back on.
            eng.channels[0].bitePrev = eng.channels[0].biteFollower = 0.0f;
            eng.channels[1].bitePrev = eng.channels[1].biteFollower = 0.0f;
        }

        // The tone gains are stepped once per sample, and this happens on the neutral path too.
        eng.attackToneGains.gain += eng.attackToneGains.gainStep;
        eng.attackToneGains.inverseGain += eng.attackToneGains.inverseStep;
        eng.sustainToneGains.gain += eng.sustainToneGains.gainStep;
        eng.sustainToneGains.inverseGain += eng.sustainToneGains.inverseStep;

        eng.outputGain.advance();
        const float G = eng.outputGain.current;
        // A linear ramp of bypassStep per sample, clamped to [0, 1].
        eng.bypassMix =
            eng.bypassOn ? std::min (1.0f, eng.bypassMix + eng.bypassStep) : std::max (0.0f, eng.bypassMix - eng.bypassStep);

        // Loudness of the input and of the processed signal before auto gain, eng.delta and output.
        const float m = eng.mix.current;
        const float md[2] = { m * e[0], m * e[1] };
        const float inSum = nch > 1 ? x[0] + x[1] : x[0];
        const float outSum = nch > 1 ? (x[0] + md[0]) + (x[1] + md[1]) : x[0] + md[0];
        // The loudness sums run in double, on the channel sum of dry and of dry-plus-mixed-effect,
        // before auto gain, delta and output gain.
        const double kIn = eng.inFilter.process (static_cast<double> (inSum));
        const double kOut = eng.outFilter.process (static_cast<double> (outSum));
        eng.sumIn += kIn * kIn;
        eng.sumOut += kOut * kOut;

        for (int ch = 0; ch < nch; ++ch)
        {
            auto& cs = eng.channels[ch];
            const float wet =
                ((md[ch] + x[ch]) * eng.autoGainRamp.current * (1.0f - eng.delta.current) + md[ch] * eng.delta.current) * G;

            float out = wet;
            if (eng.clip.current > 0.0f)
            {
                float y = softClip (wet);

                // Inter-sample check: the parabola through the last two outputs and y, half-way
                // between the last output and y, must stay below the ceiling.
                const float base = 0.75f * cs.outPrev1 - 0.125f * cs.outPrev2;
                const float est = base + 0.375f * y;
                if (std::abs (est) > clipCeiling)
                {
                    // Solves est = ±clipCeiling for y, clamped to the ceiling. It is used only
                    // when it lowers |y|.
                    const float yl = std::clamp ((std::copysign (clipCeiling, est) - base) / 0.375f, -clipCeiling, clipCeiling);
                    if (std::abs (y) > std::abs (yl))
                        y = yl;
                }

                // Fully on, take y itself: wet + (y - wet) rounds past the ceiling for loud wet.
                out = eng.clip.current >= 1.0f ? y : wet + (y - wet) * eng.clip.current;
            }

            // The history holds the clipped output before bypass, so the next estimate follows
            // what the clipper actually produced.
            cs.outPrev2 = cs.outPrev1;
            cs.outPrev1 = out;
            io[ch][n] = x[ch] * eng.bypassMix + (1.0f - eng.bypassMix) * out;
        }
    }

    // At the end of a sub-block an active tone snaps to its target b and 1/b, so per-sample steps
    // cannot accumulate rounding drift.
    for (auto* tone : { &eng.attackToneGains, &eng.sustainToneGains })
    {
        if (tone->active)
        {
            tone->gain = tone->b;
            tone->inverseGain = 1.0f / tone->b;
        }
    }

    // Runs after the sub-block's loudness sums have been accumulated.
    eng.updateAutoGain (k);
}
