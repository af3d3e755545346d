#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace tola
{
/** Opens a URL given as an already validated address (tests replace the system launcher). */
using UrlOpener = std::function<void (const juce::String& url)>;

/** True for an https link whose host is the maker's host or one of its subdomains, with no user
    name, no port and nothing a browser launcher could read as anything but one address. */
bool isMakerDownloadUrl (const juce::String& link, const juce::String& makerHost);

/** A dialog of ours over `parent`, not yet shown: the caller adds its buttons and fields, then
    shows it with openDialog. Like every dialog here it closes unanswered (as 0) when its
    parent, or anything holding its parent, goes, and it draws with `look` only while the
    parent is there. */
juce::AlertWindow* makeDialog (juce::Component* parent, juce::LookAndFeel* look, const juce::String& title,
                               const juce::String& text);

/** Makes the first text field inside a desktop window of ours (a dialog, a file chooser) the one
    that takes the keys when the window does, with its text selected, instead of the window's
    first button: JUCE orders buttons first, and a window manager hands the window the keyboard
    only after it is shown. */
void giveKeysToFirstField (juce::Component& window);

/** Shows a dialog made by makeDialog, taking the keyboard focus (its first field when it has
    one, else its first button); onResult (may be empty) gets
    the button's return value, or 0 when it closed unanswered, while the window still exists.
    The window deletes itself afterwards. */
void openDialog (juce::AlertWindow* dialog, std::function<void (int)> onResult);

/** A message with one OK button (Escape and Return close it). */
void showMessageBox (juce::Component* parent, juce::LookAndFeel* look, const juce::String& title, const juce::String& text);

/** A yes/no question: Return answers yes, Escape no; onYes runs only for yes. */
void askYesNo (juce::Component* parent, juce::LookAndFeel* look, const juce::String& title, const juce::String& text,
               const juce::String& yesText, const juce::String& noText, std::function<void()> onYes);

/** The update alert: DOWNLOAD (Return) only when the link is an https address on the maker's
    host, LATER (Escape). The text is shown whole; the alert wraps its long lines. DOWNLOAD hands
    the link to `open` (nothing opens while it is empty). */
void showUpdateAlert (juce::Component* parent, juce::LookAndFeel* look, const juce::String& alertText,
                      const juce::String& downloadUrl, const juce::String& makerHost, UrlOpener open = {});

/** Dismisses (answering 0, "no") and hides every dialog of ours whose parent is this component
    or lies inside it, and drops its look-and-feel. An editor calls it before its look-and-feel
    is destroyed; a dialog also does it by itself when its parent is deleted. */
void closeDialogsOf (juce::Component& parent);

/** Every dialog of ours that is open now, in the order they were opened (tests press their keys). */
juce::Array<juce::AlertWindow*> openDialogs();

/** The text a dialog of ours shows. */
juce::String messageOf (const juce::AlertWindow& dialog);
}  // namespace tola
