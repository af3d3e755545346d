/*
 * Runs UpdateChecker end to end against a local https server, and tests the free helpers it relies
 * on: version checks and comparison, display-line cleaning, alert texts and https address checks.
 * The fixture gives each test a scratch home, trusts the test authority and starts the loopback
 * server. It points the update-address setting at that server and wraps the real HTTP request in a
 * fetcher that records the address, timeout and time limit. feed() signs each feed with the test
 * private key, which the checker's public key matches. check runs synchronously; checkNow and
 * checkIfDue start a job that tests await with waitForJob, then deliver its change message with
 * dispatchPendingMessages.
 */
#include "LoopbackHttpServer.h"
#include "MessagePump.h"
#include "ScratchHome.h"
#include "TestCertificates.h"
#include "TestFeedKeys.h"
#include "services/CurlLibrary.h"
#include "services/HttpRequest.h"
#include "services/LogFile.h"
#include "services/MakerSite.h"
#include "services/OnlineJobs.h"
#include "services/SettingsFile.h"
#include "services/SettingsKeys.h"
#include "services/UpdateChecker.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>

namespace
{
using namespace tola::online;
using vesk::test::LoopbackHttpServer;
using vesk::test::ScratchHome;
using vesk::test::signFeedText;
using vesk::test::testFeedKeys;
namespace keys = tola::settings::keys;

// One hour and one day in milliseconds, for the stored last-check times.
constexpr juce::int64 hourMs = 3600000;
constexpr juce::int64 dayMs = 86400000;

// A signed feed with the given version, flag and product name; the release field, download and two
// notes are always the same.
juce::String feed (const juce::String& latest, bool critical = false, const juce::String& product = "VESK")
{
    return signFeedText (R"({"product": ")" + product + R"(", "latest": ")" + latest
                             + R"(", "released": "2025-03-01", "critical": )" + (critical ? "true" : "false")
                             + R"(, "download": {"win": "https://tola.example.com/dl/vesk.exe"}, "notes": ["One", "Two"]})",
                         testFeedKeys().privateKey);
}

// Counts change broadcasts, showing whether a finished check announced itself.
struct CountingListener : juce::ChangeListener
{
    int changes = 0;
    void changeListenerCallback (juce::ChangeBroadcaster*) override { ++changes; }
};

/** A checker with the test key whose feed address (in the settings, as a user could write it)
    is the loopback https server, which the HTTP layer trusts for the test. The fetcher records
    what the checker asks and hands it to the real request. */
struct UpdateCheckerTest : ::testing::Test
{
    UpdateCheckerTest()
    {
        // The lambda captures this. Several tests copy it into fresh checkers so they share the
        // recording and the server.
        checker.fetcher = [this] (const juce::URL& url, const juce::String& body, int timeout, int limit)
        {
            fetchedAddresses.add (url.toString (true));
            timeouts.add (timeout);
            timeLimits.add (limit);
            return httpRequest (url, body, timeout, limit);
        };
        // The address goes into the settings file, the same place a user's own value would be read
        // from.
        setSetting (keys::updateUrl, server.address());
    }

    // Stops background checks before the members they use (server, home) are destroyed; the
    // destructor body runs before members are torn down.
    ~UpdateCheckerTest() override { stopOnlineJobs(); }

    static void setSetting (const juce::String& key, const juce::String& value)
    {
        // Saving writes the value to the settings file at once rather than leaving it only in
        // memory.
        tola::settings::settingsFile()->setValue (key, value);
        tola::settings::settingsFile()->saveIfNeeded();
    }

    // "(absent)" tells a missing key apart from an empty value.
    static juce::String setting (const juce::String& key) { return tola::settings::settingsFile()->getValue (key, "(absent)"); }

    static juce::StringArray logLines()
    {
        juce::StringArray lines;
        // Reads the whole log file and drops empty lines, so each remaining line is one entry.
        lines.addLines (tola::logFile().loadFileAsString());
        lines.removeEmptyStrings();
        return lines;
    }

    // Members are built in declaration order and destroyed in reverse: the home and the trust
    // exist before the server and checker, and outlive them.
    ScratchHome home;
    vesk::test::TrustTestAuthority trust;
    LoopbackHttpServer server;
    UpdateChecker checker { testFeedKeys().publicKey };
    juce::StringArray fetchedAddresses;
    juce::Array<int> timeouts, timeLimits;
};

