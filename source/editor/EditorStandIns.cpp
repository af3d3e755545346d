// STAND-IN: the main menu is built elsewhere and replaces this definition (and this file) when
// it lands. It does the least that keeps the editor honest: nothing opens yet.

#include "VeskEditor.h"

void VeskEditor::showMainMenu() {}
