/*
 * Drives pointer and keyboard through XTEST on one connection owned by XTestInput, and answers
 * window queries over short-lived connections. Each input method sends fake events and then calls
 * sync, which flushes them and gives the optional settle callback four turns 5 ms apart. Typing
 * decodes UTF-8, maps each code point to a key symbol, and presses an existing key, with Shift on
 * the second level, or briefly binds the symbol to a spare key code found at construction.
 */
#include "support/XTestInput.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/XKBlib.h>
#include <X11/extensions/XTest.h>

#include <unistd.h>

#include <sstream>
#include <vector>

namespace vesk::test
{
namespace
{
    Display* asDisplay (void* d) { return static_cast<Display*> (d); }

    // Decodes UTF-8 into code points; a broken sequence gives U+FFFD and moves on by one byte.
    std::vector<unsigned long> codePoints (const std::string& text)
    {
        std::vector<unsigned long> result;
        for (size_t i = 0; i < text.size();)
        {
            const auto c = (unsigned char) text[i];
            // The lead byte gives the number of continuation bytes: 0xC3 >> 5 is 6, so 1; 0xE2 >>
            // 4 is 14, so 2; 0xF0 >> 3 is 30, so 3; a stray continuation byte such as 0x80 gives
            // -1.
            int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
            if (extra < 0 || i + (size_t) extra >= text.size())
            {
                result.push_back (0xFFFD);
                ++i;
                continue;
            }

            // The mask keeps the lead byte's payload bits (0x1F, 0x0F, 0x07); for C3 A9, cp starts
            // at 0x03 and becomes (0x03 << 6) | 0x29 = 0xE9.
            unsigned long cp = extra == 0 ? c : (unsigned long) (c & (0x3F >> extra));
            for (int k = 1; k <= extra; ++k)
                cp = (cp << 6) | ((unsigned char) text[i + (size_t) k] & 0x3Fu);

            result.push_back (cp);
            i += (size_t) extra + 1;
        }
        return result;
    }

    KeySym keySymFor (unsigned long codePoint)
    {
        // Example: U+00E9 gives key symbol 0xE9 and U+20AC gives 0x10020AC; control characters
        // other than newline, return and tab also take the 0x1000000 form.
        if (codePoint == '\n' || codePoint == '\r')
            return XK_Return;
        if (codePoint == '\t')
            return XK_Tab;
        // Latin-1 key symbols are the code points themselves; the rest live at 0x1000000 + U.
        return (codePoint >= 0x20 && codePoint <= 0x7E) || (codePoint >= 0xA0 && codePoint <= 0xFF)
                   ? (KeySym) codePoint
                   : (KeySym) (0x1000000 + codePoint);
    }

