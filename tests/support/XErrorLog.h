#pragma once

namespace vesk::test
{
/** Makes an X protocol error a line on stderr instead of the end of the process. JUCE installs
    its own tolerant handler only in stand-alone applications; a plug-in relies on its host's,
    and every host has one. Without it Xlib's default handler exits on the first error, such
    as a BadWindow from asking about a window that another test process on the same virtual
    display has just destroyed. */
void logXErrorsInsteadOfExiting();

/** Puts Xlib's own default handler back: it prints the error and exits the process, as it
    does in a host that never installs a handler of its own. */
void useXlibDefaultErrorHandler();
}  // namespace vesk::test
