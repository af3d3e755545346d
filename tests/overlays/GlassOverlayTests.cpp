#include "OverlayTestSupport.h"

#include "kit/GlassKit.h"
#include "kit/ImageMemory.h"
#include "kit/ThemeColours.h"
#include "overlays/GlassOverlay.h"

#include <gtest/gtest.h>

#if __has_include(<valgrind/memcheck.h>)
#include <valgrind/memcheck.h>
#else
#define VALGRIND_CHECK_MEM_IS_DEFINED(address, bytes) 0
#endif

namespace
{
using tola::GlassOverlay;
using namespace vesk::test;

/** A plain parent filled with one colour, or with a vertical line pattern. */
struct Parent : juce::Component
{
    juce::Colour colour { 0xFF4080C0 };
    void paint (juce::Graphics& g) override { g.fillAll (colour); }
};

struct ClickCounter : juce::Component
{
    int clicks = 0;
    void mouseDown (const juce::MouseEvent&) override { ++clicks; }
};

TEST (GlassOverlay, DownscaleHalvesUntilTheTargetAndResamplesOnlyWhenNeeded)
{
    // Source size, the result's size, and whether halvings alone reach it (exact averages).
    const std::tuple<int, int, int, int, bool> cases[] = {
        { 1000, 369, 250, 92, true }, { 1100, 500, 275, 125, true }, { 7, 3, 1, 1, false },
        { 1, 1, 1, 1, true },         { 999, 99, 249, 24, true },
    };

    for (const auto& [w, h, tw, th, halvesOnly] : cases)
    {
        juce::Image source (juce::Image::ARGB, w, h, true);
        source.clear (source.getBounds(), juce::Colour (0xFF336699));
        const auto result = tola::downscaleImage (source, juce::jmax (1, w / 4), juce::jmax (1, h / 4));
        EXPECT_EQ (result.getWidth(), tw) << w << "x" << h;
        EXPECT_EQ (result.getHeight(), th) << w << "x" << h;
        EXPECT_EQ (result.getFormat(), juce::Image::ARGB);

        const auto pixel = result.getPixelAt (0, 0);
        if (halvesOnly)
            EXPECT_EQ (pixel, juce::Colour (0xFF336699)) << w << "x" << h;
        else
            EXPECT_NEAR (pixel.getBlue(), 0x99, 4) << w << "x" << h;  // stretched at the end
    }

    // Each halving averages 2 × 2 pixels with rounding: (a + b + c + d + 2) >> 2.
    juce::Image checker (juce::Image::ARGB, 4, 2, true);
    checker.setPixelAt (0, 0, juce::Colour (0xFFFFFFFF));
    checker.setPixelAt (1, 0, juce::Colour (0xFF000000));
    checker.setPixelAt (0, 1, juce::Colour (0xFF000000));
    checker.setPixelAt (1, 1, juce::Colour (0xFF010101));
    const auto half = tola::downscaleImage (checker, 2, 1);
    EXPECT_EQ (half.getPixelAt (0, 0).getRed(), (255 + 0 + 0 + 1 + 2) >> 2);
}

TEST (GlassOverlay, BoxBlurSpreadsAndKeepsFlatAreas)
{
    // A one-pixel line blurs to itself: the clamped window repeats the one sample.
    juce::Image line (juce::Image::ARGB, 1, 5, true);
    for (int y = 0; y < 5; ++y)
        line.setPixelAt (0, y, juce::Colour (0xFF102030));
    tola::boxBlurPass (line);
    EXPECT_EQ (line.getPixelAt (0, 2), juce::Colour (0xFF102030));

    // A single bright dot spreads over its 9 × 9 neighbourhood at 1/81 of its value.
    juce::Image dot (juce::Image::ARGB, 21, 21, true);
    dot.setPixelAt (10, 10, juce::Colour (0xFFFFFFFF));
    tola::boxBlurPass (dot);
    EXPECT_EQ (dot.getPixelAt (10, 10).getAlpha(), 255 / 9 / 9);
    EXPECT_EQ (dot.getPixelAt (14, 14).getAlpha(), 255 / 9 / 9);
    EXPECT_EQ (dot.getPixelAt (15, 10).getAlpha(), 0);
}

/** The pixels of an image, each line's bytes both written (checked when run under valgrind's
    memcheck, as scripts/memcheck-overlays.sh runs it) and at full alpha. */
void expectOpaqueAndWritten (const juce::Image& image)
{
    ASSERT_TRUE (image.isValid());
    ASSERT_EQ (image.getFormat(), juce::Image::ARGB);
    const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);
    int translucent = 0;

