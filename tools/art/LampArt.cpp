/*
 * Draws lamp keys and LEDs in design pixels, each as layered fills and gradients lit from the
 * upper right, in a lit or an unlit state. Soft light and shadows go through drawGlow, which
 * paints the shape into an offscreen image at device resolution, blurs it and draws it back on the
 * pixel grid. Each drawing function therefore needs both a context whose transform already maps
 * design pixels to the image and the same scale value, so the glow is sized to match. ledColour
 * picks an LED colour from the sign of a gain change.
 */
#include "LampArt.h"

#include "overlays/ProductColours.h"

namespace vesk::art
{
void drawGlow (juce::Graphics& g, const juce::Path& shape, juce::Colour colour, float sigma, float scale)
{
    // Work on whole design pixels, so the blurred image lands on the device pixel grid.
    const auto area = shape.getBounds().expanded (sigma * 3.0f).getSmallestIntegerContainer();
    juce::Image glow (juce::Image::ARGB, area.getWidth() * (int) scale, area.getHeight() * (int) scale, true);

    {
        juce::Graphics gg (glow);
        // Moves the area's origin to the image's corner, then scales design pixels up to device
        // pixels.
        gg.addTransform (juce::AffineTransform::translation ((float) -area.getX(), (float) -area.getY()).scaled (scale));
        gg.setColour (colour);
        gg.fillPath (shape);
    }

    // The glow image is at device resolution, so sigma is multiplied by scale to keep the same
    // design-pixel softness.
    blur (glow, sigma * scale);
    // Undoes the scale and puts the image back at the area's whole-pixel origin, so g's own
    // transform lands it on device pixels.
    g.drawImageTransformed (glow,
                            juce::AffineTransform::scale (1.0f / scale).translated ((float) area.getX(), (float) area.getY()));
}

juce::Colour ledColour (float db)
{
    // Any positive change gets the accent colour and any negative change gets coral; only an exact
    // zero falls through to the chip paper colour.
    if (db > 0.0f)
        return colour::accent;
    if (db < 0.0f)
        return colour::coral;
    return juce::Colour (kelvor::ui::colours::chipPaper);
}

void drawLampKey (juce::Graphics& g, const Fonts& fonts, const LampKey& key, bool lit, float scale, bool withWell)
{
    const auto box = key.box;
    // The cap is inset 3 on the sides and top and 5 at the bottom, so a 40 by 30 box gives a 34 by
    // 22 cap.
    const auto cap = juce::Rectangle<float> (box.getX() + 3.0f, box.getY() + 3.0f, box.getWidth() - 6.0f, box.getHeight() - 8.0f);
    const float corner = 3.5f;

    if (withWell)
    {
        // The hole in the face the key sits in, and the cap's shadow thrown down and left.
        juce::Path well;
        // The well reaches 2 beyond the cap on each side and 2.5 below it, with a corner 1.5
        // rounder.
        well.addRoundedRectangle (cap.expanded (2.0f, 2.0f).withBottom (cap.getBottom() + 2.5f), corner + 1.5f);
        g.setColour (juce::Colour (0xFF0B0507));
        g.fillPath (well);
        juce::Path lip;
        lip.addRoundedRectangle (cap.expanded (2.0f, 2.0f).withBottom (cap.getBottom() + 2.5f), corner + 1.5f);
        g.setColour (colour::face.brighter (0.5f).withAlpha (0.35f));
        // The pale stroke is shifted half a pixel left and slightly down, so only the lower left
        // edge of the well shows a light lip.
        g.strokePath (lip, juce::PathStrokeType (0.6f), juce::AffineTransform::translation (-0.5f, 0.6f));

        juce::Path shadow;
        // The shadow is the cap moved down and left, blurred by 1.2 design pixels.
        shadow.addRoundedRectangle (cap.translated (-1.2f, 1.4f), corner);
        drawGlow (g, shadow, juce::Colours::black.withAlpha (0.9f), 1.2f, scale);
    }

    // Satin cap, lit from the upper right.
    juce::Path capPath;
    capPath.addRoundedRectangle (cap, corner);
    // The gradient runs from bright at the top right to dark at the bottom left, which matches the
    // light direction.
    g.setGradientFill (juce::ColourGradient (colour::keyCap.brighter (0.55f), cap.getTopRight(), colour::keyCap.darker (0.35f),
                                             cap.getBottomLeft(), false));
    g.fillPath (capPath);

    // Edge bevels: the top and right faces catch the light, the bottom and left fall away.
    {
        juce::Graphics::ScopedSaveState save (g);
        // Clipping to the cap keeps the bevel ring from spilling into the well.
        g.reduceClipRegion (capPath);
        juce::Path inner;
        inner.addRoundedRectangle (cap.reduced (1.1f), corner - 1.0f);
        g.setGradientFill (juce::ColourGradient (colour::metalLight.withAlpha (0.45f), cap.getTopRight(),
                                                 juce::Colours::black.withAlpha (0.55f), cap.getBottomLeft(), false));
        juce::Path ring (capPath);
        // Even-odd winding makes the inner rectangle cut a hole, leaving a ring about 1.1 wide
        // that takes the bevel gradient.
        ring.setUsingNonZeroWinding (false);
        ring.addPath (inner);
        g.fillPath (ring);
    }

    // Lamp lens across the top of the cap.
    const auto lens = juce::Rectangle<float> (cap.getX() + 5.0f, cap.getY() + 5.5f, cap.getWidth() - 10.0f, 6.5f);
    juce::Path lensPath;
    lensPath.addRoundedRectangle (lens, 2.0f);

    if (lit)
    {
        {
            juce::Graphics::ScopedSaveState save (g);
            // The lens glow is clipped to the cap, so it lights the cap but not the well or the
            // panel around it.
            g.reduceClipRegion (capPath);
            drawGlow (g, lensPath, key.lamp.withAlpha (0.55f), 3.2f, scale);
        }
        // A radial gradient: brightest at the lens centre, falling to the plain lamp colour at its
        // top left corner.
        g.setGradientFill (juce::ColourGradient (key.lamp.brighter (0.9f), lens.getCentre(), key.lamp, lens.getTopLeft(), true));
        g.fillPath (lensPath);
        juce::Path core;
        // The core is inset 18% of the lens width on each side and 2.2 top and bottom: a 24-wide
        // lens gets a core about 15.4 by 2.1.
        core.addRoundedRectangle (lens.reduced (lens.getWidth() * 0.18f, 2.2f), 1.0f);
        drawGlow (g, core, juce::Colour (0xFFFFF6E4).withAlpha (0.9f), 0.9f, scale);
    }
    else
    {
        // When unlit, the lens is the lamp colour darkened and pulled toward the glass colour,
        // darker toward the bottom left.
        g.setGradientFill (
            juce::ColourGradient (key.lamp.darker (1.4f).interpolatedWith (colour::glass, 0.45f), lens.getTopRight(),
                                  key.lamp.darker (3.0f).interpolatedWith (colour::glass, 0.6f), lens.getBottomLeft(), false));
        g.fillPath (lensPath);
    }

    // The lens's glass edge: a dark seat and a fine specular line on its upper right.
    g.setColour (juce::Colours::black.withAlpha (0.7f));
    g.strokePath (lensPath, juce::PathStrokeType (0.7f));
    g.setColour (juce::Colours::white.withAlpha (lit ? 0.55f : 0.28f));
    // The highlight runs 1.1 below the lens top and is brighter when lit.
    g.drawLine (lens.getX() + 2.5f, lens.getY() + 1.1f, lens.getRight() - 1.6f, lens.getY() + 1.1f, 0.6f);

    // Legend printed on the cap below the lens.
    const auto font = fonts.font (2, 9.5f, 0.06f);
    const auto textTop = lens.getBottom();
    const auto textArea = juce::Rectangle<float> (cap.getX(), textTop, cap.getWidth(), cap.getBottom() - textTop);
    const float lineStep = 9.5f;
    // The legend block is centred on the text area: one line sits at the centre, and two lines sit
    // 4.75 above and below it.
    const auto firstY = textArea.getCentreY() - lineStep * 0.5f * (float) (key.legend.size() - 1);

    // An empty legend draws nothing, and each line is centred on its x.
    for (int i = 0; i < key.legend.size(); ++i)
        drawPrintedText (g, font, key.legend[i], { textArea.getCentreX(), firstY + lineStep * (float) i },
                         colour::print.withAlpha (0.92f), scale);
}

void drawLadderLed (juce::Graphics& g, juce::Rectangle<float> box, juce::Colour colour, bool lit, float scale, bool withBezel)
{
    const auto centre = box.getCentre();
    // The segment is always 12 by 6 at the box centre, whatever the box size.
    const auto segment = juce::Rectangle<float> (12.0f, 6.0f).withCentre (centre);
    juce::Path seg;
    seg.addRoundedRectangle (segment, 1.6f);

    if (withBezel)
    {
        g.setColour (juce::Colours::black.withAlpha (0.8f));
        juce::Path seat;
        // The bezel is a dark seat 1 design pixel wider than the segment on every side.
        seat.addRoundedRectangle (segment.expanded (1.0f), 2.2f);
        g.fillPath (seat);
    }

    if (lit)
    {
        juce::Path halo;
        halo.addRoundedRectangle (segment.expanded (0.5f), 2.0f);
        // The order is halo glow, then the radial segment fill, then a small warm core glow on
        // top.
        drawGlow (g, halo, colour.withAlpha (0.85f), 2.2f, scale);
        g.setGradientFill (juce::ColourGradient (colour.brighter (0.7f), centre, colour, segment.getTopLeft(), true));
        g.fillPath (seg);
        juce::Path core;
        core.addRoundedRectangle (segment.reduced (2.5f, 1.8f), 1.0f);
        drawGlow (g, core, juce::Colour (0xFFFFF8EC).withAlpha (0.85f), 0.8f, scale);
    }
    else
    {
        g.setGradientFill (
            juce::ColourGradient (colour.darker (1.3f).interpolatedWith (colour::glass, 0.55f), segment.getTopRight(),
                                  colour.darker (2.6f).interpolatedWith (colour::glass, 0.7f), segment.getBottomLeft(), false));
        g.fillPath (seg);
    }

    // The specular line sits 0.9 below the segment top and is dimmer when unlit.
    g.setColour (juce::Colours::white.withAlpha (lit ? 0.45f : 0.22f));
    g.drawLine (segment.getX() + 2.0f, segment.getY() + 0.9f, segment.getRight() - 1.5f, segment.getY() + 0.9f, 0.5f);
}

void drawBypassLed (juce::Graphics& g, juce::Rectangle<float> box, juce::Colour colour, bool lit, float scale, bool withBezel)
{
    const auto centre = box.getCentre();
    // The lens has an 11-pixel diameter, and the bezel ring around it has 17.
    const auto lens = juce::Rectangle<float> (11.0f, 11.0f).withCentre (centre);

    if (withBezel)
    {
        // Chrome bezel: a ring whose upper right catches the light.
        const auto outer = juce::Rectangle<float> (17.0f, 17.0f).withCentre (centre);
        juce::Path shadow;
        // The bezel's drop shadow is the outer disc moved down and left and blurred by 1 design
        // pixel.
        shadow.addEllipse (outer.translated (-1.2f, 1.2f));
        drawGlow (g, shadow, juce::Colours::black.withAlpha (0.8f), 1.0f, scale);
        g.setGradientFill (juce::ColourGradient (colour::metalLight, outer.getTopRight(), colour::metalDark.darker (0.5f),
                                                 outer.getBottomLeft(), false));
        g.fillEllipse (outer);
        // A second disc 1.6 wider than the lens, with the gradient reversed, gives the ring an
        // inner bevel that faces away from the light; the black disc after it seats the lens.
        g.setGradientFill (juce::ColourGradient (colour::metalDark.darker (0.6f), outer.getTopRight(), colour::metalMid,
                                                 outer.getBottomLeft(), false));
        g.fillEllipse (lens.expanded (1.6f));
        g.setColour (juce::Colours::black);
        g.fillEllipse (lens.expanded (0.5f));
    }

    juce::Path lensPath;
    lensPath.addEllipse (lens);

    if (lit)
    {
        drawGlow (g, lensPath, colour.withAlpha (0.8f), 2.6f, scale);
        g.setGradientFill (juce::ColourGradient (colour.brighter (0.8f), centre, colour.darker (0.1f), lens.getTopLeft(), true));
        g.fillPath (lensPath);
        juce::Path core;
        core.addEllipse (lens.reduced (3.2f));
        drawGlow (g, core, juce::Colour (0xFFFFF8EC).withAlpha (0.9f), 1.0f, scale);
    }
    else
    {
        g.setGradientFill (juce::ColourGradient (colour.darker (1.2f).interpolatedWith (colour::glass, 0.5f), lens.getTopRight(),
                                                 colour.darker (2.8f).interpolatedWith (colour::glass, 0.7f),
                                                 lens.getBottomLeft(), false));
        g.fillPath (lensPath);
    }

    g.setColour (juce::Colours::white.withAlpha (lit ? 0.6f : 0.35f));
    // A small highlight sits 2 right of and 2.5 above the centre, where the light from the upper
    // right strikes.
    g.fillEllipse (juce::Rectangle<float> (3.0f, 2.2f).withCentre (centre.translated (2.0f, -2.5f)));
}
}  // namespace vesk::art
