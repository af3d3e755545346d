/*
 * Exercises the preset file format through readPresetFile and writePresetFile, and the helpers
 * parseTags, withTameExponent, numberFromText, isExcludedParam and isMetaKey. The PresetFileTest
 * fixture gives each test a fresh temporary folder. The constructor creates it, the destructor
 * deletes it recursively, and the helpers write inputs into it as text or raw bytes. Writer tests
 * compare output with a golden file, check attribute order and meta cleaning, and check that an
 * existing target is replaced whole. Reader tests feed tables of documents through single loops,
 * and reads that could stall run under a ten-second Deadline.
 */
#include "platform/NumberText.h"
#include "platform/PresetFile.h"
#include "support/Deadline.h"
#include "support/HostileInputs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
using kelvor::Preset;
using kelvor::readPresetFile;
using kelvor::writePresetFile;

// A new fixture object is built for each test, so the folder and everything written into it last
// for one test only.
class PresetFileTest : public ::testing::Test
{
protected:
    PresetFileTest()
    {
        // A unique name: tests run in parallel processes, and two of them could pick the same free name.
        folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                     .getChildFile ("vesk-preset-files-" + juce::Uuid().toString());
        folder.createDirectory();
    }

    // Deleting recursively also removes the links, FIFO and subfolders some tests create, so no
    // test sees another's leftovers.
    ~PresetFileTest() override { folder.deleteRecursively(); }

    juce::File fileWith (const juce::String& name, const juce::String& content)
    {
        auto file = folder.getChildFile (name);
        // Writes UTF-8 without a byte-order mark and with "\n" line endings, so the bytes on disk
        // are exactly the literal's characters.
        file.replaceWithText (content, false, false, "\n");
        return file;
    }

    // Writes the bytes exactly as given, for inputs that must not pass through text conversion,
    // such as invalid UTF-8 or a lone byte-order mark.
    juce::File fileWithBytes (const juce::String& name, const void* data, size_t size)
    {
        auto file = folder.getChildFile (name);
        file.replaceWithData (data, size);
        return file;
    }

    // Renders the values as name=value pairs joined by ';' in the set's own order, so one string
    // comparison checks names, numbers and order at once. Numbers go through juce::var's string
    // form, which is why the expected texts show 6 as 6.0 and keep 2.0e-6 in exponent form.
    static juce::String valuesText (const juce::NamedValueSet& values)
    {
        juce::StringArray parts;
        for (const auto& v : values)
            parts.add (v.name.toString() + "=" + juce::var (static_cast<double> (v.value)).toString());
        return parts.joinIntoString (";");
    }

    juce::File folder;
};

//==============================================================================
Preset samplePreset()
{
    // The name and description carry outer spaces, and the description holds quotes and angle
    // brackets, so the golden file and round trip cover both trimming and XML escaping.
    Preset p;
    p.name = " My Kick ";
    p.meta.category = "Drums & Bus";
    p.meta.tags = { "kick", "punch" };
    p.meta.description = " Say \"hi\" <now> ";

    // In the order a capture of the current state gives, plus what a writer must drop or keep.
    p.values.set ("attack", 6.0);
    p.values.set ("bypass", 1.0);  // never stored
    p.values.set ("sustain", -3.0);
    // A float widened to double, which is 0.1500000059604645, not 0.15. The round-trip test
    // expects that exact double back.
    p.values.set ("attackTone", static_cast<double> (0.15f));
    p.values.set ("sustainTone", 0.0);
    p.values.set ("speed", 0.0);
    p.values.set ("band", 0.0);
    p.values.set ("focus", 700.0);
    p.values.set ("mix", 100.0);
    p.values.set ("output", -1.5);
    p.values.set ("clip", 1.0);
    p.values.set ("autoGain", 1.0);
    p.values.set ("scGain", 0.0);
    p.values.set ("presetName", 5.0);  // a meta key among the values: the real name wins
    p.values.set ("stmode", 0.0);
    p.values.set ("delta", 1.0);  // never stored
    p.values.set ("bite", 12.5);
    p.values.set ("legacyKnob", 2.0e-6);  // unknown to this version: kept
    return p;
}