    for (int y = 0; y < data.height; ++y)
    {
        const auto* line = data.getLinePointer (y);
        EXPECT_EQ (VALGRIND_CHECK_MEM_IS_DEFINED (line, (size_t) (data.width * data.pixelStride)), 0) << "line " << y;

        for (int x = 0; x < data.width; ++x)
            translucent += line[x * data.pixelStride + juce::PixelARGB::indexA] != 0xFF ? 1 : 0;
    }

    EXPECT_EQ (translucent, 0);
}

TEST (GlassOverlay, AnImageWithoutAlphaTurnsOpaqueWithEveryByteWritten)
{
    // The editor's snapshot is an RGB image (the editor is opaque).
    juce::Image rgb (juce::Image::RGB, 1000, 369, true);
    {
        juce::Graphics g (rgb);
        g.setGradientFill (
            juce::ColourGradient (juce::Colour (0xFF102030), 0.0f, 0.0f, juce::Colour (0xFFE0C0A0), 1000.0f, 369.0f, false));
        g.fillAll();
    }

    const auto argb = tola::toSoftwareArgb (rgb);
    expectOpaqueAndWritten (argb);
    EXPECT_EQ (argb.getPixelAt (0, 0), rgb.getPixelAt (0, 0));
    EXPECT_EQ (argb.getPixelAt (613, 201), rgb.getPixelAt (613, 201));
    EXPECT_EQ (argb.getPixelAt (999, 368), rgb.getPixelAt (999, 368));

    expectOpaqueAndWritten (tola::downscaleImage (rgb, 250, 92));

    // An ARGB software image is taken as it is.
    EXPECT_TRUE (tola::toSoftwareArgb (argb) == argb);

    // The backdrop of an opaque parent (a snapshot without alpha) is opaque, so the glass may
    // hide what lies under it.
    struct Opaque : juce::Component
    {
        Opaque() { setOpaque (true); }
        void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (0xFF4080C0)); }
    } parent;
    parent.setSize (1000, 369);
    GlassOverlay overlay (parent, std::make_unique<juce::Component>(), { 600, 200 }, {});
    overlay.setBounds (parent.getLocalBounds());
    expectOpaqueAndWritten (overlay.getBackdrop());
    EXPECT_FALSE (overlay.getOpaqueArea().isEmpty());
}

TEST (GlassOverlay, BackdropIsAQuarterOfTheParentAndMadeOnce)
{
    Parent parent;
    parent.setSize (1000, 369);
    auto content = std::make_unique<ClickCounter>();
    GlassOverlay overlay (parent, std::move (content), { 600, 200 }, {});

    ASSERT_TRUE (overlay.getBackdrop().isValid());
    EXPECT_EQ (overlay.getBackdrop().getBounds(), juce::Rectangle<int> (0, 0, 250, 92));
    EXPECT_EQ (overlay.getBackdrop().getPixelAt (100, 40), juce::Colour (0xFF4080C0));

    parent.colour = juce::Colours::red;  // the picture stays frozen
    EXPECT_EQ (overlay.getBackdrop().getPixelAt (100, 40), juce::Colour (0xFF4080C0));

    Parent empty;
    GlassOverlay noBackdrop (empty, std::make_unique<juce::Component>(), { 10, 10 }, {});
    EXPECT_FALSE (noBackdrop.getBackdrop().isValid());
}

TEST (GlassOverlay, CentresTheContentAndPlacesTheCloseKey)
{
    Parent parent;
    parent.setSize (1000, 369);
    auto content = std::make_unique<ClickCounter>();
    auto* contentPtr = content.get();
    GlassOverlay overlay (parent, std::move (content), { 1180, 560 }, {});
    overlay.setBounds (0, 0, 1569, 579);

    EXPECT_EQ (overlay.getPanelBounds(), juce::Rectangle<int> (784 - 590, 289 - 280, 1180, 560));
    EXPECT_EQ (contentPtr->getBounds(), overlay.getPanelBounds());
    EXPECT_TRUE (contentPtr->isVisible());
    EXPECT_EQ (overlay.getCloseButton().getBounds(), juce::Rectangle<int> (194 + 1180 - 42, 9 + 14, 28, 28));
    EXPECT_EQ (overlay.getCloseButton().getTooltip(), "Close");
    EXPECT_EQ (overlay.getCloseButton().getName(), "close");
    // The close key lies above the content.
    EXPECT_GT (overlay.getIndexOfChildComponent (&overlay.getCloseButton()), overlay.getIndexOfChildComponent (contentPtr));
}

