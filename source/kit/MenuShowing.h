#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace tola
{
/** How long the pointer rests on a control, or on a menu's tip row, before its tip shows. */
constexpr int tooltipDelayMs = 700;

/** Marks the content whose scale the menus shown against it, or against anything inside it, are
    drawn at: the editor's scaled view. A part inside that draws at a scale of its own (the
    panel at its design scale) then does not make its menus smaller or larger than the others. */
void setMenuScaleSource (juce::Component& content);

/** Shows a popup menu drawn by `look`, without waiting for it. The options' target component
    places it, but a menu is drawn at the scale of the marked content around that target: when
    the target draws at another scale, the menu is attached to the nearest enclosing component
    that draws at the content's scale, keeping the target's place on the screen. The menu closes,
    unanswered, when the target goes.

    While the window the target sits in shows tooltips (a juce::TooltipWindow among the children
    of the target or one of its parents), the menu's tip rows show their tips after the same
    delay, in that tooltip window's look, through a tooltip window of the menu's own: the
    window's tooltip window belongs to it and cannot show over the menu's window. The tips lie
    wholly on the display that holds the pointer, at any scale. */
void showMenu (juce::PopupMenu menu, juce::LookAndFeel& look, juce::PopupMenu::Options options);

/** The tooltip window among the children of the component or one of its parents, if any. */
juce::TooltipWindow* findTooltipWindowAround (juce::Component& component);
}  // namespace tola
