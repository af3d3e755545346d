// VeskProcessor in the CLAP wrapper, made in this process, for a host that drives no loop: JUCE's
// messages then run on the module's own thread, as in such a host (and as in a Linux VST3 host
// before any editor opened). A state the host loads right after a preset switch stands, and once
// the host deactivates the plug-in, nothing on the module's thread reaches it any more.

#include "ClapTestHost.h"

#include "clap/ClapDescriptor.h"
#include "clap/ClapPlugin.h"
#include "clap/HostEventLoop.h"
#include "processor/MessageThreadHold.h"
#include "processor/ModuleThreads.h"
#include "processor/VeskProcessor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>

namespace
{
using namespace vesk::test;
using tola::clap::ClapPlugin;

int threadCount (const std::string& name)
{
    int n = 0;
    for (const auto& task : std::filesystem::directory_iterator ("/proc/self/task"))
    {
        std::string comm;
        std::getline (std::ifstream (task.path() / "comm"), comm);
        n += comm == name ? 1 : 0;
    }
    return n;
}

std::vector<std::uint8_t> stateBytes (const juce::String& xmlText)
{
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (*juce::parseXML (xmlText), block);
    const auto* data = static_cast<const std::uint8_t*> (block.getData());
    return { data, data + block.getSize() };
}

class ClapOwnMessageThreadTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (instance.init());
        processor = dynamic_cast<VeskProcessor*> (ClapPlugin::processorOf (instance.get()));
        ASSERT_NE (processor, nullptr);

        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (2);
        while (! kelvor::MessageThreadHold::messageThreadIsOwn() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        ASSERT_TRUE (kelvor::MessageThreadHold::messageThreadIsOwn());

        for (const auto& info : instance.parameters())
            ids[info.name] = info.id;
    }

    /** One block of quiet noise, with the given events, on the calling thread. */
    void playBlock (const InputEvents* events = nullptr)
    {
        for (std::size_t ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 480; ++i)
                audio.input (0, ch)[i] = 0.01f * std::sin (0.05f * static_cast<float> (i + static_cast<int> (ch)));
        auto process = audio.makeProcess (480, events, nullptr);
        ASSERT_EQ (instance.process (process), CLAP_PROCESS_CONTINUE);
    }

    // No timer support, no fds: the module runs JUCE's messages on a thread of its own.
    TestHost host { TestHost::Options { false, true, false } };
    PluginInstance instance { ClapPlugin::create (tola::clap::veskDescriptor(), *host.get(),
                                                  [] { return std::make_unique<VeskProcessor>(); }) };
    VeskProcessor* processor = nullptr;
    std::map<std::string, clap_id> ids;
    ProcessAudio audio { { 2, 2 }, { 2 }, 480 };
};

TEST_F (ClapOwnMessageThreadTest, AStateLoadedRightAfterAPresetSwitchStands)
{
    // A state with values no preset has: every value the host reads back of it must stand.
    InputEvents settings;
    const std::pair<const char*, double> values[] = {
        { "Attack", 0.733 }, { "Sustain", 0.21 }, { "Mix", 0.64 }, { "Focus", 0.37 }, { "Bite", 0.42 }
    };
    for (const auto& [name, value] : values)
        settings.addParameterValue (0, ids.at (name), value);
    instance.flush (&settings, nullptr);

    const auto state = instance.saveState();
    ASSERT_TRUE (state.has_value());
    std::map<clap_id, double> restored;
    for (const auto& [name, id] : ids)
        restored[id] = *instance.value (id);

    for (const bool audioPlays : { false, true })
    {
        // With audio a preset switch waits for its fade on the module's thread; without, it is
        // made at once.
        std::atomic<bool> playing { audioPlays };
        std::thread audioThread;

        if (audioPlays)
        {
            ASSERT_TRUE (instance.activate (48000.0, 1, 480));
            ASSERT_TRUE (instance.startProcessing());
            playBlock();
            audioThread = std::thread (
                [&]
                {
                    while (playing)
                    {
                        playBlock();
                        std::this_thread::sleep_for (std::chrono::milliseconds (10));
                    }
                });
        }

        for (const int program : { 4, 20, 36, 51, 66, 7 })
        {
            processor->setCurrentProgram (program);  // a preset switch asked for on the host's main thread
            ASSERT_TRUE (instance.loadState (*state));

            std::this_thread::sleep_for (std::chrono::milliseconds (audioPlays ? 250 : 30));

            for (const auto& [name, id] : ids)
                EXPECT_NEAR (*instance.value (id), restored[id], 1.0e-6)
                    << name << " after program " << program << (audioPlays ? " with audio" : " without audio");
        }

        playing = false;
        if (audioThread.joinable())
            audioThread.join();
        instance.deactivate();
    }
}

