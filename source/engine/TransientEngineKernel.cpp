// The per-sample signal path of TransientEngine: detection, envelopes, gains, bite, tone,
// mix, loudness measurement, output gain, clipper and bypass.
//
// Each control sub-block (at most 32 samples) runs as a series of steps over the whole
// sub-block: the recursive ones (filters, envelopes, followers, the clipper's look-back)
// sample by sample, the rest four samples at a time (Float4). Every per-sample value is the
// one the plain per-sample order gives; only the loop structure differs.

#include "engine/FastMath.h"
#include "engine/Float4.h"
#include "engine/TransientEngine.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
constexpr float dbPerOctave = 6.0206f;
constexpr float levelFloor = 1.0e-9f;         // keeps log2 finite in silence
constexpr float clipThreshold = 0.70794576f;  // -3 dBFS, where the soft clipper starts
constexpr float clipKnee = 0.1833052f;        // knee width: the ceiling is reached at t = 3
constexpr float clipCeiling = 0.89125097f;    // -1 dBFS

using F4 = Float4;
F4 all (float x) { return F4::broadcast (x); }

void fillConstant (float* out, float value, int k)
{
    std::fill (out, out + k, value);
}

// One TPT state-variable filter over k samples: band-pass and low-pass outputs.
void runFocusFilter (SvfState& state, const float* x, float* bp, float* lp, int k, float a1, float a2, float a3)
{
    float s1 = state.s1, s2 = state.s2;
    for (int i = 0; i < k; ++i)
    {
        const float w = x[i] - s2;
        const float b = a1 * s1 + a2 * w;
        const float l = s2 + a2 * s1 + a3 * w;
        s1 = 2.0f * b - s1;
        s2 = 2.0f * l - s2;
        bp[i] = b;
        lp[i] = l;
    }
    state.s1 = s1;
    state.s2 = s2;
}

// Gain values a tone sees sample by sample (it moves by its step after each sample).
void toneRamp (float& value, float step, float* out, int k)
{
    float v = value;
    for (int i = 0; i < k; ++i)
    {
        out[i] = v;
        v += step;
    }
    value = v;
}

// The tone tilt of one part (attack or sustain change) of one channel, in place.
void tilt (OnePoleLowpass& split, float* part, const float* gain, const float* inverse, int k)
{
    float s = split.state;
    const float G = split.G;
    for (int i = 0; i < k; ++i)
    {
        const float x = part[i];
        const float v = (x - s) * G;
        const float lp = v + s;
        s = lp + v;
        part[i] = (x - lp) * gain[i] + lp * inverse[i];
    }
    split.state = s;
}
} // namespace