TEST_F (UpdateCheckerTest, TheDailyRuleSkipsWithinADayOfTheLastRequest)
{
    // Every answer names 1.1.0, newer than the build, so a request shows up as the state
    // "available".
    server.respond (200, feed ("1.1.0").toStdString());
    const auto now = juce::Time::currentTimeMillis();

    struct Case
    {
        const char* what;
        juce::String stored;  // empty: key absent
        bool requests;
    };
    // A stored time less than a day old, or in the future, skips the request; one day or more
    // requests. The int64 maximum counts as future and the minimum as long ago, while text that is
    // not a number counts as never checked.
    const Case cases[] = {
        { "never checked", {}, true },
        { "one hour ago", juce::String (now - hourMs), false },
        { "one day ago", juce::String (now - dayMs), true },
        { "a week ago", juce::String (now - 7 * dayMs), true },
        { "an hour in the future", juce::String (now + hourMs), false },
        { "a year in the future", juce::String (now + 365 * dayMs), false },
        { "the 64-bit maximum", juce::String (std::numeric_limits<juce::int64>::max()), false },
        { "the 64-bit minimum", juce::String (std::numeric_limits<juce::int64>::min()), true },
        { "not a number", "soon", true },
    };

    for (const auto& c : cases)
    {
        // A new checker per case, so no state carries over from an earlier case.
        UpdateChecker fresh { testFeedKeys().publicKey };
        fresh.fetcher = checker.fetcher;
        if (c.stored.isEmpty())
            tola::settings::settingsFile()->removeValue (keys::lastUpdateCheck);
        else
            setSetting (keys::lastUpdateCheck, c.stored);

        const int before = server.requestCount();
        const auto startedAt = juce::Time::currentTimeMillis();
        // check(false) follows the daily rule.
        const bool newer = fresh.check (false);

        EXPECT_EQ (server.requestCount() - before, c.requests ? 1 : 0) << c.what;
        EXPECT_EQ (newer, c.requests) << c.what;
        EXPECT_EQ (fresh.state(), c.requests ? UpdateState::available : UpdateState::none) << c.what;

        // A request stores a time no earlier than the start; a skipped check leaves the stored
        // text exactly as it was.
        if (c.requests)
            EXPECT_GE (setting (keys::lastUpdateCheck).getLargeIntValue(), startedAt) << c.what;
        else
            EXPECT_EQ (setting (keys::lastUpdateCheck), c.stored) << c.what;
    }
}

TEST_F (UpdateCheckerTest, ForcedCheckIgnoresTheDailyRuleWithinTheFiveSecondTimeOutAndTheDeadline)
{
    // 1.0.3 is the version the build reports in systemInfoText, so this feed is not newer.
    server.respond (200, feed ("1.0.3").toStdString());
    // An hour ago would skip under the daily rule; the forced check goes ahead anyway.
    setSetting (keys::lastUpdateCheck, juce::String (juce::Time::currentTimeMillis() - hourMs));

    EXPECT_FALSE (checker.check (true));
    EXPECT_EQ (server.requestCount(), 1);
    EXPECT_EQ (checker.state(), UpdateState::upToDate);
    EXPECT_EQ (timeouts, juce::Array<int> ({ 5000 }));
    // The request is a GET for /updates/vesk.json on the configured server.
    EXPECT_TRUE (juce::String (server.lastRequest()).startsWith ("GET /updates/vesk.json "));

    // The product's deadline is 15 s from the check's start; the download gets what is left.
    EXPECT_EQ (UpdateChecker::checkDeadlineMs, 15000);
    // A default-constructed checker has the same deadline.
    EXPECT_EQ (UpdateChecker().deadlineMs, 15000);
    ASSERT_EQ (timeLimits.size(), 1);
    // The download's limit is what remains of the 15 s after the work done before it, so it falls
    // just under 15000.
    EXPECT_LE (timeLimits[0], 15000);
    EXPECT_GT (timeLimits[0], 14000);
}

TEST_F (UpdateCheckerTest, OutcomesOfAFinishedCheck)
{
    struct Case
    {
        const char* what;
        int status;
        juce::String body;
        int state;
    };
    // No "sig" property, so verification must fail.
    const juce::String unsigned_ = R"({"product": "VESK", "latest": "2.0.0"})";
    // Product names are compared with case; an empty version reads as 0 and is up to date, not
    // failed.
    const Case cases[] = {
        { "same version", 200, feed ("1.0.3"), UpdateState::upToDate },
        { "older version", 200, feed ("1.0.2"), UpdateState::upToDate },
        { "no version", 200, feed (""), UpdateState::upToDate },
        { "newer version", 200, feed ("1.0.4"), UpdateState::available },
        { "product in lower case", 200, feed ("1.0.4", false, "vesk"), UpdateState::failed },
        { "unsigned", 200, unsigned_, UpdateState::failed },
        { "signed by another key", 200, signFeedText (unsigned_, vesk::test::otherFeedKeys().privateKey), UpdateState::failed },
        { "not found", 404, feed ("1.0.4"), UpdateState::failed },
        { "empty body", 200, {}, UpdateState::failed },
        { "not JSON", 200, "<html>", UpdateState::failed },
    };

    for (const auto& c : cases)
    {
        UpdateChecker fresh { testFeedKeys().publicKey };
        fresh.fetcher = checker.fetcher;
        server.respond (c.status, c.body.toStdString());

        // check returns whether a newer version is known after it ends.
        EXPECT_EQ (fresh.check (true), c.state == UpdateState::available) << c.what;
        EXPECT_EQ (fresh.state(), c.state) << c.what;
        EXPECT_EQ (fresh.isUpdateAvailable(), c.state == UpdateState::available) << c.what;
        // The record names a version only when one is available.
        EXPECT_EQ (fresh.info().latest, c.state == UpdateState::available ? "1.0.4" : "") << c.what;
    }
}

