// The editor's menus in the VST3 module's window, as JUCE's VST3 hosting shows it, under real
// pointer input: the host sees only the screen.

#include "host/JuceVst3Host.h"
#include "support/ModuleWindowMenus.h"
#include "support/WindowManagerAtoms.h"

#include <gtest/gtest.h>

namespace
{
using namespace vesk::test;

/** VESK's editor in a host window at a chosen place: managed by the window manager, or an
    override-redirect window that stays exactly where it is put (off the screen's edge too). */
class Vst3MenuWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (ensureWindowManagerAtoms());
        ASSERT_TRUE (useHomeForMenuChecks (VESK_MODULE_MENUS_HOME));
        juce::String error;
        instance = loadVeskVst3 (format, error);
        ASSERT_NE (instance, nullptr) << error;
        editor.reset (instance->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        ASSERT_TRUE (input.isValid());
    }

    void TearDown() override
    {
        window.reset();
        runHostMessages (100);
        editor.reset();
    }

    ModuleEditorWindow open (juce::Point<int> at, int desktopStyle)
    {
        window = std::make_unique<HostEditorWindow> (*editor, HostEditorWindow::Place { at, desktopStyle });
        runHostMessages (400);
        return place();
    }

    ModuleEditorWindow place() const
    {
        const auto origin = editor->getScreenPosition();
        return { origin.x, origin.y, runHostMessages, [this] { return editor->getWidth(); } };
    }

    juce::VST3PluginFormat format;
    std::unique_ptr<juce::AudioPluginInstance> instance;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    std::unique_ptr<HostEditorWindow> window;
    XTestInput input { [] { runHostMessages (5); } };
};

TEST_F (Vst3MenuWindowTest, TheBrowsersAndThePlatesMenusAreDrawnAtTheMenuSize)
{
    auto at = open ({ 40, 40 }, 0);
    checkOverlayMenusInModuleWindow (input, at);

    chooseUiSize (input, at, 0, 750);
    at = place();
    at.uiSize = 0.75f;
    checkOverlayMenusInModuleWindow (input, at);
}

// With the window manager (this executable's display has one), as the tip's picture stayed.
TEST_F (Vst3MenuWindowTest, MenuTipsClearWhenTheyGo) { checkMenuTipsClear (input, open ({ 40, 40 }, 0)); }

TEST_F (Vst3MenuWindowTest, MenuTipsStayOnTheScreenAtEveryUiSize)
{
    // MENU's key near the screen's right edge at 100 %, then at 200 %.
    int screenWidth = 0, screenHeight = 0;
    ASSERT_TRUE (screenSize (screenWidth, screenHeight));
    auto at = open ({ screenWidth - 1000, 40 }, juce::ComponentPeer::windowIsTemporary);
    checkMenuTipOnScreen (input, at);

    window->setTopLeftPosition (screenWidth - 2000, 40);
    runHostMessages (200);
    at = place();
    chooseUiSize (input, at, 4, 2000);
    at = place();
    at.uiSize = 2.0f;
    checkMenuTipOnScreen (input, at);
}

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
