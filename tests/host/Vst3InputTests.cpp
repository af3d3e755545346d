// The keys in the VST3 module's window, hosted by JUCE's VST3 hosting: a host window with a
// widget of its own above the plug-in's view, and real clicks and typing through the X server.
// A click on the host's widget gives the host's window the keyboard, as Ardour does for its
// own controls.

#include "host/JuceVst3Host.h"
#include "support/EditorScenes.h"
#include "support/WindowManagerAtoms.h"
#include "support/XTestInput.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>

namespace
{
using namespace vesk::test;

/** A host's window: a strip of the host's own (it takes the keyboard when clicked) above the
    plug-in's editor, in an ordinary top-level window. */
const HostEditorWindow::Place withHostStrip { { 100, 150 }, 0, 40 };

class Vst3Input : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (std::getenv ("DISPLAY") == nullptr || ! ensureWindowManagerAtoms())
            GTEST_SKIP() << "needs an X display";

        home = std::make_unique<PluginHome> (VESK_TEST_SCRATCH_DIR);
        instance = loadVeskVst3 (format);
        ASSERT_NE (instance, nullptr);
        instance->prepareToPlay (48000.0, 512);
        editor.reset (instance->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        window = std::make_unique<HostEditorWindow> (*editor, withHostStrip);
        runHostMessages (400);
        ASSERT_TRUE (hand.isValid());
    }

    void TearDown() override
    {
        window.reset();
        runHostMessages (100);  // JUCE's XEmbedComponent has a call on its way that must run first
        editor.reset();
        if (instance != nullptr)
            instance->releaseResources();
    }

    ScreenPoint origin() const
    {
        const auto p = window->getScreenPosition();
        return { p.x, p.y + withHostStrip.hostStripHeight };
    }

    juce::Point<int> at (ScreenPoint place) const { return { origin().x + place.x, origin().y + place.y }; }

    bool waitUntil (const std::function<bool()>& done)
    {
        return settleUntil ([] { runHostMessages (5); }, done);
    }

    void click (ScreenPoint place)
    {
        const auto p = at (place);
        hand.click (p.x, p.y);
        runHostMessages (60);
    }

    void tap (ScreenPoint place)
    {
        const auto p = at (place);
        hand.tap (p.x, p.y);
        runHostMessages (60);
    }

    void hostWidgetClicked()
    {
        const auto p = window->hostStrip().getScreenBounds().getCentre();
        hand.click (p.x, p.y);
        setInputFocus ((unsigned long) (juce::pointer_sized_uint) window->getPeer()->getNativeHandle());
        runHostMessages (60);
    }

    juce::String presetName()
    {
        const auto state = pluginStateOf (*instance);
        return state != nullptr ? state->getStringAttribute ("presetName") : juce::String();
    }

    std::unique_ptr<PluginHome> home;  // before the module reads its settings
    juce::VST3PluginFormat format;
    std::unique_ptr<juce::AudioPluginInstance> instance;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    std::unique_ptr<HostEditorWindow> window;
    XTestInput hand { [] { runHostMessages (5); } };
};
}  // namespace

TEST_F (Vst3Input, SaveAsTypesTheNameAfterTheHostHadTheKeys)
{
    const auto file = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
                          .getChildFile ("Tola DSP/VESK/Presets/From The Host.vesk");

    ASSERT_TRUE (waitForPanel (origin(), [] { runHostMessages (5); }));
    const auto clear = panelMarginBrightness (origin());
    click (spots::panel);
    hostWidgetClicked();
    tap (spots::saveAsKey);
    ASSERT_TRUE (waitUntil ([&] { return panelMarginIsDimmed (origin(), clear); })) << "no plate";
    hand.key ("a", "ctrl");
    hand.type ("From The Host");
    hand.key ("Return");

    EXPECT_TRUE (waitUntil ([&] { return file.existsAsFile(); }));
    EXPECT_EQ (presetName(), "From The Host");
}

TEST_F (Vst3Input, BrowserSearchThenDownAndReturnLoads)
{
    ASSERT_TRUE (nameBoxOpensTheList (hand, origin(), [] { runHostMessages (5); }));
    hostWidgetClicked();
    tap (spots::listSearch);
    hand.type ("snare top");  // "Snare Top Crack", then "Drum Bus Snap Top": Down selects the first
    hand.key ("Down");
    hand.key ("Return");

    EXPECT_TRUE (waitUntil ([&] { return presetName() == "Snare Top Crack"; })) << presetName();
}

TEST_F (Vst3Input, BrowserSearchIgnoresCaseInOtherScriptsWithoutALocale)
{
    ::setlocale (LC_ALL, "C");                          // as a host that sets none
    home->addPreset ("\xd0\x91\xd0\xb0\xd1\x81 Soft");  // "Бас Soft"

    ASSERT_TRUE (vesk::test::nameBoxOpensTheList (hand, origin(), [] { runHostMessages (5); }));
    hostWidgetClicked();
    tap (spots::listSearch);
    hand.type ("\xd0\xb1\xd0\xb0\xd1\x81");  // "бас"
    hand.key ("Return");

    EXPECT_TRUE (waitUntil ([&] { return presetName() == juce::String::fromUTF8 ("\xd0\x91\xd0\xb0\xd1\x81 Soft"); }))
        << presetName();
}
