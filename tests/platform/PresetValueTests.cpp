/*
 * Tests the preset value functions against a real VeskProcessor: presetValueOrDefault clamps or
 * falls back per parameter, and captureCurrentValues and resolvePresetValues yield the 14 stored
 * parameters in a fixed order. Further tests cover applyPresetValues, which changes only
 * parameters that differ, each inside its own gesture, and countDifferingParams, which tolerates
 * differences of a millionth of a range. The fixture sets parameters in plain units through
 * convertTo0to1 and reads raw plain values back. A final test loads every factory entry and checks
 * that it reads back as written.
 */
#include "platform/FactoryPresets.h"
#include "platform/PresetFile.h"
#include "processor/VeskProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
using namespace kelvor;

class PresetValueTest : public ::testing::Test
{
protected:
    // The id must name a parameter of the state, since the result is dereferenced directly.
    juce::RangedAudioParameter& param (const char* id) { return *processor.state.getParameter (id); }

    // setValueNotifyingHost takes a normalised 0 to 1 value, so the plain value is converted
    // through the parameter's own range first.
    void setPlain (const char* id, float value) { param (id).setValueNotifyingHost (param (id).convertTo0to1 (value)); }

    // The raw parameter value is in plain units, for example decibels for attack.
    float plain (const char* id) { return processor.state.getRawParameterValue (id)->load(); }

    // Names are joined in iteration order, so comparing against storedOrder checks order as well
    // as membership.
    static juce::String names (const juce::NamedValueSet& values)
    {
        juce::StringArray parts;
        for (const auto& v : values)
            parts.add (v.name.toString());
        return parts.joinIntoString (",");
    }

    VeskProcessor processor;
};

// bypass, delta, extSc and autoSet are absent: they are never stored in a preset.
const char* const storedOrder =
    "attack,sustain,attackTone,sustainTone,speed,band,focus,mix,output,clip,autoGain,scGain,stmode,bite";

TEST_F (PresetValueTest, ValueOrDefaultFallsBackAndClamps)
{
    const double inf = std::numeric_limits<double>::infinity();
    struct Case
    {
        const char* what;
        const char* id;
        juce::var stored;  // void: no entry
        float expected;
    };

    // A one-element array is still not a number, so it falls back to the default.
    juce::Array<juce::var> array;
    array.add (1.0);

    // Attack runs from -15 to 15 with default 0. Finite values clamp, but NaN, infinities and
    // values beyond float fall back to the default. Booleans, integers and numeric text convert.
    // Focus clamps to 60 to 8000. The speed choice clamps to 0 to 2, defaults to 1 and is not
    // snapped here.
    const Case cases[] = {
        { "missing", "attack", {}, 0.0f },
        { "inside the range", "attack", 3.5, 3.5f },
        { "above the end", "attack", 40.0, 15.0f },
        { "below the start", "attack", -40.0, -15.0f },
        { "NaN", "attack", std::nan (""), 0.0f },
        { "infinite", "attack", inf, 0.0f },
        { "minus infinite", "attack", -inf, 0.0f },
        { "beyond single precision", "attack", 1.0e300, 0.0f },
        { "boolean true", "attack", true, 1.0f },
        { "integer", "attack", 4, 4.0f },
        { "64-bit integer", "attack", static_cast<juce::int64> (-7), -7.0f },
        { "numeric text", "attack", "3.5", 3.5f },
        { "text that is no number", "attack", "loud", 0.0f },
        { "an array", "attack", array, 0.0f },
        { "focus above its end", "focus", 20000.0, 8000.0f },
        { "focus below its start", "focus", 10.0, 60.0f },
        { "choice above its range", "speed", 7.0, 2.0f },
        { "choice missing", "speed", {}, 1.0f },
        { "choice between steps is not snapped here", "speed", 1.4, 1.4f },
        { "switch missing", "clip", {}, 1.0f },
    };

    for (const auto& c : cases)
    {
        juce::NamedValueSet values;
        // A void stored value means the id is left out of the set entirely.
        if (! c.stored.isVoid())
            values.set (c.id, c.stored);

        EXPECT_FLOAT_EQ (presetValueOrDefault (param (c.id), values), c.expected) << c.what;
    }

    // An empty set gives each parameter its default, checked here with a tolerance for focus.
    EXPECT_NEAR (presetValueOrDefault (param ("focus"), {}), 700.0f, 1.0e-3f);
}