TEST_F (UpdateCheckerTest, ANewerVersionFillsTheRecordAndAFailureKeepsIt)
{
    // A critical feed, so the record's critical flag is set.
    server.respond (200, feed ("1.1.0", true).toStdString());
    ASSERT_TRUE (checker.check (true));

    const auto info = checker.info();
    EXPECT_EQ (info.latest, "1.1.0");
    EXPECT_EQ (info.released, "2025-03-01");
    EXPECT_EQ (info.downloadUrl, "https://tola.example.com/dl/vesk.exe");
    EXPECT_EQ (info.notes, juce::StringArray ("One", "Two"));
    EXPECT_TRUE (info.critical);

    // A server error fails the check but keeps the known newer version, so check still returns
    // true.
    server.respond (500, "");
    EXPECT_TRUE (checker.check (true));  // a newer version is still known
    EXPECT_EQ (checker.state(), UpdateState::failed);
    EXPECT_TRUE (checker.isUpdateAvailable());
    EXPECT_EQ (checker.info().latest, "1.1.0");

    // A successful up-to-date answer clears the earlier record.
    server.respond (200, feed ("1.0.3").toStdString());
    EXPECT_FALSE (checker.check (true));
    EXPECT_EQ (checker.state(), UpdateState::upToDate);
    EXPECT_FALSE (checker.isUpdateAvailable());
    EXPECT_EQ (checker.info().latest, "");
}

TEST_F (UpdateCheckerTest, OnlyAnHttpsFeedAddressIsFetched)
{
    server.respond (200, feed ("1.1.0").toStdString());

    // Plain http, empty, file, the bare https prefix and ftp are all refused.
    for (const auto& address :
         { server.address().replace ("https://", "http://"), juce::String(), juce::String ("file:///etc/passwd"),
           juce::String ("https://"), juce::String ("ftp://127.0.0.1/updates/vesk.json") })
    {
        UpdateChecker fresh { testFeedKeys().publicKey };
        fresh.fetcher = checker.fetcher;
        setSetting (keys::updateUrl, address);

        EXPECT_FALSE (fresh.check (true)) << address;
        EXPECT_EQ (fresh.state(), UpdateState::failed) << address;
    }

    // The fetcher was not called at all, so the refusal happens before any request.
    EXPECT_TRUE (fetchedAddresses.isEmpty());
    EXPECT_EQ (server.requestCount(), 0);
    EXPECT_TRUE (tola::logFile().loadFileAsString().contains ("not an https address"));
}

TEST_F (UpdateCheckerTest, WithoutAnAddressSettingTheBuiltInFeedIsAsked)
{
    tola::settings::settingsFile()->removeValue (keys::updateUrl);
    // This fetcher records the address and answers empty without contacting anything, which fails
    // the check.
    checker.fetcher = [this] (const juce::URL& url, const juce::String&, int, int)
    {
        fetchedAddresses.add (url.toString (true));
        return juce::String();
    };

    EXPECT_FALSE (checker.check (true));
    EXPECT_EQ (checker.state(), UpdateState::failed);
    EXPECT_EQ (fetchedAddresses, juce::StringArray (makerSiteUrl() + "/updates/vesk.json"));
    EXPECT_TRUE (isHttpsAddress (builtInFeedUrl()));
}

TEST_F (UpdateCheckerTest, TheBuiltInKeyIsTheBuildSetting)
{
    server.respond (200, feed ("1.1.0").toStdString());
    UpdateChecker product;
    product.fetcher = checker.fetcher;

    // The built-in key equals the test key exactly when the build's key text is the test key's
    // text, ignoring letter case.
    EXPECT_EQ (product.feedKey.toString() == testFeedKeys().publicKey.toString(),
               feedPublicKeyText().equalsIgnoreCase (testFeedKeys().publicKey.toString()));

    // A build without a feed key (the default) trusts no feed; one with the test key would.
    if (feedPublicKeyText().isEmpty())
    {
        EXPECT_FALSE (product.feedKey.isValid());
        EXPECT_FALSE (product.check (true));
        EXPECT_EQ (product.state(), UpdateState::failed);
        // The request is still made; with no valid key the feed then fails.
        EXPECT_EQ (server.requestCount(), 1);
    }
}

TEST_F (UpdateCheckerTest, TheCriticalAlertIsDueOncePerVersion)
{
    server.respond (200, feed ("1.1.0", true).toStdString());
    ASSERT_TRUE (checker.check (true));

    // The alert is due once. Its flag is stored in the settings under "criticalShown_" plus the
    // version.
    EXPECT_TRUE (checker.criticalAlertDue());
    EXPECT_FALSE (checker.criticalAlertDue());
    EXPECT_EQ (setting ("criticalShown_1.1.0"), "1");

    // The same feed again, even in a new process (a new checker), raises nothing.
    UpdateChecker later { testFeedKeys().publicKey };
    later.fetcher = checker.fetcher;
    ASSERT_TRUE (later.check (true));
    EXPECT_FALSE (later.criticalAlertDue());

    // A newer critical version raises its own; a non-critical one none.
    server.respond (200, feed ("1.2.0", true).toStdString());
    ASSERT_TRUE (later.check (true));
    EXPECT_TRUE (later.criticalAlertDue());

    server.respond (200, feed ("1.3.0", false).toStdString());
    ASSERT_TRUE (later.check (true));
    // A non-critical feed raises no alert, even though its version is new.
    EXPECT_FALSE (later.criticalAlertDue());

    // A version with a space is a settings key like any other, kept after a reload.
    server.respond (200, feed ("1.4.0 beta", true).toStdString());
    ASSERT_TRUE (later.check (true));
    EXPECT_TRUE (later.criticalAlertDue());
    // The expected value is read after ScratchHome::shutDownFramework, so the flag was kept in the
    // settings file.
    vesk::test::ScratchHome::shutDownFramework();
    EXPECT_EQ (setting ("criticalShown_1.4.0 beta"), "1");
    EXPECT_FALSE (later.criticalAlertDue());
}

