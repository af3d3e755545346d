#include "services/LogFile.h"

#include "services/SettingsFile.h"

#include <algorithm>
#include <mutex>
#include <string>

namespace tola
{
namespace
{
    constexpr const char* logFileName = "vesk.log";

    std::mutex& logMutex()
    {
        static std::mutex m;
        return m;
    }

    // Shifts the generations: the oldest goes, the current file becomes "vesk.1.log". A step that
    // fails leaves the files as they are; the caller appends to "vesk.log" either way.
    void rotate (const juce::File& current)
    {
        const auto folder = current.getParentDirectory();
        const auto first = folder.getChildFile (rotatedLogName (1));
        const auto second = folder.getChildFile (rotatedLogName (2));

        second.deleteFile();
        first.moveFileTo (second);
        current.moveFileTo (first);
    }
}  // namespace

juce::File logFolder() { return settings::childOf (settings::settingsFolder(), "logs"); }

juce::File logFile() { return settings::childOf (logFolder(), logFileName); }

juce::String rotatedLogName (int generation)
{
    const juce::String name (logFileName);
    return name.upToLastOccurrenceOf (".", false, false) + "." + juce::String (generation)
           + name.fromLastOccurrenceOf (".", true, false);
}

void logLine (const juce::String& text) noexcept
{
    try
    {
        const auto line = juce::Time::getCurrentTime().formatted ("%Y-%m-%d %H:%M:%S ") + text.replace ("\r\n", "  ") + "\n";

        const std::lock_guard<std::mutex> guard (logMutex());

        const auto folder = logFolder();
        if (folder == juce::File() || folder.createDirectory().failed())
            return;

        const auto file = folder.getChildFile (logFileName);
        if ((juce::int64) line.getNumBytesAsUTF8() + file.getSize() > logRotationLimit)
            rotate (file);

        juce::FileOutputStream out (file, 16384);
        if (! out.openedOk())
            return;

        // A lone carriage return is never written; a lone line feed stays and continues the
        // message on a line of its own.
        std::string bytes (line.toRawUTF8());
        bytes.erase (std::remove (bytes.begin(), bytes.end(), '\r'), bytes.end());
        out.write (bytes.data(), bytes.size());
    }
    catch (...)
    {
        // Logging must never take the caller down.
    }
}
}  // namespace tola