TEST_F (PresetValueTest, CaptureTakesTheFourteenStoredParametersInOrder)
{
    setPlain ("attack", 3.5f);
    setPlain ("speed", 2.0f);
    setPlain ("focus", 1234.0f);
    processor.setBoolParam ("bypass", true);
    processor.setBoolParam ("delta", true);
    processor.setBoolParam ("clip", false);

    // bypass and delta were changed but must not appear, and clip's false is captured as 0.
    const auto values = captureCurrentValues (processor.state);
    EXPECT_EQ (names (values), storedOrder);
    EXPECT_NEAR (static_cast<double> (values["attack"]), 3.5, 1.0e-5);
    EXPECT_EQ (static_cast<double> (values["speed"]), 2.0);
    EXPECT_NEAR (static_cast<double> (values["focus"]), 1234.0, 0.01);
    EXPECT_EQ (static_cast<double> (values["clip"]), 0.0);
    EXPECT_EQ (static_cast<double> (values["mix"]), 100.0);

    // Single-precision values widened to double.
    for (const auto& v : values)
    {
        // Each value survives a round trip through float unchanged, so captured values are floats
        // widened to double.
        const auto d = static_cast<double> (v.value);
        EXPECT_EQ (d, static_cast<double> (static_cast<float> (d))) << v.name.toString();
    }
}

TEST_F (PresetValueTest, ResolveGivesEveryStoredParameterItsPresetValue)
{
    juce::NamedValueSet values;
    // Attack 40 clamps to 15, and bypass and legacyKnob are dropped. Stored parameters without an
    // entry, such as speed and clip, get their defaults of 1.
    values.set ("attack", 40.0);
    values.set ("bypass", 1.0);
    values.set ("legacyKnob", 3.0);
    values.set ("mix", 60.0);

    const auto resolved = resolvePresetValues (processor.state, values);
    EXPECT_EQ (names (resolved), storedOrder);
    EXPECT_EQ (static_cast<double> (resolved["attack"]), 15.0);
    EXPECT_EQ (static_cast<double> (resolved["mix"]), 60.0);
    EXPECT_EQ (static_cast<double> (resolved["speed"]), 1.0);
    EXPECT_EQ (static_cast<double> (resolved["clip"]), 1.0);
}

TEST_F (PresetValueTest, ApplyChangesOnlyWhatDiffersEachInItsOwnGesture)
{
    // Records value changes and gesture begins and ends by parameter ID, in the order the listener
    // sees them.
    struct Recorder : juce::AudioProcessorParameter::Listener
    {
        juce::StringArray events;
        juce::AudioProcessor* owner = nullptr;

        juce::String idOf (int index) const
        {
            // Assumes every processor parameter carries an ID.
            return dynamic_cast<juce::AudioProcessorParameterWithID*> (owner->getParameters()[index])->paramID;
        }
        void parameterValueChanged (int index, float) override { events.add (idOf (index) + " value"); }
        void parameterGestureChanged (int index, bool starting) override
        {
            events.add (idOf (index) + (starting ? " begin" : " end"));
        }
    } recorder;
    recorder.owner = &processor;

    for (auto* p : processor.getParameters())
        p->addListener (&recorder);

    // From a fresh processor, "Kick In Punch" differs in four parameters. Counting them fires no
    // listener events.
    const auto target = targetFromFactoryEntry (factoryPresetList()[static_cast<size_t> (factoryIndex ("Kick In Punch"))]);
    EXPECT_EQ (countDifferingParams (processor.state, target), 4);
    EXPECT_TRUE (recorder.events.isEmpty());

    // Each differing parameter is changed inside its own begin and end gesture, in stored order,
    // and unchanged ones produce no events.
    EXPECT_EQ (applyPresetValues (processor.state, target), 4);
    EXPECT_EQ (recorder.events.joinIntoString (","),
               "attack begin,attack value,attack end,sustain begin,sustain value,sustain end,"
               "attackTone begin,attackTone value,attackTone end,speed begin,speed value,speed end");
    EXPECT_NEAR (plain ("attack"), 6.0f, 1.0e-5f);
    EXPECT_NEAR (plain ("attackTone"), 0.15f, 1.0e-6f);
    EXPECT_EQ (plain ("speed"), 0.0f);

    recorder.events.clear();
    // A second apply finds nothing to change, so it returns 0 and fires nothing.
    EXPECT_EQ (applyPresetValues (processor.state, target), 0);
    EXPECT_EQ (countDifferingParams (processor.state, target), 0);
    EXPECT_TRUE (recorder.events.isEmpty());

    for (auto* p : processor.getParameters())
        p->removeListener (&recorder);
}

