/*
 * Runs the editor's preset save, save-as, edit-information, export and import flows on the message
 * thread, turning the platform's result codes into follow-up steps. Each step that waits on a
 * plate, a yes/no question or the file chooser captures a weak reference, so an answer that
 * arrives after this object is destroyed does nothing. A name clash in save-as loops back into
 * saveAsWith with replace set. An export whose name gained the extension goes through
 * askToReplaceFile, and exportTo can fall back to that same question. Successful writes and failed
 * exports both end by rebuilding the browser.
 */
#include "PresetSaveFlows.h"

#include "kit/Dialogs.h"
#include "platform/FactoryPresets.h"
#include "platform/UserPresetStore.h"

#include <cerrno>

namespace kelvor::ui
{
namespace
{
    // Both file dialogs filter on this extension, and exportChosen appends it when the chosen name
    // lacks it.
    const juce::String presetExtension (".vesk");

    juce::String quoted (const juce::String& text) { return "\"" + text + "\""; }

    /** The cause, in the musician's words, of a save that the system refused with this error. */
    juce::String saveFailureCause (int systemError)
    {
        // Turns the errno value of a failed save into the phrase that ends saveFailureMessage's
        // sentence; zero, the value callers start with, is worded like EACCES.
        switch (systemError)
        {
            case 0:
            case EACCES:
            case EPERM:
                return "the presets folder is not writable";
            case ENOSPC:
                return "no space is left on the disk";
            case EDQUOT:
                return "your disk quota is used up";
            case EROFS:
                return "the presets folder is on a read-only disk";
            case ENOENT:
                return "the presets folder is missing";
            case ENOTDIR:
                return "the presets folder is not a folder";
            case EISDIR:
                return "a folder in the presets folder has the preset's name";
            case EILSEQ:
                return "the path of the presets folder is not UTF-8 text";
            case ENAMETOOLONG:
                return "the path of the presets folder is too long";
            case EIO:
                return "the disk reported an error";
            default:
                // An unlisted error is still shown, by its number, so the musician gets some
                // cause.
                return "the system reported error " + juce::String (systemError);
        }
    }
}  // namespace

tola::PresetMetaPlate::Options plateOptions()
{
    // "User" comes first in the category list, ahead of the factory categories; the splitter and
    // known tags feed the plate's tag field.
    tola::PresetMetaPlate::Options options;
    options.categories.add ("User");
    options.categories.addArray (factoryCategories());
    options.splitTags = [] (const juce::String& text) { return parseTags (text); };
    options.knownTags = factoryTags();
    return options;
}

juce::String saveFailureMessage (int code, int systemError)
{
    // Only badName and failed produce text; any other code, saved and exists included, yields an
    // empty string.
    if (code == SaveResult::badName)
        return "Please give the preset a name a file can have.";

    if (code == SaveResult::failed)
        return "The preset could not be saved: " + saveFailureCause (systemError) + ".";

    return {};
}

// Context is declared before chooser and so is initialised first, which means context.look is
// already set when a null chooser is replaced by the system one.
PresetSaveFlows::PresetSaveFlows (Context contextToUse, std::unique_ptr<PresetFileChooser> fileChooser)
    : context (std::move (contextToUse)),
      chooser (fileChooser != nullptr
                   ? std::move (fileChooser)
                   : std::unique_ptr<PresetFileChooser> (std::make_unique<SystemPresetFileChooser> (context.look)))
{
}

PresetSaveFlows::~PresetSaveFlows() = default;

void PresetSaveFlows::rebuildBrowser()
{
    // rebuildBrowser may be empty in Context, so it is only called when set.
    if (context.rebuildBrowser != nullptr)
        context.rebuildBrowser();
}

void PresetSaveFlows::showMessage (const juce::String& text)
{
    tola::showMessageBox (&context.dialogParent, context.look, "VESK", text);
}

void PresetSaveFlows::savePresetInPlace()
{
    JUCE_ASSERT_MESSAGE_THREAD

    // The platform stores only under the current preset's own name: a user preset whose name
    // the store would write differently ("Kick #2" as "Kick 2"), a factory or file preset and an
    // unreadable file all come back as "save as instead", never as a write over another file.
    int systemError = 0;
    // systemError stays zero unless the platform writes one, and saveFailureCause words zero as an
    // unwritable folder.
    const auto code = context.platform.saveOverCurrent (&systemError);

    // A badName result means the preset cannot be stored in place, so SAVE AS opens instead of an
    // error; exists and any other code do nothing here.
    if (code == SaveResult::saved)
        rebuildBrowser();
    else if (code == SaveResult::badName)
        showSaveAs();
    else if (code == SaveResult::failed)
        showMessage (saveFailureMessage (code, systemError));
}

void PresetSaveFlows::showSaveAs()
{
    JUCE_ASSERT_MESSAGE_THREAD

    const auto preset = context.platform.presetForSave();
    const tola::PresetMetaPlate::Values values { preset.name, preset.meta.category, preset.meta.tags, preset.meta.description };

    tola::PresetMetaPlate::show (
        context.view, "Save preset", true, values, plateOptions(),
        [weak = juce::WeakReference<PresetSaveFlows> (this)] (const tola::PresetMetaPlate::Values& v)
        {
            // The first attempt passes replace false, so a name clash comes back as exists and is
            // asked about before anything is overwritten.
            if (auto* flows = weak.get())
                flows->saveAsWith (v.name, v.category, v.tags, v.description, false);
        },
        context.plateScale);
}

void PresetSaveFlows::saveAsWith (const juce::String& name, const juce::String& category, const juce::StringArray& tags,
                                  const juce::String& description, bool replace)
{
    int systemError = 0;
    // replace is true only on the retry from the question's REPLACE answer.
    const auto code = context.platform.savePresetAs (name, { category, tags, description }, replace, &systemError);

    if (code == SaveResult::saved)
    {
        rebuildBrowser();
    }
    else if (code == SaveResult::exists)
    {
        // The question quotes the name as sanitisePresetName gives it, not as typed. The lambda
        // copies name and information, so the retry writes the same values after the plate has
        // gone.
        tola::askYesNo (&context.dialogParent, context.look, "Save preset",
                        "A preset named " + quoted (sanitisePresetName (name)) + " exists. Replace it?", "REPLACE", "CANCEL",
                        [weak = juce::WeakReference<PresetSaveFlows> (this), name, category, tags, description]
                        {
                            if (auto* flows = weak.get())
                                flows->saveAsWith (name, category, tags, description, true);
                        });
    }
    else
    {
        // badName, failed and any other code land here; saveFailureMessage picks the wording.
        showMessage (saveFailureMessage (code, systemError));
    }
}

void PresetSaveFlows::showEditMeta (const juce::String& name)
{
    JUCE_ASSERT_MESSAGE_THREAD

    const auto preset = readPresetFile (userPresetFile (name));

    // A user preset whose file cannot be read opens no plate and shows no message.
    if (! preset.has_value())
        return;

    const tola::PresetMetaPlate::Values values { name, preset->meta.category, preset->meta.tags, preset->meta.description };

    tola::PresetMetaPlate::show (
        context.view, "Edit preset", false, values, plateOptions(),
        [weak = juce::WeakReference<PresetSaveFlows> (this), name] (const tola::PresetMetaPlate::Values& v)
        {
            if (auto* flows = weak.get())
            {
                // name is captured by value, so the edit goes to the preset the plate was opened
                // for; the name itself is never changed.
                flows->context.platform.updateUserPresetMeta (name, { v.category, v.tags, v.description });
                flows->rebuildBrowser();
            }
        },
        context.plateScale);
}

juce::File PresetSaveFlows::startFolder()
{
    // Falls back to the documents folder when the user preset folder has an empty path or is not
    // an existing directory.
    const auto folder = userPresetFolder();

    if (folder.getFullPathName().isNotEmpty() && folder.isDirectory())
        return folder;

    return juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
}

void PresetSaveFlows::savePresetFile()
{
    JUCE_ASSERT_MESSAGE_THREAD

    const auto start =
        startFolder().getChildFile (juce::File::createLegalFileName (context.platform.currentName()) + presetExtension);

    // The suggested file is the current name made legal, plus ".vesk", inside the start folder.
    chooser->chooseFileToSave ("Save preset file", start, "*" + presetExtension,
                               [weak = juce::WeakReference<PresetSaveFlows> (this)] (const juce::File& file)
                               {
                                   // An empty juce::File is the chooser's cancel, so nothing is
                                   // exported.
                                   if (auto* flows = weak.get(); flows != nullptr && file != juce::File())
                                       flows->exportChosen (file);
                               });
}

void PresetSaveFlows::exportChosen (const juce::File& file)
{
    // The dialog warned about the file it returned; the export adds ".vesk" when it is missing,
    // and that file is not the one the dialog asked about.
    const auto target = file.hasFileExtension (presetExtension) ? file : file.withFileExtension (presetExtension);

    // Example: choosing "Bass" gives the target "Bass.vesk". If that file exists, the dialog never
    // warned about it, so the code asks. Choosing "Bass.vesk" keeps target equal to file, and an
    // existing file of that name was already confirmed in the dialog.
    if (target != file && target.exists())
        askToReplaceFile (target);
    else
        exportTo (target, target.exists());  // a file the dialog saw is replaced as agreed; a new name stays new
}

void PresetSaveFlows::askToReplaceFile (const juce::File& target)
{
    tola::askYesNo (&context.dialogParent, context.look, "Save preset file",
                    "A file named " + quoted (target.getFileName()) + " exists. Replace it?", "REPLACE", "CANCEL",
                    [weak = juce::WeakReference<PresetSaveFlows> (this), target]
                    {
                        if (auto* flows = weak.get())
                            flows->exportTo (target, true);
                    });
}

void PresetSaveFlows::exportTo (const juce::File& target, bool replaceExisting)
{
    int systemError = 0;

    // With replaceExisting false, an EEXIST from the platform is treated as a clash rather than as
    // a failure.
    if (context.platform.exportPreset (target, replaceExisting, &systemError))
    {
        rebuildBrowser();
        return;
    }

    // Another program wrote a file of that name after the dialog looked: ask, as for one it saw.
    if (! replaceExisting && systemError == EEXIST)
        askToReplaceFile (target);
    else
        showMessage ("The preset file could not be written.");

    // The browser is rebuilt after a failure too, while the question or message is still open.
    rebuildBrowser();
}

// The chooser's cancel reports an empty file, which both result callbacks ignore.
void PresetSaveFlows::closeFileDialog() { chooser->cancel(); }

void PresetSaveFlows::loadPresetFile()
{
    JUCE_ASSERT_MESSAGE_THREAD

    chooser->chooseFileToOpen ("Load preset file", startFolder(), "*" + presetExtension,
                               [weak = juce::WeakReference<PresetSaveFlows> (this)] (const juce::File& file)
                               {
                                   auto* flows = weak.get();

                                   // A cancelled dialog, or a flows object that is already gone,
                                   // loads nothing and shows no message.
                                   if (flows == nullptr || file == juce::File())
                                       return;

                                   // The reader refuses files over its size limit unread, so an
                                   // oversized file is "not a preset file" and nothing changes.
                                   if (! flows->context.platform.loadFile (file))
                                       flows->showMessage ("This is not a VESK preset file.");
                               });
}
}  // namespace kelvor::ui
