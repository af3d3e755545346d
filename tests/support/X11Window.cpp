#include "support/X11Window.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>

namespace vesk::test
{
namespace
{
    std::vector<std::uint32_t> readImage (Display* d, Window source, int x, int y, int width, int height)
    {
        auto* image = XGetImage (d, source, x, y, (unsigned) width, (unsigned) height, AllPlanes, ZPixmap);
        if (image == nullptr)
            return {};

        std::vector<std::uint32_t> pixels ((size_t) width * (size_t) height);
        for (int row = 0; row < height; ++row)
            for (int column = 0; column < width; ++column)
                pixels[(size_t) row * (size_t) width + (size_t) column] =
                    0xFF000000u | (std::uint32_t) (XGetPixel (image, column, row) & 0xFFFFFFu);

        XDestroyImage (image);
        return pixels;
    }
} // namespace

std::vector<std::uint32_t> captureScreenArea (int x, int y, int width, int height, int& outWidth, int& outHeight)
{
    auto* d = XOpenDisplay (nullptr);
    if (d == nullptr)
        return {};

    auto* screen = DefaultScreenOfDisplay (d);
    x = std::max (0, x);
    y = std::max (0, y);
    outWidth = std::min (width, WidthOfScreen (screen) - x);
    outHeight = std::min (height, HeightOfScreen (screen) - y);

    std::vector<std::uint32_t> pixels;
    if (outWidth > 0 && outHeight > 0)
        pixels = readImage (d, RootWindowOfScreen (screen), x, y, outWidth, outHeight);

    XCloseDisplay (d);
    return pixels;
}

X11Window::X11Window (int width, int height, int x, int y)
{
    auto* d = XOpenDisplay (nullptr);
    if (d == nullptr)
        return;

    display = d;
    const auto screen = DefaultScreen (d);
    window = XCreateSimpleWindow (d, RootWindow (d, screen), x, y, (unsigned) width, (unsigned) height, 0,
                                  BlackPixel (d, screen), BlackPixel (d, screen));
    XMapWindow (d, window);
    XSync (d, False);
}

X11Window::~X11Window()
{
    if (auto* d = static_cast<Display*> (display))
    {
        if (window != 0)
            XDestroyWindow (d, window);
        XCloseDisplay (d);
    }
}

std::vector<std::uint32_t> X11Window::capture (int& width, int& height) const
{
    auto* d = static_cast<Display*> (display);
    if (d == nullptr || window == 0)
        return {};

    XSync (d, False);
    XWindowAttributes attributes {};
    if (XGetWindowAttributes (d, window, &attributes) == 0)
        return {};

    // Only what lies on the screen can be read (from a window at the origin).
    width = std::min (attributes.width, WidthOfScreen (attributes.screen));
    height = std::min (attributes.height, HeightOfScreen (attributes.screen));
    return readImage (d, window, 0, 0, width, height);
}
} // namespace vesk::test
