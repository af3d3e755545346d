#include "x11/WindowManagerAtoms.h"

#include <X11/Xlib.h>

#include <dlfcn.h>

#include <cstdlib>
#include <iterator>

namespace tola
{
namespace
{
    // Xlib is loaded at run time, as JUCE loads it: the modules must still load on a machine
    // without it (a render server).
    class AtomConnection
    {
    public:
        AtomConnection()
        {
            library = dlopen ("libX11.so.6", RTLD_LAZY | RTLD_LOCAL);
            if (library == nullptr)
                return;

            const auto openDisplay = reinterpret_cast<Display* (*) (const char*)> (dlsym (library, "XOpenDisplay"));
            const auto internAtoms =
                reinterpret_cast<Status (*) (Display*, char**, int, Bool, Atom*)> (dlsym (library, "XInternAtoms"));
            closeDisplay = reinterpret_cast<int (*) (Display*)> (dlsym (library, "XCloseDisplay"));
            if (openDisplay == nullptr || internAtoms == nullptr || closeDisplay == nullptr)
                return;

            // The display JUCE will open: $DISPLAY, or ":0.0" when that is empty.
            const auto* name = std::getenv ("DISPLAY");
            display = openDisplay (name != nullptr && *name != 0 ? name : ":0.0");
            if (display == nullptr)
                return;

            // Every atom JUCE's window system looks up without creating when it opens the
            // display, and the window type it then sets on its windows.
            const char* names[] = {
                "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW",     "_NET_WM_PING",        "WM_CHANGE_STATE",
                "WM_STATE",     "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN", "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_NORMAL"
            };
            Atom atoms[std::size (names)] {};
            internAtoms (display, const_cast<char**> (names), static_cast<int> (std::size (names)), False, atoms);
        }

        ~AtomConnection()
        {
            if (display != nullptr)
                closeDisplay (display);
            if (library != nullptr)
                dlclose (library);
        }

        AtomConnection (const AtomConnection&) = delete;
        AtomConnection& operator= (const AtomConnection&) = delete;

    private:
        void* library = nullptr;
        int (*closeDisplay) (Display*) = nullptr;
        Display* display = nullptr;
    };
}  // namespace

void createWindowManagerAtoms() { static AtomConnection connection; }
}  // namespace tola
