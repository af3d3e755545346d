#include "XErrorLog.h"

#include <X11/Xlib.h>

#include <cstdio>

namespace vesk::test
{
namespace
{
    int logXError (Display* display, XErrorEvent* event)
    {
        char text[128] = {};
        XGetErrorText (display, event->error_code, text, (int) sizeof (text));
        std::fprintf (stderr, "X error (ignored, as a host would): %s, request %d, resource 0x%lx\n", text,
                      (int) event->request_code, (unsigned long) event->resourceid);
        return 0;
    }
}  // namespace

void logXErrorsInsteadOfExiting() { XSetErrorHandler (logXError); }

void useXlibDefaultErrorHandler() { XSetErrorHandler (nullptr); }
}  // namespace vesk::test
