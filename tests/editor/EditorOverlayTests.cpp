#include "editor/PanelAssets.h"
#include "editor/VeskEditor.h"
#include "overlays/AboutCard.h"
#include "overlays/PresetBrowser.h"
#include "overlays/PresetMetaPlate.h"
#include "overlays/QuickStartPanel.h"
#include "platform/FactoryPresets.h"
#include "platform/UserPresetStore.h"
#include "processor/VeskProcessor.h"
#include "services/ScratchHome.h"
#include "services/SettingsFile.h"
#include "services/SettingsKeys.h"
#include "support/UiEvents.h"
#include "support/WindowManagerAtoms.h"
#include "support/X11Window.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
using KP = juce::KeyPress;
namespace keys = tola::settings::keys;

juce::Button* findButton (juce::Component& parent, const juce::String& text)
{
    for (auto* child : parent.getChildren())
        if (auto* button = dynamic_cast<juce::Button*> (child); button != nullptr && button->getButtonText() == text)
            return button;
    return nullptr;
}

int overlaysIn (juce::Component& view)
{
    int n = 0;
    for (auto* child : view.getChildren())
        n += dynamic_cast<tola::GlassOverlay*> (child) != nullptr ? 1 : 0;
    return n;
}

/** Stands in for a component's image cache to count the repaints asked of it; paints nothing. */
struct RepaintLog : juce::CachedComponentImage
{
    int wholeRepaints = 0;
    void paint (juce::Graphics&) override {}
    bool invalidateAll() override { return ++wholeRepaints > 0; }
    bool invalidate (const juce::Rectangle<int>&) override { return true; }
    void releaseResources() override {}
};

class EditorOverlayTest : public ::testing::Test
{
protected:
    vesk::test::ScratchHome home;
    VeskProcessor processor;
    kelvor::Platform& platform = processor.platform;

    EditorOverlayTest() { setStartup (false, true, false); }  // no quick start of its own

    static void setStartup (bool atStartup, bool shown, bool seen)
    {
        auto* settings = tola::settings::settingsFile();
        settings->setValue (keys::quickStartAtStartup, atStartup);
        settings->setValue (keys::quickStartShown, shown);
        settings->setValue (keys::quickStartSeen, seen);
    }

    static bool setting (const char* key) { return tola::settings::settingsFile()->getBoolValue (key, false); }

    std::unique_ptr<VeskEditor> open() { return std::make_unique<VeskEditor> (processor); }

    static bool haveDisplay() { return std::getenv ("DISPLAY") != nullptr && vesk::test::ensureWindowManagerAtoms(); }
};
}  // namespace