//==============================================================================
void TransientEngine::processSamples (float* const* io, int nch, int i0, int p0, int k, bool useSidechain)
{
    auto& s = scratch;

    const bool midSide = activeStereoMode == 2 && nch == 2;
    const bool linked = ! midSide && (activeStereoMode == 0 || nch == 1);
    const int detectionChannels = linked ? 1 : nch;
    const bool biteActive = ! bite.isZero();

    // Neutral: nothing to add or remove, so detection is skipped and the envelopes freeze.
    const bool neutral = attack.isZero() && sustain.isZero() && bite.isZero();
    if (wasNeutral && ! neutral)
        bandJustActivated[0] = bandJustActivated[1] = bandJustActivated[2] = true;
    wasNeutral = neutral;

    // Ramps: every one advances once per sample; the values are kept where they are used.
    const bool detecting = ! neutral;
    const bool sidechainLevels = detecting && useSidechain;
    auto ramp = [k] (Ramp& r, float* out, bool needed) {
        if (needed)
            r.fill (out, k);
        else
            r.skip (k);
    };
    ramp (attack, s.attack, detecting);
    ramp (sustain, s.sustain, detecting);
    ramp (bite, s.bite, detecting && biteActive);
    mix.fill (s.mix, k);
    delta.fill (s.delta, k);
    clip.fill (s.clip, k);
    ramp (scBlend, s.scBlend, sidechainLevels);
    ramp (scGain, s.scGain, sidechainLevels);
    ramp (stereoFade, s.fade, detecting);
    autoGainRamp.fill (s.autoGain, k);
    for (int b = 0; b < 3; ++b)
        ramp (bandWeight[b], s.weight[b], detecting);

    // Inputs (mono doubles as a second channel where a pair is summed) and detection signals.
    std::memcpy (s.x[0], io[0] + i0, sizeof (float) * static_cast<size_t> (k));
    std::memcpy (s.x[1], io[nch > 1 ? 1 : 0] + i0, sizeof (float) * static_cast<size_t> (k));
    if (detecting)
    {
        if (midSide)
        {
            for (int i = 0; i < k; i += 4)
            {
                const F4 x0 = F4::load (s.x[0] + i), x1 = F4::load (s.x[1] + i);
                ((x0 + x1) * all (0.5f)).store (s.d[0] + i);
                ((x0 - x1) * all (0.5f)).store (s.d[1] + i);
            }
        }
        else
        {
            std::memcpy (s.d, s.x, sizeof s.d);
        }
    }

    // Tone gains as each sample sees them, then moved on by their per-sample steps.
    toneRamp (attackToneGains.gain, attackToneGains.gainStep, s.attackToneGain, k);
    toneRamp (attackToneGains.inverseGain, attackToneGains.inverseStep, s.attackToneInverse, k);
    toneRamp (sustainToneGains.gain, sustainToneGains.gainStep, s.sustainToneGain, k);
    toneRamp (sustainToneGains.inverseGain, sustainToneGains.inverseStep, s.sustainToneInverse, k);

    if (detecting)
    {
        detectLevels (nch, p0, k, useSidechain, midSide, linked);
        followEnvelopes (detectionChannels, k);
        bandJustActivated[0] = bandJustActivated[1] = bandJustActivated[2] = false;
        computeGains (detectionChannels, k);

        for (int ch = 0; ch < nch; ++ch)
            shapeChannel (ch, linked ? 0 : ch, k, biteActive);

        if (midSide)
        {
            for (int i = 0; i < k; i += 4)
            {
                const F4 e0 = F4::load (s.e[0] + i), e1 = F4::load (s.e[1] + i);
                (e0 + e1).store (s.e[0] + i);
                (e0 - e1).store (s.e[1] + i);
            }
        }
    }
    else
    {
        fillConstant (s.e[0], 0.0f, k);
        fillConstant (s.e[1], 0.0f, k);
    }

    if (! biteActive)
    {
        channels[0].bitePrev = channels[0].biteFollower = 0.0f;
        channels[1].bitePrev = channels[1].biteFollower = 0.0f;
    }

    outputGain.fill (s.output, k);
    {
        float b = bypassMix;
        for (int i = 0; i < k; ++i)
        {
            b = bypassOn ? std::min (1.0f, b + bypassStep) : std::max (0.0f, b - bypassStep);
            s.bypass[i] = b;
        }
        bypassMix = b;
    }

    measureLoudness (nch, k);
    writeOutput (io, nch, i0, k);

    // Remove the drift of the per-sample tone steps.
    for (auto* tone : { &attackToneGains, &sustainToneGains })
    {
        if (tone->active)
        {
            tone->gain = tone->b;
            tone->inverseGain = 1.0f / tone->b;
        }
    }

    updateAutoGain (k);
}

