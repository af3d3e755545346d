// The framework's X11 declarations (Xlib types, its symbol table and window system) come with
// its header only when asked for, before anything else includes it.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "x11/X11WindowQueries.h"

#if JUCE_LINUX || JUCE_BSD
#include <X11/Xproto.h>

#include <dlfcn.h>

#include <algorithm>
#include <mutex>
#include <vector>
#endif

namespace tola
{
#if JUCE_LINUX || JUCE_BSD
namespace
{
    bool isPeerWindow (::Window window)
    {
        for (int i = juce::ComponentPeer::getNumPeers(); --i >= 0;)
            if (auto* peer = juce::ComponentPeer::getPeer (i);
                peer != nullptr && (::Window) (juce::pointer_sized_uint) peer->getNativeHandle() == window)
                return true;

        return false;
    }

    //==========================================================================
    // This module's windows that the server has destroyed (with the host's window they sat
    // in) and the framework has not let go of yet: nothing is asked of them any more. The
    // framework's connection hands out a let-go window's number again.
    std::mutex goneLock;
    std::vector<::Window> goneWindows;

    bool isGone (::Window window)
    {
        const std::lock_guard<std::mutex> l (goneLock);
        return std::find (goneWindows.begin(), goneWindows.end(), window) != goneWindows.end();
    }

    void markGone (::Window window)
    {
        const std::lock_guard<std::mutex> l (goneLock);
        if (std::find (goneWindows.begin(), goneWindows.end(), window) == goneWindows.end())
            goneWindows.push_back (window);
    }

    bool forgetGone (::Window window)
    {
        const std::lock_guard<std::mutex> l (goneLock);
        const auto found = std::find (goneWindows.begin(), goneWindows.end(), window);
        if (found == goneWindows.end())
            return false;

        goneWindows.erase (found);
        return true;
    }

    bool isOwnWindow (::Window window) { return isPeerWindow (window) || isGone (window); }

    // Puts a function in place of one of the framework's X11 entries, keeping the one it had.
    template <typename Function>
    void replaceEntry (Function& entry, Function& original, Function replacement)
    {
        if (entry != replacement)
        {
            original = entry;
            entry = replacement;
        }
    }

    //==========================================================================
    juce::X11Symbols::XQueryTree originalQueryTree = nullptr;

    bool isOwnOrRoot (::Display* display, ::Window window)
    {
        auto& x = *juce::X11Symbols::getInstance();

        for (int screen = 0; screen < x.xScreenCount (display); ++screen)
            if (window == x.xRootWindow (display, screen))
                return true;

        return isPeerWindow (window);
    }

    Status queryOwnTreesOnly (::Display* display, ::Window window, ::Window* root, ::Window* parent, ::Window** children,
                              unsigned int* count)
    {
        if (! isOwnOrRoot (display, window) || isGone (window))
        {
            // As the server answers for a window it does not know: nothing found.
            *children = nullptr;
            *count = 0;
            return 0;
        }

        return originalQueryTree (display, window, root, parent, children, count);
    }

    //==========================================================================
    // The framework reads every event through this entry: a window of ours that the server
    // destroyed (its parent went) is known from then on.
    juce::X11Symbols::XNextEvent originalNextEvent = nullptr;

    int nextEventNotingDestroyedWindows (::Display* display, XEvent* event)
    {
        const auto result = originalNextEvent (display, event);

        if (event->type == DestroyNotify && isPeerWindow (event->xdestroywindow.window))
            markGone (event->xdestroywindow.window);

        return result;
    }

    // Requests without a reply on a window of ours, which the framework may still make once
    // the window is gone (a hide, a move, the focus, the cursor): left out for a window known
    // gone, as the server would refuse them.
    template <typename Function, Function juce::X11Symbols::*entry>
    struct SkippedOnceGone;

