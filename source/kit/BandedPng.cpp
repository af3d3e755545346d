/*
 * Reads PNG files whose image data is split into independently decodable bands. parse walks the
 * chunks from the signature to the band table, checks the header, and records where each band's
 * IDAT chunk starts without reading any pixel data. decodeBand then inflates one band on its own
 * with raw inflate, undoes each row's filter and writes the rows in JUCE's pixel layout into
 * memory the caller provides, using only its own buffers and that band's destination rows. rowsOf
 * and bandsCovering convert between band numbers and image rows, and createImage makes the
 * destination image.
 */
#include "BandedPng.h"

#include <zlib.h>

#include <cstdlib>
#include <cstring>

namespace tola
{
namespace
{
    constexpr juce::uint8 signature[] = { 137, 80, 78, 71, 13, 10, 26, 10 };

    // Chunk lengths and table entries are stored as unsigned big-endian 32-bit numbers.
    juce::uint32 bigEndian32 (const juce::uint8* p) noexcept
    {
        return ((juce::uint32) p[0] << 24) | ((juce::uint32) p[1] << 16) | ((juce::uint32) p[2] << 8) | (juce::uint32) p[3];
    }

    bool isType (const juce::uint8* p, const char* type) noexcept { return std::memcmp (p, type, 4) == 0; }

    // Predicts from left a, above b and upper-left c, whichever is nearest to a + b - c, with ties
    // going to a and then b: a=10, b=20, c=15 gives p=15, pa=5, pb=5, pc=0, so c.
    int paeth (int a, int b, int c) noexcept
    {
        const auto p = a + b - c;
        const auto pa = std::abs (p - a), pb = std::abs (p - b), pc = std::abs (p - c);
        return (pa <= pb && pa <= pc) ? a : (pb <= pc ? b : c);
    }

    // Reverses the row filter in place; `prior` is the unfiltered row above (zeros for none).
    bool unfilter (int filter, juce::uint8* row, const juce::uint8* prior, int length, int bpp) noexcept
    {
        // row excludes the filter byte; the first bpp bytes have no left neighbour, which counts
        // as zero, and the uint8 casts keep the sums modulo 256.
        switch (filter)
        {
            case 0:
                return true;
            case 1:
                for (int i = bpp; i < length; ++i)
                    row[i] = (juce::uint8) (row[i] + row[i - bpp]);
                return true;
            case 2:
                for (int i = 0; i < length; ++i)
                    row[i] = (juce::uint8) (row[i] + prior[i]);
                return true;
            case 3:
                // With the left byte zero, the average is just half the byte above.
                for (int i = 0; i < bpp; ++i)
                    row[i] = (juce::uint8) (row[i] + (prior[i] >> 1));
                for (int i = bpp; i < length; ++i)
                    row[i] = (juce::uint8) (row[i] + ((row[i - bpp] + prior[i]) >> 1));
                return true;
            case 4:
                // With left and upper-left both zero the predictor always returns the byte above,
                // so the first bpp bytes simply add prior.
                for (int i = 0; i < bpp; ++i)
                    row[i] = (juce::uint8) (row[i] + prior[i]);
                for (int i = bpp; i < length; ++i)
                    row[i] = (juce::uint8) (row[i] + paeth (row[i - bpp], prior[i], prior[i - bpp]));
                return true;
            default:
                // An unknown filter type makes decodeBand treat the band as damaged.
                return false;
        }
    }

