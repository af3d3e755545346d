// The host closes the editor's window while one of its menus is open, through JUCE's VST3
// hosting and real clicks: afterwards nothing of ours is left on the screen, no assertion has
// fired (in the module's own JUCE either: CTest fails a test whose output reports one), and
// the next editor answers its first click. Each case runs on an X display of its own.

#include "host/JuceVst3Host.h"

#include "support/EditorMenuClicks.h"
#include "support/WindowManagerAtoms.h"
#include "support/X11Window.h"
#include "support/XTestInput.h"

#include <gtest/gtest.h>

namespace
{
using namespace vesk::test;

/** The editor's pixels on the screen. */
std::vector<std::uint32_t> captureEditor (juce::Point<int> at)
{
    int w = 0, h = 0;
    return captureScreenArea (at.x, at.y, 1000, 369, w, h);
}

/** An editor in a host window, closed the way a host closes it: the window first, then the
    editor, with the host's messages running between. */
struct OpenEditor
{
    OpenEditor (juce::AudioPluginInstance& instance, juce::Point<int> at)
        : editor (instance.createEditorIfNeeded()), position (at)
    {
        if (editor != nullptr)
            window = std::make_unique<HostEditorWindow> (*editor, HostEditorWindow::Place { at });
        runHostMessages (300);
    }

    ~OpenEditor() { close(); }

    void close()
    {
        window.reset();
        runHostMessages (100);  // JUCE's own embedding posts a call that must run first
        editor.reset();
        runHostMessages (100);
    }

    void click (XTestInput& input, EditorClick c) const { clickInEditor (input, position.x, position.y, c); }

    std::unique_ptr<juce::AudioProcessorEditor> editor;
    std::unique_ptr<HostEditorWindow> window;
    juce::Point<int> position;
};

class Vst3EditorMenus : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (! ensureWindowManagerAtoms())
            GTEST_SKIP() << "needs an X display (scripts/test.sh provides one)";

        first = loadVeskVst3 (format);
        ASSERT_NE (first, nullptr);
        ASSERT_TRUE (input.isValid());
    }

    juce::VST3PluginFormat format;
    std::unique_ptr<juce::AudioPluginInstance> first;
    XTestInput input { [] { runHostMessages (30); } };
};

TEST_F (Vst3EditorMenus, TheHostClosesTheWindowWhileAMenuIsOpen)
{
    HostAudioThread audio (*first);

    for (const auto& menu : editorMenus())
    {
        SCOPED_TRACE (menu.name);

        {
            OpenEditor open (*first, { 0, 0 });
            ASSERT_NE (open.editor, nullptr);

            for (std::size_t i = 0; i + 1 < menu.clicks.size(); ++i)
                open.click (input, menu.clicks[i]);

            const auto windowsBefore = countMappedTopLevelWindowsOfThisProcess();
            const auto screenBefore = captureEditor (open.position);
            open.click (input, menu.clicks.back());
            runHostMessages (200);

            if (menu.ownWindow)
                ASSERT_EQ (countMappedTopLevelWindowsOfThisProcess(), windowsBefore + 1) << "the menu did not open";
            else
                ASSERT_GT (changedShare (screenBefore, captureEditor (open.position)), 0.01) << "the menu did not open";
        }

        // Nothing of ours is left on the screen.
        EXPECT_EQ (countMappedTopLevelWindowsOfThisProcess(), 0);

        // The next editor answers its first click: the name box opens the preset browser.
        OpenEditor again (*first, { 0, 0 });
        ASSERT_NE (again.editor, nullptr);
        const auto closed = captureEditor (again.position);
        again.click (input, { editorPoints::nameBox });
        runHostMessages (200);
        EXPECT_GT (changedShare (closed, captureEditor (again.position)), 0.3) << "the click on the name box did nothing";
    }
}

// JUCE's VST3 wrapper closes every open menu of the module when any of its editors goes (its
// content wrapper calls PopupMenu::dismissAllActiveMenus), so here B's menu closes with A; through
// our CLAP wrapper it stays open (ClapEditorMenus). What holds here: no assertion, nothing of A's
// or of a menu's is left on the screen, and B's window is.
TEST_F (Vst3EditorMenus, ClosingOneEditorWhileAnothersMenuIsOpen)
{
    auto second = loadVeskVst3 (format);
    ASSERT_NE (second, nullptr);

    OpenEditor b (*second, { 0, 400 });
    ASSERT_NE (b.editor, nullptr);
    const auto justB = countMappedTopLevelWindowsOfThisProcess();

    OpenEditor a (*first, { 0, 0 });
    ASSERT_NE (a.editor, nullptr);
    const auto bothOpen = countMappedTopLevelWindowsOfThisProcess();
    b.click (input, { editorPoints::menuKey });
    ASSERT_EQ (countMappedTopLevelWindowsOfThisProcess(), bothOpen + 1) << "the menu did not open";

    a.close();
    EXPECT_EQ (countMappedTopLevelWindowsOfThisProcess(), justB);

    b.close();
    EXPECT_EQ (countMappedTopLevelWindowsOfThisProcess(), 0);
}
}  // namespace
