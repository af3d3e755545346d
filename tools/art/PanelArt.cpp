/*
 * Paints the panel background into an RGB image, in one fixed order where each layer covers the
 * last: housing, cheeks, face plate, grooves, screws, logo, lamp keys, bypass LED, status slot,
 * knob scales and finally the meter window. All drawing is in a 1320 by 420 unit space, scaled by
 * an integer factor. Positions come from the fixed boxes here and from the PanelLayout passed in.
 * panelScales builds the tick and text data for each knob, and drawScale turns each mark's 0..1
 * position into an angle through knobAngle. Scales for knobs the layout lacks are skipped.
 */
#include "PanelArt.h"

#include "LogoArt.h"

#include <cmath>

namespace vesk::art
{
namespace
{
    // Fixed boxes in panel units, given as x, y, width, height; the face spans x 44 to 1276,
    // meeting the 44-unit cheeks at both sides.
    const juce::Rectangle<float> faceBox { 44.0f, 5.0f, 1232.0f, 405.0f };       // the layout's "door"
    const juce::Rectangle<float> meterWindow { 507.0f, 40.0f, 122.0f, 362.0f };  // inside the meter strip
    const juce::Rectangle<float> statusSlot { 182.0f, 221.0f, 60.0f, 12.0f };    // where the panel writes its status
    // X positions of the vertical engraved grooves, each drawn from y 22 to 398.
    const float dividers[] = { 268.0f, 868.0f, 1064.0f };

    // One mark of a knob scale: a position 0..1, major or minor, and an optional number or word.
    struct Mark
    {
        // Fraction of the knob's travel handed to knobAngle; 0 and 1 are the ends, where drawScale
        // may push longer text outward.
        float position;
        // Major marks get a longer, thicker tick in print colour; minor ones get a shorter, dimmed
        // tick.
        bool major;
        // Empty means no text is printed for the mark.
        juce::String text;
    };

    // The printed scale of one knob, matched to a layout knob by its knob key; label is the
    // printed name.
    struct Scale
    {
        juce::String knob, label;
        // When true the label goes below the knob, at centre y + radius + 15, instead of above it.
        bool labelBelow = false;
        std::vector<Mark> marks;
    };

    // Maps v in lo..hi onto 0..1, e.g. -7.5 dB in -15..15 gives 7.5 / 30 = 0.25.
    float linear (float v, float lo, float hi) { return (v - lo) / (hi - lo); }
    // Log position between 60 Hz and 8 kHz: 60 gives 0, 8000 gives 1, and 700 gives ln 11.67 / ln
    // 133.3, about 0.50.
    float logFocus (float hz) { return std::log (hz / 60.0f) / std::log (8000.0f / 60.0f); }

    // Only positive values get a plus sign: 6 gives "+6", 0 gives "0", -6 gives "-6".
    juce::String signedText (int v) { return v > 0 ? "+" + juce::String (v) : juce::String (v); }

