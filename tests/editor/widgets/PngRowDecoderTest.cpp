/*
 * Checks that PngRowDecoder gives the same bytes as JUCE's own loader, both for the embedded
 * pictures and for small PNGs that writePng builds in memory. sameRows is the common measure: it
 * sets a decoded band against the same rows of JUCE's whole picture. One decoder is asked for many
 * bands out of order, because it notes restart places as it reads and later bands start from them.
 * Further tests bound the size of those notes and try bands outside the picture and data cut
 * short.
 */
#include <gtest/gtest.h>

#include "BinaryData.h"
#include "editor/widgets/PngRowDecoder.h"

#include <zlib.h>

#include <cstring>
#include <vector>

namespace
{
/** Compares the rows of a band with the same rows of a whole picture, byte for byte (no padding). */
::testing::AssertionResult sameRows (const juce::Image& band, const juce::Image& whole, int firstRow)
{
    if (! band.isValid() || ! whole.isValid())
        return ::testing::AssertionFailure() << "a null image";
    // Must come before the pixels are opened: 10 rows from row 45 of a 50 row picture would need
    // row 54, which does not exist.
    if (band.getFormat() != whole.getFormat() || band.getWidth() != whole.getWidth()
        || firstRow + band.getHeight() > whole.getHeight())
        return ::testing::AssertionFailure() << "format or size differ: " << band.getWidth() << " x "
                                             << band.getHeight() << " from row " << firstRow << " of "
                                             << whole.getWidth() << " x " << whole.getHeight();
    const juce::Image::BitmapData a (band, juce::Image::BitmapData::readOnly);
    // Opens only the matching rows, so line y here is row firstRow + y of the picture and pairs
    // with line y of the band.
    const juce::Image::BitmapData b (whole, 0, firstRow, whole.getWidth(), band.getHeight());
    for (int y = 0; y < band.getHeight(); ++y)
        if (std::memcmp (a.getLinePointer (y), b.getLinePointer (y), (size_t) (a.pixelStride * a.width)) != 0)
            return ::testing::AssertionFailure() << "row " << firstRow + y << " differs";
    return ::testing::AssertionSuccess();
}

TEST (PngRowDecoder, EveryEmbeddedPictureComesOutAsJuceDecodesIt)
{
    int pictures = 0;
    for (int i = 0; i < BinaryData::namedResourceListSize; ++i)
    {
        const juce::String name (BinaryData::namedResourceList[i]);
        if (! name.endsWith ("_png"))
            continue;
        SCOPED_TRACE (name);
        int size = 0;
        const auto* data = BinaryData::getNamedResource (name.toRawUTF8(), size);
        const auto expected = juce::ImageFileFormat::loadFrom (data, (size_t) size);
        ASSERT_TRUE (expected.isValid());

        PngRowDecoder decoder (data, (size_t) size);
        ASSERT_TRUE (decoder.isValid());
        // Decoded whole by JUCE instead, a frame of a large strip would cost the whole strip.
        EXPECT_TRUE (decoder.readsBandsAlone()) << "the artwork must be 8 bits per channel and not interlaced";
        EXPECT_EQ (decoder.getWidth(), expected.getWidth());
        EXPECT_EQ (decoder.getHeight(), expected.getHeight());
        EXPECT_EQ (decoder.getFormat(), expected.getFormat());
        EXPECT_TRUE (sameRows (decoder.decodeRows (0, decoder.getHeight()), expected, 0));

        // Bands anywhere, deepest first (the first pass then runs to the end at once), then from the top down,
        // each started from its nearest restart place: the last rows, a band across the middle, the first row.
        const auto h = decoder.getHeight();
        // For 76 rows the bands are 66 + 10, 25 + 25, 0 + 1, 38 + 1 and 75 + 1. Below 7 rows h / 7
        // is 0, and the count check skips that band.
        for (const auto [first, count] : { std::pair { h - h / 7, h / 7 }, std::pair { h / 3, h / 3 }, std::pair { 0, 1 },
                                           std::pair { h / 2, 1 }, std::pair { h - 1, 1 } })
            if (count > 0)
                EXPECT_TRUE (sameRows (decoder.decodeRows (first, count), expected, first)) << first << " + " << count;
        ++pictures;
    }
    // Without a minimum the test would pass on an empty resource list, having compared nothing.
    EXPECT_GE (pictures, 90);
}

TEST (PngRowDecoder, FramesOfALargeStripStartFromTheNearestPlaceAboveThem)
{
    int size = 0;
    const auto* data = BinaryData::getNamedResource ("fx_reel_left_900_png", size);
    const auto whole = juce::ImageFileFormat::loadFrom (data, (size_t) size);
    PngRowDecoder decoder (data, (size_t) size);
    EXPECT_EQ (decoder.getIndexBytes(), 0u) << "nothing noted before anything is asked for";

    // The frames as the animation asks for them, from the top; each is a band of 342 rows.
    const int frameHeight = whole.getHeight() / 90;
    // Neighbouring frames, jumps ahead and steps back are mixed, so a band may lie before or after
    // the one decoded last.
    for (int frame : { 0, 1, 2, 45, 89, 88, 3, 60 })
        EXPECT_TRUE (sameRows (decoder.decodeRows (frame * frameHeight, frameHeight), whole, frame * frameHeight))
            << "frame " << frame;

    // One 32 KB window per restart place at least a quarter of a megabyte apart: well below the frames' size.
    EXPECT_GT (decoder.getIndexBytes(), 10u * 32768u);
    // The limits come to 327,680 and 2,949,120 bytes; the upper one allows 4 KB beside each
    // window.
    EXPECT_LT (decoder.getIndexBytes(), 80u * (32768u + 4096u));
}

// A small PNG writer for pictures this program does not embed: every colour type of 8 bits, each filter.
struct Synthetic
{
    // The PNG number: 0 grey, 2 RGB, 3 palette, 4 grey and alpha, 6 RGBA. It also indexes
    // channelsOf, so it must stay within 0 to 6.
    int colourType;
    int width, height;
    std::vector<std::uint8_t> transparency; // tRNS chunk, empty: none
    int interlace = 0;
    // 8 or 16. A smaller depth would make bytesPerPixel 0 for a single channel (1 * 4 / 8), and
    // the filters could not find the pixel to the left.
    int bitDepth = 8;
};

// Appends one chunk: length, four type letters, data and CRC. Numbers go highest byte first, so a
// length of 13 becomes 0, 0, 0, 13. The length counts the data alone.
void putChunk (std::vector<std::uint8_t>& png, const char* type, const std::vector<std::uint8_t>& data)
{
    const auto length = (std::uint32_t) data.size();
    for (int shift : { 24, 16, 8, 0 })
        png.push_back ((std::uint8_t) (length >> shift));
    // The CRC covers the type and the data but not the length, so it starts here. An index is kept
    // and not a pointer, because the inserts may move the vector's memory.
    const auto start = png.size();
    png.insert (png.end(), type, type + 4);
    png.insert (png.end(), data.begin(), data.end());
    const auto crc = (std::uint32_t) crc32 (0, png.data() + start, (uInt) (png.size() - start));
    for (int shift : { 24, 16, 8, 0 })
        png.push_back ((std::uint8_t) (crc >> shift));
}

// Builds a whole PNG: rows from a formula, each led by its filter byte, compressed as one zlib
// stream and then wrapped in chunks. PLTE and tRNS have to stand before IDAT.
std::vector<std::uint8_t> writePng (const Synthetic& s)
{
    static const int channelsOf[] = { 1, 0, 3, 1, 2, 0, 4 };
    const int bytesPerPixel = channelsOf[s.colourType] * s.bitDepth / 8;
    const auto rowBytes = (size_t) (s.width * channelsOf[s.colourType] * s.bitDepth + 7) / 8;

    // Pixels with structure (so that every filter has something to predict) and every value somewhere.
    const auto value = [&s] (size_t i, int y)
    {
        const auto v = (std::uint8_t) ((i * 7 + (size_t) y * 13 + ((i * (size_t) y) >> 3)) & 0xff);
        // The palette written below has five entries, so indices are kept to 0 to 4.
        return s.colourType == 3 ? (std::uint8_t) (v % 5) : v;
    };
    std::vector<std::uint8_t> raw;
    if (s.interlace != 0)
    {
        // The seven passes of Adam7, each row unfiltered.
        const int passes[7][4] = { { 0, 0, 8, 8 }, { 4, 0, 8, 8 }, { 0, 4, 4, 8 }, { 2, 0, 4, 4 },
                                   { 0, 2, 2, 4 }, { 1, 0, 2, 2 }, { 0, 1, 1, 2 } };
        // Each pass gives first column, first row, column step and row step. At 40 x 50 the first
        // pass takes columns 0 to 32 and rows 0 to 48, which is 7 rows of 5 pixels. A pass
        // starting right of the picture adds nothing, not even filter bytes.
        for (const auto& pass : passes)
            for (int y = pass[1]; y < s.height && pass[0] < s.width; y += pass[3])
            {
                raw.push_back (0);
                for (int x = pass[0]; x < s.width; x += pass[2])
                    for (int b = 0; b < bytesPerPixel; ++b)
                        raw.push_back (value ((size_t) (x * bytesPerPixel + b), y));
            }
    }
    // PNG counts the row above the first one as zeros, so above starts out that way.
    std::vector<std::uint8_t> above (rowBytes, 0), row (rowBytes);
    for (int y = 0; y < s.height && s.interlace == 0; ++y)
    {
        for (size_t i = 0; i < rowBytes; ++i)
            row[i] = value (i, y);
        // The filters take turns: row 0 none, 1 left, 2 up, 3 average, 4 Paeth, and row 5 none
        // again.
        const int filter = y % 5;
        raw.push_back ((std::uint8_t) filter);
        for (size_t i = 0; i < rowBytes; ++i)
        {
            // The neighbour is one whole pixel back, not one byte: 4 bytes for RGBA. The first
            // pixel of a row has none and uses 0.
            const int left = i >= (size_t) bytesPerPixel ? row[i - (size_t) bytesPerPixel] : 0;
            const int up = above[i];
            const int upperLeft = i >= (size_t) bytesPerPixel ? above[i - (size_t) bytesPerPixel] : 0;
            int predicted = 0;
            if (filter == 1) predicted = left;
            if (filter == 2) predicted = up;
            if (filter == 3) predicted = (left + up) / 2;
            if (filter == 4)
            {
                // Paeth takes the neighbour closest to left + up - upperLeft, ties going to left
                // and then up. For 10, 20 and 15, p is 15 and the distances are 5, 5 and 0, so
                // upperLeft is taken.
                const int p = left + up - upperLeft, pa = std::abs (p - left), pb = std::abs (p - up), pc = std::abs (p - upperLeft);
                predicted = (pa <= pb && pa <= pc) ? left : (pb <= pc ? up : upperLeft);
            }
            // Differences wrap at 256: 5 - 10 is stored as 251, and adding 10 again gives 261,
            // which is 5 in a byte.
            raw.push_back ((std::uint8_t) (row[i] - predicted));
        }
        // The next row predicts from real pixel values, so the unfiltered row is kept and not the
        // bytes just written.
        above = row;
    }

    std::vector<std::uint8_t> compressed (compressBound ((uLong) raw.size()));
    // Goes in as the room available and comes back as the length used, to which the buffer is then
    // cut.
    auto compressedSize = (uLongf) compressed.size();
    compress2 (compressed.data(), &compressedSize, raw.data(), (uLong) raw.size(), 6);
    compressed.resize (compressedSize);

    std::vector<std::uint8_t> png { 137, 80, 78, 71, 13, 10, 26, 10 };
    std::vector<std::uint8_t> header;
    for (auto v : { s.width, s.height })
        for (int shift : { 24, 16, 8, 0 })
            header.push_back ((std::uint8_t) (v >> shift));
    header.insert (header.end(), { (std::uint8_t) s.bitDepth, (std::uint8_t) s.colourType, 0, 0, (std::uint8_t) s.interlace });
    putChunk (png, "IHDR", header);
    if (s.colourType == 3)
        putChunk (png, "PLTE", { 255, 0, 0, 0, 255, 0, 0, 0, 255, 10, 20, 30, 200, 100, 50 });
    if (! s.transparency.empty())
        putChunk (png, "tRNS", s.transparency);
    // Split over several chunks, as encoders do, with a chunk boundary inside the deflate data.
    for (size_t at = 0; at < compressed.size(); at += 1000)
        putChunk (png, "IDAT", { compressed.begin() + (long) at,
                                 compressed.begin() + (long) std::min (compressed.size(), at + 1000) });
    putChunk (png, "IEND", {});
    return png;
}

TEST (PngRowDecoder, EveryColourTypeAndFilterAsJuceDecodesIt)
{
    const struct
    {
        const char* what;
        Synthetic picture;
    } cases[] = {
        { "grey", { 0, 97, 400 } },
        { "grey with a transparent level", { 0, 97, 400, { 0, 40 } } },
        { "RGB", { 2, 61, 700 } },
        { "RGB with a transparent colour", { 2, 61, 700, { 0, 7, 0, 13, 0, 20 } } },
        { "palette", { 3, 120, 300 } },
        { "palette with transparent entries", { 3, 120, 300, { 0, 128, 255 } } },
        { "grey and alpha", { 4, 33, 500 } },
        { "RGBA", { 6, 301, 1200 } }, // several deflate blocks
        { "16 bits: decoded by JUCE", { 2, 20, 30, {}, 0, 16 } },
        { "interlaced: decoded by JUCE", { 6, 40, 50, {}, 1 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto png = writePng (c.picture);
        const auto expected = juce::ImageFileFormat::loadFrom (png.data(), png.size());
        ASSERT_TRUE (expected.isValid());
        PngRowDecoder decoder (png.data(), png.size());
        EXPECT_EQ (decoder.getFormat(), expected.getFormat());
        // The last two cases are not read band by band, yet their rows must match all the same.
        EXPECT_EQ (decoder.readsBandsAlone(), c.picture.bitDepth == 8 && c.picture.interlace == 0);
        EXPECT_TRUE (sameRows (decoder.decodeRows (0, expected.getHeight()), expected, 0));
        const auto h = expected.getHeight();
        // For 400 rows the bands are 397 + 3, 200 + 100 and 1 + 1. Row 397 uses the up filter (397
        // % 5 = 2), so it comes out right only if row 396 was worked out first.
        for (const auto [first, count] : { std::pair { h - 3, 3 }, std::pair { h / 2, h / 4 }, std::pair { 1, 1 } })
            EXPECT_TRUE (sameRows (decoder.decodeRows (first, count), expected, first)) << first << " + " << count;
    }
}

TEST (PngRowDecoder, BandsOutsideThePictureAndDamagedDataGiveNullImagesWithoutReadingBeyondTheData)
{
    const auto png = writePng ({ 6, 40, 50 });
    PngRowDecoder decoder (png.data(), png.size());
    EXPECT_FALSE (decoder.decodeRows (50, 1).isValid());
    // A negative start is refused and not clipped, although rows 0 to 3 of this band exist.
    EXPECT_FALSE (decoder.decodeRows (-1, 5).isValid());
    EXPECT_FALSE (decoder.decodeRows (0, 0).isValid());
    EXPECT_EQ (decoder.decodeRows (45, 100).getHeight(), 5) << "a band is cut at the picture's end";

    EXPECT_FALSE (PngRowDecoder (nullptr, 0).isValid());
    // 20 bytes hold the signature, the IHDR length and type, and the width; the data ends before
    // the height.
    EXPECT_FALSE (PngRowDecoder (png.data(), 20).isValid());

    // Cut in the middle of its compressed data: the rows that arrived, the rest left empty; no crash.
    for (size_t length : { png.size() / 2, png.size() - 20 })
    {
        // The shorter length drops the 12 bytes of IEND, the CRC before it and 4 bytes more.
        // Copying gives the decoder memory that really ends at the cut, not png with a smaller
        // length.
        std::vector<std::uint8_t> cut (png.begin(), png.begin() + (long) length);
        PngRowDecoder damaged (cut.data(), cut.size());
        const auto band = damaged.decodeRows (0, 50);
        // A null image and a full band of 50 rows are both accepted; a band of fewer rows is not.
        EXPECT_TRUE (! band.isValid() || band.getHeight() == 50);
    }
}
} // namespace
