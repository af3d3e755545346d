/*
 * Tests for the editor panel: where its controls stand and what they drive, how the LED ladders
 * are built from the layout's parts, and how knob, switch and film-strip positions map to
 * parameter values. The PanelTest fixture supplies the panel, its processor and the control and
 * setPlain helpers. The later tests cover the shared image cache: one decode per name and scale,
 * sharing across threads, and emptying when the last processor goes.
 */
#include "PanelFixture.h"

#include "editor/HelpTexts.h"
#include "editor/PanelAssets.h"

#include <atomic>
#include <chrono>
#include <thread>

using kelvor::ui::VeskPanel;
using namespace vesk::test;

// Where the controls stand, what they control, and how parameter values map to positions,
// switch steps and film-strip frames.

TEST_F (PanelTest, ControlsStandWhereTheLayoutPutsThem)
{
    // One row per control, in the order getControls returns them, because the loop compares the
    // two lists index by index.
    struct Expected
    {
        const char* id;
        int kind;
        const char* key;
        juce::Rectangle<int> bounds;
    };

    // "bypass" appears twice, once for the IN lamp and once for the bypass LED. Several layout
    // keys differ from their parameter IDs, such as scGain and scgain.
    const Expected expected[] = {
        { "attack", VeskPanel::knob, "attack", { 298, 103, 148, 148 } },
        { "sustain", VeskPanel::knob, "sustain", { 690, 103, 148, 148 } },
        { "attackTone", VeskPanel::knob, "attack_tone", { 339, 292, 66, 66 } },
        { "sustainTone", VeskPanel::knob, "sustain_tone", { 731, 292, 66, 66 } },
        { "focus", VeskPanel::knob, "focus", { 952, 307, 52, 52 } },
        { "bite", VeskPanel::knob, "bite", { 1123, 88, 54, 54 } },
        { "mix", VeskPanel::knob, "mix", { 1123, 200, 54, 54 } },
        { "output", VeskPanel::knob, "output", { 1123, 310, 54, 54 } },
        { "scGain", VeskPanel::knob, "scgain", { 175, 314, 38, 38 } },
        { "speed", VeskPanel::stepSwitch, "speed", { 952, 95, 52, 52 } },
        { "band", VeskPanel::stepSwitch, "band", { 952, 205, 52, 52 } },
        { "clip", VeskPanel::toggleLamp, "clip", { 84, 246, 42, 51 } },
        { "autoGain", VeskPanel::toggleLamp, "auto", { 136, 246, 42, 51 } },
        { "delta", VeskPanel::deltaLamp, "delta", { 188, 246, 42, 51 } },
        { "autoSet", VeskPanel::autoSetLamp, "autoset", { 190, 174, 42, 51 } },
        { "bypass", VeskPanel::inLamp, "in", { 86, 160, 36, 52 } },
        { "bypass", VeskPanel::bypassLed, "bypass", { 146, 173, 24, 24 } },
        { "extSc", VeskPanel::extScLamp, "extsc", { 86, 308, 36, 52 } },
    };

    // The panel is the size of the 1x background image.
    EXPECT_EQ (panel->getWidth(), 1320);
    EXPECT_EQ (panel->getHeight(), 420);
    EXPECT_TRUE (panel->isOpaque());

    const auto& controls = panel->getControls();
    // ASSERT rather than EXPECT, so the loop never reads past the end of expected.
    ASSERT_EQ (controls.size(), std::size (expected));

    for (size_t i = 0; i < controls.size(); ++i)
    {
        auto& c = *controls[i];
        const auto& e = expected[i];
        SCOPED_TRACE (e.key);
        EXPECT_EQ (c.parameter->getParameterID(), e.id);
        EXPECT_EQ (c.kind, e.kind);
        EXPECT_EQ (c.layoutKey, e.key);
        EXPECT_EQ (c.getBounds(), e.bounds);
        // The fixture's help provider answers "help for " followed by the parameter ID, so each
        // tooltip shows which ID was asked for.
        EXPECT_EQ (c.getTooltip(), juce::String ("help for ") + e.id);
        EXPECT_EQ (c.getParentComponent(), panel.get());
        EXPECT_TRUE (c.isVisible());
        // Only step switches carry a step count, and it is three; every other kind has zero.
        EXPECT_EQ (c.steps, c.kind == VeskPanel::stepSwitch ? 3 : 0);
        // Only the sustain knob has a breakpoint scale.
        EXPECT_EQ (c.breakpoints.empty(), juce::String (e.id) != "sustain");
    }

    // The first control of "bypass" is the IN key.
    EXPECT_EQ (panel->findControl ("bypass")->kind, VeskPanel::inLamp);
    // An ID with no control gives a null pointer.
    EXPECT_EQ (panel->findControl ("stmode"), nullptr);
}

