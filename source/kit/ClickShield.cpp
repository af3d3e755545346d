#include "ClickShield.h"

namespace tola
{
namespace
{
    // How far apart two presses may lie and still count as one multi-click, as JUCE counts them.
    constexpr float samePlace = 8.0f;

    juce::MouseInputSource mouse() { return juce::Desktop::getInstance().getMainMouseSource(); }

    // Press times are the events' own; "now" is when the message loop reaches the next press,
    // which may run late under a busy host. Twice the double-click time keeps a fast second
    // click from slipping through.
    bool pressIsRecent()
    {
        const auto elapsed = juce::Time::getCurrentTime() - mouse().getLastMouseDownTime();
        return elapsed.inMilliseconds() < 2 * juce::MouseEvent::getDoubleClickTimeout();
    }
}  // namespace

ClickShield::ClickShield()
{
    setInterceptsMouseClicks (true, false);
    setWantsKeyboardFocus (false);
}

bool ClickShield::lastPressWasRecentIn (juce::Rectangle<int> screenArea)
{
    return pressIsRecent() && screenArea.toFloat().contains (mouse().getLastMouseDownPosition());
}

bool ClickShield::isSpent() const { return ! pressIsRecent(); }

bool ClickShield::hitTest (int x, int y)
{
    if (! pressIsRecent())
        return false;

    const auto here = localPointToGlobal (juce::Point<int> (x, y)).toFloat();
    const auto last = mouse().getLastMouseDownPosition();
    return std::abs (here.x - last.x) < samePlace && std::abs (here.y - last.y) < samePlace;
}
}  // namespace tola
