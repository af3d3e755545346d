/*
 * Tests the help texts built from the processor's parameters. parameterHelpTable turns a parameter
 * ID into a line of label, separator and text, and gives an empty string for any ID it does not
 * match exactly. setupSummary reads the current choices from a state into one line, with "?" for
 * parameters that state lacks. supportInfoText puts that line between the system lines and the
 * settings and log lines.
 */
#include "editor/HelpTexts.h"
#include "processor/VeskProcessor.h"
#include "services/SystemInfo.h"

#include <gtest/gtest.h>

namespace
{
// The separator, with its spaces, that every help line must contain.
const juce::String dot = juce::String (juce::CharPointer_UTF8 (" \xc2\xb7 "));

TEST (HelpTexts, LinesAreLabelSeparatorAndText)
{
    const std::pair<const char*, const char*> rows[] = {
        { "attack", "ATTACK · more or less of the hit, at any level: no threshold" },
        { "bypass", "IN · lit: VESK is working. Click to bypass" },
        { "stmode", "STEREO · LINK: one shared detector. L/R: each side alone. M/S: mid and side alone" },
        { "speed", "SPEED · FAST / MED / SLOW: how quickly the detector follows the hits and how long the attack change lasts" },
        { "autoSet", "AUTO SET · listens for 3 s, recognises the source and sets a starting point" },
    };
    for (const auto& [id, line] : rows)
        EXPECT_EQ (tola::parameterHelpTable (id), juce::String (juce::CharPointer_UTF8 (line))) << id;

    // Exactly one space each side of U+00B7.
    const auto attack = tola::parameterHelpTable ("attack").toRawUTF8();
    // "ATTACK" is six bytes, so attack + 6 starts at the separator; any extra or missing space
    // around it breaks this match.
    EXPECT_STREQ (attack + 6, " \xc2\xb7 more or less of the hit, at any level: no threshold");
}

TEST (HelpTexts, UnknownIdsHaveNoLine)
{
    // Each of these fails in its own way: different case, empty, a trailing space, or an unknown
    // ID.
    for (const char* id : { "Attack", "", "attack ", "volume" })
        EXPECT_TRUE (tola::parameterHelpTable (id).isEmpty()) << "'" << id << "'";
}

TEST (HelpTexts, EveryParameterHasALine)
{
    VeskProcessor processor;
    int count = 0;
    for (auto* parameter : processor.getParameters())
        if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter))
        {
            EXPECT_TRUE (tola::parameterHelpTable (withId->paramID).contains (dot)) << withId->paramID;
            ++count;
        }
    // Only parameters with an ID are counted; adding or removing one changes this expected total
    // of 18.
    EXPECT_EQ (count, 18);
}

TEST (HelpTexts, SetupSummaryReadsTheCurrentValues)
{
    VeskProcessor processor;
    const auto set = [&] (const char* id, const char* text)
    {
        auto* p = processor.state.getParameter (id);
        // The text is turned into a normalised value first, so the choice is set by its label.
        p->setValueNotifyingHost (p->getValueForText (text));
    };
    set ("stmode", "M/S");
    set ("speed", "SLOW");
    set ("band", "LOW");

    const auto line = tola::setupSummary (processor.state);
    EXPECT_TRUE (line.startsWith ("Setup: stereo M/S, speed SLOW, band LOW, clip ")) << line;
    EXPECT_TRUE (line.contains (", auto gain ")) << line;
    EXPECT_FALSE (line.endsWithChar ('.')) << line;
}

TEST (HelpTexts, MissingParametersReadAsQuestionMarks)
{
    // A state that has only "stmode": every other field of the line reads "?".
    juce::AudioProcessorGraph bare;  // any processor can own a state
    // The state holds only "stmode", and its default is index 0, so the line reads LINK.
    juce::AudioProcessorValueTreeState state (
        bare, nullptr, "VESK",
        { std::make_unique<juce::AudioParameterChoice> (juce::ParameterID ("stmode", 1), "Stereo",
                                                        juce::StringArray { "LINK", "L/R", "M/S" }, 0) });
    EXPECT_EQ (tola::setupSummary (state), "Setup: stereo LINK, speed ?, band ?, clip ?, auto gain ?, ext SC ?");
}

TEST (HelpTexts, SupportTextPutsTheSetupLineBetweenSystemAndLogLines)
{
    VeskProcessor processor;
    const auto text = tola::supportInfoText (processor);
    EXPECT_FALSE (text.endsWithChar ('\n'));

    const auto lines = juce::StringArray::fromLines (text);
    const auto system = tola::systemInfoText (processor, 48);
    const auto after = tola::settingsAndLogLines();
    ASSERT_EQ (lines.size(), system.size() + 1 + after.size()) << text;
    for (int i = 0; i < system.size(); ++i)
        EXPECT_EQ (lines[i], system[i]);
    // The setup line sits exactly one line after the last system line.
    EXPECT_EQ (lines[system.size()], tola::setupSummary (processor.state));
    for (int i = 0; i < after.size(); ++i)
        EXPECT_EQ (lines[system.size() + 1 + i], after[i]);
    EXPECT_TRUE (text.fromLastOccurrenceOf ("\n", false, false).startsWith ("Log: "));
}
}  // namespace
