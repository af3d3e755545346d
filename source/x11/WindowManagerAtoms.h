#pragma once

namespace tola
{
/** Makes sure the X server knows the window-manager atoms (WM_PROTOCOLS, WM_STATE,
    _NET_WM_STATE and their kin) before JUCE's window system opens its display.

    JUCE 7 only looks these atoms up (it never creates them) when its window system starts,
    and later uses them in requests on the windows it makes; on an X server without a window
    manager they do not exist, each such request then fails with BadAtom, and a host that
    keeps Xlib's default error handler exits. Creating them is what any window manager does
    on start; they are plain names on the server.

    Both modules call this before anything can start JUCE's window system. Safe from any
    thread, and cheap after the first call. The connection that made them stays open until
    the module is unloaded, so that a server which resets when its last client leaves keeps
    them until JUCE's own connection is there. Does nothing without an X server or Xlib. */
void createWindowManagerAtoms();
}  // namespace tola
