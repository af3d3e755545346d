// JUCE's X11 headers (XWindowSystem, X11Symbols), for asking the X server about a window.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "editor/ShowingWatch.h"

namespace kelvor::ui
{
ShowingWatch::ShowingWatch (juce::Component& toWatch, std::function<void (bool)> changed)
    : juce::ComponentMovementWatcher (&toWatch), watched (toWatch), onChange (std::move (changed)), showing (isOnScreen (toWatch))
{
    startTimer (250);
}

ShowingWatch::~ShowingWatch() = default;

void ShowingWatch::check()
{
    const auto now = isOnScreen (watched);

    if (now == showing)
        return;

    showing = now;

    if (onChange != nullptr)
        onChange (showing);
}

bool ShowingWatch::isOnScreen (juce::Component& c)
{
    if (! c.isShowing())
        return false;

#if JUCE_LINUX
    auto* peer = c.getPeer();
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();

    if (peer == nullptr || windowSystem == nullptr || windowSystem->getDisplay() == nullptr)
        return true;

    // Viewable: the window and every window above it are mapped. A window that cannot be asked
    // about (gone already) counts as seen: painting on is the safe side.
    XWindowAttributes attributes {};
    juce::XWindowSystemUtilities::ScopedXLock xLock;

    if (juce::X11Symbols::getInstance()->xGetWindowAttributes (windowSystem->getDisplay(), (::Window) peer->getNativeHandle(),
                                                               &attributes)
        == 0)
        return true;

    return attributes.map_state == IsViewable;
#else
    return true;
#endif
}
}  // namespace kelvor::ui
