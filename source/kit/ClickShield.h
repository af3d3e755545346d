#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace tola
{
/** Keeps the rest of a double click away from what lay under an overlay that the click closed.

    The owner lays it over its whole area when an overlay goes while the press that closed it is
    recent. Only the presses that continue that very multi-click land on the shield: at that
    spot, each within the double-click time of the one before, with the same button, and with
    no press anywhere else in between. The first press that does not continue it spends the
    shield for good, so a later click or double click, there or anywhere, works as usual. Every
    move or wheel turn passes through to the components below, so the shield can stay until it
    is spent. Message thread only. */
class ClickShield final : public juce::Component
{
public:
    /** Takes the main mouse's last press as the one that closed the overlay. */
    ClickShield();

    /** True when the main mouse's last press lay inside this screen area and a further press
        could still continue it. */
    static bool lastPressWasRecentIn (juce::Rectangle<int> screenArea);

    /** No further press can continue the multi-click any more: the owner may delete the shield. */
    bool isSpent() const;

    bool hitTest (int x, int y) override;
    void mouseDown (const juce::MouseEvent&) override;

private:
    // The latest press of the multi-click that closed the overlay: the closing press itself or
    // one the shield took since.
    juce::Time lastPressTime;
    juce::Point<float> lastPressPosition;
    juce::ModifierKeys buttons;
    bool spent = false;

    bool continuesTheMultiClick();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ClickShield)
};
}  // namespace tola