//==============================================================================
TEST_F (EditorOverlayTest, OneOverlayAtATimeScaledIntoTheViewAndTheNameBoxToggles)
{
    auto editor = open();
    auto& view = editor->getView();

    editor->getTopBar().onPresetName();
    auto* browser = editor->getBrowser();
    ASSERT_NE (browser, nullptr);
    auto* overlay = editor->getOverlay();
    ASSERT_NE (overlay, nullptr);
    EXPECT_EQ (overlay->getContent(), browser);
    EXPECT_EQ (view.getChildren().getLast(), overlay);  // over the bar and the panel
    EXPECT_EQ (overlay->getBounds(), juce::Rectangle<int> (0, 0, 1569, 579));
    EXPECT_NEAR (overlay->getTransform().mat00, 0.6375f, 1.0e-6f);
    EXPECT_NEAR (overlay->getTransform().mat11, 0.6375f, 1.0e-6f);

    editor->showPresetBrowser (true);  // already open: the same browser
    EXPECT_EQ (editor->getBrowser(), browser);
    editor->showQuickStart (false);  // not the open overlay: nothing
    EXPECT_EQ (editor->getBrowser(), browser);

    editor->getTopBar().onPresetName();  // the second click closes it
    EXPECT_FALSE (editor->hasOverlay());
    EXPECT_EQ (editor->getBrowser(), nullptr);
    EXPECT_EQ (overlaysIn (view), 0);

    // The logo opens the quick start; it and the browser replace each other.
    editor->getTopBar().onPresetName();
    editor->getPanel().onLogoClick();
    ASSERT_NE (editor->getQuickStart(), nullptr);
    EXPECT_EQ (editor->getBrowser(), nullptr);
    EXPECT_EQ (editor->getOverlay()->getContent(), editor->getQuickStart());
    EXPECT_EQ (editor->getOverlay()->getBounds(), juce::Rectangle<int> (0, 0, 1317, 486));
    EXPECT_NEAR (editor->getOverlay()->getTransform().mat00, 357.0f / 470.0f, 1.0e-6f);
    EXPECT_EQ (overlaysIn (view), 1);

    editor->showPresetBrowser (false);  // not the browser: the quick start stays
    EXPECT_NE (editor->getQuickStart(), nullptr);

    editor->showPresetBrowser (true);
    EXPECT_NE (editor->getBrowser(), nullptr);
    EXPECT_EQ (editor->getQuickStart(), nullptr);
    EXPECT_EQ (overlaysIn (view), 1);

    // The About card replaces the list; opening it again keeps the same card.
    editor->showAbout();
    EXPECT_EQ (editor->getBrowser(), nullptr);
    auto* card = editor->getOverlay()->getContent();
    EXPECT_NE (dynamic_cast<tola::AboutCard*> (card), nullptr);
    EXPECT_EQ (editor->getOverlay()->getBounds(), juce::Rectangle<int> (0, 0, 1215, 448));
    editor->showAbout();
    EXPECT_EQ (editor->getOverlay()->getContent(), card);
    EXPECT_EQ (overlaysIn (view), 1);
}

// Every overlay and the information plate over an editor on the screen at 100 % and 200 %, the
// first time in the process (nothing decoded yet), each backdrop opaque so that the glass hides
// what lies under it. scripts/memcheck-overlays.sh runs this under valgrind's memcheck.
TEST_F (EditorOverlayTest, EveryOverlayOpensOverAWindowOnTheScreenAtBothSizes)
{
    if (! haveDisplay())
        GTEST_SKIP() << "needs an X display";

    // A display the largest size fits on, whatever the test display's size.
    const juce::ScopedValueSetter<VeskEditor::DisplayAreaLookup> display (VeskEditor::displayUserArea, [] (const juce::Component&)
                                                                          { return juce::Rectangle<int> (0, 0, 2560, 1400); });

    using Show = std::function<void (VeskEditor&)>;
    const Show overlays[] = { [] (VeskEditor& e) { e.showPresetBrowser (true); }, [] (VeskEditor& e) { e.showQuickStart (true); },
                              [] (VeskEditor& e) { e.showAbout(); } };

    for (const float scale : { 1.0f, 2.0f })
    {
        SCOPED_TRACE (scale);
        kelvor::ui::clearPanelImageCache();
        platform.setUiScale (scale);
        vesk::test::DesktopWindow window ({ 0, 0, juce::roundToInt (1000 * scale), juce::roundToInt (369 * scale) });
        auto editor = open();
        window.addAndMakeVisible (*editor);
        vesk::test::dispatchPendingMessages();
        ASSERT_EQ (editor->getWidth(), juce::roundToInt (1000 * scale));
        editor->createComponentSnapshot (editor->getLocalBounds());  // its first frame

        for (const auto& show : overlays)
        {
            show (*editor);
            ASSERT_TRUE (editor->hasOverlay());
            EXPECT_FALSE (editor->getOverlay()->getOpaqueArea().isEmpty());
            editor->createComponentSnapshot (editor->getLocalBounds());
            editor->closeOverlay();
        }

        editor->showSaveAs();
        tola::PresetMetaPlate* plate = nullptr;
        for (auto* child : editor->getView().getChildren())
            if (auto* p = dynamic_cast<tola::PresetMetaPlate*> (child))
                plate = p;
        ASSERT_NE (plate, nullptr);
        editor->createComponentSnapshot (editor->getLocalBounds());
        plate->keyPressed (KP (KP::escapeKey));
        vesk::test::dispatchPendingMessages();
        window.removeChildComponent (editor.get());
    }
}

