#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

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

    /** Closes an open dialog unanswered; its result reports a cancel. Nothing when none is open. */
    virtual void cancel() {}
};

/** The system's chooser (zenity or kdialog when present, else JUCE's own), run asynchronously.
    It keeps the last chooser alive while its dialog runs.

    A dialog still open when a new one replaces it, or when this object goes (with the editor),
    closes unanswered and reports a cancel, once: JUCE's own dialog window goes, and the process
    of a system dialog is ended and waited for. JUCE's own dialog is drawn with the given look,
    whose fonts draw the characters of any script (file names are typed in any). */
class SystemPresetFileChooser final : public PresetFileChooser
{
public:
    /** `look` draws JUCE's own dialog (may be null: the default look); `systemDialogWhenPresent`
        false always takes JUCE's own. */
    explicit SystemPresetFileChooser (juce::LookAndFeel* look = nullptr, bool systemDialogWhenPresent = true);
    ~SystemPresetFileChooser() override;

    void chooseFileToSave (const juce::String& title, const juce::File& startFile, const juce::String& pattern,
                           Result onResult) override;
    void chooseFileToOpen (const juce::String& title, const juce::File& startFolder, const juce::String& pattern,
                           Result onResult) override;
    void cancel() override;

    /** JUCE's own dialog while it is open, else null (a system dialog is a process of its own). */
    juce::Component* getOpenDialog() const noexcept { return dialog.getComponent(); }

    /** The processes of the system dialog while it is open. */
    const std::vector<int>& getDialogProcesses() const noexcept { return dialogProcesses; }

private:
    juce::LookAndFeel* look;
    bool systemDialog;
    std::unique_ptr<juce::FileChooser> fileChooser;
    Result pending;
    juce::Component::SafePointer<juce::Component> dialog;
    std::vector<int> dialogProcesses;

    void launch (const juce::String& title, const juce::File& start, const juce::String& pattern, int flags, Result onResult);

    JUCE_DECLARE_NON_COPYABLE (SystemPresetFileChooser)
};
}  // namespace kelvor::ui
