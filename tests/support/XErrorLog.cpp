/*
 * Installs process-wide Xlib error handlers: one that only prints each error, and a scoped
 * recorder that also appends it to the one live XErrorRecord. The recorder reaches that object
 * through a mutex-guarded global pointer, set in the constructor and cleared in the destructor
 * after the earlier handler is restored.
 */
#include "XErrorLog.h"

#include <X11/Xlib.h>

#include <cstdio>
#include <mutex>

namespace vesk::test
{
namespace
{
    std::mutex recordLock;
    XErrorRecord* activeRecord = nullptr;

    int logXError (Display* display, XErrorEvent* event)
    {
        char text[128] = {};
        XGetErrorText (display, event->error_code, text, (int) sizeof (text));
        std::fprintf (stderr, "X error (ignored, as a host would): %s, request %d, resource 0x%lx\n", text,
                      (int) event->request_code, (unsigned long) event->resourceid);
        // Returning 0 lets Xlib carry on instead of exiting.
        return 0;
    }
}  // namespace

void logXErrorsInsteadOfExiting() { XSetErrorHandler (logXError); }

void useXlibDefaultErrorHandler() { XSetErrorHandler (nullptr); }

XErrorRecord::XErrorRecord()
{
    {
        const std::lock_guard<std::mutex> l (recordLock);
        activeRecord = this;
    }
    // The pointer is set before the handler goes in, so an error arriving at once already has a
    // record to land in; the capture-free lambda converts to Xlib's handler type.
    previousHandler = reinterpret_cast<void*> (
        XSetErrorHandler ([] (Display* display, XErrorEvent* event) { return record (display, event); }));
}

XErrorRecord::~XErrorRecord()
{
    XSetErrorHandler (reinterpret_cast<XErrorHandler> (previousHandler));
    const std::lock_guard<std::mutex> l (recordLock);
    activeRecord = nullptr;
}

int XErrorRecord::record (void* display, void* event)
{
    auto* d = static_cast<Display*> (display);
    auto* e = static_cast<XErrorEvent*> (event);
    char text[128] = {};
    XGetErrorText (d, e->error_code, text, (int) sizeof (text));
    {
        const std::lock_guard<std::mutex> l (recordLock);
        if (activeRecord != nullptr)
            activeRecord->recorded.push_back (std::string (text) + ", request " + std::to_string ((int) e->request_code));
    }
    return logXError (d, e);
}

std::vector<std::string> XErrorRecord::errors() const
{
    const std::lock_guard<std::mutex> l (recordLock);
    return recorded;
}
}  // namespace vesk::test
