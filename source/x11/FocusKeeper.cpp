#include "x11/FocusKeeper.h"

namespace tola
{
namespace
{
    bool within (const juce::Component* inner, const juce::Component* outer)
    {
        return inner != nullptr && outer != nullptr && (inner == outer || outer->isParentOf (inner));
    }

    bool canTakeKeys (const juce::Component* c)
    {
        return c != nullptr && c->isShowing() && c->isEnabled() && c->getWantsKeyboardFocus();
    }
}  // namespace

/** Tells the keeper when one of the editor's modal windows has closed. Attached to the window's
    modal state, it runs once the window has answered. */
struct FocusKeeper::OwnWindowWatch final : juce::ModalComponentManager::Callback
{
    OwnWindowWatch (FocusKeeper& keeperToTell, juce::Component& watchedWindow)
        : keeper (&keeperToTell), ownWindow (&watchedWindow)
    {
    }

    void modalStateFinished (int) override
    {
        if (auto* k = keeper.get())
        {
            k->ownWindows.removeAllInstancesOf (ownWindow);
            k->ownWindowClosed();
        }
    }

    juce::WeakReference<FocusKeeper> keeper;
    juce::Component* ownWindow;  // compared only: it is deleted right after this call
};

FocusKeeper::FocusKeeper (juce::Component& windowToKeep, std::function<Owner()> ownerNow)
    : window (windowToKeep), owner (std::move (ownerNow))
{
    juce::Desktop::getInstance().addFocusChangeListener (this);
    window.addMouseListener (this, true);
    window.addComponentListener (this);
    componentParentHierarchyChanged (window);

    lookAgain.look = [this]
    {
        if (--looksLeft <= 0)
            lookAgain.stopTimer();
        else
            lookAgain.startTimer (250);

        confirmKeysBack();
    };
}

FocusKeeper::~FocusKeeper()
{
    lookAgain.stopTimer();
    watchKeysOf (nullptr);
    if (auto* top = outermost.get())
        top->removeKeyListener (this);
    window.removeComponentListener (this);
    window.removeMouseListener (this);
    juce::Desktop::getInstance().removeFocusChangeListener (this);
}

bool FocusKeeper::inWindow (const juce::Component* c) const
{
    // The host's (or the framework's) wrapper around the editor counts as this window too: keys
    // left there reach nothing of ours.
    return c != nullptr && c->getTopLevelComponent() == window.getTopLevelComponent();
}

bool FocusKeeper::keysAway (const juce::Component* focused) const
{
    if (inWindow (focused))
        return false;

    // Nothing holding them while the window has the X focus (what held them has just closed)
    // is not away: they land in the window.
    auto* peer = window.getPeer();
    return ! (focused == nullptr && peer != nullptr && peer->isFocused());
}

void FocusKeeper::noteKeysAway()
{
    keysLeft = true;

    // What JUCE hands the keys back to when the window gets the input focus again.
    auto* peer = window.getPeer();
    auto* handBack = peer != nullptr ? peer->getLastFocusedSubcomponent() : nullptr;
    watchKeysOf (handBack != nullptr && handBack != &peer->getComponent() ? handBack : nullptr);
}

void FocusKeeper::windowFocusChanged()
{
    // Only noted here: moving the keys from inside JUCE's own focus change would fight it.
    if (keysAway (juce::Component::getCurrentlyFocusedComponent()))
        noteKeysAway();
}

void FocusKeeper::noteChoice()
{
    if (auto* focused = juce::Component::getCurrentlyFocusedComponent(); inWindow (focused))
        chosen = focused;
}

void FocusKeeper::watchKeysOf (juce::Component* c)
{
    if (watched == c)
        return;

    if (auto* old = watched.get())
        old->removeKeyListener (this);

    watched = c;

    if (c != nullptr)
        c->addKeyListener (this);
}

void FocusKeeper::componentParentHierarchyChanged (juce::Component&)
{
    auto* top = window.getTopLevelComponent();
    if (outermost == top)
        return;

    if (auto* old = outermost.get())
        old->removeKeyListener (this);

    outermost = top;
    top->addKeyListener (this);
}

void FocusKeeper::globalFocusChanged (juce::Component*) { check(); }

// Called after the clicked component has taken the keys (or passed them on) and acted on the
// click, so a field that the click opened is what gets noted, and a menu it opened is ours.
void FocusKeeper::mouseDown (const juce::MouseEvent&)
{
    noteChoice();
    watchOwnWindows (true);
}

void FocusKeeper::mouseUp (const juce::MouseEvent&)
{
    noteChoice();
    watchOwnWindows (true);
}

void FocusKeeper::watchOwnWindows (bool keysWereOurs)
{
    // Opened while the keys were in this window, or in (or just after) another window of ours:
    // a menu's choice opens a question, a question's answer the next question.
    if (! (keysWereOurs || ! ownWindows.isEmpty() || ownWindowClosing))
        return;

    auto& manager = *juce::ModalComponentManager::getInstance();

    for (int i = 0; i < manager.getNumModalComponents(); ++i)
    {
        auto* modal = manager.getModalComponent (i);

        if (modal == nullptr || ownWindows.contains (modal) || inWindow (modal))
            continue;

        ownWindows.add (modal);
        ownWindowClosing = false;
        manager.attachCallback (modal, new OwnWindowWatch (*this, *modal));
    }
}

void FocusKeeper::ownWindowClosed()
{
    ownWindowClosing = true;

    // Posted: the window's own answer runs first, and whatever it opens (the next question, or
    // a menu choice's dialog) has taken the keys by then.
    juce::MessageManager::callAsync (
        [weak = juce::WeakReference<FocusKeeper> (this)]
        {
            if (auto* keeper = weak.get())
                keeper->takeKeysBack (true);
        });
}

void FocusKeeper::takeKeysBack (bool lookAgainLater)
{
    JUCE_ASSERT_MESSAGE_THREAD

    // Another window of ours is open, or something opened next that is still to be seen: the
    // keys stay with it, and come back when it closes.
    if (! ownWindows.isEmpty() || juce::ModalComponentManager::getInstance()->getNumModalComponents() > 0)
        return;

    ownWindowClosing = false;

    auto* peer = window.getPeer();
    auto* focused = juce::Component::getCurrentlyFocusedComponent();

    // Taken since by something else (another editor, a host's field): left there.
    if (peer == nullptr || ! window.isShowing() || (focused != nullptr && ! inWindow (focused)))
        return;

    const auto now = owner != nullptr ? owner() : Owner {};
    auto* part = now.part != nullptr ? now.part : &window;
    auto* entry = now.entry != nullptr ? now.entry : part;
    auto* choice = chosen.get();
    auto* target = within (choice, part) && canTakeKeys (choice) ? choice : entry;

    // JUCE asks the X server for the input focus only when the keyboard moves between
    // components; the X focus went with the closed window, and the component may not have moved.
    peer->grabFocus();

    if (target != focused)
        target->grabKeyboardFocus();

    // A window manager gives the focus to another window when the one it managed goes, in its
    // own time: the host's window may get it after this.
    if (! lookAgainLater)
        return;

    looksLeft = 2;
    lookAgain.startTimer (150);
}

void FocusKeeper::confirmKeysBack()
{
    auto* peer = window.getPeer();
    auto* focused = juce::Component::getCurrentlyFocusedComponent();

    if (peer == nullptr || ! window.isShowing() || peer->isFocused() || ! ownWindows.isEmpty()
        || juce::ModalComponentManager::getInstance()->getNumModalComponents() > 0
        || (focused != nullptr && ! inWindow (focused)))
        return;

    takeKeysBack (false);
}

bool FocusKeeper::keyPressed (const juce::KeyPress& key, juce::Component* receiver)
{
    auto* before = juce::Component::getCurrentlyFocusedComponent();

    if (receiver == outermost && receiver != before)
    {
        // Nothing holds the keys (else JUCE would have sent this one there first). With a field
        // or an overlay open, the window takes them for it; with none, the keys are left to
        // the host (a Space for its transport, say).
        if (before != nullptr || ! window.isShowing())
            return false;

        const auto now = owner != nullptr ? owner() : Owner {};
        if (now.part == nullptr || now.part == &window || ! canTakeKeys (now.entry))
            return false;

        now.entry->grabKeyboardFocus();
    }
    else
    {
        check();
    }

    auto* after = juce::Component::getCurrentlyFocusedComponent();

    if (after == before || after == nullptr)
        return false;

    // The keyboard moved: the key goes where it went, not to the component it was sent to.
    if (auto* peer = after->getPeer())
        peer->handleKeyPress (key);

    return true;
}

void FocusKeeper::check()
{
    JUCE_ASSERT_MESSAGE_THREAD

    auto* focused = juce::Component::getCurrentlyFocusedComponent();
    const bool away = keysAway (focused);

    // A window of ours that opened since the last look may have taken the keys from this one.
    watchOwnWindows (keysHere);
    keysHere = ! away;

    if (away)
    {
        // Another window (a dialog, a menu's, the host's) has the keys, or none of ours.
        noteKeysAway();
        return;
    }

    if (! window.isShowing())
        return;

    const auto now = owner != nullptr ? owner() : Owner {};
    auto* part = now.part != nullptr ? now.part : &window;
    auto* entry = now.entry != nullptr ? now.entry : part;
    auto* choice = chosen.get();

    auto* peer = window.getPeer();
    auto* handBack = peer != nullptr ? peer->getLastFocusedSubcomponent() : nullptr;
    const bool handedBack = keysLeft && focused != nullptr && focused == handBack;

    if (handedBack)
    {
        keysLeft = false;
        watchKeysOf (nullptr);
    }

    juce::Component* wanted = nullptr;

    // Outside the part that owns the keys, or on nothing while the window has them (what held
    // them has just closed): to what was chosen in the part, else to its entry.
    if (! within (focused, part))
        wanted = within (choice, part) && canTakeKeys (choice) ? choice : entry;
    else if (handedBack && choice != nullptr && ! within (focused, choice) && within (choice, part) && canTakeKeys (choice))
        wanted = choice;  // the musician clicked elsewhere in the part while the keys were away

    if (wanted != nullptr && wanted != focused && canTakeKeys (wanted))
    {
        wanted->grabKeyboardFocus();
        return;
    }

    if (focused != nullptr)
        chosen = focused;
}
}  // namespace tola