TEST_F (PanelTest, TooltipsComeFromTheHelpProviderTheEditorHandsIn)
{
    panel.reset();
    // Rebuilt with the real help table in place of the fixture's provider.
    panel = std::make_unique<VeskPanel> (processor, tola::parameterHelpTable);
    EXPECT_EQ (panel->findControl ("bypass")->getTooltip(), tola::parameterHelpTable ("bypass"));
    // findControl returns the IN lamp for "bypass", so that lamp gets the IN text.
    EXPECT_TRUE (panel->findControl ("bypass")->getTooltip().startsWith ("IN "));
    EXPECT_EQ (panel->findControl ("attack")->getTooltip(), tola::parameterHelpTable ("attack"));

    // The editor always hands one in; without it there is no panel.
    EXPECT_THROW (VeskPanel (processor, VeskPanel::HelpProvider()), std::bad_function_call);
}

TEST_F (PanelTest, LaddersHoldNineteenLedsTopToBottom)
{
    // The expected dB of each LED from top to bottom: 2 dB apart beyond ±6 dB, 1 dB apart within.
    const float dbs[] = { 12, 10, 8, 6, 5, 4, 3, 2, 1, 0, -1, -2, -3, -4, -5, -6, -8, -10, -12 };

    for (int i = 0; i < 2; ++i)
    {
        const auto& l = panel->ladder (i);
        ASSERT_EQ (l.leds.size(), 19u);
        ASSERT_EQ (l.levels.size(), 19u);

        for (size_t j = 0; j < 19; ++j)
        {
            // Keys run atk_led00 to atk_led18 and sus_led00 to sus_led18, with the index padded to
            // two digits.
            EXPECT_EQ (l.leds[j].key, juce::String (i == 0 ? "atk" : "sus") + "_led" + juce::String (j).paddedLeft ('0', 2));
            EXPECT_EQ (l.leds[j].db, dbs[j]);
        }
    }
}

TEST (PanelLadders, PartsJoinALadderByTheirFirstThreeCharacters)
{
    // Only parts that carry a "db" become LEDs, so "in" and "atk_lamp" are left out. A part whose
    // key starts with "atk" joins ladder 0, and every other LED part joins ladder 1.
    const auto layout = kelvor::ui::PanelLayout::read (juce::JSON::parse (R"({ "parts": {
        "sus_led01": { "box": [0, 0, 1, 1], "db": -1 },
        "atkX_led7": { "box": [0, 0, 1, 1], "db": 7 },
        "atk_led00": { "box": [0, 0, 1, 1], "db": 12 },
        "in": { "box": [0, 0, 1, 1] },
        "atk_lamp": { "box": [0, 0, 1, 1] },
        "zzz_led": { "box": [0, 0, 1, 1], "db": 2 },
        "at_led03": { "box": [0, 0, 1, 1], "db": 3 } } })"));

    const auto ladders = kelvor::ui::buildLedLadders (layout);
    // Joins a ladder's LED keys, in ladder order, with commas.
    auto keys = [] (const kelvor::ui::LedLadder& l)
    {
        juce::StringArray k;
        for (const auto& led : l.leds)
            k.add (led.key);
        return k.joinIntoString (",");
    };

    // Within a ladder the LEDs sort by key, not by dB: atkX_led7 (7 dB) comes before atk_led00 (12
    // dB) because 'X' sorts before '_'.
    EXPECT_EQ (keys (ladders[0]), "atkX_led7,atk_led00");
    EXPECT_EQ (keys (ladders[1]), "at_led03,sus_led01,zzz_led");
    EXPECT_EQ (ladders[0].leds[0].db, 7.0f);
    // levels has one entry per LED.
    EXPECT_EQ (ladders[1].levels.size(), 3u);
}

