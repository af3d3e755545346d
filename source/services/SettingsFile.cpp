#include "services/SettingsFile.h"

#include "services/Leftovers.h"
#include "services/LogFile.h"
#include "services/RegularFile.h"
#include "services/UserFolders.h"
#include "services/XmlInputGuard.h"

#include <juce_events/juce_events.h>

#include <cstring>
#include <memory>
#include <string_view>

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

    /** Bytes the settings file may hold: a few ten thousand favourites. A larger file is not ours. */
    constexpr juce::int64 maxSettingsFileBytes = 1 << 20;

    /** A favourites list is one value with a character reference per line break, which JUCE's
        parser builds in time by the square of its length: twenty thousand favourites take it
        about 50 ms, and are still read. */
    constexpr XmlLimits settingsXmlLimits { 1024, std::uint64_t (1) << 34 };

    /** Why the settings file cannot be handed to the framework, or nullptr when it can. JUCE 7's
    parser hangs or overflows the stack on some small hand-edited files, and its writer parses
    every stored value again at each save, so both the file and each value it holds must pass
    the guard the plug-in state and the preset files pass. */
    const char* settingsFileFault (const juce::File& file)
    {
        // No file (or a folder in its place): the framework reads an empty set from it and
        // there is nothing to keep.
        if (! file.existsAsFile())
            return nullptr;

        // The framework would open a FIFO and wait for a writer, for ever.
        const auto contents = readRegularFile (file, maxSettingsFileBytes);

        switch (contents.outcome)
        {
            case FileRead::read:
                break;
            case FileRead::missing:
                return nullptr;
            case FileRead::notRegular:
                return "not a regular file";
            case FileRead::tooLarge:
                return "too large";
            case FileRead::unreadable:
                return "not readable";
        }

        const auto* bytes = static_cast<const char*> (contents.bytes.getData());
        const auto numBytes = contents.bytes.getSize();

        // One holding nothing (a save cut short): nothing to keep either.
        if (numBytes == 0)
            return nullptr;

        if (! isValidUtf8 (bytes, numBytes) || std::memchr (bytes, 0, numBytes) != nullptr)
            return "not UTF-8 text";

        if (! isSafeForXmlParser (bytes, numBytes, settingsXmlLimits))
            return "not XML that can be read safely";

        // Decoded as the framework decodes the file, a byte-order mark included.
        const auto xml = juce::parseXMLIfTagMatches (textOf (contents.bytes), "PROPERTIES");

        if (xml == nullptr)
            return "not a settings document";

        // Each value as the framework will hold it: the text of its "val" attribute, or its first
        // child element written out on one line.
        for (const auto* value : xml->getChildWithTagNameIterator ("VALUE"))
        {
            const auto* child = value->getFirstChildElement();
            const auto text = child != nullptr ? child->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader())
                                               : value->getStringAttribute ("val");

            if (! isSafeForXmlParser (text.toRawUTF8(), text.getNumBytesAsUTF8(), settingsXmlLimits))
                return "holds a value that cannot be read safely";
        }

        return nullptr;
    }

    /** True for the name of the temporary file that JUCE writes the settings into before it
        takes the file's place (juce::TemporaryFile): "settings_temp", up to eight hexadecimal
        digits, ".xml". One that an interrupted save left behind is never used again. */
    bool isTemporaryOf (const juce::File& location, std::string_view name)
    {
        const auto stem = (location.getFileNameWithoutExtension() + "_temp").toStdString();
        const auto extension = location.getFileExtension().toStdString();

        return name.size() > stem.size() + extension.size() && name.substr (0, stem.size()) == stem
               && name.substr (name.size() - extension.size()) == extension
               && isLowerHex (name.substr (stem.size(), name.size() - stem.size() - extension.size()), 8);
    }

    /** The settings object for the file at location. A file that fails settingsFileFault is moved
    aside to "settings.xml.damaged", where the user can still recover favourites by hand, and
    the settings start empty; the next change writes a new file. */
    std::unique_ptr<juce::PropertiesFile> openSettingsFile (const juce::File& location,
                                                            const juce::PropertiesFile::Options& options)
    {
        // Before this process saves anything: what is old there was left by a save cut short.
        removeOldLeftovers (location.getParentDirectory(),
                            [&location] (std::string_view name) { return isTemporaryOf (location, name); });

        if (const char* fault = settingsFileFault (location))
        {
            const auto keep = location.getSiblingFile (location.getFileName() + ".damaged");
            const bool kept = location.moveFileTo (keep);

            logLine (juce::String ("Settings file ") + fault + (kept ? ": kept as " + keep.getFileName() : ": left in place")
                     + ", settings start empty");

            // Where the file cannot be moved, nothing can be saved beside it either: the settings
            // live in memory only, and the damaged file never reaches the parser.
            if (! kept)
                return std::make_unique<juce::PropertiesFile> (juce::File(), options);
        }

        // The framework reads the file once more. Only another host process saving in between could
        // change it, and its saves replace the file whole with one it wrote itself.
        return std::make_unique<juce::PropertiesFile> (location, options);
    }
}  // namespace

juce::File userApplicationDataFolder() { return userConfigFolder(); }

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
    // application-data folder. Without one there is no file: a child of an empty path would be
    // a folder at the file system's root.
    const auto appData = userApplicationDataFolder();

    if (appData == juce::File())
        return {};

    const auto folder = appData.getChildFile (options.folderName);
    return options.filenameSuffix.startsWithChar ('.')
               ? folder.getChildFile (options.applicationName).withFileExtension (options.filenameSuffix)
               : folder.getChildFile (options.applicationName + "." + options.filenameSuffix);
}

juce::File settingsFolder() { return settingsFileLocation (settingsOptions()).getParentDirectory(); }

juce::File presetFolder() { return childOf (settingsFolder(), "Presets"); }

juce::File childOf (const juce::File& folder, const juce::String& name)
{
    return folder == juce::File() ? juce::File() : folder.getChildFile (name);
}

juce::PropertiesFile* settingsFile()
{
    auto& s = shared();
    const juce::ScopedLock sl (s.lock);

    if (s.file == nullptr)
    {
        const auto options = settingsOptions();
        s.file = openSettingsFile (settingsFileLocation (options), options);
    }

    // Before the message system runs there is no shutdown to hook; a later call makes the Releaser.
    if (! s.releaserMade && juce::MessageManager::getInstanceWithoutCreating() != nullptr)
    {
        s.releaserMade = true;
        new Releaser();  // owned by DeletedAtShutdown
    }

    return s.file.get();
}

bool isOn (const Switch& setting) { return settingsFile()->getBoolValue (setting.key, setting.byDefault); }

void setOn (const Switch& setting, bool on)
{
    auto* settings = settingsFile();
    settings->setValue (setting.key, on);
    settings->saveIfNeeded();
}
}  // namespace tola::settings