TEST_F (UpdateCheckerTest, TheBadgeNamesTheNewerVersion)
{
    // With no check yet, the badge is empty.
    EXPECT_EQ (updateBadgeText (checker), "");

    server.respond (200, feed ("1.1.0").toStdString());
    checker.check (true);
    EXPECT_EQ (updateBadgeText (checker), "UPDATE 1.1.0");

    server.respond (200, feed ("1.0.3").toStdString());
    checker.check (true);
    EXPECT_EQ (updateBadgeText (checker), "");
}

TEST_F (UpdateCheckerTest, TheAutomaticCheckStartsOncePerProcessAndOnlyWhenAllowed)
{
    server.respond (200, feed ("1.1.0").toStdString());
    CountingListener listener;
    checker.addChangeListener (&listener);

    setCheckForUpdates (false);
    EXPECT_FALSE (getCheckForUpdates());
    // With the setting off, checkIfDue neither requests nor announces; waitForJob still returns
    // true, so no job is left running in the slot.
    checker.checkIfDue();
    ASSERT_TRUE (waitForJob (updateJobSlot(), 5000));
    vesk::test::dispatchPendingMessages();
    EXPECT_EQ (server.requestCount(), 0);
    EXPECT_EQ (listener.changes, 0);

    // "Check now" goes ahead with the setting off, and always announces its end.
    checker.checkNow();
    ASSERT_TRUE (waitForJob (updateJobSlot(), 5000));
    vesk::test::dispatchPendingMessages();
    EXPECT_EQ (server.requestCount(), 1);
    EXPECT_EQ (listener.changes, 1);
    EXPECT_EQ (checker.state(), UpdateState::available);

    // Allowed again: the first automatic check runs (the daily rule skips the download, the
    // change message still comes), a second one in this process does not start.
    setCheckForUpdates (true);
    // checkNow has just stored the check time, so the daily rule skips the download, yet the
    // change message still arrives.
    checker.checkIfDue();
    ASSERT_TRUE (waitForJob (updateJobSlot(), 5000));
    vesk::test::dispatchPendingMessages();
    EXPECT_EQ (server.requestCount(), 1);
    EXPECT_EQ (listener.changes, 2);

    // Time 0 makes a check due by the daily rule, yet nothing is requested or announced, because
    // the automatic check already ran in this process.
    setSetting (keys::lastUpdateCheck, "0");
    checker.checkIfDue();
    ASSERT_TRUE (waitForJob (updateJobSlot(), 5000));
    vesk::test::dispatchPendingMessages();
    EXPECT_EQ (server.requestCount(), 1);
    EXPECT_EQ (listener.changes, 2);

    checker.removeChangeListener (&listener);
}

TEST_F (UpdateCheckerTest, ACheckNowWhileOneRunsIsDropped)
{
    // The server takes the request and holds back its answer.
    server.hold();
    checker.checkNow();
    ASSERT_TRUE (server.waitForRequest (5000));

    checker.checkNow();  // dropped: the first still waits for the server
    // Ending the jobs ends the held request; a count of 1 shows the second checkNow reached no
    // server.
    stopOnlineJobs();
    EXPECT_EQ (server.requestCount(), 1);
}

TEST_F (UpdateCheckerTest, StoppingTheJobsDuringASlowCheckEndsItAtOnce)
{
    server.hold();
    CountingListener listener;
    checker.addChangeListener (&listener);

    checker.checkNow();
    ASSERT_TRUE (server.waitForRequest (5000));

    const auto start = juce::Time::getMillisecondCounterHiRes();
    stopOnlineJobs();
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - start, 3000.0);  // the server would hold it 5 s and more
    // A check stopped this way ends as failed.
    EXPECT_EQ (checker.state(), UpdateState::failed);

    vesk::test::dispatchPendingMessages();
    // The stopped check still posts its change message, exactly once.
    EXPECT_EQ (listener.changes, 1);
    checker.removeChangeListener (&listener);
}

