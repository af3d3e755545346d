#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

namespace tola
{
/** Keeps the framework's X11 code in this module from asking the X server about windows that
    belong to other clients (the host, the window manager), and from letting the host hear of
    requests on this module's own windows once the server has destroyed them.

    Xlib has one error handler per process, the host's, and most hosts end the process on any
    error. JUCE walks window trees with XQueryTree: on every focus change it climbs from the
    window that holds the focus, and on every move of any top-level window it climbs from each
    of its own windows through the host's and the window manager's. Those windows can be
    destroyed by their owners at any moment, on their own connections; a walk that reaches one
    just destroyed is a BadWindow error in the host. With this installed, the walks ask only
    about this module's own windows and the root: a walk that would leave them ends there.
    For this module's windows the answers stay the same, since none of its windows holds
    another client's windows.

    A host may also destroy its own window, and with it the editor's, before it removes the
    editor. From then on every request on the editor's window fails. The window's destruction
    is noted from the server's event, and the requests without a reply that the framework
    makes on it (paints, hiding, focus, its own destruction) are left out. An error that comes
    anyway (a request made before the event arrived) never reaches the host's handler: errors
    on this module's windows are taken by a hook on the framework's display, which Xlib asks
    first while it waits for a reply, and each paint is followed by such a wait.

    Installs itself once the framework's X connection is open; calling it again does nothing.
    Message thread, or a thread holding the message manager's lock. */
void confineWindowRequests();

/** Whether the native window of this peer is mapped with all its ancestors (actually on
    screen, or covered only by other windows): false once the window is gone, nothing when
    the X server cannot be asked without risk (no connection, or the error hook of
    confineWindowRequests is not in place), so each caller picks its safe side. Asks the X
    server about this window alone; a window known gone is not asked about. */
std::optional<bool> isWindowViewable (juce::ComponentPeer& peer);
}  // namespace tola
