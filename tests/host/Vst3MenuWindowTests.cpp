// The editor's menus in the VST3 module's window, as JUCE's VST3 hosting shows it, under real
// pointer input: the host sees only the screen.

#include "host/JuceVst3Host.h"
#include "support/ModuleWindowMenus.h"
#include "support/WindowManagerAtoms.h"

#include <gtest/gtest.h>

namespace
{
using namespace vesk::test;

TEST (Vst3MenuWindow, TipsSubmenuClicksSizeAndRepaintInTheModulesWindow)
{
    ASSERT_TRUE (ensureWindowManagerAtoms());
    ASSERT_TRUE (useHomeForMenuChecks (VESK_MODULE_MENUS_HOME));

    juce::VST3PluginFormat format;
    juce::String error;
    auto instance = loadVeskVst3 (format, error);
    ASSERT_NE (instance, nullptr) << error;

    std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    {
        // At a known place, in a window the window manager manages.
        HostEditorWindow window (*editor, { { 40, 40 }, 0 });
        runHostMessages (400);
        ASSERT_EQ (editor->getWidth(), 1000);

        XTestInput input ([] { runHostMessages (5); });
        ASSERT_TRUE (input.isValid());
        const auto origin = editor->getScreenPosition();
        checkMenusInModuleWindow (input, { origin.x, origin.y, runHostMessages, [&] { return editor->getWidth(); } });
    }
    runHostMessages (100);  // what the host lets run between taking the editor out and deleting it
    editor.reset();
}
}  // namespace