TEST_F (UpdateCheckerTest, ACheckerDestroyedDuringASlowCheckStopsItAndIsNotAnnounced)
{
    server.hold();
    auto doomed = std::make_unique<UpdateChecker> (testFeedKeys().publicKey);
    doomed->fetcher = checker.fetcher;

    doomed->checkNow();
    ASSERT_TRUE (server.waitForRequest (5000));

    const auto start = juce::Time::getMillisecondCounterHiRes();
    // Destroying the checker stops its job, so this returns long before the server would answer.
    doomed.reset();
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - start, 3000.0);  // the server would hold it 5 s and more

    vesk::test::dispatchPendingMessages();  // the posted announcement finds no checker
    // A zero wait succeeds, so the job slot is already free.
    EXPECT_TRUE (waitForJob (updateJobSlot(), 0));
}

TEST_F (UpdateCheckerTest, AnOversizedFeedFails)
{
    // Two signed, valid feeds: one just inside the body limit, one just beyond it.
    const auto feedWithNotes = [] (int noteLength)
    {
        return signFeedText (R"({"product": "VESK", "latest": "9.0.0", "notes": [")"
                                 + juce::String::repeatedString ("x", noteLength) + "\"]}",
                             testFeedKeys().privateKey);
    };

    // The note is 1024 bytes shorter than the limit, leaving room for the rest of the feed and its
    // signature; the second feed's note alone reaches the limit.
    const auto fits = feedWithNotes (responseBodyLimit - 1024);
    ASSERT_LE (fits.getNumBytesAsUTF8(), (size_t) responseBodyLimit);
    server.respond (200, fits.toStdString());
    EXPECT_TRUE (checker.check (true));
    EXPECT_EQ (checker.state(), UpdateState::available);

    server.respond (200, feedWithNotes (responseBodyLimit).toStdString());
    // The oversized answer fails, but check returns true because the earlier newer version still
    // stands.
    EXPECT_TRUE (checker.check (true));  // the earlier result stands
    EXPECT_EQ (checker.state(), UpdateState::failed);
    EXPECT_EQ (server.requestCount(), 2);
}

TEST_F (UpdateCheckerTest, AHostileServerFailsTheCheckOnTheJobThreadAndTheEarlierResultStands)
{
    // A plain-http server as a redirect target; its request count must stay at zero.
    LoopbackHttpServer plain (LoopbackHttpServer::Transport::plain);
    plain.respond (200, feed ("9.0.0").toStdString());

    // The product's checker as it is, its request included; only the deadline is shortened.
    UpdateChecker product { testFeedKeys().publicKey };
    // The deadline is shortened so the trickling case ends within about a second.
    product.deadlineMs = 1000;

    const auto answer = [] (const juce::String& body)
    {
        LoopbackHttpServer::Answer a;
        a.body = body.toStdString();
        return a;
    };
    // A 302 that points at the plain-http server.
    auto redirect = answer ({});
    redirect.status = 302;
    redirect.location = plain.address().toStdString();
    auto trickle = answer (feed ("2.0.0"));
    trickle.trickleIntervalMs = 50;  // 20 bytes a second: the whole feed would take about 30 s
    LoopbackHttpServer::Answer noStatusLine;
    // raw is sent as it is, so this reply has a body but no status line.
    noStatusLine.raw = feed ("2.0.0").toStdString();
    LoopbackHttpServer::Answer nulOnly;
    nulOnly.body = std::string (1, '\0');

    struct Case
    {
        const char* what;
        LoopbackHttpServer::Answer answer;
        const char* logged;
        double atLeastMs, belowMs;
    };
    // atLeastMs and belowMs bound the elapsed time: the trickle must run until the 1000 ms
    // deadline (at least 900) but end before 2500, while every other case must fail within a
    // second.
    const Case cases[] = {
        // Unsigned and under the size limit: parsed unchecked, it would overflow the thread's stack.
        { "60,000 nested arrays", answer (juce::String::repeatedString ("[", 60000)), "nested deeper than 32 levels", 0, 1000 },
        { "a redirect to http", redirect, "a redirect to an address that is not https was refused", 0, 1000 },
        { "a reply without a status line", noStatusLine, "the reply has no status line", 0, 1000 },
        { "only a NUL", nulOnly, "holds a NUL at byte 0", 0, 1000 },
        { "only a byte-order mark", answer (juce::String (juce::CharPointer_UTF8 ("\xef\xbb\xbf"))), "only a byte-order mark", 0,
          1000 },
        { "a trickling answer", trickle, "no complete answer within the time limit", 900, 2500 },
        { "a 401-character version", answer (feed ("1." + juce::String::repeatedString ("0.", 199) + "1")),
          "the feed's version is longer than 24 characters", 0, 1000 },
        { "a version with a line break", answer (feed ("1.2.0\\nUPDATE NOW")), "the feed's version holds control characters", 0,
          1000 },
        { "a version past 64 bits", answer (feed ("99999999999999999999")), "the feed's version holds a number too large", 0,
          1000 },
    };

    for (const auto& c : cases)
    {
        // A good check first: its result must survive the hostile one.
        server.respond (200, feed ("1.1.0").toStdString());
        product.checkNow();
        ASSERT_TRUE (waitForJob (updateJobSlot(), 5000)) << c.what;
        ASSERT_EQ (product.state(), UpdateState::available) << c.what;

        const auto linesBefore = logLines().size();
        // The next request gets this answer in place of the earlier response.
        server.answer (c.answer);

        const auto start = juce::Time::getMillisecondCounterHiRes();
        product.checkNow();
        // Ten seconds leave room for the trickling case.
        ASSERT_TRUE (waitForJob (updateJobSlot(), 10000)) << c.what;
        const auto elapsed = juce::Time::getMillisecondCounterHiRes() - start;

        EXPECT_EQ (product.state(), UpdateState::failed) << c.what;
        EXPECT_TRUE (product.isUpdateAvailable()) << c.what;
        EXPECT_EQ (product.info().latest, "1.1.0") << c.what;
        EXPECT_EQ (updateBadgeText (product), "UPDATE 1.1.0") << c.what;
        EXPECT_GE (elapsed, c.atLeastMs) << c.what;
        EXPECT_LT (elapsed, c.belowMs) << c.what;

        const auto lines = logLines();
        // Each failure adds exactly one log line, and it is the last one.
        ASSERT_EQ (lines.size(), linesBefore + 1) << c.what;
        EXPECT_TRUE (lines[lines.size() - 1].contains (c.logged)) << c.what << ": " << lines[lines.size() - 1];
    }

    // The redirect was refused before being followed, so the plain server got nothing.
    EXPECT_EQ (plain.requestCount(), 0);
}

