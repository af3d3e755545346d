#pragma once

#include <memory>
#include <vector>

namespace vesk::test
{
/** Records, through the X server's RECORD extension, the window that every XQueryTree request
    of any client asks about, from construction until stop(). Lets a test check which windows
    a plug-in's own X connection walks, whatever library makes the request. No JUCE in here. */
class XQueryTreeLog
{
public:
    XQueryTreeLog();
    ~XQueryTreeLog();

    /** False without a display or without the RECORD extension. */
    bool isValid() const noexcept;

    /** Stops recording once the server has passed on everything sent so far; returns the
        windows asked about, in order. */
    std::vector<unsigned long> stop();

    XQueryTreeLog (const XQueryTreeLog&) = delete;
    XQueryTreeLog& operator= (const XQueryTreeLog&) = delete;

private:
    struct Recorder;
    std::unique_ptr<Recorder> recorder;
};

/** Records, through the same extension, the area of every image any client puts on a window
    (core PutImage and MIT-SHM's ShmPutImage, which JUCE's Linux windows draw with), from
    construction until stop(): what a window repainted. No JUCE in here. */
class XImagePutLog
{
public:
    struct Put
    {
        unsigned long drawable = 0;
        int x = 0, y = 0, width = 0, height = 0;  // in the drawable's pixels
    };

    XImagePutLog();
    ~XImagePutLog();

    bool isValid() const noexcept;

    /** Stops recording once the server has passed on everything sent so far; returns the puts
        in order. */
    std::vector<Put> stop();

    XImagePutLog (const XImagePutLog&) = delete;
    XImagePutLog& operator= (const XImagePutLog&) = delete;

private:
    struct Recorder;
    std::unique_ptr<Recorder> recorder;
};
}  // namespace vesk::test
