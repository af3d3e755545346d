/*
 * Builds the logos as vector paths from font glyphs and drawn shapes, and writes each one out as a
 * standalone SVG document string. Each logo's paths become path elements that carry a fill colour
 * and a fill rule and use absolute commands with trimmed numbers. These are wrapped in an svg
 * element whose viewBox is the logo's bounds plus a margin. makeWordmark supplies the letter and
 * stroke geometry that wordmarkSvg writes out.
 */
#include "LogoArt.h"

namespace vesk::art
{
namespace
{
    juce::String number (float v)
    {
        // Two decimals, then trailing zeros and a bare point are trimmed: 3.50 becomes "3.5", 2.00
        // becomes "2", and -0.00 becomes "-0", which is then turned into "0".
        auto s = juce::String (v, 2);

        // Trimming only happens while a point is present, so integers such as "100" keep their
        // zeros.
        while (s.containsChar ('.') && (s.endsWithChar ('0') || s.endsWithChar ('.')))
            s = s.dropLastCharacters (1);

        return s == "-0" ? "0" : s;
    }

    // SVG path data with absolute commands only.
    juce::String svgPathData (const juce::Path& path)
    {
        juce::String d;
        juce::Path::Iterator it (path);

        while (it.next())
        {
            // Each path element becomes one absolute SVG command with its control and end points.
            switch (it.elementType)
            {
                case juce::Path::Iterator::startNewSubPath:
                    d << "M" << number (it.x1) << " " << number (it.y1);
                    break;
                case juce::Path::Iterator::lineTo:
                    d << "L" << number (it.x1) << " " << number (it.y1);
                    break;
                case juce::Path::Iterator::quadraticTo:
                    d << "Q" << number (it.x1) << " " << number (it.y1) << " " << number (it.x2) << " " << number (it.y2);
                    break;
                case juce::Path::Iterator::cubicTo:
                    d << "C" << number (it.x1) << " " << number (it.y1) << " " << number (it.x2) << " " << number (it.y2) << " "
                      << number (it.x3) << " " << number (it.y3);
                    break;
                case juce::Path::Iterator::closePath:
                    d << "Z";
                    break;
                default:
                    break;
            }
        }

        return d;
    }

    // The colour is written as a lowercase #rrggbb, and its alpha is dropped.
    juce::String hex (juce::Colour c) { return "#" + c.toDisplayString (false).toLowerCase(); }

    juce::String svgDocument (juce::Rectangle<float> box, const juce::String& body)
    {
        juce::String s;
        // Width and height equal the viewBox size, so one unit is one pixel, and the viewBox
        // origin lets the paths keep their own coordinates.
        s << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
          << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << number (box.getWidth()) << "\" height=\""
          << number (box.getHeight()) << "\" viewBox=\"" << number (box.getX()) << " " << number (box.getY()) << " "
          << number (box.getWidth()) << " " << number (box.getHeight()) << "\">\n"
          << body << "</svg>\n";
        return s;
    }

    juce::String svgPath (const juce::Path& p, juce::Colour fill)
    {
        // The fill rule follows the path's winding, so the even-odd cut-outs in the monogram frame
        // and the maker disc stay holes.
        const auto rule = p.isUsingNonZeroWinding() ? "nonzero" : "evenodd";
        return "  <path fill=\"" + hex (fill) + "\" fill-rule=\"" + rule + "\" d=\"" + svgPathData (p) + "\"/>\n";
    }

    // Glyph outlines of one line of text with its left end at x and its baseline at y.
    juce::Path lineOfText (const juce::Font& font, const juce::String& text, float x, float y)
    {
        juce::GlyphArrangement glyphs;
        // y is the baseline, not the top of the letters.
        glyphs.addLineOfText (font, text, x, y);
        juce::Path p;
        glyphs.createPath (p);
        return p;
    }