TEST_F (UpdateCheckerTest, WithoutLibcurlACheckFailsWithOneLogLineAndTheNextOneLoadsIt)
{
    server.respond (200, feed ("1.1.0").toStdString());

    // As on a system without libcurl: the modules load (they do not need it), the check fails.
    loadCurlLibraryFromForTests ("libcurl-not-installed.so.4");
    EXPECT_FALSE (checker.check (true));
    loadCurlLibraryFromForTests ({});

    EXPECT_EQ (checker.state(), UpdateState::failed);
    EXPECT_EQ (server.requestCount(), 0);
    const auto lines = logLines();
    // The failure is logged once, on the only line in the log.
    ASSERT_EQ (lines.size(), 1);
    EXPECT_TRUE (lines[0].contains ("failed: libcurl could not be loaded (libcurl-not-installed.so.4")) << lines[0];

    // The next check loads libcurl, succeeds and logs nothing more.
    EXPECT_TRUE (checker.check (true));
    EXPECT_EQ (checker.state(), UpdateState::available);
    EXPECT_EQ (logLines().size(), 1);
}

TEST_F (UpdateCheckerTest, AnAnswerPastTheDeadlineFailsEvenWhenTheDownloadIgnoresIt)
{
    checker.deadlineMs = 200;
    // This fetcher ignores its limit: it sleeps 100 ms past it and then returns a good feed, which
    // the checker must still reject as late.
    checker.fetcher = [] (const juce::URL&, const juce::String&, int, int limit)
    {
        juce::Thread::sleep (limit + 100);
        return feed ("1.1.0");
    };

    EXPECT_FALSE (checker.check (true));
    EXPECT_EQ (checker.state(), UpdateState::failed);
    // The log line names the 200 ms deadline.
    EXPECT_TRUE (logLines()[0].contains ("Update check: no answer within 200 ms"));
}

TEST_F (UpdateCheckerTest, ASignedFeedsTextsBecomeSingleLinesAndNotesThatAreNotTextAreSkipped)
{
    // Control characters written raw (tab) and as JSON escapes, which the parser turns into them.
    juce::StringArray notes;
    for (int i = 0; i < 300; ++i)
        notes.add ("\"Note " + juce::String (i) + R"(:\tfirst line\r\nsecond\u0007line\u2028\u202Ereversed\u0085)"
                   + juce::String::repeatedString ("long ", 20) + "\"");

    // Neither an object, an array, a number, a truth value nor null is a note.
    notes.insert (3, R"({"text": "an object"}, ["an array"], 42, 1.5, true, null)");

    server.respond (
        200, signFeedText (R"({"product": "VESK", "latest": "1.1.0-beta2", "released": "2025-03-01\n\n\u0001x", "notes": [)"
                               + notes.joinIntoString (", ") + "]}",
                           testFeedKeys().privateKey)
                 .toStdString());

    ASSERT_TRUE (checker.check (true));
    const auto info = checker.info();
    EXPECT_EQ (info.latest, "1.1.0-beta2");
    // The two line breaks and the control character between the date and x become a single space.
    EXPECT_EQ (info.released, "2025-03-01 x");
    ASSERT_EQ (info.notes.size(), 300);
    // In note 7, \r\n becomes one space, the bell becomes one space, U+2028 followed by U+202E
    // becomes one space, and the trailing U+0085 is trimmed with the last space.
    EXPECT_EQ (info.notes[7], "Note 7: first line second line reversed " + juce::String::repeatedString ("long ", 20).trimEnd());

    for (const auto& note : info.notes)
    {
        EXPECT_TRUE (note.startsWith ("Note ")) << note;
        // No C0 control, DEL, C1 control, U+2028 or U+202E is left in any note.
        for (const auto c : note)
            ASSERT_FALSE (c < 0x20 || (c >= 0x7f && c <= 0x9f) || c == 0x2028 || c == 0x202e) << note;
    }
}

