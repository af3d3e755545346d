// A host that closes a plug-in's window by hiding it (Ardour does) keeps the editor alive. While
// nobody sees it, it must cost nothing: no ticks, no repaints. When the window comes back, the
// meters start from rest, not from a peak that happened while it was away.

#include "editor/LedLadder.h"
#include "editor/VeskEditor.h"
#include "processor/VeskProcessor.h"
#include "services/ScratchHome.h"
#include "services/SettingsFile.h"
#include "services/SettingsKeys.h"
#include "support/MessagePump.h"
#include "support/WindowManagerAtoms.h"
#include "support/X11Window.h"
#include "support/XErrorLog.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace
{
/** A see-through layer over the whole editor that counts its paints: any repaint of the
    editor paints it too. */
struct PaintCounter : juce::Component
{
    explicit PaintCounter (juce::Component& over)
    {
        setInterceptsMouseClicks (false, false);
        setBounds (over.getLocalBounds());
        over.addAndMakeVisible (this);
    }

    void paint (juce::Graphics&) override { ++paints; }

    int paints = 0;
};

juce::String litPattern (const kelvor::ui::LedLadder& ladder)
{
    juce::String s;
    for (const auto level : ladder.levels)
        s << (level > 0.5f ? "#" : ".");
    return s;
}
}  // namespace

TEST (HiddenEditor, RestsWhileTheHostHidesItsWindowAndWakesWithTheMetersAtRest)
{
    if (std::getenv ("DISPLAY") == nullptr || ! vesk::test::ensureWindowManagerAtoms())
        GTEST_SKIP() << "needs an X display (scripts/test.sh provides one)";

    vesk::test::ScratchHome home;
    VeskProcessor processor;
    auto& engine = processor.engine;

    // The host's window, and the editor inside it as a VST3 host embeds it.
    vesk::test::X11Window host (1000, 369);
    ASSERT_TRUE (host.isValid());
    VeskEditor editor (processor);
    PaintCounter counter (editor);
    editor.addToDesktop (0, (void*) host.id());
    editor.setVisible (true);
    ASSERT_TRUE (vesk::test::pumpMessagesUntil (
        [&]
        {
            editor.checkShowing();
            return editor.isSeen() && counter.paints > 0;
        },
        10000));

    auto& panel = editor.getPanel();
    double now = 100.0;
    panel.setClock ([&now] { return now; });
    EXPECT_TRUE (panel.isTicking());
    EXPECT_TRUE (editor.isTimerRunning());
    ASSERT_NE (editor.getTooltipWindow(), nullptr);

    // A loud attack: the ladder lights up to its +8 dB LED and holds the peak.
    for (int i = 0; i < 10; ++i)
    {
        engine.attackMeter.store (9.0f);
        now += 0.016;
        panel.timerCallback();
    }
    ASSERT_GT (panel.ladder (0).peak, 8.0f);

    // The host hides its window: the editor stops everything.
    host.setMapped (false);
    editor.checkShowing();
    EXPECT_FALSE (editor.isSeen());
    EXPECT_TRUE (editor.isResting());
    EXPECT_FALSE (panel.isTicking());
    EXPECT_FALSE (editor.isTimerRunning());
    EXPECT_EQ (editor.getTooltipWindow(), nullptr);

    // Meanwhile the audio goes on (a loud sustain drop is published) and the preset changes:
    // nothing ticks, nothing is painted, nobody takes what the engine holds.
    // (Repaints asked for before the hiding may still be on their way: let them land.)
    // A loaded X server can hold one back for a while (JUCE waits for its last image to be
    // taken), so the editor counts as quiet only after three quiet spells in a row.
    for (int tries = 0, quietSpells = 0; tries < 50 && quietSpells < 3; ++tries)
    {
        counter.paints = 0;
        vesk::test::pumpMessagesFor (100);
        quietSpells = counter.paints == 0 ? quietSpells + 1 : 0;
    }
    engine.sustainMeter.store (-12.0f);
    processor.platform.loadPreset (3, false);
    vesk::test::pumpMessagesFor (400);
    EXPECT_EQ (counter.paints, 0);
    EXPECT_EQ (engine.sustainMeter.load(), -12.0f);
    EXPECT_FALSE (editor.isSeen());

    // Shown again, the window is exposed and painted, and that wakes the editor by itself.
    host.setMapped (true);
    ASSERT_TRUE (vesk::test::pumpMessagesUntil ([&] { return editor.isSeen() && counter.paints > 0; }, 10000));
    EXPECT_FALSE (editor.isResting());
    EXPECT_TRUE (panel.isTicking());
    EXPECT_TRUE (editor.isTimerRunning());
    EXPECT_NE (editor.getTooltipWindow(), nullptr);

    // At rest: no stale peak (before the hiding or during it), only the 0 dB LEDs lit.
    EXPECT_EQ (engine.sustainMeter.load(), 0.0f);
    for (int l = 0; l < 2; ++l)
    {
        EXPECT_EQ (panel.ladder (l).meter, 0.0f) << l;
        EXPECT_EQ (panel.ladder (l).peak, 0.0f) << l;
        EXPECT_EQ (litPattern (panel.ladder (l)), ".........#.........") << l;
    }
    EXPECT_EQ (panel.masterLevel(), 1.0f);

    // The first tick after waking advances by one frame, not by the time it was hidden. Hidden
    // for five seconds and shown again with no message in between, so that no tick of the
    // panel's own timer comes before the one made here.
    host.setMapped (false);
    editor.checkShowing();
    ASSERT_FALSE (editor.isSeen());
    now += 5.0;
    host.setMapped (true);
    editor.checkShowing();
    ASSERT_TRUE (editor.isSeen());
    engine.attackMeter.store (6.0f);
    panel.timerCallback();
    EXPECT_FLOAT_EQ (panel.ladder (0).meter, kelvor::ui::onePoleStep (0.0f, 6.0f, 1.0f / 60.0f, 0.008f));

    editor.removeFromDesktop();
}

