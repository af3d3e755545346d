/*
 * Checks the per-user settings service: how its folders derive from HOME and XDG_CONFIG_HOME, and
 * how its single juce::PropertiesFile object reads, saves and recovers settings.xml. Each test
 * first builds a ScratchHome. Several call ScratchHome::shutDownFramework so that the next
 * settings::settingsFile() call builds a new object from what is on disk. The helpers settingsXml,
 * onDisk and writeSettingsByHand read and write the XML directly, bypassing the object, so a test
 * can compare what the object holds with what is stored. Damaged, FIFO and empty files check that
 * opening sets bad input aside as settings.xml.damaged and logs it.
 */
#include "ScratchHome.h"
#include "services/Leftovers.h"
#include "services/LogFile.h"
#include "services/SettingsFile.h"
#include "services/SettingsKeys.h"
#include "services/UserFolders.h"
#include "services/UserTrash.h"
#include "support/Deadline.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <optional>
#include <thread>

namespace
{
using vesk::test::ScratchHome;
using vesk::test::readBytes;
namespace settings = tola::settings;
namespace keys = tola::settings::keys;
namespace defaults = tola::settings::defaults;

// The path follows settingsFolder, so it moves with whatever HOME or XDG_CONFIG_HOME a test has
// set.
juce::File settingsXml() { return settings::settingsFolder().getChildFile ("settings.xml"); }

// The values stored on disk right now, by key.
juce::StringPairArray onDisk()
{
    // Stays empty when the file is missing or fails to parse, so a test reading a key gets an
    // empty string instead of failing here.
    juce::StringPairArray values;
    if (auto xml = juce::parseXML (settingsXml()))
    {
        // A wrong root tag is reported, but its VALUE children are still collected.
        EXPECT_EQ (xml->getTagName(), "PROPERTIES");
        // Each VALUE holds a name and a val attribute; a repeated name keeps the last value, since
        // set replaces it.
        for (auto* e : xml->getChildWithTagNameIterator ("VALUE"))
            values.set (e->getStringAttribute ("name"), e->getStringAttribute ("val"));
    }
    return values;
}

// Writes the same PROPERTIES/VALUE layout that onDisk reads, as another process's save would leave
// it.
void writeSettingsByHand (const juce::StringPairArray& values)
{
    juce::XmlElement root ("PROPERTIES");
    for (const auto& key : values.getAllKeys())
    {
        auto* e = root.createNewChildElement ("VALUE");
        e->setAttribute ("name", key);
        e->setAttribute ("val", values[key]);
    }
    // On a fresh scratch home the settings folder does not exist yet, and writeTo would fail
    // without it.
    settingsXml().getParentDirectory().createDirectory();
    // An ASSERT in a void helper returns only from the helper; the calling test carries on.
    ASSERT_TRUE (root.writeTo (settingsXml()));
}

TEST (SettingsFile, FoldersDeriveFromTheApplicationDataFolder)
{
    ScratchHome scratch;
    const auto home = scratch.folder();

    struct Case
    {
        // An empty optional means the variable is unset, which is not the same as set to an empty
        // string.
        std::optional<juce::String> xdgConfigHome;  // none: unset
        juce::File expectedAppData;
    };
    // The first three cases all fall back to home/.config; only an absolute path replaces it.
    const Case cases[] = {
        { std::nullopt, home.getChildFile (".config") },
        { juce::String(), home.getChildFile (".config") },
        { juce::String ("relative/config"), home.getChildFile (".config") },  // the XDG standard ignores relative paths
        { home.getChildFile ("elsewhere").getFullPathName(), home.getChildFile ("elsewhere") },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.xdgConfigHome.value_or ("(unset)"));
        if (c.xdgConfigHome.has_value())
            ScratchHome::setConfigHome (*c.xdgConfigHome);
        else
            ::unsetenv ("XDG_CONFIG_HOME");

        // Every per-user folder hangs off "Tola DSP/VESK" under the application data folder.
        const auto folder = c.expectedAppData.getChildFile ("Tola DSP").getChildFile ("VESK");
        EXPECT_EQ (settings::userApplicationDataFolder(), c.expectedAppData);
        EXPECT_EQ (settings::settingsFolder(), folder);
        EXPECT_EQ (settings::presetFolder(), folder.getChildFile ("Presets"));
        EXPECT_EQ (tola::logFolder(), folder.getChildFile ("logs"));
        EXPECT_EQ (tola::logFile(), folder.getChildFile ("logs").getChildFile ("vesk.log"));

        EXPECT_EQ (settings::settingsFile()->getFile(), folder.getChildFile ("settings.xml"));
        // Drops the live object, so the next case's settingsFile() builds one under the new
        // environment.
        ScratchHome::shutDownFramework();
    }
}