    std::vector<Scale> panelScales()
    {
        std::vector<Scale> scales;

        {
            Scale s { "attack", "ATTACK", false, {} };
            // Thirteen marks 2.5 dB apart from -15 to +15. Even steps are multiples of 5 and carry
            // text: i = 4 gives -5 dB at position 1/3, labelled "-5". An odd step such as i = 3
            // (-7.5 dB) is an unlabelled minor tick.
            for (int i = 0; i <= 12; ++i)
            {
                const auto db = -15.0f + 2.5f * (float) i;
                const bool major = i % 2 == 0;
                s.marks.push_back ({ linear (db, -15.0f, 15.0f), major, major ? signedText ((int) db) : juce::String() });
            }
            scales.push_back (s);
        }
        {
            // The sustain travel is cut into ten equal steps at these breakpoints.
            Scale s { "sustain", "SUSTAIN", false, {} };
            // Eleven labels on eleven equal positions, so the scale is not linear in dB: -3 and +3
            // lie as far from 0 as -24 lies from -18.
            const int points[] = { -24, -18, -12, -6, -3, 0, 3, 6, 12, 18, 24 };
            for (int i = 0; i <= 10; ++i)
            {
                s.marks.push_back ({ (float) i / 10.0f, true, signedText (points[i]) });
                // A minor tick halfway between each pair of labelled ones; the last index adds
                // none, giving 11 major and 10 minor marks.
                if (i < 10)
                    s.marks.push_back ({ ((float) i + 0.5f) / 10.0f, false, {} });
            }
            scales.push_back (s);
        }
        // Both tone knobs share one layout: eleven steps, with major ticks and words only at the
        // ends and the centre.
        for (auto [key, label] : { std::pair { "attack_tone", "ATTACK TONE" }, std::pair { "sustain_tone", "SUSTAIN TONE" } })
        {
            Scale s { key, label, false, {} };
            for (int i = 0; i <= 10; ++i)
                s.marks.push_back ({ (float) i / 10.0f, i == 0 || i == 5 || i == 10,
                                     i == 0    ? "DARK"
                                     : i == 5  ? "0"
                                     : i == 10 ? "BRIGHT"
                                               : "" });
            scales.push_back (s);
        }
        {
            // The switches stand at -60, 0 and +60 degrees.
            const float steps[] = { 75.0f / 270.0f, 0.5f, 195.0f / 270.0f };
            // Speed and band share the three switch positions. With 270 degrees of travel centred
            // at 0.5, -60 and +60 degrees give (135 - 60) / 270 and (135 + 60) / 270, about 0.278
            // and 0.722.
            Scale speed { "speed", "SPEED", false, {} }, band { "band", "BAND", false, {} };
            const char* speedWords[] = { "FAST", "MED", "SLOW" };
            const char* bandWords[] = { "FULL", "LOW", "HIGH" };
            for (int i = 0; i < 3; ++i)
            {
                // Every step is a major mark with a word; drawScale prints these as dots rather
                // than ticks because of the speed and band keys.
                speed.marks.push_back ({ steps[i], true, speedWords[i] });
                band.marks.push_back ({ steps[i], true, bandWords[i] });
            }
            scales.push_back (speed);
            scales.push_back (band);
        }
        {
            Scale s { "focus", "FOCUS", false, {} };
            // Entries with empty text become minor ticks through the isNotEmpty test below, so
            // 100, 400, 1000 and 4000 Hz stay unlabelled.
            const std::pair<float, const char*> marks[] = { { 60.0f, "60" },   { 100.0f, "" },    { 200.0f, "200" },
                                                            { 400.0f, "" },    { 700.0f, "700" }, { 1000.0f, "" },
                                                            { 2000.0f, "2k" }, { 4000.0f, "" },   { 8000.0f, "8k" } };
            for (auto [hz, text] : marks)
                s.marks.push_back ({ logFocus (hz), juce::String (text).isNotEmpty(), text });
            scales.push_back (s);
        }
        {
            // Eleven marks, with majors at i = 0, 5 and 10 labelled 0, 50 and 100; mix below
            // follows the same pattern with words at its ends.
            Scale s { "bite", "BITE", false, {} };
            for (int i = 0; i <= 10; ++i)
                s.marks.push_back ({ (float) i / 10.0f, i % 5 == 0, i == 0 ? "0" : i == 5 ? "50" : i == 10 ? "100" : "" });
            scales.push_back (s);
        }
        {
            Scale s { "mix", "MIX", false, {} };
            for (int i = 0; i <= 10; ++i)
                s.marks.push_back ({ (float) i / 10.0f, i % 5 == 0, i == 0 ? "DRY" : i == 5 ? "50" : i == 10 ? "WET" : "" });
            scales.push_back (s);
        }
        {
            Scale s { "output", "OUTPUT", false, {} };
            for (int i = 0; i <= 12; ++i)
            {
                // 3 dB steps from -18 to +18. Only i = 0, 6 and 12 are major, giving "-18", "0"
                // and "+18" at positions 0, 0.5 and 1.
                const int db = -18 + 3 * i;
                s.marks.push_back ({ linear ((float) db, -18.0f, 18.0f), i % 6 == 0, i % 6 == 0 ? signedText (db) : "" });
            }
            scales.push_back (s);
        }
        {
            // Eight equal steps with majors at 0, 0.5 and 1 and no text; the label is printed
            // below the knob.
            Scale s { "scgain", "SC GAIN", true, {} };
            for (int i = 0; i <= 8; ++i)
                s.marks.push_back ({ (float) i / 8.0f, i % 4 == 0, {} });
            scales.push_back (s);
        }

        return scales;
    }

