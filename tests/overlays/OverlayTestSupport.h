#pragma once

#include "overlays/PresetBrowser.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace vesk::test
{
/** A mouse event at a position in the component, from the desktop's main mouse source. */
juce::MouseEvent mouseAt (juce::Component& component, juce::Point<float> position, juce::ModifierKeys modifiers = {},
                          int clicks = 1);

/** Dispatches every message already waiting on the message queue (async calls, modal
    callbacks), a bounded number of times. */
void pumpMessages();

/** The child button whose text is `text`, or null. */
juce::Button* findButton (juce::Component& parent, const juce::String& text);

/** The topmost modal alert window, or null. */
juce::AlertWindow* topAlert();

/** The alert's message: the text of its label children joined. */
juce::String alertMessage (juce::AlertWindow& alert);

/** Closes every open modal component with result 0 and dispatches the callbacks. */
void dismissAllModals();

/** Whether a display is there for windows (alerts need one); creates the window-manager atoms. */
bool haveDisplay();

/** Six rows: "Default" (Init), two factory kicks, a snare, a hidden factory preset in the
    category "User" and two user presets. */
std::vector<tola::PresetBrowser::Item> sampleItems();

/** n factory rows named "Preset 00".., category "Kick", descriptions "About 00".. */
std::vector<tola::PresetBrowser::Item> numberedItems (int n);
}  // namespace vesk::test
