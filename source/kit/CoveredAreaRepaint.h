#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace tola
{
/** Makes a window of its own (a popup menu, a dialog, a file chooser) repaint what it covered in
    this process's other windows when it is hidden or deleted.

    The X server asks the windows beneath to redraw, but in a plug-in those requests can sit
    unread: JUCE's X connection reads them while it waits for the window's destruction, and the
    host's loop only wakes the plug-in for data still on the connection. Until the next input
    event the area would keep the closed window's pixels. Message thread only. */
void repaintCoveredAreaOnClose (juce::Component& window);
}  // namespace tola