    // Draws a screw head of the given radius at c in panel units. slotAngle turns the cross
    // recess, and scale is passed to drawGlow for the shadow.
    void drawScrew (juce::Graphics& g, juce::Point<float> c, float radius, float slotAngle, float scale)
    {
        const auto head = juce::Rectangle<float> (radius * 2.0f, radius * 2.0f).withCentre (c);

        // Countersink and the screw's own shadow.
        juce::Path sink;
        // Dark ring 1.3 units wider than the head; the head painted next covers its middle,
        // leaving only a rim.
        sink.addEllipse (head.expanded (1.3f));
        g.setColour (juce::Colours::black.withAlpha (0.55f));
        g.fillPath (sink);
        juce::Path shade;
        // The shadow is shifted one unit left and down, matching the light from the upper right
        // used across the panel.
        shade.addEllipse (head.translated (-1.0f, 1.0f));
        drawGlow (g, shade, juce::Colours::black.withAlpha (0.7f), 0.9f, scale);

        g.setGradientFill (
            juce::ColourGradient (colour::metalLight, head.getTopRight(), colour::metalDark, head.getBottomLeft(), false));
        g.fillEllipse (head);
        // A rim stroke with a second gradient that is clear at top right and dark at bottom left,
        // so the edge deepens only on the shadow side.
        g.setGradientFill (juce::ColourGradient (colour::metalMid.withAlpha (0.0f), head.getTopRight(),
                                                 colour::metalDark.darker (0.4f).withAlpha (0.6f), head.getBottomLeft(), false));
        g.drawEllipse (head.reduced (0.4f), 0.8f);

        // Cross recess: dark on the side away from the light, a lit lip on the other.
        const auto along = direction (slotAngle);
        const auto across = direction (slotAngle + juce::MathConstants<float>::halfPi);
        // Two bars at right angles form the cross, each 1.24 radius long. A light line offset 0.45
        // right and 0.2 up is drawn first, so the slightly narrower dark bar leaves a lit edge on
        // its upper right.
        for (auto d : { along, across })
        {
            const auto a = c - d * (radius * 0.62f), b = c + d * (radius * 0.62f);
            g.setColour (colour::metalLight.withAlpha (0.7f));
            g.drawLine ({ a.translated (0.45f, -0.2f), b.translated (0.45f, -0.2f) }, radius * 0.26f);
            g.setColour (juce::Colour (0xFF1A1214));
            g.drawLine ({ a, b }, radius * 0.24f);
        }
    }

    // Vertical engraved line at x from y1 to y2: a 1-unit dark core centred on x, with a 0.8-unit
    // highlight just left of it.
    void drawGroove (juce::Graphics& g, float x, float y1, float y2)
    {
        // An engraved line: its far wall faces the light.
        g.setColour (juce::Colours::black.withAlpha (0.45f));
        g.fillRect (x - 0.5f, y1, 1.0f, y2 - y1);
        g.setColour (colour::face.brighter (0.9f).withAlpha (0.3f));
        g.fillRect (x - 1.3f, y1, 0.8f, y2 - y1);
    }

