/*
 * Tests the log writer: logLine appends one line to logFile in logFolder, behind a 20-byte time
 * stamp. Before a line would take the file past logRotationLimit, the writer shifts the file into
 * numbered older generations and keeps two of them. The tests also check that lines from several
 * threads stay whole and that an unwritable place writes nothing. Each test runs in a fresh
 * ScratchHome, so the log starts empty.
 */
#include "ScratchHome.h"
#include "services/LogFile.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <thread>
#include <vector>

namespace
{
using vesk::test::readBytes;
using vesk::test::ScratchHome;

// Date, time and a trailing space make 19 + 1 = 20 bytes, which is stampBytes.
const std::string stamp = R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2} )";
constexpr int stampBytes = 20;

juce::File generation (int n) { return tola::logFolder().getChildFile (tola::rotatedLogName (n)); }

TEST (LogFile, GenerationNames)
{
    ScratchHome scratch;
    EXPECT_EQ (tola::logFile().getFileName(), "vesk.log");
    EXPECT_EQ (tola::rotatedLogName (1), "vesk.1.log");
    EXPECT_EQ (tola::rotatedLogName (2), "vesk.2.log");
}

TEST (LogFile, LineEndingsInTheMessage)
{
    struct Case
    {
        const char* message;
        const char* written;  // after the time stamp
    };
    const Case cases[] = {
        { "a\r\nb", "a  b\n" },                                // a CR LF pair becomes two spaces: one line
        { "a\rb", "ab\n" },                                    // a lone CR is dropped
        { "a\nb", "a\nb\n" },                                  // a lone LF continues on a line without a stamp
        { "x\r\n\r\ny", "x    y\n" }, { "Grüße", "Grüße\n" },  // UTF-8 text
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.message);
        ScratchHome scratch;
        // fromUTF8 makes the non-ASCII case read its bytes as UTF-8.
        tola::logLine (juce::String::fromUTF8 (c.message));
        tola::logLine ("second");

        const auto bytes = readBytes (tola::logFile());
        // The regex_replace puts a backslash before each regex metacharacter in the expected text,
        // so that text is matched literally.
        const std::regex expected ("^" + stamp + std::regex_replace (c.written, std::regex (R"([.^$|()\[\]{}*+?\\])"), R"(\$&)")
                                   + stamp + "second\n$");
        EXPECT_TRUE (std::regex_match (bytes, expected)) << bytes;
    }
}

TEST (LogFile, RotatesOnlyWhenTheLineWouldPassOneMebibyte)
{
    const juce::String message ("rotation check");
    // The message is ASCII, so its length is its byte count: 20 + 14 + 1 = 35 bytes with the
    // newline.
    const int lineBytes = stampBytes + message.length() + 1;

    for (const bool overLimit : { false, true })
    {
        SCOPED_TRACE (overLimit ? "one byte over" : "exactly at the limit");
        ScratchHome scratch;

        // fill = limit - 35 makes the new line end exactly at the limit, so nothing rotates. One
        // byte more rotates: the current file becomes generation 1, generation 1 becomes 2, and
        // the old generation 2 is dropped.
        const auto fill = (size_t) (tola::logRotationLimit - lineBytes + (overLimit ? 1 : 0));
        tola::logFolder().createDirectory();
        ASSERT_TRUE (tola::logFile().replaceWithData (std::string (fill, 'x').data(), fill));
        vesk::test::writeText (generation (1), "previous\n");
        vesk::test::writeText (generation (2), "oldest\n");

        tola::logLine (message);

        const auto current = readBytes (tola::logFile());
        if (overLimit)
        {
            EXPECT_TRUE (std::regex_match (current, std::regex ("^" + stamp + "rotation check\n$"))) << current;
            EXPECT_EQ (generation (1).getSize(), (juce::int64) fill);
            EXPECT_EQ (readBytes (generation (2)), "previous\n");
        }
        else
        {
            EXPECT_EQ (tola::logFile().getSize(), tola::logRotationLimit);
            EXPECT_EQ (readBytes (generation (1)), "previous\n");
            EXPECT_EQ (readBytes (generation (2)), "oldest\n");
        }
        EXPECT_FALSE (generation (3).exists());
        // Either way there are exactly three files: the current one and two generations.
        EXPECT_EQ (tola::logFolder().getNumberOfChildFiles (juce::File::findFiles), 3);
    }
}

TEST (LogFile, ConcurrentWritersLeaveWholeLinesOnly)
{
    ScratchHome scratch;
    // 4 threads of 200 lines each should produce 800 lines.
    constexpr int threads = 4, linesEach = 200;
    const std::string payload (60, 'p');

    std::vector<std::thread> writers;
    for (int t = 0; t < threads; ++t)
        writers.emplace_back (
            [t, &payload]
            {
                for (int i = 0; i < linesEach; ++i)
                    tola::logLine ("thread " + juce::String (t) + " line " + juce::String (i) + " " + payload);
            });
    for (auto& w : writers)
        w.join();

    juce::StringArray lines;
    lines.addLines (juce::String (readBytes (tola::logFile())));
    // Passing false keeps lines that are only whitespace, so a torn line still fails the regex
    // below.
    lines.removeEmptyStrings (false);
    ASSERT_EQ (lines.size(), threads * linesEach);

    const std::regex whole ("^" + stamp + "thread (\\d) line (\\d+) " + payload + "$");
    std::set<std::pair<int, int>> seen;
    for (const auto& line : lines)
    {
        std::smatch m;
        const auto text = line.toStdString();
        ASSERT_TRUE (std::regex_match (text, m, whole)) << text;
        seen.emplace (std::stoi (m[1]), std::stoi (m[2]));
    }
    // 800 distinct (thread, line) pairs show that no line was lost or written twice.
    EXPECT_EQ (seen.size(), (size_t) (threads * linesEach));
}

TEST (LogFile, AnUnwritablePlaceWritesNothingAndDoesNotThrow)
{
    {
        SCOPED_TRACE ("a plain file where the log folder belongs");
        ScratchHome scratch;
        vesk::test::writeText (tola::logFolder(), "not a folder");
        tola::logLine ("lost");
        // The file standing in the folder's place keeps its content, and logLine returns without
        // throwing.
        EXPECT_EQ (readBytes (tola::logFolder()), "not a folder");
    }
    {
        SCOPED_TRACE ("a folder where the log file belongs");
        ScratchHome scratch;
        ASSERT_TRUE (tola::logFile().createDirectory());
        tola::logLine ("lost");
        EXPECT_TRUE (tola::logFile().isDirectory());
        EXPECT_EQ (tola::logFile().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
        EXPECT_EQ (tola::logFolder().getNumberOfChildFiles (juce::File::findFiles), 0);
    }
}
}  // namespace
