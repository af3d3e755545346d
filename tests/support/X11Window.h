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
    X11Window (int width, int height);
    ~X11Window();

    bool isValid() const noexcept { return window != 0; }
    unsigned long id() const noexcept { return window; }

    /** Gives this window the keyboard, as a host does when its own widgets are clicked. */
    void takeInputFocus();

    /** Where the window's top-left corner is on the screen (a window manager may have moved
        it); false when the server cannot tell. */
    bool screenPosition (int& x, int& y) const;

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
