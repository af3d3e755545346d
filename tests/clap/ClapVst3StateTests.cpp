// VESK.clap and VESK.vst3 side by side, each loaded the way its hosts load it: for the same
// settings the CLAP state is byte for byte the state the VST3 module hands its host (which
// appends JUCE's own private data behind it), and each module restores the other's state.

#include "ClapTestHost.h"
#include "host/JuceVst3Host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

namespace
{
using namespace vesk::test;

// The VST3 component's own state inside the hosted instance's state.
std::vector<std::uint8_t> componentState (juce::AudioPluginInstance& instance)
{
    juce::MemoryBlock whole;
    instance.getStateInformation (whole);
    const auto xml = juce::AudioProcessor::getXmlFromBinary (whole.getData(), static_cast<int> (whole.getSize()));
    if (xml == nullptr || xml->getChildByName ("IComponent") == nullptr)
        return {};

    juce::MemoryBlock component;
    component.fromBase64Encoding (xml->getChildByName ("IComponent")->getAllSubText());
    const auto* data = static_cast<const std::uint8_t*> (component.getData());
    return { data, data + component.getSize() };
}

void setComponentState (juce::AudioPluginInstance& instance, const std::vector<std::uint8_t>& bytes)
{
    juce::XmlElement state ("VST3PluginState");
    state.createNewChildElement ("IComponent")
        ->addTextElement (juce::MemoryBlock (bytes.data(), bytes.size()).toBase64Encoding());
    juce::MemoryBlock whole;
    juce::AudioProcessor::copyXmlToBinary (state, whole);
    instance.setStateInformation (whole.getData(), static_cast<int> (whole.getSize()));
}

bool startsWith (const std::vector<std::uint8_t>& bytes, const std::vector<std::uint8_t>& prefix)
{
    return bytes.size() >= prefix.size() && std::equal (prefix.begin(), prefix.end(), bytes.begin());
}

TEST (ClapAndVst3Modules, SameSettingsGiveTheSameStateBytesBothWays)
{
    juce::VST3PluginFormat format;
    juce::String error;
    auto vst3 = loadVeskVst3 (format, error);
    ASSERT_NE (vst3, nullptr) << error;

    ClapModule module (VESK_CLAP_MODULE);
    ASSERT_TRUE (module.isLoaded()) << module.error();
    TestHost host;
    PluginInstance clap (module.factory()->create_plugin (module.factory(), host.get(), "com.toladsp.vesk"));
    ASSERT_TRUE (clap.init());

    const auto infos = clap.parameters();
    const auto& vst3Params = vst3->getParameters();
    ASSERT_EQ (infos.size(), 18u);
    ASSERT_GE (vst3Params.size(), 18);
    for (int i = 0; i < 18; ++i)
        ASSERT_EQ (vst3Params[i]->getName (100), juce::String (infos[static_cast<std::size_t> (i)].name));

    // The same normalised setting for every parameter, through each module's host interface.
    const float settings[] = { 0.8f, 0.2f, 0.1f, 0.9f, 1.0f, 0.5f, 0.3f, 0.6f,  0.45f,
                               0.0f, 0.0f, 1.0f, 0.7f, 1.0f, 1.0f, 1.0f, 0.35f, 0.0f };
    InputEvents events;
    for (std::size_t i = 0; i < infos.size(); ++i)
    {
        const auto stepped = (infos[i].flags & CLAP_PARAM_IS_STEPPED) != 0;
        events.addParameterValue (0, infos[i].id, stepped ? settings[i] * infos[i].max_value : settings[i]);
        vst3Params[static_cast<int> (i)]->setValue (settings[i]);
    }
    clap.flush (&events, nullptr);

    const auto clapBytes = clap.saveState();
    ASSERT_TRUE (clapBytes.has_value());
    const auto vst3Bytes = componentState (*vst3);
    EXPECT_TRUE (startsWith (vst3Bytes, *clapBytes)) << "CLAP " << clapBytes->size() << " bytes, VST3 " << vst3Bytes.size();

    // Each module restores what the other saved.
    PluginInstance fresh (module.factory()->create_plugin (module.factory(), host.get(), "com.toladsp.vesk"));
    ASSERT_TRUE (fresh.init());
    ASSERT_TRUE (fresh.loadState (vst3Bytes));
    EXPECT_EQ (fresh.saveState(), clapBytes);

    auto otherVst3 = loadVeskVst3 (format, error);
    ASSERT_NE (otherVst3, nullptr) << error;
    setComponentState (*otherVst3, *clapBytes);
    EXPECT_TRUE (startsWith (componentState (*otherVst3), *clapBytes));
    for (int i = 0; i < 18; ++i)
        EXPECT_NEAR (otherVst3->getParameters()[i]->getValue(), settings[i], 1e-6) << infos[static_cast<std::size_t> (i)].name;
}
}  // namespace
