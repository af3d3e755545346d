#include "PanelFixture.h"

#include <map>

#include "editor/EmbeddedAssets.h"
#include "kit/FallbackTypeface.h"
#include "editor/PanelAssets.h"
#include "kit/Typefaces.h"
#include "engine/AutoSetAnalyser.h"

using kelvor::ui::VeskPanel;
using namespace vesk::test;

// Probes of painted snapshots: only where pixels are the behaviour.

namespace
{
// Pixels of an area that differ clearly between two snapshots of the same size.
int changedPixels (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area, int tolerance = 24)
{
    const juce::Image::BitmapData da (a, juce::Image::BitmapData::readOnly), db (b, juce::Image::BitmapData::readOnly);
    int changed = 0;

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto p = da.getPixelColour (x, y), q = db.getPixelColour (x, y);
            if (std::abs (p.getRed() - q.getRed()) + std::abs (p.getGreen() - q.getGreen()) + std::abs (p.getBlue() - q.getBlue())
                > tolerance)
                ++changed;
        }

    return changed;
}
}  // namespace

TEST_F (PanelTest, ALitLampDiffersWhereTheLampIs)
{
    param ("clip").setValueNotifyingHost (0.0f);
    const auto unlit = snapshot (*panel);
    param ("clip").setValueNotifyingHost (1.0f);
    const auto lit = snapshot (*panel);

    const juce::Rectangle<float> clipKey { 84, 246, 42, 51 };
    EXPECT_GT (meanBrightness (lit, clipKey), meanBrightness (unlit, clipKey) + 0.05f);
    EXPECT_GT (changedPixels (lit, unlit, clipKey.toNearestInt()), 200);
    EXPECT_EQ (changedPixels (lit, unlit, { 0, 0, 84, 420 }), 0);
    EXPECT_EQ (changedPixels (lit, unlit, { 126, 0, 1194, 420 }), 0);

    // The IN key is lit while the effect works.
    const juce::Rectangle<float> inKey { 86, 160, 36, 52 };
    param ("bypass").setValueNotifyingHost (1.0f);
    const auto bypassed = snapshot (*panel);
    EXPECT_GT (meanBrightness (lit, inKey), meanBrightness (bypassed, inKey) + 0.05f);
}

TEST_F (PanelTest, TheZeroDecibelLedIsLitWithNoSignal)
{
    run (0.5);
    const auto working = snapshot (*panel);
    param ("bypass").setValueNotifyingHost (1.0f);
    run (0.5);
    const auto bypassed = snapshot (*panel);

    for (const auto x : { 524.0f, 595.0f })
    {
        const juce::Rectangle<float> zeroLed { x, 222, 17, 17 }, oneLed { x, 207, 17, 15 };
        EXPECT_GT (meanBrightness (working, zeroLed), meanBrightness (bypassed, zeroLed) + 0.1f);
        EXPECT_GT (meanBrightness (working, zeroLed), meanBrightness (working, oneLed) + 0.1f);
        EXPECT_EQ (changedPixels (working, bypassed, oneLed.toNearestInt()), 0);
    }

    // The small bypass LED fades with the ladders.
    const juce::Rectangle<float> bypassLed { 146, 173, 24, 24 };
    EXPECT_GT (meanBrightness (working, bypassLed), meanBrightness (bypassed, bypassLed) + 0.05f);
}

TEST_F (PanelTest, KnobsTurnWithTheirParameters)
{
    setPlain ("attack", -15.0f);
    const auto low = snapshot (*panel);
    setPlain ("attack", 15.0f);
    const auto high = snapshot (*panel);

    EXPECT_GT (changedPixels (low, high, { 298, 103, 148, 148 }), 300);
    EXPECT_EQ (changedPixels (low, high, { 504, 35, 128, 371 }), 0);  // no shadow on the meters
    EXPECT_EQ (changedPixels (low, high, { 600, 0, 720, 420 }), 0);
}

TEST_F (PanelTest, HiResImagesAboveScaleOnePointZeroOne)
{
    for (const auto& [scale, hiRes] :
         { std::pair { 1.0f, false }, std::pair { 1.01f, false }, std::pair { 1.25f, true }, std::pair { 2.0f, true } })
    {
        SCOPED_TRACE (scale);
        kelvor::ui::clearPanelImageCache();
        const auto image = snapshot (*panel, scale);
        EXPECT_EQ (image.getWidth(), juce::roundToInt (1320 * scale));

        const auto& cache = kelvor::ui::panelImageCache();
        EXPECT_EQ (cache.count (hiRes ? "bg_2x.jpg" : "bg_1x.jpg"), 1u);
        EXPECT_EQ (cache.count (hiRes ? "bg_1x.jpg" : "bg_2x.jpg"), 0u);
        EXPECT_EQ (cache.count (hiRes ? "knob_big_2x.png" : "knob_big_1x.png"), 1u);
    }

    // Both scales paint the same panel.
    const auto one = snapshot (*panel, 1.0f);
    const auto two = snapshot (*panel, 2.0f).rescaled (1320, 420, juce::Graphics::highResamplingQuality);
    const juce::Rectangle<float> attack { 298, 103, 148, 148 };
    EXPECT_NEAR (meanBrightness (one, attack), meanBrightness (two, attack), 0.02f);
}