    template <typename Result, typename... Rest, Result (*juce::X11Symbols::*entry) (::Display*, ::Window, Rest...)>
    struct SkippedOnceGone<Result (*) (::Display*, ::Window, Rest...), entry>
    {
        static inline Result (*original) (::Display*, ::Window, Rest...) = nullptr;

        static Result call (::Display* display, ::Window window, Rest... rest)
        {
            if (isGone (window))
                return Result();

            return original (display, window, rest...);
        }

        static void install (juce::X11Symbols& x) { replaceEntry (x.*entry, original, &call); }
    };

#define VESK_SKIPPED_ONCE_GONE(member) SkippedOnceGone<decltype (juce::X11Symbols::member), &juce::X11Symbols::member>

    using SkippedMapWindow = VESK_SKIPPED_ONCE_GONE (xMapWindow);
    using SkippedMapRaised = VESK_SKIPPED_ONCE_GONE (xMapRaised);
    using SkippedUnmapWindow = VESK_SKIPPED_ONCE_GONE (xUnmapWindow);
    using SkippedMoveResizeWindow = VESK_SKIPPED_ONCE_GONE (xMoveResizeWindow);
    using SkippedSetInputFocus = VESK_SKIPPED_ONCE_GONE (xSetInputFocus);
    using SkippedDefineCursor = VESK_SKIPPED_ONCE_GONE (xDefineCursor);
    using SkippedChangeProperty = VESK_SKIPPED_ONCE_GONE (xChangeProperty);
    using SkippedClearArea = VESK_SKIPPED_ONCE_GONE (xClearArea);

#undef VESK_SKIPPED_ONCE_GONE

    // The framework letting go of a window: a gone one needs no request, and its number may
    // come back for a new window.
    juce::X11Symbols::XDestroyWindow originalDestroyWindow = nullptr;

    void destroyWindowUnlessGone (::Display* display, ::Window window)
    {
        if (! forgetGone (window))
            originalDestroyWindow (display, window);
    }

    // A paint's error would come back among the events, where the process's error handler takes
    // it: a paint is followed by a round trip, during which Xlib shows any error to the hook
    // below. (The framework's shared-memory paints wait for the server's completion anyway.)
    juce::X11Symbols::XPutImage originalPutImage = nullptr;
    juce::X11Symbols::XShmPutImage originalShmPutImage = nullptr;

    void putImageAndSync (::Display* display, ::Drawable window, GC gc, XImage* image, int sx, int sy, int dx, int dy,
                          unsigned int width, unsigned int height)
    {
        if (isGone (window))
            return;

        originalPutImage (display, window, gc, image, sx, sy, dx, dy, width, height);
        juce::X11Symbols::getInstance()->xSync (display, False);
    }

    Bool shmPutImageAndSync (::Display* display, ::Drawable window, GC gc, XImage* image, int sx, int sy, int dx, int dy,
                             unsigned int width, unsigned int height, bool sendEvent)
    {
        if (isGone (window))
            return False;

        const auto result = originalShmPutImage (display, window, gc, image, sx, sy, dx, dy, width, height, sendEvent);
        juce::X11Symbols::getInstance()->xSync (display, False);
        return result;
    }

    //==========================================================================
    // Errors on a window of ours can only say that it is gone. Xlib shows every error that
    // arrives while it waits for a reply (or a round trip) to the display's extension hooks
    // before the process's handler; this one takes those and keeps them from the handler.
    using ErrorHook = int (*) (::Display*, xError*, XExtCodes*, int*);

    int keepOwnWindowErrors (::Display*, xError* error, XExtCodes*, int* returnCode)
    {
        if ((error->errorCode != BadWindow && error->errorCode != BadDrawable) || ! isOwnWindow (error->resourceID))
            return 0;

        markGone (error->resourceID);
        *returnCode = 0;
        return 1;
    }

    ::Display* hookedDisplay = nullptr;

    using CloseHook = int (*) (::Display*, XExtCodes*);

