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

// Sets the lanes of k samples (rounded up to whole Float4s) to one value.
void fillConstant (float* out, float value, int k)
{
    const F4 v = all (value);
    for (int i = 0; i < k; i += 4)
        v.store (out + i);
}

// The values a ramp gives sample by sample over k samples (it advances once per sample).
void fillRamp (Ramp& r, float* out, int k)
{
    if (r.isMoving())
        r.fill (out, k);
    else
        fillConstant (out, r.current, k);
}

// The largest magnitude among k values (a NaN counts as nothing).
float peakOf (const float* v, int k)
{
    F4 m = all (0.0f);
    const int whole = k & ~3;  // (lanes past k hold old values: leave them out)
    for (int i = 0; i < whole; i += 4)
        m = maxOf (m, abs (F4::load (v + i)));
    alignas (16) float lanes[4];
    m.store (lanes);
    float top = std::max (std::max (lanes[0], lanes[1]), std::max (lanes[2], lanes[3]));
    for (int i = whole; i < k; ++i)
        top = std::max (top, std::abs (v[i]));
    return top;
}

// Updates a running maximum the way a sample-by-sample "when |v| > |max|, max = v" does: it
// ends on the first value of the largest magnitude, if that beats the old maximum.
void updateLargest (float& largest, const float* v, int k)
{
    F4 m = all (std::abs (largest));
    const int whole = k & ~3;  // (lanes past k hold old values: leave them out)
    for (int i = 0; i < whole; i += 4)
        m = maxOf (m, abs (F4::load (v + i)));  // (a NaN never wins, as in the comparison)
    alignas (16) float lanes[4];
    m.store (lanes);
    float top = std::max (std::max (lanes[0], lanes[1]), std::max (lanes[2], lanes[3]));
    for (int i = whole; i < k; ++i)
        top = std::max (top, std::abs (v[i]));
    if (top > std::abs (largest))
    {
        for (int i = 0; i < k; ++i)
        {
            if (std::abs (v[i]) == top)
            {
                largest = v[i];
                return;
            }
        }
    }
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

// Up to four such filters with the same coefficients, side by side in the lanes.
struct FilterLane
{
    SvfState* state;
    const float* x;
    float* bp;
    float* lp;
};

void runFocusFilters (FilterLane* lanes, int count, int k, float a1, float a2, float a3, bool keepBandPass)
{
    if (count == 1)
    {
        runFocusFilter (*lanes[0].state, lanes[0].x, lanes[0].bp, lanes[0].lp, k, a1, a2, a3);
        return;
    }

    const auto& l0 = lanes[0];
    const auto& l1 = lanes[1];
    const auto& l2 = lanes[count > 2 ? 2 : 0];  // (lanes 2 and 3 unused with two filters)
    const auto& l3 = lanes[count > 3 ? 3 : (count > 2 ? 2 : 0)];
    alignas (16) float s1v[4] = { l0.state->s1, l1.state->s1, l2.state->s1, l3.state->s1 };
    alignas (16) float s2v[4] = { l0.state->s2, l1.state->s2, l2.state->s2, l3.state->s2 };
    F4 s1 = F4::load (s1v), s2 = F4::load (s2v);
    const F4 A1 = all (a1), A2 = all (a2), A3 = all (a3), two = all (2.0f);

    if (count == 2)
    {
        for (int i = 0; i < k; ++i)
        {
            const F4 x = gather (l0.x, l1.x, i);
            const F4 w = x - s2;
            const F4 b = A1 * s1 + A2 * w;
            const F4 l = s2 + A2 * s1 + A3 * w;
            s1 = two * b - s1;
            s2 = two * l - s2;
            if (keepBandPass)
                scatter (b, l0.bp, l1.bp, i);
            scatter (l, l0.lp, l1.lp, i);
        }
    }
    else
    {
        for (int i = 0; i < k; ++i)
        {
            const F4 x = gather (l0.x, l1.x, l2.x, l3.x, i);
            const F4 w = x - s2;
            const F4 b = A1 * s1 + A2 * w;
            const F4 l = s2 + A2 * s1 + A3 * w;
            s1 = two * b - s1;
            s2 = two * l - s2;
            if (keepBandPass)
                scatter (b, l0.bp, l1.bp, l2.bp, l3.bp, i);
            scatter (l, l0.lp, l1.lp, l2.lp, l3.lp, i);
        }
    }

    s1.store (s1v);
    s2.store (s2v);
    for (int j = 0; j < count; ++j)
    {
        lanes[j].state->s1 = s1v[j];
        lanes[j].state->s2 = s2v[j];
    }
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

}  // namespace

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
    auto ramp = [k] (Ramp& r, float* out, bool needed)
    {
        if (needed)
            fillRamp (r, out, k);
        else
            r.skip (k);
    };
    ramp (attack, s.attack, detecting);
    ramp (sustain, s.sustain, detecting);
    ramp (bite, s.bite, detecting && biteActive);
    fillRamp (mix, s.mix, k);
    fillRamp (delta, s.delta, k);
    fillRamp (clip, s.clip, k);
    ramp (scBlend, s.scBlend, sidechainLevels);
    ramp (scGain, s.scGain, sidechainLevels);
    ramp (stereoFade, s.fade, detecting);
    fillRamp (autoGainRamp, s.autoGain, k);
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

    // Tone gains as each sample sees them, then moved on by their per-sample steps (an inactive
    // tone has no steps and is not used).
    if (attackToneGains.active)
    {
        toneRamp (attackToneGains.gain, attackToneGains.gainStep, s.attackToneGain, k);
        toneRamp (attackToneGains.inverseGain, attackToneGains.inverseStep, s.attackToneInverse, k);
    }
    if (sustainToneGains.active)
    {
        toneRamp (sustainToneGains.gain, sustainToneGains.gainStep, s.sustainToneGain, k);
        toneRamp (sustainToneGains.inverseGain, sustainToneGains.inverseStep, s.sustainToneInverse, k);
    }

    if (detecting)
    {
        detectLevels (nch, p0, k, useSidechain, midSide, linked);
        followEnvelopes (detectionChannels, k);
        bandJustActivated[0] = bandJustActivated[1] = bandJustActivated[2] = false;
        computeGains (detectionChannels, k);

        shapeChannels (nch, linked, k, biteActive);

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

    fillRamp (outputGain, s.output, k);
    if (bypassMix == (bypassOn ? 1.0f : 0.0f))
    {
        fillConstant (s.bypass, bypassMix, k);  // at rest, where the cap holds it
    }
    else
    {
        float b = bypassMix;
        for (int i = 0; i < k; ++i)
        {
            b = bypassOn ? std::min (1.0f, b + bypassStep) : std::max (0.0f, b - bypassStep);
            s.bypass[i] = b;
        }
        bypassMix = b;
    }

    sumLoudnessInputs (nch, k);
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
    }

    // The focus split of every detection and sidechain channel, side by side.
    FilterLane lanes[4];
    int count = 0;
    for (int ch = 0; ch < nch; ++ch)
        lanes[count++] = { &channels[ch].mainFilter, s.d[ch], s.bp[ch], s.lp[ch] };
    if (useSidechain)
        for (int ch = 0; ch < nch; ++ch)
            lanes[count++] = { &channels[ch].scFilter, s.sc[ch], s.scBp[ch], s.scLp[ch] };
    runFocusFilters (lanes, count, k, svfA1, svfA2, svfA3, bandActive[2]);  // the HIGH level needs the band-pass

    // Levels are only needed for the active bands.
    for (int ch = 0; ch < nch; ++ch)
    {
        for (int i = 0; i < k; i += 4)
        {
            const F4 x = F4::load (s.d[ch] + i), bp = F4::load (s.bp[ch] + i), lp = F4::load (s.lp[ch] + i);
            F4 level[3] = { abs (x), abs (lp), abs (x - kk * bp - lp) };
            if (useSidechain)
            {
                const F4 blend = F4::load (s.scBlend + i);
                const F4 sx = F4::load (s.sc[ch] + i), sbp = F4::load (s.scBp[ch] + i), slp = F4::load (s.scLp[ch] + i);
                const F4 scLevel[3] = { abs (sx), abs (slp), abs (sx - kk * sbp - slp) };
                for (int b = 0; b < 3; ++b)
                    level[b] = level[b] + (scLevel[b] - level[b]) * blend;
            }
            for (int b = 0; b < 3; ++b)
                if (bandActive[b])
                    level[b].store (s.level[ch][b] + i);
        }
    }

    if (linked && nch == 2)
        for (int b = 0; b < 3; ++b)
            if (bandActive[b])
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
                // (A log2 whose result no lane selects is not computed: the same values.)
                const F4 le = fastLog2 (e + floor);
                const Mask4 rising = greater (e, sa), falling = greater (sr, e);
                const F4 attackAmount = rising.none() ? zero : select (rising, le - fastLog2 (sa + floor), zero);
                const F4 sustainAmount = falling.none() ? zero : select (falling, fastLog2 (sr + floor) - le, zero);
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

    updateLargest (blockMaxAttack, s.attackDb, k);
    updateLargest (blockMaxSustain, s.sustainDb, k);
}

