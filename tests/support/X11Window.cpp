/*
 * Makes plain top-level X windows for tests and reads screen pixels, each piece over its own Xlib
 * connection. An X11Window opens a connection in its constructor, keeps it with the window id for
 * its lifetime, and closes both in the destructor. When the display cannot be opened, both stay
 * empty and every other member does nothing or returns empty. Changing calls end in XSync so the
 * server has acted before they return, and queries sync first so they see earlier requests.
 */
#include "support/X11Window.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>

#include <unistd.h>

namespace vesk::test
{
namespace
{
    // Reads a width by height block at (x, y) of source in row-major order, the same reader
    // serving captureScreenArea and capture. Each pixel keeps the low 24 bits of its value under
    // an alpha of 0xFF, so 0x00123456 becomes 0xFF123456. The result is empty when the server
    // gives no image.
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
}  // namespace

std::vector<std::uint32_t> captureScreenArea (int x, int y, int width, int height, int& outWidth, int& outHeight)
{
    auto* d = XOpenDisplay (nullptr);
    if (d == nullptr)
        return {};

    auto* screen = DefaultScreenOfDisplay (d);
    // Negative origins move to 0, and the size is clipped to the screen's right and bottom edges:
    // on a 1024-wide screen, x = 1000 and width = 100 give outWidth = 24.
    x = std::max (0, x);
    y = std::max (0, y);
    outWidth = std::min (width, WidthOfScreen (screen) - x);
    outHeight = std::min (height, HeightOfScreen (screen) - y);

    std::vector<std::uint32_t> pixels;
    // An area wholly off the screen leaves a non-positive size in the out parameters and an empty
    // result; without a display the out parameters are not touched.
    if (outWidth > 0 && outHeight > 0)
        pixels = readImage (d, RootWindowOfScreen (screen), x, y, outWidth, outHeight);

    XCloseDisplay (d);
    return pixels;
}

bool screenSize (int& width, int& height)
{
    auto* d = XOpenDisplay (nullptr);
    if (d == nullptr)
        return false;

    width = WidthOfScreen (DefaultScreenOfDisplay (d));
    height = HeightOfScreen (DefaultScreenOfDisplay (d));
    XCloseDisplay (d);
    return true;
}

// Without a display the window stays 0, so isValid is false and every other member does nothing.
X11Window::X11Window (int width, int height, int x, int y, bool mapped)
{
    auto* d = XOpenDisplay (nullptr);
    if (d == nullptr)
        return;

    display = d;
    const auto screen = DefaultScreen (d);
    window = XCreateSimpleWindow (d, RootWindow (d, screen), x, y, (unsigned) width, (unsigned) height, 0, BlackPixel (d, screen),
                                  BlackPixel (d, screen));
    if (mapped)
        map();
    else
        XSync (d, False);  // the server knows the window before anyone embeds into it
}

void X11Window::map()
{
    if (auto* d = static_cast<Display*> (display); d != nullptr && window != 0)
    {
        XMapWindow (d, window);
        XSync (d, False);
    }
}

void X11Window::focus()
{
    if (auto* d = static_cast<Display*> (display); d != nullptr && window != 0)
    {
        XSetInputFocus (d, window, RevertToParent, CurrentTime);
        XSync (d, False);
    }
}

void X11Window::moveTo (int x, int y)
{
    if (auto* d = static_cast<Display*> (display); d != nullptr && window != 0)
    {
        XMoveWindow (d, window, x, y);
        XSync (d, False);
    }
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

void X11Window::setMapped (bool mapped)
{
    auto* d = static_cast<Display*> (display);
    if (d == nullptr || window == 0)
        return;

    if (mapped)
        XMapWindow (d, window);
    else
        XUnmapWindow (d, window);

    XSync (d, False);
}

void X11Window::takeInputFocus()
{
    auto* d = static_cast<Display*> (display);
    if (d == nullptr || window == 0)
        return;

    // A window manager maps the window in its own time; focus can only go to a viewable window.
    for (int i = 0; i < 200; ++i)
    {
        XWindowAttributes attributes {};
        if (XGetWindowAttributes (d, window, &attributes) != 0 && attributes.map_state == IsViewable)
            break;
        usleep (5000);
    }

    // Reached once the window is viewable or after 200 polls 5 ms apart, about one second; the
    // focus request goes out either way.
    XSetInputFocus (d, window, RevertToParent, CurrentTime);
    XSync (d, False);
}

bool X11Window::screenPosition (int& x, int& y) const
{
    auto* d = static_cast<Display*> (display);
    if (d == nullptr || window == 0)
        return false;

    // Flushes pending moves first so the answer reflects them, then translates the window's (0, 0)
    // into root coordinates.
    XSync (d, False);
    Window child = 0;
    return XTranslateCoordinates (d, window, DefaultRootWindow (d), 0, 0, &x, &y, &child) != 0;
}

int X11Window::childCount() const
{
    auto* d = static_cast<Display*> (display);
    if (d == nullptr || window == 0)
        return 0;

    XSync (d, False);
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    // Only the count is kept; the list Xlib allocated is freed, and a failed query reports 0.
    if (XQueryTree (d, window, &root, &parent, &children, &count) == 0)
        return 0;

    if (children != nullptr)
        XFree (children);
    return static_cast<int> (count);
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

    // Only what lies on the screen can be read (a top-level window's position is on the root).
    width = std::min (attributes.width, WidthOfScreen (attributes.screen) - std::max (0, attributes.x));
    // As with the width: a window at y = 700 with height 200 on a 768-high screen gets height
    // min(200, 68) = 68.
    height = std::min (attributes.height, HeightOfScreen (attributes.screen) - std::max (0, attributes.y));
    // A failed attribute query leaves width and height unchanged; a window wholly off screen gets
    // non-positive sizes and an empty result.
    if (width <= 0 || height <= 0)
        return {};
    return readImage (d, window, 0, 0, width, height);
}
}  // namespace vesk::test