TEST (HiddenEditor, AHostThatDestroysItsWindowBeforeRemovingTheEditorMeetsNoXError)
{
    // Some hosts destroy their window, and with it the editor's, before they remove the view.
    // Until then the editor's watch keeps looking: an X request on the gone window would reach
    // the host's error handler (which ends the process in some hosts), so none may be made.
    if (std::getenv ("DISPLAY") == nullptr || ! vesk::test::ensureWindowManagerAtoms())
        GTEST_SKIP() << "needs an X display (scripts/test.sh provides one)";

    vesk::test::ScratchHome home;
    VeskProcessor processor;
    auto host = std::make_unique<vesk::test::X11Window> (1000, 369);
    ASSERT_TRUE (host->isValid());
    VeskEditor editor (processor);
    PaintCounter counter (editor);
    editor.addToDesktop (0, (void*) host->id());
    editor.setVisible (true);
    ASSERT_TRUE (vesk::test::pumpMessagesUntil (
        [&]
        {
            editor.checkShowing();
            return editor.isSeen() && counter.paints > 0;
        },
        10000));

    const vesk::test::XErrorRecord errors;
    host.reset();

    // The watch's own checks (four a second), and those of a paint or a change of visibility.
    ASSERT_TRUE (vesk::test::pumpMessagesUntil ([&] { return ! editor.isSeen(); }, 3000));
    editor.checkShowing();
    editor.repaint();
    vesk::test::pumpMessagesFor (300);
    EXPECT_TRUE (editor.isResting());
    EXPECT_FALSE (editor.getPanel().isTicking());

    editor.removeFromDesktop();
    vesk::test::pumpMessagesFor (100);
    EXPECT_EQ (errors.errors(), std::vector<std::string> {});
}

TEST (HiddenEditor, AnEditorNeverShownKeepsTicking)
{
    // Headless editors (previews, snapshots) and editors the host has not shown yet are not
    // resting: they keep their tooltips and timers as before.
    vesk::test::ScratchHome home;
    VeskProcessor processor;
    VeskEditor editor (processor);
    editor.checkShowing();
    EXPECT_FALSE (editor.isResting());
    EXPECT_TRUE (editor.getPanel().isTicking());
    EXPECT_TRUE (editor.isTimerRunning());
}

TEST (HiddenEditor, TheStartUpQuickStartWaitsOutAHiddenWindowAndOpensOnTheFirstTickShown)
{
    if (std::getenv ("DISPLAY") == nullptr || ! vesk::test::ensureWindowManagerAtoms())
        GTEST_SKIP() << "needs an X display (scripts/test.sh provides one)";

    namespace keys = tola::settings::keys;
    vesk::test::ScratchHome home;  // a first opening: the quick start is due
    auto* settings = tola::settings::settingsFile();
    VeskProcessor processor;

    // Seen, then hidden by the host before any tick: the editor rests with the quick start
    // still to come, and nothing marks it shown.
    vesk::test::X11Window host (1000, 369);
    ASSERT_TRUE (host.isValid());
    VeskEditor editor (processor);
    editor.addToDesktop (0, (void*) host.id());
    editor.setVisible (true);
    editor.checkShowing();
    ASSERT_TRUE (editor.isSeen());
    host.setMapped (false);
    editor.checkShowing();
    ASSERT_TRUE (editor.isResting());
    vesk::test::pumpMessagesFor (300);
    EXPECT_EQ (editor.getQuickStart(), nullptr);
    EXPECT_FALSE (settings->getBoolValue (keys::quickStartShown, false));

    // Shown again: the ticks resume and the first one opens it.
    host.setMapped (true);
    ASSERT_TRUE (vesk::test::pumpMessagesUntil ([&] { return editor.getQuickStart() != nullptr; }, 10000));
    EXPECT_FALSE (editor.isResting());
    EXPECT_TRUE (settings->getBoolValue (keys::quickStartShown, false));

    editor.removeFromDesktop();
}
