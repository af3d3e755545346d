/*
 * Pins the released parameter set against the processor's own parameter tree. A table of expected
 * rows is walked in order against getParameters() and kelvor::parameterIds, checking each
 * parameter's ID, name, label, range, default, default text and JUCE class. Further tests check
 * the choice texts, how typed text is parsed and snapped into range, how values print, and the
 * focus parameter's logarithmic range. The fixture builds one VeskProcessor per test and looks
 * parameters up by ID. Reordering the table, the processor's parameters or kelvor::parameterIds
 * makes the first test fail.
 */
#include "processor/ParameterLayout.h"
#include "params/ParameterIds.h"
#include "processor/VeskProcessor.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// Names the JUCE parameter class a row must have; the listing test checks it with dynamic_cast.
enum class Kind
{
    floating,
    choice,
    toggle
};

// start and end are the plain range bounds. defaultValue is plain too: it is compared after
// convertFrom0to1 of the normalised default. defaultText is what a fresh processor's
// getCurrentValueAsText must show.
struct ParamRow
{
    const char* id;
    const char* name;
    Kind kind;
    float start, end, defaultValue;
    const char* label;
    const char* defaultText;
};

// The released parameter set: IDs, order, ranges and defaults must never change.
const ParamRow expectedParams[] = {
    { "attack", "Attack", Kind::floating, -15, 15, 0, "dB", "0.0 dB" },
    { "sustain", "Sustain", Kind::floating, -24, 24, 0, "dB", "0.0 dB" },
    { "attackTone", "Attack Tone", Kind::floating, -1, 1, 0, "", "0.00" },
    { "sustainTone", "Sustain Tone", Kind::floating, -1, 1, 0, "", "0.00" },
    { "speed", "Speed", Kind::choice, 0, 2, 1, "", "MED" },
    { "band", "Band", Kind::choice, 0, 2, 0, "", "FULL" },
    { "focus", "Focus", Kind::floating, 60, 8000, 700, "Hz", "700 Hz" },
    { "mix", "Mix", Kind::floating, 0, 100, 100, "%", "100 %" },
    { "output", "Output", Kind::floating, -18, 18, 0, "dB", "0.0 dB" },
    { "clip", "Clip", Kind::toggle, 0, 1, 1, "", "On" },
    { "autoGain", "Auto Gain", Kind::toggle, 0, 1, 1, "", "On" },
    { "extSc", "Ext SC", Kind::toggle, 0, 1, 0, "", "Off" },
    { "scGain", "SC Gain", Kind::floating, -12, 12, 0, "dB", "0.0 dB" },
    { "bypass", "Bypass", Kind::toggle, 0, 1, 0, "", "Off" },
    { "stmode", "Stereo", Kind::choice, 0, 2, 0, "", "LINK" },
    { "delta", "Delta", Kind::toggle, 0, 1, 0, "", "Off" },
    { "bite", "Bite", Kind::floating, 0, 100, 0, "%", "0 %" },
    { "autoSet", "Auto Set", Kind::toggle, 0, 1, 0, "", "Off" },
};

class ParameterLayoutTest : public ::testing::Test
{
protected:
    VeskProcessor processor;

    // The state tree's getParameter returns null for an unknown ID; the throw turns a missing ID
    // into a test error rather than a null dereference.
    juce::RangedAudioParameter& param (const char* id)
    {
        auto* p = processor.state.getParameter (id);
        if (p == nullptr)
            throw std::runtime_error (std::string ("no parameter ") + id);
        return *p;
    }
};

TEST_F (ParameterLayoutTest, ListsTheEighteenParametersInOrder)
{
    const auto& params = processor.getParameters();
    ASSERT_EQ (params.size(), 18);
    // The loop reads both tables with one index, so their lengths must agree before it runs.
    ASSERT_EQ (std::size (expectedParams), std::size (kelvor::parameterIds));

    for (int i = 0; i < params.size(); ++i)
    {
        const auto& row = expectedParams[i];
        SCOPED_TRACE (row.id);
        // getParameters hands back the base parameter type; the cast reaches the ID, range and
        // text methods.
        auto* p = dynamic_cast<juce::RangedAudioParameter*> (params[i]);
        ASSERT_NE (p, nullptr);

        EXPECT_EQ (p->getParameterID(), row.id);
        EXPECT_STREQ (kelvor::parameterIds[i], row.id);
        // The limit of 100 characters is longer than any expected name, so no name is cut short.
        EXPECT_EQ (p->getName (100), row.name);
        EXPECT_EQ (p->getLabel(), row.label);
        EXPECT_EQ (p->getVersionHint(), 1);
        EXPECT_TRUE (p->isAutomatable());

        const auto& range = p->getNormalisableRange();
        EXPECT_FLOAT_EQ (range.start, row.start);
        EXPECT_FLOAT_EQ (range.end, row.end);
        // The tolerance covers focus, whose default of 700 passes through the log range and back.
        EXPECT_NEAR (p->convertFrom0to1 (p->getDefaultValue()), row.defaultValue, 1e-3f);
        // A fresh processor holds every default, so its current text is the default text.
        EXPECT_EQ (p->getCurrentValueAsText(), row.defaultText);

        switch (row.kind)
        {
            case Kind::floating:
                EXPECT_NE (dynamic_cast<juce::AudioParameterFloat*> (p), nullptr);
                break;
            case Kind::choice:
                EXPECT_NE (dynamic_cast<juce::AudioParameterChoice*> (p), nullptr);
                break;
            case Kind::toggle:
                EXPECT_NE (dynamic_cast<juce::AudioParameterBool*> (p), nullptr);
                break;
        }
    }
}

