#include "PanelFixture.h"

#include "editor/PanelAssets.h"

using kelvor::ui::VeskPanel;
using namespace vesk::test;

// The timer repaints only what changed since the last tick; what the window then shows must be
// what a whole repaint would show.

namespace
{
juce::Rectangle<int> areaOf (const juce::RectangleList<int>& list) { return list.getBounds(); }

// The union of a ladder's LED boxes.
juce::Rectangle<float> ladderArea (const VeskPanel& panel, int index)
{
    juce::Rectangle<float> area;

    for (const auto& led : panel.ladder (index).leds)
        area = area.getUnion (kelvor::ui::panelLayout().part (led.key)->box);

    return area;
}

bool inside (const juce::RectangleList<int>& dirty, juce::Rectangle<float> area, float margin = 3.0f)
{
    return dirty.isEmpty() || area.expanded (margin).getSmallestIntegerContainer().contains (dirty.getBounds());
}
}  // namespace

TEST_F (PanelTest, ATickWithNothingChangedRepaintsNothing)
{
    run (1.0);  // the 0 dB LEDs lit, everything else settled
    tick (1.0 / 60.0);
    EXPECT_TRUE (panel->lastRepaintArea().isEmpty()) << areaOf (panel->lastRepaintArea()).toString();

    // A pointer over a knob shows a read-out once, then it stands still too.
    panel->findControl ("mix")->hover = true;
    tick (1.0 / 60.0);
    EXPECT_FALSE (panel->lastRepaintArea().isEmpty());
    tick (1.0 / 60.0);
    EXPECT_TRUE (panel->lastRepaintArea().isEmpty());
}

TEST_F (PanelTest, AMovingMeterRepaintsOnlyItsLadder)
{
    run (1.0);

    for (const auto& [ladder, db] : { std::pair { 0, 6.2f }, std::pair { 1, -10.0f } })
    {
        SCOPED_TRACE (ladder);
        bool repainted = false;

        for (int i = 0; i < 20; ++i)
        {
            (ladder == 0 ? processor.engine.attackMeter : processor.engine.sustainMeter).store (db);
            tick (1.0 / 60.0);
            const auto& dirty = panel->lastRepaintArea();
            repainted = repainted || ! dirty.isEmpty();
            EXPECT_TRUE (inside (dirty, ladderArea (*panel, ladder))) << areaOf (dirty).toString();
        }

        EXPECT_TRUE (repainted);
        run (3.0);  // falls back and the held peak goes
    }
}

TEST_F (PanelTest, AHostChangeRepaintsThatControl)
{
    run (1.0);

    const std::tuple<const char*, float, const char*> cases[] = {
        { "attack", 9.0f, "attack" },  // a knob
        { "speed", 2.0f, "speed" },    // a switch
        { "clip", -1.0f, "clip" },     // a lamp key
    };

    for (const auto& [id, value, key] : cases)
    {
        SCOPED_TRACE (id);
        if (value < 0.0f)
            param (id).setValueNotifyingHost (1.0f - param (id).getValue());
        else
            setPlain (id, value);
        tick (1.0 / 60.0);

        const auto bounds = panel->findControl (id)->getBounds().toFloat();
        const auto& dirty = panel->lastRepaintArea();
        ASSERT_FALSE (dirty.isEmpty());
        EXPECT_TRUE (dirty.containsRectangle (bounds.reduced (bounds.getWidth() * 0.2f).toNearestInt()));
        EXPECT_TRUE (inside (dirty, bounds, 12.0f)) << areaOf (dirty).toString();

        tick (1.0 / 60.0);
        EXPECT_TRUE (panel->lastRepaintArea().isEmpty());
    }
}

//==============================================================================
namespace
{
// A window that keeps its pixels and repaints only the areas asked for, the panel placed as the
// editor places it (a fractional translation) at a display scale.
struct Window
{
    Window (VeskPanel& p, juce::AffineTransform t, juce::Rectangle<int> size)
        : panel (p), transform (t), pixels (juce::Image::RGB, size.getWidth(), size.getHeight(), true, juce::SoftwareImageType())
    {
        paint (panel.getLocalBounds());
    }

    void paint (const juce::RectangleList<int>& designAreas)
    {
        juce::RectangleList<int> device;

        for (const auto& r : designAreas)
            device.add (r.transformedBy (transform));

        juce::Graphics g (pixels);

        if (g.reduceClipRegion (device))
        {
            g.fillAll (juce::Colours::black);  // the editor's ground, under the panel's soft top edge
            g.addTransform (transform);
            panel.paintEntireComponent (g, true);
        }
    }

    juce::Image whole() const { return Window (panel, transform, pixels.getBounds()).pixels; }

