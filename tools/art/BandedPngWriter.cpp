#include "BandedPngWriter.h"

#include "kit/BandedPng.h"

#include <zlib.h>

#include <cstdlib>
#include <vector>

namespace vesk::art
{
namespace
{
    using Bytes = std::vector<unsigned char>;

    void put32 (Bytes& out, juce::uint32 v)
    {
        for (int shift = 24; shift >= 0; shift -= 8)
            out.push_back ((unsigned char) (v >> shift));
    }

    void putChunk (Bytes& out, const char* type, const Bytes& body)
    {
        put32 (out, (juce::uint32) body.size());
        Bytes typed (type, type + 4);
        typed.insert (typed.end(), body.begin(), body.end());
        out.insert (out.end(), typed.begin(), typed.end());
        put32 (out, (juce::uint32) crc32 (0, typed.data(), (uInt) typed.size()));
    }

    // The bytes JUCE's PNG writer stores for a row: unpremultiplied RGBA, or RGB.
    void rowBytes (const juce::Image::BitmapData& data, int y, bool alpha, unsigned char* out)
    {
        for (int x = 0; x < data.width; ++x)
        {
            const auto* src = data.getPixelPointer (x, y);

            if (alpha)
            {
                juce::PixelARGB p (*reinterpret_cast<const juce::PixelARGB*> (src));
                p.unpremultiply();
                *out++ = p.getRed();
                *out++ = p.getGreen();
                *out++ = p.getBlue();
                *out++ = p.getAlpha();
            }
            else
            {
                const auto* p = reinterpret_cast<const juce::PixelRGB*> (src);
                *out++ = p->getRed();
                *out++ = p->getGreen();
                *out++ = p->getBlue();
            }
        }
    }

    int paeth (int a, int b, int c)
    {
        const auto p = a + b - c;
        const auto pa = std::abs (p - a), pb = std::abs (p - b), pc = std::abs (p - c);
        return (pa <= pb && pa <= pc) ? a : (pb <= pc ? b : c);
    }

    // The row filtered with each allowed filter; the one whose bytes, taken as signed, sum to the
    // least magnitude wins (the usual adaptive choice). Only None, Sub and Up are tried: the
    // averaging filters compress these strips hardly better (2 %) but take twice as long to undo.
    Bytes filterRow (const Bytes& row, const Bytes& prior, int bpp, bool mayUsePrior)
    {
        Bytes best;
        long bestScore = -1;

        for (int filter = 0; filter <= (mayUsePrior ? 2 : 1); ++filter)
        {
            Bytes f (row.size() + 1);
            f[0] = (unsigned char) filter;

            for (size_t i = 0; i < row.size(); ++i)
            {
                const int a = i >= (size_t) bpp ? row[i - (size_t) bpp] : 0;
                const int b = prior[i];
                const int c = i >= (size_t) bpp ? prior[i - (size_t) bpp] : 0;
                int predicted = 0;

                switch (filter)
                {
                    case 1:
                        predicted = a;
                        break;
                    case 2:
                        predicted = b;
                        break;
                    case 3:
                        predicted = (a + b) >> 1;
                        break;
                    case 4:
                        predicted = paeth (a, b, c);
                        break;
                    default:
                        break;
                }

                f[i + 1] = (unsigned char) (row[i] - predicted);
            }

            long score = 0;
            for (size_t i = 1; i < f.size(); ++i)
                score += std::abs ((int) (signed char) f[i]);

            if (bestScore < 0 || score < bestScore)
            {
                bestScore = score;
                best = std::move (f);
            }
        }

        return best;
    }

    bool deflateInto (z_stream& z, const unsigned char* in, size_t size, int flush, Bytes& out)
    {
        z.next_in = const_cast<Bytef*> (in);
        z.avail_in = (uInt) size;
        unsigned char buffer[65536];

        for (;;)
        {
            z.next_out = buffer;
            z.avail_out = sizeof (buffer);
            const auto result = deflate (&z, flush);

            if (result == Z_STREAM_ERROR)
                return false;

            out.insert (out.end(), buffer, buffer + (sizeof (buffer) - z.avail_out));

            if (z.avail_out != 0 && z.avail_in == 0)
                return flush != Z_FINISH || result == Z_STREAM_END;
        }
    }
}  // namespace

bool writeBandedPng (const juce::Image& image, const juce::File& file, int rowsPerBand)
{
    if (! image.isValid() || rowsPerBand <= 0)
        return false;

    const bool alpha = image.hasAlphaChannel();
    const int w = image.getWidth(), h = image.getHeight();
    const int bpp = alpha ? 4 : 3;
    const int numBands = (h + rowsPerBand - 1) / rowsPerBand;
    const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);

    Bytes png { 137, 80, 78, 71, 13, 10, 26, 10 };

    Bytes header;
    put32 (header, (juce::uint32) w);
    put32 (header, (juce::uint32) h);
    header.insert (header.end(), { 8, (unsigned char) (alpha ? 6 : 2), 0, 0, 0 });
    putChunk (png, "IHDR", header);

    // As JUCE's writer: significant bits 8 per channel.
    putChunk (png, "sBIT", alpha ? Bytes { 8, 8, 8, 8 } : Bytes { 8, 8, 8 });

    z_stream z {};
    if (deflateInit (&z, 9) != Z_OK)
        return false;

    bool ok = true;
    Bytes row ((size_t) (w * bpp)), prior (row.size(), 0);
    std::vector<Bytes> bands;

    for (int band = 0; band < numBands && ok; ++band)
    {
        Bytes compressed;
        const int start = band * rowsPerBand, end = juce::jmin (h, start + rowsPerBand);

        for (int y = start; y < end && ok; ++y)
        {
            rowBytes (data, y, alpha, row.data());
            // A band's first row may not refer to the row above (except the image's first).
            const auto filtered = filterRow (row, prior, bpp, y > start || y == 0);
            ok = deflateInto (z, filtered.data(), filtered.size(), Z_NO_FLUSH, compressed);
            prior = row;
        }

        // A full flush ends the band on a byte boundary with the dictionary emptied.
        ok = ok && deflateInto (z, nullptr, 0, band + 1 < numBands ? Z_FULL_FLUSH : Z_FINISH, compressed);
        bands.push_back (std::move (compressed));
    }

    deflateEnd (&z);

    // The band table: rows per band, band count, then each band's IDAT chunk as its offset
    // from the start of the file. A reader finds every band without walking the chunks.
    const auto indexSize = 12 + 8 + 4 * (size_t) numBands;
    auto offset = png.size() + indexSize;
    Bytes index;
    put32 (index, (juce::uint32) rowsPerBand);
    put32 (index, (juce::uint32) numBands);

    for (const auto& band : bands)
    {
        put32 (index, (juce::uint32) offset);
        offset += band.size() + 12;
    }

    putChunk (png, tola::BandedPng::indexChunkType, index);

    for (const auto& band : bands)
        putChunk (png, "IDAT", band);

    putChunk (png, "IEND", {});

    if (! ok)
        return false;

    file.deleteFile();
    return file.replaceWithData (png.data(), png.size());
}
}  // namespace vesk::art