// Compares writer output with the stored golden file. With VESK_GOLDEN set in the environment, the
// fresh output is first copied over the golden file, so that run regenerates it and then compares
// it with itself.
TEST_F (PresetFileTest, WriterOutputMatchesTheGoldenFileByteForByte)
{
    const auto written = folder.getChildFile ("written.vesk");
    ASSERT_TRUE (writePresetFile (written, samplePreset()));

    // VESK_PLATFORM_TEST_DATA names the test data folder, which lies outside the temporary fixture
    // folder and so outlives the test.
    const juce::File golden (juce::String (VESK_PLATFORM_TEST_DATA) + "/written.vesk");
    if (std::getenv ("VESK_GOLDEN") != nullptr)
    {
        ASSERT_TRUE (written.copyFileTo (golden));
    }

    juce::MemoryBlock expected, actual;
    ASSERT_TRUE (golden.loadFileAsData (expected));
    ASSERT_TRUE (written.loadFileAsData (actual));
    // The string comparison prints a readable difference on failure, and the MemoryBlock
    // comparison is the exact byte check.
    EXPECT_EQ (actual.toString(), expected.toString());
    EXPECT_TRUE (actual == expected);
}

// The writer trims the name and description, writes a blank category as User, and joins tags with
// ", ". It places the value attributes before the four meta attributes.
TEST_F (PresetFileTest, WriterPutsTheFourMetaAttributesLastAndCleansThem)
{
    Preset p;
    p.name = "  Wide  ";
    p.meta.category = "   ";
    p.meta.tags = { "Big Room", "#x" };  // written as they are, not parsed again
    p.meta.description = "\t line \n";
    p.values.set ("mix", 50.0);

    const auto file = folder.getChildFile ("meta.vesk");
    ASSERT_TRUE (writePresetFile (file, p));

    const auto xml = juce::XmlDocument::parse (file);
    ASSERT_NE (xml, nullptr);
    // One value plus four meta attributes gives five, and the loop below checks them by index, so
    // their order is part of the format.
    ASSERT_EQ (xml->getNumAttributes(), 5);
    const std::pair<const char*, const char*> expected[] = {
        { "mix", "50.0" },
        { "presetName", "Wide" },
        { "presetCategory", "User" },
        { "presetTags", "Big Room, #x" },
        { "presetDescription", "line" },
    };
    for (int i = 0; i < 5; ++i)
    {
        EXPECT_EQ (xml->getAttributeName (i), expected[i].first);
        EXPECT_EQ (xml->getAttributeValue (i), expected[i].second);
    }
}

TEST_F (PresetFileTest, WrittenPresetsReadBackAsTheyWereMeant)
{
    auto p = samplePreset();
    p.meta.description = juce::String::fromUTF8 ("Crème brûlée & <tags>");
    p.meta.tags = { "kick", "Mixed Case" };

    const auto file = folder.getChildFile ("round.vesk");
    ASSERT_TRUE (writePresetFile (file, p));
    const auto read = readPresetFile (file);
    ASSERT_TRUE (read.has_value());

    EXPECT_EQ (read->name, "My Kick");
    EXPECT_EQ (read->meta.category, "Drums & Bus");
    // The reader lowercases tags, so "Mixed Case" comes back as "mixed case". The name comes back
    // trimmed because the writer trimmed it.
    EXPECT_EQ (read->meta.tags.joinIntoString ("|"), "kick|mixed case");
    EXPECT_EQ (read->meta.description, p.meta.description);
    // bypass, delta and the presetName value from the sample are absent after the round trip,
    // while the unknown legacyKnob survives in its original position.
    EXPECT_EQ (valuesText (read->values),
               "attack=6.0;sustain=-3.0;attackTone=0.1500000059604645;sustainTone=0.0;speed=0.0;band=0.0;"
               "focus=700.0;mix=100.0;output=-1.5;clip=1.0;autoGain=1.0;scGain=0.0;stmode=0.0;bite=12.5;"
               "legacyKnob=2.0e-6");
    // Narrowing the double back to float recovers 0.15f exactly, so no precision is lost through
    // the file.
    EXPECT_EQ (static_cast<float> (static_cast<double> (read->values["attackTone"])), 0.15f);
}

