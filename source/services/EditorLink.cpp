#include "services/EditorLink.h"

#include <utility>

namespace tola::online
{
EditorLink::EditorLink() : EditorLink (UpdateChecker::instance()) {}

EditorLink::EditorLink (UpdateChecker& c) : checker (c)
{
    // JUCE's Linux VST3 wrapper makes the editor on the host's thread, holding the message
    // manager's lock, before that thread becomes the message thread.
    JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED

    // A result announced before this link existed goes to the links that were there; the new
    // editor reads the current state when it first draws.
    checker.dispatchPendingMessages();
    checker.addChangeListener (this);
}

EditorLink::~EditorLink() { checker.removeChangeListener (this); }

void EditorLink::opened()
{
    JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED
    checker.checkIfDue();
}

void EditorLink::checkNow()
{
    JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED
    userInitiated = true;
    checker.checkNow();
}

void EditorLink::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source != &checker)
        return;

    if (updateChanged != nullptr)
        updateChanged();

    const bool askedByUser = std::exchange (userInitiated, false);

    // Recorded as shown by the first link that asks, so other open editors stay quiet.
    if (! checker.criticalAlertDue())
    {
        if (! askedByUser)
            return;

        if (checker.state() != UpdateState::available)
        {
            if (toast != nullptr)
                toast (checker.state() == UpdateState::upToDate ? upToDateText() : failedText());
            return;
        }
    }

    if (showUpdate != nullptr)
        showUpdate (checker.info());
}

juce::String EditorLink::upToDateText()
{
    return juce::String ("You're up to date: VESK ") + JucePlugin_VersionString + " is the latest version.";
}

juce::String EditorLink::failedText() { return "Could not check for updates. Check the connection and try again later."; }
}  // namespace tola::online