//==============================================================================
// The effect signal of each channel: the attack change (with bite), the sustain change, each
// tone-tilted, times the stereo fade. Linked channels both take channel 0's gains. The
// recursive parts run with the two channels side by side.
void TransientEngine::shapeChannels (int nch, bool linked, int k, bool biteActive)
{
    auto& s = scratch;
    const F4 one = all (1.0f);
    float* const spare = s.spare;
    const int other = nch > 1 ? 1 : 0;  // a mono engine pairs its channel with a stand-in

    for (int ch = 0; ch < nch; ++ch)
    {
        const int g = linked ? 0 : ch;
        float* y = s.y[ch] + 1;
        for (int i = 0; i < k; i += 4)
        {
            const F4 lowPart = F4::load (s.lp[ch] + i);
            const F4 highPart = F4::load (s.d[ch] + i) - lowPart;  // the parts add up to d exactly
            const F4 gAL = F4::load (s.gAL[g] + i), gAH = F4::load (s.gAH[g] + i);
            const F4 lowShaped = lowPart * gAL;
            const F4 highShaped = highPart * gAH;
            ((gAL - one) * lowPart + (gAH - one) * highPart).store (s.atk[ch] + i);
            // The sustain gains act on the attack-shaped parts.
            ((F4::load (s.gSL[g] + i) - one) * lowShaped + (F4::load (s.gSH[g] + i) - one) * highShaped).store (s.sus[ch] + i);
            if (biteActive)
                (highShaped * F4::load (s.aHigh[g] + i) + lowShaped * F4::load (s.aLow[g] + i)).storeUnaligned (y + i);
        }
    }

    if (biteActive)
    {
        // Saturation of the transient portion y only: the anti-aliased (first-order
        // antiderivative) form of x / sqrt(1 + x^2), minus its linear part. y[ch][0] is the
        // sample before this sub-block's first.
        s.y[0][0] = channels[0].bitePrev;
        s.y[1][0] = channels[other].bitePrev;
        const float* yB = nch > 1 ? s.y[1] + 1 : s.zero;
        alignas (16) float state[2] = { channels[0].biteFollower, channels[other].biteFollower };
        F4 f = gather (state, state + 1, 0);
        const F4 coef = all (biteFollowerCoef);
        float* followerB = nch > 1 ? s.follower[1] : spare;
        for (int i = 0; i < k; ++i)
        {
            f = maxOf (f - f * coef, abs (gather (s.y[0] + 1, yB, i)));
            scatter (f, s.follower[0], followerB, i);
        }
        scatter (f, state, state + 1, 0);
        for (int ch = 0; ch < nch; ++ch)
        {
            channels[ch].biteFollower = state[ch];
            channels[ch].bitePrev = s.y[ch][k];
        }

        for (int ch = 0; ch < nch; ++ch)
        {
            for (int i = 0; i < k; i += 4)
            {
                const F4 y = F4::loadUnaligned (s.y[ch] + 1 + i), p0 = F4::loadUnaligned (s.y[ch] + i);
                const F4 drive =
                    (F4::load (s.bite + i) * all (1.5f) + one) / maxOf (all (1.0e-5f), F4::load (s.follower[ch] + i));
                const F4 u = y * drive;
                const F4 p = p0 * drive;
                (((u + p) / (sqrt (u * u + one) + sqrt (p * p + one))) / drive - (y + p0) * all (0.5f)).store (s.sat[ch] + i);
            }
        }

        // The 10 Hz DC blocker, then the saturation is added to the attack change.
        alignas (16) float dc[2] = { channels[0].dcBlock.state, channels[other].dcBlock.state };
        F4 z = gather (dc, dc + 1, 0);
        const F4 G = all (channels[0].dcBlock.G);
        const float* satB = nch > 1 ? s.sat[1] : s.zero;
        float* dcLowB = nch > 1 ? s.dcLow[1] : spare;
        for (int i = 0; i < k; ++i)
        {
            const F4 x = gather (s.sat[0], satB, i);
            const F4 v = (x - z) * G;
            const F4 lp = v + z;
            z = lp + v;
            scatter (lp, s.dcLow[0], dcLowB, i);
        }
        scatter (z, dc, dc + 1, 0);
        channels[0].dcBlock.state = dc[0];
        if (nch > 1)
            channels[1].dcBlock.state = dc[1];

        for (int ch = 0; ch < nch; ++ch)
            for (int i = 0; i < k; i += 4)
                (F4::load (s.atk[ch] + i) + (F4::load (s.sat[ch] + i) - F4::load (s.dcLow[ch] + i)) * F4::load (s.bite + i))
                    .store (s.atk[ch] + i);
    }

    // Tone tilts colour only the change, never the dry signal.
    auto tilt =
        [&] (float (&part)[2][KernelScratch::n], OnePoleLowpass ChannelState::*split, const float* gain, const float* inverse)
    {
        alignas (16) float state[2] = { (channels[0].*split).state, (channels[other].*split).state };
        F4 z = gather (state, state + 1, 0);
        const F4 G = all ((channels[0].*split).G);
        const auto [partB, outB] = std::pair { nch > 1 ? part[1] : s.zero, nch > 1 ? part[1] : spare };
        for (int i = 0; i < k; ++i)
        {
            const F4 x = gather (part[0], partB, i);
            const F4 v = (x - z) * G;
            const F4 lp = v + z;
            z = lp + v;
            scatter ((x - lp) * all (gain[i]) + lp * all (inverse[i]), part[0], outB, i);
        }
        scatter (z, state, state + 1, 0);
        (channels[0].*split).state = state[0];
        if (nch > 1)
            (channels[1].*split).state = state[1];
    };
    if (attackToneGains.active)
        tilt (s.atk, &ChannelState::attackTone, s.attackToneGain, s.attackToneInverse);
    if (sustainToneGains.active)
        tilt (s.sus, &ChannelState::sustainTone, s.sustainToneGain, s.sustainToneInverse);

    for (int ch = 0; ch < nch; ++ch)
        for (int i = 0; i < k; i += 4)
            ((F4::load (s.atk[ch] + i) + F4::load (s.sus[ch] + i)) * F4::load (s.fade + i)).store (s.e[ch] + i);
}