TEST_F (PresetFileTest, AnExistingFileIsReplacedWholeNeverRewrittenInPlace)
{
    const auto target = fileWith ("target.vesk", "old contents");
    const auto otherLink = folder.getChildFile ("other-link.vesk");
    // A hard link gives the old file a second name. If the writer truncated and rewrote the target
    // in place, that second name would show the new contents too.
    ASSERT_EQ (::link (target.getFullPathName().toRawUTF8(), otherLink.getFullPathName().toRawUTF8()), 0);

    ASSERT_TRUE (writePresetFile (target, samplePreset()));

    // Written beside the target and moved over it: the old file (still reachable through its
    // second name) was never truncated or overwritten.
    EXPECT_EQ (otherLink.loadFileAsString(), "old contents");
    EXPECT_TRUE (readPresetFile (target).has_value());
    // The two files are the target and its hard link. A leftover temporary would make the count
    // three.
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFiles), 2);  // no temporary left behind
}

TEST_F (PresetFileTest, AFailedWriteReportsFailureAndKeepsWhatWasThere)
{
    // No folder: nothing is created.
    const auto inMissingFolder = folder.getChildFile ("missing").getChildFile ("p.vesk");
    EXPECT_FALSE (writePresetFile (inMissingFolder, samplePreset()));
    // The writer must not create missing parent folders on its way to failing.
    EXPECT_FALSE (inMissingFolder.getParentDirectory().exists());

    // A folder in the way stays a folder, with its contents.
    const auto inTheWay = folder.getChildFile ("taken.vesk");
    ASSERT_TRUE (inTheWay.createDirectory());
    ASSERT_TRUE (inTheWay.getChildFile ("keep.txt").replaceWithText ("keep"));
    // Writing over a directory fails instead of replacing or emptying it.
    EXPECT_FALSE (writePresetFile (inTheWay, samplePreset()));
    EXPECT_TRUE (inTheWay.isDirectory());
    EXPECT_EQ (inTheWay.getChildFile ("keep.txt").loadFileAsString(), "keep");
}

TEST_F (PresetFileTest, AFolderThatCannotBeWrittenKeepsTheOldFile)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "permissions do not bind the superuser";

    const auto locked = folder.getChildFile ("locked");
    ASSERT_TRUE (locked.createDirectory());
    const auto target = locked.getChildFile ("p.vesk");
    ASSERT_TRUE (target.replaceWithText ("old contents"));
    // With the folder read-only, no new file can be created or renamed inside it. The write fails
    // even though the old file itself is still writable.
    ASSERT_TRUE (locked.setReadOnly (true));

    EXPECT_FALSE (writePresetFile (target, samplePreset()));
    EXPECT_EQ (target.loadFileAsString(), "old contents");
    // Restores write permission so the fixture's destructor can delete the folder.
    locked.setReadOnly (false);
}

//==============================================================================
struct ReadCase
{
    const char* what;
    const char* fileName;
    const char* content;
    // Whether readPresetFile should return a preset. When false, the loop skips every field below.
    bool valid;
    // The defaults are what the loop compares against when a case leaves a field out. Category
    // defaults to User, the reader's value for a missing or blank category.
    const char* name = "";
    const char* category = "User";
    const char* tags = "";
    const char* description = "";
    // Expected values use the valuesText form, and expected tags are joined with '|', matching how
    // the loop renders the result.
    const char* values = "";
};

