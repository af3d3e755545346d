/*
 * Interns a fixed list of window-manager atom names over one display connection that is opened on
 * the first call and never closed.
 */
#include "support/WindowManagerAtoms.h"

#include <X11/Xlib.h>

namespace vesk::test
{
bool ensureWindowManagerAtoms()
{
    static Display* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return false;

    const char* names[] = {
        "WM_PROTOCOLS", "WM_TAKE_FOCUS",       "WM_DELETE_WINDOW",           "_NET_WM_PING",  "WM_CHANGE_STATE",
        "WM_STATE",     "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_NORMAL", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN"
    };
    for (const auto* name : names)
        XInternAtom (display, name, False);

    // Returns only after the server has created every atom.
    XSync (display, False);
    return true;
}
}  // namespace vesk::test