TEST_F (PanelTest, StatusLearnMarksAndReadoutsAreDrawnWhereTheyBelong)
{
    const auto plainPanel = snapshot (*panel);

    param ("autoSet").setValueNotifyingHost (1.0f);
    const auto listening = snapshot (*panel);
    param ("autoSet").setValueNotifyingHost (0.0f);
    EXPECT_GT (changedPixels (plainPanel, listening, { 182, 221, 60, 12 }), 40);
    EXPECT_EQ (changedPixels (plainPanel, listening, { 0, 0, 170, 420 }), 0);

    panel->setMidiLabels ("mix", { { 7, "mix" }, { 21, "attack" }, { 22, "bypass" } });
    const auto learning = snapshot (*panel);
    // The outline ring around MIX (1123, 200, 54, 54), the label under ATTACK and none by the LED.
    EXPECT_GT (changedPixels (plainPanel, learning, { 1119, 196, 62, 4 }), 10);
    EXPECT_GT (changedPixels (plainPanel, learning, { 298, 249, 148, 12 }), 10);
    EXPECT_EQ (changedPixels (plainPanel, learning, { 130, 190, 50, 20 }), 0);
    panel->setMidiLabels ({}, {});
    EXPECT_EQ (changedPixels (plainPanel, snapshot (*panel), panel->getLocalBounds()), 0);

    auto& speed = *panel->findControl ("speed");
    speed.hover = true;
    const auto hovered = snapshot (*panel);
    EXPECT_GT (changedPixels (plainPanel, hovered, { 952, 95 - 17, 52, 15 }), 20);
}

//==============================================================================
namespace
{
// An embedded image as JUCE's own decoders read it, without the panel's image cache.
juce::Image plainDecode (const juce::String& stem, const juce::String& extension, bool hiRes)
{
    static std::map<juce::String, juce::Image> decoded;
    const auto name = stem + (hiRes ? "_2x." : "_1x.") + extension;

    if (decoded.count (name) == 0)
    {
        const auto asset = tola::findEmbeddedAsset (name);
        decoded[name] = juce::ImageFileFormat::loadFrom (asset.data, (size_t) asset.size);
    }

    return decoded[name];
}

// The idle panel painted plainly in the documented order, every image drawn in turn: the
// ground, the photograph, each knob's shadow (kept off the meter strip) and film-strip frame,
// then the lit lamps, each image decoded plainly. The panel paints its unchanging parts once in
// advance and decodes its film strips band by band; the pixels must be the same.
juce::Image paintedInTurn (VeskPanel& panel, float scale)
{
    using namespace kelvor::ui;
    const auto panelImage = plainDecode;
    const bool hiRes = scale > 1.01f;
    juce::Image image (juce::Image::RGB, juce::roundToInt (1320 * scale), juce::roundToInt (420 * scale), true);
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale (scale));
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    g.fillAll (juce::Colour (0xFF2A1219));
    g.drawImage (panelImage ("bg", "jpg", hiRes), { 0.0f, 0.0f, 1320.0f, 420.0f });

    const auto& layout = panelLayout();

    for (const auto& c : panel.getControls())
    {
        if (c->kind == VeskPanel::knob || c->kind == VeskPanel::stepSwitch)
        {
            const auto* k = layout.knob (c->layoutKey);
            const auto* type = layout.type (k->type);
            const auto factor = k->radius / type->radius;
            {
                juce::Graphics::ScopedSaveState save (g);
                g.excludeClipRegion ({ 504, 35, 128, 371 });
                g.drawImage (panelImage (type->name + "_shadow", "png", hiRes), relativeBox (type->shadowRel, k->centre, factor));
            }
            const auto strip = panelImage (type->name, "png", hiRes);
            const auto h = strip.getHeight() / type->frames;
            const auto frame = VeskPanel::filmStripFrame (c->controlPosition(), type->frames);
            g.drawImage (strip.getClippedImage ({ 0, h * frame, strip.getWidth(), h }),
                         relativeBox (type->tightRel, k->centre, factor));
        }
        else
        {
            const auto on = c->parameter->getValue() >= 0.5f;
            if (c->kind == VeskPanel::bypassLed || (c->kind == VeskPanel::inLamp ? ! on : on))
                g.drawImage (panelImage (c->layoutKey + "_on", "png", hiRes), layout.part (c->layoutKey)->box);
        }
    }

