/*
 * Tests how EditorLink turns an UpdateChecker's change messages into an editor's refresh, update
 * alert or toast. Checkers get their feed text from a fetcher lambda instead of the network, and
 * feed() signs that text with the test key pair so the checker's public key accepts it. The
 * fixture's fetcher can also block on a gate, which lets a test keep a download in progress.
 * EditorSide records what each link's three callbacks delivered. Results reach links only when
 * dispatchPendingMessages runs the message queue, and finishJob first waits for the update job
 * slot, so tests start a check, call finishJob, then inspect the counters.
 */
#include "MessagePump.h"
#include "ScratchHome.h"
#include "TestFeedKeys.h"
#include "services/EditorLink.h"
#include "services/OnlineJobs.h"
#include "services/SettingsFile.h"
#include "services/SettingsKeys.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
using namespace tola::online;
using vesk::test::dispatchPendingMessages;
using vesk::test::ScratchHome;
using vesk::test::signFeedText;
using vesk::test::testFeedKeys;

// Builds a feed entry for the given version and critical flag, signed with the test private key;
// for example feed ("1.1.0", true) is a signed critical entry for 1.1.0.
juce::String feed (const juce::String& latest, bool critical = false)
{
    return signFeedText (R"({"product": "VESK", "latest": ")" + latest + R"(", "critical": )" + (critical ? "true" : "false")
                             + R"(, "download": {"win": "https://tola.example.com/dl/vesk.exe"}})",
                         testFeedKeys().privateKey);
}

/** What one editor would have shown through its link. */
struct EditorSide
{
    // The lambdas capture this, so an EditorSide must stay where it was built; it can be neither
    // copied nor moved once its link holds these callbacks.
    explicit EditorSide (UpdateChecker& checker) : link (checker)
    {
        link.updateChanged = [this] { ++refreshes; };
        link.showUpdate = [this] (const UpdateInfo& info) { alerts.push_back (info.latest); };
        link.toast = [this] (const juce::String& text) { toasts.add (text); };
    }

    EditorLink link;
    int refreshes = 0;
    std::vector<juce::String> alerts;
    juce::StringArray toasts;
};

/** A checker with the test key whose downloads return whatever the test sets (the fetcher seam;
    nothing touches the network). */
struct EditorLinkTest : ::testing::Test
{
    // The fetcher runs on the job thread, which is why the counters and flags are atomic. It
    // signals entered so a test knows the download has begun, and while holdDownload is set it
    // waits up to 5000 ms on gate before returning response.
    EditorLinkTest()
    {
        checker.fetcher = [this] (const juce::URL&, const juce::String&, int, int)
        {
            ++fetches;
            entered.signal();
            if (holdDownload)
                gate.wait (5000);
            return response;
        };
        // Gives the checker an update address; the fetcher receives that URL but ignores it.
        tola::settings::settingsFile()->setValue (tola::settings::keys::updateUrl, "https://feed.example.com/updates/vesk.json");
    }

    // Stops the online jobs before the members go away, because a job still inside the fetcher
    // uses this fixture's gate, counters and response.
    ~EditorLinkTest() override { stopOnlineJobs(); }

    // The ASSERT leaves only this helper on failure, not the calling test. Dispatching after the
    // job ends delivers the checker's change message to the links.
    static void finishJob()
    {
        ASSERT_TRUE (waitForJob (updateJobSlot(), 5000));
        dispatchPendingMessages();
    }

    ScratchHome home;
    UpdateChecker checker { testFeedKeys().publicKey };
    juce::String response;
    std::atomic<int> fetches { 0 };
    std::atomic<bool> holdDownload { false };
    juce::WaitableEvent entered, gate;
};

