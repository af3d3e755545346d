#include "host/JuceVst3Host.h"
#include "support/AllocationCounter.h"
#include "support/SampleRateCases.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <thread>

namespace
{
juce::File vst3Bundle() { return juce::File (VESK_VST3_BUNDLE); }

class Vst3HostTest : public ::testing::Test
{
protected:
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;

    void SetUp() override
    {
        ASSERT_TRUE (vst3Bundle().isDirectory()) << vst3Bundle().getFullPathName();
        types = vesk::test::scanVeskVst3 (format);
        ASSERT_EQ (types.size(), 1);
    }

    std::unique_ptr<juce::AudioPluginInstance> createInstance (double sampleRate = 48000.0, int blockSize = 512)
    {
        juce::String error;
        auto instance = format.createInstanceFromDescription (*types[0], sampleRate, blockSize, error);
        EXPECT_NE (instance, nullptr) << error;
        return instance;
    }

    /** Types each text into the named parameter, as a host's generic editor does. */
    template <size_t n>
    static void setByTexts (juce::AudioPluginInstance& instance, const std::pair<const char*, const char*> (&settings)[n])
    {
        for (const auto& [name, text] : settings)
        {
            auto* p = findParameter (instance, name);
            ASSERT_NE (p, nullptr) << name;
            p->setValueNotifyingHost (p->getValueForText (text));
        }
    }

    // A VST3 host sees numeric parameter IDs; it finds parameters by their names.
    static juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance& instance, const juce::String& name)
    {
        for (auto* p : instance.getParameters())
            if (p->getName (100) == name)
                return p;
        return nullptr;
    }
};

TEST_F (Vst3HostTest, DescribesTheProduct)
{
    const auto& d = *types[0];
    EXPECT_EQ (d.name, "VESK");
    EXPECT_EQ (d.manufacturerName, "Tola DSP");
    EXPECT_EQ (d.version, "1.0.3");
    EXPECT_EQ (d.category, "Fx|Dynamics");
    EXPECT_EQ (d.pluginFormatName, "VST3");
    EXPECT_FALSE (d.isInstrument);
    EXPECT_EQ (d.numInputChannels, 2);
    EXPECT_EQ (d.numOutputChannels, 2);
}

