/*
 * Applies a fixed glass highlight to the top rows of an image, in place. Each column gets a band
 * term (two soft plateaus) and a tilt term, computed once. Each row weights the band term from 1
 * at the top down to 0.75 at the last treated row. The sum, times 0.42, screens a pixel when
 * positive and scales it darker when negative.
 */
#include "GlassSheen.h"

#include <cmath>
#include <vector>

namespace tola
{
namespace
{
    // A soft step of width about 0.012 of the image width.
    double logistic (double u) { return 1.0 / (1.0 + std::exp (-u / 0.012)); }

    double band (double x)
    {
        // Each rising step times a falling step forms a plateau: 0.20 high between 0.66 and 0.80,
        // and 0.26 high between 0.835 and 0.985 of the width.
        return 0.20 * logistic (x - 0.66) * logistic (0.80 - x) + 0.26 * logistic (0.985 - x) * logistic (x - 0.835);
    }

    // At x = 0 the tilt is -0.06. The positive part starts only past x = 0.3 and reaches +0.08 - 0
    // at x = 1, so the left side darkens and the right brightens.
    double tilt (double x) { return 0.08 * std::pow (juce::jlimit (0.0, 1.0, (x - 0.3) / 0.7), 1.5) - 0.06 * (1.0 - x); }
}  // namespace

void glassSheenImage (juce::Image& image, int rows)
{
    const int width = image.getWidth();
    const int rowCount = rows < 0 ? image.getHeight() : juce::jmin (rows, image.getHeight());

    if (width <= 0 || rowCount <= 0)
        return;

    // The column terms are the same on every row.
    std::vector<double> bands ((size_t) width), tilts ((size_t) width);
    for (int i = 0; i < width; ++i)
    {
        const auto x = (i + 0.5) / width;
        bands[(size_t) i] = band (x);
        tilts[(size_t) i] = tilt (x);
    }

    const juce::Image::BitmapData pixels (image, 0, 0, width, rowCount, juce::Image::BitmapData::readWrite);

    for (int j = 0; j < rowCount; ++j)
    {
        // For example, with 100 rows the first row weighs 0.9988 and the last 0.7513.
        const auto weight = 0.75 + 0.25 * (1.0 - (j + 0.5) / rowCount);

        for (int i = 0; i < width; ++i)
        {
            const auto f = (float) (0.42 * (weight * bands[(size_t) i] + tilts[(size_t) i]));
            // Columns with almost no effect skip the pixel read and write altogether.
            if (std::abs (f) < 1.0e-4f)
                continue;

            const auto colour = pixels.getPixelColour (i, j);
            if (colour.getAlpha() == 0)
                continue;

            auto r = colour.getFloatRed(), gr = colour.getFloatGreen(), b = colour.getFloatBlue();

            if (f > 0.0f)  // screen
            {
                r = 1.0f - (1.0f - r) * (1.0f - f);
                // Green and blue receive slightly less of the screen than red, so the brightening
                // leans toward red.
                gr = 1.0f - (1.0f - gr) * (1.0f - 0.98f * f);
                b = 1.0f - (1.0f - b) * (1.0f - 0.94f * f);
            }
            else  // darken
            {
                r *= 1.0f + f;
                gr *= 1.0f + f;
                b *= 1.0f + f;
            }

            pixels.setPixelColour (i, j, juce::Colour::fromFloatRGBA (r, gr, b, colour.getFloatAlpha()));
        }
    }
}
}  // namespace tola