TEST_F (EditorOverlayTest, EveryCloseFromInsideIsDeferredUntilItsHandlerHasReturned)
{
    auto editor = open();

    struct Path
    {
        const char* name;
        std::function<void (VeskEditor&)> close;
    };
    const Path paths[] = {
        { "Escape on the glass", [] (VeskEditor& e) { e.getOverlay()->keyPressed (KP (KP::escapeKey)); } },
        { "Escape in the list", [] (VeskEditor& e) { e.getBrowser()->keyPressed (KP (KP::escapeKey)); } },
        { "a click outside the panel",
          [] (VeskEditor& e) {
              e.getOverlay()->mouseDown (vesk::test::mouseEventAt (*e.getOverlay(), { 3.0f, 3.0f }));
          } },
        { "the round key", [] (VeskEditor& e) { e.getOverlay()->getCloseButton().triggerClick(); } },
        { "a load that closes",
          [] (VeskEditor& e)
          {
              e.getBrowser()->keyPressed (KP (KP::downKey));
              e.getBrowser()->keyPressed (KP (KP::returnKey));
          } },
    };

    for (const auto& path : paths)
    {
        SCOPED_TRACE (path.name);
        editor->showPresetBrowser (true);
        ASSERT_NE (editor->getBrowser(), nullptr);
        path.close (*editor);
        EXPECT_TRUE (editor->hasOverlay());  // still there while the handler runs
        vesk::test::dispatchPendingMessages();
        EXPECT_FALSE (editor->hasOverlay());
        EXPECT_EQ (editor->getBrowser(), nullptr);
    }

    EXPECT_NE (platform.currentName(), "Default");  // the load took the row below "Default"
}

TEST_F (EditorOverlayTest, BrowserLoadsUserAndFactoryRowsAndKeepsItsSetting)
{
    ASSERT_EQ (platform.savePresetAs ("Mine", {}, false), kelvor::SaveResult::saved);
    auto editor = open();

    editor->showPresetBrowser (true);  // opens on the current preset, "Mine"
    auto* browser = editor->getBrowser();
    ASSERT_EQ (browser->getSelectedKey(), "U:Mine");
    platform.loadPreset (0, false);
    ASSERT_EQ (platform.currentName(), "Default");

    // The row menu's information edit and SAVE AS... open the plate over the view, above the list.
    const auto children = editor->getView().getNumChildComponents();
    const auto menu = browser->rowMenu (*browser->selectedItem());
    juce::PopupMenu::MenuItemIterator rows (menu);
    bool edited = false;
    while (rows.next())
        if (rows.getItem().text == "Edit category / tags...")
        {
            rows.getItem().action();
            edited = true;
        }
    ASSERT_TRUE (edited);
    EXPECT_EQ (editor->getView().getNumChildComponents(), children + 1);
    auto topIsPlate = [&] { return dynamic_cast<tola::PresetMetaPlate*> (editor->getView().getChildren().getLast()) != nullptr; };
    EXPECT_TRUE (topIsPlate());
    findButton (*browser, "SAVE AS...")->onClick();
    EXPECT_TRUE (topIsPlate());
    EXPECT_TRUE (editor->hasOverlay());

    browser->keyPressed (KP (KP::returnKey));
    EXPECT_EQ (platform.currentName(), "Mine");
    EXPECT_EQ (platform.currentBank(), kelvor::PresetBank::user);
    vesk::test::dispatchPendingMessages();

    // KEEP OPEN goes to the settings file at once and keeps the list open after a load.
    editor->showPresetBrowser (true);
    browser = editor->getBrowser();
    auto* keepOpen = findButton (*browser, "KEEP OPEN");
    ASSERT_NE (keepOpen, nullptr);
    keepOpen->onClick();
    EXPECT_TRUE (setting (keys::presetKeepOpen));
    EXPECT_TRUE (tola::settings::settingsFile()->getFile().loadFileAsString().contains (keys::presetKeepOpen));

    browser->keyPressed (KP (KP::upKey));  // keep open: moving loads
    const auto factoryRow = browser->selectedItem();
    ASSERT_TRUE (factoryRow.has_value());
    ASSERT_EQ (factoryRow->source, 0);
    EXPECT_EQ (platform.currentName(), factoryRow->name);
    browser->mouseDoubleClick (vesk::test::mouseEventAt (*browser, { -100.0f, -100.0f }));  // nowhere: nothing
    vesk::test::dispatchPendingMessages();
    EXPECT_EQ (editor->getBrowser(), browser);
}

