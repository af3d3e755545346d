// The film strips are stored as PNGs cut into bands that decode on their own. Decoded band by
// band they must give exactly what JUCE's own PNG decoder gives, and anything that is not such
// a file must be left to JUCE.

#include "kit/BandedPng.h"
#include "editor/EmbeddedAssets.h"
#include "editor/PanelAssets.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <optional>

using tola::BandedPng;

namespace
{
juce::Image plainDecode (const juce::String& fileName)
{
    const auto asset = tola::findEmbeddedAsset (fileName);
    return juce::ImageFileFormat::loadFrom (asset.data, (size_t) asset.size);
}

// Pixels that differ between two images of one size and format (raw bytes of each pixel).
long differingPixels (const juce::Image& a, const juce::Image& b)
{
    const juce::Image::BitmapData da (a, juce::Image::BitmapData::readOnly), db (b, juce::Image::BitmapData::readOnly);
    long count = 0;

    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            count += std::memcmp (da.getPixelPointer (x, y), db.getPixelPointer (x, y), (size_t) da.pixelStride) != 0;

    return count;
}

juce::Image decodeInBands (const BandedPng& png, bool backwards)
{
    auto image = png.createImage();
    const juce::Image::BitmapData data (image, juce::Image::BitmapData::writeOnly);

    for (int i = 0; i < png.numBands(); ++i)
        EXPECT_TRUE (png.decodeBand (backwards ? png.numBands() - 1 - i : i, data.data, data.lineStride)) << i;

    return image;
}

struct Bytes
{
    juce::MemoryBlock block;

    explicit Bytes (const juce::String& fileName)
    {
        const auto asset = tola::findEmbeddedAsset (fileName);
        block.append (asset.data, (size_t) asset.size);
    }

    juce::uint8* at (size_t i) { return static_cast<juce::uint8*> (block.getData()) + i; }

    // The offset of the first chunk of that type.
    size_t chunk (const char* type)
    {
        for (size_t pos = 8; pos + 12 <= block.getSize();)
        {
            const auto length =
                ((size_t) *at (pos) << 24) | ((size_t) *at (pos + 1) << 16) | ((size_t) *at (pos + 2) << 8) | *at (pos + 3);
            if (std::memcmp (at (pos + 4), type, 4) == 0)
                return pos;
            pos += length + 12;
        }
        return 0;
    }

    std::optional<BandedPng> parse() const { return BandedPng::parse (block.getData(), block.getSize()); }
};
}  // namespace

TEST (BandedPng, EveryFilmStripDecodesBandByBandToExactlyJucesPixels)
{
    for (const auto* name : { "knob_big_1x.png", "knob_big_2x.png", "knob_small_1x.png", "knob_small_2x.png" })
    {
        SCOPED_TRACE (name);
        const auto asset = tola::findEmbeddedAsset (name);
        const auto png = BandedPng::parse (asset.data, (size_t) asset.size);
        ASSERT_TRUE (png.has_value());

        // One band per frame of the 128-frame strip.
        const auto expected = plainDecode (name);
        EXPECT_EQ (png->numBands(), 128);
        EXPECT_EQ (png->rowsPerBand * 128, expected.getHeight());

        // In any order (here backwards), as the background and the paint decode them.
        const auto decoded = decodeInBands (*png, true);
        ASSERT_EQ (decoded.getFormat(), expected.getFormat());
        ASSERT_EQ (decoded.getBounds(), expected.getBounds());
        EXPECT_EQ (differingPixels (decoded, expected), 0);

        // A band alone into an image of its own rows, as a paint decodes a frame that a
        // background decoder is busy with; a band above the image's first row is refused.
        for (const auto band : { 0, 70, 127 })
        {
            const auto rows = png->rowsOf (band);
            juce::Image own (expected.getFormat(), expected.getWidth(), rows.getLength(), false);
            const juce::Image::BitmapData data (own, juce::Image::BitmapData::writeOnly);
            EXPECT_TRUE (png->decodeBand (band, data.data, data.lineStride, rows.getStart()));
            EXPECT_EQ (
                differingPixels (own, expected.getClippedImage ({ 0, rows.getStart(), expected.getWidth(), rows.getLength() })),
                0)
                << band;
            if (band > 0)
            {
                EXPECT_FALSE (png->decodeBand (band - 1, data.data, data.lineStride, rows.getStart()));
            }
        }
    }
}

