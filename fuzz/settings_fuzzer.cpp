// Feeds the settings file reader any file: whatever it holds, the settings open (read, or set
// aside as damaged), take a change, save it, and read it back after the next start.

#include "services/SettingsFile.h"
#include "services/SettingsKeys.h"

#include <juce_events/juce_events.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <unistd.h>

namespace
{
struct Home
{
    Home()
    {
        folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                     .getChildFile ("vesk-fuzz-settings-" + juce::String (static_cast<int> (::getpid())));
        folder.createDirectory();
        ::setenv ("HOME", folder.getFullPathName().toRawUTF8(), 1);
        ::unsetenv ("XDG_CONFIG_HOME");
    }

    juce::File folder;
    juce::ScopedJuceInitialiser_GUI juce;
};

Home& home()
{
    static Home h;
    return h;
}
}  // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    home();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    namespace keys = tola::settings::keys;
    home();

    const auto folder = tola::settings::settingsFolder();
    folder.deleteRecursively();
    folder.createDirectory();

    if (! folder.getChildFile ("settings.xml").replaceWithData (data, size))
        return 0;

    auto* file = tola::settings::settingsFile();
    file->getValue (keys::favourites);
    file->setValue (keys::presetKeepOpen, true);
    file->saveIfNeeded();

    // The next start reads what was saved.
    juce::DeletedAtShutdown::deleteAll();

    if (! tola::settings::settingsFile()->getBoolValue (keys::presetKeepOpen, false))
        __builtin_trap();

    juce::DeletedAtShutdown::deleteAll();
    return 0;
}
