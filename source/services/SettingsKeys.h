#pragma once

#include <juce_core/juce_core.h>

/** Every key of the settings file, with its default. Values are text: booleans "1" or "0",
    times decimal milliseconds since 1970 UTC, lists entries joined by "\n". */
namespace tola::settings::keys
{
inline constexpr const char* tooltips = "tooltips";
inline constexpr const char* presetKeepOpen = "presetKeepOpen";
inline constexpr const char* showHiddenPresets = "showHiddenPresets";
inline constexpr const char* hiddenPresets = "hiddenPresets";        // list of plain factory preset names
inline constexpr const char* favourites = "favourites";              // list of preset keys
inline constexpr const char* recentPresets = "recentPresets";        // list of preset keys, newest first, at most 10
inline constexpr const char* quickStartAtStartup = "quickStartAtStartup";
inline constexpr const char* quickStartShown = "quickStartShown";
inline constexpr const char* quickStartSeen = "quickStartSeen";      // read like quickStartShown; nothing writes it
inline constexpr const char* checkForUpdates = "checkForUpdates";
inline constexpr const char* lastUpdateCheck = "lastUpdateCheck";    // ms since 1970 UTC
inline constexpr const char* updateUrl = "updateUrl";                // only ever fetched; its default is the built-in feed
inline constexpr const char* criticalShownPrefix = "criticalShown_";

/** The one-time critical-update alert key of a version, e.g. "criticalShown_1.2.0". */
inline juce::String criticalShown (const juce::String& version) { return criticalShownPrefix + version; }
} // namespace tola::settings::keys

namespace tola::settings::defaults
{
inline constexpr bool tooltips = true;
inline constexpr bool presetKeepOpen = false;
inline constexpr bool showHiddenPresets = false;
inline constexpr bool quickStartAtStartup = false;
inline constexpr bool quickStartShown = false;
inline constexpr bool quickStartSeen = false;
inline constexpr bool checkForUpdates = true;
inline constexpr const char* lastUpdateCheck = "0";
inline constexpr bool criticalShown = false;
// The three lists default to empty.
} // namespace tola::settings::defaults
