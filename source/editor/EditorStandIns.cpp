// STAND-INS: the overlay hosting and the main menu are built elsewhere and replace these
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

void VeskEditor::showMainMenu() {}
