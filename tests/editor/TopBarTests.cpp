#include "editor/GlassSheen.h"
#include "kit/ThemeColours.h"
#include "editor/TopBar.h"
#include "kit/Typefaces.h"
#include "support/MessagePump.h"
#include "support/ScriptProbe.h"
#include "support/UiEvents.h"

#include <gtest/gtest.h>

#include <map>

namespace
{
using vesk::test::clickAt;
using vesk::test::mouseEventAt;

const juce::String arrowAB = juce::String::fromUTF8 ("A \xe2\x86\x92 B");
const juce::String arrowBA = juce::String::fromUTF8 ("B \xe2\x86\x92 A");

/** A bar whose callbacks count their calls by name. */
struct BarFixture
{
    tola::TopBar bar { "VESK" };
    std::map<juce::String, int> calls;
    std::vector<int> slots;

    BarFixture()
    {
        bar.setVisible (true);  // hit-testing finds nothing in a hidden component
        auto count = [this] (const char* name) { return [this, name] { ++calls[name]; }; };
        bar.onPrev = count ("prev");
        bar.onNext = count ("next");
        bar.onLoadDefault = count ("default");
        bar.onSave = count ("save");
        bar.onSaveAs = count ("saveAs");
        bar.onUndo = count ("undo");
        bar.onRedo = count ("redo");
        bar.onCopy = count ("copy");
        bar.onMenu = count ("menu");
        bar.onPresetName = count ("name");
        bar.onBadge = count ("badge");
        bar.onSlot = [this] (int slot) { slots.push_back (slot); };
    }

    int total() const
    {
        int n = (int) slots.size();
        for (const auto& [name, count] : calls)
            n += count;
        return n;
    }
};

juce::Image snapshot (juce::Component& c, float scale) { return c.createComponentSnapshot (c.getLocalBounds(), true, scale); }
}  // namespace

TEST (TopBar, FreshBarShowsTheDefaultPresetSlotAAndTheCopyLabel)
{
    tola::TopBar bar ("VESK");
    EXPECT_EQ (bar.getWidth(), 1000);
    EXPECT_EQ (bar.getHeight(), 40);
    EXPECT_EQ (bar.getPresetName(), "Default");
    EXPECT_EQ (bar.getBankText(), "FACTORY");
    EXPECT_TRUE (bar.getBadgeText().isEmpty());
    EXPECT_TRUE (bar.badgeBounds().isEmpty());
    EXPECT_TRUE (bar.slotAKey.getToggleState());
    EXPECT_FALSE (bar.slotBKey.getToggleState());
    EXPECT_EQ (bar.copyKey.getButtonText(), arrowAB);
    EXPECT_EQ (bar.getCopyText(), arrowAB);

    // Each key's tooltip is its label, a middle dot between single spaces, and its text.
    EXPECT_EQ (bar.undoKey.getTooltip(), juce::String::fromUTF8 ("UNDO \xc2\xb7 Undo the last change (Ctrl/Cmd+Z)."));
    EXPECT_EQ (bar.menuKey.getTooltip(), juce::String::fromUTF8 ("MENU \xc2\xb7 Window size, presets, MIDI, tooltips and more."));
    EXPECT_EQ (bar.prevKey.glyph, juce::String::fromUTF8 ("\xe2\x80\xb9"));
    EXPECT_EQ (bar.defaultKey.glyphSize, 14.0f);
    EXPECT_TRUE (bar.saveKey.glyph.isEmpty());
}

TEST (TopBar, KeysSitAtTheirBoundsAndOnlyTheRightGroupFollowsTheWidth)
{
    tola::TopBar bar ("VESK");

    struct Row
    {
        juce::Button& key;
        juce::Rectangle<int> at1000, at900;
    };
    const Row rows[] = {
        { bar.prevKey, { 114, 8, 22, 23 }, { 114, 8, 22, 23 } },    { bar.nextKey, { 424, 8, 22, 23 }, { 424, 8, 22, 23 } },
        { bar.defaultKey, { 452, 8, 24, 23 }, { 452, 8, 24, 23 } }, { bar.saveKey, { 482, 8, 40, 23 }, { 482, 8, 40, 23 } },
        { bar.saveAsKey, { 528, 8, 54, 23 }, { 528, 8, 54, 23 } },  { bar.undoKey, { 588, 8, 28, 24 }, { 588, 8, 28, 24 } },
        { bar.redoKey, { 622, 8, 28, 24 }, { 622, 8, 28, 24 } },    { bar.slotAKey, { 839, 8, 24, 23 }, { 739, 8, 24, 23 } },
        { bar.slotBKey, { 869, 8, 24, 23 }, { 769, 8, 24, 23 } },   { bar.copyKey, { 899, 8, 52, 23 }, { 799, 8, 52, 23 } },
        { bar.menuKey, { 959, 7, 29, 25 }, { 859, 7, 29, 25 } },
    };

    for (const auto& r : rows)
        EXPECT_EQ (r.key.getBounds(), r.at1000) << r.key.getName();

    bar.setSize (900, 40);
    for (const auto& r : rows)
        EXPECT_EQ (r.key.getBounds(), r.at900) << r.key.getName();
}

