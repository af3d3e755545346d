#pragma once

/** Envelope coefficients of one detector speed at one sample rate. Each is a one-pole
    coefficient 1 - exp(-1 / (time x sample rate)). */
struct SpeedCoefficients
{
    float attack = 1.0f;       // peak envelope rise
    float release = 1.0f;      // peak envelope fall after the hold
    float slowAttack = 1.0f;   // reference for the attack amount (half the table's time)
    float slowRelease = 1.0f;  // reference for the sustain amount
    float shapeRise = 1.0f;    // 0.1 ms
    float shapeFall = 1.0f;    // 2 ms
    float sustainRise = 1.0f;  // 5 ms
    float sustainFall = 1.0f;  // 0.2 ms
    int holdSamples = 0;
};

/** One row of the speed table, times in milliseconds. */
struct SpeedTimes
{
    double attack;
    double hold;
    double release;
    double slowRelease;
    double slowAttack;
};

/** FAST, MED, SLOW. */
extern const SpeedTimes speedTable[3];

/** The coefficients of a speed (clamped to 0..2) at a sample rate. */
SpeedCoefficients computeSpeedCoefficients (int speed, double sampleRate) noexcept;