//==============================================================================
// The signals whose K-weighted power the loudness match compares: the input and the processed
// signal before auto gain, delta and output gain, each summed over the channels. (Their
// filters run in writeOutput.)
void TransientEngine::sumLoudnessInputs (int nch, int k)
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
}

//==============================================================================
// Mix, auto gain, delta, output gain, the clipper with its inter-sample check, and the bypass
// cross-fade, written in place.
void TransientEngine::writeOutput (float* const* io, int nch, int i0, int k)
{
    auto& s = scratch;
    for (int ch = 0; ch < nch; ++ch)
    {
        for (int i = 0; i < k; i += 4)
        {
            const F4 x = F4::load (s.x[ch] + i);
            const F4 md = F4::load (s.mix + i) * F4::load (s.e[ch] + i);
            const F4 delta4 = F4::load (s.delta + i);
            const F4 wet = ((md + x) * F4::load (s.autoGain + i) * (all (1.0f) - delta4) + md * delta4) * F4::load (s.output + i);
            wet.store (s.wet[ch] + i);

            // Soft clip above -3 dBFS, reaching -1 dBFS at the end of the knee (t = 3). Below
            // the threshold (most of the time) y is wet itself.
            const F4 a = abs (wet);
            const Mask4 above = greater (a, all (clipThreshold));
            if (above.none())
            {
                wet.store (s.soft[ch] + i);
                continue;
            }
            const F4 t = (a - all (clipThreshold)) / all (clipKnee);
            const F4 t2 = t * t;
            const F4 shape =
                select (greaterEqual (t, all (3.0f)), all (1.0f), (t2 + all (27.0f)) * t / (all (9.0f) * t2 + all (27.0f)));
            select (above, copysign (shape * all (clipKnee) + all (clipThreshold), wet), wet).store (s.soft[ch] + i);
        }
    }

    // The clipper looks back two output samples: the channels run side by side.
    const int other = nch > 1 ? 1 : 0;
    alignas (16) float history[4] = { channels[0].outPrev1, channels[other].outPrev1, channels[0].outPrev2,
                                      channels[other].outPrev2 };
    F4 prev1 = gather (history, history + 1, 0), prev2 = gather (history + 2, history + 3, 0);
    const float* wetB = nch > 1 ? s.wet[1] : s.zero;
    const float* softB = nch > 1 ? s.soft[1] : s.zero;
    float* outB = nch > 1 ? s.out[1] : s.spare;
    const F4 ceiling = all (clipCeiling);
    auto clipped = [&] (int i)
    {
        F4 y = gather (s.soft[0], softB, i);

        // Inter-sample check: the parabola through the last two outputs and y, half-way
        // between the last output and y, must stay below the ceiling.
        const F4 base = all (0.75f) * prev1 - all (0.125f) * prev2;
        const F4 est = base + all (0.375f) * y;
        const Mask4 over = greater (abs (est), ceiling);
        if (! over.none())
        {
            const F4 yl = clampTo ((copysign (ceiling, est) - base) / all (0.375f), -clipCeiling, clipCeiling);
            y = select (both (over, greater (abs (y), abs (yl))), yl, y);
        }
        return y;
    };

    // The loudness filters run in the same loop: their recursion and the clipper's overlap.
    KWeightingPair loudness (inFilter, outFilter, sumIn, sumOut);
    const bool fullyOn = s.clip[0] >= 1.0f && s.clip[k - 1] >= 1.0f;  // (a ramp is monotonic within a sub-block)

    // With y and the last two outputs all within 0.7, the estimate stays within 0.875, below
    // the ceiling: then every output is y itself.
    const bool quiet = fullyOn && peakOf (s.soft[0], k) <= 0.7f && peakOf (softB, k) <= 0.7f && std::abs (history[0]) <= 0.7f
                       && std::abs (history[1]) <= 0.7f && std::abs (history[2]) <= 0.7f && std::abs (history[3]) <= 0.7f;
    if (quiet)
    {
        for (int i = 0; i < k; ++i)
            loudness.step (s.inSum[i], s.outSum[i]);
        std::memcpy (s.out[0], s.soft[0], sizeof (float) * static_cast<size_t> (k));
        std::memcpy (outB, softB, sizeof (float) * static_cast<size_t> (k));
        prev2 = k > 1 ? gather (s.soft[0], softB, k - 2) : prev1;
        prev1 = gather (s.soft[0], softB, k - 1);
    }
    else if (fullyOn)
    {
        // Fully on, take y itself: wet + (y - wet) rounds past the ceiling for loud wet.
        for (int i = 0; i < k; ++i)
        {
            loudness.step (s.inSum[i], s.outSum[i]);
            const F4 out = clipped (i);
            prev2 = prev1;
            prev1 = out;
            scatter (out, s.out[0], outB, i);
        }
    }
    else
    {
        for (int i = 0; i < k; ++i)
        {
            loudness.step (s.inSum[i], s.outSum[i]);
            const F4 wet = gather (s.wet[0], wetB, i);
            const float amount = s.clip[i];
            F4 out = wet;
            if (amount > 0.0f)
                out = amount >= 1.0f ? clipped (i) : wet + (clipped (i) - wet) * all (amount);
            prev2 = prev1;
            prev1 = out;
            scatter (out, s.out[0], outB, i);
        }
    }
    loudness.finish();
    scatter (prev1, history, history + 1, 0);
    scatter (prev2, history + 2, history + 3, 0);
    channels[0].outPrev1 = history[0];
    channels[0].outPrev2 = history[2];
    if (nch > 1)
    {
        channels[1].outPrev1 = history[1];
        channels[1].outPrev2 = history[3];
    }

    for (int ch = 0; ch < nch; ++ch)
    {
        for (int i = 0; i < k; i += 4)
        {
            const F4 b = F4::load (s.bypass + i);
            (F4::load (s.x[ch] + i) * b + (all (1.0f) - b) * F4::load (s.out[ch] + i)).store (s.out[ch] + i);
        }
        std::memcpy (io[ch] + i0, s.out[ch], sizeof (float) * static_cast<size_t> (k));
    }
}