    // Finds a key code and whether Shift is needed for a key symbol on the current mapping.
    bool findKey (Display* d, KeySym sym, KeyCode& code, bool& shift)
    {
        code = XKeysymToKeycode (d, sym);
        if (code == 0)
            return false;

        // Only group 0's first two levels count, so a symbol reached only another way fails here
        // and typeCodePoint uses the spare key; Shift is set for 'A' on a key whose level 0 is
        // 'a'.
        shift = XkbKeycodeToKeysym (d, code, 0, 0) != sym && XkbKeycodeToKeysym (d, code, 0, 1) == sym;
        return XkbKeycodeToKeysym (d, code, 0, 0) == sym || shift;
    }
}  // namespace

XTestInput::XTestInput (Settle settleToUse) : settle (std::move (settleToUse))
{
    auto* d = XOpenDisplay (nullptr);
    if (d == nullptr)
        return;

    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    if (! XTestQueryExtension (d, &eventBase, &errorBase, &major, &minor))
    {
        XCloseDisplay (d);
        return;
    }

    // The display is kept only once XTEST is known to be present, so without it every input method
    // does nothing.
    display = d;

    // A key code with no symbols bound: the place to map characters no key gives.
    int minCode = 0, maxCode = 0, perCode = 0;
    XDisplayKeycodes (d, &minCode, &maxCode);
    auto* map = XGetKeyboardMapping (d, (KeyCode) minCode, maxCode - minCode + 1, &perCode);
    // Searches from the highest key code down for one whose symbol slots are all NoSymbol; if none
    // is empty, spareKeyCode stays 0 and characters without a key are dropped.
    for (int code = maxCode; code >= minCode && map != nullptr; --code)
    {
        bool empty = true;
        for (int k = 0; k < perCode; ++k)
            empty = empty && map[(code - minCode) * perCode + k] == NoSymbol;

        if (empty)
        {
            spareKeyCode = code;
            break;
        }
    }
    if (map != nullptr)
        XFree (map);
}

XTestInput::~XTestInput()
{
    if (auto* d = asDisplay (display))
        XCloseDisplay (d);
}

void XTestInput::sync()
{
    if (auto* d = asDisplay (display))
        XSync (d, False);

    // The receiving side reads the events from its own connection: give it a few turns, with
    // a short pause so the server has passed them on.
    for (int i = 0; i < 4; ++i)
    {
        usleep (5000);
        if (settle)
            settle();
    }
}

void XTestInput::moveTo (int x, int y)
{
    if (auto* d = asDisplay (display))
    {
        XTestFakeMotionEvent (d, -1, x, y, CurrentTime);
        sync();
    }
}

void XTestInput::press (int button)
{
    if (auto* d = asDisplay (display))
    {
        XTestFakeButtonEvent (d, (unsigned) button, True, CurrentTime);
        sync();
    }
}

void XTestInput::release (int button)
{
    if (auto* d = asDisplay (display))
    {
        XTestFakeButtonEvent (d, (unsigned) button, False, CurrentTime);
        sync();
    }
}

void XTestInput::click (int x, int y, int button)
{
    // Each of the three steps syncs on its own, so the receiver handles the move, the press and
    // the release in separate turns.
    moveTo (x, y);
    press (button);
    release (button);
}

void XTestInput::tap (int x, int y, int button)
{
    auto* d = asDisplay (display);
    if (d == nullptr)
        return;

    moveTo (x, y);
    // Press and release go out together with one sync afterwards, unlike click.
    XTestFakeButtonEvent (d, (unsigned) button, True, CurrentTime);
    XTestFakeButtonEvent (d, (unsigned) button, False, CurrentTime);
    sync();
}

void XTestInput::tapHere (int button)
{
    if (auto* d = asDisplay (display))
    {
        XTestFakeButtonEvent (d, (unsigned) button, True, CurrentTime);
        XTestFakeButtonEvent (d, (unsigned) button, False, CurrentTime);
        sync();
    }
}

void XTestInput::doubleClick (int x, int y)
{
    auto* d = asDisplay (display);
    if (d == nullptr)
        return;

    moveTo (x, y);

    // Both clicks reach the server back to back, well inside any double-click interval; the
    // receiving side sees them in the order a fast hand gives them.
    XTestFakeButtonEvent (d, 1, True, CurrentTime);
    XTestFakeButtonEvent (d, 1, False, CurrentTime);
    // Only a flush and one settle turn between the clicks, without sync's pauses, keeps them close
    // together.
    XSync (d, False);
    if (settle)
        settle();
    XTestFakeButtonEvent (d, 1, True, CurrentTime);
    XTestFakeButtonEvent (d, 1, False, CurrentTime);
    sync();
}

void XTestInput::keyCodeEvent (int keyCode, bool down)
{
    XTestFakeKeyEvent (asDisplay (display), (unsigned) keyCode, down ? True : False, CurrentTime);
}

void XTestInput::holdKey (const std::string& keyName, bool down)
{
    auto* d = asDisplay (display);
    // keyName is a key symbol name for XStringToKeysym; a name it does not know, or a symbol with
    // no key, sends nothing.
    const auto sym = d != nullptr ? XStringToKeysym (keyName.c_str()) : NoSymbol;

    if (const auto code = sym != NoSymbol ? XKeysymToKeycode (d, sym) : 0; code != 0)
    {
        keyCodeEvent (code, down);
        sync();
    }
}

void XTestInput::key (const std::string& keyName, const std::string& modifiers)
{
    auto* d = asDisplay (display);
    if (d == nullptr)
        return;

    std::vector<int> held;
    std::stringstream names (modifiers);
    // modifiers is '+'-separated, so "ctrl+shift" gives Control_L then Shift_L; other names, and
    // modifiers with no key, are skipped.
    for (std::string name; std::getline (names, name, '+');)
    {
        const KeySym sym = name == "ctrl" ? XK_Control_L : name == "shift" ? XK_Shift_L : name == "alt" ? XK_Alt_L : NoSymbol;
        if (sym != NoSymbol)
            if (const auto code = XKeysymToKeycode (d, sym); code != 0)
                held.push_back (code);
    }

    const auto sym = XStringToKeysym (keyName.c_str());
    const auto code = sym != NoSymbol ? XKeysymToKeycode (d, sym) : 0;
    // When the main key has no key code nothing is sent, not even the modifiers.
    if (code == 0)
        return;

    for (auto h : held)
        keyCodeEvent (h, true);
    keyCodeEvent (code, true);
    keyCodeEvent (code, false);
    // Modifiers are released in the reverse of their pressing, after the key's own press and
    // release.
    for (auto it = held.rbegin(); it != held.rend(); ++it)
        keyCodeEvent (*it, false);

    sync();
}

void XTestInput::typeCodePoint (unsigned long codePoint)
{
    auto* d = asDisplay (display);
    const auto sym = keySymFor (codePoint);

    KeyCode code = 0;
    bool shift = false;
    if (findKey (d, sym, code, shift))
    {
        // Shift_L is looked up per character and pressed around the key only when findKey asked
        // for it.
        const auto shiftCode = XKeysymToKeycode (d, XK_Shift_L);
        if (shift)
            keyCodeEvent (shiftCode, true);
        keyCodeEvent (code, true);
        keyCodeEvent (code, false);
        if (shift)
            keyCodeEvent (shiftCode, false);
        sync();
        return;
    }

    if (spareKeyCode == 0)
        return;

    // Bind the character to the spare key for this one press; the receiver must have seen the
    // new mapping (a MappingNotify) before the key arrives, and the old one after it.
    KeySym syms[2] = { sym, sym };
    // Two symbols per key code, both the character, so the spare key gives it with or without
    // Shift; the later NoSymbol pair empties it again.
    XChangeKeyboardMapping (d, spareKeyCode, 2, syms, 1);
    sync();
    keyCodeEvent (spareKeyCode, true);
    keyCodeEvent (spareKeyCode, false);
    sync();
    KeySym none[2] = { NoSymbol, NoSymbol };
    XChangeKeyboardMapping (d, spareKeyCode, 2, none, 1);
    sync();
}

void XTestInput::type (const std::string& utf8Text)
{
    if (display == nullptr)
        return;

    // Each code point is typed and synced in turn, so the text arrives in order.
    for (auto cp : codePoints (utf8Text))
        typeCodePoint (cp);
}

//==============================================================================
unsigned long focusedWindow()
{
    auto* d = XOpenDisplay (nullptr);
    if (d == nullptr)
        return 0;

    Window focus = 0;
    int revert = 0;
    XGetInputFocus (d, &focus, &revert);
    XCloseDisplay (d);
    // PointerRoot and None both come back as 0, so a caller sees only real window ids.
    return focus == PointerRoot || focus == None ? 0 : focus;
}

void setInputFocus (unsigned long window)
{
    auto* d = XOpenDisplay (nullptr);
    if (d == nullptr)
        return;

    XSetInputFocus (d, (Window) window, RevertToParent, CurrentTime);
    XSync (d, False);
    XCloseDisplay (d);
}

void letKeyboardFollowPointer() { setInputFocus (PointerRoot); }

bool windowManagerRunning()
{
    auto* d = XOpenDisplay (nullptr);
    if (d == nullptr)
        return false;

    // With True, XInternAtom gives None when no client has made the atom, and no window manager is
    // reported without reading a property.
    const auto check = XInternAtom (d, "_NET_SUPPORTING_WM_CHECK", True);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    // A window manager counts as present when the root holds exactly one window-typed item under
    // that atom.
    const bool running =
        check != None
        && XGetWindowProperty (d, DefaultRootWindow (d), check, 0, 1, False, XA_WINDOW, &type, &format, &count, &after, &data)
               == Success
        && count == 1;
    if (data != nullptr)
        XFree (data);
    XCloseDisplay (d);
    return running;
}

bool isWindowViewable (unsigned long window)
{
    auto* d = XOpenDisplay (nullptr);
    if (d == nullptr)
        return false;

    // Asking about a window that has gone is an error reply, not a failure of this test.
    auto* previous = XSetErrorHandler ([] (Display*, XErrorEvent*) { return 0; });
    XWindowAttributes attributes {};
    const bool viewable = XGetWindowAttributes (d, (Window) window, &attributes) != 0 && attributes.map_state == IsViewable;
    // The sync delivers any error for the attribute request while the silent handler is still in
    // place.
    XSync (d, False);
    XSetErrorHandler (previous);
    XCloseDisplay (d);
    return viewable;
}

int countMappedTopLevelWindowsOfThisProcess() { return (int) mappedTopLevelWindowsOfThisProcess().size(); }

std::vector<unsigned long> mappedTopLevelWindowsOfThisProcess()
{
    std::vector<unsigned long> ids;
    for (const auto& window : mappedTopLevelWindowAreasOfThisProcess())
        ids.push_back (window.id);
    return ids;
}

std::vector<MappedWindow> mappedTopLevelWindowAreasOfThisProcess()
{
    auto* d = XOpenDisplay (nullptr);
    if (d == nullptr)
        return {};

    auto* previous = XSetErrorHandler ([] (Display*, XErrorEvent*) { return 0; });
    // None when no client ever set a _NET_WM_PID; the candidate loop then ends at once and the
    // list is empty.
    const auto pidAtom = XInternAtom (d, "_NET_WM_PID", True);
    const auto self = (unsigned long) getpid();

    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    std::vector<MappedWindow> mapped;

    // Without a window manager top-level windows are the root's children; with one they sit
    // one level down inside its frames.
    std::vector<Window> candidates;
    // With a window manager the root holds a frame that holds the client, so both become
    // candidates; windows deeper than that are not looked at.
    if (XQueryTree (d, DefaultRootWindow (d), &root, &parent, &children, &count) != 0)
    {
        for (unsigned int i = 0; i < count; ++i)
        {
            candidates.push_back (children[i]);
            Window r2 = 0, p2 = 0;
            Window* inner = nullptr;
            unsigned int innerCount = 0;
            if (XQueryTree (d, children[i], &r2, &p2, &inner, &innerCount) != 0 && inner != nullptr)
            {
                candidates.insert (candidates.end(), inner, inner + innerCount);
                XFree (inner);
            }
        }
        if (children != nullptr)
            XFree (children);
    }

    for (auto w : candidates)
    {
        if (pidAtom == None)
            break;

        Atom type = 0;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty (d, w, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &items, &after, &data) == Success
            && data != nullptr)
        {
            // Xlib returns format-32 data as longs, so one item is read as an unsigned long; any
            // other shape counts as pid 0.
            const auto pid = items == 1 && format == 32 ? *reinterpret_cast<unsigned long*> (data) : 0;
            XFree (data);

            XWindowAttributes attributes {};
            Window child = 0;
            int x = 0, y = 0;
            // Kept only when the pid is this process's, the window is viewable and its origin
            // translates to root coordinates; the size comes from the attributes.
            if (pid == self && XGetWindowAttributes (d, w, &attributes) != 0 && attributes.map_state == IsViewable
                && XTranslateCoordinates (d, w, DefaultRootWindow (d), 0, 0, &x, &y, &child) != 0)
                mapped.push_back ({ (unsigned long) w, x, y, attributes.width, attributes.height });
        }
    }

    // Syncing before restoring the handler lets errors from windows that vanished mid-walk reach
    // the silent one.
    XSync (d, False);
    XSetErrorHandler (previous);
    XCloseDisplay (d);
    return mapped;
}
}  // namespace vesk::test