//==============================================================================
// Focus split and the FULL, LOW and HIGH levels of each channel, the sidechain's blended in,
// linked channels joined.
void TransientEngine::detectLevels (int nch, int p0, int k, bool useSidechain, bool midSide, bool linked)
{
    auto& s = scratch;
    const F4 kk = all (svfK);

    for (int ch = 0; ch < nch; ++ch)
    {
        runFocusFilter (channels[ch].mainFilter, s.d[ch], s.bp[ch], s.lp[ch], k, svfA1, svfA2, svfA3);
        for (int i = 0; i < k; i += 4)
        {
            const F4 x = F4::load (s.d[ch] + i), bp = F4::load (s.bp[ch] + i), lp = F4::load (s.lp[ch] + i);
            abs (x).store (s.level[ch][0] + i);
            abs (lp).store (s.level[ch][1] + i);
            abs (x - kk * bp - lp).store (s.level[ch][2] + i);
        }
    }

    if (useSidechain)
    {
        for (int i = 0; i < k; i += 4)
        {
            const F4 g = F4::load (s.scGain + i);
            F4 s0 = g * F4::load (scBufferA + p0 + i);
            F4 s1 = g * F4::load (scBufferB + p0 + i);
            if (nch == 1)
            {
                s0 = (s0 + s1) * all (0.5f);
            }
            else if (midSide)
            {
                const F4 mid = (s0 + s1) * all (0.5f);
                s1 = (s0 - s1) * all (0.5f);
                s0 = mid;
            }
            s0.store (s.sc[0] + i);
            s1.store (s.sc[1] + i);
        }

        for (int ch = 0; ch < nch; ++ch)
        {
            runFocusFilter (channels[ch].scFilter, s.sc[ch], s.scBp[ch], s.scLp[ch], k, svfA1, svfA2, svfA3);
            for (int i = 0; i < k; i += 4)
            {
                const F4 blend = F4::load (s.scBlend + i);
                const F4 x = F4::load (s.sc[ch] + i), bp = F4::load (s.scBp[ch] + i), lp = F4::load (s.scLp[ch] + i);
                const F4 scLevel[3] = { abs (x), abs (lp), abs (x - kk * bp - lp) };
                for (int b = 0; b < 3; ++b)
                {
                    const F4 level = F4::load (s.level[ch][b] + i);
                    (level + (scLevel[b] - level) * blend).store (s.level[ch][b] + i);
                }
            }
        }
    }

    if (linked && nch == 2)
        for (int b = 0; b < 3; ++b)
            for (int i = 0; i < k; i += 4)
                maxOf (F4::load (s.level[0][b] + i), F4::load (s.level[1][b] + i)).store (s.level[0][b] + i);
}

//==============================================================================
// Three envelopes per active band; their log2 distances give the attack and sustain shapes.
void TransientEngine::followEnvelopes (int detectionChannels, int k)
{
    auto& s = scratch;
    const SpeedCoefficients c = speedCoefs;

    for (int ch = 0; ch < detectionChannels; ++ch)
    {
        for (int b = 0; b < 3; ++b)
        {
            auto& be = channels[ch].bands[b];
            if (! bandActive[b])
            {
                // Frozen, but still weighted (by 0) into the gains.
                fillConstant (s.attackShape[ch][b], be.attackShape, k);
                fillConstant (s.sustainShape[ch][b], be.sustainShape, k);
                continue;
            }

            const float* level = s.level[ch][b];
            if (bandJustActivated[b])
                be.restartAt (level[0]);

            float env = be.env, slowAttackEnv = be.slowAttackEnv, slowReleaseEnv = be.slowReleaseEnv;
            int holdLeft = be.holdLeft;
            for (int i = 0; i < k; ++i)
            {
                const float L = level[i];
                if (L > env)
                {
                    env += (L - env) * c.attack;
                    holdLeft = c.holdSamples;
                }
                else if (holdLeft > 0)
                {
                    --holdLeft;
                }
                else
                {
                    env += (L - env) * c.release;
                }

                if (env > slowAttackEnv)
                    slowAttackEnv += (env - slowAttackEnv) * c.slowAttack;
                else
                    slowAttackEnv = env;

                if (env > slowReleaseEnv)
                    slowReleaseEnv = env;
                else
                    slowReleaseEnv += (env - slowReleaseEnv) * c.slowRelease;

                s.env[i] = env;
                s.slowAttackEnv[i] = slowAttackEnv;
                s.slowReleaseEnv[i] = slowReleaseEnv;
            }
            be.env = env;
            be.slowAttackEnv = slowAttackEnv;
            be.slowReleaseEnv = slowReleaseEnv;
            be.holdLeft = holdLeft;

            // Amounts in octaves: how far the envelope stands above (attack) or below (sustain)
            // its slow references, less 0.1 octave, at most 1.
            const F4 floor = all (levelFloor), zero = all (0.0f);
            for (int i = 0; i < k; i += 4)
            {
                const F4 e = F4::load (s.env + i), sa = F4::load (s.slowAttackEnv + i), sr = F4::load (s.slowReleaseEnv + i);
                const F4 le = fastLog2 (e + floor);
                const F4 attackAmount = select (greater (e, sa), le - fastLog2 (sa + floor), zero);
                const F4 sustainAmount = select (greater (sr, e), fastLog2 (sr + floor) - le, zero);
                const F4 at = clampTo (attackAmount - all (0.1f), 0.0f, 1.0f);
                at.store (s.at + i);
                ((all (1.0f) - at) * clampTo (sustainAmount - all (0.1f), 0.0f, 1.0f)).store (s.st + i);
            }

            float attackShape = be.attackShape, sustainShape = be.sustainShape;
            float* attackOut = s.attackShape[ch][b];
            float* sustainOut = s.sustainShape[ch][b];
            for (int i = 0; i < k; ++i)
            {
                const float at = s.at[i], st = s.st[i];
                attackShape += (at - attackShape) * (at > attackShape ? c.shapeRise : c.shapeFall);
                sustainShape += (st - sustainShape) * (sustainShape > st ? c.sustainFall : c.sustainRise);
                attackOut[i] = attackShape;
                sustainOut[i] = sustainShape;
            }
            be.attackShape = attackShape;
            be.sustainShape = sustainShape;
        }
    }
}

