// STAND-INS: the editor's overlays, save flows and menus are built elsewhere and replace these
// definitions (and this file) when they land. Each does the least that keeps the editor honest:
// nothing opens yet.

#include "VeskEditor.h"

void VeskEditor::showPresetBrowser (bool) {}

void VeskEditor::showQuickStart (bool) {}

void VeskEditor::closeOverlay()
{
    overlay.reset();
    browser = nullptr;
    pendingCheckResult = nullptr;
}

void VeskEditor::savePresetInPlace() {}

void VeskEditor::showSaveAs() {}

void VeskEditor::showMainMenu() {}

void VeskEditor::showControlMenu (const juce::String&) {}
