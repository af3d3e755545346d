// The framework's X11 declarations come with its header only when asked for, before anything
// else includes it.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "x11/QueuedXEvents.h"

#include <juce_gui_basics/juce_gui_basics.h>

#if JUCE_LINUX || JUCE_BSD
#include <juce_events/native/juce_linux_EventLoopInternal.h>
#endif

namespace tola
{
void dispatchQueuedXEvents()
{
    JUCE_ASSERT_MESSAGE_THREAD

#if JUCE_LINUX || JUCE_BSD
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    if (windowSystem == nullptr || windowSystem->getDisplay() == nullptr)
        return;

    // The framework's own callback for its connection: it takes events while Xlib has any.
    juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd (
        juce::X11Symbols::getInstance()->xConnectionNumber (windowSystem->getDisplay()));
#endif
}
}  // namespace tola