TEST (BandedPng, AnythingElseIsLeftToJuce)
{
    // Ordinary PNGs (JUCE's writer), a JPEG and no data at all are not banded.
    for (const auto* name : { "knob_big_shadow_2x.png", "atk_led00_on_1x.png", "bg_1x.jpg" })
    {
        const auto asset = tola::findEmbeddedAsset (name);
        EXPECT_FALSE (BandedPng::parse (asset.data, (size_t) asset.size).has_value()) << name;
    }

    EXPECT_FALSE (BandedPng::parse (nullptr, 0).has_value());

    // A damaged band table refuses the file as a whole.
    const std::pair<const char*, std::function<void (Bytes&)>> damages[] = {
        { "band count one short", [] (Bytes& b) { *b.at (b.chunk (BandedPng::indexChunkType) + 15) -= 1; } },
        { "band beyond the end", [] (Bytes& b) { *b.at (b.chunk (BandedPng::indexChunkType) + 16) = 0x7F; } },
        { "interlaced", [] (Bytes& b) { *b.at (b.chunk ("IHDR") + 20) = 1; } },
        { "16 bits per channel", [] (Bytes& b) { *b.at (b.chunk ("IHDR") + 16) = 16; } },
        { "table after the data", [] (Bytes& b) { std::memcpy (b.at (b.chunk (BandedPng::indexChunkType) + 4), "teXt", 4); } },
        { "signature", [] (Bytes& b) { *b.at (1) = 'Q'; } },
    };

    for (const auto& [what, damage] : damages)
    {
        Bytes file ("knob_small_1x.png");
        ASSERT_TRUE (file.parse().has_value());
        damage (file);
        EXPECT_FALSE (file.parse().has_value()) << what;
    }
}

TEST (BandedPng, ADamagedBandFailsAloneAndLeavesItsRowsClear)
{
    Bytes file ("knob_small_1x.png");
    auto png = file.parse();
    ASSERT_TRUE (png.has_value());

    // The fifth band's data scrambled after its chunk header.
    const auto fifth = (size_t) (png->bands[4].chunk - static_cast<const juce::uint8*> (file.block.getData()));
    for (size_t i = fifth + 8; i < fifth + 48; ++i)
        *file.at (i) ^= 0x5A;

    auto image = png->createImage();
    const juce::Image::BitmapData data (image, juce::Image::BitmapData::readWrite);
    std::memset (data.data, 0xEE, (size_t) data.lineStride * (size_t) data.height);

    EXPECT_TRUE (png->decodeBand (3, data.data, data.lineStride));
    EXPECT_FALSE (png->decodeBand (4, data.data, data.lineStride));
    EXPECT_TRUE (png->decodeBand (5, data.data, data.lineStride));
    EXPECT_FALSE (png->decodeBand (128, data.data, data.lineStride));

    const auto expected = plainDecode ("knob_small_1x.png");
    const auto rowsOf = [&] (int band) { return png->rowsOf (band); };

    for (const int band : { 3, 5 })
        EXPECT_EQ (differingPixels (image.getClippedImage ({ 0, rowsOf (band).getStart(), 74, 74 }),
                                    expected.getClippedImage ({ 0, rowsOf (band).getStart(), 74, 74 })),
                   0);

    const auto cleared = image.getClippedImage ({ 0, rowsOf (4).getStart(), 74, 74 });
    for (int y = 0; y < 74; y += 7)
        for (int x = 0; x < 74; x += 7)
            EXPECT_EQ (cleared.getPixelAt (x, y).getARGB(), 0u);
}

TEST (BandedPng, BandsCoveringRowsAreClippedToTheImage)
{
    BandedPng png;
    png.width = 10;
    png.height = 250;
    png.rowsPerBand = 100;
    png.bands.resize (3);

    EXPECT_EQ (png.bandsCovering (0, 100), juce::Range<int> (0, 1));
    EXPECT_EQ (png.bandsCovering (99, 2), juce::Range<int> (0, 2));
    EXPECT_EQ (png.bandsCovering (200, 500), juce::Range<int> (2, 3));
    EXPECT_TRUE (png.bandsCovering (250, 10).isEmpty());
    EXPECT_TRUE (png.bandsCovering (20, 0).isEmpty());
    EXPECT_EQ (png.rowsOf (2), juce::Range<int> (200, 250));
}

TEST (BandedPng, AFrameIsDecodedAloneAndTheRestFollowsInTheBackground)
{
    using namespace kelvor::ui;
    clearPanelImageCache();

    // Nothing asked for the strip before: the frame is decoded at once, exactly as JUCE would.
    const auto frame = panelFilmStripFrame ("knob_big", true, 70, 128);
    const auto expected = plainDecode ("knob_big_2x.png").getClippedImage ({ 0, 326 * 70, 326, 326 });
    ASSERT_EQ (frame.getBounds(), expected.getBounds());
    EXPECT_EQ (differingPixels (frame, expected), 0);

    // Frames outside the strip, and strips that do not exist, are null.
    EXPECT_FALSE (panelFilmStripFrame ("knob_big", true, 128, 128).isValid());
    EXPECT_FALSE (panelFilmStripFrame ("knob_big", true, -1, 128).isValid());
    EXPECT_FALSE (panelFilmStripFrame ("knob_bgi", true, 0, 128).isValid());

    // The whole strip, asked for as an image, waits for (or decodes) the remaining bands.
    EXPECT_EQ (differingPixels (panelImageNamed ("knob_big_2x.png"), plainDecode ("knob_big_2x.png")), 0);
    clearPanelImageCache();
}
