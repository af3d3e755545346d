#pragma once

#include <cstdint>

/** One Auto Set proposal: a source category (0 to 9) and the settings it suggests. */
struct AutoSetResult
{
    int category = 0;
    int speed = 1;         // "speed" choice index
    int band = 0;          // "band" choice index
    float focus = 700.0f;  // Hz
    float attack = 0.0f;   // dB
    float sustain = 0.0f;  // dB
};

/** The eight measured features: f0 to f4 the band energy fractions (lowest band first), f5 the
    level range (dB), f6 the crest factor (dB), f7 the onsets per second. */
struct AutoSetFeatures
{
    float f[8] {};
};

/** The category's name, from "KICK" (0) to "FULL MIX" (9); an empty text for any other index. */
const char* categoryName (int category) noexcept;

/** The settings proposed for a category (0 to 9; others give the fresh result). */
AutoSetResult autoSetProposal (int category) noexcept;

/** One prototype feature row per category, in category order. */
extern const float autoSetPrototypes[10][8];

/** Listens to about three seconds of mono input that is not silent (10 ms frames at or above
    -60 dB), measures band energies, level range, crest factor and onset rate, and names the
    nearest of the ten source categories with its proposed settings. Audio thread only; it
    allocates nothing. */
class AutoSetAnalyser
{
public:
    static constexpr int maxLevels = 512;

    AutoSetAnalyser() { prepare (48000.0); }

    /** Filter coefficients and frame length for a sample rate (48000 when not above 0); resets. */
    void prepare (double sampleRate) noexcept;

    /** Starts a new analysis from nothing. */
    void reset() noexcept;

    /** Consumes samples until 300 frames have been counted. Returns true exactly once per
        reset, with the result filled; otherwise false. */
    bool process (const float* samples, int count, AutoSetResult& result) noexcept;

    /** Features brought to comparable scales: square roots of the energy fractions, dB over
        20, log2 of the onset rate over 3. Applied alike to measured features and prototype rows. */
    static AutoSetFeatures transformFeatures (const AutoSetFeatures& features) noexcept;

    /** The row of a table nearest to transformed features by the weighted distance; on a tie
        the earlier row. */
    static int nearestPrototype (const AutoSetFeatures& transformed, const float (*rows)[8], int numRows) noexcept;

private:
    friend struct AutoSetAnalyserProbe;  // tests read the state through this

    struct Lowpass
    {
        float a1 = 0.0f, a2 = 0.0f, a3 = 0.0f, k = 1.4142135f;
        float s1 = 0.0f, s2 = 0.0f;
    };

    void endFrame() noexcept;
    AutoSetFeatures computeFeatures() noexcept;

    double sampleRate = 48000.0;
    Lowpass lowpass[4];  // 100, 400, 2000 and 6000 Hz
    int frameLength = 480;
    int frameFill = 0;

    // The current frame: energy, the five band energies, peak.
    double frameEnergy = 0.0;
    double frameBands[5] {};
    float framePeak = 0.0f;

    int gatedFrames = 0;
    int targetFrames = 300;
    double bandEnergy[5] {};
    double totalEnergy = 0.0;
    std::int64_t totalSamples = 0;
    float peak = 0.0f;
    float levels[maxLevels] {};
    float previousLevel = -200.0f;
    int onsetCount = 0;
    int onsetHoldoff = 0;
};
