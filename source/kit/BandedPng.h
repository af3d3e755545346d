#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstddef>
#include <optional>
#include <vector>

namespace tola
{
/** A PNG file whose image data is cut into bands of rows that can be decoded on their own, in
    any order and on several threads at once: each band is one IDAT chunk deflated from an empty
    dictionary (zlib's full flush between bands), and the first row of each band is filtered
    without reference to the row above it. A private chunk before the image data, "bdIX", holds
    the rows per band, the number of bands and the offset of each band's IDAT chunk from the
    start of the file (big-endian 32-bit numbers), so that a reader reaches any band without
    walking the others. To every other reader the file is an ordinary PNG with the same pixels.

    The art generator writes the knob film strips this way (one band per frame), so that the
    frames a paint needs can be decoded first and the rest in parallel in the background.

    Only what the generator writes is read here: 8-bit RGBA or RGB, not interlaced, with a
    consistent band table. Anything else does not parse, and is decoded whole by JUCE. */
struct BandedPng
{
    /** The band table's chunk type: ancillary, private, not safe to copy (it describes the
        image data, so an editor that changes the pixels must drop it). */
    static constexpr const char* indexChunkType = "bdIX";

    struct Band
    {
        const juce::uint8* chunk = nullptr;  // the band's IDAT chunk, checked when decoded
        size_t available = 0;                // bytes of the file from there on
    };

    int width = 0, height = 0;
    bool hasAlpha = false;
    int rowsPerBand = 0;
    std::vector<Band> bands;

    /** The band table of a PNG file in memory (which must outlive the result), or nothing when
        the file is not a banded PNG of the kind described above. Reads the header and the table
        only (a damaged band shows when it is decoded). */
    static std::optional<BandedPng> parse (const void* data, size_t size);

    int numBands() const noexcept { return (int) bands.size(); }

    /** The image rows band b covers. */
    juce::Range<int> rowsOf (int band) const noexcept;

    /** The bands that hold the rows [firstRow, firstRow + numRows), clipped to the image. */
    juce::Range<int> bandsCovering (int firstRow, int numRows) const noexcept;

    /** An image of the file's size and pixel format, as JUCE's PNG decoder makes it, with its
        pixels not yet set: every band must be decoded into it before it is drawn. Untouched
        memory of a large image costs nothing until a band is written into it. */
    juce::Image createImage() const;

    /** Decodes band b into its rows of an image made by createImage, given that image's pixel
        memory (first line and line stride): the same pixels JUCE's PNG decoder gives. Touches
        nothing else, so bands may be decoded on several threads at once. Returns false when the
        band's data is damaged; its rows are then cleared. With firstRow, imageData holds the
        image's rows from that one on (an image of a few bands' rows only, say). */
    bool decodeBand (int band, juce::uint8* imageData, int lineStride, int firstRow = 0) const;
};
}  // namespace tola
