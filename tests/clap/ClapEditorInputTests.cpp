// VESK.clap's editor through the CLAP test host and the real window, each case on an X display
// of its own: what the editor opened goes when the host destroys the editor, the start-up quick
// start waits for the host's window to be on screen, and the editor's X connection asks the
// server about no window but its own.

#include "ClapTestHost.h"
#include "support/EditorScenes.h"
#include "support/WindowManagerAtoms.h"
#include "support/X11Window.h"
#include "support/XRequestLog.h"
#include "support/XTestInput.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <thread>

namespace
{
using namespace vesk::test;

constexpr const char* veskId = "com.toladsp.vesk";

/** The plug-in's home comes first: HOME must point at it before the module is loaded. */
class ClapEditorInputTest : public ::testing::Test
{
protected:
    explicit ClapEditorInputTest (bool quickStartShown = true) : home (VESK_TEST_SCRATCH_DIR, quickStartShown) {}

    void SetUp() override
    {
        if (! ensureWindowManagerAtoms() || ! input.isValid())
            GTEST_SKIP() << "needs an X display with XTest";

        ASSERT_TRUE (module.isLoaded()) << module.error();
        const auto* factory = module.factory();
        instance = std::make_unique<PluginInstance> (factory->create_plugin (factory, host.get(), veskId));
        ASSERT_TRUE (*instance);
        ASSERT_TRUE (instance->init());
        gui = instance->extension<clap_plugin_gui_t> (CLAP_EXT_GUI);
        ASSERT_NE (gui, nullptr);
    }

    /** The host's main thread for a moment: its timers fired, the X server given time. */
    void settle (int rounds = 1)
    {
        for (int i = 0; i < rounds; ++i)
        {
            host.fireTimers (instance->get());
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }
    }

    void openIn (const X11Window& parent)
    {
        clap_window_t window { CLAP_WINDOW_API_X11, {} };
        window.x11 = parent.id();
        ASSERT_TRUE (gui->create (instance->get(), CLAP_WINDOW_API_X11, false));
        ASSERT_TRUE (gui->set_parent (instance->get(), &window));
        ASSERT_TRUE (gui->show (instance->get()));
        settle (40);
    }

    void destroyEditor()
    {
        gui->hide (instance->get());
        gui->destroy (instance->get());
        settle (20);
    }

    PluginHome home;
    ClapModule module { VESK_CLAP_MODULE };
    TestHost host;
    std::unique_ptr<PluginInstance> instance;
    const clap_plugin_gui_t* gui = nullptr;
    XTestInput input { [this] { settle(); } };
    const ScreenPoint origin { 0, 0 };  // the host's window sits at the screen's corner
};

class ClapEditorQuestion : public ClapEditorInputTest, public ::testing::WithParamInterface<EditorQuestion>
{
};

class ClapFirstOpening : public ClapEditorInputTest
{
protected:
    ClapFirstOpening() : ClapEditorInputTest (false) {}
};
}  // namespace

// The host destroys the editor while a question is open: the question goes with it,
// unanswered, and the next editor answers a click at once.
TEST_P (ClapEditorQuestion, ClosesWithTheEditorAndTheNextEditorAnswers)
{
    if (GetParam() == EditorQuestion::trash)
        home.blockTrash();

    X11Window parent (1000, 369);
    openIn (parent);
    const auto editorOnly = countMappedTopLevelWindowsOfThisProcess();
    openQuestion (input, origin, GetParam(), [this] { settle(); });
    const auto withQuestion = countMappedTopLevelWindowsOfThisProcess();

    destroyEditor();
    ASSERT_EQ (withQuestion, editorOnly + 1) << "the question did not open";
    EXPECT_EQ (countMappedTopLevelWindowsOfThisProcess(), 0);

    openIn (parent);
    EXPECT_TRUE (nameBoxOpensTheList (input, origin, [this] { settle(); }));
    EXPECT_EQ (countMappedTopLevelWindowsOfThisProcess(), editorOnly);
    destroyEditor();

    std::ifstream mine (home.path() + "/.config/Tola DSP/VESK/Presets/Mine.vesk");
    EXPECT_TRUE (mine.good()) << "an answer went somewhere";
}

INSTANTIATE_TEST_SUITE_P (Questions, ClapEditorQuestion,
                          ::testing::Values (EditorQuestion::message, EditorQuestion::remove, EditorQuestion::rename,
                                             EditorQuestion::trash),
                          [] (const auto& testCase) { return std::string (nameOf (testCase.param)); });

