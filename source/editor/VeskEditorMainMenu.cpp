// The editor's side of the main menu: what the menu reads and the operations its rows reach.

#include "VeskEditor.h"

#include "HelpTexts.h"
#include "MainMenu.h"
#include "kit/MenuShowing.h"
#include "UserManual.h"
#include "platform/FolderLauncher.h"
#include "platform/UserPresetStore.h"
#include "processor/VeskProcessor.h"
#include "services/LogFile.h"

juce::PopupMenu VeskEditor::buildMainMenu()
{
    JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED

    // The operations capture the editor; the menu runs them only while it exists.
    kelvor::ui::MainMenuContext context { processor, processor.state, processor.platform.midiMap,
                                          tola::online::UpdateChecker::instance(), *this };
    context.scale = scale;
    context.scaleSteps.assign (kelvor::ui::EditorScale::steps.begin(), kelvor::ui::EditorScale::steps.end());

    context.showUpdateAlert = [this] (const tola::online::UpdateInfo& info) { showUpdateAlertFor (info); };
    context.loadInitPreset = [this] { processor.platform.loadPreset (0, false); };
    context.loadPresetFile = [this] { saveFlows->loadPresetFile(); };
    context.savePresetFile = [this] { saveFlows->savePresetFile(); };
    context.rebuildBrowser = [this] { rebuildBrowser(); };
    context.setTooltipsEnabled = [this] (bool on) { setTooltipsEnabled (on); };
    context.chooseScale = [this] (float step)
    {
        applyScale (step, false);
        processor.platform.setUiScale (scale);  // the choice goes into the plug-in state
    };
    context.setDelta = [this] (bool on) { processor.setBoolParam ("delta", on); };
    context.checkNow = [this] { link.checkNow(); };
    context.supportInfo = [this] { return tola::supportInfoText (processor); };
    context.copyToClipboard = [] (const juce::String& text) { juce::SystemClipboard::copyTextToClipboard (text); };

    context.showAbout = [this] { showAbout(); };

    context.presetFolder = kelvor::userPresetFolder();
    context.logFolder = tola::logFolder();
    context.openFolder = [] (const juce::File& folder) { return kelvor::openFolderInFileManager (folder); };
    context.openManual = [] { kelvor::ui::openManual(); };

    return kelvor::ui::buildMainMenu (context);
}

void VeskEditor::showMainMenu()
{
    JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED

    // Placed against the MENU key (below it when there is room), not at the pointer.
    tola::showMenu (buildMainMenu(), menuLook,
                    juce::PopupMenu::Options().withTargetComponent (&topBar.getMenuKey()).withMinimumWidth (236));
}