TEST (PanelLayoutReader, AnAbsentLayoutGivesEmptyGeometry)
{
    // A void var stands for no layout at all.
    const auto layout = kelvor::ui::PanelLayout::read (juce::var());
    EXPECT_TRUE (layout.knobs.empty());
    EXPECT_TRUE (layout.parts.empty());
    EXPECT_TRUE (layout.controlBounds ("attack").isEmpty());
    // An unknown key gives an empty rectangle at the origin, not an error.
    EXPECT_EQ (layout.controlBounds ("attack").getPosition(), juce::Point<float>());
    // Two ladders still exist even when they are empty, so index 0 is valid.
    EXPECT_TRUE (kelvor::ui::buildLedLadders (layout)[0].leds.empty());

    // The embedded layout, as the panel reads it.
    const auto& embedded = kelvor::ui::panelLayout();
    ASSERT_NE (embedded.type ("knob_small"), nullptr);
    EXPECT_EQ (embedded.type ("knob_small")->frames, 128);
    // The big knob type's tight box, placed at (372, 177) at scale 1, gives a 163-pixel square at
    // (289, 97).
    EXPECT_EQ (kelvor::ui::relativeBox (embedded.type ("knob_big")->tightRel, { 372.0f, 177.0f }, 1.0f),
               juce::Rectangle<float> (289.0f, 97.0f, 163.0f, 163.0f));
}

TEST_F (PanelTest, SustainTravelsOnItsBreakpointScale)
{
    auto& sustain = control ("sustain");

    // The breakpoints map dB to position piecewise linearly. For example, 1.5 dB lies halfway
    // between the 0 dB point (0.5) and the 3 dB point (0.6), so it lands at 0.55.
    const std::pair<float, float> cases[] = {
        // dB, position
        { 0.0f, 0.5f },  { -24.0f, 0.0f }, { 24.0f, 1.0f },   { -3.0f, 0.4f }, { 3.0f, 0.6f },
        { -6.0f, 0.3f }, { 12.0f, 0.8f },  { -21.0f, 0.05f }, { 1.5f, 0.55f }, { 9.0f, 0.75f },
    };

    for (const auto& [db, position] : cases)
    {
        SCOPED_TRACE (db);
        setPlain ("sustain", db);
        EXPECT_NEAR (sustain.controlPosition(), position, 1e-6f);
        // Round trip: the position becomes a normalised value, and convertFrom0to1 turns that back
        // into dB.
        EXPECT_NEAR (sustain.parameter->convertFrom0to1 (sustain.positionToValue (position)), db, 1e-4f);
    }

    // Beyond the travel the position is clamped; the value mapping of another knob is linear.
    EXPECT_NEAR (sustain.parameter->convertFrom0to1 (sustain.positionToValue (1.7f)), 24.0f, 1e-6f);
    // Positions below 0 clamp to the bottom of the scale, -24 dB.
    EXPECT_NEAR (sustain.parameter->convertFrom0to1 (sustain.positionToValue (-0.5f)), -24.0f, 1e-6f);
    setPlain ("attack", 7.5f);
    EXPECT_NEAR (control ("attack").controlPosition(), 0.75f, 1e-6f);
    // For a knob without breakpoints, positionToValue passes the position through unchanged.
    EXPECT_FLOAT_EQ (control ("attack").positionToValue (0.3f), 0.3f);
}