    void drawScale (juce::Graphics& g, const Fonts& fonts, const Scale& s, const PanelLayout::Knob& k, float scale)
    {
        // Knobs with radius over 40 get larger offsets, bigger fonts and the connecting arc. For a
        // radius 50 knob, ticks start at 57 and end at 65 (major) or 61.5 (minor), and text sits
        // at 75.
        const bool big = k.radius > 40.0f;
        const auto c = k.centre;
        const auto r = k.radius;
        const auto tickIn = r + (big ? 7.0f : 4.5f);
        const auto majorOut = r + (big ? 15.0f : 9.5f);
        const auto minorOut = r + (big ? 11.5f : 7.5f);
        const auto textRadius = r + (big ? 25.0f : 16.5f);
        const auto numberFont = fonts.font (1, big ? 11.5f : 9.0f, 0.03f);
        // The speed and band scales are switch positions: dots instead of ticks, and a word font.
        const bool wordy = s.knob == "speed" || s.knob == "band";

        if (big)
        {
            // A fine arc ties the big scales together.
            juce::Path arc;
            // The arc lies on the ticks' inner radius and runs from knobAngle(0) to knobAngle(1).
            arc.addCentredArc (c.x, c.y, tickIn, tickIn, 0.0f, knobAngle (0.0f), knobAngle (1.0f), true);
            g.setColour (colour::printDim.withAlpha (0.55f));
            g.strokePath (arc, juce::PathStrokeType (0.8f));
        }

        for (const auto& m : s.marks)
        {
            const auto a = knobAngle (m.position);
            const auto d = direction (a);

            if (wordy)
            {
                g.setColour (colour::print);
                // A 2.6-unit dot, 6.5 units outside the knob edge.
                g.fillEllipse (juce::Rectangle<float> (2.6f, 2.6f).withCentre (c + d * (r + 6.5f)));
            }
            else
            {
                g.setColour (m.major ? colour::print : colour::printDim.withAlpha (0.8f));
                g.drawLine ({ c + d * tickIn, c + d * (m.major ? majorOut : minorOut) }, m.major ? (big ? 1.5f : 1.2f) : 0.9f);
            }

            if (m.text.isNotEmpty())
            {
                auto font = wordy ? fonts.font (2, 9.0f, 0.06f) : numberFont;
                // Word labels sit at r + 18.5 whatever the knob size. Among number scales, only
                // text longer than two characters at position 0 or 1 moves: "-15" at the start of
                // attack or "BRIGHT" at the end of a tone scale gets 4 more units, while "0" at
                // the start of bite does not.
                auto radius = wordy ? r + 18.5f : textRadius;
                // Words at the ends of a travel sit a little further out, so that they clear the ticks.
                if (m.text.length() > 2 && ! wordy && (m.position <= 0.0f || m.position >= 1.0f))
                    radius += 4.0f;
                // Major text is printed in full print colour, minor text dimmed.
                drawPrintedText (g, font, m.text, c + d * radius, m.major ? colour::print : colour::printDim, scale);
            }
        }

        const auto labelFont = big ? fonts.font (2, 18.0f, 0.2f) : fonts.font (2, 11.5f, 0.14f);
        // Labels above the knob clear the scale text: r + 54 above the centre on a big knob, r +
        // 31 on a small one.
        const auto labelY = s.labelBelow ? c.y + r + 15.0f : c.y - r - (big ? 54.0f : 31.0f);
        drawPrintedText (g, labelFont, s.label, { c.x, labelY }, colour::print, scale);
    }

