#include "services/UpdateChecker.h"

#include "services/HttpRequest.h"
#include "services/LogFile.h"
#include "services/MakerSite.h"
#include "services/OnlineJobs.h"
#include "services/SettingsFile.h"
#include "services/SettingsKeys.h"
#include "services/SignedJson.h"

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

UpdateInfo readRecord (const juce::var& feed)
{
    UpdateInfo r;
    r.latest = feed.getProperty ("latest", {}).toString();
    r.released = feed.getProperty ("released", {}).toString();
    r.critical = static_cast<bool> (feed.getProperty ("critical", false));

    if (const auto download = feed.getProperty ("download", {}); download.getDynamicObject() != nullptr)
        r.downloadUrl = download.getProperty ("win", {}).toString();

    if (const auto* notes = feed.getProperty ("notes", {}).getArray())
        for (const auto& note : *notes)
            r.notes.add (note.toString());

    return r;
}
} // namespace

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
    runJob (updateJobSlot(), [this, force, weak = juce::WeakReference<UpdateChecker> (this)]
    {
        check (force);

        juce::MessageManager::callAsync ([weak]
        {
            if (auto* checker = weak.get())
                checker->sendChangeMessage();
        });
    });
}

bool UpdateChecker::failCheck()
{
    currentState.store (UpdateState::failed);
    return isUpdateAvailable();
}

bool UpdateChecker::check (bool force)
{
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

    const auto address = settings->containsKey (keys::updateUrl) ? settings->getValue (keys::updateUrl)
                                                                   : builtInFeedUrl();

    // A hand-edited address must not send the request in the clear or to a local file.
    if (! isHttpsAddress (address))
    {
        tola::logLine ("Update check: the feed address in the settings is not an https address; no request made");
        return failCheck();
    }

    const auto response = fetcher != nullptr ? fetcher (juce::URL (address), {}, connectionTimeoutMs) : juce::String();
    const auto feed = verifySignedJson (response, feedKey);

    if (feed.getDynamicObject() == nullptr || feed.getProperty ("product", {}).toString() != "VESK")
        return failCheck();

    auto latest = readRecord (feed);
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

    auto* settings = tola::settings::settingsFile();
    const auto key = keys::criticalShown (copy.latest);

    if (settings->getBoolValue (key, defaults::criticalShown))
        return false;

    settings->setValue (key, true);
    settings->saveIfNeeded();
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
    auto text = "VESK " + info.latest;

    if (info.released.isNotEmpty())
        text << " (" << info.released << ")";

    text << " is available.";

    for (const auto& note : info.notes)
        text << "\n" << juce::String (juce::CharPointer_UTF8 ("\xc2\xb7 ")) << note;

    return text;
}

juce::String updateBadgeText (const UpdateChecker& checker)
{
    if (! checker.isUpdateAvailable())
        return {};

    const auto latest = checker.info().latest;
    return latest.isNotEmpty() ? "UPDATE " + latest : juce::String();
}

bool isHttpsAddress (const juce::String& address)
{
    return address.startsWithIgnoreCase ("https://") && juce::URL (address).getDomain().isNotEmpty()
           && ! address.containsAnyOf (" \t\r\n");
}

bool getCheckForUpdates()
{
    return tola::settings::settingsFile()->getBoolValue (keys::checkForUpdates, defaults::checkForUpdates);
}

void setCheckForUpdates (bool on)
{
    auto* settings = tola::settings::settingsFile();
    settings->setValue (keys::checkForUpdates, on);
    settings->saveIfNeeded();
}
} // namespace tola::online