TEST_F (PresetFileTest, ReaderAcceptsAndCleansAsTheFormatSays)
{
    // The root tag matches in any letter case but only as VESKPRESET. A missing name falls back to
    // the file name up to its last dot. Values must be decimal text: ' 3.5 ', '1e3', '-.5' and
    // '+2' are read, while '3,5', 'e', '' and '0x10' are dropped. Attribute names compare exactly,
    // so Attack and PRESETNAME are ordinary values. bypass read from a file is kept, and an
    // overflowing number becomes inf.
    const ReadCase cases[] = {
        { "root tag in mixed case", "a.vesk", R"(<vesKPreset presetName="A" attack="1.0"/>)", true, "A", "User", "", "",
          "attack=1.0" },
        { "another root", "b.vesk", R"(<VESKPRESETS attack="1"/>)", false },
        { "another root entirely", "c.vesk", R"(<preset attack="1"/>)", false },
        { "empty name stays empty", "d.vesk", R"(<VESKPRESET presetName=""/>)", true, "" },
        { "no name: the file name", "My Kick.vesk", R"(<VESKPRESET/>)", true, "My Kick" },
        { "no name: up to the last dot", "a.b.vesk", R"(<VESKPRESET/>)", true, "a.b" },
        { "name kept as written", "e.vesk", R"(<VESKPRESET presetName=" Spaced "/>)", true, " Spaced " },
        { "blank category", "f.vesk", R"(<VESKPRESET presetName="F" presetCategory="   "/>)", true, "F", "User" },
        { "category trimmed", "g.vesk", R"(<VESKPRESET presetName="G" presetCategory=" Bass  "/>)", true, "G", "Bass" },
        { "description trimmed", "h.vesk", R"(<VESKPRESET presetName="H" presetDescription="  Short. "/>)", true, "H", "User", "",
          "Short." },
        { "tags cleaned", "i.vesk", R"(<VESKPRESET presetName="I" presetTags="#Drums, drums;Kick ;; #"/>)", true, "I", "User",
          "drums|kick" },
        { "quoted tags keep their separator", "j.vesk", R"(<VESKPRESET presetName="J" presetTags="&quot;a,b&quot;,c"/>)", true,
          "J", "User", "\"a,b\"|c" },
        { "numbers and non-numbers", "k.vesk",
          R"(<VESKPRESET presetName="K" attack=" 3.5 " sustain="1e3" focus="3,5" mix="e" output="" bite="-.5" stmode="+2" scGain="0x10"/>)",
          true, "K", "User", "", "", "attack=3.5;sustain=1000.0;bite=-0.5;stmode=2.0" },
        { "names are exact, unknown ones kept", "l.vesk",
          R"(<VESKPRESET presetName="L" Attack="2" legacyKnob="7" bypass="1" PRESETNAME="x"/>)", true, "L", "User", "", "",
          "Attack=2.0;legacyKnob=7.0;bypass=1.0" },
        { "a number too large for a double", "m.vesk", R"(<VESKPRESET presetName="M" attack="1e999"/>)", true, "M", "User", "",
          "", "attack=inf" },
        { "children do not matter", "n.vesk", R"(<VESKPRESET presetName="N" mix="5"><x/>text</VESKPRESET>)", true, "N", "User",
          "", "", "mix=5.0" },
        { "with an XML header", "o.vesk", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<VESKPRESET presetName=\"O\"/>", true,
          "O" },
        { "not XML", "p.vesk", "hello", false },
        { "empty", "q.vesk", "", false },
        // The XML parser takes an element cut off after a whole attribute as it stands.
        { "truncated after an attribute", "r.vesk", R"(<VESKPRESET presetName="R" attack="1.0")", true, "R", "User", "", "",
          "attack=1.0" },
        { "truncated value", "s.vesk", R"(<VESKPRESET presetName="S" attack="1.)", false },
        { "unclosed element", "t.vesk", R"(<VESKPRESET presetName="T">)", false },
        // Names XML does not allow never reach the parser, which would build them; text that
        // merely looks like them inside a value is read.
        { "attribute name starting with a digit", "u.vesk", R"(<VESKPRESET presetName="U" 1attack="1"/>)", false },
        { "child element named '-x'", "v.vesk", R"(<VESKPRESET presetName="V"><-x/></VESKPRESET>)", false },
        { "such a name after a comment inside the tag", "y.vesk", R"(<VESKPRESET presetName="Y" <!-- c --> 1x="2"/>)", false },
        { "element name with a character XML forbids", "w.vesk", "<VESKPRESET presetName=\"W\"><a\xc2\xaa/></VESKPRESET>",
          false },
        { "such text inside a value", "x.vesk", R"(<VESKPRESET presetName="X" presetDescription="2='two' &lt;1st&gt;"/>)", true,
          "X", "User", "", "2='two' <1st>" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Each case is written under its own file name, which the cases that take their name from
        // the file depend on.
        const auto preset = readPresetFile (fileWith (c.fileName, juce::String::fromUTF8 (c.content)));
        // ASSERT ends the loop at the first case with the wrong validity, since the field checks
        // below would dereference an empty optional.
        ASSERT_EQ (preset.has_value(), c.valid);
        if (! c.valid)
            continue;

        EXPECT_EQ (preset->name, c.name);
        EXPECT_EQ (preset->meta.category, c.category);
        EXPECT_EQ (preset->meta.tags.joinIntoString ("|"), c.tags);
        EXPECT_EQ (preset->meta.description, c.description);
        EXPECT_EQ (valuesText (preset->values), c.values);
    }
}

TEST_F (PresetFileTest, ReaderRefusesWhatIsNotAPresetFile)
{
    // A default juce::File has no path at all.
    EXPECT_FALSE (readPresetFile (juce::File()).has_value());
    EXPECT_FALSE (readPresetFile (folder.getChildFile ("missing.vesk")).has_value());
    // The fixture folder itself: a directory is refused.
    EXPECT_FALSE (readPresetFile (folder).has_value());

    // Written through fileWithBytes so the reader sees these bytes unchanged, with no text
    // conversion in between.
    const unsigned char garbage[] = { 0x00, 0xff, 0xfe, 0x3c, 0x56, 0x00, 0x80, 0x81, 0xc3, 0x28, 0x0a };
    EXPECT_FALSE (readPresetFile (fileWithBytes ("garbage.vesk", garbage, sizeof (garbage))).has_value());
}

// Opening a FIFO waits for a writer, for ever: only regular files are read, and nothing the
// reader opens can make it wait.
TEST_F (PresetFileTest, OnlyRegularFilesAreReadAndNothingMakesTheReaderWait)
{
    // The FIFO is created but never opened by the test, so no writer ever appears on it.
    const auto fifo = folder.getChildFile ("Pipe.vesk");
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0644), 0);
    const auto preset = fileWith ("Real.vesk", R"(<VESKPRESET presetName="Real" mix="50"/>)");

    // Makes a symbolic link in the folder. A failure is recorded with EXPECT, so the other entries
    // are still checked.
    auto linkTo = [this] (const char* name, const juce::String& target)
    {
        const auto link = folder.getChildFile (name);
        EXPECT_EQ (::symlink (target.toRawUTF8(), link.getFullPathName().toRawUTF8()), 0);
        return link;
    };

    const std::pair<const char*, juce::File> refused[] = {
        { "a FIFO", fifo },
        { "a link to a FIFO", linkTo ("Pipe link.vesk", fifo.getFullPathName()) },
        { "a link to a device", linkTo ("Zero.vesk", "/dev/zero") },
    };

    for (const auto& [what, file] : refused)
    {
        // Bounds each refused read to ten seconds. The Deadline is scoped to one loop iteration.
        const vesk::test::Deadline deadline (what, std::chrono::seconds (10));
        EXPECT_FALSE (readPresetFile (file).has_value()) << what;
    }

    // A link to a regular file is followed, so only the kind of file at the end of the link
    // decides.
    const auto linked = readPresetFile (linkTo ("Real link.vesk", preset.getFullPathName()));
    ASSERT_TRUE (linked.has_value());
    EXPECT_EQ (linked->name, "Real");
}