// The value box opens with its text selected: the selection lies behind every glyph, at each UI
// size (the host's resize of the editor sets it). At 100 % the caret, put at the selection's
// start, covered the first glyph.
TEST_F (ClapEditorInputTest, TheValueBoxSelectionCoversItsGlyphsAtEverySize)
{
    for (const auto scale : { 0.75, 1.0, 1.5, 2.0 })
    {
        SCOPED_TRACE ("UI size " + std::to_string ((int) (scale * 100.0)) + " %");
        const auto w = (std::uint32_t) (1000 * scale), h = (std::uint32_t) (369 * scale);
        X11Window parent ((int) w, (int) h);
        openIn (parent);
        ASSERT_TRUE (gui->set_size (instance->get(), w, h));
        settle (40);

        const auto box = openValueBox (input, origin, scale, [this] { settle(); });
        EXPECT_EQ (selectionCoversItsGlyphs (input, box, [this] { settle(); }), "");
        destroyEditor();
    }
}

// Edit mode shows a long read-only name from its start, ending in an ellipsis, as the top bar
// and the list do (the text box it was in scrolled to its end).
TEST_F (ClapEditorInputTest, TheEditPlateShowsTheStartOfALongName)
{
    home.addPreset (longPresetName);
    X11Window parent (1000, 369);
    openIn (parent);
    openEditPlate (input, origin, "Zebra", [this] { settle(); });
    EXPECT_EQ (longNameShowsItsStart (plateNameField (origin)), "");
    destroyEditor();
}

// A key in the Save-as plate's NAME field redraws the field, not the whole plate with its
// blurred backdrop (which made each character appear 60 to 190 ms after its key).
TEST_F (ClapEditorInputTest, TypingInThePlateRepaintsOnlyTheField)
{
    X11Window parent (1000, 369);
    openIn (parent);
    EXPECT_EQ (typingRepaintsOnlyTheNameField (input, origin, [this] { settle(); }), "");
    destroyEditor();
}

// Hosts embed the editor before they map their window (Ardour realises its window, embeds,
// then maps it), and some make an editor without ever showing it: the quick start of the first
// opening appears once the window is on screen, and only then is it recorded as shown.
TEST_F (ClapFirstOpening, QuickStartAppearsOnceTheHostWindowIsMapped)
{
    const std::string shown = "<VALUE name=\"quickStartShown\" val=\"1\"/>";

    ASSERT_TRUE (gui->create (instance->get(), CLAP_WINDOW_API_X11, false));
    settle (50);
    gui->destroy (instance->get());
    settle (10);
    EXPECT_EQ (home.settingsText().find ("quickStartShown"), std::string::npos) << "an editor never shown";

    X11Window parent (1000, 369, 0, 0, false);
    openIn (parent);
    EXPECT_EQ (home.settingsText().find ("quickStartShown"), std::string::npos) << "a window not on screen";

    parent.map();
    const auto tick = [this] { settle(); };
    EXPECT_TRUE (settleUntil (tick, [&] { return home.settingsText().find (shown) != std::string::npos; }));

    // On screen: a click beside its glass closes it, and the panel brightens.
    ASSERT_TRUE (waitForPanel (origin, tick));
    const auto dimmed = panelMarginBrightness (origin);
    input.click (origin.x + 40, origin.y + 200);
    EXPECT_TRUE (settleUntil (tick, [&] { return panelMarginBrightness (origin) > dimmed / 0.8; }))
        << "the quick start's glass was not over the panel";
    destroyEditor();
}

// Xlib's error handler is the host's, and hosts end the process on an error: a question about a
// window that its owner (the host, the window manager) has just destroyed ends the host. The
// focus moving to a window of the host, and a window of the host moving, make the framework
// walk window trees: those walks stay within the plug-in's own windows.
TEST_F (ClapEditorInputTest, EditorAsksTheServerAboutItsOwnWindowsOnly)
{
    X11Window parent (1000, 369), hostWindow (200, 200);
    hostWindow.moveTo (1200, 100);
    openIn (parent);

    XQueryTreeLog log;
    ASSERT_TRUE (log.isValid()) << "needs the RECORD extension";

    input.click (origin.x + 700, origin.y + 200);  // the panel takes the keyboard
    settle (20);
    hostWindow.focus();
    settle (20);
    hostWindow.moveTo (1250, 120);
    settle (20);
    parent.moveTo (10, 0);
    settle (20);

    const auto asked = log.stop();
    EXPECT_FALSE (asked.empty()) << "the walks start at the editor's own window";
    for (const auto window : { parent.id(), hostWindow.id() })
        EXPECT_EQ (std::count (asked.begin(), asked.end(), window), 0) << std::hex << "asked about 0x" << window;

    destroyEditor();
}
