#pragma once

#include <juce_core/juce_core.h>

/** Every key of the settings file, with its default. Values are text: booleans "1" or "0",
    times decimal milliseconds since 1970 UTC, lists entries joined by "\n". */
namespace tola::settings::keys
{
inline constexpr const char* tooltips = "tooltips";
inline constexpr const char* presetKeepOpen = "presetKeepOpen";
inline constexpr const char* showHiddenPresets = "showHiddenPresets";
inline constexpr const char* hiddenPresets = "hiddenPresets";  // list of plain factory preset names
inline constexpr const char* favourites = "favourites";        // list of preset keys
inline constexpr const char* recentPresets = "recentPresets";  // list of preset keys, newest first, at most 10
inline constexpr const char* quickStartAtStartup = "quickStartAtStartup";
inline constexpr const char* quickStartShown = "quickStartShown";
inline constexpr const char* quickStartSeen = "quickStartSeen";  // read like quickStartShown; nothing writes it
inline constexpr const char* checkForUpdates = "checkForUpdates";
inline constexpr const char* lastUpdateCheck = "lastUpdateCheck";  // ms since 1970 UTC
inline constexpr const char* updateUrl = "updateUrl";              // only ever fetched; its default is the built-in feed
inline constexpr const char* criticalShownPrefix = "criticalShown_";

/** The one-time critical-update alert key of a version, e.g. "criticalShown_1.2.0". */
inline juce::String criticalShown (const juce::String& version) { return criticalShownPrefix + version; }
}  // namespace tola::settings::keys

namespace tola::settings
{
/** A yes/no setting: its key and what it reads as until it is first written. Read and written
    with isOn and setOn (SettingsFile.h). */
struct Switch
{
    const char* key;
    bool byDefault;
};

namespace switches
{
    inline constexpr Switch tooltips { keys::tooltips, true };
    inline constexpr Switch presetKeepOpen { keys::presetKeepOpen, false };
    inline constexpr Switch showHiddenPresets { keys::showHiddenPresets, false };
    inline constexpr Switch quickStartAtStartup { keys::quickStartAtStartup, false };
    inline constexpr Switch quickStartShown { keys::quickStartShown, false };
    inline constexpr Switch quickStartSeen { keys::quickStartSeen, false };
    inline constexpr Switch checkForUpdates { keys::checkForUpdates, true };
}  // namespace switches
}  // namespace tola::settings

namespace tola::settings::defaults
{
inline constexpr bool tooltips = switches::tooltips.byDefault;
inline constexpr bool presetKeepOpen = switches::presetKeepOpen.byDefault;
inline constexpr bool showHiddenPresets = switches::showHiddenPresets.byDefault;
inline constexpr bool quickStartAtStartup = switches::quickStartAtStartup.byDefault;
inline constexpr bool quickStartShown = switches::quickStartShown.byDefault;
inline constexpr bool quickStartSeen = switches::quickStartSeen.byDefault;
inline constexpr bool checkForUpdates = switches::checkForUpdates.byDefault;
inline constexpr const char* lastUpdateCheck = "0";
inline constexpr bool criticalShown = false;
// The three lists default to empty.
}  // namespace tola::settings::defaults

namespace tola::settings::switches
{
/** The one-time critical-update alert under `key` (keys::criticalShown); valid while `key` is. */
inline Switch criticalShown (const juce::String& key) { return { key.toRawUTF8(), defaults::criticalShown }; }
}  // namespace tola::settings::switches
