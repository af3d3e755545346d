#include "host/JuceVst3Host.h"
#include "support/HostCallLog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>
#include <tuple>

namespace
{
std::unique_ptr<juce::AudioPluginInstance> loadVesk()
{
    juce::VST3PluginFormat format;
    juce::String error;
    auto instance = vesk::test::loadVeskVst3 (format, error);
    EXPECT_TRUE (error.isEmpty()) << error;
    return instance;
}

TEST (Vst3Programs, TheHostListsTheDefaultAndTheSixtySixFactoryPresets)
{
    auto vesk = loadVesk();
    ASSERT_NE (vesk, nullptr) << VESK_VST3_BUNDLE;

    ASSERT_EQ (vesk->getNumPrograms(), 67);
    EXPECT_EQ (vesk->getCurrentProgram(), 0);

    const std::pair<int, const char*> names[] = {
        { 0, "Default" },
        { 1, "Kick - Kick In Punch" },
        { 6, "Kick - Sub Kick Tail Trim" },
        { 7, "Snare & Toms - Snare Top Crack" },
        { 20, "Cymbals & Room - Room Tame" },
        { 36, "Bass - Bass Pluck" },
        { 51, "Instruments - Vocal De-room" },
        { 66, "Mix & FX - Dark Hit Bright Tail" },
    };

    for (const auto& [index, name] : names)
        EXPECT_EQ (vesk->getProgramName (index), name) << index;

    // Every name is "Category - Name" past the first, and no two are alike.
    juce::StringArray all;
    for (int i = 0; i < vesk->getNumPrograms(); ++i)
    {
        const auto name = vesk->getProgramName (i);
        EXPECT_TRUE (i == 0 || name.contains (" - ")) << name;
        EXPECT_FALSE (all.contains (name)) << name;
        all.add (name);
    }
}

// Finds a parameter by its name, as a host shows it.
juce::AudioProcessorParameter* parameterNamed (juce::AudioPluginInstance& instance, const juce::String& name)
{
    for (auto* p : instance.getParameters())
        if (p->getName (100) == name)
            return p;
    return nullptr;
}

/** Runs blocks of a steady tone through the instance at the pace of a real audio device, so that
    the plug-in's own message thread and timers run beside it as they would in a host. */
class PacedAudio
{
public:
    static constexpr double sampleRate = 48000.0;
    static constexpr int blockSize = 480;  // 10 ms

    explicit PacedAudio (juce::AudioPluginInstance& p) : plugin (p)
    {
        plugin.setPlayConfigDetails (2, 2, sampleRate, blockSize);
        plugin.prepareToPlay (sampleRate, blockSize);
        nextBlockMs = juce::Time::getMillisecondCounter();
    }

    ~PacedAudio() { plugin.releaseResources(); }

    void run (int blocks)
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;

        for (int b = 0; b < blocks; ++b)
        {
            for (int i = 0; i < blockSize; ++i, ++sampleIndex)
            {
                const auto x = 0.5f
                               * static_cast<float> (std::sin (2.0 * juce::MathConstants<double>::pi * 100.0
                                                               * static_cast<double> (sampleIndex) / sampleRate));
                buffer.setSample (0, i, x);
                buffer.setSample (1, i, x);
            }

            plugin.processBlock (buffer, midi);
            output.insert (output.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + blockSize);

            nextBlockMs += 10;
            juce::Time::waitForMillisecondCounter (nextBlockMs);
        }
    }

    std::vector<float> output;  // channel 0, every block in order

private:
    juce::AudioPluginInstance& plugin;
    juce::int64 sampleIndex = 0;
    juce::uint32 nextBlockMs = 0;
};

TEST (Vst3Programs, AProgramChangeWhileAudioPlaysFadesWithoutAClickAndSelectsThePreset)
{
    auto vesk = loadVesk();
    ASSERT_NE (vesk, nullptr) << VESK_VST3_BUNDLE;

    auto* sustain = parameterNamed (*vesk, "Sustain");
    ASSERT_NE (sustain, nullptr);
    ASSERT_EQ (sustain->getCurrentValueAsText(), "0.0 dB");

    PacedAudio audio (*vesk);
    audio.run (20);
    const size_t changeAt = audio.output.size();

    vesk->setCurrentProgram (20);  // "Room Tame": sustain -9 dB
    audio.run (60);

    // A 100 Hz tone at 0.5 moves at most 0.0065 per sample, the fades add less than that; a
    // change applied at full level would jump by up to 1.
    float largestStep = 0.0f;
    for (size_t i = 1; i < audio.output.size(); ++i)
        largestStep = std::max (largestStep, std::abs (audio.output[i] - audio.output[i - 1]));
    EXPECT_LT (largestStep, 0.015f);

    // The change waited for silence: the output was held silent for a while after it.
    size_t longestSilence = 0, run = 0;
    for (size_t i = changeAt; i < audio.output.size(); ++i)
    {
        run = audio.output[i] == 0.0f ? run + 1 : 0;
        longestSilence = std::max (longestSilence, run);
    }
    EXPECT_GE (longestSilence, static_cast<size_t> (PacedAudio::sampleRate * 0.015));

    // ...and the sound came back.
    float lastPeak = 0.0f;
    for (size_t i = audio.output.size() - PacedAudio::blockSize; i < audio.output.size(); ++i)
        lastPeak = std::max (lastPeak, std::abs (audio.output[i]));
    EXPECT_GT (lastPeak, 0.1f);

    EXPECT_EQ (sustain->getCurrentValueAsText(), "-9.0 dB");
    EXPECT_EQ (vesk->getCurrentProgram(), 20);
}