    void drawMeterWindow (juce::Graphics& g, const PanelLayout& layout, const Fonts& fonts, float scale)
    {
        const auto w = meterWindow;
        juce::Path window;
        // The same rounded path serves as the glass fill, as the clip for the recess shadow, and
        // again for the reflection fill.
        window.addRoundedRectangle (w, 7.0f);

        // Raised bezel lip around a recessed smoked window.
        juce::Path lip;
        // The lip is 2.5 units larger on every side with a wider corner, so it shows as a rim
        // around the glass drawn over it.
        lip.addRoundedRectangle (w.expanded (2.5f), 9.0f);
        g.setGradientFill (juce::ColourGradient (colour::face.brighter (0.6f), w.getTopRight(), colour::face.darker (0.6f),
                                                 w.getBottomLeft(), false));
        g.fillPath (lip);

        g.setColour (colour::glass);
        g.fillPath (window);

        {
            // Inside a recess the walls near the light throw shadow onto the floor: top and right.
            juce::Graphics::ScopedSaveState save (g);
            g.reduceClipRegion (window);
            juce::Path outer;
            outer.addRectangle (w.expanded (30.0f));
            // Even-odd filling turns the large rectangle plus the hole into everything outside the
            // hole. The hole is moved 3 left and 2 down, and the clip is the window, so only
            // strips along the window's top and right receive the glow.
            outer.setUsingNonZeroWinding (false);
            juce::Path hole;
            hole.addRoundedRectangle (w.translated (-3.0f, 2.0f), 7.0f);
            outer.addPath (hole);
            drawGlow (g, outer, juce::Colours::black.withAlpha (0.85f), 3.0f, scale);

            // A faint reflection on the glass, from the upper right.
            g.setGradientFill (juce::ColourGradient (juce::Colours::white.withAlpha (0.07f), w.getTopRight(),
                                                     juce::Colours::white.withAlpha (0.0f), w.getCentre(), false));
            g.fillPath (window);
        }

        // Headers, dB figures and ticks between the two ladders.
        const auto header = fonts.font (2, 11.0f, 0.16f);
        const auto figures = fonts.font (1, 9.5f, 0.02f);
        // Headers over the two ladders, either side of the figure column at x 568.
        drawPrintedText (g, header, "ATK", { 532.5f, 66.0f }, colour::accent, scale);
        drawPrintedText (g, header, "SUS", { 603.5f, 66.0f }, colour::accent, scale);
        drawPrintedText (g, fonts.font (1, 9.5f, 0.1f), "dB", { 568.0f, 388.0f }, colour::printDim, scale);

        // Each atk_led part sets one scale row: its box's centre y gives the height and its db
        // value the figure.
        for (const auto& p : layout.parts)
        {
            if (! p.key.startsWith ("atk_led"))
                continue;

            const auto y = p.box.getCentreY();
            // Multiples of 6 dB are major and get a longer tick: -12 leaves remainder 0, while -9
            // leaves 3 and stays minor. The 0.01 tolerance absorbs float error.
            const auto major = std::fmod (std::abs (p.db), 6.0f) < 0.01f;
            g.setColour (major ? colour::print.withAlpha (0.8f) : colour::printDim.withAlpha (0.5f));
            // Ticks reach inward toward the figure at x 568, rightward from 543.5 and leftward
            // from 593.5.
            g.drawLine (543.5f, y, major ? 548.5f : 546.5f, y, 0.8f);
            g.drawLine (593.5f, y, major ? 588.5f : 590.5f, y, 0.8f);
            // Figures are truncated to whole dB and get a plus sign when positive; the 0 dB row is
            // printed in the brighter colour.
            const auto text = p.db > 0 ? "+" + juce::String ((int) p.db) : juce::String ((int) p.db);
            drawPrintedText (g, figures, text, { 568.0f, y }, p.db == 0.0f ? colour::print : colour::printDim, scale);
        }

        // Every part of kind led, on either ladder, is painted after and so over the ticks,
        // coloured by ledColour from its db.
        for (const auto& p : layout.parts)
            if (p.kind == "led")
                drawLadderLed (g, p.box, ledColour (p.db), false, scale, true);
    }
}  // namespace

// Returns a LampKey for each legend whose key the layout has, in the order of the table below;
// legends missing from the layout are left out without error.
std::vector<LampKey> panelLampKeys (const PanelLayout& layout)
{
    struct Legend
    {
        const char* key;
        juce::StringArray lines;
        // Only delta uses the coral lamp; all the others use accent.
        juce::Colour lamp;
    };

    const Legend legends[] = {
        { "in", { "IN" }, colour::accent },      { "autoset", { "AUTO", "SET" }, colour::accent },
        { "clip", { "CLIP" }, colour::accent },  { "auto", { "AUTO", "GAIN" }, colour::accent },
        { "delta", { "DELTA" }, colour::coral }, { "extsc", { "EXT", "SC" }, colour::accent },
    };

    std::vector<LampKey> keys;

    for (const auto& l : legends)
        if (const auto* p = layout.part (l.key))
            keys.push_back ({ l.key, p->box, l.lines, l.lamp });

    return keys;
}

// scaleFactor sets only the pixel size; every coordinate below is in 1320 by 420 panel units
// because the transform is added first. Factor 2, for example, gives a 2640 by 840 image.
juce::Image renderBackground (const PanelLayout& layout, const Fonts& fonts, int scaleFactor)
{
    const auto scale = (float) scaleFactor;
    juce::Image image (juce::Image::RGB, 1320 * scaleFactor, 420 * scaleFactor, true);
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale (scale));