TEST_F (PresetValueTest, AnEmptySetResetsTheStoredParametersAndNeverTouchesTheExcludedOnes)
{
    setPlain ("attack", 5.0f);
    setPlain ("mix", 30.0f);
    processor.setBoolParam ("autoGain", false);
    processor.setBoolParam ("bypass", true);
    processor.setBoolParam ("delta", true);
    processor.setBoolParam ("extSc", true);

    // The set holds only the excluded parameters, so it acts as an empty preset for the stored
    // ones.
    juce::NamedValueSet excludedOnly;
    excludedOnly.set ("bypass", 0.0);
    excludedOnly.set ("delta", 0.0);
    excludedOnly.set ("extSc", 0.0);
    excludedOnly.set ("autoSet", 1.0);

    EXPECT_EQ (applyPresetValues (processor.state, excludedOnly), 3);  // attack, mix, autoGain back to defaults
    EXPECT_EQ (plain ("attack"), 0.0f);
    EXPECT_NEAR (plain ("mix"), 100.0f, 1.0e-4f);
    EXPECT_EQ (plain ("autoGain"), 1.0f);
    EXPECT_EQ (plain ("bypass"), 1.0f);
    EXPECT_EQ (plain ("delta"), 1.0f);
    EXPECT_EQ (plain ("extSc"), 1.0f);
    EXPECT_EQ (plain ("autoSet"), 0.0f);

    // After the reset everything is already at its default, so an empty set changes nothing.
    EXPECT_EQ (applyPresetValues (processor.state, {}), 0);
}

TEST_F (PresetValueTest, DifferencesOfAMillionthOrLessCountAsEqual)
{
    setPlain ("attack", 3.0f);
    const double current = plain ("attack");

    // The attack range spans 30 dB: a millionth of it is 3e-5 dB.
    const std::pair<double, int> cases[] = {
        { current, 0 }, { current + 1.0e-5, 0 }, { current - 2.0e-5, 0 }, { current + 1.0e-4, 1 }, { current - 1.0, 1 }
    };

    for (const auto& [value, expected] : cases)
    {
        // Each case starts from a capture of the current values and changes only attack, so any
        // count above 0 comes from attack alone.
        auto values = captureCurrentValues (processor.state);
        values.set ("attack", value);
        // Offsets of 1e-5 and 2e-5 fall within 3e-5 and count as equal. 1e-4 and 1.0 exceed it and
        // count as one change.
        EXPECT_EQ (countDifferingParams (processor.state, values), expected) << value;
    }
}

TEST_F (PresetValueTest, EveryFactoryPresetLoadsAndReadsBackAsWritten)
{
    // Loading every entry in turn, then capturing: each stored value comes back (no clamping,
    // choices and switches on whole steps), so the table holds nothing the parameters refuse.
    for (const auto& entry : factoryPresetList())
    {
        // Entries are applied in table order over whatever the previous entry left, so resolve
        // must also reset parameters an entry omits.
        applyPresetValues (processor.state, targetFromFactoryEntry (entry));
        const auto captured = captureCurrentValues (processor.state);
        const auto expected = resolvePresetValues (processor.state, targetFromFactoryEntry (entry));

        for (const auto& v : entry.values)
        {
            // An exact match shows the table value needed no clamping.
            EXPECT_EQ (presetValueOrDefault (param (v.id), targetFromFactoryEntry (entry)), v.value) << entry.name << " " << v.id;
            // The tolerance is relative 1e-5 plus an absolute 1e-5, covering float rounding for
            // values near zero.
            EXPECT_NEAR (static_cast<double> (captured[v.id]), static_cast<double> (v.value),
                         std::abs (v.value) * 1.0e-5 + 1.0e-5)
                << entry.name << " " << v.id;
        }

        // Also covers stored parameters the entry omits, which must have returned to their
        // resolved defaults.
        for (const auto& v : expected)
            EXPECT_NEAR (static_cast<double> (captured[v.name]), static_cast<double> (v.value),
                         std::abs (static_cast<double> (v.value)) * 1.0e-5 + 1.0e-5)
                << entry.name;

        // After the apply, nothing differs from the entry, so a repeated load would be a no-op.
        EXPECT_EQ (countDifferingParams (processor.state, targetFromFactoryEntry (entry)), 0) << entry.name;
    }
}
}  // namespace