    // The transient: a flat line that leaps to a sharp peak and decays, as the product shapes it.
    juce::Path transientStroke (float x, float y, float width, float height, float thickness)
    {
        juce::Path line;
        line.startNewSubPath (x, y);
        // Flat for the first 30%, a leap to the peak at 36%, a curve down almost to the baseline
        // by 55%, then a line back to the baseline at the full width.
        line.lineTo (x + width * 0.30f, y);
        line.lineTo (x + width * 0.36f, y - height);
        line.quadraticTo (x + width * 0.40f, y - height * 0.15f, x + width * 0.55f, y - height * 0.05f);
        line.lineTo (x + width, y);

        juce::Path stroked;
        // The line is turned into a filled outline with mitered joins and square ends, so it can
        // be written as a fill like the letters.
        juce::PathStrokeType (thickness, juce::PathStrokeType::mitered, juce::PathStrokeType::square)
            .createStrokedPath (stroked, line);
        return stroked;
    }
}  // namespace

Wordmark makeWordmark (const Fonts& fonts)
{
    Wordmark w;
    const auto font = fonts.font (3, 100.0f, 0.06f);
    w.letters = lineOfText (font, "VESK", 0.0f, 100.0f);

    auto ink = w.letters.getBounds();
    // The letters are moved so their ink starts at the origin, and the bounds are read again from
    // the moved path.
    w.letters.applyTransform (juce::AffineTransform::translation (-ink.getX(), -ink.getY()));
    ink = w.letters.getBounds();

    // The stroke sits 26 below the letters, as wide as them, 20 high and 5 thick.
    w.stroke = transientStroke (0.0f, ink.getBottom() + 26.0f, ink.getWidth(), 20.0f, 5.0f);
    w.bounds = ink.getUnion (w.stroke.getBounds());
    return w;
}

juce::String wordmarkSvg (const Fonts& fonts, juce::Colour ink)
{
    const auto w = makeWordmark (fonts);
    // A 4-unit margin keeps the edges of the letters and stroke from touching the edges of the
    // document.
    return svgDocument (w.bounds.expanded (4.0f), svgPath (w.letters, ink) + svgPath (w.stroke, colour::accent));
}

juce::String monogramSvg (const Fonts& fonts, juce::Colour ink)
{
    // A "V" in a rounded square badge, the transient running through its foot.
    const float size = 120.0f;
    juce::Path frame;
    // The outer rectangle is 112 wide with corner 22 and the inner one is 98 wide with corner 16;
    // even-odd winding turns them into a ring 7 wide.
    frame.addRoundedRectangle (4.0f, 4.0f, size - 8.0f, size - 8.0f, 22.0f);
    juce::Path inner;
    inner.addRoundedRectangle (11.0f, 11.0f, size - 22.0f, size - 22.0f, 16.0f);
    frame.setUsingNonZeroWinding (false);
    frame.addPath (inner);

    auto v = lineOfText (fonts.font (3, 74.0f), "V", 0.0f, 0.0f);
    const auto vb = v.getBounds();
    // The V is centred horizontally and placed at 41% of the height, so its centre lands at (60,
    // 49.2).
    v.applyTransform (juce::AffineTransform::translation (size * 0.5f - vb.getCentreX(), size * 0.41f - vb.getCentreY()));

    // The stroke spans x from 24 to 96 along a baseline at y 95, with a peak 12 high.
    const auto stroke = transientStroke (24.0f, size - 25.0f, size - 48.0f, 12.0f, 4.0f);

    return svgDocument ({ 0.0f, 0.0f, size, size }, svgPath (frame, ink) + svgPath (v, ink) + svgPath (stroke, colour::accent));
}

juce::String makerLogoSvg (const Fonts& fonts)
{
    // Reversed colours: light mark and name, for dark grounds. The mark is a disc cut by a
    // rising wave, the name set in wide semibold capitals.
    const auto light = colour::print;
    juce::Path disc;
    disc.addEllipse (0.0f, 0.0f, 60.0f, 60.0f);
    juce::Path wave;
    wave.startNewSubPath (8.0f, 36.0f);
    wave.cubicTo (20.0f, 36.0f, 24.0f, 18.0f, 32.0f, 18.0f);
    wave.cubicTo (40.0f, 18.0f, 42.0f, 40.0f, 52.0f, 40.0f);
    juce::Path cut;
    // The wave is stroked 6 wide and added to the disc under even-odd winding, so it cuts a gap
    // through the disc.
    juce::PathStrokeType (6.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded).createStrokedPath (cut, wave);
    disc.setUsingNonZeroWinding (false);
    disc.addPath (cut);

    const auto name = lineOfText (fonts.font (5, 46.0f, 0.22f), "TOLA", 78.0f, 46.0f);
    // The second word starts 16 units after the right edge of the name's ink, on the same
    // baseline.
    const auto dsp = lineOfText (fonts.font (1, 46.0f, 0.22f), "DSP", name.getBounds().getRight() + 16.0f, 46.0f);

    // The document box is the union of the mark and both words, plus a 4-unit margin.
    auto box = disc.getBounds().getUnion (name.getBounds()).getUnion (dsp.getBounds()).expanded (4.0f);
    return svgDocument (box, svgPath (disc, light) + svgPath (name, light) + svgPath (dsp, colour::accent));
}
}  // namespace vesk::art