TEST (GlassOverlay, EscapeOutsideClicksAndTheCloseKeyAskToClose)
{
    Parent parent;
    parent.setSize (1000, 369);
    int closes = 0;
    auto content = std::make_unique<ClickCounter>();
    auto* contentPtr = content.get();
    GlassOverlay overlay (parent, std::move (content), { 600, 200 }, [&closes] { ++closes; });
    overlay.setBounds (0, 0, 1000, 369);
    overlay.setVisible (true);
    const auto panel = overlay.getPanelBounds();  // (200, 84, 600, 200)

    using KP = juce::KeyPress;
    EXPECT_FALSE (overlay.keyPressed (KP (KP::escapeKey, juce::ModifierKeys::shiftModifier, 0)));
    EXPECT_FALSE (overlay.keyPressed (KP (KP::returnKey)));
    EXPECT_EQ (closes, 0);
    EXPECT_TRUE (overlay.keyPressed (KP (KP::escapeKey)));
    EXPECT_EQ (closes, 1);

    const std::pair<juce::Point<float>, bool> clicks[] = {
        { { 10.0f, 10.0f }, true },
        { panel.getTopLeft().toFloat(), false },
        { { static_cast<float> (panel.getRight()), 100.0f }, true },
        { { 300.0f, static_cast<float> (panel.getBottom()) - 0.5f }, false },
        { { 300.0f, static_cast<float> (panel.getBottom()) }, true },
    };

    for (const auto& [point, closesNow] : clicks)
    {
        const int before = closes;
        overlay.mouseDown (mouseAt (overlay, point));
        EXPECT_EQ (closes - before, closesNow ? 1 : 0) << point.toString();
    }

    // A click on the panel reaches the content through the normal hit test.
    EXPECT_EQ (overlay.getComponentAt (panel.getCentre()), contentPtr);

    overlay.getCloseButton().triggerClick();
    pumpMessages();
    EXPECT_EQ (closes, 5);

    // Without onClose nothing closes and Escape is not consumed.
    GlassOverlay silent (parent, std::make_unique<juce::Component>(), { 100, 100 }, {});
    silent.setBounds (0, 0, 1000, 369);
    EXPECT_FALSE (silent.keyPressed (KP (KP::escapeKey)));
    silent.mouseDown (mouseAt (silent, { 1.0f, 1.0f }));
}

TEST (GlassOverlay, PaintsTheGlassOnceAndReusesItForContentRepaints)
{
    Parent parent;
    parent.setSize (1000, 369);
    GlassOverlay overlay (parent, std::make_unique<juce::Component>(), { 600, 200 }, {});
    overlay.setBounds (0, 0, 1000, 369);

    juce::Image image (juce::Image::ARGB, 1000, 369, true);
    {
        juce::Graphics g (image);
        overlay.paintEntireComponent (g, false);
    }
    EXPECT_EQ (overlay.getLayerRenderCount(), 1);

    // Dimmed outside (black at 0x59); inside, the blurred parent under the plum tint.
    EXPECT_EQ (image.getPixelAt (5, 5).getAlpha(), 0x59);
    const auto inside = image.getPixelAt (500, 200);
    EXPECT_EQ (inside.getAlpha(), 255);
    EXPECT_GT (inside.getBlue(), inside.getGreen());  // the parent's blue shows through

    for (int i = 0; i < 5; ++i)
    {
        juce::Graphics g (image);
        g.reduceClipRegion (400, 150, 50, 40);  // as a hovered row's repaint would
        overlay.paintEntireComponent (g, false);
    }
    EXPECT_EQ (overlay.getLayerRenderCount(), 1);

    overlay.setBounds (0, 0, 900, 369);  // a new size draws the layer again
    juce::Graphics g (image);
    overlay.paintEntireComponent (g, false);
    EXPECT_EQ (overlay.getLayerRenderCount(), 2);
}
int differingPixels (const juce::Image& a, const juce::Image& b)
{
    int count = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            count += a.getPixelAt (x, y) != b.getPixelAt (x, y);
    return count;
}