    // Housing: dark anodised cheeks either side of the face.
    g.setGradientFill (juce::ColourGradient (colour::chassis.brighter (0.5f), 1320.0f, 0.0f, colour::chassis.darker (0.3f), 0.0f,
                                             420.0f, false));
    g.fillRect (0.0f, 0.0f, 1320.0f, 420.0f);
    // addGrain works on the image's pixels rather than through g, so it takes pixel bounds: here
    // the whole image, which the housing gradient has just filled.
    addGrain (image, image.getBounds(), 2.5f, 11u);

    // One 44-unit cheek at each side, filled 3 units in from each edge so a sliver of housing
    // shows around it.
    for (float x : { 0.0f, 1276.0f })
    {
        const auto cheek = juce::Rectangle<float> (x, 0.0f, 44.0f, 420.0f);
        g.setGradientFill (juce::ColourGradient (colour::chassis.brighter (0.45f), cheek.getTopRight(),
                                                 colour::chassis.darker (0.2f), cheek.getBottomLeft(), false));
        g.fillRect (cheek.reduced (3.0f, 0.0f));
        // Ribs milled into the cheek, lit on their upper edge.
        for (float y = 60.0f; y < 370.0f; y += 12.0f)
        {
            g.setColour (juce::Colours::black.withAlpha (0.5f));
            // Ribs every 12 units from y 60 to 360, 26 in all, each a 3-unit dark band with a
            // 0.8-unit line under it.
            g.fillRect (x + 12.0f, y, 20.0f, 3.0f);
            g.setColour (colour::metalDark.withAlpha (0.35f));
            g.fillRect (x + 12.0f, y + 3.0f, 20.0f, 0.8f);
        }
        // Slot angles depend on x so the four cheek screws differ: 0.4 and 1.1 on the left, about
        // 1.68 and 0.21 on the right.
        drawScrew (g, { x + 22.0f, 30.0f }, 5.5f, 0.4f + x * 0.001f, scale);
        drawScrew (g, { x + 22.0f, 390.0f }, 5.5f, 1.1f - x * 0.0007f, scale);
    }

    // The face plate throws a shadow down and to the left onto the housing.
    {
        juce::Path plate;
        // The plate outline is moved 4 left and 3 down and drawn before the face, so the face
        // covers all of it but the offset edge.
        plate.addRoundedRectangle (faceBox.translated (-4.0f, 3.0f), 6.0f);
        drawGlow (g, plate, juce::Colours::black.withAlpha (0.9f), 4.0f, scale);
    }

    juce::Path face;
    face.addRoundedRectangle (faceBox, 6.0f);
    g.setGradientFill (
        juce::ColourGradient (colour::face.brighter (0.22f), 1300.0f, -40.0f, colour::face.darker (0.28f), 40.0f, 430.0f, true));
    g.fillPath (face);
    // The face's grain needs pixel bounds, so faceBox is scaled and rounded outward; at factor 2
    // it covers x 88 to 2552 and y 10 to 820.
    addGrain (image, (faceBox * scale).getSmallestIntegerContainer(), 5.0f, 23u);

    // Face edges: the top and right catch the light, the bottom and left fall into shadow.
    {
        juce::Graphics::ScopedSaveState save (g);
        g.reduceClipRegion (face);
        juce::Path ring (face);
        // Even-odd filling of the face plus a 1.6-unit inset copy leaves only a thin edge ring,
        // which the gradient lights at top right and darkens at bottom left.
        ring.setUsingNonZeroWinding (false);
        juce::Path inner;
        inner.addRoundedRectangle (faceBox.reduced (1.6f), 5.0f);
        ring.addPath (inner);
        g.setGradientFill (juce::ColourGradient (colour::face.brighter (1.4f).withAlpha (0.85f), faceBox.getTopRight(),
                                                 juce::Colours::black.withAlpha (0.7f), faceBox.getBottomLeft(), false));
        g.fillPath (ring);
    }

