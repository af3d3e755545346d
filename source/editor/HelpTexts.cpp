/*
 * Supplies the editor's help and support texts. It gives a one-line help per parameter ID, a
 * summary of the current session switches, and the text "Copy system info" puts on the clipboard.
 * The help lines sit in a function-local static map, built on first use from rows of ID, panel
 * label and text. supportInfoText stacks the system-information lines, the setup summary, then the
 * settings and log lines.
 */
#include "HelpTexts.h"

#include "processor/VeskProcessor.h"
#include "services/SystemInfo.h"

#include <map>

namespace tola
{
namespace
{
    // The build number the support text reports.
    constexpr int supportBuildNumber = 48;

    const std::map<juce::String, juce::String>& helpLines()
    {
        // A function-local static is initialised once, and C++ makes that first initialisation
        // thread-safe, so later calls only look up.
        static const auto table = []
        {
            // The label is the word printed on the panel beside the control, not the parameter's name.
            const char* const rows[][3] = {
                { "attack", "ATTACK", "more or less of the hit, at any level: no threshold" },
                { "sustain", "SUSTAIN", "more or less of the ring and the room after the hit" },
                { "attackTone", "ATTACK TONE", "darker or brighter, on the hit only" },
                { "sustainTone", "SUSTAIN TONE", "darker or brighter, on the tail only" },
                { "speed", "SPEED",
                  "FAST / MED / SLOW: how quickly the detector follows the hits and how long the attack change lasts" },
                { "band", "BAND", "FULL: the whole signal. LOW / HIGH: only below or above FOCUS" },
                { "focus", "FOCUS", "the split frequency of the LOW / HIGH bands" },
                { "mix", "MIX", "blend the dry signal back in (parallel), phase aligned" },
                { "output", "OUTPUT", "output level" },
                { "clip", "CLIP", "a transparent soft clip after the shaper: punch without overs" },
                { "autoGain", "AUTO GAIN", "keeps the output level close to the input, for a fair A/B" },
                { "delta", "DELTA", "listen to only what VESK adds and takes away" },
                { "extSc", "EXT SC", "the KEY input drives the detector (shape the room by the close mic)" },
                { "scGain", "SC GAIN", "level of the KEY input into the detector" },
                { "bypass", "IN", "lit: VESK is working. Click to bypass" },
                { "bite", "BITE", "saturation on the hit only: grit and density, the tail stays clean" },
                { "autoSet", "AUTO SET", "listens for 3 s, recognises the source and sets a starting point" },
                { "stmode", "STEREO", "LINK: one shared detector. L/R: each side alone. M/S: mid and side alone" },
            };

            // " · ": space, U+00B7 MIDDLE DOT, space.
            const auto separator = juce::String (juce::CharPointer_UTF8 (" \xc2\xb7 "));

            std::map<juce::String, juce::String> lines;
            for (const auto& row : rows)
                lines.emplace (juce::String (row[0]), juce::String (row[1]) + separator + juce::String (row[2]));
            return lines;
        }();
        return table;
    }

    juce::String currentText (const juce::AudioProcessorValueTreeState& state, const char* parameterId)
    {
        if (auto* parameter = state.getParameter (parameterId))
            return parameter->getCurrentValueAsText();
        // A parameter the state lacks reads "?", so the summary keeps its shape.
        return "?";
    }
}  // namespace

juce::String parameterHelpTable (const juce::String& parameterId)
{
    const auto& lines = helpLines();
    const auto found = lines.find (parameterId);
    // The lookup uses juce::String ordering, so it is exact and case-sensitive, and an unknown ID
    // gives an empty string.
    return found != lines.end() ? found->second : juce::String();
}

juce::String setupSummary (const juce::AudioProcessorValueTreeState& state)
{
    // Each value is the parameter's own display text, read at call time, in a fixed order.
    return "Setup: stereo " + currentText (state, "stmode") + ", speed " + currentText (state, "speed") + ", band "
           + currentText (state, "band") + ", clip " + currentText (state, "clip") + ", auto gain "
           + currentText (state, "autoGain") + ", ext SC " + currentText (state, "extSc");
}

juce::String supportInfoText (const VeskProcessor& processor)
{
    auto lines = systemInfoText (processor, supportBuildNumber);
    lines.add (setupSummary (processor.state));
    lines.addArray (settingsAndLogLines());
    // Line feeds go only between lines, so the text ends without one.
    return lines.joinIntoString ("\n");
}
}  // namespace tola