TEST_F (EditorOverlayTest, QuickStartTilesBrowseAllAndStart)
{
    const auto& table = kelvor::quickStartTiles();
    ASSERT_GE (table.size(), 2u);
    auto editor = open();

    // It opens on the tile of the current preset and records its first showing.
    setStartup (false, false, false);
    ASSERT_TRUE (platform.loadFactoryPreset (table.back().presetName));
    editor->showQuickStart (true);
    auto* panel = editor->getQuickStart();
    ASSERT_NE (panel, nullptr);
    EXPECT_EQ (panel->getSelectedIndex(), (int) table.size() - 1);
    EXPECT_TRUE (setting (keys::quickStartShown));
    EXPECT_FALSE (setting (keys::quickStartSeen));  // nothing writes it

    // The start-up toggle writes its setting.
    auto* toggle = findButton (*panel, "Show at start-up");
    ASSERT_NE (toggle, nullptr);
    toggle->setToggleState (true, juce::sendNotificationSync);
    toggle->onClick();
    EXPECT_TRUE (setting (keys::quickStartAtStartup));

    // BROWSE ALL: the panel goes and the browser comes, in one deferred step.
    findButton (*panel, "BROWSE ALL")->onClick();
    EXPECT_NE (editor->getQuickStart(), nullptr);
    vesk::test::dispatchPendingMessages();
    EXPECT_EQ (editor->getQuickStart(), nullptr);
    EXPECT_NE (editor->getBrowser(), nullptr);

    // START loads the first tile's preset (on a preset of no tile) and closes.
    platform.loadPreset (0, false);
    editor->showQuickStart (true);
    ASSERT_EQ (editor->getQuickStart()->getSelectedIndex(), 0);
    findButton (*editor->getQuickStart(), "START")->onClick();
    EXPECT_EQ (platform.currentName(), table.front().presetName);
    vesk::test::dispatchPendingMessages();
    EXPECT_FALSE (editor->hasOverlay());
}

TEST_F (EditorOverlayTest, StaleDeferredClosesLookAtTheStateWhenTheyRun)
{
    auto editor = open();

    // The list asks to close, then the quick start replaces it: the list's close finds no list.
    editor->showPresetBrowser (true);
    editor->getBrowser()->keyPressed (KP (KP::escapeKey));
    editor->showQuickStart (true);
    vesk::test::dispatchPendingMessages();
    EXPECT_NE (editor->getQuickStart(), nullptr);

    // A tile's close after the list replaced the panel leaves the list.
    editor->getQuickStart()->choose();
    editor->showPresetBrowser (true);
    vesk::test::dispatchPendingMessages();
    EXPECT_NE (editor->getBrowser(), nullptr);
}

