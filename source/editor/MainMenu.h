#pragma once

#include "platform/MidiLearnMap.h"
#include "services/UpdateChecker.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <vector>

namespace kelvor::ui
{
/** What the main menu reads and reaches. `owner` is the editor: every row whose work needs it
    does nothing once it has been deleted. A row whose operation is empty here is shown
    disabled. */
struct MainMenuContext
{
    juce::AudioProcessor& processor;  // its parameters, in order, for the learn list
    juce::AudioProcessorValueTreeState& state;
    MidiLearnMap& midiMap;
    const tola::online::UpdateChecker& checker;
    juce::Component& owner;
    float scale = 1.0f;             // the editor's current window scale
    std::vector<float> scaleSteps;  // the sizes offered, the steps the editor's fitting uses

    // The editor's operations, run only while owner exists.
    std::function<void (const tola::online::UpdateInfo&)> showUpdateAlert;
    std::function<void()> loadInitPreset;
    std::function<void()> loadPresetFile;
    std::function<void()> savePresetFile;
    std::function<void()> rebuildBrowser;  // after the hidden presets are switched
    std::function<void (bool on)> setTooltipsEnabled;
    std::function<void (float scale)> chooseScale;  // shows and stores a window scale
    std::function<void (bool on)> setDelta;
    std::function<void()> checkNow;
    std::function<juce::String()> supportInfo;
    std::function<void (const juce::String& text)> copyToClipboard;
    std::function<void()> showAbout;

    // Rows that need no editor.
    juce::File presetFolder, logFolder;
    std::function<bool (const juce::File& folder)> openFolder;
    std::function<void()> openManual;
};

/** The MENU key's menu: preset files and folders, interface settings, the sound switches, the
    listen mode, MIDI learn, the update check, help and support, About. Built afresh for each
    opening, so its texts and ticks show that moment's state. */
juce::PopupMenu buildMainMenu (const MainMenuContext& context);

/** Creates the folder when it is missing, then opens it when it exists; failures are silent. */
void openOwnFolder (const juce::File& folder, const std::function<bool (const juce::File&)>& open);
}  // namespace kelvor::ui
