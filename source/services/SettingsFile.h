#pragma once

#include "services/SettingsKeys.h"

#include <juce_data_structures/juce_data_structures.h>

/** The per-user settings file that every plug-in instance in a host process shares, and the
    per-user folders that live beside it. */
namespace tola::settings
{
/** The user's application-data folder (userConfigFolder: $XDG_CONFIG_HOME when it holds an
    absolute path, otherwise ~/.config). Every per-user file of the product derives its location
    from this one folder. Empty when there is none (see userConfigFolder): the settings then live
    in memory only, and the folders below are empty too. */
juce::File userApplicationDataFolder();

/** The properties-file options of the settings file; a fresh value on every call. */
juce::PropertiesFile::Options settingsOptions();

/** Where the file named by the options lives: the application-data folder, the options'
    folder name, then the application name with its suffix. */
juce::File settingsFileLocation (const juce::PropertiesFile::Options& options);

/** "Tola DSP/VESK" in the application-data folder: the parent of the settings file. Not created
    here; saving the settings file creates it. */
juce::File settingsFolder();

/** The user preset folder "Presets" inside the settings folder. Not created here. */
juce::File presetFolder();

/** The named child of a folder; empty for an empty folder, where getChildFile would give a path
    at the file system's root. */
juce::File childOf (const juce::File& folder, const juce::String& name);

/** The process-wide settings file, created (and loaded from disk) on first use and released when
    the framework shuts down; never null. Callable from any thread. A yes/no setting goes through
    isOn and setOn; any other is read with getValue and the key's default, written with setValue
    then saveIfNeeded.

    A file that cannot be read safely (damaged, not UTF-8, too large, not a regular file, or XML
    that the framework's parser would hang or crash on) reads as empty: it is moved aside to
    "settings.xml.damaged", replacing an older one, and one line goes to the log. Temporary
    files that saves cut short left beside it long ago (leftoverAgeSeconds) are removed when it
    is opened. */
juce::PropertiesFile* settingsFile();

/** A yes/no setting of the settings file, its default until it is written. */
bool isOn (const Switch& setting);

/** Writes a yes/no setting and saves the file at once. */
void setOn (const Switch& setting, bool on);
}  // namespace tola::settings
