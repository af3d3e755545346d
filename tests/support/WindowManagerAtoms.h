#pragma once

namespace vesk::test
{
/** Creates the window-manager atoms that JUCE 7 looks up without creating (WM_PROTOCOLS,
    _NET_WM_STATE and the like). A bare virtual X server with no window manager lacks them,
    and JUCE's first window then dies of a BadAtom error. Call before the first JUCE window;
    false when there is no display. The connection stays open so the atoms outlive the call
    even on a server that resets when its last client leaves. */
bool ensureWindowManagerAtoms();
}  // namespace vesk::test
