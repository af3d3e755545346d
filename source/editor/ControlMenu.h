#pragma once

#include "platform/MidiLearnMap.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

namespace kelvor::ui
{
/** What a control's right-click menu reads and reaches. `owner` is the editor: the rows whose
    work needs it ("Type a value…", the MIDI learn rows) do nothing once it has been deleted. */
struct ControlMenuContext
{
    juce::AudioProcessorValueTreeState& state;
    MidiLearnMap& midiMap;
    juce::Component& owner;

    /** The control's help line ("" for none). */
    std::function<juce::String (const juce::String& parameterId)> helpLine;

    /** Opens the panel's value editor for the parameter; called only while owner exists. */
    std::function<void (const juce::String& parameterId)> showValueEditor;
};

/** The menu of a panel control: the parameter's name as header, its value rows, the MIDI learn
    rows and the greyed help line. Empty when no parameter has that ID. */
juce::PopupMenu buildControlMenu (const ControlMenuContext& context, const juce::String& parameterId);

/** Shows a control menu at the mouse pointer, drawn by `look`; an empty menu is not shown. */
void showControlMenu (juce::PopupMenu menu, juce::LookAndFeel& look, juce::Component& panel);

/** True when the menu holds a row that is not a separator. */
bool hasRows (const juce::PopupMenu& menu);
}  // namespace kelvor::ui
