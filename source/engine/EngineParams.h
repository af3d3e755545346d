#pragma once

/** One block's parameter values as the engine uses them: dB values as dB, tones -1 to 1,
    choices as indices 0 to 2, percentages as 0 to 1, switches as booleans. The processor
    fills it once per block; the engine never reads parameters itself. */
struct EngineParams
{
    float attack = 0.0f;       // dB, -15 to 15
    float sustain = 0.0f;      // dB, -24 to 24
    float attackTone = 0.0f;   // -1 to 1
    float sustainTone = 0.0f;  // -1 to 1
    int speed = 1;             // 0 FAST, 1 MED, 2 SLOW
    int band = 0;              // 0 FULL, 1 LOW, 2 HIGH
    float focus = 700.0f;      // Hz
    float mix = 1.0f;          // 0 to 1
    float output = 0.0f;       // dB, -18 to 18
    bool clip = true;
    bool autoGain = true;
    bool extSc = false;
    float scGain = 0.0f;  // dB, -12 to 12
    bool bypass = false;
    int stmode = 0;  // 0 LINK, 1 L/R, 2 M/S
    bool delta = false;
    float bite = 0.0f;  // 0 to 1
    bool autoSet = false;
};