    int forgetClosedDisplay (::Display* display, XExtCodes*)
    {
        if (display == hookedDisplay)
            hookedDisplay = nullptr;

        return 0;
    }

    void hookErrors (::Display* display)
    {
        if (display == hookedDisplay)
            return;

        // The framework loaded Xlib already; its own table lacks these.
        auto* xlib = dlopen ("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
        if (xlib == nullptr)
            return;

        const auto addExtension = reinterpret_cast<XExtCodes* (*) (::Display*)> (dlsym (xlib, "XAddExtension"));
        const auto setError = reinterpret_cast<ErrorHook (*) (::Display*, int, ErrorHook)> (dlsym (xlib, "XESetError"));
        const auto setClose = reinterpret_cast<CloseHook (*) (::Display*, int, CloseHook)> (dlsym (xlib, "XESetCloseDisplay"));
        auto* codes = addExtension != nullptr && setError != nullptr && setClose != nullptr ? addExtension (display) : nullptr;
        dlclose (xlib);

        if (codes == nullptr)
            return;

        setError (display, codes->extension, &keepOwnWindowErrors);
        setClose (display, codes->extension, &forgetClosedDisplay);
        hookedDisplay = display;

        // Windows of an earlier connection mean nothing on this one.
        const std::lock_guard<std::mutex> l (goneLock);
        goneWindows.clear();
    }
}  // namespace

void confineWindowRequests()
{
    // The message thread, or a thread holding its lock while it stands still: a CLAP host that
    // drives no message loop opens the editor from its own main thread that way.
    JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED

    // The symbols are loaded when the window system opens its display: replacing the entries
    // earlier would be undone then. A later window system (after every window closed) loads
    // them afresh, with a display of its own, so all is checked each time.
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    if (windowSystem == nullptr || windowSystem->getDisplay() == nullptr)
        return;

    const juce::XWindowSystemUtilities::ScopedXLock lock;
    hookErrors (windowSystem->getDisplay());

    auto& x = *juce::X11Symbols::getInstance();
    replaceEntry (x.xQueryTree, originalQueryTree, &queryOwnTreesOnly);
    replaceEntry (x.xNextEvent, originalNextEvent, &nextEventNotingDestroyedWindows);
    replaceEntry (x.xDestroyWindow, originalDestroyWindow, &destroyWindowUnlessGone);
    replaceEntry (x.xPutImage, originalPutImage, &putImageAndSync);
    replaceEntry (x.xShmPutImage, originalShmPutImage, &shmPutImageAndSync);

    SkippedMapWindow::install (x);
    SkippedMapRaised::install (x);
    SkippedUnmapWindow::install (x);
    SkippedMoveResizeWindow::install (x);
    SkippedSetInputFocus::install (x);
    SkippedDefineCursor::install (x);
    SkippedChangeProperty::install (x);
    SkippedClearArea::install (x);
}

std::optional<bool> isWindowViewable (juce::ComponentPeer& peer)
{
    const auto window = (::Window) (juce::pointer_sized_uint) peer.getNativeHandle();
    if (isGone (window))
        return false;

    // Asked only where an error cannot reach the process's handler.
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    if (windowSystem == nullptr || windowSystem->getDisplay() == nullptr || windowSystem->getDisplay() != hookedDisplay)
        return std::nullopt;

    const juce::XWindowSystemUtilities::ScopedXLock lock;
    XWindowAttributes attributes {};
    if (juce::X11Symbols::getInstance()->xGetWindowAttributes (windowSystem->getDisplay(), window, &attributes) == 0)
        return isGone (window) ? std::optional<bool> (false) : std::nullopt;

    return attributes.map_state == IsViewable;
}
#else
void confineWindowRequests() {}

std::optional<bool> isWindowViewable (juce::ComponentPeer& peer) { return peer.getComponent().isShowing(); }
#endif
}  // namespace tola
