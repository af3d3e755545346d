/*
 * Records X requests from all clients with the RECORD extension: XQueryTreeLog keeps the window of
 * each QueryTree, and XImagePutLog keeps the target and area of each PutImage or ShmPutImage. Each
 * log owns a heap Recorder with two connections: control creates, disables and frees the context,
 * while a thread blocks in XRecordEnableContext on the data connection and calls take per request.
 * take appends under the Recorder's mutex, and stop disables the context, joins the thread and
 * returns a copy of what was gathered.
 */
#include "support/XRequestLog.h"

#include <X11/Xlib.h>
#include <X11/Xproto.h>
#include <X11/extensions/record.h>
#include <X11/extensions/shmproto.h>

#include <cstring>
#include <mutex>
#include <optional>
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
            // data_len counts 4-byte units, so 2 units are the 8 bytes copied here.
            xResourceReq request;
            std::memcpy (&request, intercepted->data, sizeof (request));
            if (request.reqType == X_QueryTree)
            {
                const std::lock_guard<std::mutex> guard (recorder.lock);
                recorder.windows.push_back (request.id);
            }
        }

        // Every intercepted block is freed, whether or not anything was kept from it.
        XRecordFreeData (intercepted);
    }
};

XQueryTreeLog::XQueryTreeLog()
{
    // Both connections are opened before either is checked, so a failure closes whichever did open
    // and leaves recorder null, making isValid false and stop empty.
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
    // One range holding only the QueryTree core opcode, for all clients; datum flags of 0 ask for
    // no extra client or time headers.
    r->context = XRecordCreateContext (r->control, 0, &clients, 1, &range, 1);
    XFree (range);
    // The context is made on the control connection; syncing makes it exist on the server before
    // the data connection enables it.
    XSync (r->control, False);

    // The Recorder lives on the heap, so this pointer stays valid after the unique_ptr moves into
    // the member.
    auto* raw = r.get();
    r->thread = std::thread (
        [raw] { XRecordEnableContext (raw->data, raw->context, &Recorder::take, reinterpret_cast<XPointer> (raw)); });
    recorder = std::move (r);
}

XQueryTreeLog::~XQueryTreeLog()
{
    // stop ends the thread before the context it reads is freed and its connections closed.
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

    // The flag makes repeated stop calls, the destructor's included, disable and join only once;
    // later calls just return the same list.
    if (! recorder->stopped)
    {
        recorder->stopped = true;
        // Disabling makes the server send what it still holds, then end the recording call.
        XRecordDisableContext (recorder->control, recorder->context);
        // The disable must be flushed, since the thread's call returns only after the server acts
        // on it; join then waits for that return.
        XSync (recorder->control, False);
        recorder->thread.join();
    }

    const std::lock_guard<std::mutex> guard (recorder->lock);
    return recorder->windows;
}

//==============================================================================
struct XImagePutLog::Recorder
{
    Display* control = nullptr;
    Display* data = nullptr;  // used by the recording thread alone
    XRecordContext context = 0;
    int shmOpcode = -1;
    std::thread thread;
    std::mutex lock;
    std::vector<Put> puts;
    bool stopped = false;

    static void take (XPointer self, XRecordInterceptData* intercepted)
    {
        auto& recorder = *reinterpret_cast<Recorder*> (self);

        // data_len is in 4-byte units, so it is scaled to bytes before comparing with the fixed
        // request sizes; shorter blocks are skipped.
        if (intercepted->category == XRecordFromClient && intercepted->data_len * 4 >= sz_xPutImageReq)
        {
            std::optional<Put> put;
            const auto opcode = intercepted->data[0];

            if (opcode == X_PutImage)
            {
                xPutImageReq request;
                std::memcpy (&request, intercepted->data, sizeof (request));
                put = Put { request.drawable, request.dstX, request.dstY, request.width, request.height };
            }
            else if ((int) opcode == recorder.shmOpcode && intercepted->data[1] == X_ShmPutImage
                     && intercepted->data_len * 4 >= sz_xShmPutImageReq)
            {
                // An extension request carries the extension's major opcode in byte 0 and its
                // minor opcode in byte 1; the larger ShmPutImage size is checked on its own.
                xShmPutImageReq request;
                std::memcpy (&request, intercepted->data, sizeof (request));
                put = Put { request.drawable, request.dstX, request.dstY, request.srcWidth, request.srcHeight };
            }

            if (put.has_value())
            {
                const std::lock_guard<std::mutex> guard (recorder.lock);
                recorder.puts.push_back (*put);
            }
        }

        XRecordFreeData (intercepted);
    }
};

XImagePutLog::XImagePutLog()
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

    XRecordRange* ranges[2] = { XRecordAllocRange(), XRecordAllocRange() };
    ranges[0]->core_requests.first = X_PutImage;
    ranges[0]->core_requests.last = X_PutImage;
    int rangeCount = 1;

    int firstEvent = 0, firstError = 0;
    if (XQueryExtension (r->control, "MIT-SHM", &r->shmOpcode, &firstEvent, &firstError))
    {
        // The second range covers only ShmPutImage under MIT-SHM's major opcode; without the
        // extension only the first range is passed, and shmOpcode -1 matches no byte.
        ranges[1]->ext_requests.ext_major = { (unsigned char) r->shmOpcode, (unsigned char) r->shmOpcode };
        ranges[1]->ext_requests.ext_minor = { X_ShmPutImage, X_ShmPutImage };
        rangeCount = 2;
    }
    else
    {
        r->shmOpcode = -1;
    }

    XRecordClientSpec clients = XRecordAllClients;
    r->context = XRecordCreateContext (r->control, 0, &clients, 1, ranges, rangeCount);
    XFree (ranges[0]);
    XFree (ranges[1]);
    XSync (r->control, False);

    auto* raw = r.get();
    r->thread = std::thread (
        [raw] { XRecordEnableContext (raw->data, raw->context, &Recorder::take, reinterpret_cast<XPointer> (raw)); });
    recorder = std::move (r);
}

XImagePutLog::~XImagePutLog()
{
    stop();

    if (recorder != nullptr)
    {
        XRecordFreeContext (recorder->control, recorder->context);
        XCloseDisplay (recorder->control);
        XCloseDisplay (recorder->data);
    }
}

bool XImagePutLog::isValid() const noexcept { return recorder != nullptr; }

std::vector<XImagePutLog::Put> XImagePutLog::stop()
{
    if (recorder == nullptr)
        return {};

    if (! recorder->stopped)
    {
        recorder->stopped = true;
        XRecordDisableContext (recorder->control, recorder->context);
        XSync (recorder->control, False);
        recorder->thread.join();
    }

    const std::lock_guard<std::mutex> guard (recorder->lock);
    return recorder->puts;
}
}  // namespace vesk::test
