#pragma once

#include "engine/AutoSetAnalyser.h"
#include "engine/ChannelState.h"
#include "engine/EngineParams.h"
#include "engine/KWeighting.h"
#include "engine/Ramp.h"
#include "engine/SpeedCoefficients.h"

#include <atomic>

/** The transient shaper's DSP: detects attack and sustain in up to two channels, shapes them
    with gains computed in the log2 domain, and adds bite, tone, mix, auto gain, output gain,
    the clipper and the bypass cross-fade. A plain object: it allocates nothing and takes no
    lock after construction, and runs without a host.

    Host blocks are cut into chunks of at most 256 samples and control sub-blocks of at most
    32; every parameter reaches the signal through a 20 ms linear ramp. */
class TransientEngine
{
public:
    static constexpr int maxChunk = 256;
    static constexpr int controlBlock = 32;

    TransientEngine();

    /** Resets all signal state for a sample rate (48000 when not above 0) and snaps every
        ramp to the parameters. Called while no block runs. */
    void prepare (double sampleRate, const EngineParams& params);

    /** Processes one host block in place. Only the first two main and sidechain channels are
        used; the sidechain may be null. */
    void process (float* const* mainChannels, int numChannels, const float* const* sidechainChannels, int numSidechainChannels,
                  int numSamples, const EngineParams& params);

    /** Largest-magnitude attack and sustain gain change (dB) since the panel last took them:
        the panel exchanges them with 0. */
    std::atomic<float> attackMeter { 0.0f };
    std::atomic<float> sustainMeter { 0.0f };

    /** Auto Set results, from the audio thread (the only writer of ringWrite) to the
        processor's timer (the only writer of ringRead). A slot is written before ringWrite
        publishes it (release) and read before ringRead frees it (release); indices count on
        and are taken modulo 4. */
    static constexpr int ringSize = 4;
    AutoSetResult resultRing[ringSize];
    std::atomic<int> ringWrite { 0 };
    std::atomic<int> ringRead { 0 };

private:
    friend struct TransientEngineProbe;  // tests read the state through this

    /** A tone tilt's gain pair (above and below 1 kHz), moved linearly across a sub-block. */
    struct ToneGains
    {
        float gain = 1.0f;
        float inverseGain = 1.0f;
        float gainStep = 0.0f;
        float inverseStep = 0.0f;
        bool active = false;
        float b = 1.0f;  // 10^(9 x smoothed / 20), kept with the value it was made from
        float bSmoothed = 0.0f;
    };

    /** One control sub-block's per-sample values. The kernel runs each recursive step (filters,
        envelopes, followers) sample by sample and everything else four samples at a time, so
        it keeps its intermediate values here. Zeroed once: lanes past the sub-block's end hold
        old but defined values, which are computed and thrown away. */
    struct alignas (16) KernelScratch
    {
        static constexpr int n = controlBlock;
        float attack[n], sustain[n], bite[n], mix[n], delta[n], clip[n];  // ramps, per sample
        float scBlend[n], scGain[n], fade[n], autoGain[n], output[n], bypass[n];
        float weight[3][n];
        float attackToneGain[n], attackToneInverse[n], sustainToneGain[n], sustainToneInverse[n];
        float x[2][n], d[2][n];    // input, detection signal
        float bp[2][n], lp[2][n];  // focus split of d
        float sc[2][n], scBp[2][n], scLp[2][n];
        float level[2][3][n];  // FULL, LOW, HIGH levels
        float attackShape[2][3][n], sustainShape[2][3][n];
        float env[n], slowAttackEnv[n], slowReleaseEnv[n], at[n], st[n];
        float aLow[2][n], aHigh[2][n], gAL[2][n], gAH[2][n], gSL[2][n], gSH[2][n];
        float attackDb[n], sustainDb[n];
        float y[2][n + 4];  // bite input, from index 1; index 0 holds the one before
        float follower[2][n], sat[2][n], dcLow[2][n], atk[2][n], sus[2][n];
        float e[2][n];  // effect signal
        float inSum[n], outSum[n];
        float wet[2][n], soft[2][n], out[2][n];
        float zero[n], spare[n];  // stand-ins for a missing channel: always 0; written, never read
    };

    void setParams (const EngineParams& params);
    void updateControl (int k);
    void updateFocusFilter();
    void smoothTone (float& smoothed, float target, ToneGains& tone, int k);
    void processSamples (float* const* channels, int numChannels, int i0, int p0, int k, bool useSidechain);
    void detectLevels (int numChannels, int p0, int k, bool useSidechain, bool midSide, bool linked);
    void followEnvelopes (int detectionChannels, int k);
    void computeGains (int detectionChannels, int k);
    void shapeChannels (int numChannels, bool linked, int k, bool biteActive);
    void sumLoudnessInputs (int numChannels, int k);
    void writeOutput (float* const* channels, int numChannels, int i0, int k);
    void updateAutoGain (int k);
    void flushDenormals();
    void mendNonFiniteState();
    void listen (const float* const* mainChannels, int numChannels, int offset, int numSamples);
    float toneGainFor (float smoothed, ToneGains& tone);

    double sampleRate = 48000.0;
    int rampLength = 960;
    int stereoFadeLength = 144;
    int outputRampLength = 960;

    Ramp outputGain;
    bool bypassOn = false;
    float bypassMix = 0.0f;
    float bypassStep = 1.0f / 960.0f;

    Ramp attack, sustain;  // octaves of gain
    Ramp bite, mix;
    Ramp delta, clip;
    Ramp scBlend, scGain;
    Ramp stereoFade;
    Ramp autoGainRamp;
    Ramp bandWeight[3];  // FULL, LOW, HIGH

    int speed = 1, activeSpeed = 1;
    int band = 0;
    int stereoMode = 0, activeStereoMode = 0;

    float focusTarget = 700.0f, focusCurrent = 700.0f;
    float glideCoef = 1.0f;
    float svfA1 = 0.0f, svfA2 = 0.0f, svfA3 = 0.0f;
    float svfK = 1.4142135f;

    float attackToneTarget = 0.0f, attackToneSmoothed = 0.0f;
    float sustainToneTarget = 0.0f, sustainToneSmoothed = 0.0f;
    ToneGains attackToneGains, sustainToneGains;

    SpeedCoefficients speedCoefs;
    bool bandActive[3] = { true, false, false };
    bool bandJustActivated[3] = { false, false, false };
    bool wasNeutral = true;

    ChannelState channels[2];
    float biteFollowerCoef = 0.0f;

    // Loudness match (auto gain): K-weighted powers of the input and of the processed signal.
    KWeighting inFilter, outFilter;
    double sumIn = 0.0, sumOut = 0.0;
    double avgIn = 0.0, avgOut = 0.0;
    float gainCorrectionDb = 0.0f;
    float avgCoef = 0.0f;
    float smoothCoef = 0.0f;
    double gate = 1.0e-6;
    bool autoGainOn = true;

    alignas (16) float scBufferA[maxChunk] {};
    alignas (16) float scBufferB[maxChunk] {};
    float analysisBuffer[maxChunk] {};  // the chunk's mono input, for Auto Set
    AutoSetAnalyser analyser;
    bool listening = false;  // Auto Set armed ("autoSet" on)
    bool done = false;       // a result was produced since arming
    KernelScratch scratch {};

    float blockMaxAttack = 0.0f, blockMaxSustain = 0.0f;
};
