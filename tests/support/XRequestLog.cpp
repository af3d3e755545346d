#include "support/XRequestLog.h"

#include <X11/Xlib.h>
#include <X11/Xproto.h>
#include <X11/extensions/record.h>

#include <cstring>
#include <mutex>
#include <thread>

namespace vesk::test
{
struct XQueryTreeLog::Recorder
{
    Display* control = nullptr;
    Display* data = nullptr;  // used by the recording thread alone
    XRecordContext context = 0;
    std::thread thread;
    std::mutex lock;
    std::vector<unsigned long> windows;
    bool stopped = false;

    static void take (XPointer self, XRecordInterceptData* intercepted)
    {
        auto& recorder = *reinterpret_cast<Recorder*> (self);

        // A request as the client sent it: opcode, pad, length, then the window (its own byte order).
        if (intercepted->category == XRecordFromClient && intercepted->data_len >= 2)
        {
            xResourceReq request;
            std::memcpy (&request, intercepted->data, sizeof (request));
            if (request.reqType == X_QueryTree)
            {
                const std::lock_guard<std::mutex> guard (recorder.lock);
                recorder.windows.push_back (request.id);
            }
        }

        XRecordFreeData (intercepted);
    }
};

XQueryTreeLog::XQueryTreeLog()
{
    auto r = std::make_unique<Recorder>();
    r->control = XOpenDisplay (nullptr);
    r->data = XOpenDisplay (nullptr);

    int major = 0, minor = 0;
    if (r->control == nullptr || r->data == nullptr || ! XRecordQueryVersion (r->control, &major, &minor))
    {
        if (r->control != nullptr)
            XCloseDisplay (r->control);
        if (r->data != nullptr)
            XCloseDisplay (r->data);
        return;
    }

    auto* range = XRecordAllocRange();
    range->core_requests.first = X_QueryTree;
    range->core_requests.last = X_QueryTree;
    XRecordClientSpec clients = XRecordAllClients;
    r->context = XRecordCreateContext (r->control, 0, &clients, 1, &range, 1);
    XFree (range);
    XSync (r->control, False);

    auto* raw = r.get();
    r->thread = std::thread (
        [raw] { XRecordEnableContext (raw->data, raw->context, &Recorder::take, reinterpret_cast<XPointer> (raw)); });
    recorder = std::move (r);
}

XQueryTreeLog::~XQueryTreeLog()
{
    stop();

    if (recorder != nullptr)
    {
        XRecordFreeContext (recorder->control, recorder->context);
        XCloseDisplay (recorder->control);
        XCloseDisplay (recorder->data);
    }
}

bool XQueryTreeLog::isValid() const noexcept { return recorder != nullptr; }

std::vector<unsigned long> XQueryTreeLog::stop()
{
    if (recorder == nullptr)
        return {};

    if (! recorder->stopped)
    {
        recorder->stopped = true;
        // Disabling makes the server send what it still holds, then end the recording call.
        XRecordDisableContext (recorder->control, recorder->context);
        XSync (recorder->control, False);
        recorder->thread.join();
    }

    const std::lock_guard<std::mutex> guard (recorder->lock);
    return recorder->windows;
}
}  // namespace vesk::test
