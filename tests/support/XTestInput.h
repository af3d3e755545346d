#pragma once

#include <functional>
#include <string>
#include <vector>

namespace vesk::test
{
/** Real mouse and keyboard input through the X server (the XTest extension), as a user's hand
    gives it: the events go to whichever window the server routes them to, so keyboard focus,
    grabs, menus and overlays decide where they land, exactly as in a host.

    Every call ends by letting the server and the test's own event loop catch up: `settle`
    (given at construction) runs the receiving side's message loop, for example the JUCE
    message pump of the test process, or of the host. Positions are in root-window (screen)
    pixels. No JUCE in here, so the host-level tests can use it too. */
class XTestInput
{
public:
    using Settle = std::function<void()>;

    explicit XTestInput (Settle settleToUse);
    ~XTestInput();

    /** False without a display or without the XTest extension. */
    bool isValid() const noexcept { return display != nullptr; }

    void moveTo (int x, int y);
    void press (int button = 1);
    void release (int button = 1);
    void click (int x, int y, int button = 1);

    /** A click whose press and release reach the server back to back (as xdotool sends them):
        the receiver finds both waiting and handles them in one go, before anything its own
        handling of the press caused (a focus change, say) comes back to it. */
    void tap (int x, int y, int button = 1);

    /** A click where the pointer is, press and release back to back, with no turn for the
        receiver before them (what reached it just before, a focus change say, waits with them). */
    void tapHere (int button = 1);

    /** Two clicks at one place within the double-click interval. */
    void doubleClick (int x, int y);

    /** Presses and releases one key by its X key name ("Return", "Escape", "Down", "Tab", "a",
        "F2"), with modifiers held ("ctrl", "shift", "alt" separated by '+', or empty). */
    void key (const std::string& keyName, const std::string& modifiers = {});

    /** Holds a key down (true) or lets it go, by its X key name ("Control_L"): for a click with
        a modifier held. */
    void holdKey (const std::string& keyName, bool down);

    /** Types UTF-8 text character by character; characters that no key gives on this server
        (other scripts, symbols) are typed through a spare key code remapped for the moment, as
        xdotool does. */
    void type (const std::string& utf8Text);

    /** Waits for the server to handle what was sent, then runs `settle` a few rounds. */
    void sync();

    XTestInput (const XTestInput&) = delete;
    XTestInput& operator= (const XTestInput&) = delete;

private:
    void* display = nullptr;
    Settle settle;
    int spareKeyCode = 0;

    void keyCodeEvent (int keyCode, bool down);
    void typeCodePoint (unsigned long codePoint);
};

/** The X window that holds the keyboard focus now (0 when none or no display), and whether
    a window is mapped (viewable). */
unsigned long focusedWindow();

/** Gives the keyboard focus to a window, as a host does to its own window when its widgets are
    clicked (JUCE's own windows never take it back from a plug-in's window inside them). */
void setInputFocus (unsigned long window);

/** Lets the keyboard follow the pointer (the focus "pointer root"): keys go to whichever window
    is under the pointer, and no window holds the focus. */
void letKeyboardFollowPointer();

/** Whether a window manager runs on the display (it announces itself on the root window). */
bool windowManagerRunning();
bool isWindowViewable (unsigned long window);

/** Top-level windows of this process's X connections that are mapped now, beside those listed
    as expected: counts mapped children of the root window whose _NET_WM_PID, or JUCE's own
    window property, names this process. */
int countMappedTopLevelWindowsOfThisProcess();

/** Those windows themselves. */
std::vector<unsigned long> mappedTopLevelWindowsOfThisProcess();

/** A top-level window on the screen: its X id and its area in screen pixels. */
struct MappedWindow
{
    unsigned long id = 0;
    int x = 0, y = 0, width = 0, height = 0;
};

/** Those windows with their areas (menus, tooltips and dialogs among them). */
std::vector<MappedWindow> mappedTopLevelWindowAreasOfThisProcess();
}  // namespace vesk::test