    for (float x : dividers)
        drawGroove (g, x, 22.0f, 398.0f);

    // Four face screws near the corners, each with its own slot angle.
    for (auto [x, y, a] : { std::tuple { 58.0f, 19.0f, 0.3f }, std::tuple { 1262.0f, 19.0f, 1.2f },
                            std::tuple { 58.0f, 396.0f, 0.8f }, std::tuple { 1262.0f, 396.0f, 0.1f } })
        drawScrew (g, { x, y }, 5.0f, a, scale);

    // Printed product logo in the logo area (80, 36) to (250, 116).
    {
        const auto mark = makeWordmark (fonts);
        const auto target = juce::Rectangle<float> (100.0f, 44.0f, 130.0f, 50.0f);
        // Maps the word mark's own units into the 130 by 50 box at (100, 44), centred and keeping
        // its proportions.
        const auto fit = juce::RectanglePlacement (juce::RectanglePlacement::centred).getTransformToFit (mark.bounds, target);
        // The shadow copy sits 0.5 left and 0.5 down and is painted first, so it lies under the
        // print.
        auto shadow = fit.translated (-0.5f, 0.5f);
        g.setColour (juce::Colours::black.withAlpha (0.35f));
        g.fillPath (mark.letters, shadow);
        g.fillPath (mark.stroke, shadow);
        g.setColour (colour::print);
        g.fillPath (mark.letters, fit);
        g.setColour (colour::accent);
        g.fillPath (mark.stroke, fit);
        drawPrintedText (g, fonts.font (2, 9.0f, 0.42f), "TRANSIENT SHAPER", { 165.0f, 106.0f }, colour::printDim, scale);
    }

    drawPrintedText (g, fonts.font (5, 8.5f, 0.3f), "TOLA DSP", { 165.0f, 392.0f }, colour::printDim.withAlpha (0.8f), scale);

    // Left cluster: keys, the bypass LED and the status slot.
    for (const auto& key : panelLampKeys (layout))
        drawLampKey (g, fonts, key, false, scale, true);

    // The LED and its ON legend are drawn only if the layout has a bypass part; the legend sits 6
    // units below the LED box.
    if (const auto* led = layout.part ("bypass"))
    {
        drawBypassLed (g, led->box, colour::accent, false, scale, true);
        drawPrintedText (g, fonts.font (2, 8.0f, 0.12f), "ON", { led->box.getCentreX(), led->box.getBottom() + 6.0f },
                         colour::printDim, scale);
    }

    {
        // A small smoked display window, in the colour of the status box drawn over it.
        juce::Path slot;
        slot.addRoundedRectangle (statusSlot, 2.5f);
        g.setColour (colour::face.brighter (0.8f).withAlpha (0.35f));
        // The highlight stroke is drawn before the fill and shifted 0.5 left and 0.6 down, so only
        // its part outside the slot stays visible after the dark fill.
        g.strokePath (slot, juce::PathStrokeType (0.8f), juce::AffineTransform::translation (-0.5f, 0.6f));
        g.setColour (juce::Colour (0xFF120A0E));
        g.fillPath (slot);
        juce::Graphics::ScopedSaveState save (g);
        g.reduceClipRegion (slot);
        g.setColour (juce::Colours::black.withAlpha (0.6f));
        // A dark line along the top, clipped to the rounded slot, makes the window look recessed.
        g.drawLine (statusSlot.getX(), statusSlot.getY() + 0.5f, statusSlot.getRight(), statusSlot.getY() + 0.5f, 1.2f);
    }

    // Knob scales and labels.
    for (const auto& s : panelScales())
        if (const auto* k = layout.knob (s.knob))
            drawScale (g, fonts, s, *k, scale);

    // Drawn last, so the meter window and its LEDs cover everything drawn before it.
    drawMeterWindow (g, layout, fonts, scale);
    return image;
}
}  // namespace vesk::art
