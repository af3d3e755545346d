/*
 * Implements the shared art helpers: a fixed light direction with a shading measure, the palette
 * constants, seven font faces loaded from files, deterministic per-pixel noise for grain, a
 * separable box blur, text drawn as filled glyph paths centred on a point, and image writers. The
 * pixel operations change a juce::Image in place through BitmapData. Both text drawers build their
 * outline with textPath and then fill it. Fonts::load must succeed before Fonts::font is called,
 * because font reads the loaded faces by index.
 */
#include "ArtKit.h"

#include "kit/ThemeColours.h"
#include "overlays/ProductColours.h"

#include <cmath>
#include <vector>

namespace vesk::art
{
// Dot product of the surface's unit normal with the light vector: angle 0 gives (0, -1), so 0 *
// 0.9487 + (-1) * (-0.3162) = 0.3162.
float facing (float angle) noexcept
{
    const auto d = direction (angle);
    return d.x * lightX + d.y * lightY;
}

// With y pointing down, 0 gives (0, -1), straight up, and pi/2 gives (1, 0), to the right, so
// angles run clockwise.
juce::Point<float> direction (float angle) noexcept { return { std::sin (angle), -std::cos (angle) }; }

namespace colour
{
    using namespace kelvor::ui::colours;
    using tola::theme::tinted;

    // Built from the palette through tinted() rather than from the theme's globals, whose
    // initialisation in another file may not have run yet.
    const juce::Colour chassis { 0xFF150A0E };
    const juce::Colour face = juce::Colour (panelFill).interpolatedWith (tinted (juce::Colour (tola::palette::outline)), 0.5f);
    const juce::Colour print { readoutText };
    const juce::Colour printDim =
        tinted (juce::Colour (tola::palette::silver)).interpolatedWith (juce::Colour (readoutText), 0.35f);
    const juce::Colour accent { productAccent };
    const juce::Colour coral { tola::palette::coral };
    const juce::Colour glass = tinted (juce::Colour (tola::palette::deep)).darker (0.45f);
    const juce::Colour knobBody = juce::Colour (panelFill).darker (0.55f);
    const juce::Colour metalLight =
        tinted (juce::Colour (tola::palette::frost)).interpolatedWith (juce::Colour (0xFFF2EFEA), 0.55f);
    const juce::Colour metalMid =
        tinted (juce::Colour (tola::palette::silver)).interpolatedWith (juce::Colour (0xFFA8A4A2), 0.55f);
    const juce::Colour metalDark =
        tinted (juce::Colour (tola::palette::steel)).interpolatedWith (juce::Colour (0xFF4A4646), 0.5f);
    const juce::Colour keyCap = tinted (juce::Colour (tola::palette::deep)).brighter (0.25f);
}  // namespace colour

bool Fonts::load (const juce::File& folder)
{
    static const char* const files[] = {
        "BarlowCondensed-Regular.ttf", "BarlowCondensed-SemiBold.ttf", "BarlowCondensed-Bold.ttf", "BarlowCondensed-Black.ttf",
        "Barlow-Regular.ttf",          "Barlow-SemiBold.ttf",          "Barlow-Bold.ttf"
    };

    // The count of 7 matches both files[] and faces[]. The first unreadable or empty file, or a
    // face that fails to load, returns false; faces loaded before it stay set.
    for (int i = 0; i < 7; ++i)
    {
        juce::MemoryBlock data;

        if (! folder.getChildFile (files[i]).loadFileAsData (data) || data.getSize() == 0)
            return false;

        faces[i] = juce::Typeface::createSystemTypefaceFor (data.getData(), data.getSize());

        if (faces[i] == nullptr)
            return false;
    }

    return true;
}

juce::Font Fonts::font (int index, float size, float tracking) const
{
    // Same sizing as the editor: point height, tracking as a fixed advance of tracking * size.
    auto f = juce::Font (faces[index]).withPointHeight (size);

    // The kerning factor is relative to font height, so dividing the wanted advance of size *
    // tracking by the height turns it into that factor.
    if (tracking != 0.0f)
        f.setExtraKerningFactor (size * tracking / f.getHeight());

    return f;
}

float hashNoise (int x, int y, uint32_t seed) noexcept
{
    // Unsigned products wrap modulo 2^32, which mixes the coordinates and seed; the xor-shifts
    // spread high bits into the low ones.
    auto h = (uint32_t) x * 374761393u + (uint32_t) y * 668265263u + seed * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    h ^= h >> 16;
    // The low 16 bits span 0..65535; dividing by 32767.5 gives 0..2, so 0 maps to -1 and 65535 to
    // 1.
    return (float) (h & 0xffffu) / 32767.5f - 1.0f;
}

void addGrain (juce::Image& image, juce::Rectangle<int> area, float amount, uint32_t seed)
{
    // Clipping keeps the loops inside the bitmap; an area wholly outside leaves nothing to do.
    area = area.getIntersection (image.getBounds());
    juce::Image::BitmapData data (image, juce::Image::BitmapData::readWrite);

    for (int y = area.getY(); y < area.getBottom(); ++y)
    {
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            auto c = data.getPixelColour (x, y);

            if (c.getAlpha() == 0)
                continue;

            const auto n = hashNoise (x, y, seed) * amount;
            // Each channel is rounded and clamped: 250 shifted by 8.4 gives 258, stored as 255.
            const auto shift = [n] (juce::uint8 v) { return (juce::uint8) juce::jlimit (0, 255, (int) std::lround (v + n)); };
            data.setPixelColour (x, y,
                                 juce::Colour (shift (c.getRed()), shift (c.getGreen()), shift (c.getBlue()), c.getAlpha()));
        }
    }
}

