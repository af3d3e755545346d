#pragma once

#include <juce_core/juce_core.h>

/** The rotating log "vesk.log" in the folder "logs" beside the settings file. */
namespace tola
{
/** Bytes "vesk.log" may hold; a line that would pass this rotates the files first. */
inline constexpr juce::int64 logRotationLimit = 1048576;

/** The log folder, "logs" inside the settings folder; not created here. Empty, like the log
    file, when there is no settings folder: nothing is logged then. */
juce::File logFolder();

/** The current log file, "vesk.log" in the log folder. */
juce::File logFile();

/** The file name of an older generation: 1 gives "vesk.1.log", 2 "vesk.2.log". */
juce::String rotatedLogName (int generation);

/** Appends one time-stamped line. Any thread; never throws; a folder or file that cannot be
    written makes it write nothing. */
void logLine (const juce::String& text) noexcept;
}  // namespace tola