TEST_F (Vst3HostTest, ShowsBusesMidiAndTheEighteenParameters)
{
    auto instance = createInstance();
    ASSERT_NE (instance, nullptr);

    EXPECT_EQ (instance->getName(), "VESK");
    EXPECT_TRUE (instance->acceptsMidi());
    EXPECT_FALSE (instance->producesMidi());
    EXPECT_EQ (instance->getLatencySamples(), 0);

    ASSERT_EQ (instance->getBusCount (true), 2);
    ASSERT_EQ (instance->getBusCount (false), 1);
    EXPECT_EQ (instance->getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (instance->getBus (true, 1)->getName(), "Sidechain");
    EXPECT_EQ (instance->getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (instance->getChannelLayoutOfBus (true, 0), juce::AudioChannelSet::stereo());
    EXPECT_EQ (instance->getChannelLayoutOfBus (false, 0), juce::AudioChannelSet::stereo());

    struct Row
    {
        const char* id;
        const char* name;
        const char* defaultText;
    };
    const Row rows[] = {
        { "attack", "Attack", "0.0 dB" },
        { "sustain", "Sustain", "0.0 dB" },
        { "attackTone", "Attack Tone", "0.00" },
        { "sustainTone", "Sustain Tone", "0.00" },
        { "speed", "Speed", "MED" },
        { "band", "Band", "FULL" },
        { "focus", "Focus", "700 Hz" },
        { "mix", "Mix", "100 %" },
        { "output", "Output", "0.0 dB" },
        { "clip", "Clip", "On" },
        { "autoGain", "Auto Gain", "On" },
        { "extSc", "Ext SC", "Off" },
        { "scGain", "SC Gain", "0.0 dB" },
        { "bypass", "Bypass", "Off" },
        { "stmode", "Stereo", "LINK" },
        { "delta", "Delta", "Off" },
        { "bite", "Bite", "0 %" },
        { "autoSet", "Auto Set", "Off" },
    };

    // The host may see extra, hidden parameters of the wrapper (MIDI controller emulation);
    // the plug-in's own ones come first, in layout order.
    const auto& params = instance->getParameters();
    ASSERT_GE (params.size(), 18);
    for (int i = 0; i < 18; ++i)
    {
        SCOPED_TRACE (rows[i].id);
        auto* p = dynamic_cast<juce::HostedAudioProcessorParameter*> (params[i]);
        ASSERT_NE (p, nullptr);
        EXPECT_EQ (p->getName (100), rows[i].name);
        EXPECT_EQ (p->getCurrentValueAsText(), rows[i].defaultText);
        EXPECT_TRUE (p->isAutomatable());
    }

    auto* bypass = findParameter (*instance, "Bypass");
    EXPECT_EQ (instance->getBypassParameter(), bypass);
}

TEST_F (Vst3HostTest, ConvertsTextsBothWaysThroughTheHostInterface)
{
    auto instance = createInstance();
    ASSERT_NE (instance, nullptr);

    struct Case
    {
        const char* id;
        const char* typed;
        const char* shown;
    };
    const Case cases[] = {
        { "Attack", "3.5 dB", "+3.5 dB" }, { "Attack", "99", "+15.0 dB" },  { "Attack", "soft", "0.0 dB" },
        { "Focus", "20000", "8000 Hz" },   { "Focus", "1000", "1000 Hz" },  { "Sustain Tone", "-0.25", "-0.25" },
        { "Mix", "50", "50 %" },           { "Output", "-6dB", "-6.0 dB" },
    };

    for (const auto& c : cases)
    {
        auto* p = findParameter (*instance, c.id);
        ASSERT_NE (p, nullptr) << c.id;
        const float normalised = p->getValueForText (c.typed);
        EXPECT_EQ (p->getText (normalised, 100), c.shown) << c.id << " \"" << c.typed << "\"";
    }
}

double rms (const juce::AudioBuffer<float>& b, int channel) { return b.getRMSLevel (channel, 0, b.getNumSamples()); }

TEST_F (Vst3HostTest, ProcessesStereoAudioWithAndWithoutTheSidechain)
{
    for (bool sidechainOn : { false, true })
    {
        SCOPED_TRACE (sidechainOn ? "sidechain on" : "sidechain off");
        auto instance = createInstance();
        ASSERT_NE (instance, nullptr);

        auto layout = instance->getBusesLayout();
        layout.inputBuses.getReference (1) = sidechainOn ? juce::AudioChannelSet::stereo() : juce::AudioChannelSet::disabled();
        ASSERT_TRUE (instance->setBusesLayout (layout));

        // A mono main bus with a stereo input is refused through the host path too.
        auto bad = layout;
        bad.outputBuses.getReference (0) = juce::AudioChannelSet::mono();
        EXPECT_FALSE (instance->checkBusesLayoutSupported (bad));

        constexpr int blockSize = 256;
        instance->prepareToPlay (48000.0, blockSize);

        const int channels = juce::jmax (instance->getTotalNumInputChannels(), instance->getTotalNumOutputChannels());
        EXPECT_EQ (instance->getTotalNumInputChannels(), sidechainOn ? 4 : 2);

        juce::AudioBuffer<float> buffer (channels, blockSize);
        juce::MidiBuffer midi;
        double phase = 0.0;
        for (int block = 0; block < 40; ++block)
        {
            buffer.clear();
            for (int i = 0; i < blockSize; ++i, phase += 2.0 * juce::MathConstants<double>::pi * 440.0 / 48000.0)
            {
                buffer.setSample (0, i, 0.25f * (float) std::sin (phase));
                buffer.setSample (1, i, 0.25f * (float) std::sin (phase * 1.5));
                if (sidechainOn)
                    buffer.setSample (2, i, 0.5f * (float) std::sin (phase * 0.25));
            }
            instance->processBlock (buffer, midi);

            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < blockSize; ++i)
                    ASSERT_TRUE (std::isfinite (buffer.getSample (ch, i)));
        }

        // Default settings leave a steady tone at its level.
        EXPECT_NEAR (rms (buffer, 0), 0.25 / std::sqrt (2.0), 0.02);
        EXPECT_NEAR (rms (buffer, 1), 0.25 / std::sqrt (2.0), 0.02);
        instance->releaseResources();
    }
}

TEST_F (Vst3HostTest, TheFirstBlockOnAFreshAudioThreadCostsNothingMore)
{
    // A host's audio worker pool may hand any block to a thread that has never called the
    // plug-in. The block carries a parameter change, which JUCE's VST3 wrapper applies under
    // a thread-local flag of its own: that flag must already exist for every thread, so the
    // first block on a new thread allocates exactly what a block on a warm thread does: nothing
    // (this host is JUCE's; Vst3AudioThreadTests.cpp counts the plug-in alone, in more cases).
    auto instance = createInstance();
    ASSERT_NE (instance, nullptr);
    constexpr int blockSize = 256;
    instance->prepareToPlay (48000.0, blockSize);

    juce::AudioBuffer<float> buffer (juce::jmax (instance->getTotalNumInputChannels(), instance->getTotalNumOutputChannels()),
                                     blockSize);
    juce::MidiBuffer midi;
    buffer.clear();
    instance->processBlock (buffer, midi);  // the host's own first-time set-up

    auto* attack = findParameter (*instance, "Attack");
    ASSERT_NE (attack, nullptr);

    const auto blockWithAChange = [&] (float value)
    {
        attack->setValueNotifyingHost (value);  // delivered with the next block
        vesk::test::ScopedAllocationCounter counter;
        instance->processBlock (buffer, midi);
        return counter.count();
    };

    const auto onWarmThread = blockWithAChange (0.55f);
    EXPECT_EQ (onWarmThread, 0u);

    for (int round = 0; round < 3; ++round)
    {
        std::size_t onFreshThread = 0;
        std::thread fresh ([&] { onFreshThread = blockWithAChange (0.6f + 0.1f * (float) round); });
        fresh.join();

        EXPECT_EQ (onFreshThread, onWarmThread) << "thread " << round;
    }

    instance->releaseResources();
}

TEST_F (Vst3HostTest, SavesAndRestoresParameterValues)
{
    auto instance = createInstance();
    ASSERT_NE (instance, nullptr);

    const std::pair<const char*, const char*> settings[] = {
        { "Attack", "6" },   { "Sustain", "-4" }, { "Focus", "2500" }, { "Speed", "SLOW" },
        { "Stereo", "M/S" }, { "Clip", "Off" },   { "Bite", "30" },
    };
    setByTexts (*instance, settings);

    juce::MemoryBlock state;
    instance->getStateInformation (state);
    ASSERT_GT (state.getSize(), 0u);

    auto restored = createInstance();
    ASSERT_NE (restored, nullptr);
    restored->setStateInformation (state.getData(), (int) state.getSize());

    for (const auto& [id, text] : settings)
    {
        auto* original = findParameter (*instance, id);
        auto* copy = findParameter (*restored, id);
        ASSERT_NE (copy, nullptr) << id;
        EXPECT_EQ (copy->getCurrentValueAsText(), original->getCurrentValueAsText()) << id;
        EXPECT_NEAR (copy->getValue(), original->getValue(), 1e-6f) << id;
    }
}

/** Waits (the plug-in's own message thread works meanwhile) until the parameter shows the text. */
bool waitForText (juce::AudioProcessorParameter& p, const juce::String& text)
{
    const auto deadline = juce::Time::getMillisecondCounter() + 5000;
    while (p.getCurrentValueAsText() != text && juce::Time::getMillisecondCounter() < deadline)
        juce::Thread::sleep (5);
    return p.getCurrentValueAsText() == text;
}

TEST_F (Vst3HostTest, StateRestoresEveryValueAndTheProgramInANewInstance)
{
    auto instance = createInstance();
    ASSERT_NE (instance, nullptr);

    instance->setCurrentProgram (20);  // "Room Tame"
    auto* sustain = findParameter (*instance, "Sustain");
    ASSERT_NE (sustain, nullptr);
    ASSERT_TRUE (waitForText (*sustain, "-9.0 dB"));

    const std::pair<const char*, const char*> settings[] = {
        { "Attack", "3" }, { "Mix", "65" }, { "Band", "LOW" }, { "Ext SC", "On" }, { "Delta", "On" },
    };
    setByTexts (*instance, settings);

    juce::MemoryBlock state;
    instance->getStateInformation (state);

    auto restored = createInstance();
    ASSERT_NE (restored, nullptr);
    restored->setStateInformation (state.getData(), (int) state.getSize());

    for (int i = 0; i < 18; ++i)
    {
        auto* original = instance->getParameters()[i];
        auto* copy = restored->getParameters()[i];
        EXPECT_EQ (copy->getCurrentValueAsText(), original->getCurrentValueAsText()) << original->getName (100);
        EXPECT_NEAR (copy->getValue(), original->getValue(), 1e-6f) << original->getName (100);
    }

    EXPECT_EQ (restored->getCurrentProgram(), 20);
    EXPECT_EQ (restored->getProgramName (restored->getCurrentProgram()), "Cymbals & Room - Room Tame");
}

// A VST3 host hands controller changes to a plug-in only as values of the parameters that the
// plug-in's MIDI mapping names; the VST3 wrapper's MIDI controller parameters turn them back
// into controller messages. They cost memory in every host (a host keeps an object per
// parameter), but without them a learned controller never reaches the plug-in in a VST3 host.
TEST_F (Vst3HostTest, ALearnedControllerReachesThePluginThroughTheHostsMidiMapping)
{
    auto instance = createInstance();
    ASSERT_NE (instance, nullptr);

    // A project whose MIDI map ties controller 7 to "mix".
    juce::XmlElement pluginState ("VESK");
    pluginState.setAttribute ("stateVersion", 1);
    auto* cc = pluginState.createNewChildElement ("MIDI")->createNewChildElement ("CC");
    cc->setAttribute ("cc", 7);
    cc->setAttribute ("param", "mix");
    vesk::test::restorePluginState (*instance, pluginState);

    auto* mix = findParameter (*instance, "Mix");
    ASSERT_NE (mix, nullptr);
    ASSERT_EQ (mix->getCurrentValueAsText(), "100 %");

    constexpr int blockSize = 480;
    instance->setPlayConfigDetails (2, 2, 48000.0, blockSize);
    instance->prepareToPlay (48000.0, blockSize);
    juce::AudioBuffer<float> buffer (instance->getTotalNumInputChannels(), blockSize);

    // Controller 7 at 0 on MIDI channel 5, in every block until the platform's timer (on the
    // plug-in's own message thread) has moved "mix".
    const auto deadline = juce::Time::getMillisecondCounter() + 5000;
    while (mix->getCurrentValueAsText() != "0 %" && juce::Time::getMillisecondCounter() < deadline)
    {
        buffer.clear();
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::controllerEvent (5, 7, 0), 0);
        instance->processBlock (buffer, midi);
        juce::Thread::sleep (10);
    }
    EXPECT_EQ (mix->getCurrentValueAsText(), "0 %");
    instance->releaseResources();
}