    VeskPanel& panel;
    juce::AffineTransform transform;
    juce::Image pixels;
};

// How many pixels differ, and by how much at most in any channel.
std::pair<int, int> difference (const juce::Image& a, const juce::Image& b)
{
    const juce::Image::BitmapData da (a, juce::Image::BitmapData::readOnly), db (b, juce::Image::BitmapData::readOnly);
    int n = 0, most = 0;

    for (int y = 0; y < a.getHeight(); ++y)
    {
        for (int x = 0; x < a.getWidth(); ++x)
        {
            const auto p = da.getPixelColour (x, y), q = db.getPixelColour (x, y);
            const auto d = juce::jmax (std::abs (p.getRed() - q.getRed()), std::abs (p.getGreen() - q.getGreen()),
                                       std::abs (p.getBlue() - q.getBlue()));
            n += d > 0 ? 1 : 0;
            most = juce::jmax (most, d);
        }
    }

    return { n, most };
}
}  // namespace

TEST_F (PanelTest, PartialRepaintsShowWhatAWholeRepaintShows)
{
    // The panel at plain scales, and placed as the editor places it. At the editor's fractional
    // translation JUCE's resampler steps through each run of pixels from its start, so a
    // shorter run (a smaller clip) can land a level or two apart; any partial repaint does that.
    const auto inEditor = [] (float s)
    { return juce::AffineTransform::scale (1000.0f / 1232.0f).translated (-35.714287f, 35.9415584f).scaled (s); };
    const std::tuple<const char*, juce::AffineTransform, juce::Rectangle<int>, int> windows[] = {
        { "1.0", juce::AffineTransform::scale (1.0f), { 1320, 420 }, 0 },
        { "2.0", juce::AffineTransform::scale (2.0f), { 2640, 840 }, 0 },
        { "editor at 1.0", inEditor (1.0f), { 1000, 369 }, 2 },
        { "editor at 2.0", inEditor (2.0f), { 2000, 738 }, 2 },
    };

    for (const auto& [name, transform, size, levels] : windows)
    {
        SCOPED_TRACE (name);
        Window window (*panel, transform, size);
        const auto expectSame = [&]
        {
            const auto [pixels, most] = difference (window.pixels, window.whole());
            EXPECT_LE (most, levels);
            EXPECT_LE (pixels, levels == 0 ? 0 : size.getWidth() * size.getHeight() / 200);
        };

        const auto ticks = [&] (int count, auto&& between)
        {
            for (int i = 0; i < count; ++i)
            {
                between (i);
                tick (1.0 / 60.0);
                window.paint (panel->lastRepaintArea());
            }
        };

        // Meters swinging both ways with held peaks, knobs and lamps moved by the host, a
        // read-out, the status label, MIDI learn's pulse and bypass fading everything.
        ticks (90,
               [&] (int i)
               {
                   processor.engine.attackMeter.store (11.0f * std::sin (0.2f * (float) i));
                   processor.engine.sustainMeter.store (-13.0f * std::abs (std::cos (0.11f * (float) i)));

                   if (i == 10)
                       setPlain ("attack", 12.0f);
                   if (i == 20)
                       setPlain ("sustain", -20.0f + 0.5f * (float) i);
                   if (i == 25)
                       setPlain ("band", 0.0f);
                   if (i == 30)
                       param ("autoGain").setValueNotifyingHost (1.0f - param ("autoGain").getValue());
                   if (i == 35)
                       panel->findControl ("output")->hover = true;
                   if (i == 40)
                       setPlain ("output", -6.0f);
                   if (i == 45)
                   {
                       processor.currentCategory = 3;
                       processor.autoSetAppliedCount++;
                   }
                   if (i == 50)
                       param ("autoSet").setValueNotifyingHost (1.0f);
                   if (i == 60)
                       param ("autoSet").setValueNotifyingHost (0.0f);
                   if (i == 62)
                       panel->findControl ("output")->hover = false;
                   if (i == 70)
                       param ("bypass").setValueNotifyingHost (1.0f);
                   if (i == 80)
                       param ("bypass").setValueNotifyingHost (0.0f);
               });
        expectSame();

        // MIDI learn repaints the panel when armed, then pulses by itself. A whole repaint
        // between ticks that shows a value gone again by the next tick is repainted too.
        panel->setMidiLabels ("mix", { { 7, "mix" } });
        window.paint (panel->getLocalBounds());
        ticks (20, [] (int) {});
        const auto before = plain ("focus");
        setPlain ("focus", 80.0f);
        window.paint (panel->getLocalBounds());
        setPlain ("focus", before);
        ticks (2, [] (int) {});
        expectSame();

        panel->setMidiLabels ({}, {});
        window.paint (panel->getLocalBounds());
        now += 10.0;  // the status label runs out
        ticks (60, [] (int) {});
        expectSame();
    }
}