TEST_F (ClapOwnMessageThreadTest, OnceTheHostDeactivatesNothingOnTheModulesThreadReachesIt)
{
    // Controller 20 moves Attack: the module's thread applies what arrives with the audio.
    ASSERT_TRUE (instance.loadState (stateBytes (R"(<VESK><MIDI><CC cc="20" param="attack"/></MIDI></VESK>)")));

    for (int round = 0; round < 3; ++round)
    {
        SCOPED_TRACE (round);
        ASSERT_TRUE (instance.activate (48000.0, 1, 480));
        ASSERT_TRUE (instance.startProcessing());

        InputEvents controller;
        controller.addMidi (0, 0xb0, 20, static_cast<std::uint8_t> (10 + 40 * round));
        playBlock (&controller);
        processor->setCurrentProgram (20 + round);  // audio flows: it waits for its fade

        instance.deactivate();

        // Both are done by the deactivation, on the host's thread...
        EXPECT_EQ (processor->getCurrentProgram(), 20 + round);
        EXPECT_NEAR (*instance.value (ids.at ("Attack")), (10.0 + 40.0 * round) / 127.0, 1.0e-3);

        // ...and the module's thread, ticking on, calls the host no more.
        const int before = host.requestsOffMainThread.load();
        std::this_thread::sleep_for (std::chrono::milliseconds (300));
        EXPECT_EQ (host.requestsOffMainThread.load(), before);
    }
}

TEST_F (ClapOwnMessageThreadTest, AnInstanceDestroyedWhileActiveTellsTheHostNothingMore)
{
    // A second instance, destroyed without the deactivation a host owes it first: its own
    // deactivation then finishes a waiting preset switch and a learned controller's value, and
    // the host hears of neither.
    const auto* plugin =
        ClapPlugin::create (tola::clap::veskDescriptor(), *host.get(), [] { return std::make_unique<VeskProcessor>(); });
    ASSERT_TRUE (plugin->init (plugin));
    auto* second = dynamic_cast<VeskProcessor*> (ClapPlugin::processorOf (plugin));
    ASSERT_NE (second, nullptr);

    const auto bytes = stateBytes (R"(<VESK><MIDI><CC cc="20" param="attack"/></MIDI></VESK>)");
    MemoryInStream stream (bytes);
    const auto* state = static_cast<const clap_plugin_state_t*> (plugin->get_extension (plugin, CLAP_EXT_STATE));
    ASSERT_TRUE (state->load (plugin, stream.get()));
    ASSERT_TRUE (plugin->activate (plugin, 48000.0, 1, 480));
    ASSERT_TRUE (plugin->start_processing (plugin));

    InputEvents controller;
    controller.addMidi (0, 0xb0, 20, 100);
    auto process = audio.makeProcess (480, &controller, nullptr);
    ASSERT_EQ (plugin->process (plugin, &process), CLAP_PROCESS_CONTINUE);
    second->setCurrentProgram (20);  // audio flows: it waits for its fade

    const int before = host.flushRequests.load() + host.callbackRequests.load();
    plugin->destroy (plugin);
    EXPECT_EQ (host.flushRequests.load() + host.callbackRequests.load(), before);
}