TEST (Vst3Programs, TheHostsProgramListSelectsFactoryPresets)
{
    auto vesk = loadVesk();
    ASSERT_NE (vesk, nullptr) << VESK_VST3_BUNDLE;

    auto* attack = parameterNamed (*vesk, "Attack");
    auto* band = parameterNamed (*vesk, "Band");
    ASSERT_NE (attack, nullptr);
    ASSERT_NE (band, nullptr);

    // No audio runs: the change applies as soon as the plug-in's message thread takes it.
    const std::tuple<int, const char*, const char*> cases[] = {
        { 4, "+8.0 dB", "HIGH" },   // "Kick Beater Click"
        { 36, "+5.0 dB", "HIGH" },  // "Bass Pluck"
        { 0, "0.0 dB", "FULL" },    // "Default"
    };

    for (const auto& [program, attackText, bandText] : cases)
    {
        vesk->setCurrentProgram (program);

        const auto deadline = juce::Time::getMillisecondCounter() + 5000;
        // The program's values arrive one parameter after another: wait for both checked here.
        while ((attack->getCurrentValueAsText() != attackText || band->getCurrentValueAsText() != bandText)
               && juce::Time::getMillisecondCounter() < deadline)
            juce::Thread::sleep (5);

        EXPECT_EQ (attack->getCurrentValueAsText(), attackText) << program;
        EXPECT_EQ (band->getCurrentValueAsText(), bandText) << program;
        EXPECT_EQ (vesk->getCurrentProgram(), program);
    }
}
/** PacedAudio on a thread of its own, as a host's audio thread runs beside its message thread,
    until stopped. */
class AudioThread
{
public:
    explicit AudioThread (juce::AudioPluginInstance& plugin) : audio (plugin)
    {
        audio.run (3);  // audio flows before the thread takes over
        thread = std::thread (
            [this]
            {
                while (running)
                    audio.run (1);
            });
    }

    ~AudioThread() { stop(); }

    void stop()
    {
        running = false;
        if (thread.joinable())
            thread.join();
    }

private:
    PacedAudio audio;
    std::atomic<bool> running { true };
    std::thread thread;
};

TEST (Vst3Programs, AStateRestoredRightAfterAProgramChangeStands)
{
    auto vesk = loadVesk();
    ASSERT_NE (vesk, nullptr) << VESK_VST3_BUNDLE;

    // A state with values no program has: every value the host shows of it must stand.
    const std::pair<const char*, float> settings[] = { { "Attack", 0.733f }, { "Sustain", 0.21f }, { "Mix", 0.64f },
                                                       { "Focus", 0.37f },   { "Bite", 0.42f },    { "Band", 1.0f } };
    for (const auto& [name, value] : settings)
    {
        auto* p = parameterNamed (*vesk, name);
        ASSERT_NE (p, nullptr) << name;
        p->setValueNotifyingHost (value);
    }

    juce::MemoryBlock state;
    vesk->getStateInformation (state);
    std::vector<float> restored;
    for (int i = 0; i < 18; ++i)
        restored.push_back (vesk->getParameters()[i]->getValue());

    for (const bool audioPlays : { false, true })
    {
        // With audio the program waits for its fade; without, it is made at once.
        std::unique_ptr<AudioThread> audio;
        if (audioPlays)
            audio = std::make_unique<AudioThread> (*vesk);

        for (const int program : { 4, 20, 36, 51, 66, 7, 12, 29 })
        {
            vesk->setCurrentProgram (program);
            vesk->setStateInformation (state.getData(), static_cast<int> (state.getSize()));

            // Long enough for a change waiting for its fade to have landed.
            juce::MessageManager::getInstance()->runDispatchLoopUntil (audioPlays ? 250 : 30);

            for (int i = 0; i < 18; ++i)
                EXPECT_NEAR (vesk->getParameters()[i]->getValue(), restored[static_cast<size_t> (i)], 1.0e-6f)
                    << vesk->getParameters()[i]->getName (100) << " after program " << program
                    << (audioPlays ? " with audio" : " without audio");
        }
    }
}

TEST (Vst3Programs, NothingReachesTheHostOnceItReleasesOrDestroysTheInstance)
{
    using vesk::test::HostCallLog;

    for (int round = 0; round < 2; ++round)
    {
        for (const bool audioPlays : { false, true })
        {
            SCOPED_TRACE (juce::String (audioPlays ? "with audio, round " : "without audio, round ") + juce::String (round));

            HostCallLog calls;  // outlives the instance
            auto vesk = loadVesk();
            ASSERT_NE (vesk, nullptr) << VESK_VST3_BUNDLE;
            vesk->addListener (&calls);

            std::unique_ptr<AudioThread> audio;
            if (audioPlays)
                audio = std::make_unique<AudioThread> (*vesk);

            vesk->setCurrentProgram (20 + round);

            if (! audioPlays)
            {
                // Made within the host's call: what the host heard of it came on its own thread.
                const auto during = calls.take();
                EXPECT_FALSE (during.empty());
                EXPECT_EQ (HostCallLog::fromOtherThreads (during), 0);
            }

            // The host stops its audio (a change may still wait for its fade), deactivates the
            // plug-in, later destroys it; what the plug-in defers until then has nobody to reach.
            // A change landing on the plug-in's own thread as the deactivation comes may still be
            // telling the host its values: the deactivation waits for it, so only what comes once
            // the host's call has returned counts.
            if (audio != nullptr)
                audio->stop();

            audio.reset();  // its end releases the plug-in
            vesk->releaseResources();
            calls.take();
            calls.tearingDown = true;
            juce::MessageManager::getInstance()->runDispatchLoopUntil (300);
            vesk.reset();
            juce::MessageManager::getInstance()->runDispatchLoopUntil (50);

            const auto after = calls.take();
            EXPECT_TRUE (after.empty()) << HostCallLog::describe (after);
        }
    }
}
}  // namespace
