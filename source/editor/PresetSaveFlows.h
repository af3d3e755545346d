#pragma once

#include "editor/PresetFileChooser.h"
#include "overlays/PresetMetaPlate.h"
#include "platform/Platform.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace kelvor::ui
{
/** The options of every preset information plate the editor opens: "User" and the factory
    categories, the preset files' tag splitter, the factory tags sorted without regard to case. */
tola::PresetMetaPlate::Options plateOptions();

/** The message for a save result code (0 and 1 have none). For 3 (failed) it names the cause
    that the system's error number gives: a full disk, a folder without write permission, a
    missing folder or something else in its place... */
juce::String saveFailureMessage (int code, int systemError = 0);

/** The editor's operations that store the current sound: SAVE over the current user preset,
    SAVE AS through the information plate with a replace question on a name clash, editing a user
    preset's information, and exporting and importing single ".vesk" files through the file
    chooser. Owned by the editor; every answer that arrives later (plate, question, chooser) does
    nothing once this object is gone. Message thread only. */
class PresetSaveFlows
{
public:
    struct Context
    {
        Platform& platform;
        juce::Component& view;                 // the plate's parent
        juce::Component& dialogParent;         // the editor: places the dialogs
        juce::LookAndFeel* look = nullptr;     // the dialogs' look (the editor's menu look)
        std::function<void()> rebuildBrowser;  // rebuilds an open preset browser; may be empty
        float plateScale = 10.0f / 9.0f;
    };

    /** Without a chooser, the system's, drawn (where JUCE draws it) with the dialogs' look. */
    explicit PresetSaveFlows (Context context, std::unique_ptr<PresetFileChooser> chooser = nullptr);
    ~PresetSaveFlows();

    /** SAVE: overwrites the current user preset keeping its information; anything else opens
        the plate for a new preset. */
    void savePresetInPlace();

    /** SAVE AS: the plate with the current preset's name and information. */
    void showSaveAs();

    /** The plate for a user preset's category, tags and description (its name stays). */
    void showEditMeta (const juce::String& name);

    void savePresetFile();
    void loadPresetFile();

    /** Closes an open file dialog unanswered (nothing is saved or loaded). */
    void closeFileDialog();

    /** A message box titled "VESK". */
    void showMessage (const juce::String& text);

    /** The folder the file dialogs open in. */
    static juce::File startFolder();

private:
    Context context;
    std::unique_ptr<PresetFileChooser> chooser;

    void saveAsWith (const juce::String& name, const juce::String& category, const juce::StringArray& tags,
                     const juce::String& description, bool replace);
    void exportChosen (const juce::File& file);
    void exportTo (const juce::File& target, bool replaceExisting);
    void askToReplaceFile (const juce::File& target);
    void rebuildBrowser();

    JUCE_DECLARE_WEAK_REFERENCEABLE (PresetSaveFlows)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetSaveFlows)
};
}  // namespace kelvor::ui
