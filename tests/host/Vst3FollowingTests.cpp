// Through JUCE's VST3 hosting and the real window: what follows a quick-start tile's double
// click reaches what lies there; a preset put back from the trash is listed in the open list; a
// hidden preset's tile keeps its settings line. Built twice: on a bare display and under a
// window manager (the host's window then a managed one).

#include "host/JuceVst3Host.h"
#include "support/EditorScenes.h"
#include "support/WindowManagerAtoms.h"
#include "support/XTestInput.h"

#include <gtest/gtest.h>

namespace
{
using namespace vesk::test;

void settle() { runHostMessages (5); }

/** VESK in a host window; the plug-in's home comes first, as HOME must be set before loading. */
class Vst3Following : public ::testing::Test
{
protected:
    explicit Vst3Following (bool quickStartShown = true) : home (VESK_TEST_SCRATCH_DIR, quickStartShown) {}

    void SetUp() override
    {
        if (! ensureWindowManagerAtoms() || ! input.isValid())
            GTEST_SKIP() << "needs an X display with XTest";
    }

    void TearDown() override
    {
        window.reset();
        runHostMessages (50);
        editor.reset();
        runHostMessages (50);
    }

    /** Opens the editor; its top-left on the screen. */
    ScreenPoint open()
    {
        instance = loadVeskVst3 (format);
        if (instance == nullptr)
            return {};
        editor.reset (instance->createEditorIfNeeded());
        window = windowManagerRunning() ? std::make_unique<HostEditorWindow> (*editor, HostEditorWindow::Place { { 40, 40 }, 0 })
                                        : std::make_unique<HostEditorWindow> (*editor);
        // A window manager may frame and move the window a while after it is mapped: the
        // position counts once it has held still and the editor is drawn there.
        runHostMessages (150);
        auto p = editor->getScreenPosition();
        for (int i = 0; i < 50; ++i)
        {
            runHostMessages (100);
            if (editor->getScreenPosition() == p && panelMarginBrightness ({ p.x, p.y }) >= 15.0)
                break;
            p = editor->getScreenPosition();
        }
        return { p.x, p.y };
    }

    // A VST3 host sees numeric parameter IDs; it finds parameters by their names.
    juce::AudioProcessorParameter& parameterNamed (const std::string& name)
    {
        for (auto* p : instance->getParameters())
            if (p->getName (100) == juce::String (name))
                return *p;
        throw std::runtime_error ("no parameter " + name);
    }

    PluginHome home;
    juce::VST3PluginFormat format;
    std::unique_ptr<juce::AudioPluginInstance> instance;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    std::unique_ptr<HostEditorWindow> window;
    XTestInput input { [] { settle(); } };
};

class Vst3AfterTileDoubleClick : public Vst3Following, public ::testing::WithParamInterface<AfterTileDoubleClick>
{
protected:
    Vst3AfterTileDoubleClick() : Vst3Following (false) {}  // the quick start opens with the editor
};
}  // namespace

TEST_P (Vst3AfterTileDoubleClick, ReachesWhatLiesThere)
{
    const auto origin = open();
    ASSERT_NE (editor, nullptr);
    const ParameterReader parameters { [&] (const std::string& name) { return (double) parameterNamed (name).getValue(); },
                                       [&] (const std::string& name)
                                       { return (double) parameterNamed (name).getDefaultValue(); } };
    EXPECT_EQ (playAfterTileDoubleClick (input, origin, GetParam(), settle, parameters), "");
}

INSTANTIATE_TEST_SUITE_P (Then, Vst3AfterTileDoubleClick,
                          ::testing::Values (AfterTileDoubleClick::knobElsewhere, AfterTileDoubleClick::sameSpotLater,
                                             AfterTileDoubleClick::tileOfReopenedQuickStart),
                          [] (const auto& testCase) { return std::string (nameOf (testCase.param)); });

TEST_F (Vst3Following, APresetPutBackFromTheTrashIsListedInTheOpenList)
{
    home.putPresetInTrash ("Returning");
    const auto origin = open();
    ASSERT_NE (editor, nullptr);
    EXPECT_TRUE (anArrivingPresetIsListed (
        input, origin, "Returning", [&] { ASSERT_TRUE (home.restorePresetFromTrash ("Returning")); }, settle));
}

TEST_F (Vst3Following, AHiddenPresetsQuickStartTileKeepsItsSettingsLine)
{
    const auto origin = open();
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (hidingKeepsTheTileLine (input, origin, settle), "");
    EXPECT_NE (home.settingsText().find ("Kick In Punch"), std::string::npos) << "not hidden";
}
