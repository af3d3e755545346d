#pragma once

#include "engine/OnePoleLowpass.h"
#include "engine/StateVariableFilter.h"

/** Level followers of one detection band of one channel. */
struct BandEnvelope
{
    float attackShape = 0.0f;     // smoothed transient amount, 0 to 1
    float sustainShape = 0.0f;    // smoothed sustain amount, 0 to 1
    float env = 0.0f;             // peak envelope with hold
    float slowAttackEnv = 0.0f;   // rises slowly, falls at once with env
    float slowReleaseEnv = 0.0f;  // rises at once with env, falls slowly
    int holdLeft = 0;             // samples of hold left

    void reset() noexcept { *this = BandEnvelope {}; }

    /** Restarts every follower from the current level, so stale values never make a gain burst. */
    void restartAt (float level) noexcept
    {
        env = slowAttackEnv = slowReleaseEnv = level;
        holdLeft = 0;
        attackShape = sustainShape = 0.0f;
    }
};

/** Everything the kernel keeps per channel. */
struct ChannelState
{
    enum Band
    {
        full,
        low,
        high
    };

    SvfState mainFilter;         // focus split of the detection signal
    SvfState scFilter;           // focus split of the sidechain signal
    OnePoleLowpass attackTone;   // 1 kHz split for the attack tone tilt
    OnePoleLowpass sustainTone;  // 1 kHz split for the sustain tone tilt
    OnePoleLowpass dcBlock;      // 10 Hz, removes the bite's DC
    float bitePrev = 0.0f;       // previous bite input sample
    float biteFollower = 0.0f;   // bite level follower
    float outPrev1 = 0.0f;       // the last two outputs before the bypass mix
    float outPrev2 = 0.0f;
    BandEnvelope bands[3];  // FULL, LOW, HIGH
};
