// A double click on a quick-start tile loads its preset and closes the panel; what follows it
// reaches what lies there, through JUCE's VST3 hosting and the real window. Built twice: on a
// bare display and under a window manager (the host's window then a managed one).

#include "host/JuceVst3Host.h"
#include "support/EditorScenes.h"
#include "support/WindowManagerAtoms.h"
#include "support/XTestInput.h"

#include <gtest/gtest.h>

namespace
{
using namespace vesk::test;

void settle() { runHostMessages (5); }

class Vst3AfterTileDoubleClick : public ::testing::TestWithParam<AfterTileDoubleClick>
{
protected:
    void SetUp() override
    {
        if (! ensureWindowManagerAtoms() || ! input.isValid())
            GTEST_SKIP() << "needs an X display with XTest";
    }

    XTestInput input { [] { settle(); } };
};

// A VST3 host sees numeric parameter IDs; it finds parameters by their names.
juce::AudioProcessorParameter& parameterNamed (juce::AudioPluginInstance& instance, const std::string& name)
{
    for (auto* p : instance.getParameters())
        if (p->getName (100) == juce::String (name))
            return *p;
    throw std::runtime_error ("no parameter " + name);
}
}  // namespace

TEST_P (Vst3AfterTileDoubleClick, ReachesWhatLiesThere)
{
    PluginHome home (VESK_TEST_SCRATCH_DIR, false);  // the quick start opens with the editor
    juce::VST3PluginFormat format;
    auto instance = loadVeskVst3 (format);
    ASSERT_NE (instance, nullptr);

    std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    auto window = windowManagerRunning() ? std::make_unique<HostEditorWindow> (*editor, HostEditorWindow::Place { { 40, 40 }, 0 })
                                         : std::make_unique<HostEditorWindow> (*editor);
    runHostMessages (150);

    const auto p = editor->getScreenPosition();
    const ParameterReader parameters { [&] (const std::string& name) { return (double) parameterNamed (*instance, name).getValue(); },
                                       [&] (const std::string& name)
                                       { return (double) parameterNamed (*instance, name).getDefaultValue(); } };
    EXPECT_EQ (playAfterTileDoubleClick (input, { p.x, p.y }, GetParam(), settle, parameters), "");

    window.reset();
    runHostMessages (50);
    editor.reset();
    runHostMessages (50);
}

INSTANTIATE_TEST_SUITE_P (Then, Vst3AfterTileDoubleClick,
                          ::testing::Values (AfterTileDoubleClick::knobElsewhere, AfterTileDoubleClick::sameSpotLater,
                                             AfterTileDoubleClick::tileOfReopenedQuickStart),
                          [] (const auto& testCase) { return std::string (nameOf (testCase.param)); });