TEST_F (UpdateCheckerTest, EveryVersionTheComparisonReadsIsAccepted)
{
    struct Case
    {
        const char* latest;
        int state;
    };
    // Each part is read by its leading digits; text after them in a part is ignored.
    const Case cases[] = {
        { "1.1.0 beta", UpdateState::available },  // reads as 1.1.0
        { "1.1.0-beta2", UpdateState::available }, { "2.0rc1", UpdateState::available },
        { "v1.1", UpdateState::upToDate },        // "v1" has no leading digits: reads as 0.1
        { "1.0.3-beta", UpdateState::upToDate },  // equals 1.0.3
        { " 1.0.4", UpdateState::available },      { "", UpdateState::upToDate },
    };

    for (const auto& c : cases)
    {
        server.respond (200, feed (c.latest).toStdString());
        checker.check (true);
        EXPECT_EQ (checker.state(), c.state) << '"' << c.latest << '"';
        EXPECT_EQ (checker.info().latest, c.state == UpdateState::available ? juce::String (c.latest) : juce::String())
            << '"' << c.latest << '"';
    }

    // None of these versions logs a problem.
    EXPECT_TRUE (logLines().isEmpty());
}

TEST (UpdateTexts, TheAlertShowsEveryNoteWholeAndBoundsOnlyAnAbsurdFeed)
{
    // dot is a middle dot and a space; ellipsis is the single ellipsis character.
    const juce::String dot (juce::CharPointer_UTF8 ("\xc2\xb7 ")), ellipsis (juce::CharPointer_UTF8 ("\xe2\x80\xa6"));

    UpdateInfo info;
    info.latest = "1.1.0";
    // A note exactly maxAlertNoteLength long is shown whole.
    info.notes = { "Auto Set recognises room mics and overheads more reliably",
                   juce::String::repeatedString ("x", maxAlertNoteLength) };
    EXPECT_EQ (updateAlertText (info), "VESK 1.1.0 is available.\n" + dot + info.notes[0] + "\n" + dot + info.notes[1]);

    // Past the bounds: the date and the first notes, each cut at its bound, then one line "…".
    info.released = juce::String::repeatedString ("2025-03-01 ", 100);
    info.notes.clear();
    for (int i = 0; i < 300; ++i)
        info.notes.add ("Note " + juce::String (i) + " " + juce::String::repeatedString ("word ", 200));

    const auto lines = juce::StringArray::fromLines (updateAlertText (info));
    // The lines are the heading, maxAlertNotes notes, and one closing ellipsis line.
    ASSERT_EQ (lines.size(), 1 + maxAlertNotes + 1);
    // The release text is cut at maxAlertReleasedLength, trailing space is trimmed, and the
    // ellipsis goes inside the parentheses.
    EXPECT_EQ (lines[0], "VESK 1.1.0 ("
                             + juce::String::repeatedString ("2025-03-01 ", 100).substring (0, maxAlertReleasedLength).trimEnd()
                             + ellipsis + ") is available.");
    for (int i = 1; i <= maxAlertNotes; ++i)
    {
        EXPECT_TRUE (lines[i].startsWith (dot + "Note " + juce::String (i - 1) + " word")) << lines[i];
        EXPECT_TRUE (lines[i].endsWith (ellipsis)) << lines[i];
        // A note line is at most the bullet, the bound and one ellipsis character.
        EXPECT_LE (lines[i].length(), dot.length() + maxAlertNoteLength + 1) << lines[i];
    }
    EXPECT_EQ (lines[maxAlertNotes + 1], ellipsis);

    // Exactly as many notes as shown: no line "…".
    info.notes.removeRange (maxAlertNotes, 300);
    // With exactly maxAlertNotes notes, there is no closing ellipsis line.
    EXPECT_EQ (juce::StringArray::fromLines (updateAlertText (info)).size(), 1 + maxAlertNotes);
}