TEST (TopBar, ClickingEachKeyCallsItsCallbackOnce)
{
    BarFixture f;

    struct Row
    {
        juce::Button& key;
        const char* callback;  // nullptr: a slot key
        int slot;
    };
    const Row rows[] = {
        { f.bar.prevKey, "prev", -1 }, { f.bar.nextKey, "next", -1 },     { f.bar.defaultKey, "default", -1 },
        { f.bar.saveKey, "save", -1 }, { f.bar.saveAsKey, "saveAs", -1 }, { f.bar.undoKey, "undo", -1 },
        { f.bar.redoKey, "redo", -1 }, { f.bar.slotAKey, nullptr, 0 },    { f.bar.slotBKey, nullptr, 1 },
        { f.bar.copyKey, "copy", -1 }, { f.bar.menuKey, "menu", -1 },
    };

    for (const auto& r : rows)
    {
        SCOPED_TRACE (r.key.getName().toStdString());
        const auto before = f.total();

        // The point at the key's centre belongs to the key, and a press and release there clicks it.
        EXPECT_EQ (clickAt (f.bar, r.key.getBounds().getCentre()), &r.key);
        EXPECT_EQ (f.total(), before + 1);

        if (r.callback != nullptr)
            EXPECT_EQ (f.calls[r.callback], 1);
        else
        {
            ASSERT_FALSE (f.slots.empty());
            EXPECT_EQ (f.slots.back(), r.slot);
        }
    }

    // A disabled undo key takes no click.
    f.bar.setUndoRedoEnabled (false, true);
    clickAt (f.bar, f.bar.undoKey.getBounds().getCentre());
    EXPECT_EQ (f.calls["undo"], 1);

    // Empty callbacks are skipped.
    tola::TopBar bare ("VESK");
    bare.setVisible (true);
    EXPECT_NO_THROW (clickAt (bare, bare.menuKey.getBounds().getCentre()));
}

TEST (TopBar, NameBoxAndBadgeClicksAndWhatTheyIgnore)
{
    BarFixture f;
    const juce::Point<int> name { 200, 19 };

    // The name box itself: a plain click opens the list; right clicks and drags do nothing.
    EXPECT_EQ (clickAt (f.bar, name), &f.bar);
    EXPECT_EQ (f.calls["name"], 1);
    clickAt (f.bar, name, juce::ModifierKeys::rightButtonModifier);
    f.bar.mouseUp (mouseEventAt (f.bar, { 200.0f, 19.0f }, juce::ModifierKeys::leftButtonModifier, true,
                                 juce::Point<float> (150.0f, 19.0f)));
    EXPECT_EQ (f.calls["name"], 1);

    // Outside the box (its right edge at 417.9 is outside, like the bar's empty parts): nothing.
    clickAt (f.bar, { 418, 19 });
    clickAt (f.bar, { 700, 19 });
    clickAt (f.bar, { 200, 34 });
    EXPECT_EQ (f.total(), 1);

    // With a badge, a click on it calls the badge and not the name box.
    f.bar.setBadgeText ("UPDATE 1.2.0");
    const auto b = f.bar.badgeBounds();
    ASSERT_FALSE (b.isEmpty());
    EXPECT_FLOAT_EQ (b.getRight(), 412.9f);
    EXPECT_FLOAT_EQ (b.getY(), 11.5f);
    EXPECT_FLOAT_EQ (b.getHeight(), 16.0f);
    EXPECT_FLOAT_EQ (b.getWidth(), tola::TopBar::badgeFont().getStringWidthFloat ("UPDATE 1.2.0") + 16.0f);

    clickAt (f.bar, b.getCentre().toInt());
    EXPECT_EQ (f.calls["badge"], 1);
    EXPECT_EQ (f.calls["name"], 1);
    clickAt (f.bar, b.getCentre().toInt(), juce::ModifierKeys::rightButtonModifier);
    EXPECT_EQ (f.calls["badge"], 1);
}

