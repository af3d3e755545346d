// The keys in the VST3 module's window, hosted by JUCE's VST3 hosting: a host window with a
// widget of its own above the plug-in's view, and real clicks and typing through the X server.
// A click on the host's widget gives the host's window the keyboard, as Ardour does for its
// own controls.

#include "support/EditorScenes.h"
#include "support/WindowManagerAtoms.h"
#include "support/XTestInput.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
using vesk::test::ScreenPoint;
namespace spots = vesk::test::spots;

void runMessages (int milliseconds) { juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds); }

std::unique_ptr<juce::AudioPluginInstance> loadVesk (juce::VST3PluginFormat& format)
{
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, VESK_VST3_BUNDLE);
    if (types.size() != 1)
        return {};

    juce::String error;
    return format.createInstanceFromDescription (*types[0], 48000.0, 512, error);
}

/** The plug-in's own state inside what the VST3 host stores. */
std::unique_ptr<juce::XmlElement> pluginState (juce::AudioPluginInstance& instance)
{
    juce::MemoryBlock saved;
    instance.getStateInformation (saved);
    const auto host = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());
    juce::MemoryBlock plugin;
    if (host == nullptr || host->getChildByName ("IComponent") == nullptr
        || ! plugin.fromBase64Encoding (host->getChildByName ("IComponent")->getAllSubText()))
        return {};

    return juce::AudioProcessor::getXmlFromBinary (plugin.getData(), (int) plugin.getSize());
}

/** A host's window: a strip of the host's own (it takes the keyboard when clicked) above the
    plug-in's editor. */
struct HostWindow : juce::Component
{
    struct Strip : juce::Component
    {
        Strip() { setWantsKeyboardFocus (true); }
        void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::darkgrey); }
    };

    explicit HostWindow (juce::AudioProcessorEditor& editorToHold) : editor (editorToHold)
    {
        setOpaque (true);
        addAndMakeVisible (strip);
        addAndMakeVisible (editor);
        setBounds (100, 150, editor.getWidth(), editor.getHeight() + stripHeight);
        addToDesktop (0);
        setVisible (true);
    }

    ~HostWindow() override { removeChildComponent (&editor); }

    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::black); }
    void resized() override
    {
        strip.setBounds (0, 0, getWidth(), stripHeight);
        editor.setTopLeftPosition (0, stripHeight);
    }

    static constexpr int stripHeight = 40;
    juce::AudioProcessorEditor& editor;
    Strip strip;
};

class Vst3Input : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (std::getenv ("DISPLAY") == nullptr || ! vesk::test::ensureWindowManagerAtoms())
            GTEST_SKIP() << "needs an X display";

        home = std::make_unique<vesk::test::PluginHome> (VESK_TEST_SCRATCH_DIR);
        instance = loadVesk (format);
        ASSERT_NE (instance, nullptr);
        instance->prepareToPlay (48000.0, 512);
        editor.reset (instance->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        window = std::make_unique<HostWindow> (*editor);
        runMessages (400);
        ASSERT_TRUE (hand.isValid());
    }

    void TearDown() override
    {
        window.reset();
        runMessages (100);  // JUCE's XEmbedComponent has a call on its way that must run first
        editor.reset();
        if (instance != nullptr)
            instance->releaseResources();
    }

    ScreenPoint origin() const
    {
        const auto p = window->getScreenPosition();
        return { p.x, p.y + HostWindow::stripHeight };
    }

    juce::Point<int> at (ScreenPoint place) const { return { origin().x + place.x, origin().y + place.y }; }

    bool waitUntil (const std::function<bool()>& done)
    {
        return vesk::test::settleUntil ([] { runMessages (5); }, done);
    }

    void click (ScreenPoint place)
    {
        const auto p = at (place);
        hand.click (p.x, p.y);
        runMessages (60);
    }

    void tap (ScreenPoint place)
    {
        const auto p = at (place);
        hand.tap (p.x, p.y);
        runMessages (60);
    }

    void hostWidgetClicked()
    {
        const auto p = window->strip.getScreenBounds().getCentre();
        hand.click (p.x, p.y);
        vesk::test::setInputFocus ((unsigned long) (juce::pointer_sized_uint) window->getPeer()->getNativeHandle());
        runMessages (60);
    }

    juce::String presetName()
    {
        const auto state = pluginState (*instance);
        return state != nullptr ? state->getStringAttribute ("presetName") : juce::String();
    }

    std::unique_ptr<vesk::test::PluginHome> home;  // before the module reads its settings
    juce::VST3PluginFormat format;
    std::unique_ptr<juce::AudioPluginInstance> instance;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    std::unique_ptr<HostWindow> window;
    vesk::test::XTestInput hand { [] { runMessages (5); } };
};
}  // namespace

TEST_F (Vst3Input, SaveAsTypesTheNameAfterTheHostHadTheKeys)
{
    const auto file = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
                          .getChildFile ("Tola DSP/VESK/Presets/From The Host.vesk");

    ASSERT_TRUE (vesk::test::waitForPanel (origin(), [] { runMessages (5); }));
    const auto clear = vesk::test::panelMarginBrightness (origin());
    click (spots::panel);
    hostWidgetClicked();
    tap (spots::saveAsKey);
    ASSERT_TRUE (waitUntil ([&] { return vesk::test::panelMarginIsDimmed (origin(), clear); })) << "no plate";
    hand.key ("a", "ctrl");
    hand.type ("From The Host");
    hand.key ("Return");

    EXPECT_TRUE (waitUntil ([&] { return file.existsAsFile(); }));
    EXPECT_EQ (presetName(), "From The Host");
}

TEST_F (Vst3Input, BrowserSearchThenDownAndReturnLoads)
{
    ASSERT_TRUE (vesk::test::nameBoxOpensTheList (hand, origin(), [] { runMessages (5); }));
    hostWidgetClicked();
    tap (spots::listSearch);
    hand.type ("snare top");  // "Snare Top Crack" and "Drum Bus Snap Top": the first is selected
    hand.key ("Down");
    hand.key ("Return");

    EXPECT_TRUE (waitUntil ([&] { return presetName() == "Drum Bus Snap Top"; })) << presetName();
}