//==============================================================================
// Attack and sustain gains of the low and high parts, from the band shapes and weights, in the
// log2 domain; channel 0's largest change goes to the block's meter values.
void TransientEngine::computeGains (int detectionChannels, int k)
{
    auto& s = scratch;
    for (int ch = 0; ch < detectionChannels; ++ch)
    {
        const auto& A = s.attackShape[ch];
        const auto& S = s.sustainShape[ch];
        for (int i = 0; i < k; i += 4)
        {
            const F4 wF = F4::load (s.weight[0] + i), wL = F4::load (s.weight[1] + i), wH = F4::load (s.weight[2] + i);
            const F4 aF = F4::load (A[0] + i), sF = F4::load (S[0] + i);
            const F4 aLow = wL * F4::load (A[1] + i) + wF * aF;
            const F4 aHigh = wH * F4::load (A[2] + i) + wF * aF;
            const F4 sLow = wL * F4::load (S[1] + i) + wF * sF;
            const F4 sHigh = wH * F4::load (S[2] + i) + wF * sF;

            const F4 atk = F4::load (s.attack + i), sus = F4::load (s.sustain + i);
            const F4 eAL = aLow * atk, eAH = aHigh * atk, eSL = sLow * sus, eSH = sHigh * sus;

            const F4 gAL = fastExp2 (eAL);
            const F4 gSL = fastExp2 (eSL);
            // The high-part gain equals the low-part one where the exponents agree.
            const F4 gAH = notEqual (eAH, eAL).none() ? gAL : fastExp2 (eAH);
            const F4 gSH = notEqual (eSH, eSL).none() ? gSL : fastExp2 (eSH);

            aLow.store (s.aLow[ch] + i);
            aHigh.store (s.aHigh[ch] + i);
            gAL.store (s.gAL[ch] + i);
            gAH.store (s.gAH[ch] + i);
            gSL.store (s.gSL[ch] + i);
            gSH.store (s.gSH[ch] + i);

            if (ch == 0)
            {
                const F4 db = all (dbPerOctave);
                (select (greater (abs (eAH), abs (eAL)), eAH, eAL) * db).store (s.attackDb + i);
                (select (greater (abs (eSH), abs (eSL)), eSH, eSL) * db).store (s.sustainDb + i);
            }
        }
    }

    float maxAttack = blockMaxAttack, maxSustain = blockMaxSustain;
    for (int i = 0; i < k; ++i)
    {
        if (std::abs (s.attackDb[i]) > std::abs (maxAttack))
            maxAttack = s.attackDb[i];
        if (std::abs (s.sustainDb[i]) > std::abs (maxSustain))
            maxSustain = s.sustainDb[i];
    }
    blockMaxAttack = maxAttack;
    blockMaxSustain = maxSustain;
}

