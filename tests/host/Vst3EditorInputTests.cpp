// The editor through JUCE's VST3 hosting and the real window, each case on an X display of its
// own: what the editor opened goes when the host closes the window, and the start-up quick
// start waits for a window that is on screen.

#include "host/JuceVst3Host.h"
#include "support/EditorScenes.h"
#include "support/WindowManagerAtoms.h"
#include "support/XTestInput.h"

#include <gtest/gtest.h>

namespace
{
using namespace vesk::test;

void settle() { runHostMessages (5); }

/** The editor in a host window, closed the way a host closes it: window first, then, once the
    messages on their way have run, the editor. */
struct OpenEditor
{
    explicit OpenEditor (juce::AudioPluginInstance& instance)
        : editor (instance.createEditorIfNeeded()), window (std::make_unique<HostEditorWindow> (*editor))
    {
        runHostMessages (150);
    }

    ~OpenEditor() { close(); }

    void close()
    {
        window.reset();
        runHostMessages (50);
        editor.reset();
        runHostMessages (50);
    }

    ScreenPoint origin() const
    {
        const auto p = editor->getScreenPosition();
        return { p.x, p.y };
    }

    std::unique_ptr<juce::AudioProcessorEditor> editor;
    std::unique_ptr<HostEditorWindow> window;
};

class Vst3EditorInputTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (! ensureWindowManagerAtoms() || ! input.isValid())
            GTEST_SKIP() << "needs an X display with XTest";
    }

    XTestInput input { [] { settle(); } };
};

class Vst3EditorQuestion : public Vst3EditorInputTest, public ::testing::WithParamInterface<EditorQuestion>
{
};
}  // namespace

// The host closes the window while a question is open: the question goes with it, unanswered,
// and the next editor answers a click at once.
TEST_P (Vst3EditorQuestion, ClosesWithTheEditorAndTheNextEditorAnswers)
{
    PluginHome home (VESK_TEST_SCRATCH_DIR);
    if (GetParam() == EditorQuestion::trash)
        home.blockTrash();

    juce::VST3PluginFormat format;
    auto instance = loadVeskVst3 (format);
    ASSERT_NE (instance, nullptr);

    int editorOnly = 0;
    {
        OpenEditor open (*instance);
        editorOnly = countMappedTopLevelWindowsOfThisProcess();
        openQuestion (input, open.origin(), GetParam(), settle);
        const auto withQuestion = countMappedTopLevelWindowsOfThisProcess();

        open.close();
        ASSERT_EQ (withQuestion, editorOnly + 1) << "the question did not open";
        EXPECT_EQ (countMappedTopLevelWindowsOfThisProcess(), 0);
    }

    OpenEditor reopened (*instance);
    EXPECT_TRUE (nameBoxOpensTheList (input, reopened.origin(), settle));
    EXPECT_EQ (countMappedTopLevelWindowsOfThisProcess(), editorOnly);
    EXPECT_TRUE (juce::File (home.path()).getChildFile (".config/Tola DSP/VESK/Presets/Mine.vesk").existsAsFile());
}

INSTANTIATE_TEST_SUITE_P (Questions, Vst3EditorQuestion,
                          ::testing::Values (EditorQuestion::message, EditorQuestion::remove, EditorQuestion::rename,
                                             EditorQuestion::trash),
                          [] (const auto& testCase) { return std::string (nameOf (testCase.param)); });

// The value box opens with its text selected: the selection lies behind every glyph, at each UI
// size (the host's resize of the editor sets it). At 100 % the caret, put at the selection's
// start, covered the first glyph.
TEST_F (Vst3EditorInputTest, TheValueBoxSelectionCoversItsGlyphsAtEverySize)
{
    PluginHome home (VESK_TEST_SCRATCH_DIR);
    juce::VST3PluginFormat format;
    auto instance = loadVeskVst3 (format);
    ASSERT_NE (instance, nullptr);

    for (const auto scale : { 0.75, 1.0, 1.5, 2.0 })
    {
        SCOPED_TRACE ("UI size " + std::to_string ((int) (scale * 100.0)) + " %");
        OpenEditor open (*instance);
        open.editor->setSize ((int) (1000 * scale), (int) (369 * scale));
        runHostMessages (200);
        const auto shown = open.editor->getWidth() / 1000.0;  // the aspect ratio may round it
        ASSERT_NEAR (shown, scale, 0.01);

        const auto box = openValueBox (input, open.origin(), shown, settle);
        EXPECT_EQ (selectionCoversItsGlyphs (input, box, settle), "");
    }
}

// Edit mode shows a long read-only name from its start, ending in an ellipsis, as the top bar
// and the list do (the text box it was in scrolled to its end).
TEST_F (Vst3EditorInputTest, TheEditPlateShowsTheStartOfALongName)
{
    PluginHome home (VESK_TEST_SCRATCH_DIR);
    home.addPreset (longPresetName);
    juce::VST3PluginFormat format;
    auto instance = loadVeskVst3 (format);
    ASSERT_NE (instance, nullptr);

    OpenEditor open (*instance);
    openEditPlate (input, open.origin(), "Zebra", settle);
    EXPECT_EQ (longNameShowsItsStart (plateNameField (open.origin())), "");
}

// A key in the Save-as plate's NAME field redraws the field, not the whole plate with its
// blurred backdrop (which made each character appear 60 to 190 ms after its key).
TEST_F (Vst3EditorInputTest, TypingInThePlateRepaintsOnlyTheField)
{
    PluginHome home (VESK_TEST_SCRATCH_DIR);
    juce::VST3PluginFormat format;
    auto instance = loadVeskVst3 (format);
    ASSERT_NE (instance, nullptr);

    OpenEditor open (*instance);
    EXPECT_EQ (typingRepaintsOnlyTheNameField (input, open.origin(), settle), "");
}

// A host may make an editor only to learn that there is one (Ardour does, when it loads a
// session) and delete it unseen: the quick start of the first opening waits for an editor
// that is on screen.
TEST_F (Vst3EditorInputTest, StartUpQuickStartWaitsForAnEditorOnScreen)
{
    PluginHome home (VESK_TEST_SCRATCH_DIR, false);
    juce::VST3PluginFormat format;
    auto instance = loadVeskVst3 (format);
    ASSERT_NE (instance, nullptr);

    {
        std::unique_ptr<juce::AudioProcessorEditor> probe (instance->createEditorIfNeeded());
        ASSERT_NE (probe, nullptr);
        runHostMessages (300);
    }
    runHostMessages (100);
    EXPECT_EQ (home.settingsText().find ("quickStartShown"), std::string::npos) << "written for an editor never shown";

    OpenEditor open (*instance);
    EXPECT_TRUE (settleUntil (
        settle, [&] { return home.settingsText().find ("<VALUE name=\"quickStartShown\" val=\"1\"/>") != std::string::npos; }));

    // It is on screen: a click beside its glass closes it and the panel brightens.
    ASSERT_TRUE (waitForPanel (open.origin(), settle));
    const auto dimmed = panelMarginBrightness (open.origin());
    input.click (open.origin().x + 40, open.origin().y + 200);
    EXPECT_TRUE (settleUntil (settle, [&] { return panelMarginBrightness (open.origin()) > dimmed / 0.8; }))
        << "the quick start's glass was not over the panel";
}
