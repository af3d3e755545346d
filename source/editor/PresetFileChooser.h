#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace kelvor::ui
{
/** The file dialogs of the preset file flows, behind a seam so tests pick the file. Both report
    the chosen file, or an empty juce::File when the dialog was cancelled, later on the message
    thread. A new dialog replaces the previous one. */
class PresetFileChooser
{
public:
    using Result = std::function<void (const juce::File&)>;

    virtual ~PresetFileChooser() = default;

    /** Save mode; the dialog itself warns before overwriting the file it returns. */
    virtual void chooseFileToSave (const juce::String& title, const juce::File& startFile, const juce::String& pattern,
                                   Result onResult) = 0;

    virtual void chooseFileToOpen (const juce::String& title, const juce::File& startFolder, const juce::String& pattern,
                                   Result onResult) = 0;
};

/** The system's chooser (zenity or kdialog when present, else JUCE's own), run asynchronously.
    It keeps the last chooser alive while its dialog runs. */
class SystemPresetFileChooser final : public PresetFileChooser
{
public:
    void chooseFileToSave (const juce::String& title, const juce::File& startFile, const juce::String& pattern,
                           Result onResult) override;
    void chooseFileToOpen (const juce::String& title, const juce::File& startFolder, const juce::String& pattern,
                           Result onResult) override;

private:
    std::unique_ptr<juce::FileChooser> fileChooser;

    void launch (const juce::String& title, const juce::File& start, const juce::String& pattern, int flags, Result onResult);
};
}  // namespace kelvor::ui
