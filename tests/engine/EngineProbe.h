/*
 * Gives tests read access to the engine's private fields through a held reference: each getter
 * returns a field by value or by const reference, so the probe cannot change the engine. It also
 * declares a reference process and kernel that run the engine one sample at a time, so other tests
 * can compare the fast path against them. The probe holds only a reference, so the engine must
 * outlive it.
 */
#pragma once

#include "engine/TransientEngine.h"

/** Read access to the engine's private state for tests (the engine names it its friend). */
struct TransientEngineProbe
{
    const TransientEngine& e;

    /** The engine's process with the plain one-sample-at-a-time kernel (ReferenceKernel.cpp). */
    static void referenceProcess (TransientEngine& engine, float* const* mainChannels, int numChannels,
                                  const float* const* sidechainChannels, int numSidechainChannels, int numSamples,
                                  const EngineParams& params);
    /* This is the per-sample kernel the reference process uses. It works in place on io, with
       useSidechain choosing whether the key input drives detection. */
    static void referenceKernel (TransientEngine& engine, float* const* io, int numChannels, int i0, int p0, int k,
                                 bool useSidechain);

    int rampLength() const { return e.rampLength; }
    int stereoFadeLength() const { return e.stereoFadeLength; }
    int outputRampLength() const { return e.outputRampLength; }
    float bypassStep() const { return e.bypassStep; }
    float bypassMix() const { return e.bypassMix; }
    float glideCoef() const { return e.glideCoef; }
    float focusCurrent() const { return e.focusCurrent; }
    float focusTarget() const { return e.focusTarget; }
    float svfA1() const { return e.svfA1; }
    float svfA2() const { return e.svfA2; }
    float svfA3() const { return e.svfA3; }
    float svfK() const { return e.svfK; }
    const SpeedCoefficients& speedCoefs() const { return e.speedCoefs; }
    int activeSpeed() const { return e.activeSpeed; }
    int activeStereoMode() const { return e.activeStereoMode; }
    const Ramp& stereoFade() const { return e.stereoFade; }
    /* The index goes straight into the engine's band array, so b must be a valid band number. */
    const Ramp& bandWeight (int b) const { return e.bandWeight[b]; }
    const Ramp& scBlend() const { return e.scBlend; }
    const Ramp& autoGainRamp() const { return e.autoGainRamp; }
    const Ramp& outputGain() const { return e.outputGain; }
    float gainCorrectionDb() const { return e.gainCorrectionDb; }
    float avgCoef() const { return e.avgCoef; }
    float smoothCoef() const { return e.smoothCoef; }
    double avgIn() const { return e.avgIn; }
    double avgOut() const { return e.avgOut; }
    float attackToneSmoothed() const { return e.attackToneSmoothed; }
    const ChannelState& channel (int c) const { return e.channels[c]; }
};
