#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

namespace juce
{
// JUCE's Linux message loop step (also what the CLAP wrapper runs from the host's timer).
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}  // namespace juce

namespace vesk::test
{
/** Runs what is waiting in JUCE's message queue now (posted calls, repaints, X events). */
inline void dispatchPendingMessages()
{
    for (int i = 0; i < 1000; ++i)
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            break;
}

/** A plain top-level window on the desktop, as a host gives an editor to sit in. */
class DesktopWindow final : public juce::Component
{
public:
    explicit DesktopWindow (juce::Rectangle<int> area = { 0, 0, 1000, 369 })
    {
        setBounds (area);
        addToDesktop (0);
        setVisible (true);
    }
};

/** A mouse event from the desktop's main mouse source at a position in the component, as if
    the button went down there (or at downAt, for a drag). */
inline juce::MouseEvent mouseEventAt (juce::Component& component, juce::Point<float> position,
                                      juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier, bool dragged = false,
                                      std::optional<juce::Point<float>> downAt = {})
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (
        juce::Desktop::getInstance().getMainMouseSource(), position, mods, juce::MouseInputSource::defaultPressure,
        juce::MouseInputSource::defaultOrientation, juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
        juce::MouseInputSource::defaultTiltY, &component, &component, now, downAt.value_or (position), now, 1, dragged);
}

/** A left click at a point of a parent: the child found there gets the press and the release,
    in its own coordinates. Returns the component that was clicked. */
inline juce::Component* clickAt (juce::Component& parent, juce::Point<int> point,
                                 juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
{
    auto* target = parent.getComponentAt (point);
    if (target == nullptr)
        return nullptr;

    const auto local = target->getLocalPoint (&parent, point).toFloat();
    target->mouseDown (mouseEventAt (*target, local, mods));
    target->mouseUp (mouseEventAt (*target, local, mods));  // JUCE keeps the released button in mouseUp's mods
    return target;
}
}  // namespace vesk::test