TEST_F (PanelTest, SwitchesStandOnThreeStepsOfTheSmallStrip)
{
    auto& speed = control ("speed");

    struct Case
    {
        float value;
        int step;
    };

    // The step is the value times two, rounded: 0.24 gives 0.48 and step 0, while 0.26 gives 0.52
    // and step 1.
    for (const auto& c :
         { Case { 0.0f, 0 }, Case { 0.24f, 0 }, Case { 0.26f, 1 }, Case { 0.74f, 1 }, Case { 0.76f, 2 }, Case { 1.0f, 2 } })
    {
        speed.parameter->setValueNotifyingHost (c.value);
        EXPECT_EQ (speed.currentStep(), c.step) << c.value;
    }

    // The step index is clamped to 0..2 and each step is worth half: step 1 gives 0.5, and step 5
    // clamps to 2, giving 1.0.
    EXPECT_FLOAT_EQ (speed.stepToValue (-1), 0.0f);
    EXPECT_FLOAT_EQ (speed.stepToValue (1), 0.5f);
    EXPECT_FLOAT_EQ (speed.stepToValue (5), 1.0f);

    // The three steps sit at 75/270, the centre and 195/270 of the strip's travel. The frame is
    // the position times 127, rounded: 0.2778 × 127 = 35.3 gives 35, and 0.5 × 127 = 63.5 gives
    // 64.
    const std::pair<float, int> positions[] = { { 75.0f / 270.0f, 35 }, { 0.5f, 64 }, { 195.0f / 270.0f, 92 } };

    for (int step = 0; step < 3; ++step)
    {
        speed.parameter->setValueNotifyingHost (speed.stepToValue (step));
        EXPECT_NEAR (speed.controlPosition(), positions[step].first, 1e-6f);
        EXPECT_EQ (VeskPanel::filmStripFrame (speed.controlPosition(), 128), positions[step].second);
    }
}

TEST_F (PanelTest, FilmStripFramesFollowThePositionAndBack)
{
    // Positions are clamped to 0..1, and a strip of one or zero frames always shows frame 0.
    EXPECT_EQ (VeskPanel::filmStripFrame (0.0f, 128), 0);
    EXPECT_EQ (VeskPanel::filmStripFrame (1.0f, 128), 127);
    EXPECT_EQ (VeskPanel::filmStripFrame (1.5f, 128), 127);
    EXPECT_EQ (VeskPanel::filmStripFrame (-0.2f, 128), 0);
    EXPECT_EQ (VeskPanel::filmStripFrame (0.7f, 1), 0);
    EXPECT_EQ (VeskPanel::filmStripFrame (0.7f, 0), 0);

    // Each frame's own position is shown by that frame, through the parameter and back.
    for (const char* id : { "sustain", "focus", "mix" })
    {
        auto& c = control (id);

        for (int frame = 0; frame < 128; frame += 9)
        {
            // frame/127 is that frame's own position, so the round trip must land on the same
            // frame.
            c.parameter->setValueNotifyingHost (c.positionToValue ((float) frame / 127.0f));
            EXPECT_EQ (VeskPanel::filmStripFrame (c.controlPosition(), 128), frame) << id;
        }
    }
}

//==============================================================================
TEST_F (PanelTest, ImagesAreDecodedOncePerScaleAndShared)
{
    using namespace kelvor::ui;
    // The flag picks the 2x image. The cache key is the stem, "_1x" or "_2x", and the extension.
    const auto first = panelImage ("bg", "jpg", false);
    ASSERT_TRUE (first.isValid());
    EXPECT_EQ (first.getWidth(), 1320);
    // juce::Image equality compares the shared pixel data, so equal means no second decode took
    // place.
    EXPECT_EQ (panelImage ("bg", "jpg", false), first);  // the same pixels, not a second decode
    EXPECT_EQ (panelImage ("bg", "jpg", true).getWidth(), 2640);
    EXPECT_EQ (panelImageCache().count ("bg_1x.jpg"), 1u);
    EXPECT_EQ (panelImageCache().count ("bg_2x.jpg"), 1u);

    // A misspelt stem is cached as null: the asset list is searched once.
    EXPECT_FALSE (panelImage ("knob_bgi", "png", false).isValid());
    ASSERT_EQ (panelImageCache().count ("knob_bgi_1x.png"), 1u);
    EXPECT_FALSE (panelImageCache()["knob_bgi_1x.png"].isValid());
}

TEST (PanelImageCache, TheLastProcessorLetsTheImagesGo)
{
    using namespace kelvor::ui;
    // No processor may be left alive from other tests, or the cache would never empty.
    ASSERT_EQ (VeskProcessor::liveProcessorCount(), 0);

    auto one = std::make_unique<VeskProcessor>();
    auto two = std::make_unique<VeskProcessor>();
    const auto bg = panelImage ("bg", "jpg", false);
    ASSERT_TRUE (bg.isValid());

    // The cache lives on while any processor is alive.
    one.reset();
    EXPECT_EQ (panelImageCache().count ("bg_1x.jpg"), 1u);
    two.reset();
    EXPECT_TRUE (panelImageCache().empty());

    VeskProcessor three;
    const auto again = panelImage ("bg", "jpg", false);
    EXPECT_TRUE (again.isValid());
    // After the cache has emptied, the next ask decodes into new pixel data.
    EXPECT_FALSE (again == bg);  // decoded anew
}

