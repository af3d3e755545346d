// The framework's X11 declarations (Xlib types, its symbol table and window system) come with
// its header only when asked for, before anything else includes it.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "X11WindowQueries.h"

namespace tola
{
#if JUCE_LINUX || JUCE_BSD
namespace
{
    juce::X11Symbols::XQueryTree originalQueryTree = nullptr;

    bool isOwnWindow (::Display* display, ::Window window)
    {
        auto& x = *juce::X11Symbols::getInstance();

        for (int screen = 0; screen < x.xScreenCount (display); ++screen)
            if (window == x.xRootWindow (display, screen))
                return true;

        for (int i = juce::ComponentPeer::getNumPeers(); --i >= 0;)
            if (auto* peer = juce::ComponentPeer::getPeer (i);
                peer != nullptr && (::Window) (juce::pointer_sized_uint) peer->getNativeHandle() == window)
                return true;

        return false;
    }

    Status queryOwnTreesOnly (::Display* display, ::Window window, ::Window* root, ::Window* parent, ::Window** children,
                              unsigned int* count)
    {
        if (! isOwnWindow (display, window))
        {
            // As the server answers for a window it does not know: nothing found.
            *children = nullptr;
            *count = 0;
            return 0;
        }

        return originalQueryTree (display, window, root, parent, children, count);
    }
}  // namespace

void confineWindowTreeQueries()
{
    // The message thread, or a thread holding its lock while it stands still: a CLAP host that
    // drives no message loop opens the editor from its own main thread that way.
    JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED

    // The symbols are loaded when the window system opens its display: replacing the entry
    // earlier would be undone then. A later window system (after every window closed) loads
    // them afresh, so the entry is checked each time.
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    if (windowSystem == nullptr || windowSystem->getDisplay() == nullptr)
        return;

    auto& x = *juce::X11Symbols::getInstance();
    if (x.xQueryTree == &queryOwnTreesOnly)
        return;

    originalQueryTree = x.xQueryTree;
    x.xQueryTree = &queryOwnTreesOnly;
}

std::optional<bool> isWindowViewable (juce::ComponentPeer& peer)
{
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    if (windowSystem == nullptr || windowSystem->getDisplay() == nullptr)
        return std::nullopt;

    const juce::XWindowSystemUtilities::ScopedXLock lock;
    XWindowAttributes attributes {};
    if (juce::X11Symbols::getInstance()->xGetWindowAttributes (
            windowSystem->getDisplay(), (::Window) (juce::pointer_sized_uint) peer.getNativeHandle(), &attributes)
        == 0)
        return std::nullopt;

    return attributes.map_state == IsViewable;
}
#else
void confineWindowTreeQueries() {}

std::optional<bool> isWindowViewable (juce::ComponentPeer& peer) { return peer.getComponent().isShowing(); }
#endif
}  // namespace tola
