#pragma once

#include <juce_cryptography/juce_cryptography.h>
#include <juce_events/juce_events.h>

#include "services/WebAddress.h"

#include <atomic>
#include <functional>
#include <mutex>

namespace tola::online
{
/** What the update feed says about the newest version. Empty: no newer version known. */
struct UpdateInfo
{
    juce::String latest;       // version text, e.g. "1.1.0"
    juce::String released;     // release date as the feed writes it; may be empty
    juce::String downloadUrl;  // Windows download address; may be empty
    juce::StringArray notes;   // release notes, one line each (the feed's texts only)
    bool critical = false;
};

/** The outcome of the last finished check in this process, as a plain int. */
struct UpdateState
{
    enum : int
    {
        none = 0,  // no check has finished yet
        upToDate = 1,
        available = 2,
        failed = 3
    };
};

/** Finds out whether a newer version exists: fetches the maker's signed feed at most once a day
    when an editor opens (checkIfDue) or at once on request (checkNow), on the update job slot,
    and announces each finished run on the message thread as a change message. One per process
    (instance); other objects exist only for tests. */
class UpdateChecker : public juce::ChangeBroadcaster
{
public:
    /** Performs a download: address, body (empty: a GET), connection time-out in ms and the time
        left for the whole download in ms; returns the response body or an empty text. */
    using Fetcher = std::function<juce::String (const juce::URL&, const juce::String&, int, int)>;

    /** With the feed key built into the plug-in. */
    UpdateChecker();
    explicit UpdateChecker (const juce::RSAKey& feedKey);

    /** Stops a check still running, so that its job never outlives the checker. */
    ~UpdateChecker() override;

    /** The process-wide checker, made on first use. Any thread. */
    static UpdateChecker& instance();

    /** Starts the automatic check: once per process, and only while "checkForUpdates" is on.
        Message thread. */
    void checkIfDue();

    /** Starts a check that ignores the daily rule. Message thread. */
    void checkNow();

    /** The check itself, blocking (the job thread runs it). Returns true when a newer version is
        known afterwards. Unless forced, it does nothing within a day of the last request. */
    bool check (bool force);

    UpdateInfo info() const;
    bool isUpdateAvailable() const;
    int state() const noexcept { return currentState.load(); }

    /** True once per critical newer version: the first call records it in the settings.
        Message thread. */
    bool criticalAlertDue();

    /** The download; httpRequest unless a test replaces it. Set before any check starts. */
    Fetcher fetcher;

    const juce::RSAKey feedKey;
    const juce::String currentVersion;

    static constexpr int connectionTimeoutMs = 5000;
    static constexpr juce::int64 checkIntervalMs = 86400000;  // one day

    /** A check, download included, ends within this time from its start, or fails: a server
        that trickles its answer must not hold the update slot (and "Checking...") for minutes.
        15 s is plenty for a feed of at most 64 KiB. */
    static constexpr int checkDeadlineMs = 15000;

    /** checkDeadlineMs, unless a test shortens it. Set before any check starts. */
    int deadlineMs = checkDeadlineMs;

private:
    void runCheckJob (bool force);
    /** Marks the check failed, logging the reason when there is one; returns isUpdateAvailable. */
    bool failCheck (const juce::String& reason = {});

    mutable std::mutex lock;  // guards record and newerKnown
    UpdateInfo record;
    bool newerKnown = false;
    std::atomic<bool> started { false };
    std::atomic<int> currentState { UpdateState::none };

    JUCE_DECLARE_WEAK_REFERENCEABLE (UpdateChecker)
    JUCE_DECLARE_NON_COPYABLE (UpdateChecker)
};

/** Below 0, 0 or above 0 as version a is older than, equal to or newer than b: dotted parts
    compared as numbers, a missing part counting 0 ("1.1" equals "1.1.0", "1.0.3-beta" "1.0.3"). */
int compareVersions (const juce::String& a, const juce::String& b);

/** Longest version text a feed may advertise. */
inline constexpr int maxVersionLength = 24;

/** Why a feed's version cannot be used ("is longer than 24 characters", ...), or an empty text
    when it can. Every version compareVersions reads is accepted ("1.1.0", "1.1.0 beta", "v1.1",
    which reads as 0.1), as long as it is at most maxVersionLength characters, holds no control
    characters (it becomes the badge, a menu row, the About card's line and a settings key) and
    no number too large to compare (more than 18 digits). */
juce::String versionProblem (const juce::String& version);

/** The text as one line that shows as written: every run of control characters (C0, DEL, C1,
    line and paragraph separators, and the invisible format and direction controls) becomes one
    space, and the ends are trimmed. */
juce::String displayLine (const juce::String& text);

/** The most release notes the update alert shows, the most characters of each and of the
    release date; past any of them it shows "…". The alert wraps the notes itself: these bound
    only an absurd feed, so that the alert stays within the editor at any size (in Latin letters;
    wide letters may make it wider) and below the 2,048 characters JUCE's alert keeps of a text,
    dropping the rest unseen. */
inline constexpr int maxAlertNotes = 10;
inline constexpr int maxAlertNoteLength = 100;
inline constexpr int maxAlertReleasedLength = 40;

/** "Update available". */
juce::String updateAlertTitle();

/** "VESK 1.1.0 (2025-03-01) is available." and a line "· note" for each release note, whole (the
    alert wraps it); past maxAlertNotes notes one line "…", and a note or date longer than its
    bound is cut there with "…". */
juce::String updateAlertText (const UpdateInfo& info);

/** The top bar's badge: "UPDATE " and the latest version while the checker knows a newer one
    with a version text; otherwise empty. */
juce::String updateBadgeText (const UpdateChecker& checker);

/** The setting "checkForUpdates" (default on). */
bool getCheckForUpdates();
void setCheckForUpdates (bool on);
}  // namespace tola::online
