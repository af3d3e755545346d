/*
 * Checks every embedded image asset against a table of expected files: its format, its 1x size and
 * doubled 2x size, its alpha channel and that some pixel is visible. It also checks that the two
 * knob strips hold 128 square frames whose pointer visibly moves. Each logo must be SVG text that
 * parses into a drawable of some size.
 */
#include "editor/EmbeddedAssets.h"

#include <gtest/gtest.h>
#include <juce_graphics/juce_graphics.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
struct ImageSpec
{
    std::string stem;
    std::string extension;
    int width, height;  // at 1x
};

// The table lists twelve named images plus two ladders of nineteen LEDs each, 50 entries in all.
// For "atk" with n = 4 the stem is "atk_led04_on", in a box 17 wide by 18 tall.
std::vector<ImageSpec> imageSpecs()
{
    std::vector<ImageSpec> specs = {
        { "bg", "jpg", 1320, 420 },
        { "knob_big", "png", 163, 20864 },
        { "knob_small", "png", 74, 9472 },
        { "knob_big_shadow", "png", 364, 364 },
        { "knob_small_shadow", "png", 163, 164 },
        { "in_on", "png", 36, 52 },
        { "extsc_on", "png", 36, 52 },
        { "autoset_on", "png", 42, 51 },
        { "clip_on", "png", 42, 51 },
        { "auto_on", "png", 42, 51 },
        { "delta_on", "png", 42, 51 },
        { "bypass_on", "png", 24, 24 },
    };

    for (const char* ladder : { "atk", "sus" })
    {
        for (int n = 0; n <= 18; ++n)
        {
            // The LEDs of +5 and -5 dB sit in boxes one pixel taller.
            const bool tall = n == 4 || n == 14;
            specs.push_back (
                { std::string (ladder) + "_led" + (n < 10 ? "0" : "") + std::to_string (n) + "_on", "png", 17, tall ? 18 : 17 });
        }
    }

    return specs;
}

// Builds the embedded asset name, for example "bg" at scale 2 gives "bg_2x.jpg".
juce::String fileNameOf (const ImageSpec& s, int scale)
{
    return juce::String (s.stem) + "_" + juce::String (scale) + "x." + juce::String (s.extension);
}

// Returns at the first pixel whose alpha is above 16, so a JPEG, which decodes fully opaque,
// passes at once, while faint near-transparent noise alone does not count.
bool hasVisiblePixels (const juce::Image& image)
{
    const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);

    for (int y = 0; y < image.getHeight(); y += 1)
        for (int x = 0; x < image.getWidth(); ++x)
            if (data.getPixelColour (x, y).getAlpha() > 16)
                return true;

    return false;
}
}  // namespace

TEST (ArtAssets, EveryImageDecodesInItsFormatAtItsSizeAndTwiceThatAt2x)
{
    for (const auto& wanted : imageSpecs())
    {
        for (int scale : { 1, 2 })
        {
            const auto name = fileNameOf (wanted, scale);
            SCOPED_TRACE (name.toStdString());
            const auto asset = tola::findEmbeddedAsset (name);
            ASSERT_TRUE (asset.exists());

            // The stream reads the embedded bytes in place; it is rewound after format detection,
            // which may have read from it.
            juce::MemoryInputStream in (asset.data, (size_t) asset.size, false);
            auto* format = juce::ImageFileFormat::findImageFormatForStream (in);
            ASSERT_NE (format, nullptr);
            EXPECT_EQ (format->getFormatName(), juce::String (wanted.extension == "jpg" ? "JPEG" : "PNG"));

            in.setPosition (0);
            const auto image = format->decodeImage (in);
            ASSERT_TRUE (image.isValid());
            EXPECT_EQ (image.getWidth(), wanted.width * scale);
            EXPECT_EQ (image.getHeight(), wanted.height * scale);

            // Lit parts, strips and shadows carry transparency; the photograph does not.
            EXPECT_EQ (image.hasAlphaChannel(), wanted.extension == "png");
            EXPECT_TRUE (hasVisiblePixels (image));
        }
    }
}

TEST (ArtAssets, KnobStripsHold128SquareFramesWhosePointerTurns)
{
    for (const char* stem : { "knob_big", "knob_small" })
    {
        for (int scale : { 1, 2 })
        {
            const auto asset = tola::findEmbeddedAsset (juce::String (stem) + "_" + juce::String (scale) + "x.png");
            const auto image = juce::ImageFileFormat::loadFrom (asset.data, (size_t) asset.size);
            SCOPED_TRACE (std::string (stem) + " at " + std::to_string (scale) + "x");
            ASSERT_TRUE (image.isValid());
            // Frames are stacked vertically, each as tall as the strip is wide: 163 wide by 20864
            // tall at 1x is 128 frames of 163 by 163.
            EXPECT_EQ (image.getHeight(), image.getWidth() * 128);

            // Frames 0, 64 and 127 (7:30, 12 and 4:30 o'clock) must differ: the pointer moves.
            const int side = image.getWidth();
            // Frame i is the square starting at y = side × i, copied so that its pixels can be
            // compared.
            auto frame = [&] (int i) { return image.getClippedImage ({ 0, side * i, side, side }).createCopy(); };
            auto differing = [side] (const juce::Image& a, const juce::Image& b)
            {
                int count = 0;
                for (int y = 0; y < side; ++y)
                    for (int x = 0; x < side; ++x)
                        count += a.getPixelAt (x, y) != b.getPixelAt (x, y) ? 1 : 0;
                return count;
            };
            // More differing pixels than one row's width are required, so a few stray pixels
            // cannot pass as a moved pointer.
            EXPECT_GT (differing (frame (0), frame (64)), side);
            EXPECT_GT (differing (frame (64), frame (127)), side);
        }
    }
}

TEST (ArtAssets, LogosAreSvgDrawings)
{
    for (const char* name :
         { "wordmark-cream.svg", "wordmark-dark.svg", "monogram-cream.svg", "monogram-dark.svg", "tola-horizontal-reversed.svg" })
    {
        SCOPED_TRACE (name);
        const auto asset = tola::findEmbeddedAsset (name);
        ASSERT_TRUE (asset.exists());

        // The asset bytes are read as UTF-8 text, and parsing must give an svg root before JUCE
        // builds a drawable from it.
        const auto xml = juce::parseXML (juce::String::fromUTF8 (asset.data, asset.size));
        ASSERT_NE (xml, nullptr);
        EXPECT_TRUE (xml->hasTagName ("svg"));

        const auto drawable = juce::Drawable::createFromSVG (*xml);
        ASSERT_NE (drawable, nullptr);
        const auto bounds = drawable->getDrawableBounds();
        // Each logo must measure more than ten units in both directions.
        EXPECT_GT (bounds.getWidth(), 10.0f);
        EXPECT_GT (bounds.getHeight(), 10.0f);
    }
}
