#include "services/SettingsFile.h"

#include <juce_events/juce_events.h>

#include <cstdlib>
#include <memory>

namespace tola::settings
{
namespace
{
struct SharedState
{
    // Declared first so that it outlives the file at module unload.
    juce::CriticalSection lock;
    std::unique_ptr<juce::PropertiesFile> file;  // a file still here at unload is deleted (and saved) then
    bool releaserMade = false;
};

SharedState& shared()
{
    static SharedState state;
    return state;
}

/** Releases the settings file when the framework shuts down after the last plug-in instance, so
    that an instance made after that reads the file from disk again. */
class Releaser : public juce::DeletedAtShutdown
{
public:
    ~Releaser() override
    {
        auto& s = shared();
        const juce::ScopedLock sl (s.lock);
        s.file.reset();  // its destructor writes pending changes
        s.releaserMade = false;
    }
};
} // namespace

juce::File userApplicationDataFolder()
{
    // JUCE 7 looks for XDG_CONFIG_HOME only in user-dirs.dirs; the XDG standard sets it in the
    // environment and ignores a relative path.
    if (const char* xdg = std::getenv ("XDG_CONFIG_HOME"); xdg != nullptr && xdg[0] == '/')
        return juce::File (juce::CharPointer_UTF8 (xdg));

    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory);
}

juce::PropertiesFile::Options settingsOptions()
{
    juce::PropertiesFile::Options o;
    o.applicationName = "settings";
    o.filenameSuffix = ".xml";
    o.folderName = "Tola DSP/VESK";
    o.osxLibrarySubFolder = "Application Support";
    o.commonToAllUsers = false;
    o.ignoreCaseOfKeyNames = false;
    o.doNotSave = false;
    o.millisecondsBeforeSaving = 0;  // every change is written at once
    o.storageFormat = juce::PropertiesFile::storeAsXML;
    o.processLock = nullptr;
    return o;
}

juce::File settingsFileLocation (const juce::PropertiesFile::Options& options)
{
    // JUCE's own default file on Linux is in the home folder itself; ours is in the
    // application-data folder.
    const auto folder = userApplicationDataFolder().getChildFile (options.folderName);
    return options.filenameSuffix.startsWithChar ('.')
               ? folder.getChildFile (options.applicationName).withFileExtension (options.filenameSuffix)
               : folder.getChildFile (options.applicationName + "." + options.filenameSuffix);
}

juce::File settingsFolder() { return settingsFileLocation (settingsOptions()).getParentDirectory(); }

juce::File presetFolder() { return settingsFolder().getChildFile ("Presets"); }

juce::PropertiesFile* settingsFile()
{
    auto& s = shared();
    const juce::ScopedLock sl (s.lock);

    if (s.file == nullptr)
    {
        const auto options = settingsOptions();
        s.file = std::make_unique<juce::PropertiesFile> (settingsFileLocation (options), options);
    }

    // Before the message system runs there is no shutdown to hook; a later call makes the Releaser.
    if (! s.releaserMade && juce::MessageManager::getInstanceWithoutCreating() != nullptr)
    {
        s.releaserMade = true;
        new Releaser();  // owned by DeletedAtShutdown
    }

    return s.file.get();
}
} // namespace tola::settings