    return image;
}
}  // namespace

TEST_F (PanelTest, PaintingTheStillPartsInAdvanceChangesNoPixel)
{
    setPlain ("attack", 11.0f);
    setPlain ("attackTone", -0.6f);
    setPlain ("sustainTone", 0.9f);
    param ("speed").setValueNotifyingHost (1.0f);

    for (const auto scale : { 1.0f, 1.25f, 2.0f })
    {
        SCOPED_TRACE (scale);
        const auto expected = paintedInTurn (*panel, scale);

        // As a first paint: the film strips only begin to decode in the background.
        kelvor::ui::clearPanelImageCache();
        kelvor::ui::VeskPanel::startDecodingImages (processor);
        const auto painted = snapshot (*panel, scale);
        ASSERT_EQ (painted.getBounds(), expected.getBounds());
        EXPECT_EQ (changedPixels (painted, expected, painted.getBounds(), 0), 0);

        // As after a change of scale: a panel whose base and images are made in the background
        // before its paint.
        kelvor::ui::clearPanelImageCache();
        kelvor::ui::VeskPanel fresh (processor, [] (const juce::String&) { return juce::String(); });
        fresh.setBounds (panel->getBounds());
        fresh.prepareForScale (scale);
        const auto prepared = snapshot (fresh, scale);
        ASSERT_EQ (prepared.getBounds(), expected.getBounds());
        EXPECT_EQ (changedPixels (prepared, expected, prepared.getBounds(), 0), 0);
    }
}

//==============================================================================
namespace
{
// A character the face lacks is drawn as the face's "missing glyph" box: the same outline as a
// character no font has. The panel's texts must all be Barlow's own, so the probe looks at the
// embedded face itself, not at the installed faces it falls back to.
bool drawsMissingGlyph (const juce::Font& font, juce::juce_wchar c)
{
    auto typeface = font.getTypefacePtr();
    if (auto* withFallback = dynamic_cast<tola::FallbackTypeface*> (typeface.get()))
        typeface = withFallback->getPrimary();
    juce::Path notdef, glyph;
    typeface->getOutlineForGlyph ((int) 0x10FFFD, notdef);
    juce::Array<int> glyphs;
    juce::Array<float> offsets;
    typeface->getGlyphPositions (juce::String::charToString (c), glyphs, offsets);

    if (glyphs.isEmpty())
        return true;

    typeface->getOutlineForGlyph (glyphs[0], glyph);
    return ! notdef.isEmpty() && glyph.toString() == notdef.toString();
}

juce::String missingIn (const juce::Font& font, const juce::String& text)
{
    juce::String missing;
    for (auto c : text)
        if (drawsMissingGlyph (font, c))
            missing << c;
    return missing;
}
}  // namespace

TEST_F (PanelTest, EveryTextThePanelDrawsHasItsGlyphs)
{
    const auto statusFont = tola::makeFont (2, 10.0f, 0.1f);
    const auto labelFont = tola::makeFont (1, 10.0f, 0.06f);
    const auto readoutFont = tola::makeFont (1, 11.0f, 0.04f);
    const auto editorFont = tola::makeFont (1, 14.0f, 0.04f);

    // The probe sees a missing glyph when there is one.
    ASSERT_EQ (missingIn (statusFont, juce::String::fromUTF8 ("A\xe2\x98\x85")), juce::String::fromUTF8 ("\xe2\x98\x85"));

    EXPECT_EQ (missingIn (statusFont, "LISTENING"), "");
    for (int category = 0; category < 10; ++category)
        EXPECT_EQ (missingIn (statusFont, categoryName (category)), "") << categoryName (category);

    for (int cc = 0; cc < 120; cc += 13)
        EXPECT_EQ (missingIn (labelFont, "CC " + juce::String (cc)), "");

    for (const auto& c : panel->getControls())
    {
        for (float v : { 0.0f, 0.13f, 0.5f, 0.77f, 1.0f })
        {
            c->parameter->setValueNotifyingHost (v);
            const auto text = c->parameter->getCurrentValueAsText();
            EXPECT_EQ (missingIn (readoutFont, text), "") << text;
            EXPECT_EQ (missingIn (editorFont, text), "") << text;
        }
    }
}
