// What VESK.vst3 does when the host loads it, before any entry point is called.

#include "editor/WindowManagerAtoms.h"
#include "processor/ModuleThreads.h"

#include <juce_events/juce_events.h>

namespace
{
juce::MessageManagerLock* heldMessageThread = nullptr;

// JUCE's VST3 wrapper runs the module's messages (timers, repaints) on a thread of its own
// until a host's run loop takes over, and keeps that thread out of our reach. When it still
// runs as the module's statics go (a host that exits with instances alive), it is held where
// it stands: the message manager's lock, taken and never given back, keeps it waiting for us.
void holdJuceMessageThread()
{
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    if (mm == nullptr || mm->isThisTheMessageThread() || mm->currentThreadHasLockedMessageManager()
        || ! tola::module::isModuleThread ((pthread_t) mm->getCurrentMessageThread()))
        return;

    heldMessageThread = new juce::MessageManagerLock();
}

// JUCE's VST3 wrapper starts its message thread, whose first act is to open JUCE's window
// system (which reads the window-manager atoms once), inside the factory's first
// createInstance, before any code of ours runs. Loading is the last moment that comes before.
[[maybe_unused]] const bool loaded = []
{
    tola::createWindowManagerAtoms();
    tola::module::setMessageThreadStopper (&holdJuceMessageThread);
    return true;
}();
}  // namespace