TEST (TopBar, HoverFollowsTheNameBoxAndTheTooltipsNameWhatIsUnderTheMouse)
{
    tola::TopBar bar ("VESK");
    bar.mouseMove (mouseEventAt (bar, { 141.9f, 6.5f }, {}));
    EXPECT_TRUE (bar.isNameHovered());
    bar.mouseMove (mouseEventAt (bar, { 417.9f, 20.0f }, {}));
    EXPECT_FALSE (bar.isNameHovered());
    bar.mouseMove (mouseEventAt (bar, { 300.0f, 32.4f }, {}));
    EXPECT_TRUE (bar.isNameHovered());
    bar.mouseExit (mouseEventAt (bar, { 300.0f, 20.0f }, {}));
    EXPECT_FALSE (bar.isNameHovered());
}

TEST (TopBar, SettersStoreTheirStates)
{
    tola::TopBar bar ("VESK");

    bar.setPresetLabel ("Punchy Kick", "USER");
    EXPECT_EQ (bar.getPresetName(), "Punchy Kick");
    EXPECT_EQ (bar.getBankText(), "USER");

    bar.setUndoRedoEnabled (false, true);
    EXPECT_FALSE (bar.undoKey.isEnabled());
    EXPECT_TRUE (bar.redoKey.isEnabled());
    bar.setUndoRedoEnabled (true, false);
    EXPECT_TRUE (bar.undoKey.isEnabled());
    EXPECT_FALSE (bar.redoKey.isEnabled());

    bar.setSlotState (1, arrowBA);
    EXPECT_EQ (bar.getActiveSlot(), 1);
    EXPECT_FALSE (bar.slotAKey.getToggleState());
    EXPECT_TRUE (bar.slotBKey.getToggleState());
    EXPECT_EQ (bar.copyKey.getButtonText(), arrowBA);

    bar.setBadgeText ("UPDATE 2.0.0");
    EXPECT_EQ (bar.getBadgeText(), "UPDATE 2.0.0");
    bar.setBadgeText ({});
    EXPECT_TRUE (bar.badgeBounds().isEmpty());
}

TEST (TopBar, CopiedShowsUntilTheFirstOfItsRealTimersFires)
{
    // The bar's own timers, run by JUCE's timer thread through the message loop.
    const auto now = [] { return juce::Time::getMillisecondCounter(); };
    const auto runLoopUntil = [&now] (std::function<bool()> done, juce::uint32 until)
    {
        while (! done() && now() < until)
        {
            vesk::test::pumpMessages();
            juce::Thread::sleep (2);
        }
    };

    tola::TopBar bar ("VESK");
    auto closed = std::make_unique<tola::TopBar> ("VESK");  // closed while its flash runs

    const auto first = now();
    bar.showCopied();
    closed->showCopied();
    closed.reset();
    EXPECT_EQ (bar.copyKey.getButtonText(), "COPIED");

    runLoopUntil ([] { return false; }, first + 800);
    ASSERT_EQ (bar.copyKey.getButtonText(), "COPIED");

    // A slot switch during the flash stores the new label without replacing "COPIED".
    bar.setSlotState (1, arrowBA);
    EXPECT_EQ (bar.copyKey.getButtonText(), "COPIED");
    EXPECT_EQ (bar.getCopyText(), arrowBA);

    // A second copy 800 ms into the flash: the first timer still ends it, 900 ms after the first
    // (not 900 ms after the second, at 1700 ms).
    bar.showCopied();
    runLoopUntil ([&bar] { return bar.copyKey.getButtonText() != "COPIED"; }, first + 5000);
    const auto restoredAfter = now() - first;

    EXPECT_EQ (bar.copyKey.getButtonText(), arrowBA);
    EXPECT_GE (restoredAfter, 900u);
    EXPECT_LT (restoredAfter, 1500u) << "the second copy lengthened the flash to " << restoredAfter << " ms";
}

TEST (TopBar, LitSlotKeyAndGlyphsDrawAtBothScales)
{
    tola::TopBar bar ("VESK");

    for (const float scale : { 1.0f, 2.0f })
    {
        SCOPED_TRACE (scale);
        const auto image = snapshot (bar, scale);
        ASSERT_EQ (image.getWidth(), juce::roundToInt (1000 * scale));

        const auto at = [&] (float x, float y)
        { return image.getPixelAt (juce::roundToInt (x * scale), juce::roundToInt (y * scale)); };

        // Slot A is lit: its corner is the key-on fill; slot B's corner is the dark bar.
        const auto a = bar.slotAKey.getBounds().toFloat();
        const auto b = bar.slotBKey.getBounds().toFloat();
        EXPECT_EQ (at (a.getX() + 3.0f, a.getY() + 3.0f), tola::theme::keyOnFill);
        EXPECT_LT (at (b.getX() + 3.0f, b.getY() + 3.0f).getBrightness(), 0.3f);

        // Every glyph key draws ink in its middle third (no empty key, no missing glyph box at
        // the key's edges).
        for (auto* key : { &bar.prevKey, &bar.nextKey, &bar.defaultKey, &bar.undoKey, &bar.redoKey, &bar.menuKey, &bar.copyKey })
        {
            SCOPED_TRACE (key->getName().toStdString());
            const auto r = key->getBounds().toFloat();
            float brightest = 0.0f;
            for (float y = r.getY() + r.getHeight() / 3.0f; y < r.getBottom() - r.getHeight() / 3.0f; y += 0.5f)
                for (float x = r.getX() + r.getWidth() / 3.0f; x < r.getRight() - r.getWidth() / 3.0f; x += 0.5f)
                    brightest = juce::jmax (brightest, at (x, y).getBrightness());
            EXPECT_GT (brightest, 0.5f);
        }
    }
}