TEST_F (ParameterLayoutTest, ChoiceNamesAreTheTexts)
{
    const std::pair<const char*, juce::StringArray> choices[] = {
        { "speed", { "FAST", "MED", "SLOW" } },
        { "band", { "FULL", "LOW", "HIGH" } },
        { "stmode", { "LINK", "L/R", "M/S" } },
    };

    for (const auto& [id, names] : choices)
    {
        auto* choice = dynamic_cast<juce::AudioParameterChoice*> (&param (id));
        ASSERT_NE (choice, nullptr);
        EXPECT_EQ (choice->choices, names) << id;
        // Each index is turned into its normalised position and printed through the base class's
        // getText, as a host asks for it. For example, speed's index 1 maps to 0.5 and must print
        // "MED".
        for (int i = 0; i < names.size(); ++i)
            EXPECT_EQ (static_cast<juce::AudioProcessorParameter*> (choice)->getText (choice->convertTo0to1 ((float) i), 100),
                       names[i])
                << id;
    }
}

TEST_F (ParameterLayoutTest, TypedTextSetsTheLeadingNumberSnappedIntoRange)
{
    struct Case
    {
        const char* id;
        const char* text;
        float expected;
    };
    // Text with no leading number reads as 0, as "loud" does. Values outside the range snap to its
    // ends: "99" for attack gives 15, and "-12.5 dB" for scGain gives -12.
    const Case cases[] = {
        { "attack", "3.5 dB", 3.5f },  { "attack", "3.5", 3.5f },        { "attack", "3.5dB", 3.5f },
        { "attack", "loud", 0.0f },    { "attack", "99", 15.0f },        { "attack", "-99", -15.0f },
        { "focus", "20000", 8000.0f }, { "focus", "10", 60.0f },         { "focus", "1000 Hz", 1000.0f },
        { "mix", "50 %", 50.0f },      { "bite", "150", 100.0f },        { "sustainTone", "-0.5", -0.5f },
        { "output", "+6", 6.0f },      { "scGain", "-12.5 dB", -12.0f },
    };

    for (const auto& c : cases)
    {
        auto& p = param (c.id);
        const float normalised = p.getValueForText (c.text);
        EXPECT_GE (normalised, 0.0f) << c.id << " \"" << c.text << "\"";
        EXPECT_LE (normalised, 1.0f) << c.id << " \"" << c.text << "\"";
        // The relative part scales with the value, and the absolute 1e-4 keeps a margin for
        // expected values of zero.
        EXPECT_NEAR (p.convertFrom0to1 (normalised), c.expected, std::abs (c.expected) * 1e-5f + 1e-4f)
            << c.id << " \"" << c.text << "\"";
    }
}

TEST_F (ParameterLayoutTest, ValueTextsAsHostsShowThem)
{
    struct Case
    {
        const char* id;
        float value;
        const char* text;
    };
    // Texts round to each parameter's decimals and carry a sign only when the rounded value is
    // non-zero. For example, -0.04 dB rounds to 0.0 and prints "0.0 dB", and focus at 699.6 prints
    // "700 Hz".
    const Case cases[] = {
        { "attack", 3.46f, "+3.5 dB" },   { "attack", -0.04f, "0.0 dB" },    { "attack", 0.05f, "+0.1 dB" },
        { "attackTone", -1.0f, "-1.00" }, { "sustainTone", 0.25f, "+0.25" }, { "focus", 699.6f, "700 Hz" },
        { "mix", 100.0f, "100 %" },       { "output", -18.0f, "-18.0 dB" },  { "bite", 33.3f, "33 %" },
    };

    for (const auto& c : cases)
    {
        auto& p = param (c.id);
        EXPECT_EQ (p.getText (p.convertTo0to1 (c.value), 100), c.text) << c.id << " " << c.value;
    }
}

TEST (FocusRange, IsLogarithmicBothWaysAndSnapsIntoRange)
{
    const auto range = kelvor::logRange (60.0f, 8000.0f);

    EXPECT_NEAR (range.convertFrom0to1 (0.0f), 60.0f, 1e-3f);
    // The midpoint of a log range is the geometric mean of its ends: sqrt (60 * 8000) = sqrt
    // (480000), about 692.8.
    EXPECT_NEAR (range.convertFrom0to1 (0.5f), 692.8f, 0.05f);
    EXPECT_NEAR (range.convertFrom0to1 (1.0f), 8000.0f, 0.05f);
    // 700 Hz lies at ln (700 / 60) / ln (8000 / 60), that is 2.457 / 4.893, about 0.502.
    EXPECT_NEAR (range.convertTo0to1 (700.0f), 0.502f, 0.001f);

    // Converting a position to hertz and back must return the same position across the whole
    // range, ends included.
    for (float x : { 0.0f, 0.1f, 0.37f, 0.5f, 0.9f, 1.0f })
        EXPECT_NEAR (range.convertTo0to1 (range.convertFrom0to1 (x)), x, 1e-5f);

    // Snapping clamps to the range ends and leaves values already inside the range unchanged.
    EXPECT_FLOAT_EQ (range.snapToLegalValue (10.0f), 60.0f);
    EXPECT_FLOAT_EQ (range.snapToLegalValue (20000.0f), 8000.0f);
    EXPECT_FLOAT_EQ (range.snapToLegalValue (1234.5f), 1234.5f);
}
}  // namespace
