#pragma once

#include "services/UpdateChecker.h"

#include <juce_events/juce_events.h>

#include <functional>

namespace tola::online
{
/** Connects one open editor to the update checker. After every finished check it lets the
    editor refresh its update display, asks it once per critical version to show the update
    alert, and answers a check the user asked for with the alert or a short toast text. It knows
    nothing of components: everything visible goes through the callbacks (an empty one is
    skipped). Message thread only (or a thread holding the message manager's lock). */
class EditorLink : public juce::ChangeListener
{
public:
    /** Over the process-wide checker. */
    EditorLink();

    /** Over another checker (tests); it must outlive the link. */
    explicit EditorLink (UpdateChecker& checker);

    ~EditorLink() override;

    /** Called once by the editor after the callbacks are set: starts the automatic check when
        it is due. */
    void opened();

    /** A check the user asked for: the next change message is answered with the alert or a toast. */
    void checkNow();

    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

    /** Refresh everything that shows the update state. */
    std::function<void()> updateChanged;

    /** Show the update alert for this record. */
    std::function<void (const UpdateInfo&)> showUpdate;

    /** Show a short result text of a check the user asked for. */
    std::function<void (const juce::String&)> toast;

    /** The next change message answers a user's request; cleared by that message, whichever
        check produced it. */
    bool userInitiated = false;

    /** "You're up to date: VESK 1.0.3 is the latest version." (the plug-in's own version). */
    static juce::String upToDateText();

    /** "Could not check for updates. Check the connection and try again later." */
    static juce::String failedText();

private:
    UpdateChecker& checker;

    JUCE_DECLARE_NON_COPYABLE (EditorLink)
};
}  // namespace tola::online