TEST_F (PresetFileTest, ReaderTakesByteOrderMarksAsTheXmlParserDoes)
{
    // Subtracting one leaves out the literal's terminating NUL, so the file ends right after the
    // closing tag.
    const char utf8[] = "\xEF\xBB\xBF<VESKPRESET presetName=\"Bom\" mix=\"50\"/>";
    const auto preset = readPresetFile (fileWithBytes ("bom.vesk", utf8, sizeof (utf8) - 1));
    ASSERT_TRUE (preset.has_value());
    EXPECT_EQ (preset->name, "Bom");
    EXPECT_EQ (valuesText (preset->values), "mix=50.0");
}

TEST_F (PresetFileTest, FilesLargerThanOneMebibyteAreRefusedUnread)
{
    const juce::String head = R"(<VESKPRESET presetName="Big" mix="50"/>)";

    // Pads the head with spaces up to exactly totalBytes. The head is ASCII, so its length in
    // characters equals its length in bytes.
    auto padded = [&] (juce::int64 totalBytes)
    { return head + juce::String::repeatedString (" ", static_cast<int> (totalBytes - head.length())); };

    const auto atLimit = fileWith ("at-limit.vesk", padded (kelvor::maxPresetFileBytes));
    // Confirms the padding landed exactly on the limit, so the two reads test the boundary itself:
    // at the limit is read, one byte more is refused.
    ASSERT_EQ (atLimit.getSize(), kelvor::maxPresetFileBytes);
    EXPECT_TRUE (readPresetFile (atLimit).has_value());

    const auto overLimit = fileWith ("over-limit.vesk", padded (kelvor::maxPresetFileBytes + 1));
    EXPECT_FALSE (readPresetFile (overLimit).has_value());
}