// The start-up quick start waits until the window is on screen: hosts make editors they never
// show (Ardour makes one and deletes it to learn whether the plug-in has an editor at all) and
// embed editors in windows they map later. The setting is written only when it was shown.
TEST_F (EditorOverlayTest, StartUpQuickStartFollowsItsSettingsOnceTheWindowIsOnScreen)
{
    if (! haveDisplay())
        GTEST_SKIP() << "needs an X display";

    struct Row
    {
        bool atStartup, shown, seen, shows;
    };
    const Row rows[] = {
        { false, false, false, true },  // the first opening
        { false, true, false, false },
        { false, false, true, false },
        { true, true, true, true },  // asked for: every opening
    };

    for (const auto& r : rows)
    {
        SCOPED_TRACE (::testing::Message() << r.atStartup << r.shown << r.seen);
        setStartup (r.atStartup, r.shown, r.seen);

        // Made and deleted without a window, as a host asking whether there is an editor.
        {
            auto probe = open();
            probe->timerCallback();
            vesk::test::dispatchPendingMessages();
            EXPECT_FALSE (probe->hasOverlay());
        }
        EXPECT_EQ (setting (keys::quickStartShown), r.shown);

        // Embedded in a host window that is mapped later.
        vesk::test::X11Window hostWindow (1000, 369, 0, 0, false);
        juce::Component holder;
        holder.setBounds (0, 0, 1000, 369);
        holder.addToDesktop (0, (void*) (juce::pointer_sized_uint) hostWindow.id());
        holder.setVisible (true);
        auto editor = open();
        holder.addAndMakeVisible (*editor);
        vesk::test::dispatchPendingMessages();
        editor->timerCallback();
        EXPECT_FALSE (editor->hasOverlay()) << "in a window not on screen";
        EXPECT_EQ (setting (keys::quickStartShown), r.shown);

        hostWindow.map();
        editor->timerCallback();
        EXPECT_EQ (editor->getQuickStart() != nullptr, r.shows);
        EXPECT_EQ (setting (keys::quickStartShown), r.shown || r.shows);
        holder.removeChildComponent (editor.get());
    }

    // An overlay opened before the window came on screen wins.
    setStartup (true, true, false);
    vesk::test::DesktopWindow window;
    auto editor = open();
    editor->showPresetBrowser (true);
    window.addAndMakeVisible (*editor);
    editor->timerCallback();
    EXPECT_NE (editor->getBrowser(), nullptr);
    EXPECT_EQ (editor->getQuickStart(), nullptr);
}

TEST_F (EditorOverlayTest, EditorClosedWithAnOverlayOpenOrAClosePending)
{
    using Step = std::function<void (VeskEditor&)>;
    const Step steps[] = {
        [] (VeskEditor& e) { e.showPresetBrowser (true); },
        [] (VeskEditor& e)
        {
            e.showQuickStart (true);
            e.getOverlay()->keyPressed (KP (KP::escapeKey));
        },
        [] (VeskEditor& e)
        {
            e.showPresetBrowser (true);
            e.getBrowser()->keyPressed (KP (KP::escapeKey));
        },
        [] (VeskEditor& e)
        {
            e.showQuickStart (true);
            findButton (*e.getQuickStart(), "BROWSE ALL")->onClick();
        },
    };

    for (const auto& step : steps)
    {
        setStartup (true, false, false);  // a start-up call is pending too
        auto editor = open();
        step (*editor);
        editor.reset();
        vesk::test::dispatchPendingMessages();  // the deferred actions find the editor gone
    }
}

TEST_F (EditorOverlayTest, PlatformChangesRepaintTheOpenListButOnlyTheEditorsOwnChangesRebuildIt)
{
    auto editor = open();
    editor->showPresetBrowser (true);
    auto* browser = editor->getBrowser();
    ASSERT_NE (browser, nullptr);

    auto* log = new RepaintLog();  // the browser owns it
    browser->setCachedComponentImage (log);
    log->wholeRepaints = 0;

    // A preset saved by someone else than the editor: the list repaints but is not read again.
    const auto count = browser->visibleItems().size();
    ASSERT_EQ (platform.savePresetAs ("Elsewhere", {}, false), kelvor::SaveResult::saved);
    EXPECT_EQ (log->wholeRepaints, 0);
    vesk::test::dispatchPendingMessages();
    EXPECT_GT (log->wholeRepaints, 0);
    EXPECT_EQ (browser->visibleItems().size(), count);

    // SAVE in place is the editor's own change: the list is read again.
    editor->getTopBar().onSave();
    EXPECT_EQ (browser->visibleItems().size(), count + 1);
}

