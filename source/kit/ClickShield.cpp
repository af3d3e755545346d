#include "ClickShield.h"

namespace tola
{
namespace
{
    // How far apart two presses may lie and still count as one multi-click, as JUCE counts them.
    constexpr float samePlace = 8.0f;

    juce::MouseInputSource mouse() { return juce::Desktop::getInstance().getMainMouseSource(); }

    juce::RelativeTime doubleClickTime (int times = 1)
    {
        return juce::RelativeTime::milliseconds (times * juce::MouseEvent::getDoubleClickTimeout());
    }

    juce::RelativeTime sinceLastPress() { return juce::Time::getCurrentTime() - mouse().getLastMouseDownTime(); }
}  // namespace

ClickShield::ClickShield()
    : lastPressTime (mouse().getLastMouseDownTime()), lastPressPosition (mouse().getLastMouseDownPosition()),
      buttons (juce::ModifierKeys::currentModifiers.withOnlyMouseButtons())
{
    setInterceptsMouseClicks (true, false);
    setWantsKeyboardFocus (false);

    // Closed on the press itself its button is still down; closed on the release, the left one
    // is the likely one (a double click that was not a left one closes nothing).
    if (! buttons.isAnyMouseButtonDown())
        buttons = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
}

bool ClickShield::lastPressWasRecentIn (juce::Rectangle<int> screenArea)
{
    // Twice the double-click time: the message loop may reach the closing action late.
    return sinceLastPress() < doubleClickTime (2) && screenArea.toFloat().contains (mouse().getLastMouseDownPosition());
}

bool ClickShield::isSpent() const { return spent || juce::Time::getCurrentTime() - lastPressTime >= doubleClickTime (2); }

bool ClickShield::continuesTheMultiClick()
{
    if (spent)
        return false;

    // A press went somewhere else since: the multi-click is over, whatever follows.
    if (mouse().getLastMouseDownTime() != lastPressTime)
    {
        spent = true;
        return false;
    }

    // JUCE finds the component for a press while handling it, before it counts it: at this
    // point its last press is the previous one and its event time the press's own. A press
    // within 300 ms of the last is a short click to JUCE (isLongPressOrDrag), so continues
    // it; "now" is never earlier than the press, so less than the double-click time since the
    // last press by the clock means less by the press's own time too. A press the message loop
    // reaches late, past both, goes through rather than swallowing a fresh click.
    const bool soon = ! mouse().isLongPressOrDrag() || sinceLastPress() < doubleClickTime();

    if (! soon)
        return false;

    // Hovering has no button down; a press of another button starts a multi-click of its own.
    const auto now = juce::ModifierKeys::currentModifiers.withOnlyMouseButtons();
    return ! now.isAnyMouseButtonDown() || now == buttons;
}

bool ClickShield::hitTest (int x, int y)
{
    if (! continuesTheMultiClick())
        return false;

    const auto here = localPointToGlobal (juce::Point<int> (x, y)).toFloat();
    return std::abs (here.x - lastPressPosition.x) < samePlace && std::abs (here.y - lastPressPosition.y) < samePlace;
}

void ClickShield::mouseDown (const juce::MouseEvent& event)
{
    // Taken: the multi-click goes on from this press. The spot stays that of the closing press,
    // so a slow walk of presses away from it cannot drag the shield along.
    lastPressTime = mouse().getLastMouseDownTime();
    buttons = event.mods.withOnlyMouseButtons();

    if (event.getNumberOfClicks() < 2)
        spent = true;  // JUCE did not count it as part of the multi-click after all
}
}  // namespace tola
