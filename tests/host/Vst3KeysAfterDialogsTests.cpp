// The keys after the editor's menus, questions, messages and file chooser close, in the VST3
// module's window hosted by JUCE's VST3 hosting (a window the window manager manages, when one
// runs): real clicks and typing through the X server, each case on a display of its own. The
// same scenes play in the CLAP module's window (tests/clap).

#include "host/JuceVst3Host.h"
#include "support/KeysAfterDialogs.h"
#include "support/WindowManagerAtoms.h"

#include <gtest/gtest.h>

namespace
{
using namespace vesk::test;

class Vst3KeysAfter : public ::testing::TestWithParam<KeysAfter>
{
protected:
    void SetUp() override
    {
        if (! ensureWindowManagerAtoms() || ! input.isValid())
            GTEST_SKIP() << "needs an X display with XTest";
    }

    XTestInput input { [] { runHostMessages (5); } };
};
}  // namespace

TEST_P (Vst3KeysAfter, KeysGoBackWhereTheyWere)
{
    PluginHome home (VESK_TEST_SCRATCH_DIR);
    juce::VST3PluginFormat format;
    auto instance = loadVeskVst3 (format);
    ASSERT_NE (instance, nullptr);

    std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    auto window = std::make_unique<HostEditorWindow> (*editor, HostEditorWindow::Place { { 100, 150 }, 0, 0 });
    runHostMessages (300);

    const auto p = editor->getScreenPosition();
    const ModuleInHost module { { p.x, p.y },
                                [] { runHostMessages (5); },
                                [&instance]
                                {
                                    const auto state = pluginStateOf (*instance);
                                    return state != nullptr ? state->getStringAttribute ("presetName").toStdString()
                                                            : std::string();
                                } };

    EXPECT_EQ (playKeysAfter (input, home, module, GetParam()), "");

    window.reset();
    runHostMessages (100);  // JUCE's XEmbedComponent has a call on its way that must run first
    editor.reset();
    runHostMessages (50);
}

INSTANTIATE_TEST_SUITE_P (Scenes, Vst3KeysAfter, ::testing::ValuesIn (allKeysAfterScenes),
                          [] (const auto& testCase) { return std::string (nameOf (testCase.param)); });
