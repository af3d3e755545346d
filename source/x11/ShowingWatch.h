#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace tola
{
/** Tells its owner when a component starts or stops being seen: made invisible, taken off the
    desktop or minimised (JUCE's isShowing), and also when the host hides the window it sits in.
    Hosts such as Ardour close a plug-in's window by unmapping their own window, which JUCE does
    not notice: the component's X window then stops being viewable, and only asking the X
    server tells. That is done every 250 ms and whenever JUCE reports a change of visibility or
    window; the owner also calls check when it is painted (a hidden window shown again is
    exposed and painted first). Message thread. */
class ShowingWatch : private juce::ComponentMovementWatcher, private juce::Timer
{
public:
    ShowingWatch (juce::Component& toWatch, std::function<void (bool showing)> onChange);
    ~ShowingWatch() override;

    /** Whether the component was seen at the last check. */
    bool isShowing() const noexcept { return showing; }

    /** Looks again now, and tells the owner when the answer changed. */
    void check();

    /** Whether the component is seen: JUCE's isShowing, and its X window viewable (every
        window above it mapped). */
    static bool isOnScreen (juce::Component& c);

private:
    using juce::ComponentMovementWatcher::componentMovedOrResized;
    using juce::ComponentMovementWatcher::componentVisibilityChanged;

    void componentMovedOrResized (bool, bool) override {}
    void componentPeerChanged() override { check(); }
    void componentVisibilityChanged() override { check(); }
    void timerCallback() override { check(); }

    juce::Component& watched;
    std::function<void (bool)> onChange;
    bool showing = false;
};
}  // namespace tola
