#pragma once

#include <memory>

namespace kelvor
{
/** Holds JUCE's message thread still while it is one of the module's own threads, so that a host's
    call can do message-thread work on the host's own thread.

    On Linux a VST3 module runs JUCE's messages on a thread of its own ("JUCE Plugin Message
    Thread") until a host attaches its run loop to an editor, and the CLAP module does the same in
    hosts that drive no loop. JUCE 7's VST3 wrapper tells the host about parameter changes
    (performEdit) and asks it for restarts (restartComponent) only from JUCE's message thread, so
    work done there reaches the host from a thread the host never called, at a moment of that
    thread's choosing.

    A hold parks the module's thread between two of its messages for as long as the hold lives.
    Lent, the calling thread is JUCE's message thread meanwhile: what the wrapper tells the host
    then goes out on the host's own thread, before the host's call returns, and the module's
    thread takes the message thread back when the hold ends. On JUCE's message thread itself,
    while JUCE's message thread is a host's, or inside another hold, a hold does nothing. */
class MessageThreadHold
{
public:
    enum class Mode
    {
        park,  // the module's thread stands still; the caller stays a thread of its own
        lend   // ...and the caller is JUCE's message thread until the hold ends
    };

    explicit MessageThreadHold (Mode mode);
    ~MessageThreadHold();

    /** True when nothing else runs JUCE's messages while this hold lives: the module's thread is
        parked for it, or an enclosing hold or the message manager's lock holds it already. */
    bool isHeld() const noexcept { return held; }

    /** On JUCE's message thread: notes whether it is one of the module's own threads. */
    static void noteMessageThread();

    /** Any thread: whether JUCE's message thread is, as last noted, one of the module's own. */
    static bool messageThreadIsOwn();

    /** Whether the calling thread is one the module started. */
    static bool isOwnThread() noexcept;

    /** Called first by a thread of the module's own that is no juce::Thread and may become
        JUCE's message thread, so that isOwnThread knows it. */
    static void markOwnThread() noexcept;

    /** Longest wait for the module's thread to finish what it runs and park. Only a thread stuck
        for that long (in a host call that waits for the caller, say) makes a hold give up, and
        the caller then goes on without it rather than hang, beside the module's thread. What the
        callers do then stays in order: a restore supersedes every change asked for before it,
        also one the module's thread is carrying out (each of its writes checks, Platform); a
        release leaves what waits for the next activation; a program change waits for the
        module's thread like any other. */
    static constexpr int parkTimeoutMs = 2000;

    MessageThreadHold (const MessageThreadHold&) = delete;
    MessageThreadHold& operator= (const MessageThreadHold&) = delete;

private:
    struct Handshake;
    std::shared_ptr<Handshake> handshake;
    bool held = false;
    bool lent = false;
    bool outermost = false;
};
}  // namespace kelvor