//==============================================================================
// The effect signal of one channel: the attack change (with bite), the sustain change, each
// tone-tilted, times the stereo fade. g is the channel whose gains apply.
void TransientEngine::shapeChannel (int ch, int g, int k, bool biteActive)
{
    auto& s = scratch;
    auto& cs = channels[ch];
    const F4 one = all (1.0f);

    for (int i = 0; i < k; i += 4)
    {
        const F4 lowPart = F4::load (s.lp[ch] + i);
        const F4 highPart = F4::load (s.d[ch] + i) - lowPart;  // the parts add up to d exactly
        const F4 gAL = F4::load (s.gAL[g] + i), gAH = F4::load (s.gAH[g] + i);
        const F4 lowShaped = lowPart * gAL;
        const F4 highShaped = highPart * gAH;
        ((gAL - one) * lowPart + (gAH - one) * highPart).store (s.atk + i);
        // The sustain gains act on the attack-shaped parts.
        ((F4::load (s.gSL[g] + i) - one) * lowShaped + (F4::load (s.gSH[g] + i) - one) * highShaped).store (s.sus + i);
        if (biteActive)
            (highShaped * F4::load (s.aHigh[g] + i) + lowShaped * F4::load (s.aLow[g] + i)).store (s.y + i);
    }

    if (biteActive)
    {
        // Saturation of the transient portion y only: the anti-aliased (first-order
        // antiderivative) form of x / sqrt(1 + x^2), minus its linear part.
        float f = cs.biteFollower;
        float previous = cs.bitePrev;
        for (int i = 0; i < k; ++i)
        {
            f = std::max (f - f * biteFollowerCoef, std::abs (s.y[i]));
            s.follower[i] = f;
            s.yPrev[i] = previous;
            previous = s.y[i];
        }
        cs.biteFollower = f;
        cs.bitePrev = previous;

        for (int i = 0; i < k; i += 4)
        {
            const F4 y = F4::load (s.y + i), p0 = F4::load (s.yPrev + i);
            const F4 drive = (F4::load (s.bite + i) * all (1.5f) + one) / maxOf (all (1.0e-5f), F4::load (s.follower + i));
            const F4 u = y * drive;
            const F4 p = p0 * drive;
            (((u + p) / (sqrt (u * u + one) + sqrt (p * p + one))) / drive - (y + p0) * all (0.5f)).store (s.sat + i);
        }

        float dc = cs.dcBlock.state;
        const float G = cs.dcBlock.G;
        for (int i = 0; i < k; ++i)
        {
            const float v = (s.sat[i] - dc) * G;
            const float lp = v + dc;
            dc = lp + v;
            s.dcLow[i] = lp;
        }
        cs.dcBlock.state = dc;

        for (int i = 0; i < k; i += 4)
            (F4::load (s.atk + i) + (F4::load (s.sat + i) - F4::load (s.dcLow + i)) * F4::load (s.bite + i)).store (s.atk + i);
    }

    // Tone tilts colour only the change, never the dry signal.
    if (attackToneGains.active)
        tilt (cs.attackTone, s.atk, s.attackToneGain, s.attackToneInverse, k);
    if (sustainToneGains.active)
        tilt (cs.sustainTone, s.sus, s.sustainToneGain, s.sustainToneInverse, k);

    for (int i = 0; i < k; i += 4)
        ((F4::load (s.atk + i) + F4::load (s.sus + i)) * F4::load (s.fade + i)).store (s.e[ch] + i);
}

