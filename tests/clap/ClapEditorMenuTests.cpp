// The host closes the editor (CLAP gui hide and destroy) while one of its menus is open, through
// the CLAP module and real clicks: afterwards nothing of ours is left on the screen, no assertion
// has fired (in the module's own JUCE either: CTest fails a test whose output reports one), and
// the next editor answers its first click. Another instance's open menu stays. Each case runs on
// an X display of its own.

#include "ClapTestHost.h"

#include "support/EditorMenuClicks.h"
#include "support/WindowManagerAtoms.h"
#include "support/X11Window.h"
#include "support/XTestInput.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

namespace
{
using namespace vesk::test;

constexpr const char* veskId = "com.toladsp.vesk";

/** One VESK instance with its own host object, and its editor in a window of the host's. */
struct ClapEditor
{
    ClapEditor (const clap_plugin_factory_t& factory, int left, int top)
        : instance (factory.create_plugin (&factory, host.get(), veskId)), parent (1000, 369, left, top), x (left), y (top)
    {
        if (! instance || ! instance.init())
            return;

        gui = instance.extension<clap_plugin_gui_t> (CLAP_EXT_GUI);
    }

    ~ClapEditor() { close(); }

    bool open()
    {
        if (gui == nullptr || ! gui->create (instance.get(), CLAP_WINDOW_API_X11, false))
            return false;

        clap_window_t window {};
        window.api = CLAP_WINDOW_API_X11;
        window.x11 = parent.id();
        isOpen = gui->set_scale (instance.get(), 1.0) && gui->set_parent (instance.get(), &window) && gui->show (instance.get());
        runTimers (60);
        return isOpen;
    }

    /** As a host closes the editor: hidden, then destroyed. */
    void close()
    {
        if (! isOpen)
            return;

        gui->hide (instance.get());
        gui->destroy (instance.get());
        isOpen = false;
        runTimers (30);
    }

    /** The host's main thread for a while: the plug-in's timers, which run its event loop. */
    void runTimers (int rounds)
    {
        for (int i = 0; i < rounds; ++i)
        {
            host.fireTimers (instance.get());
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }
    }

    void click (XTestInput& input, EditorClick c) { clickInEditor (input, x, y, c); }

    std::vector<std::uint32_t> capture() const
    {
        int w = 0, h = 0;
        return parent.capture (w, h);
    }

    TestHost host;
    PluginInstance instance;
    X11Window parent;
    const clap_plugin_gui_t* gui = nullptr;
    int x, y;
    bool isOpen = false;
};

class ClapEditorMenus : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (! ensureWindowManagerAtoms())
            GTEST_SKIP() << "needs an X display (scripts/test.sh provides one)";

        ASSERT_TRUE (module.isLoaded()) << module.error();
        factory = module.factory();
        ASSERT_NE (factory, nullptr);
    }

    ClapModule module { VESK_CLAP_MODULE };
    const clap_plugin_factory_t* factory = nullptr;
};

TEST_F (ClapEditorMenus, TheHostClosesTheEditorWhileAMenuIsOpen)
{
    ClapEditor editor (*factory, 0, 0);
    XTestInput input ([&editor] { editor.runTimers (10); });
    ASSERT_TRUE (input.isValid());

    for (const auto& menu : editorMenus())
    {
        SCOPED_TRACE (menu.name);
        ASSERT_TRUE (editor.open());

        for (std::size_t i = 0; i + 1 < menu.clicks.size(); ++i)
            editor.click (input, menu.clicks[i]);

        const auto windowsBefore = countMappedTopLevelWindowsOfThisProcess();
        const auto screenBefore = editor.capture();
        editor.click (input, menu.clicks.back());
        editor.runTimers (60);
        for (int round = 0; menu.ownWindow && countMappedTopLevelWindowsOfThisProcess() == windowsBefore && round < 100; ++round)
            editor.runTimers (10);  // a loaded machine shows it later

        if (menu.ownWindow)
            ASSERT_EQ (countMappedTopLevelWindowsOfThisProcess(), windowsBefore + 1) << "the menu did not open";
        else
            ASSERT_GT (changedShare (screenBefore, editor.capture()), 0.01) << "the menu did not open";

        editor.close();

        // Nothing of ours is left on the screen.
        EXPECT_EQ (countMappedTopLevelWindowsOfThisProcess(), 0);

        // The next editor answers its first click: the name box opens the preset browser.
        ASSERT_TRUE (editor.open());
        const auto closed = editor.capture();
        editor.click (input, { editorPoints::nameBox });
        editor.runTimers (60);
        EXPECT_GT (changedShare (closed, editor.capture()), 0.3) << "the click on the name box did nothing";
        editor.close();
    }
}

TEST_F (ClapEditorMenus, ClosingOneEditorLeavesAnotherEditorsMenuOpen)
{
    ClapEditor a (*factory, 0, 0), b (*factory, 0, 400);
    XTestInput input ([&b] { b.runTimers (10); });
    ASSERT_TRUE (input.isValid());
    ASSERT_TRUE (a.open());
    ASSERT_TRUE (b.open());

    const auto withoutMenu = countMappedTopLevelWindowsOfThisProcess();
    b.click (input, { editorPoints::menuKey });
    ASSERT_EQ (countMappedTopLevelWindowsOfThisProcess(), withoutMenu + 1) << "the menu did not open";

    // A closes: its window goes, B's menu stays, and a click beside the menu closes it as usual.
    a.close();
    b.runTimers (30);
    EXPECT_EQ (countMappedTopLevelWindowsOfThisProcess(), withoutMenu) << "B's menu closed with A";
    b.click (input, { editorPoints::emptyPanel });
    EXPECT_EQ (countMappedTopLevelWindowsOfThisProcess(), withoutMenu - 1);

    b.close();
    EXPECT_EQ (countMappedTopLevelWindowsOfThisProcess(), 0);
}
}  // namespace