// The glass layer drawn plainly: the dimming, the half-size shadow blurred afresh and stretched
// back, the backdrop, the tint, the sheen and the outline. The overlay keeps its shadow between
// openings; the pixels must be the same.
juce::Image plainLayer (GlassOverlay& overlay, float scale)
{
    const int w = overlay.getWidth(), h = overlay.getHeight();
    const int iw = juce::roundToInt ((float) w * scale), ih = juce::roundToInt ((float) h * scale);
    juce::Image layer (juce::Image::ARGB, iw, ih, true, juce::SoftwareImageType());
    juce::Graphics g (layer);
    g.addTransform (juce::AffineTransform::scale ((float) iw / (float) w, (float) ih / (float) h));
    g.fillAll (juce::Colours::black.withAlpha ((juce::uint8) 0x59));

    const auto panel = overlay.getPanelBounds().toFloat();
    juce::Path path;
    path.addRoundedRectangle (panel, 16.0f);

    juce::Image shadow (juce::Image::ARGB, (w + 1) / 2, (h + 1) / 2, true, juce::SoftwareImageType());
    {
        juce::Graphics sg (shadow);
        auto half = path;
        half.applyTransform (juce::AffineTransform::scale (0.5f));
        juce::DropShadow (juce::Colours::black.withAlpha ((juce::uint8) 0x73), 15, { 0, 4 }).drawForPath (sg, half);
    }
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    g.drawImageTransformed (shadow, juce::AffineTransform::scale (2.0f));

    const auto& backdrop = overlay.getBackdrop();
    g.setFillType (juce::FillType (backdrop, juce::AffineTransform::scale ((float) w / (float) backdrop.getWidth(),
                                                                           (float) h / (float) backdrop.getHeight())));
    g.fillPath (path);
    g.setColour (tola::atAlpha (tola::theme::glassTint, tola::glassTintStrength()));
    g.fillPath (path);
    g.setGradientFill (juce::ColourGradient (tola::theme::cream.withAlpha ((juce::uint8) 0x0F), 0.0f, panel.getY(),
                                             tola::theme::cream.withAlpha ((juce::uint8) 0), 0.0f, panel.getBottom(), false));
    g.fillPath (path);
    g.setColour (tola::theme::cream.withAlpha ((juce::uint8) 0x24));
    g.drawRoundedRectangle ({ panel.getX() + 0.5f, panel.getY() + 0.5f, panel.getWidth() - 1.0f, panel.getHeight() - 1.0f },
                            16.0f, 1.0f);
    return layer;
}

TEST (GlassOverlay, TheKeptShadowChangesNoPixel)
{
    // A parent with detail, so that the backdrop is not flat.
    struct Striped : juce::Component
    {
        void paint (juce::Graphics& g) override
        {
            g.fillAll (juce::Colour (0xFF203040));
            for (int x = 0; x < getWidth(); x += 37)
                g.setColour (juce::Colour (0xFFE0A040)), g.fillRect (x, 0, 9, getHeight());
        }
    } parent;
    parent.setSize (1000, 369);

    // The browser's overlay at 100 % and 200 % and an in-between scale; each opened twice, so
    // that the second uses the kept shadow.
    for (const auto scale : { 1.0f, 1.275f, 2.0f })
    {
        for (int opening = 0; opening < 2; ++opening)
        {
            SCOPED_TRACE (juce::String (scale) + " opening " + juce::String (opening));
            GlassOverlay overlay (parent, std::make_unique<juce::Component>(), { 1180, 560 }, {});
            overlay.setBounds (0, 0, 1569, 579);
            overlay.getCloseButton().setVisible (false);
            EXPECT_FALSE (overlay.getOpaqueArea().isEmpty());

            const int iw = juce::roundToInt (1569 * scale), ih = juce::roundToInt (579 * scale);
            juce::Image painted (juce::Image::ARGB, iw, ih, true), expected (juce::Image::ARGB, iw, ih, true);
            {
                juce::Graphics g (painted);
                g.addTransform (juce::AffineTransform::scale (scale));
                overlay.paintEntireComponent (g, false);
            }
            {
                juce::Graphics g (expected);
                g.addTransform (juce::AffineTransform::scale (scale));
                g.drawImageTransformed (plainLayer (overlay, scale),
                                        juce::AffineTransform::scale (1569.0f / (float) iw, 579.0f / (float) ih));
            }
            EXPECT_EQ (differingPixels (painted, expected), 0);
        }
    }

    // A see-through backdrop hides nothing: the overlay claims no opaque area then.
    juce::Component empty;
    empty.setSize (100, 100);
    GlassOverlay clear (empty, std::make_unique<juce::Component>(), { 60, 60 }, {});
    clear.setBounds (0, 0, 100, 100);
    EXPECT_TRUE (clear.getOpaqueArea().isEmpty());
}
}  // namespace
