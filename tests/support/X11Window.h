#pragma once

#include <cstdint>
#include <vector>

namespace vesk::test
{
/** A plain top-level X11 window made without JUCE: the parent a host gives a plug-in's editor. */
/** An area of the default screen's root window, as capture gives it (clipped to the screen). */
std::vector<std::uint32_t> captureScreenArea (int x, int y, int width, int height, int& outWidth, int& outHeight);

/** The default screen's size in pixels; false without a display. */
bool screenSize (int& width, int& height);

class X11Window
{
public:
    /** At (x, y) on the root window (without a window manager it stays there); mapped at once
        unless asked otherwise (hosts often map their window after embedding). */
    X11Window (int width, int height, int x = 0, int y = 0, bool mapped = true);
    ~X11Window();

    /** Maps the window and waits for the server to have done it. */
    void map();

    /** Takes the keyboard focus, as a host's own window does when the user clicks it. */
    void focus();

    /** Moves the window: every client that watches the root's children hears of it. */
    void moveTo (int x, int y);

    bool isValid() const noexcept { return window != 0; }
    unsigned long id() const noexcept { return window; }

    /** Maps or unmaps the window, as a host shows or hides its plug-in window, and waits
        until the server has done it. */
    void setMapped (bool mapped);

    /** Gives this window the keyboard, as a host does when its own widgets are clicked. */
    void takeInputFocus();

    /** The window's pixels on the screen, its embedded children included, as 0xAARRGGBB rows
        (alpha 0xFF); empty when the server refused. Waits for the server to finish drawing. */
    std::vector<std::uint32_t> capture (int& width, int& height) const;

    /** Where the window's top-left is on the screen (a window manager may have moved it). */
    bool screenPosition (int& x, int& y) const;

    /** How many windows are embedded in this one (a plug-in's editor is one). */
    int childCount() const;

    X11Window (const X11Window&) = delete;
    X11Window& operator= (const X11Window&) = delete;

private:
    void* display = nullptr;
    unsigned long window = 0;
};
}  // namespace vesk::test