TEST_F (ClapOwnMessageThreadTest, ARestoreStandsWhenItsHoldGivesUpOnAThreadKeptInAHostCall)
{
    // The host keeps the module's thread in one of its calls (a callback request it answers on
    // its main thread, say) while a preset change lands there, and its main thread restores a
    // state meanwhile. The restore waits for the module's thread to stand still, gives up after
    // parkTimeoutMs and goes on without it; the change must still not land after the restore:
    // neither the rest of its values nor its name.
    InputEvents settings;
    const std::pair<const char*, double> values[] = {
        { "Attack", 0.733 }, { "Sustain", 0.21 }, { "Mix", 0.64 }, { "Focus", 0.37 }, { "Bite", 0.42 }
    };
    for (const auto& [name, value] : values)
        settings.addParameterValue (0, ids.at (name), value);
    instance.flush (&settings, nullptr);

    const auto state = instance.saveState();
    ASSERT_TRUE (state.has_value());
    std::map<clap_id, double> restored;
    for (const auto& [name, id] : ids)
        restored[id] = *instance.value (id);
    const auto restoredName = processor->platform.currentName();

    ASSERT_TRUE (instance.activate (48000.0, 1, 480));
    ASSERT_TRUE (instance.startProcessing());
    playBlock();
    std::atomic<bool> playing { true };
    std::thread audioThread (
        [&]
        {
            while (playing)
            {
                playBlock();
                std::this_thread::sleep_for (std::chrono::milliseconds (10));
            }
        });

    std::atomic<bool> kept { false }, release { false };
    host.whenRequestedOffMainThread = [&]
    {
        if (release.load())
            return;
        kept = true;
        for (int i = 0; i < 20000 && ! release.load(); ++i)
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
    };

    processor->setCurrentProgram (20);  // "Room Tame": audio flows, so it lands on the module's thread
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (10);
    while (! kept.load() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    ASSERT_TRUE (kept.load()) << "the change never reached the host";

    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE (instance.loadState (*state));
    const auto blocked = std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count();
    EXPECT_GE (blocked, kelvor::MessageThreadHold::parkTimeoutMs - 50.0);  // the hold gave up

    // The module's thread goes on with what it was doing, and then with what waits behind it.
    release = true;
    std::atomic<bool> drained { false };
    juce::MessageManager::callAsync ([&drained] { drained = true; });
    while (! drained.load() && std::chrono::steady_clock::now() < deadline + std::chrono::seconds (5))
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    EXPECT_TRUE (drained.load());

    playing = false;
    audioThread.join();

    for (const auto& [name, id] : ids)
        EXPECT_NEAR (*instance.value (id), restored[id], 1.0e-6) << name;
    EXPECT_EQ (processor->platform.currentName(), restoredName);

    host.whenRequestedOffMainThread = nullptr;
    instance.deactivate();
}

TEST_F (ClapOwnMessageThreadTest, TheModulesEndWaitsForItsMessageThreadNoLongerThanTheLimit)
{
    // The module's own thread ends after the message it runs. One that stays put (a host call
    // that waits for the very thread ending the module, say) holds the module's end only until
    // the limit; the thread is then left where it stands, never killed, and ends on its own.
    // This ends the module's threads for good: CTest runs each case in a process of its own.
    std::atomic<bool> inMessage { false }, release { false };
    juce::MessageManager::callAsync (
        [&]
        {
            inMessage = true;
            for (int i = 0; i < 30000 && ! release.load(); ++i)
                std::this_thread::sleep_for (std::chrono::milliseconds (1));
        });

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (5);
    while (! inMessage.load() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    ASSERT_TRUE (inMessage.load());

    const auto start = std::chrono::steady_clock::now();
    tola::module::stopThreadsBeforeStatics();
    const auto elapsed = std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count();
    release = true;

    EXPECT_GE (elapsed, tola::module::threadStopLimitMs - 10.0);
    EXPECT_LT (elapsed, tola::module::threadStopLimitMs + 1500.0);

    // Released, it leaves; the host's thread then takes JUCE's messages back for the teardown.
    const auto gone = std::chrono::steady_clock::now() + std::chrono::seconds (5);
    while (threadCount (tola::clap::HostEventLoop::threadName) > 0 && std::chrono::steady_clock::now() < gone)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    EXPECT_EQ (threadCount (tola::clap::HostEventLoop::threadName), 0);
    juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
}
}  // namespace
