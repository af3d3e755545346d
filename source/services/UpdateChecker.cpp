#include "services/UpdateChecker.h"

#include "services/HttpRequest.h"
#include "services/JsonInputGuard.h"
#include "services/LogFile.h"
#include "services/MakerSite.h"
#include "services/OnlineJobs.h"
#include "services/SettingsFile.h"
#include "services/SettingsKeys.h"
#include "services/SignedJson.h"

#include <vector>

namespace tola::online
{
namespace keys = tola::settings::keys;
namespace defaults = tola::settings::defaults;

namespace
{
    juce::RSAKey builtInFeedKey()
    {
        const auto text = feedPublicKeyText();
        return text.containsChar (',') ? juce::RSAKey (text) : juce::RSAKey();
    }

    // The texts that reach the screen are made single lines here, where they enter the process;
    // the version is checked by versionProblem before the record is used.
    UpdateInfo readRecord (const juce::var& feed)
    {
        UpdateInfo r;
        r.latest = feed.getProperty ("latest", {}).toString();
        r.released = displayLine (feed.getProperty ("released", {}).toString());
        r.critical = static_cast<bool> (feed.getProperty ("critical", false));

        if (const auto download = feed.getProperty ("download", {}); download.getDynamicObject() != nullptr)
            r.downloadUrl = download.getProperty ("win", {}).toString();

        // A note that is not text (an object, an array, a number) is no note: it is skipped.
        if (const auto* notes = feed.getProperty ("notes", {}).getArray())
            for (const auto& note : *notes)
                if (note.isString())
                    r.notes.add (displayLine (note.toString()));

        return r;
    }

    bool isAsciiDigit (juce::juce_wchar c) { return c >= '0' && c <= '9'; }

    bool isControlCharacter (juce::juce_wchar c)
    {
        return c < 0x20 || (c >= 0x7f && c <= 0x9f)            // C0, DEL, C1
               || c == 0x2028 || c == 0x2029                   // line and paragraph separators
               || (c >= 0x200b && c <= 0x200f)                 // zero-width characters, direction marks
               || (c >= 0x202a && c <= 0x202e)                 // direction embeddings and overrides
               || (c >= 0x2060 && c <= 0x206f)                 // invisible operators, direction isolates
               || c == 0xfeff || (c >= 0xfff9 && c <= 0xfffb)  // byte-order mark, annotation controls
               || (c >= 0xd800 && c <= 0xdfff);                // halves of a pair a JSON escape left alone
    }
}  // namespace

UpdateChecker::UpdateChecker() : UpdateChecker (builtInFeedKey()) {}

UpdateChecker::UpdateChecker (const juce::RSAKey& key)
    : fetcher (httpRequest), feedKey (key), currentVersion (JucePlugin_VersionString)
{
    updateJobSlot();  // made first, so that the slot outlives the process-wide checker
}

UpdateChecker::~UpdateChecker()
{
    // The update job refers to its checker; in the plug-in the last processor has stopped it
    // already and this returns at once.
    stopOnlineJobs();
}

UpdateChecker& UpdateChecker::instance()
{
    static UpdateChecker checker;
    return checker;
}

void UpdateChecker::checkIfDue()
{
    if (! getCheckForUpdates())
        return;

    if (started.exchange (true))
        return;

    runCheckJob (false);
}

void UpdateChecker::checkNow() { runCheckJob (true); }

void UpdateChecker::runCheckJob (bool force)
{
    // Taken here on the message thread: the announcement runs later there and skips a checker
    // that is gone by then.
    runJob (updateJobSlot(),
            [this, force, weak = juce::WeakReference<UpdateChecker> (this)]
            {
                check (force);

                juce::MessageManager::callAsync (
                    [weak]
                    {
                        if (auto* checker = weak.get())
                            checker->sendChangeMessage();
                    });
            });
}

bool UpdateChecker::failCheck (const juce::String& reason)
{
    if (reason.isNotEmpty())
        tola::logLine ("Update check: " + reason);

    currentState.store (UpdateState::failed);
    return isUpdateAvailable();
}

bool UpdateChecker::check (bool force)
{
    const auto startedAt = juce::Time::getMillisecondCounterHiRes();
    auto* settings = tola::settings::settingsFile();
    const auto now = juce::Time::currentTimeMillis();

    if (! force)
    {
        // 64-bit: a time in milliseconds does not fit an int. "now - last < interval", written
        // so that a hand-edited extreme value cannot overflow; a time in the future also skips.
        const auto last = settings->getValue (keys::lastUpdateCheck, defaults::lastUpdateCheck).getLargeIntValue();
        if (last > now - checkIntervalMs)
            return isUpdateAvailable();
    }

    // Stored before the request, so that a failed check counts for the daily rule too.
    settings->setValue (keys::lastUpdateCheck, juce::String (now));
    settings->saveIfNeeded();

    const auto address = settings->containsKey (keys::updateUrl) ? settings->getValue (keys::updateUrl) : builtInFeedUrl();

    // A hand-edited address must not send the request in the clear or to a local file.
    if (! isHttpsAddress (address))
        return failCheck ("the feed address in the settings is not an https address; no request made");

    const auto elapsedMs = [startedAt] { return juce::Time::getMillisecondCounterHiRes() - startedAt; };
    const auto response = fetcher != nullptr
                              ? fetcher (juce::URL (address), {}, connectionTimeoutMs, deadlineMs - (int) elapsedMs())
                              : juce::String();

    // The request has said in the log why it failed.
    if (response.isEmpty())
        return failCheck();

    if (elapsedMs() > deadlineMs)
        return failCheck ("no answer within " + juce::String (deadlineMs) + " ms");

    // verifySignedJson refuses such a text as well; asked first to say why in the log.
    if (! isJsonNestingWithin (response))
        return failCheck ("the answer is nested deeper than " + juce::String (maxJsonNesting) + " levels; not read");

    const auto feed = verifySignedJson (response, feedKey);

    if (feed.getDynamicObject() == nullptr)
        return failCheck ("the answer is not a feed signed with the feed key");

    if (feed.getProperty ("product", {}).toString() != "VESK")
        return failCheck ("the feed is not for VESK");

    auto latest = readRecord (feed);

    if (const auto problem = versionProblem (latest.latest); problem.isNotEmpty())
        return failCheck ("the feed's version " + problem);

    const bool newer = latest.latest.isNotEmpty() && compareVersions (latest.latest, currentVersion) > 0;

    if (! newer)
        latest = {};

    {
        const std::lock_guard<std::mutex> guard (lock);
        newerKnown = newer;
        std::swap (record, latest);
    }

    // After the lock: a reader that sees "available" finds the record filled.
    currentState.store (newer ? UpdateState::available : UpdateState::upToDate);
    return newer;
}

UpdateInfo UpdateChecker::info() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return record;
}

