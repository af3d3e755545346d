/*
 * Drives the panel's two gain-change LED ladders. buildLedLadders sorts the layout's LED parts
 * into an attack and a sustain ladder. On each frame, advance moves a smoothed meter toward the
 * new gain change, with a fast rise and a slow fall, and keeps a peak held for a second. It then
 * eases each LED's brightness toward lit or dark. settle resets a ladder to rest. The levels
 * vector must hold one entry per LED, which every method resizes or assigns before use.
 */
#include "editor/LedLadder.h"

#include <algorithm>
#include <cmath>

namespace kelvor::ui
{
namespace
{
    // An LED within this many dB of being reached counts as reached.
    constexpr float reachMargin = 0.25f;

    // Meter: rises in 8 ms, falls in 100 ms. LEDs: light in 10 ms, fade in 60 ms. Peak hold 1 s.
    constexpr float meterRise = 0.008f, meterFall = 0.1f;
    constexpr float ledOn = 0.01f, ledOff = 0.06f;
    constexpr float peakHoldSeconds = 1.0f;
    constexpr float meterRangeDb = 24.0f;
}  // namespace

float onePoleStep (float a, float b, float dt, float tau) noexcept
{
    // The floor on tau keeps a zero or negative constant from dividing by zero. When dt equals
    // tau, the level moves about 63 % of the way.
    return a + (b - a) * (1.0f - std::exp (-dt / std::max (tau, 0.0001f)));
}

void LedLadder::settle (bool bypassed)
{
    meter = 0.0f;
    peak = 0.0f;
    hold = 0.0f;
    levels.resize (leds.size());

    for (size_t j = 0; j < leds.size(); ++j)
        levels[j] = leds[j].db == 0.0f && ! bypassed ? 1.0f : 0.0f;
}

float LedLadder::peakLed() const noexcept
{
    float lit = 0.0f;

    for (const auto& led : leds)
        if (led.db != 0.0f && led.db * peak > 0.0f && std::abs (peak) + reachMargin >= std::abs (led.db)
            && std::abs (led.db) > std::abs (lit))
            lit = led.db;

    return lit;
}

void LedLadder::advance (float value, bool bypassed, float dt)
{
    levels.resize (leds.size(), 0.0f);

    const auto e = bypassed ? 0.0f : juce::jlimit (-meterRangeDb, meterRangeDb, value);
    const auto previous = meter;
    // Moving further from zero, or crossing to the other sign, counts as rising. A jump from -3 to
    // +1 dB therefore uses the fast 8 ms constant.
    const bool rising = std::abs (e) > std::abs (previous) || previous * e < 0.0f;
    meter = onePoleStep (previous, e, dt, rising ? meterRise : meterFall);
    const auto m = meter;

    hold -= dt;

    // A meter at or beyond the peak, or on the other side of zero, becomes the new peak and
    // restarts the 1 s hold.
    if (std::abs (m) >= std::abs (peak) || m * peak < 0.0f)
    {
        peak = m;
        hold = peakHoldSeconds;
    }
    else if (hold <= 0.0f)
    {
        peak = m;  // hold stays run out: the peak follows the meter until the next rise
    }

    if (bypassed)
    {
        peak = m;
        hold = 0.0f;
    }

    const auto peakDb = bypassed ? 0.0f : peakLed();

    for (size_t j = 0; j < leds.size(); ++j)
    {
        const auto db = leds[j].db;
        // An LED lights when the meter is on its side of zero and within 0.25 dB of it; for
        // example, a -6 dB LED lights from -5.75 dB down. The peak LED also stays lit, and the 0
        // dB LED is lit unless bypassed.
        const bool lit = db == 0.0f ? ! bypassed : (m * db > 0.0f && std::abs (m) + reachMargin >= std::abs (db)) || db == peakDb;
        levels[j] = onePoleStep (levels[j], lit ? 1.0f : 0.0f, dt, lit ? ledOn : ledOff);
    }
}

std::array<LedLadder, 2> buildLedLadders (const PanelLayout& layout)
{
    std::array<LedLadder, 2> ladders;

    for (const auto& part : layout.parts)
        if (part.key.contains ("_led"))
            ladders[part.key.substring (0, 3) == "atk" ? 0 : 1].leds.push_back ({ part.key, part.db });

    for (auto& l : ladders)
    {
        std::sort (l.leds.begin(), l.leds.end(), [] (const auto& a, const auto& b) { return a.key < b.key; });
        l.levels.assign (l.leds.size(), 0.0f);
    }

    return ladders;
}
}  // namespace kelvor::ui