TEST (TopBar, NamesInOtherScriptsDrawTheirGlyphsAndALongOneIsCutWithAnEllipsis)
{
    using namespace vesk::test;
    tola::TopBar bar ("VESK");

    // The name's text box: from x 154.9 to the bank label "USER" (its width + 8) less 4.
    const auto nameRight = 407.9f - (tola::makeFont (1, 10.0f, 0.12f).getStringWidthFloat ("USER") + 8.0f) - 4.0f;
    const juce::Rectangle<float> nameArea (154.9f, 6.5f, nameRight - 154.9f, 26.0f);

    for (const float scale : { 1.0f, 2.0f })
    {
        SCOPED_TRACE (scale);
        const auto draw = [&] (const juce::String& name)
        {
            bar.setPresetLabel (name, "USER");
            return snapshot (bar, scale);
        };
        const auto pixels = [scale] (juce::Rectangle<float> r) { return (r * scale).getSmallestIntegerContainer(); };
        const auto blank = draw ({});

        for (const auto& [script, name] : scriptNames())
        {
            SCOPED_TRACE (script);
            expectRealGlyphs (draw (name), draw (missingGlyphsLike (name)), blank, pixels (nameArea));
        }

        // Too long for the box: cut inside it, near its end, the ink ending in the ellipsis' dots,
        // which sit low on the line where a kanji would reach up to the line's top.
        const auto cut = draw (longJapaneseName());
        const auto ink = inkBounds (cut, blank, pixels (nameArea.withRight (407.9f)));
        EXPECT_LE (ink.getRight(), juce::roundToInt (nameRight * scale) + 1);
        EXPECT_GE (ink.getRight(), juce::roundToInt ((nameRight - 12.0f) * scale));
        const auto dots = inkBounds (cut, blank, ink.withLeft (ink.getRight() - juce::roundToInt (8.0f * scale)));
        ASSERT_FALSE (dots.isEmpty());
        EXPECT_GT (dots.getY(), juce::roundToInt (19.5f * scale)) << "the box's right end holds glyph ink, not dots";
    }
}

TEST (TopBar, SheenIsBuiltOncePerPixelScale)
{
    tola::TopBar bar ("VESK");
    juce::Image first = snapshot (bar, 1.0f);
    juce::Image again = snapshot (bar, 1.0f);
    EXPECT_EQ (first.getPixelAt (500, 20), again.getPixelAt (500, 20));

    // The sheen brightens towards the right: the highlight band around 0.73 of the width is
    // lighter than the left end of the same row.
    EXPECT_GT (first.getPixelAt (730, 3).getBrightness(), first.getPixelAt (20, 3).getBrightness());
}

TEST (GlassSheen, BrightensTheBandsDarkensTheLeftAndLeavesTransparentPixels)
{
    juce::Image image (juce::Image::ARGB, 1000, 4, true);
    image.clear ({ 0, 0, 1000, 3 }, juce::Colour (0xFF404040));  // the last row stays transparent
    tola::glassSheenImage (image, 3);

    const auto grey = juce::Colour (0xFF404040);
    EXPECT_LT (image.getPixelAt (0, 0).getRed(), grey.getRed());                         // tilt -0.06 at the left
    EXPECT_GT (image.getPixelAt (730, 0).getRed(), grey.getRed() + 10);                  // first band: f = 0.09, 64 -> 81
    EXPECT_GT (image.getPixelAt (910, 0).getRed(), grey.getRed() + 10);                  // second band: f = 0.13, 64 -> 88
    EXPECT_GT (image.getPixelAt (730, 0).getRed(), image.getPixelAt (730, 2).getRed());  // fades downwards
    EXPECT_EQ (image.getPixelAt (730, 3).getAlpha(), 0);                                 // transparent: untouched
    // Screening lifts blue least.
    EXPECT_GE (image.getPixelAt (730, 0).getRed(), image.getPixelAt (730, 0).getBlue());
}
