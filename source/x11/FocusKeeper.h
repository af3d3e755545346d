#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace tola
{
/** Keeps the keyboard where the editor says it belongs: in the part of the window that owns
    the keys now (an open overlay or plate, a value box, or else the editor itself), and inside
    that part on what the musician last chose.

    JUCE 7 on X11 moves the keyboard behind the window's back. When the window gets the X input
    focus back after losing it (a click on a popup menu's own window, on a host's widgets, or
    on another application), it hands the keyboard to whatever held it when the focus left,
    even when a click or a field opened in between has taken it since: the field shows a caret
    and the keys go to a key of the top bar, or to the editor. The keeper watches every focus
    change and every click in the window and puts the keyboard back where it belongs.

    The hand-back often reaches JUCE together with the first key typed after it, before any
    posted call could run. So while the keys are away the keeper also listens to the keys of
    the component JUCE will hand them back to, and puts the keyboard right before such a key
    is delivered; the key then goes where the keyboard went.

    Keys can also reach the window while nothing in it holds them: with the pointer over it
    when the keyboard follows the pointer, or before a field opened at start-up could take them
    (the window was not on the screen yet). JUCE gives those to the window's outermost
    component, the host's or the framework's wrapper; the keeper listens there too and, while a
    field or an overlay is open, hands them to it.

    The editor's own desktop windows (popup menus, questions, messages, file choosers: JUCE's
    modal components, opened while the keys were in this window or in another of them) take
    the X input focus, or lose it to a window manager's click handling, and nothing hands it
    back when they close: the X server or the window manager gives it to the root or to the
    host's window, where the plug-in never sees a key. When the last of them has closed and
    nothing else holds the keys, the keeper gives the window the X input focus again, and the
    keys to what had them in the part that owns them. A window manager hands the focus on in
    its own time when a window it managed goes, sometimes after that: the keeper looks again a
    moment later. Message thread only. */
class FocusKeeper final : private juce::FocusChangeListener,
                          private juce::MouseListener,
                          private juce::KeyListener,
                          private juce::ComponentListener
{
public:
    /** The part of the window that owns the keys, and the component in it that takes them when
        nothing in it was chosen by a click. */
    struct Owner
    {
        juce::Component* part = nullptr;
        juce::Component* entry = nullptr;
    };

    /** `window` is the editor; `owner` tells where the keys belong at the moment. */
    FocusKeeper (juce::Component& window, std::function<Owner()> owner);
    ~FocusKeeper() override;

    /** Looks at where the keyboard is and moves it when it is not where it belongs. Runs after
        every focus change by itself. */
    void check();

    /** To be called from the window's focusOfChildComponentChanged: the keyboard came into the
        window or left it, just now. JUCE tells its focus listeners later, once for a whole
        batch of the window system's events; when the keys leave and come back within one
        batch (a host's window that takes them at every click in the plug-in's view, before
        the view takes them back), only this call shows that they were away. */
    void windowFocusChanged();

private:
    void globalFocusChanged (juce::Component* focused) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    bool keyPressed (const juce::KeyPress&, juce::Component*) override;
    void componentParentHierarchyChanged (juce::Component&) override;

    bool inWindow (const juce::Component* c) const;
    bool keysAway (const juce::Component* focused) const;
    void noteKeysAway();
    void noteChoice();
    void watchKeysOf (juce::Component* c);
    void watchOwnWindows (bool keysWereOurs);
    void ownWindowClosed();
    void takeKeysBack (bool lookAgainLater);
    void confirmKeysBack();

    struct OwnWindowWatch;

    juce::Component& window;
    std::function<Owner()> owner;
    juce::WeakReference<juce::Component> chosen;     // what the last click, or the last settled focus, gave the keys to
    juce::WeakReference<juce::Component> watched;    // what JUCE will hand the keys back to, while they are away
    juce::WeakReference<juce::Component> outermost;  // the window's outermost component, where keys held by nothing land
    bool keysLeft = false;                           // the keys left the window and JUCE has not handed them back yet
    bool keysHere = false;                           // at the last focus change the keys were in this window
    juce::Array<juce::Component*> ownWindows;        // the editor's modal windows open now (compared, never used)
    bool ownWindowClosing = false;                   // one has closed; what its answer opens next is ours too

    struct LookAgain final : juce::Timer
    {
        std::function<void()> look;
        void timerCallback() override { look(); }
    };

    LookAgain lookAgain;  // after the keys came back, while a window manager may still move them
    int looksLeft = 0;

    JUCE_DECLARE_WEAK_REFERENCEABLE (FocusKeeper)

    JUCE_DECLARE_NON_COPYABLE (FocusKeeper)
};
}  // namespace tola