    // What JUCE's PNG decoder stores for a row: premultiplied ARGB, or RGB.
    void convertRow (const juce::uint8* src, juce::uint8* dest, int width, bool hasAlpha) noexcept
    {
        if (hasAlpha)
        {
            auto* out = reinterpret_cast<juce::PixelARGB*> (dest);

            for (int x = 0; x < width; ++x, src += 4)
            {
                juce::PixelARGB p;
                // The source bytes are in R, G, B, A order, while setARGB takes alpha first.
                p.setARGB (src[3], src[0], src[1], src[2]);
                p.premultiply();
                out[x] = p;
            }
        }
        else
        {
            auto* out = reinterpret_cast<juce::PixelRGB*> (dest);

            for (int x = 0; x < width; ++x, src += 3)
                out[x].setARGB (0, src[0], src[1], src[2]);
        }
    }
}  // namespace

std::optional<BandedPng> BandedPng::parse (const void* data, size_t size)
{
    const auto* p = static_cast<const juce::uint8*> (data);

    if (p == nullptr || size < sizeof (signature) || std::memcmp (p, signature, sizeof (signature)) != 0)
        return {};

    // The chunks before the image data: the header, then the band table (nothing else is read).
    BandedPng png;
    bool header = false;
    size_t pos = sizeof (signature);

    // Each chunk has 12 bytes of overhead: length, type and a trailing CRC, which is never
    // checked.
    while (pos + 12 <= size)
    {
        const auto length = (size_t) bigEndian32 (p + pos);
        const auto* type = p + pos + 4;
        const auto* body = p + pos + 8;

        // length is checked against the bytes left before the body is used. Image data before the
        // table, a palette or transparency data all mean a file this reader does not handle.
        if (length > size - pos - 12 || isType (type, "IDAT") || isType (type, "PLTE") || isType (type, "tRNS"))
            return {};

        if (isType (type, "IHDR"))
        {
            // Width, height, bit depth 8, colour type RGB (2) or RGBA (6), no interlace.
            if (length != 13 || body[8] != 8 || (body[9] != 2 && body[9] != 6) || body[10] != 0 || body[11] != 0 || body[12] != 0)
                return {};

            png.width = (int) bigEndian32 (body);
            png.height = (int) bigEndian32 (body + 4);
            png.hasAlpha = body[9] == 6;
            header = true;
        }
        else if (isType (type, indexChunkType))
        {
            // The table's checks need the width and height, so the header must come first.
            if (! header || length < 8)
                return {};

            png.rowsPerBand = (int) bigEndian32 (body);
            const auto count = (size_t) bigEndian32 (body + 4);

            // The size limits keep width * 4 + 1 within int. count must equal the rows rounded up
            // to whole bands, so height 100 with 30 rows per band needs (100 + 29) / 30 = 4, and
            // the body must hold exactly one offset per band.
            if (png.width <= 0 || png.height <= 0 || png.width > 1 << 16 || png.height > 1 << 20 || png.rowsPerBand <= 0
                || (long long) count != ((long long) png.height + png.rowsPerBand - 1) / png.rowsPerBand
                || length != 8 + 4 * count)
                return {};

            for (size_t b = 0; b < count; ++b)
            {
                const auto offset = (size_t) bigEndian32 (body + 8 + 4 * b);

                // Each band must start after the table chunk and leave room for a chunk's 12 bytes
                // of overhead. available keeps the rest of the file so decodeBand can bound the
                // IDAT length.
                if (offset < pos + 12 + length || offset + 12 > size)
                    return {};

                png.bands.push_back ({ p + offset, size - offset });
            }

            return png;
        }

        pos += length + 12;
    }

    // No table before the end of the file means this is not a banded file.
    return {};
}

juce::Range<int> BandedPng::rowsOf (int band) const noexcept
{
    // A band past the end gives an empty range at height. With height 100 and 30 rows per band,
    // band 3 covers [90, 100).
    const auto start = juce::jlimit (0, height, band * rowsPerBand);
    return { start, juce::jmin (height, start + rowsPerBand) };
}

juce::Range<int> BandedPng::bandsCovering (int firstRow, int numRows) const noexcept
{
    const auto start = juce::jlimit (0, height, firstRow);
    const auto end = juce::jlimit (start, height, firstRow + juce::jmax (0, numRows));

    if (end <= start || rowsPerBand <= 0)
        return {};

    // firstRow 25 with numRows 40 gives rows [25, 65), so bands [25 / 30, 64 / 30 + 1) = [0, 3).
    return { start / rowsPerBand, (end - 1) / rowsPerBand + 1 };
}

juce::Image BandedPng::createImage() const
{
    // As JUCE's decoder: ARGB when the file has alpha, else RGB, in the native image type.
    juce::Image image (hasAlpha ? juce::Image::ARGB : juce::Image::RGB, width, height, false);
    image.getProperties()->set ("originalImageHadAlpha", image.hasAlphaChannel());
    return image;
}

bool BandedPng::decodeBand (int band, juce::uint8* imageData, int lineStride, int firstRow) const
{
    if (band < 0 || band >= numBands() || imageData == nullptr)
        return false;

    const auto rows = rowsOf (band);

    // imageData starts at image row firstRow, so a band starting earlier would write before it.
    if (rows.getStart() < firstRow)
        return false;
    const int bpp = hasAlpha ? 4 : 3;
    const int rowBytes = width * bpp;
    // Holds two rows, each with its filter byte: current and prior swap after each row, and prior
    // starts as zeros.
    std::vector<juce::uint8> buffer (2 * (size_t) (rowBytes + 1), 0);
    auto* current = buffer.data();
    auto* prior = current + rowBytes + 1;  // zeros: a band's first row refers to no row above

    // The band's IDAT chunk; the first band's data opens with the zlib header (deflate, no
    // preset dictionary), which raw inflating skips.
    const auto& chunk = bands[(size_t) band];
    auto length = (size_t) bigEndian32 (chunk.chunk);
    const auto* deflated = chunk.chunk + 8;
    bool ok = isType (chunk.chunk + 4, "IDAT") && length <= chunk.available - 12;

    if (ok && band == 0)
    {
        // The zlib header must name deflate in the low nibble of its first byte, form a multiple
        // of 31 as a 16-bit number, and have the preset-dictionary bit clear.
        ok = length >= 2 && (deflated[0] & 0x0F) == 8 && (deflated[0] * 256 + deflated[1]) % 31 == 0 && (deflated[1] & 0x20) == 0;
        deflated += 2;
        length -= 2;
    }

    z_stream z {};
    // Negative window bits select raw deflate with no header or checksum, so a later band can
    // start where the full flush left the stream.
    ok = ok && inflateInit2 (&z, -MAX_WBITS) == Z_OK;
    z.next_in = const_cast<Bytef*> (deflated);
    z.avail_in = ok ? (uInt) length : 0;

    int y = rows.getStart();

    for (; ok && y < rows.getEnd(); ++y)
    {
        z.next_out = current;
        z.avail_out = (uInt) rowBytes + 1;

        // Inflates until the row and its filter byte are filled, stopping early on an error or
        // when the input runs out.
        while (z.avail_out > 0)
        {
            const auto result = inflate (&z, Z_SYNC_FLUSH);

            // Stream end is accepted only once the row is full, as happens on the last band.
            if (result != Z_OK && ! (result == Z_STREAM_END && z.avail_out == 0))
                break;
        }

        const int filter = current[0];

        // Filters that look at the row above are not allowed on a band's first row, except
        // on the image's own first row (where the row above is zeros by definition).
        ok = z.avail_out == 0 && (filter <= 1 || y > rows.getStart() || y == 0)
             && unfilter (filter, current + 1, prior + 1, rowBytes, bpp);

        if (ok)
        {
            convertRow (current + 1, imageData + (size_t) (y - firstRow) * (size_t) lineStride, width, hasAlpha);
            // The row was unfiltered in place, so after the swap prior holds the true bytes for
            // the next row's filter.
            std::swap (current, prior);
        }
    }

    inflateEnd (&z);

    if (! ok)
        for (int row = rows.getStart(); row < rows.getEnd(); ++row)
            std::memset (imageData + (size_t) (row - firstRow) * (size_t) lineStride, 0, (size_t) lineStride);

    return ok;
}
}  // namespace tola