TEST_F (EditorLinkTest, AUserCheckEndsInTheAlertOrExactlyOneToast)
{
    struct Case
    {
        const char* name;
        juce::String response;
        bool check;          // a forced check with that response runs first
        juce::String toast;  // empty: the alert is expected instead
    };

    // The running version is 1.0.3, so 1.0.4 is newer and 1.0.3 is up to date. An empty response
    // and an unsigned text both count as a failed check, as does asking before any check has
    // finished.
    const Case cases[] = {
        { "no check finished yet", {}, false, EditorLink::failedText() },
        { "newer version", feed ("1.0.4"), true, {} },
        { "same version", feed ("1.0.3"), true, EditorLink::upToDateText() },
        { "network down", {}, true, EditorLink::failedText() },
        { "not signed", R"({"product": "VESK", "latest": "1.0.4"})", true, EditorLink::failedText() },
    };

    for (const auto& c : cases)
    {
        UpdateChecker fresh { testFeedKeys().publicKey };
        fresh.fetcher = [&c] (const juce::URL&, const juce::String&, int, int) { return c.response; };
        if (c.check)
            fresh.check (true);

        // The editor is built after any check and the case then sends its own change message, so
        // every case expects exactly one refresh.
        EditorSide editor (fresh);
        // Sets the flag checkNow would set, without starting a job.
        editor.link.userInitiated = true;
        fresh.sendChangeMessage();
        dispatchPendingMessages();

        EXPECT_EQ (editor.refreshes, 1) << c.name;
        // The link clears the flag once it has answered, so a later automatic result does not
        // answer again.
        EXPECT_FALSE (editor.link.userInitiated) << c.name;

        if (c.toast.isEmpty())
        {
            EXPECT_EQ (editor.alerts, std::vector<juce::String> { "1.0.4" }) << c.name;
            EXPECT_TRUE (editor.toasts.isEmpty()) << c.name;
        }
        else
        {
            EXPECT_TRUE (editor.alerts.empty()) << c.name;
            EXPECT_EQ (editor.toasts, juce::StringArray (c.toast)) << c.name;
        }
    }

    EXPECT_EQ (EditorLink::upToDateText(), "You're up to date: VESK 1.0.3 is the latest version.");
    EXPECT_EQ (EditorLink::failedText(), "Could not check for updates. Check the connection and try again later.");
}

TEST_F (EditorLinkTest, CheckNowRunsAForcedCheckAndAnswersTheUser)
{
    // Checked an hour ago: the daily rule would skip, "Check now" does not.
    tola::settings::settingsFile()->setValue (tola::settings::keys::lastUpdateCheck,
                                              juce::String (juce::Time::currentTimeMillis() - 3600000));
    response = feed ("1.1.0");
    EditorSide editor (checker);

    editor.link.checkNow();
    // The flag stays set while the job runs, so that the result can be answered when it arrives.
    EXPECT_TRUE (editor.link.userInitiated);
    finishJob();

    // One fetch shows the recent lastUpdateCheck did not stop the forced check.
    EXPECT_EQ (fetches.load(), 1);
    EXPECT_EQ (editor.refreshes, 1);
    EXPECT_EQ (editor.alerts, std::vector<juce::String> { "1.1.0" });
    EXPECT_TRUE (editor.toasts.isEmpty());

    // The next automatic result, with nobody asking, shows nothing but the refresh.
    checker.sendChangeMessage();
    dispatchPendingMessages();
    EXPECT_EQ (editor.refreshes, 2);
    EXPECT_EQ (editor.alerts.size(), 1u);
    EXPECT_TRUE (editor.toasts.isEmpty());
}

TEST_F (EditorLinkTest, AnAutomaticCheckWithANonCriticalUpdateOnlyRefreshes)
{
    response = feed ("1.1.0");
    EditorSide editor (checker);

    // Opening an editor starts the automatic check; a non-critical result only moves the checker
    // to available.
    editor.link.opened();
    finishJob();

    EXPECT_EQ (fetches.load(), 1);
    EXPECT_EQ (checker.state(), UpdateState::available);
    EXPECT_EQ (editor.refreshes, 1);
    EXPECT_TRUE (editor.alerts.empty());
    EXPECT_TRUE (editor.toasts.isEmpty());

    // A second editor opening does not start a second automatic check.
    EditorSide second (checker);
    second.link.opened();
    finishJob();
    EXPECT_EQ (fetches.load(), 1);
}