TEST (PanelImageCache, BackgroundDecodingSharesEachImageAndStopsWithTheLastProcessor)
{
    using namespace kelvor::ui;
    ASSERT_EQ (VeskProcessor::liveProcessorCount(), 0);
    auto processor = std::make_unique<VeskProcessor>();

    // Asked for from several threads while the background decodes it: one decode, one image.
    const std::vector<juce::String> names { "bg_2x.jpg", "knob_big_2x.png", "knob_big_shadow_2x.png", "atk_led00_on_2x.png" };
    // Starts decoding these names in the background.
    prefetchPanelImages (names);

    std::vector<juce::Image> seen (4);
    std::vector<std::thread> askers;

    // Four threads ask for the same image at once, while the background may still be decoding it.
    for (size_t i = 0; i < seen.size(); ++i)
        askers.emplace_back ([&seen, i] { seen[i] = panelImageNamed ("knob_big_2x.png"); });

    const auto bg = panelImage ("bg", "jpg", true);

    for (auto& t : askers)
        t.join();

    EXPECT_EQ (bg.getWidth(), 2640);
    ASSERT_TRUE (seen[0].isValid());

    for (const auto& image : seen)
        EXPECT_TRUE (image == seen[0]);  // the same pixel data, not a copy

    EXPECT_TRUE (panelImageNamed ("knob_big_2x.png") == seen[0]);

    // The last processor going stops the decoding at once, waits for what is under way and
    // leaves nothing behind; prefetching again finds nothing decoded.
    prefetchPanelImages ({ "bg_1x.jpg", "knob_big_1x.png", "knob_small_1x.png", "knob_small_2x.png" });
    processor.reset();
    EXPECT_TRUE (panelImageCache().empty());

    VeskProcessor again;
    // An unknown name gives an invalid image.
    prefetchPanelImages ({ "knob_small_1x.png", "no_such_image_1x.png" });
    EXPECT_TRUE (panelImageNamed ("knob_small_1x.png").isValid());
    EXPECT_FALSE (panelImageNamed ("no_such_image_1x.png").isValid());
}

TEST (PanelImageCache, StoppingEndsAMadeImageThatDecodesAFilmStripAfterTheBandUnderWay)
{
    // A made image waits for the images it paints with, and decodes itself what nobody decodes
    // yet: a whole film strip is 128 bands, about 0.7 s for the large knob at 2x here, seconds
    // under load. Stopping the decoders finds it there, its slowest point, and must not wait for
    // the rest of the strip, only for the band under way.
    using namespace kelvor::ui;
    std::atomic<bool> making { false };
    // The hold is called with the name of each image being made. It only latches once "test base"
    // has started, and it does not hold anything back.
    setDecoderHold ([&making] (const juce::String& name) { making = making || name == "test base"; });
    // The made image paints from the 2x big knob, so making it starts that strip's decoding.
    makePanelImageInBackground ("test base", [] { return panelImage ("knob_big", "png", true); });

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (10);
    // Polls for up to ten seconds until the made image has started and the strip's cache entry
    // exists.
    while ((! making.load() || panelImageCache().count ("knob_big_2x.png") == 0) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    ASSERT_EQ (panelImageCache().count ("knob_big_2x.png"), 1u) << "the strip's decoding never started";

    const auto start = std::chrono::steady_clock::now();
    // This must stop the strip's decoding partway through and wait only for the band under way.
    clearPanelImageCache();
    const auto elapsed = std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count();
    // Removes the hold so later decoding runs without the callback.
    setDecoderHold ({});

    EXPECT_LT (elapsed, 150.0);  // a band takes about 10 ms here
    EXPECT_TRUE (panelImageCache().empty());

    // The strip is whole again for whoever asks next.
    EXPECT_EQ (panelImage ("knob_big", "png", true).getHeight(), 41728);
    // Empties the cache so the next test starts with nothing decoded.
    clearPanelImageCache();
}
