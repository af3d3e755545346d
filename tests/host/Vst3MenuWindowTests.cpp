// The editor's menus in the VST3 module's window, as JUCE's VST3 hosting shows it, under real
// pointer input: the host sees only the screen.

#include "support/ModuleWindowMenus.h"
#include "support/WindowManagerAtoms.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

namespace
{
/** A host window on the desktop holding the plug-in's editor at a known place. */
struct HostWindow : juce::Component
{
    explicit HostWindow (juce::AudioProcessorEditor& editorToHold) : editor (editorToHold)
    {
        setOpaque (true);
        addAndMakeVisible (editor);
        setBounds (40, 40, editor.getWidth(), editor.getHeight());
        addToDesktop (0);
        setVisible (true);
    }

    ~HostWindow() override { removeChildComponent (&editor); }

    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::black); }
    void childBoundsChanged (juce::Component*) override { setSize (editor.getWidth(), editor.getHeight()); }

    juce::AudioProcessorEditor& editor;
};

void runFor (int milliseconds) { juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds); }
}  // namespace

TEST (Vst3MenuWindow, TipsSubmenuClicksSizeAndRepaintInTheModulesWindow)
{
    ASSERT_TRUE (vesk::test::ensureWindowManagerAtoms());
    ASSERT_TRUE (vesk::test::useHomeForMenuChecks (VESK_MODULE_MENUS_HOME));

    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, juce::File (VESK_VST3_BUNDLE).getFullPathName());
    ASSERT_EQ (types.size(), 1);
    juce::String error;
    auto instance = format.createInstanceFromDescription (*types[0], 48000.0, 512, error);
    ASSERT_NE (instance, nullptr) << error;

    std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    {
        HostWindow window (*editor);
        runFor (400);
        ASSERT_EQ (editor->getWidth(), 1000);

        vesk::test::XTestInput input ([] { runFor (5); });
        ASSERT_TRUE (input.isValid());
        const auto origin = editor->getScreenPosition();
        vesk::test::checkMenusInModuleWindow (input, { origin.x, origin.y, runFor, [&] { return editor->getWidth(); } });
    }
    runFor (100);  // what the host lets run between taking the editor out and deleting it
    editor.reset();
}
