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

/** VESK's VST3 editor in a window of JUCE's VST3 hosting, as a host opens it. */
struct HostedEditor
{
    HostedEditor()
    {
        instance = loadVeskVst3 (format);
        if (instance == nullptr)
            return;
        editor.reset (instance->createEditorIfNeeded());
        if (editor == nullptr)
            return;
        window = std::make_unique<HostEditorWindow> (*editor, HostEditorWindow::Place { { 100, 150 }, 0, 0 });
        runHostMessages (300);
    }

    ~HostedEditor()
    {
        window.reset();
        runHostMessages (100);  // JUCE's XEmbedComponent has a call on its way that must run first
        editor.reset();
        runHostMessages (50);
    }

    bool isOpen() const { return window != nullptr; }

    ModuleInHost module() const
    {
        const auto p = editor->getScreenPosition();
        return { { p.x, p.y },
                 [] { runHostMessages (5); },
                 [this]
                 {
                     const auto state = pluginStateOf (*instance);
                     return state != nullptr ? state->getStringAttribute ("presetName").toStdString() : std::string();
                 } };
    }

    juce::VST3PluginFormat format;
    std::unique_ptr<juce::AudioPluginInstance> instance;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    std::unique_ptr<HostEditorWindow> window;
};

class Vst3Dialogs : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (! ensureWindowManagerAtoms() || ! input.isValid())
            GTEST_SKIP() << "needs an X display with XTest";
    }

    XTestInput input { [] { runHostMessages (5); } };
};

class Vst3KeysAfter : public ::testing::WithParamInterface<KeysAfter>, public Vst3Dialogs
{
};
}  // namespace

TEST_P (Vst3KeysAfter, KeysGoBackWhereTheyWere)
{
    PluginHome home (VESK_TEST_SCRATCH_DIR);
    HostedEditor hosted;
    ASSERT_TRUE (hosted.isOpen());

    EXPECT_EQ (playKeysAfter (input, home, hosted.module(), GetParam()), "");
}

TEST_F (Vst3Dialogs, QuestionsOpenOverTheList)
{
    PluginHome home (VESK_TEST_SCRATCH_DIR);
    HostedEditor hosted;
    ASSERT_TRUE (hosted.isOpen());

    EXPECT_EQ (questionsOpenOverTheList (input, hosted.module(), 10), "");
}

INSTANTIATE_TEST_SUITE_P (Scenes, Vst3KeysAfter, ::testing::ValuesIn (allKeysAfterScenes),
                          [] (const auto& testCase) { return std::string (nameOf (testCase.param)); });
