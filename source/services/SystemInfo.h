#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** Support texts: the system-information lines and where the settings and the log live. */
namespace tola
{
/** A path with the user's own folders masked, tried in this order: the application-data folder
    ("~/.config", or "$XDG_CONFIG_HOME" when that variable places it), the documents folder
    ("~/Documents") and the home folder ("~"). A path outside them is cut to its last component. */
juce::String maskUserPaths (const juce::String& path);

/** The plug-in format a processor runs in, by its wrapper type. The CLAP module creates its
    processor with the framework's wrapper type left undefined, so undefined reads "CLAP". */
juce::String pluginFormatName (const juce::AudioProcessor& processor);

/** Six lines: product and build, host, OS, CPU and memory, audio set-up, bus layout. */
juce::StringArray systemInfoText (const juce::AudioProcessor& processor, int buildNumber);

/** "Settings: " with the masked settings folder, then "Log: " with the masked log file. */
juce::StringArray settingsAndLogLines();
}  // namespace tola
