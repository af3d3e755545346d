#pragma once

#include "editor/PanelLayout.h"

#include <array>
#include <vector>

namespace kelvor::ui
{
/** One smoothing step of a level a toward b over dt seconds with time constant tau seconds. */
float onePoleStep (float a, float b, float dt, float tau) noexcept;

/** A 19-LED gain-change ladder: a smoothed meter (dB) drawn as a bar from the 0 dB LED toward
    the current gain change, plus one held peak LED. */
struct LedLadder
{
    struct Led
    {
        juce::String key;  // layout part key, "atk_led03"
        float db = 0.0f;   // the gain change it stands for
    };

    float meter = 0.0f;         // smoothed gain change, dB
    float peak = 0.0f;          // held peak, dB
    float hold = 0.0f;          // seconds of hold left
    std::vector<Led> leds;      // sorted by key: the top LED first
    std::vector<float> levels;  // brightness 0..1, one per LED

    /** Advances the ballistics by dt seconds toward a gain change of `value` dB. While bypassed
        the value is ignored, the meter falls to 0 and only the 0 dB LED goes dark too. */
    void advance (float value, bool bypassed, float dt);

    /** At rest, as after a long stretch without gain change: meter and peak at 0 dB, no hold,
        only the 0 dB LED lit (none while bypassed). */
    void settle (bool bypassed);

    /** The dB of the LED the held peak lights (the largest one it reaches), 0 when none. */
    float peakLed() const noexcept;
};
/** The attack ladder (0) and the sustain ladder (1) of a layout, all LEDs dark: every part
    whose key contains "_led" joins the attack ladder when it starts with "atk", else the
    sustain one; each ladder sorted by key. */
std::array<LedLadder, 2> buildLedLadders (const PanelLayout& layout);
}  // namespace kelvor::ui
