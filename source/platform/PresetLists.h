#pragma once

#include <juce_core/juce_core.h>

/** The preset lists kept in the per-user settings file: favourites, recently loaded presets and
    hidden factory presets, and the switch that shows hidden presets anyway. Every change is
    written to the file at once. Message thread. */
namespace kelvor
{
/** The most recently loaded presets the recent list keeps. */
inline constexpr int maxRecentPresets = 10;

/** "U:" + name for a user preset, "F:" + name for a factory preset. */
juce::String presetKey (bool isUser, const juce::String& name);

/** One settings list: the stored text split into lines (LF, CR LF or CR), blank lines dropped. */
juce::StringArray getStringList (const juce::String& key);

/** Stores the entries joined with "\n" and saves the settings file. An entry that holds a line
    break is left out: it would read back as two. */
void setStringList (const juce::String& key, const juce::StringArray& list);

/** Replaces the first entry equal to oldEntry by newEntry in place, or removes it when newEntry
    is empty or already in the list. Nothing is written when oldEntry is not there. */
void replaceInList (const juce::String& key, const juce::String& oldEntry, const juce::String& newEntry);

juce::StringArray getFavourites();

/** Stores the list without empty or repeated entries (the first occurrence stays). */
void setFavourites (const juce::StringArray& list);

/** Preset keys, newest first. */
juce::StringArray getRecentPresets();

/** Moves the preset's key to the front of the recent list, which keeps at most 10 entries. */
void pushRecentPreset (bool isUser, const juce::String& name);

/** Plain factory preset names. */
juce::StringArray getHiddenPresets();

/** Hides or shows a factory preset in stepping and in the catalogue. "Default" and names that
    are not factory presets are left alone. */
void setPresetHidden (const juce::String& name, bool hidden);

bool getShowHiddenPresets();
void setShowHiddenPresets (bool show);
}  // namespace kelvor
