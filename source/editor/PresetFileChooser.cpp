#include "PresetFileChooser.h"

#include "kit/CoveredAreaRepaint.h"

namespace kelvor::ui
{
void SystemPresetFileChooser::chooseFileToSave (const juce::String& title, const juce::File& startFile,
                                                const juce::String& pattern, Result onResult)
{
    launch (title, startFile, pattern,
            juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                | juce::FileBrowserComponent::warnAboutOverwriting,
            std::move (onResult));
}

void SystemPresetFileChooser::chooseFileToOpen (const juce::String& title, const juce::File& startFolder,
                                                const juce::String& pattern, Result onResult)
{
    launch (title, startFolder, pattern, juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
            std::move (onResult));
}

void SystemPresetFileChooser::launch (const juce::String& title, const juce::File& start, const juce::String& pattern, int flags,
                                      Result onResult)
{
    // Replacing the chooser deletes the previous one (and its dialog, if still open).
    fileChooser = std::make_unique<juce::FileChooser> (title, start, pattern, true);
    fileChooser->launchAsync (flags,
                              [onResult = std::move (onResult)] (const juce::FileChooser& chooser)
                              {
                                  if (onResult != nullptr)
                                      onResult (chooser.getResult());
                              });

    // Without zenity or kdialog JUCE shows a dialog window of its own.
    if (auto* dialog = dynamic_cast<juce::FileChooserDialogBox*> (juce::Component::getCurrentlyModalComponent()))
        tola::repaintCoveredAreaOnClose (*dialog);
}
}  // namespace kelvor::ui
