#include "support/X11Window.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>

namespace vesk::test
{
X11Window::X11Window (int width, int height)
{
    auto* d = XOpenDisplay (nullptr);
    if (d == nullptr)
        return;

    display = d;
    const auto screen = DefaultScreen (d);
    window = XCreateSimpleWindow (d, RootWindow (d, screen), 0, 0, (unsigned) width, (unsigned) height, 0,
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

    // Only what lies on the screen can be read (the window sits at the origin).
    width = std::min (attributes.width, WidthOfScreen (attributes.screen));
    height = std::min (attributes.height, HeightOfScreen (attributes.screen));
    auto* image = XGetImage (d, window, 0, 0, (unsigned) width, (unsigned) height, AllPlanes, ZPixmap);
    if (image == nullptr)
        return {};

    std::vector<std::uint32_t> pixels ((size_t) width * (size_t) height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            pixels[(size_t) y * (size_t) width + (size_t) x] = 0xFF000000u | (std::uint32_t) (XGetPixel (image, x, y) & 0xFFFFFFu);

    XDestroyImage (image);
    return pixels;
}
} // namespace vesk::test
