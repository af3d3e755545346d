// The test host itself, proven on a CLAP plug-in that is not ours (Debian's zam-plugins):
// if these fail, a failure in the VESK tests says nothing about VESK.

#include "ClapTestHost.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace
{
using namespace vesk::test;

class ThirdPartyPluginTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal assertion here makes Google Test skip the test body, so no test runs against a
        // missing module, factory or descriptor.
        ASSERT_TRUE (module.isLoaded()) << THIRD_PARTY_CLAP_MODULE << ": " << module.error()
                                        << " (scripts/setup.sh installs zam-plugins)";
        factory = module.factory();
        ASSERT_NE (factory, nullptr);
        ASSERT_GE (factory->get_plugin_count (factory), 1u);
        descriptor = factory->get_plugin_descriptor (factory, 0);
        ASSERT_NE (descriptor, nullptr);
    }

    // EXPECT is used rather than ASSERT because fatal assertions only work in void functions; the
    // instance is still returned when creation fails, so callers must test *instance before using
    // it, and init runs only on a created plug-in.
    std::unique_ptr<PluginInstance> makeInstance()
    {
        auto instance = std::make_unique<PluginInstance> (factory->create_plugin (factory, host.get(), descriptor->id));
        EXPECT_TRUE (*instance);
        if (*instance)
        {
            EXPECT_TRUE (instance->init());
        }
        return instance;
    }

    // Members are built in declaration order, so the module loads before SetUp runs, and it
    // outlives the factory and descriptor pointers that are taken from it.
    ClapModule module { THIRD_PARTY_CLAP_MODULE };
    TestHost host;
    const clap_plugin_factory_t* factory = nullptr;
    const clap_plugin_descriptor_t* descriptor = nullptr;
};

TEST_F (ThirdPartyPluginTest, FactoryDescribesAndMakesItsPlugin)
{
    EXPECT_TRUE (clap_version_is_compatible (descriptor->clap_version));
    EXPECT_STRNE (descriptor->id, "");
    EXPECT_STREQ (descriptor->name, "ZamComp");
    // An unknown factory id must yield nullptr rather than some other factory.
    EXPECT_EQ (module.pluginEntry()->get_factory ("no.such.factory"), nullptr);

    auto instance = makeInstance();
    ASSERT_TRUE (*instance);
    EXPECT_FALSE (instance->audioPorts (true).empty());
    EXPECT_FALSE (instance->audioPorts (false).empty());
}

TEST_F (ThirdPartyPluginTest, ParametersReadWriteAndTextRoundTrip)
{
    auto instance = makeInstance();
    const auto infos = instance->parameters();
    ASSERT_FALSE (infos.empty());

    // Every parameter has a name and its current value reads as text within its range.
    for (const auto& info : infos)
    {
        EXPECT_STRNE (info.name, "");
        const auto value = instance->value (info.id);
        ASSERT_TRUE (value.has_value()) << info.name;
        EXPECT_GE (*value, info.min_value);
        EXPECT_LE (*value, info.max_value);
        EXPECT_TRUE (instance->valueToText (info.id, *value).has_value()) << info.name;
    }

    // A flushed value change is what the plug-in reports afterwards.
    const auto& target = infos.front();
    // Three quarters of the way through the range: a range of -20 to 20 gives 10, and a range of 0
    // to 1 gives 0.75.
    const auto wanted = target.min_value + (target.max_value - target.min_value) * 0.75;
    InputEvents in;
    in.addParameterValue (0, target.id, wanted, target.cookie);
    // Flush delivers the event to the plug-in without processing any audio, and here no output
    // event list is given.
    instance->flush (&in, nullptr);
    ASSERT_TRUE (instance->value (target.id).has_value());
    // The tolerance is 0.1% of the range, for example 0.04 for a range of 40.
    EXPECT_NEAR (*instance->value (target.id), wanted, 1e-3 * (target.max_value - target.min_value));
}

TEST_F (ThirdPartyPluginTest, ProcessesAudioAndTakesParameterEvents)
{
    // ZamComp: mono in and out plus a mono sidechain; "Makeup" is a gain in dB.
    auto instance = makeInstance();
    std::vector<std::uint32_t> inChannels, outChannels;
    for (const auto& port : instance->audioPorts (true))
        inChannels.push_back (port.channel_count);
    for (const auto& port : instance->audioPorts (false))
        outChannels.push_back (port.channel_count);

    const auto makeup = instance->parameterNamed ("Makeup");
    ASSERT_TRUE (makeup.has_value());

    // The block size of 256 frames used below stays within the maximum given here.
    ASSERT_TRUE (instance->activate (48000.0, 1, 256));
    ASSERT_TRUE (instance->startProcessing());

    // Buffers follow each port's channel count, but only channel 0 of port 0 is filled and read.
    ProcessAudio audio (inChannels, outChannels, 256);
    const auto runBlock = [&] (const InputEvents* events)
    {
        for (int i = 0; i < 256; ++i)
            audio.input (0, 0)[i] = 0.05f * std::sin (0.05f * static_cast<float> (i));

        OutputEvents out;
        auto process = audio.makeProcess (256, events, &out);
        // Output events are collected only so the process call has somewhere to put them; they are
        // then discarded.
        EXPECT_NE (instance->process (process), CLAP_PROCESS_ERROR);

        float energy = 0.0f;
        for (int i = 0; i < 256; ++i)
        {
            EXPECT_TRUE (std::isfinite (audio.output (0, 0)[i]));
            energy += audio.output (0, 0)[i] * audio.output (0, 0)[i];
        }
        return energy;
    };

    // The warm-up blocks let the compressor's state settle before the baseline energy is measured.
    for (int i = 0; i < 8; ++i)
        runBlock (nullptr);
    const auto before = runBlock (nullptr);
    EXPECT_GT (before, 0.0f);

    InputEvents events;
    events.addParameterValue (0, makeup->id, makeup->max_value, makeup->cookie);
    // The event sits at sample 0 of a single block; the eight blocks after it give the gain change
    // time to settle.
    runBlock (&events);
    for (int i = 0; i < 8; ++i)
        runBlock (nullptr);

    // Reading the value back shows that the event was taken, independent of the audio check.
    EXPECT_NEAR (*instance->value (makeup->id), makeup->max_value, 1e-6);
    EXPECT_GT (runBlock (nullptr), before * 10.0f);  // 30 dB more make-up gain
}
}  // namespace