// Reading a preset file costs time in proportion to its size. These froze the editor for a second
// to minutes (by the square of their attributes, or of a value's pieces) and are refused at
// once; a few hundred attributes this version does not know are still read.
TEST_F (PresetFileTest, FilesWhoseReadingWouldGrowFasterThanTheirSizeAreRefusedAtOnce)
{
    // Each "a&#65;" piece is six bytes, so 150,000 of them take about 900,000 bytes.
    std::string references = R"(<VESKPRESET presetDescription=")";
    for (int i = 0; i < 150000; ++i)
        references += "a&#65;";
    references += R"("/>)";

    const std::pair<const char*, std::string> refused[] = {
        { "60,000 attributes of different names", vesk::test::elementWithAttributes ("VESKPRESET", 60000) },
        { "100,000 attributes of one name", vesk::test::elementWithAttributes ("VESKPRESET", 100000, true) },
        { "150,000 character references in one value", references },
    };

    for (const auto& [name, text] : refused)
    {
        // Every case reuses the same file name and replaces the previous content.
        const auto file = fileWithBytes ("many.vesk", text.data(), text.size());
        // Each input must fit under the size limit, so a refusal comes from the document's shape,
        // not its size.
        ASSERT_LE (file.getSize(), kelvor::maxPresetFileBytes);
        const vesk::test::Deadline deadline (name, std::chrono::seconds (10));
        EXPECT_FALSE (readPresetFile (file).has_value()) << name;
    }

    juce::String known = R"(<VESKPRESET presetName="Many" attack="2")";
    for (int i = 0; i < 200; ++i)
        known << " future" << i << "=\"" << i << "\"";
    const auto preset = readPresetFile (fileWith ("known.vesk", known + "/>"));
    ASSERT_TRUE (preset.has_value());
    // 201 is the 200 unknown attributes plus attack. presetName is meta and not counted among the
    // values.
    EXPECT_EQ (preset->values.size(), 201);
    EXPECT_EQ (static_cast<double> (preset->values["future199"]), 199.0);

    // Tags are kept once each, however many there are.
    std::string tags = R"(<VESKPRESET presetName="Tagged" presetTags=")";
    for (int i = 0; i < 100000; ++i)
        tags += "t" + std::to_string (i % 50000) + ",";
    tags += "\"/>";
    const auto taggedFile = fileWithBytes ("tagged.vesk", tags.data(), tags.size());
    const vesk::test::Deadline deadline ("100,000 tags", std::chrono::seconds (10));
    const auto tagged = readPresetFile (taggedFile);
    ASSERT_TRUE (tagged.has_value());
    ASSERT_EQ (tagged->meta.tags.size(), 50000);
    // First occurrences are kept in order, so index 49999 holds the last distinct tag.
    EXPECT_EQ (tagged->meta.tags[49999], "t49999");
}