TEST (UpdateVersions, AnyVersionUpToTheLengthWithoutControlsOrHugeNumbersIsAccepted)
{
    struct Case
    {
        const char* version;
        const char* problem;  // empty: accepted
    };
    // The limit is 24 characters; 18 digits in a part are accepted, while 19 count as too large. A
    // byte-order mark and a right-to-left override count as control characters.
    const Case cases[] = {
        { "1.1.0", "" },
        { "1.1.0 beta", "" },
        { "v1.1", "" },
        { "1.0.3-beta", "" },
        { "2.0rc1", "" },
        { "1.1.0-abcdefghijklm", "" },
        { " 1.1.0 ", "" },
        { "", "" },
        { "beta", "" },
        { "1.1.\xd9\xa3", "" },                                           // an Arabic-Indic digit three: read as 0
        { "1.2.3.4.5.6.7.8.9.10.111", "" },                               // 24 characters
        { "1.2.3.4.5.6.7.8.9.10.11.1", "is longer than 24 characters" },  // 25
        { "123456789012345678.1", "" },                                   // 18 digits
        { "1234567890123456789.1", "holds a number too large to compare" },
        { "1.1.0\n", "holds control characters" },
        { "1.1.0\tbeta", "holds control characters" },
        { "1.1\xe2\x80\xae"
          "0",
          "holds control characters" },  // right-to-left override
        { "1.1.0\xef\xbb\xbf", "holds control characters" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (versionProblem (juce::String (juce::CharPointer_UTF8 (c.version))), c.problem) << '"' << c.version << '"';
}

TEST (UpdateTexts, DisplayLinesHoldNoControlCharacters)
{
    struct Case
    {
        const char* text;
        const char* line;
    };
    // Runs of control, separator, direction-override, zero-width and byte-order characters become
    // one space, and the ends are trimmed; an ordinary double space inside the text stays.
    const Case cases[] = {
        { "Faster Auto Set", "Faster Auto Set" },
        { "two  spaces stay", "two  spaces stay" },
        { "a\r\nb", "a b" },
        { "a\tb\x07\x1b[31mc", "a b [31mc" },
        { "\n\n  padded  \n", "padded" },
        { "del\x7f", "del" },
        { "c1\xc2\x85next", "c1 next" },        // NEL
        { "line\xe2\x80\xa8sep", "line sep" },  // U+2028
        { "\xe2\x80\xae"
          "esrever",
          "esrever" },                              // right-to-left override
        { "zero\xe2\x80\x8bwidth", "zero width" },  // U+200B
        { "bom\xef\xbb\xbf", "bom" },
        { "caf\xc3\xa9 \xe2\x80\x94 ok", "caf\xc3\xa9 \xe2\x80\x94 ok" },  // letters and punctuation stay
        { "", "" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (displayLine (juce::String (juce::CharPointer_UTF8 (c.text))), juce::String (juce::CharPointer_UTF8 (c.line)))
            << '"' << c.text << '"';
}

TEST (UpdateVersions, ComparedPartByPartAsNumbers)
{
    struct Case
    {
        const char* a;
        const char* b;
        int expected;
    };
    // Missing parts count as zero, so "1.1" equals "1.1.0"; text after a part's digits is ignored;
    // an empty part, as in "1..2", is 0; and "-1.0" sorts below "0.0".
    const Case cases[] = {
        { "1.0.10", "1.0.9", 1 },  { "1.0.9", "1.0.10", -1 },    { "1.1", "1.1.0", 0 },
        { "1.1.0.0", "1.1", 0 },   { "1.0.3-beta", "1.0.3", 0 }, { "1.0.4-beta", "1.0.3", 1 },
        { " 1.0.4 ", "1.0.3", 1 }, { "2", "1.9.9", 1 },          { "", "0", 0 },
        { "", "0.0.1", -1 },       { "1..2", "1.0.2", 0 },       { "v2.0", "1.0", -1 },  // "v2" has no leading digits: 0
        { "-1.0", "0.0", -1 },     { "1.0.3", "1.0.3", 0 },      { "10.0", "9.99", 1 },
    };

    for (const auto& c : cases)
    {
        const int r = compareVersions (c.a, c.b);
        // Only the sign of the result is compared, so any magnitude passes.
        EXPECT_EQ ((r > 0) - (r < 0), c.expected) << '"' << c.a << "\" vs \"" << c.b << '"';
    }
}

TEST (UpdateTexts, AlertTitleAndText)
{
    EXPECT_EQ (updateAlertTitle(), "Update available");

    UpdateInfo info;
    info.latest = "1.1.0";
    info.released = "2025-03-01";
    info.notes = { "Faster Auto Set", "New presets" };
    EXPECT_EQ (updateAlertText (info),
               juce::String (juce::CharPointer_UTF8 (
                   "VESK 1.1.0 (2025-03-01) is available.\n\xc2\xb7 Faster Auto Set\n\xc2\xb7 New presets")));

    info.released = {};
    info.notes = {};
    // With no release text and no notes, the alert is one line with no parentheses.
    EXPECT_EQ (updateAlertText (info), "VESK 1.1.0 is available.");
}

TEST (UpdateTexts, HttpsAddresses)
{
    EXPECT_TRUE (isHttpsAddress ("https://tola.example.com/updates/vesk.json"));
    EXPECT_TRUE (isHttpsAddress ("HTTPS://tola.example.com"));
    EXPECT_FALSE (isHttpsAddress ("https://"));
    EXPECT_FALSE (isHttpsAddress ("http://tola.example.com/updates/vesk.json"));
    EXPECT_FALSE (isHttpsAddress ("https://tola.example.com/a b"));
    EXPECT_FALSE (isHttpsAddress (" https://tola.example.com"));
    EXPECT_FALSE (isHttpsAddress (""));
}

TEST (UpdateTexts, HttpsCheckCountsTheWholePrefix)
{
    const std::pair<const char*, bool> cases[] = {
        { "https://", false },          // the prefix alone
        { "https://a", true },          // one more character
        { "HTTPS://x.example", true },  // any letter case
        { "http://x.example", false }, { "ftp://x.example", false }, { "", false }, { " https://x.example", false },
    };

    for (const auto& [link, expected] : cases)
        EXPECT_EQ (isHttpsAddress (juce::String::fromUTF8 (link)), expected) << link;

    // Code points, not bytes: a one-character host beyond the prefix counts once.
    EXPECT_TRUE (isHttpsAddress (juce::String::fromUTF8 ("https://\xc3\xa9")));
}
}  // namespace
