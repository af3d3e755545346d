// What VESK.vst3 does when the host loads it, before any entry point is called.

#include "x11/WindowManagerAtoms.h"

namespace
{
// JUCE's VST3 wrapper starts its message thread, whose first act is to open JUCE's window
// system (which reads the window-manager atoms once), inside the factory's first
// createInstance, before any code of ours runs. Loading is the last moment that comes before.
[[maybe_unused]] const bool windowManagerAtomsMade = []
{
    tola::createWindowManagerAtoms();
    return true;
}();
}  // namespace