TEST_F (PresetFileTest, ADocumentCannotPullOtherFilesIntoAPreset)
{
    const auto secret = fileWith ("secret.txt", "TOPSECRET");
    // An external parameter entity names another file in the folder by its full path, and the
    // description refers to that entity.
    const auto file = fileWith ("entity.vesk", "<?xml version=\"1.0\"?>\n"
                                               "<!DOCTYPE VESKPRESET [ <!ENTITY % p SYSTEM \""
                                                   + secret.getFullPathName()
                                                   + "\"> <!ENTITY leak %p; > ]>\n"
                                                     "<VESKPRESET presetName=\"E\" presetDescription=\"&leak;\"/>");

    // Parsed straight from the file, the framework would resolve the entity from disk.
    const auto direct = juce::XmlDocument::parse (file);
    ASSERT_NE (direct, nullptr);
    // Shows that the plain framework parse really pulls the other file's text in, so the refusal
    // below is tested against an input that matters.
    ASSERT_TRUE (direct->getStringAttribute ("presetDescription").contains ("TOPSECRET"));

    // No preset of ours declares a document type: such a file is refused outright, so nothing of
    // the other file can reach the preset.
    EXPECT_FALSE (readPresetFile (file).has_value());
}

TEST (NumberText, OverLongExponentsAreShortenedBeforeJuceReadsThem)
{
    // An exponent is capped to 9999 only when a digit precedes it and it has more than four
    // significant digits. Leading zeros do not count, so 00000000000000000012 stays. The sign, the
    // exponent letter's case and any text around the number are kept.
    const std::pair<const char*, const char*> texts[] = {
        { "1e99999999999", "1e9999" },
        { " -2.5E+0000012345678901x", " -2.5E+9999x" },
        { "3e-99999", "3e-9999" },
        { "4e00000000000000000012", "4e00000000000000000012" },  // four significant digits or fewer stay
        { "5e1234", "5e1234" },
        { "700.0", "700.0" },
        { "e99999999999", "e99999999999" },  // no digit before it: JUCE reads 0 and no exponent
        { ".e99999999999", ".e99999999999" },
        { "0.e99999999999", "0.e9999" },
        { "", "" },
    };

    for (const auto& [text, tamed] : texts)
        EXPECT_EQ (kelvor::withTameExponent (text), tamed) << text;

    // A capped exponent still overflows or underflows the same way: 1e9999 reads as infinity, and
    // 1e-9999 as zero.
    EXPECT_EQ (kelvor::numberFromText ("1e99999999999"), std::numeric_limits<double>::infinity());
    EXPECT_EQ (kelvor::numberFromText ("-1e99999999999"), -std::numeric_limits<double>::infinity());
    EXPECT_EQ (kelvor::numberFromText ("1e-99999999999"), 0.0);
    // The exponent's leading zeros are read away, leaving a plain 12.
    EXPECT_EQ (kelvor::numberFromText ("4e00000000000000000012"), 4.0e12);
    EXPECT_EQ (kelvor::numberFromText (" 3.5 "), 3.5);
}