bool UpdateChecker::isUpdateAvailable() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return newerKnown;
}

bool UpdateChecker::criticalAlertDue()
{
    const auto copy = info();

    if (! isUpdateAvailable() || ! copy.critical)
        return false;

    const auto key = keys::criticalShown (copy.latest);
    const auto shown = tola::settings::switches::criticalShown (key);

    if (tola::settings::isOn (shown))
        return false;

    tola::settings::setOn (shown, true);
    return true;
}

//==============================================================================
int compareVersions (const juce::String& a, const juce::String& b)
{
    const auto parts = [] (const juce::String& v)
    {
        juce::StringArray p;
        if (const auto t = v.trim(); t.isNotEmpty())
            p.addTokens (t, ".", {});
        return p;
    };

    const auto pa = parts (a), pb = parts (b);

    for (int i = 0; i < juce::jmax (pa.size(), pb.size()); ++i)
    {
        // Leading digits after an optional sign; "3-beta" reads 3, "beta" reads 0.
        const auto na = pa[i].getLargeIntValue();
        const auto nb = pb[i].getLargeIntValue();

        if (na != nb)
            return na < nb ? -1 : 1;
    }

    return 0;
}

juce::String updateAlertTitle() { return "Update available"; }

juce::String updateAlertText (const UpdateInfo& info)
{
    const auto ellipsis = juce::String::charToString ((juce::juce_wchar) 0x2026);
    const auto bounded = [&ellipsis] (const juce::String& t, int limit)
    { return t.length() <= limit ? t : t.substring (0, limit).trimEnd() + ellipsis; };

    auto text = "VESK " + info.latest;

    if (info.released.isNotEmpty())
        text << " (" << bounded (info.released, maxAlertReleasedLength) << ")";

    text << " is available.";

    for (int i = 0; i < juce::jmin (info.notes.size(), maxAlertNotes); ++i)
        text << "\n" << juce::String (juce::CharPointer_UTF8 ("\xc2\xb7 ")) << bounded (info.notes[i], maxAlertNoteLength);

    if (info.notes.size() > maxAlertNotes)
        text << "\n" << ellipsis;

    return text;
}

juce::String versionProblem (const juce::String& version)
{
    if (version.length() > maxVersionLength)
        return "is longer than " + juce::String (maxVersionLength) + " characters";

    int digits = 0;

    for (auto p = version.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();

        if (isControlCharacter (c))
            return "holds control characters";

        // Past 18 digits a number no longer fits the comparison's 64 bits.
        digits = isAsciiDigit (c) ? digits + 1 : 0;
        if (digits > 18)
            return "holds a number too large to compare";
    }

    return {};
}

juce::String displayLine (const juce::String& text)
{
    std::vector<juce::juce_wchar> line;
    line.reserve ((size_t) text.length() + 1);
    bool inControls = false;

    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();

        if (isControlCharacter (c))
        {
            if (! inControls)
                line.push_back (' ');
            inControls = true;
        }
        else
        {
            line.push_back (c);
            inControls = false;
        }
    }

    line.push_back (0);
    return juce::String (juce::CharPointer_UTF32 (line.data())).trim();
}

juce::String updateBadgeText (const UpdateChecker& checker)
{
    if (! checker.isUpdateAvailable())
        return {};

    const auto latest = checker.info().latest;
    return latest.isNotEmpty() ? "UPDATE " + latest : juce::String();
}

bool getCheckForUpdates() { return tola::settings::isOn (tola::settings::switches::checkForUpdates); }

void setCheckForUpdates (bool on) { tola::settings::setOn (tola::settings::switches::checkForUpdates, on); }
}  // namespace tola::online