TEST_F (Vst3HostTest, AStateSavedBeforeAParameterChangedStillRestores)
{
    // What a host stores for a VST3: its own wrapper around the plug-in's state.
    const auto fixture = juce::parseXML (juce::File (VESK_HOST_TEST_DATA).getChildFile ("state-before-bite.xml"));
    ASSERT_NE (fixture, nullptr);

    auto instance = createInstance();
    ASSERT_NE (instance, nullptr);
    vesk::test::restorePluginState (*instance, *fixture);

    const std::pair<const char*, const char*> expected[] = {
        { "Attack", "+6.5 dB" }, { "Sustain", "-2.0 dB" }, { "Speed", "FAST" },     { "Band", "LOW" },
        { "Focus", "90 Hz" },    { "Mix", "80 %" },        { "Output", "-1.5 dB" }, { "Auto Gain", "Off" },
        { "Stereo", "L/R" },     { "Bite", "0 %" },  // not in the old state: its default
    };
    for (const auto& [id, text] : expected)
    {
        auto* p = findParameter (*instance, id);
        ASSERT_NE (p, nullptr) << id;
        EXPECT_EQ (p->getCurrentValueAsText(), text) << id;
    }
    EXPECT_EQ (instance->getCurrentProgram(), 1);

    // The retired parameter travels on in the next save.
    const auto savedState = vesk::test::pluginStateOf (*instance);
    ASSERT_NE (savedState, nullptr);
    EXPECT_EQ (savedState->getStringAttribute ("presetName"), "Kick In Punch");
    EXPECT_EQ (savedState->getDoubleAttribute ("uiSize"), 1.25);
    EXPECT_EQ (savedState->getChildElement (18)->getStringAttribute ("id"), "drive");
    EXPECT_EQ (savedState->getChildElement (18)->getStringAttribute ("value"), "3.0");
}
// Every rate a host may offer, with the defaults and with every switch on: the sound stays
// finite and at a sensible level (at 1 to 3.3 kHz Auto Gain's loudness filter once went NaN).
TEST_F (Vst3HostTest, PlaysFiniteSoundAtASensibleLevelAtEverySampleRate)
{
    namespace rates = vesk::test::rates;

    auto instance = createInstance();
    ASSERT_NE (instance, nullptr);

    for (const double sampleRate : rates::sampleRates)
    {
        for (const auto& settings : rates::settings)
        {
            SCOPED_TRACE (juce::String (sampleRate) + " Hz, " + settings.name);

            // Released first: what the last case left waiting (an Auto Set result) lands before
            // the settings of this one.
            instance->releaseResources();

            for (auto* p : instance->getParameters())
                p->setValueNotifyingHost (p->getDefaultValue());

            if (settings.switchesOn)
                for (const char* name : rates::switchNames)
                    findParameter (*instance, name)->setValueNotifyingHost (1.0f);

            findParameter (*instance, "Bypass")->setValueNotifyingHost (settings.bypassOn ? 1.0f : 0.0f);

            instance->setPlayConfigDetails (2, 2, sampleRate, rates::blockSize);
            instance->prepareToPlay (sampleRate, rates::blockSize);

            const auto total = rates::samplesAt (sampleRate);
            juce::AudioBuffer<float> buffer (2, rates::blockSize);
            juce::MidiBuffer midi;
            rates::Level level;

            for (std::int64_t start = 0; start < total; start += rates::blockSize)
            {
                const auto n = static_cast<int> (std::min<std::int64_t> (rates::blockSize, total - start));
                juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), 2, n);

                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < n; ++i)
                        block.setSample (ch, i, rates::signalAt (start + i, sampleRate, ch));

                instance->processBlock (block, midi);

                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < n; ++i)
                        level.add (rates::signalAt (start + i, sampleRate, ch), block.getSample (ch, i), start + i >= total / 2);
            }

            EXPECT_EQ (level.nonFinite, 0) << "of " << level.samples;
            EXPECT_LE (level.outputPeak, 1.0f);
            EXPECT_GE (level.gainDb(), settings.lowestGainDb);
            EXPECT_LE (level.gainDb(), settings.highestGainDb);
        }
    }

    instance->releaseResources();
}
}  // namespace