TEST_F (PresetFileTest, DocumentsThatWouldBreakTheXmlParserAreRefused)
{
    // Well inside the size limit, but nested deeper than JUCE's recursive parser survives.
    const auto nested =
        fileWith ("nested.vesk", "<VESKPRESET presetName=\"Deep\">" + juce::String::repeatedString ("<a>", 100000));
    // 100,000 opening tags take 300,000 bytes, under the size limit, so the refusal must come from
    // the nesting depth.
    EXPECT_FALSE (readPresetFile (nested).has_value());

    // A processing instruction followed by text inside the document: the parser would never return.
    const auto looping = fileWith ("looping.vesk", "<?xml version=\"1.0\"?>\n<VESKPRESET presetName=\"Loop\">\n"
                                                   "<?pi?>text</VESKPRESET>");
    EXPECT_FALSE (readPresetFile (looping).has_value());

    // Character references the parser cannot take safely: cut off by the end of the file (it would
    // read past it), or beyond Unicode (the name would hold bytes that later reads run past).
    const std::pair<const char*, bool> references[] = {
        { "<VESKPRESET presetName=\"&#x4", false },
        { "<VESKPRESET presetName=\"a\">&#X", false },
        { "<VESKPRESET presetName=\"&#xFFFFFFFF;\"/>", false },
        { "<VESKPRESET presetName=\"&#xD800;\"/>", false },
        { "<VESKPRESET presetName=\"&#99999999;\"/>", false },
        { "<VESKPRESET presetName=\"&#x4B;ick&#10;&#x1F941;\"/>", true },
        { "<VESKPRESET presetName=\"&#1114111;\"/>", true },
        { "<VESKPRESET presetName=\"& #x;&amp;\"/>", true },
        { "<VESKPRESET>&<a>&#X;</VESKPRESET>", false },                     // an "entity" the parser would parse as XML
        { "<VESKPRESET presetName=\"&#0\xc3\xbf\x30\xc3\xbf;\"/>", true },  // each character counts whole, as the parser reads it
    };
    // Written with strlen as raw bytes, so each cut-off text ends exactly where its literal ends.
    // &#1114111; is the highest Unicode code point and reads, while the surrogate &#xD800; is
    // refused.
    for (const auto& [text, reads] : references)
        EXPECT_EQ (readPresetFile (fileWithBytes ("reference.vesk", text, std::strlen (text))).has_value(), reads) << text;

    // &#x4B; and &#10; decode to 'K' and a newline, so the name is "Kick" followed by a newline.
    EXPECT_EQ (readPresetFile (fileWith ("whole.vesk", "<VESKPRESET presetName=\"&#x4B;ick&#10;\"/>"))->name, "Kick\n");

    // Nothing but a byte-order mark (JUCE's decoder looked one byte past it).
    const unsigned char bom[] = { 0xef, 0xbb, 0xbf };
    EXPECT_FALSE (readPresetFile (fileWithBytes ("bom-only.vesk", bom, sizeof (bom))).has_value());

    // Some harmless extra elements still read.
    const auto extra = fileWith ("extra.vesk", "<VESKPRESET presetName=\"Extra\" mix=\"5\"><note/><note/></VESKPRESET>");
    ASSERT_TRUE (readPresetFile (extra).has_value());
    // Reads the file a second time. Each read is independent of the one before.
    EXPECT_EQ (readPresetFile (extra)->name, "Extra");
}

//==============================================================================
TEST (PresetTags, ParseSplitsCleansAndKeepsFirstOccurrences)
{
    // Tags split on commas and semicolons outside double quotes, which stay part of the tag. Each
    // tag loses its leading '#' marks and outer spaces and is lowercased. Empty tags are dropped,
    // and of tags equal once lowercased only the first is kept.
    const std::pair<const char*, const char*> cases[] = {
        { "", "" },
        { "#Drums, drums;Kick ;; #", "drums|kick" },
        { "\"a,b\",c", "\"a,b\"|c" },
        { "Kick, kick, KICK", "kick" },
        { "##tight, # room ,  ", "tight|room" },
        { "big room;  Big Room", "big room" },
    };

    for (const auto& [text, tags] : cases)
        EXPECT_EQ (kelvor::parseTags (text).joinIntoString ("|"), tags) << text;
}

TEST (PresetKeys, ExcludedParametersAndMetaKeysCompareExactly)
{
    // Matching is exact: a different letter case or a trailing space makes a different id, as the
    // second loop checks.
    for (auto id : { "bypass", "delta", "extSc", "autoSet" })
        EXPECT_TRUE (kelvor::isExcludedParam (id)) << id;
    for (auto id : { "Bypass", "extsc", "attack", "", "autoSet " })
        EXPECT_FALSE (kelvor::isExcludedParam (id)) << id;

    for (auto key : { "presetName", "presetCategory", "presetTags", "presetDescription" })
        EXPECT_TRUE (kelvor::isMetaKey (key)) << key;
    // Meta keys follow the same rule: only the exact four spellings match, and the empty key does
    // not.
    for (auto key : { "PresetName", "presetname", "name", "" })
        EXPECT_FALSE (kelvor::isMetaKey (key)) << key;
}
}  // namespace
