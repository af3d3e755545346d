#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace tola
{
/** Keeps the rest of a double click away from what lay under an overlay that the click closed.

    The owner lays it over its whole area when an overlay goes while the press that closed it is
    recent. A further press at that spot, soon after, continues the same multi-click: it lands
    on the shield and goes no further. Every other press, and every move or wheel turn, passes
    through to the components below, so the shield can stay until it is spent. Message thread
    only. */
class ClickShield final : public juce::Component
{
public:
    ClickShield();

    /** True when the main mouse's last press lay inside this screen area and a further press
        could still continue it. */
    static bool lastPressWasRecentIn (juce::Rectangle<int> screenArea);

    /** No further press can continue the sequence any more: the owner may delete the shield. */
    bool isSpent() const;

    bool hitTest (int x, int y) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ClickShield)
};
}  // namespace tola