TEST_F (EditorOverlayTest, EscapeGivesTheKeysBackToTheEditor)
{
    if (! haveDisplay())
        GTEST_SKIP() << "needs an X display (scripts/test.sh provides one)";

    vesk::test::DesktopWindow hostWindow;
    auto editor = open();
    hostWindow.addAndMakeVisible (*editor);
    vesk::test::dispatchPendingMessages();
    auto* peer = hostWindow.getPeer();
    ASSERT_NE (peer, nullptr);

    editor->getTopBar().onSlot (1);
    ASSERT_EQ (platform.activeSlot(), 1);

    // Escape reaches the list (which has the keys) or the glass around the quick start.
    for (const auto showOverlay : { &VeskEditor::showPresetBrowser, &VeskEditor::showQuickStart })
    {
        (editor.get()->*showOverlay) (true);
        ASSERT_TRUE (editor->hasOverlay());
        EXPECT_TRUE (editor->getOverlay()->hasKeyboardFocus (true));
        EXPECT_TRUE (peer->handleKeyPress (KP (KP::escapeKey)));
        vesk::test::dispatchPendingMessages();
        EXPECT_FALSE (editor->hasOverlay());
        EXPECT_TRUE (editor->hasKeyboardFocus (false));
    }

    // Ctrl+Z, as the window receives it, reaches the editor at once.
    ASSERT_TRUE (platform.canUndo());
    EXPECT_TRUE (peer->handleKeyPress (KP ('z', juce::ModifierKeys::commandModifier, 0)));
    EXPECT_EQ (platform.activeSlot(), 0);

    hostWindow.removeChildComponent (editor.get());
}

//==============================================================================
TEST_F (EditorOverlayTest, RepaintsUnderTheGlassSkipThePanelWithoutChangingAPixel)
{
    // The browser open at 200 %, the meters moving below it.
    auto editor = open();
    editor->applyScale (2.0f, false);
    editor->showPresetBrowser (true);
    auto& browser = *editor->getBrowser();
    auto& panel = editor->getPanel();
    auto& view = dynamic_cast<VeskEditor::View&> (editor->getView());
    double now = 10.0;
    panel.setClock ([&now] { return now; });

    const auto bounds = editor->getLocalBounds();
    juce::Image frame (juce::Image::RGB, bounds.getWidth(), bounds.getHeight(), true);
    const auto paintArea = [&] (juce::Image& into, juce::Rectangle<int> area)
    {
        juce::Graphics g (into);
        g.reduceClipRegion (area);
        editor->paintEntireComponent (g, true);
    };
    paintArea (frame, bounds);

    for (int i = 0; i < 8; ++i)
    {
        processor.engine.attackMeter.store (10.0f);
        now += 0.016;
        panel.timerCallback();
    }

    // The list repainted (wholly under the glass) with the panel and the view skipped, and the
    // same repaint with them painted below the glass: the same pixels.
    const auto list = editor->getLocalArea (&browser, browser.listArea());
    ASSERT_TRUE (bounds.contains (list));
    ASSERT_FALSE (view.covered.isEmpty());

    auto skipping = frame.createCopy();
    paintArea (skipping, list);

    const auto covered = view.covered;
    view.covered = {};
    panel.setCoveredArea ({});
    auto painting = frame.createCopy();
    paintArea (painting, list);
    view.covered = covered;

    int differing = 0;
    for (int y = 0; y < bounds.getHeight(); ++y)
        for (int x = 0; x < bounds.getWidth(); ++x)
            differing += skipping.getPixelAt (x, y) != painting.getPixelAt (x, y);
    EXPECT_EQ (differing, 0);

    // Closed again, nothing is covered any more.
    editor->closeOverlay();
    EXPECT_TRUE (view.covered.isEmpty());
}