TEST_F (EditorLinkTest, ACriticalUpdateIsAlertedOnceAmongAllOpenEditors)
{
    response = feed ("1.1.0", true);
    // Both links listen to the same checker, so both refresh, yet the critical alert goes to only
    // one of them.
    EditorSide first (checker), second (checker);

    first.link.opened();
    finishJob();

    EXPECT_EQ (first.refreshes, 1);
    EXPECT_EQ (second.refreshes, 1);
    EXPECT_EQ (first.alerts.size() + second.alerts.size(), 1u);
    // The shown critical version is recorded in the settings file under a key built from the
    // version.
    EXPECT_EQ (tola::settings::settingsFile()->getValue ("criticalShown_1.1.0"), "1");

    // The same critical version found again alerts nobody, unless the user asks.
    checker.checkNow();
    finishJob();
    EXPECT_EQ (first.alerts.size() + second.alerts.size(), 1u);

    // Through the link the user flag is set, and the alert is shown again despite the record.
    second.link.checkNow();
    finishJob();
    EXPECT_EQ (second.alerts.back(), "1.1.0");
    EXPECT_EQ (first.alerts.size() + second.alerts.size(), 2u);
    EXPECT_TRUE (first.toasts.isEmpty());
    EXPECT_TRUE (second.toasts.isEmpty());
}

TEST_F (EditorLinkTest, AUserCheckDroppedBehindTheAutomaticOneGetsItsResult)
{
    holdDownload = true;
    EditorSide editor (checker);

    editor.link.opened();
    // Waiting on entered makes sure the automatic job is inside the fetcher before checkNow runs.
    ASSERT_TRUE (entered.wait (5000));

    editor.link.checkNow();  // the slot is busy: dropped
    holdDownload = false;
    gate.signal();
    // response is still empty, so the automatic check fails; because the user flag was set, its
    // result answers the user with the failure toast.
    finishJob();

    EXPECT_EQ (fetches.load(), 1);
    EXPECT_EQ (editor.toasts, juce::StringArray (EditorLink::failedText()));
    EXPECT_FALSE (editor.link.userInitiated);
}

TEST_F (EditorLinkTest, ANewEditorDoesNotReceiveAResultAnnouncedBeforeIt)
{
    auto first = std::make_unique<EditorSide> (checker);
    checker.sendChangeMessage();

    EditorSide second (checker);
    EXPECT_EQ (first->refreshes, 1);  // delivered at once to the links that were there

    // The queued message finds nothing further to deliver, and the link built after the send gets
    // none of it.
    dispatchPendingMessages();
    EXPECT_EQ (first->refreshes, 1);
    EXPECT_EQ (second.refreshes, 0);

    // A closed editor's link hears nothing more.
    first.reset();
    checker.sendChangeMessage();
    dispatchPendingMessages();
    EXPECT_EQ (second.refreshes, 1);
}

TEST_F (EditorLinkTest, OtherBroadcastersAndEmptyCallbacksAreIgnored)
{
    checker.fetcher = [] (const juce::URL&, const juce::String&, int, int) { return feed ("1.1.0", true); };
    checker.check (true);

    EditorSide editor (checker);
    editor.link.userInitiated = true;

    juce::ChangeBroadcaster other;
    // The link ignores a change message from any broadcaster other than its checker, leaving the
    // refresh count and user flag untouched.
    other.addChangeListener (&editor.link);
    other.sendSynchronousChangeMessage();
    other.removeChangeListener (&editor.link);

    EXPECT_EQ (editor.refreshes, 0);
    EXPECT_TRUE (editor.link.userInitiated);
    EXPECT_TRUE (editor.alerts.empty());

    // A link with no callbacks still consumes the request and records the critical alert.
    EditorLink bare (checker);
    bare.userInitiated = true;
    // With the editor's callbacks removed, only the bare link's handling can record the critical
    // alert checked below.
    editor.link.updateChanged = nullptr;
    editor.link.showUpdate = nullptr;
    checker.sendChangeMessage();
    dispatchPendingMessages();

    EXPECT_FALSE (bare.userInitiated);
    EXPECT_FALSE (checker.criticalAlertDue());
}
}  // namespace
