#pragma once

#include <cstdint>
#include <vector>

namespace vesk::test
{
/** A plain top-level X11 window made without JUCE: the parent a host gives a plug-in's editor. */
/** An area of the default screen's root window, as capture gives it (clipped to the screen). */
std::vector<std::uint32_t> captureScreenArea (int x, int y, int width, int height, int& outWidth, int& outHeight);

class X11Window
{
public:
    /** A window of that size at (x, y) on the screen (a window manager may place it elsewhere). */
    X11Window (int width, int height, int x = 0, int y = 0);
    ~X11Window();

    bool isValid() const noexcept { return window != 0; }
    unsigned long id() const noexcept { return window; }

    /** The window's pixels on the screen, its embedded children included, as 0xAARRGGBB rows
        (alpha 0xFF); empty when the server refused. Waits for the server to finish drawing. */
    std::vector<std::uint32_t> capture (int& width, int& height) const;

    X11Window (const X11Window&) = delete;
    X11Window& operator= (const X11Window&) = delete;

private:
    void* display = nullptr;
    unsigned long window = 0;
};
} // namespace vesk::test
