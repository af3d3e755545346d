// STAND-INS: the overlay hosting is built elsewhere and replaces these definitions (and this
// file) when it lands. Each does the least that keeps the editor honest:
// nothing opens yet.

#include "VeskEditor.h"

void VeskEditor::showPresetBrowser (bool) {}

void VeskEditor::showQuickStart (bool) {}

void VeskEditor::closeOverlay()
{
    overlay.reset();
    browser = nullptr;
    aboutCard = nullptr;
    pendingCheckResult = nullptr;
}