namespace
{
    // One running-sum box filter along every row (horizontal) or every column. Each output is the
    // sum of the 2 * radius + 1 samples around it times norm, with samples past either end counted
    // as zero.
    void boxPass (std::vector<float>& v, int w, int h, int radius, bool horizontal)
    {
        if (radius <= 0)
            return;

        std::vector<float> out (v.size());
        const int n = horizontal ? w : h, lines = horizontal ? h : w;
        const float norm = 1.0f / (float) (2 * radius + 1);

        for (int line = 0; line < lines; ++line)
        {
            auto at = [&] (int i) -> float& { return horizontal ? v[(size_t) (line * w + i)] : v[(size_t) (i * w + line)]; };
            auto put = [&] (int i) -> float& { return horizontal ? out[(size_t) (line * w + i)] : out[(size_t) (i * w + line)]; };

            // Outside the image counts as transparent.
            float sum = 0.0f;
            // Primes the window for i = 0, which covers samples 0..radius.
            for (int i = 0; i <= radius && i < n; ++i)
                sum += at (i);

            for (int i = 0; i < n; ++i)
            {
                // Writes first, then slides the window for i + 1 by adding sample i + radius + 1
                // and dropping sample i - radius. With radius 1, out[0] = (v0 + v1) / 3.
                put (i) = sum * norm;

                if (i + radius + 1 < n)
                    sum += at (i + radius + 1);
                if (i - radius >= 0)
                    sum -= at (i - radius);
            }
        }

        // The filtered values replace the input, so the next pass reads them.
        v.swap (out);
    }
}  // namespace

void blur (juce::Image& image, float sigma)
{
    const int w = image.getWidth(), h = image.getHeight();
    // Three box passes of this radius approximate a Gaussian of the given sigma.
    const int radius = juce::jmax (1, (int) std::lround (std::sqrt (4.0f * sigma * sigma + 1.0f) / 2.0f));

    juce::Image::BitmapData data (image, juce::Image::BitmapData::readWrite);

    // Reads the four bytes of each pixel as separate channels and blurs each through a float
    // buffer, rounding back to 0..255 only at the end.
    for (int channel = 0; channel < 4; ++channel)
    {
        std::vector<float> v ((size_t) (w * h));

        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                v[(size_t) (y * w + x)] = (float) data.getPixelPointer (x, y)[channel];

        for (int pass = 0; pass < 3; ++pass)
        {
            boxPass (v, w, h, radius, true);
            boxPass (v, w, h, radius, false);
        }

        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                data.getPixelPointer (x, y)[channel] =
                    (juce::uint8) juce::jlimit (0, 255, (int) std::lround (v[(size_t) (y * w + x)]));
    }
}

juce::Path textPath (const juce::Font& font, const juce::String& text)
{
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (font, text, 0.0f, 0.0f);

    juce::Path p;
    glyphs.createPath (p);

    // Centre on the cap height rather than the ink, so that rows of labels share one line.
    const auto width = glyphs.getBoundingBox (0, -1, true).getWidth();
    // Cap height is taken as 0.7 of the ascent. Glyphs sit on baseline 0, so an ascent of 20 gives
    // a shift of 7, placing capitals on -7..7.
    const auto capHeight = font.getAscent() * 0.7f;
    p.applyTransform (juce::AffineTransform::translation (-width * 0.5f, capHeight * 0.5f));
    return p;
}

void drawCentredText (juce::Graphics& g, const juce::Font& font, const juce::String& text, juce::Point<float> centre,
                      juce::Colour colour)
{
    g.setColour (colour);
    g.fillPath (textPath (font, text), juce::AffineTransform::translation (centre));
}

void drawPrintedText (juce::Graphics& g, const juce::Font& font, const juce::String& text, juce::Point<float> centre,
                      juce::Colour colour, float scale)
{
    const auto p = textPath (font, text);
    // The dark copy sits half an output pixel left and down: at scale 2 that is 0.25 design units.
    const float px = 0.5f / scale;
    g.setColour (juce::Colours::black.withAlpha (0.35f));
    g.fillPath (p, juce::AffineTransform::translation (centre.translated (-px, px)));
    g.setColour (colour);
    g.fillPath (p, juce::AffineTransform::translation (centre));
}

bool writePng (const juce::Image& image, const juce::File& file)
{
    // JUCE's FileOutputStream appends to an existing file, so the old file is deleted first.
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat png;
    // A stream that failed to open returns false without encoding anything.
    return out.openedOk() && png.writeImageToStream (image, out);
}

bool writeJpeg (const juce::Image& image, const juce::File& file, float quality)
{
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::JPEGImageFormat jpeg;
    jpeg.setQuality (quality);
    return out.openedOk() && jpeg.writeImageToStream (image, out);
}
}  // namespace vesk::art