TEST (SettingsFile, AnEmptyOrRelativeHomeIsTheAccountsHomeAndNeverTheRoot)
{
    ScratchHome scratch;
    // The password database gives the account's home, which is the fallback expected when HOME is
    // unusable.
    const auto* account = ::getpwuid (::getuid());
    ASSERT_NE (account, nullptr);
    const juce::File accountHome (account->pw_dir);
    const auto latin1 = scratch.folder().getFullPathName().toStdString() + "/caf\xe9";  // "café" in Latin-1

    struct Case
    {
        const char* what;
        std::optional<std::string> home, configHome;  // none: unset
        juce::File expectedHome, expectedConfig;
        // The errno that userConfigFolderProblem reports, 0 when the folder resolved.
        int problem;
    };
    // A non-UTF-8 HOME without a config home leaves both folders empty with EILSEQ. With an
    // absolute config home the config folder still resolves. A non-UTF-8 config home yields no
    // config folder, even under a usable HOME.
    const Case cases[] = {
        { "unset", std::nullopt, std::nullopt, accountHome, accountHome.getChildFile (".config"), 0 },
        { "empty", "", std::nullopt, accountHome, accountHome.getChildFile (".config"), 0 },
        { "relative", "some/folder", std::nullopt, accountHome, accountHome.getChildFile (".config"), 0 },
        { "absolute", scratch.folder().getFullPathName().toStdString(), std::nullopt, scratch.folder(),
          scratch.folder().getChildFile (".config"), 0 },
        { "not UTF-8", latin1, std::nullopt, {}, {}, EILSEQ },
        { "not UTF-8, with a config folder that is",
          latin1,
          scratch.folder().getFullPathName().toStdString(),
          {},
          scratch.folder(),
          0 },
        { "a config folder that is not UTF-8",
          scratch.folder().getFullPathName().toStdString(),
          latin1,
          scratch.folder(),
          {},
          EILSEQ },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        c.home.has_value() ? ::setenv ("HOME", c.home->c_str(), 1) : ::unsetenv ("HOME");
        c.configHome.has_value() ? ::setenv ("XDG_CONFIG_HOME", c.configHome->c_str(), 1) : ::unsetenv ("XDG_CONFIG_HOME");

        const auto path = [] (const juce::File& f) { return f.getFullPathName(); };
        EXPECT_EQ (path (tola::userHomeFolder()), path (c.expectedHome));
        EXPECT_EQ (path (settings::userApplicationDataFolder()), path (c.expectedConfig));
        EXPECT_EQ (tola::userConfigFolderProblem(), c.problem);

        // Every per-user file lies under those folders, or there is none.
        const auto folder = settings::childOf (c.expectedConfig, "Tola DSP/VESK");
        EXPECT_EQ (path (settings::settingsFolder()), path (folder));
        EXPECT_EQ (path (settings::presetFolder()), path (settings::childOf (folder, "Presets")));
        EXPECT_EQ (path (tola::logFile()), path (settings::childOf (settings::childOf (folder, "logs"), "vesk.log")));
        // The trash derives from the home folder, not the config folder, so in the "not UTF-8,
        // with a config folder" case it is empty while the settings folder still resolves.
        EXPECT_EQ (path (tola::userTrashFilesFolder()), path (settings::childOf (c.expectedHome, ".local/share/Trash/files")));
    }

    // Without a folder the settings live in memory and nothing is written anywhere.
    ::setenv ("HOME", latin1.c_str(), 1);
    ::unsetenv ("XDG_CONFIG_HOME");
    // The folder really exists, so anything written into it would make the rmdir below fail.
    ASSERT_EQ (::mkdir (latin1.c_str(), 0755), 0);
    // With no settings file, the switch change is still held in memory.
    settings::setOn (settings::switches::tooltips, false);
    EXPECT_FALSE (settings::isOn (settings::switches::tooltips));
    EXPECT_EQ (settings::settingsFile()->getFile(), juce::File());
    tola::logLine ("nowhere");
    EXPECT_EQ (::rmdir (latin1.c_str()), 0) << "something was written in the home folder";
    // The latin1 folder has been removed, so any other child here would mean a write somewhere
    // else in the scratch home.
    EXPECT_EQ (scratch.folder().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
}

TEST (SettingsFile, OldTemporariesOfCutShortSavesAreRemovedWhenTheFileIsOpened)
{
    ScratchHome scratch;
    settingsXml().getParentDirectory().createDirectory();
    // A minute past leftoverAgeSeconds, so these files count as leftovers while ones stamped now
    // do not.
    const auto old = juce::Time::getCurrentTime() - juce::RelativeTime::seconds (tola::leftoverAgeSeconds + 60);
    const auto makeFile = [] (const juce::File& file, juce::Time modified)
    {
        // A truncated PROPERTIES header, like a save cut off partway.
        EXPECT_TRUE (file.replaceWithText ("<?xml version=\"1.0\"?><PROPERTIES>"));
        EXPECT_TRUE (file.setLastModificationTime (modified));
        return file;
    };

    // The names JUCE gives the temporary file that each save writes first (the object itself
    // deletes its file when it goes, as a save that ends does).
    const auto temporaryName = [] { return juce::TemporaryFile (settingsXml()).getFile(); };

    juce::Array<juce::File> leftovers, kept;
    // Three old files with names from JUCE's temporary-file naming; all must be removed.
    for (int i = 0; i < 3; ++i)
        leftovers.add (makeFile (temporaryName(), old));

    // One written a moment ago may be another host's save under way; other names are not ours.
    kept.add (makeFile (temporaryName(), juce::Time::getCurrentTime()));
    // Each of these is old but must survive: these near-miss names and the damaged copy show that
    // removal goes by the temporary naming, not by age or prefix alone.
    for (auto* name : { "settings_tempABC.xml", "settings_temp.xml", "settings_tempabc.txt", "settings_temp123456789.xml",
                        "other_temp1a.xml", "settings.xml.damaged" })
        kept.add (makeFile (settingsXml().getSiblingFile (name), old));

    // Opening the object, with no read or write, is what triggers the cleanup.
    settings::settingsFile();

    for (const auto& file : leftovers)
        EXPECT_FALSE (file.exists()) << file.getFileName();
    for (const auto& file : kept)
        EXPECT_TRUE (file.existsAsFile()) << file.getFileName();
}

TEST (SettingsFile, WithoutAFileEveryKeyReadsItsDefaultAndNothingIsCreated)
{
    ScratchHome scratch;
    auto* file = settings::settingsFile();

    EXPECT_TRUE (file->getBoolValue (keys::tooltips, defaults::tooltips));
    EXPECT_TRUE (file->getBoolValue (keys::checkForUpdates, defaults::checkForUpdates));
    for (const char* key : { keys::presetKeepOpen, keys::showHiddenPresets, keys::quickStartAtStartup, keys::quickStartShown,
                             keys::quickStartSeen })
        EXPECT_FALSE (file->getBoolValue (key, false)) << key;
    // The criticalShown key is built per version, in the form checked on the line below.
    EXPECT_FALSE (file->getBoolValue (keys::criticalShown ("1.2.0"), defaults::criticalShown));
    EXPECT_EQ (file->getValue (keys::lastUpdateCheck, defaults::lastUpdateCheck), "0");
    EXPECT_EQ (file->getValue (keys::favourites), "");
    EXPECT_EQ (keys::criticalShown ("1.2.0"), "criticalShown_1.2.0");

    // Defaults are returned without being stored.
    EXPECT_EQ (file->getAllProperties().size(), 0);
    EXPECT_FALSE (settings::settingsFolder().exists()) << "reading must not create the folder";
}

TEST (SettingsFile, HandWrittenValuesReadByTheirExactKeyAndAsIntegers)
{
    ScratchHome scratch;
    juce::StringPairArray values;
    values.set ("Tooltips", "0");                // a different key from "tooltips"
    values.set (keys::checkForUpdates, "true");  // not a number: false
    values.set (keys::presetKeepOpen, "1");
    values.set (keys::quickStartShown, "2");  // any non-zero integer: true
    writeSettingsByHand (values);

    auto* file = settings::settingsFile();
    // "Tooltips" differs only in case, so tooltips still reads its default of true: keys are
    // case-sensitive.
    EXPECT_TRUE (file->getBoolValue (keys::tooltips, defaults::tooltips));
    EXPECT_EQ (file->getValue ("Tooltips"), "0");
    EXPECT_FALSE (file->getBoolValue (keys::checkForUpdates, defaults::checkForUpdates));
    EXPECT_TRUE (file->getBoolValue (keys::presetKeepOpen, defaults::presetKeepOpen));
    EXPECT_TRUE (file->getBoolValue (keys::quickStartShown, defaults::quickStartShown));
}

TEST (SettingsFile, EveryChangeIsOnDiskBeforeTheCallReturns)
{
    ScratchHome scratch;
    auto* file = settings::settingsFile();

    file->setValue (keys::tooltips, false);
    EXPECT_EQ (onDisk()[keys::tooltips], "0");  // booleans are stored as "1" / "0"

    file->setValue (keys::presetKeepOpen, true);
    EXPECT_EQ (onDisk()[keys::presetKeepOpen], "1");

    // Stored as a decimal string; the whole int64 must round-trip through juce::String.
    const juce::int64 now = 1736000000123;
    file->setValue (keys::lastUpdateCheck, juce::String (now));
    file->setValue (keys::favourites, "F:Punchy Kick\nU:My Snare");
    const auto disk = onDisk();
    EXPECT_EQ (disk[keys::lastUpdateCheck], "1736000000123");
    EXPECT_EQ (disk[keys::favourites], "F:Punchy Kick\nU:My Snare");
    // Exactly the four keys set, nothing added.
    EXPECT_EQ (disk.size(), 4);
    // Nothing is pending, because each setValue already saved.
    EXPECT_FALSE (file->needsToBeSaved());
}

juce::File damagedCopy() { return settingsXml().getSiblingFile ("settings.xml.damaged"); }

// Uses the string's size, so the exact bytes are written, including ones that are not valid UTF-8.
void writeBytes (const juce::File& file, const std::string& bytes)
{
    file.getParentDirectory().createDirectory();
    ASSERT_TRUE (file.replaceWithData (bytes.data(), bytes.size()));
}

// Counts log lines containing the text; the tests use it to check that a message appears exactly
// once.
int logLinesMentioning (const juce::String& text)
{
    juce::StringArray lines;
    lines.addLines (tola::logFile().loadFileAsString());
    int count = 0;
    for (const auto& line : lines)
        count += line.contains (text) ? 1 : 0;
    return count;
}

TEST (SettingsFile, ADamagedFileReadsAsEmptyIsKeptAsideAndTheNextChangeWritesANewOne)
{
    const std::string header = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    // 100000 <a> tags opened and never closed.
    std::string deep = header + "<PROPERTIES>";
    for (int i = 0; i < 100000; ++i)
        deep += "<a>";

    struct Case
    {
        const char* what;
        std::string bytes;
    };
    const Case cases[] = {
        { "not XML", "this is not XML" },
        { "cut short", "<PROPERTIES><VALUE name=\"tooltips\" val=\"0\"/>" },
        { "another root", "<OTHER><VALUE name=\"tooltips\" val=\"0\"/></OTHER>" },
        // JUCE 7's parser never returns on a processing instruction followed by text inside an element.
        { "instruction inside an element", header + "<PROPERTIES><VALUE name=\"tooltips\" val=\"0\"/><?x?>text</PROPERTIES>\n" },
        // Nesting this deep exhausts the parser's stack.
        { "deep nesting", deep },
        { "not UTF-8", header + "<PROPERTIES><VALUE name=\"tooltips\" val=\"\xff\"/></PROPERTIES>\n" },
        { "too large",
          header + "<PROPERTIES><VALUE name=\"favourites\" val=\"" + std::string (1 << 20, 'x') + "\"/></PROPERTIES>\n" },
        // Harmless to read, but JUCE's writer parses every value again at the next save.
        { "unsafe value",
          header + "<PROPERTIES><VALUE name=\"favourites\" val=\"&lt;a&gt;&lt;?x?&gt;text&lt;/a&gt;\"/></PROPERTIES>\n" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // A fresh scratch home per case, so no earlier case's damaged copy or log lines carry
        // over.
        ScratchHome scratch;
        writeBytes (settingsXml(), c.bytes);
        // An older damaged copy already in place must give way to the newer one.
        writeBytes (damagedCopy(), "an older damaged file");  // the newest one is kept

        auto* file = settings::settingsFile();
        // The damaged content is ignored entirely, so tooltips reads its default.
        EXPECT_TRUE (file->getBoolValue (keys::tooltips, defaults::tooltips));
        EXPECT_EQ (file->getAllProperties().size(), 0);
        EXPECT_FALSE (settingsXml().exists());
        EXPECT_TRUE (readBytes (damagedCopy()) == c.bytes) << "the user can still recover it by hand";
        EXPECT_EQ (logLinesMentioning ("settings.xml.damaged"), 1);

        // The next change writes a new settings.xml holding only that key, and leaves the damaged
        // copy as it was.
        file->setValue (keys::presetKeepOpen, true);
        const auto disk = onDisk();
        EXPECT_EQ (disk.size(), 1);
        EXPECT_EQ (disk[keys::presetKeepOpen], "1");
        EXPECT_TRUE (readBytes (damagedCopy()) == c.bytes);
    }
}

// Opening a FIFO waits for a writer, for ever: what is not a regular file is set aside unopened.
TEST (SettingsFile, ASettingsFileThatIsNotARegularFileIsSetAsideUnopened)
{
    ScratchHome scratch;
    settingsXml().getParentDirectory().createDirectory();
    // A named pipe sits where settings.xml should be.
    ASSERT_EQ (::mkfifo (settingsXml().getFullPathName().toRawUTF8(), 0644), 0);

    {
        // Scoped to the first open alone, the call that would block on the FIFO.
        const vesk::test::Deadline deadline ("a settings file that is a FIFO", std::chrono::seconds (10));
        EXPECT_EQ (settings::settingsFile()->getAllProperties().size(), 0);
    }

    EXPECT_FALSE (settingsXml().exists());
    struct stat info
    {
    };
    // The aside copy is still a FIFO: it was renamed, not read or copied.
    ASSERT_EQ (::stat (damagedCopy().getFullPathName().toRawUTF8(), &info), 0);
    EXPECT_TRUE (S_ISFIFO (info.st_mode));
    EXPECT_EQ (logLinesMentioning ("not a regular file"), 1);

    // With the way clear, a change writes a regular settings.xml.
    settings::settingsFile()->setValue (keys::presetKeepOpen, true);
    EXPECT_EQ (onDisk()[keys::presetKeepOpen], "1");
}

TEST (SettingsFile, AnEmptyFileReadsAsEmptyAndIsSimplyReplaced)
{
    ScratchHome scratch;
    // A zero-length file has nothing to recover, so no damaged copy is expected.
    writeBytes (settingsXml(), "");

    auto* file = settings::settingsFile();
    EXPECT_EQ (file->getAllProperties().size(), 0);
    EXPECT_FALSE (damagedCopy().exists()) << "nothing to keep";

    file->setValue (keys::presetKeepOpen, true);
    EXPECT_EQ (onDisk()[keys::presetKeepOpen], "1");
}

TEST (SettingsFile, ADamagedFileThatCannotBeMovedAsideNeverReachesTheParser)
{
    ScratchHome scratch;
    // The same instruction-then-text pattern as the damaged-file case of that name.
    const std::string hangs = "<PROPERTIES><VALUE name=\"tooltips\" val=\"0\"/><?x?>text</PROPERTIES>";
    writeBytes (settingsXml(), hangs);
    // Writing a file inside damagedCopy makes that path a folder with content, so moving
    // settings.xml aside fails.
    writeBytes (damagedCopy().getChildFile ("in the way"), "x");  // a folder in its place

    auto* file = settings::settingsFile();
    // The file was not parsed, so the default holds.
    EXPECT_TRUE (file->getBoolValue (keys::tooltips, defaults::tooltips));
    EXPECT_EQ (logLinesMentioning ("left in place"), 1);

    // The settings live in memory only; the damaged file stays as it was.
    file->setValue (keys::presetKeepOpen, true);
    EXPECT_TRUE (file->getBoolValue (keys::presetKeepOpen, defaults::presetKeepOpen));
    // The change was kept in memory only; the file on disk is byte for byte unchanged.
    EXPECT_TRUE (readBytes (settingsXml()) == hangs);

    // Once the way is clear, the next start keeps it aside.
    ScratchHome::shutDownFramework();
    // With the folder gone, the reopen below can move the file aside.
    damagedCopy().deleteRecursively();
    EXPECT_EQ (settings::settingsFile()->getAllProperties().size(), 0);
    EXPECT_TRUE (readBytes (damagedCopy()) == hangs);
}

TEST (SettingsFile, FilesTheFrameworkWritesAreReadWhateverTheirValuesHold)
{
    ScratchHome scratch;
    juce::StringPairArray values;
    // Ampersand, quotes, a hash sign and multi-byte UTF-8 all pass through JUCE's XML writer,
    // which escapes them.
    values.set (keys::favourites,
                juce::CharPointer_UTF8 ("F:Drums & Bass\nU:Kick #2 \"dry\"\nU:\xe3\x82\xad\xe3\x83\x83\xe3\x82\xaf"));
    values.set (keys::updateUrl, "https://example.com/feed?a=1&b=<2>");
    writeSettingsByHand (values);

    // A byte-order mark, as some editors add.
    writeBytes (settingsXml(), "\xef\xbb\xbf" + readBytes (settingsXml()));

    auto* file = settings::settingsFile();
    EXPECT_EQ (file->getValue (keys::favourites), values[keys::favourites]);
    EXPECT_EQ (file->getValue (keys::updateUrl), values[keys::updateUrl]);
    // Such a file is read normally, not set aside as damaged.
    EXPECT_FALSE (damagedCopy().exists());
}

// The reader's bound on the parser's time leaves room for a favourites list far longer than any
// musician keeps: one line break, one character reference in the file, per preset.
TEST (SettingsFile, TwentyThousandFavouritesAreStillRead)
{
    ScratchHome scratch;
    juce::StringArray favourites;
    // Twenty thousand entries, numbered 00000 to 19999 by five-digit padding.
    for (int i = 0; i < 20000; ++i)
        favourites.add ("U:Kick Bus " + juce::String (i).paddedLeft ('0', 5));

    juce::StringPairArray values;
    // Joining with "\n" gives 19999 line breaks in the one value.
    values.set (keys::favourites, favourites.joinIntoString ("\n"));
    writeSettingsByHand (values);

    EXPECT_EQ (settings::settingsFile()->getValue (keys::favourites), values[keys::favourites]);
    EXPECT_FALSE (damagedCopy().exists());
}

TEST (SettingsFile, AfterFrameworkShutdownANewObjectReadsTheDiskAgain)
{
    ScratchHome scratch;
    // The live object now holds tooltips as false and has saved it.
    settings::settingsFile()->setValue (keys::tooltips, false);

    // Another host process saves its own copy meanwhile.
    juce::StringPairArray values;
    values.set (keys::tooltips, "1");
    values.set (keys::quickStartShown, "1");
    // The file is replaced while the object lives, as another process's save would do.
    writeSettingsByHand (values);
    EXPECT_FALSE (settings::settingsFile()->getBoolValue (keys::tooltips, defaults::tooltips))
        << "the live object keeps what it holds";

    ScratchHome::shutDownFramework();

    auto* file = settings::settingsFile();
    // The new object reads the hand-written "1" values, not the false held earlier.
    EXPECT_TRUE (file->getBoolValue (keys::tooltips, defaults::tooltips));
    EXPECT_TRUE (file->getBoolValue (keys::quickStartShown, defaults::quickStartShown));
}

TEST (SettingsFile, SwitchesReadTheirDefaultUntilWrittenAndAreSavedAtOnce)
{
    ScratchHome scratch;
    const juce::String critical = keys::criticalShown ("1.2.0");
    // The criticalShown switch is built from the key made above.
    const settings::Switch all[] = { settings::switches::tooltips,          settings::switches::presetKeepOpen,
                                     settings::switches::showHiddenPresets, settings::switches::quickStartAtStartup,
                                     settings::switches::quickStartShown,   settings::switches::quickStartSeen,
                                     settings::switches::checkForUpdates,   settings::switches::criticalShown (critical) };

    for (const auto& s : all)
    {
        // Each switch reads its default, is flipped, and the flipped value must be on disk as "1"
        // or "0" at once.
        EXPECT_EQ (settings::isOn (s), s.byDefault) << s.key;
        settings::setOn (s, ! s.byDefault);
        EXPECT_EQ (settings::isOn (s), ! s.byDefault) << s.key;
        EXPECT_EQ (onDisk()[s.key], s.byDefault ? "0" : "1") << s.key;
    }

    EXPECT_TRUE (settings::switches::tooltips.byDefault);
    EXPECT_TRUE (settings::switches::checkForUpdates.byDefault);
}

TEST (SettingsFile, ConcurrentFirstUseMakesOneObject)
{
    ScratchHome scratch;

    // Fifty rounds, to give the two threads many chances to collide on first use.
    for (int round = 0; round < 50; ++round)
    {
        // Each round starts with no object, so both threads reach first use.
        ScratchHome::shutDownFramework();

        std::atomic<bool> go { false };
        juce::PropertiesFile* seen[2] = {};
        auto race = [&] (int i)
        {
            // Both threads spin until go is set, so their calls start as close together as
            // possible.
            while (! go.load())
                std::this_thread::yield();
            seen[i] = settings::settingsFile();
        };
        std::thread a (race, 0), b (race, 1);
        go = true;
        a.join();
        b.join();

        ASSERT_NE (seen[0], nullptr);
        ASSERT_EQ (seen[0], seen[1]) << "round " << round;
        ASSERT_EQ (settings::settingsFile(), seen[0]);
    }
}

TEST (SettingsFile, WritesFromTheMessageAndAWorkerThreadAllReachTheDisk)
{
    ScratchHome scratch;

    // Each writer stores 1 to 100 under its own key.
    auto writer = [] (const char* key)
    {
        for (int i = 1; i <= 100; ++i)
            settings::settingsFile()->setValue (key, juce::String (i));
    };
    std::thread worker (writer, keys::lastUpdateCheck);
    writer (keys::recentPresets);
    worker.join();

    const auto disk = onDisk();
    // Both keys ending at 100 shows that neither thread's later save brought back an older value
    // of the other's key.
    EXPECT_EQ (disk[keys::lastUpdateCheck], "100");
    EXPECT_EQ (disk[keys::recentPresets], "100");
}
}  // namespace