//==============================================================================
// K-weighted power of the input and of the processed signal before auto gain, delta and
// output gain (the loudness match).
void TransientEngine::measureLoudness (int nch, int k)
{
    auto& s = scratch;
    for (int i = 0; i < k; i += 4)
    {
        const F4 m = F4::load (s.mix + i);
        const F4 x0 = F4::load (s.x[0] + i), x1 = F4::load (s.x[1] + i);
        const F4 md0 = m * F4::load (s.e[0] + i);
        if (nch > 1)
        {
            (x0 + x1).store (s.inSum + i);
            ((x0 + md0) + (x1 + m * F4::load (s.e[1] + i))).store (s.outSum + i);
        }
        else
        {
            x0.store (s.inSum + i);
            (x0 + md0).store (s.outSum + i);
        }
    }

    // With nothing added, both filters often see the same samples from the same state: then
    // one pass serves both (bit-for-bit the same result).
    const bool same = std::memcmp (s.inSum, s.outSum, sizeof (float) * static_cast<size_t> (k)) == 0
                      && std::memcmp (&inFilter, &outFilter, sizeof (KWeighting)) == 0
                      && std::memcmp (&sumIn, &sumOut, sizeof (double)) == 0;

    KWeighting in = inFilter, out = outFilter;
    double sIn = sumIn, sOut = sumOut;
    if (same)
    {
        for (int i = 0; i < k; ++i)
        {
            const double y = in.process (static_cast<double> (s.inSum[i]));
            sIn += y * y;
        }
        out = in;
        sOut = sIn;
    }
    else
    {
        for (int i = 0; i < k; ++i)
        {
            const double yi = in.process (static_cast<double> (s.inSum[i]));
            const double yo = out.process (static_cast<double> (s.outSum[i]));
            sIn += yi * yi;
            sOut += yo * yo;
        }
    }
    inFilter = in;
    outFilter = out;
    sumIn = sIn;
    sumOut = sOut;
}

//==============================================================================
// Mix, auto gain, delta, output gain, the clipper with its inter-sample check, and the bypass
// cross-fade, written in place.
void TransientEngine::writeOutput (float* const* io, int nch, int i0, int k)
{
    auto& s = scratch;
    for (int ch = 0; ch < nch; ++ch)
    {
        auto& cs = channels[ch];
        for (int i = 0; i < k; i += 4)
        {
            const F4 x = F4::load (s.x[ch] + i);
            const F4 md = F4::load (s.mix + i) * F4::load (s.e[ch] + i);
            const F4 delta4 = F4::load (s.delta + i);
            const F4 wet = ((md + x) * F4::load (s.autoGain + i) * (all (1.0f) - delta4) + md * delta4) * F4::load (s.output + i);
            wet.store (s.wet + i);

            // Soft clip above -3 dBFS, reaching -1 dBFS at the end of the knee (t = 3).
            const F4 a = abs (wet);
            const F4 t = (a - all (clipThreshold)) / all (clipKnee);
            const F4 t2 = t * t;
            const F4 shape = select (greaterEqual (t, all (3.0f)), all (1.0f),
                                     (t2 + all (27.0f)) * t / (all (9.0f) * t2 + all (27.0f)));
            select (greater (a, all (clipThreshold)), copysign (shape * all (clipKnee) + all (clipThreshold), wet), wet)
                .store (s.soft + i);
        }

        float prev1 = cs.outPrev1, prev2 = cs.outPrev2;
        for (int i = 0; i < k; ++i)
        {
            const float wet = s.wet[i];
            const float amount = s.clip[i];
            float out = wet;
            if (amount > 0.0f)
            {
                float y = s.soft[i];

                // Inter-sample check: the parabola through the last two outputs and y, half-way
                // between the last output and y, must stay below the ceiling.
                const float base = 0.75f * prev1 - 0.125f * prev2;
                const float est = base + 0.375f * y;
                if (std::abs (est) > clipCeiling)
                {
                    const float yl = std::clamp ((std::copysign (clipCeiling, est) - base) / 0.375f, -clipCeiling, clipCeiling);
                    if (std::abs (y) > std::abs (yl))
                        y = yl;
                }

                // Fully on, take y itself: wet + (y - wet) rounds past the ceiling for loud wet.
                out = amount >= 1.0f ? y : wet + (y - wet) * amount;
            }
            prev2 = prev1;
            prev1 = out;
            s.out[i] = out;
        }
        cs.outPrev1 = prev1;
        cs.outPrev2 = prev2;

        for (int i = 0; i < k; i += 4)
        {
            const F4 b = F4::load (s.bypass + i);
            (F4::load (s.x[ch] + i) * b + (all (1.0f) - b) * F4::load (s.out + i)).store (s.out + i);
        }
        std::memcpy (io[ch] + i0, s.out, sizeof (float) * static_cast<size_t> (k));
    }
}
