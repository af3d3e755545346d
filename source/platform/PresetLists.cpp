/*
 * Reads and writes one-entry-per-line lists in the per-user settings file: favourites, recent
 * presets and hidden factory presets, each under its own key. Every writer goes through
 * setStringList, which drops entries that hold a line break, stores the rest and saves the file at
 * once. getStringList drops blank lines when reading.
 */
#include "platform/PresetLists.h"

#include "platform/FactoryPresets.h"
#include "services/SettingsFile.h"
#include "services/SettingsKeys.h"

namespace kelvor
{
namespace keys = tola::settings::keys;

// Keys never collide between banks: a user and a factory preset both named Kick give "U:Kick" and
// "F:Kick".
juce::String presetKey (bool isUser, const juce::String& name) { return (isUser ? "U:" : "F:") + name; }

juce::StringArray getStringList (const juce::String& key)
{
    auto lines = juce::StringArray::fromLines (tola::settings::settingsFile()->getValue (key));

    // Counting down keeps the indices of lines not yet visited valid while removing; a line of
    // only spaces counts as blank.
    for (int i = lines.size(); --i >= 0;)
        if (lines[i].trim().isEmpty())
            lines.remove (i);

    return lines;
}

void setStringList (const juce::String& key, const juce::StringArray& list)
{
    // An entry with a line break would come back as two: a user preset file named so by hand
    // is left out of the lists rather than splitting them.
    juce::StringArray stored;

    for (const auto& entry : list)
        if (! entry.containsAnyOf ("\r\n"))
            stored.add (entry);

    auto* settings = tola::settings::settingsFile();
    settings->setValue (key, stored.joinIntoString ("\n"));
    settings->saveIfNeeded();
}

void replaceInList (const juce::String& key, const juce::String& oldEntry, const juce::String& newEntry)
{
    auto list = getStringList (key);
    const int index = list.indexOf (oldEntry);

    if (index < 0)
        return;

    if (newEntry != oldEntry)
    {
        // Renaming onto an entry the list already holds would duplicate it, so the old one is
        // dropped instead; an empty newEntry removes it too.
        if (newEntry.isNotEmpty() && ! list.contains (newEntry))
            list.set (index, newEntry);
        else
            list.remove (index);
    }

    setStringList (key, list);
}

juce::StringArray getFavourites() { return getStringList (keys::favourites); }

void setFavourites (const juce::StringArray& list)
{
    juce::StringArray kept;

    for (const auto& entry : list)
        if (entry.isNotEmpty() && ! kept.contains (entry))
            kept.add (entry);

    setStringList (keys::favourites, kept);
}

juce::StringArray getRecentPresets() { return getStringList (keys::recentPresets); }

void pushRecentPreset (bool isUser, const juce::String& name)
{
    const auto key = presetKey (isUser, name);
    auto list = getRecentPresets();

    // Example: pushing B onto [A, B, C] gives [B, A, C]; a new key added to a full list pushes out
    // the last, oldest entry.
    list.removeString (key);
    list.insert (0, key);

    while (list.size() > maxRecentPresets)
        list.remove (list.size() - 1);

    setStringList (keys::recentPresets, list);
}

juce::StringArray getHiddenPresets() { return getStringList (keys::hiddenPresets); }

void setPresetHidden (const juce::String& name, bool hidden)
{
    if (name == "Default" || factoryIndex (name) < 0)
        return;

    auto list = getHiddenPresets();

    if (hidden)
        list.addIfNotAlreadyThere (name);
    else
        list.removeString (name);

    setStringList (keys::hiddenPresets, list);
}

bool getShowHiddenPresets() { return tola::settings::isOn (tola::settings::switches::showHiddenPresets); }

void setShowHiddenPresets (bool show) { tola::settings::setOn (tola::settings::switches::showHiddenPresets, show); }
}  // namespace kelvor
