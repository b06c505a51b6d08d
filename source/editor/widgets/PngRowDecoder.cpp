// A PNG read by bands of rows: the chunk parser, the row filters, the conversion to JUCE's pixels and the
// restart places in the compressed data.

#include "editor/widgets/PngRowDecoder.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

namespace
{
using Byte = std::uint8_t;

constexpr size_t windowSize = 32768;
// Restart places closer together than this would cost memory (a 32 KB window each) for little gain.
constexpr size_t minimumSpan = 256 * 1024;

std::uint32_t bigEndian32 (const Byte* p) noexcept
{
    return ((std::uint32_t) p[0] << 24) | ((std::uint32_t) p[1] << 16) | ((std::uint32_t) p[2] << 8) | p[3];
}

Byte paeth (int a, int b, int c) noexcept
{
    const auto p = a + b - c;
    const auto pa = std::abs (p - a), pb = std::abs (p - b), pc = std::abs (p - c);
    if (pa <= pb && pa <= pc)
        return (Byte) a;
    return (Byte) (pb <= pc ? b : c);
}

/** Undoes a row's filter in place; prior is the row above, already unfiltered (zeros above the first). */
void unfilter (int filterType, Byte* row, const Byte* prior, size_t length, size_t bytesPerPixel) noexcept
{
    switch (filterType)
    {
        case 1: // Sub
            for (size_t i = bytesPerPixel; i < length; ++i)
                row[i] = (Byte) (row[i] + row[i - bytesPerPixel]);
            break;
        case 2: // Up
            for (size_t i = 0; i < length; ++i)
                row[i] = (Byte) (row[i] + prior[i]);
            break;
        case 3: // Average
            for (size_t i = 0; i < length; ++i)
            {
                const int left = i >= bytesPerPixel ? row[i - bytesPerPixel] : 0;
                row[i] = (Byte) (row[i] + ((left + prior[i]) >> 1));
            }
            break;
        case 4: // Paeth
            for (size_t i = 0; i < length; ++i)
            {
                const int left = i >= bytesPerPixel ? row[i - bytesPerPixel] : 0;
                const int upperLeft = i >= bytesPerPixel ? prior[i - bytesPerPixel] : 0;
                row[i] = (Byte) (row[i] + paeth (left, prior[i], upperLeft));
            }
            break;
        default: // None (and anything unknown, which libpng refuses: such data never reaches here intact)
            break;
    }
}

/** A place in the compressed data where inflating can start afresh. */
struct RestartPlace
{
    size_t input = 0;             // offset in the deflate data of the first byte not wholly read
    int bits = 0;                 // bits of the byte before that one still unread
    size_t output = 0;            // offset in the filtered rows
    std::vector<Byte> window;     // the output before this place that later blocks may refer to
    std::vector<Byte> rowStart;   // the filtered bytes of the row holding output, before output
    std::vector<Byte> rowAbove;   // that row's upper neighbour, unfiltered (empty for the first row)

    size_t bytes() const noexcept { return sizeof (*this) + window.capacity() + rowStart.capacity() + rowAbove.capacity(); }
};
} // namespace

struct PngRowDecoder::Impl
{
    struct Segment
    {
        const Byte* data;
        size_t size;
        size_t start; // offset of its first byte in the deflate data
    };

    /** Rows in the making while inflating: the filtered row being filled and the unfiltered row above it. */
    struct Rows
    {
        size_t stride = 0, rowBytes = 0, bytesPerPixel = 1;
        std::vector<Byte> current, above;
        size_t filled = 0;
        int row = 0;
        size_t output = 0;

        void reset (size_t strideToUse, size_t bytesPerPixelToUse)
        {
            stride = strideToUse;
            rowBytes = stride - 1;
            bytesPerPixel = bytesPerPixelToUse;
            current.assign (stride, 0);
            above.assign (rowBytes, 0);
            filled = 0;
            row = 0;
            output = 0;
        }

        /** Takes inflated bytes; for every completed row calls done (row index, unfiltered pixels). */
        template <typename Done>
        void take (const Byte* data, size_t count, Done&& done)
        {
            output += count;
            while (count > 0)
            {
                const auto n = std::min (count, stride - filled);
                std::memcpy (current.data() + filled, data, n);
                filled += n;
                data += n;
                count -= n;
                if (filled == stride)
                {
                    unfilter (current[0], current.data() + 1, above.data(), rowBytes, bytesPerPixel);
                    std::memcpy (above.data(), current.data() + 1, rowBytes);
                    done (row, above.data());
                    ++row;
                    filled = 0;
                }
            }
        }
    };

    const Byte* png = nullptr;
    size_t pngSize = 0;
    bool valid = false;
    bool rowReadable = false; // 8 bits per channel, not interlaced, a well-formed stream start
    int width = 0, height = 0, colourType = 0;
    size_t bytesPerPixel = 1, stride = 0;
    bool alpha = false;
    std::array<juce::PixelARGB, 256> paletteARGB {};
    std::array<juce::PixelRGB, 256> paletteRGB {};
    std::array<int, 3> transparentColour { -1, -1, -1 }; // colour key of grey or RGB pictures
    std::vector<Segment> segments;
    size_t deflateSize = 0;

    // The first pass: how far it got, and the places it noted on its way.
    std::vector<RestartPlace> places;
    z_stream scanStream {};
    bool scanStarted = false, scanFinished = false;
    size_t scanSegment = 0;
    Rows scanRows;

    Impl (const Byte* data, size_t size) : png (data), pngSize (size) { parse(); }

    ~Impl()
    {
        if (scanStarted)
            inflateEnd (&scanStream);
    }

    void parse()
    {
        static const Byte signature[8] = { 137, 80, 78, 71, 13, 10, 26, 10 };
        if (png == nullptr || pngSize < 8 + 25 || std::memcmp (png, signature, 8) != 0)
            return;

        int bitDepth = 0, interlace = 0, compression = 0, filter = 0;
        std::vector<Byte> palette;   // r, g, b triples
        const Byte* transparency = nullptr;
        size_t transparencySize = 0;
        bool sawHeader = false;

        size_t pos = 8;
        size_t idatBytes = 0;
        while (pos + 12 <= pngSize)
        {
            const auto length = (size_t) bigEndian32 (png + pos);
            const auto* type = png + pos + 4;
            const auto* data = png + pos + 8;
            if (length > pngSize - pos - 12)
                break;
            if (std::memcmp (type, "IHDR", 4) == 0 && length >= 13)
            {
                width = (int) bigEndian32 (data);
                height = (int) bigEndian32 (data + 4);
                bitDepth = data[8];
                colourType = data[9];
                compression = data[10];
                filter = data[11];
                interlace = data[12];
                sawHeader = true;
            }
            else if (std::memcmp (type, "PLTE", 4) == 0)
            {
                palette.assign (data, data + length - length % 3);
            }
            else if (std::memcmp (type, "tRNS", 4) == 0)
            {
                transparency = data;
                transparencySize = length;
            }
            else if (std::memcmp (type, "IDAT", 4) == 0 && length > 0)
            {
                segments.push_back ({ data, length, idatBytes });
                idatBytes += length;
            }
            else if (std::memcmp (type, "IEND", 4) == 0)
            {
                break;
            }
            pos += length + 12;
        }

        valid = sawHeader && width > 0 && height > 0 && width <= (1 << 24) && height <= (1 << 24);
        if (! valid)
            return;

        static const int channelsOf[] = { 1, 0, 3, 1, 2, 0, 4 };
        const int channels = colourType >= 0 && colourType <= 6 ? channelsOf[colourType] : 0;

        // libpng keeps a transparency chunk only where it is allowed; JUCE then makes an ARGB picture.
        int transparentEntries = 0;
        if (transparency != nullptr)
        {
            if (colourType == 3 && transparencySize > 0 && transparencySize <= palette.size() / 3
                && transparencySize <= 256)
                transparentEntries = (int) transparencySize;
            else if (colourType == 0 && transparencySize == 2)
                transparentColour = { transparency[1], transparency[1], transparency[1] };
            else if (colourType == 2 && transparencySize == 6)
                transparentColour = { transparency[1], transparency[3], transparency[5] };
        }
        alpha = (colourType & 4) != 0 || transparentEntries > 0 || transparentColour[0] >= 0;

        for (int i = 0; i < 256; ++i)
        {
            const auto entry = (size_t) i * 3;
            const bool inPalette = entry + 2 < palette.size();
            const Byte r = inPalette ? palette[entry] : 0, g = inPalette ? palette[entry + 1] : 0,
                       b = inPalette ? palette[entry + 2] : 0;
            const Byte a = i < transparentEntries ? transparency[i] : 0xff;
            paletteARGB[(size_t) i].setARGB (a, r, g, b);
            paletteARGB[(size_t) i].premultiply();
            paletteRGB[(size_t) i].setARGB (0, r, g, b);
        }

        bytesPerPixel = (size_t) channels;
        stride = (size_t) width * bytesPerPixel + 1;
        deflateSize = idatBytes >= 2 ? idatBytes - 2 : 0;

        // The zlib header: deflate, no preset dictionary. The deflate data starts after its two bytes.
        const auto headerByte = [this] (size_t offset) -> int
        {
            for (const auto& s : segments)
                if (offset < s.start + s.size)
                    return s.data[offset - s.start];
            return 0;
        };
        const auto cmf = headerByte (0);
        const auto flg = headerByte (1);
        const bool header = idatBytes > 2 && (cmf & 0x0f) == 8 && (cmf >> 4) <= 7 && (cmf * 256 + flg) % 31 == 0
                         && (flg & 0x20) == 0;
        rowReadable = header && channels > 0 && bitDepth == 8 && interlace == 0 && compression == 0 && filter == 0
                   && (colourType != 3 || ! palette.empty());
        for (auto& s : segments)
            s.start -= std::min (s.start, (size_t) 2);
        if (! segments.empty() && segments.front().size >= 2)
        {
            segments.front().data += 2;
            segments.front().size -= 2;
        }
        else
        {
            rowReadable = false; // a header split over chunks: never written by any encoder we know
        }
    }

    /** A byte of the deflate data. */
    Byte deflateByte (size_t offset) const noexcept
    {
        for (const auto& s : segments)
            if (offset < s.start + s.size)
                return s.data[offset - s.start];
        return 0;
    }

    /** Points the stream at the start of the next chunk of data; false after the last. */
    bool nextSegment (z_stream& stream, size_t& segment) const noexcept
    {
        ++segment;
        return feed (stream, segment, segment < segments.size() ? segments[segment].start : deflateSize);
    }

    /** Points the stream at the deflate data from offset on; false at its end. */
    bool feed (z_stream& stream, size_t& segment, size_t offset) const noexcept
    {
        while (segment < segments.size() && offset >= segments[segment].start + segments[segment].size)
            ++segment;
        if (segment >= segments.size())
            return false;
        const auto& s = segments[segment];
        const auto skip = offset - s.start;
        stream.next_in = const_cast<Byte*> (s.data + skip);
        stream.avail_in = (uInt) (s.size - skip);
        return true;
    }

    /** The deflate offset of the stream's next input byte. */
    size_t inputOffset (const z_stream& stream, size_t segment) const noexcept
    {
        if (segment >= segments.size())
            return deflateSize;
        const auto& s = segments[segment];
        return s.start + (size_t) (stream.next_in - s.data);
    }

    /** Inflates what fits into out and hands it to rows; false once the data has ended, is damaged or gives
        nothing more. */
    template <typename Done>
    bool inflateStep (z_stream& stream, size_t& segment, int flush, std::vector<Byte>& out, Rows& rows,
                      Done&& done) const
    {
        if (stream.avail_in == 0 && ! nextSegment (stream, segment))
            return false;
        stream.next_out = out.data();
        stream.avail_out = (uInt) out.size();
        const auto inputBefore = stream.avail_in;
        const auto result = inflate (&stream, flush);
        const auto produced = out.size() - stream.avail_out;
        rows.take (out.data(), produced, done);
        return result != Z_STREAM_END && (result == Z_OK || result == Z_BUF_ERROR)
               && (produced > 0 || stream.avail_in != inputBefore);
    }

    void convertRow (const Byte* source, Byte* destination) const noexcept
    {
        const auto w = (size_t) width;
        if (colourType == 3)
        {
            if (alpha)
                for (size_t x = 0; x < w; ++x)
                    reinterpret_cast<juce::PixelARGB*> (destination)[x] = paletteARGB[source[x]];
            else
                for (size_t x = 0; x < w; ++x)
                    std::memcpy (destination + 3 * x, &paletteRGB[source[x]], 3);
            return;
        }

        for (size_t x = 0; x < w; ++x)
        {
            const auto* s = source + x * bytesPerPixel;
            Byte r, g, b, a = 0xff;
            if (colourType == 0 || colourType == 4)
            {
                r = g = b = s[0];
                if (colourType == 4)
                    a = s[1];
            }
            else
            {
                r = s[0];
                g = s[1];
                b = s[2];
                if (colourType == 6)
                    a = s[3];
            }
            if (transparentColour[0] >= 0 && r == transparentColour[0] && g == transparentColour[1]
                && b == transparentColour[2])
                a = 0;

            if (alpha)
            {
                auto* p = reinterpret_cast<juce::PixelARGB*> (destination) + x;
                p->setARGB (a, r, g, b);
                p->premultiply();
            }
            else
            {
                reinterpret_cast<juce::PixelRGB*> (destination + 3 * x)->setARGB (0, r, g, b);
            }
        }
    }

    /** Runs the first pass on until it has produced at least target bytes of rows (or reached the end). */
    void scanUpTo (size_t target)
    {
        if (scanFinished)
            return;
        if (! scanStarted)
        {
            if (inflateInit2 (&scanStream, -15) != Z_OK)
            {
                scanFinished = true;
                return;
            }
            scanStarted = true;
            scanRows.reset (stride, bytesPerPixel);
            feed (scanStream, scanSegment, 0);
        }

        std::vector<Byte> out (64 * 1024);
        size_t lastPlace = places.empty() ? 0 : places.back().output;
        while (scanRows.output < target)
        {
            // Stops at every block boundary, where a restart place may be noted.
            if (! inflateStep (scanStream, scanSegment, Z_BLOCK, out, scanRows, [] (int, const Byte*) {}))
                break;

            const bool blockBoundary = (scanStream.data_type & 128) != 0 && (scanStream.data_type & 64) == 0;
            if (blockBoundary && scanRows.output - lastPlace >= minimumSpan && scanRows.output < (size_t) height * stride)
            {
                RestartPlace place;
                place.input = inputOffset (scanStream, scanSegment);
                place.bits = scanStream.data_type & 7;
                place.output = scanRows.output;
                place.window.resize (windowSize);
                uInt windowLength = 0;
                inflateGetDictionary (&scanStream, place.window.data(), &windowLength);
                place.window.resize (windowLength);
                place.window.shrink_to_fit();
                place.rowStart.assign (scanRows.current.begin(), scanRows.current.begin() + (long) scanRows.filled);
                if (scanRows.row > 0)
                    place.rowAbove = scanRows.above;
                places.push_back (std::move (place));
                lastPlace = scanRows.output;
            }
        }

        if (scanRows.output >= (size_t) height * stride || scanRows.output < target)
        {
            // At the end (or stopped by damaged data): nothing more to note, and the stream is no longer needed.
            inflateEnd (&scanStream);
            scanStarted = false;
            scanFinished = true;
            scanRows = {};
        }
    }

    juce::Image decodeWithJuce (int firstRow, int numRows) const
    {
        const auto whole = juce::ImageFileFormat::loadFrom (png, pngSize);
        if (! whole.isValid() || firstRow >= whole.getHeight())
            return {};
        const auto rows = std::min (numRows, whole.getHeight() - firstRow);
        juce::Image band (whole.getFormat(), whole.getWidth(), rows, whole.hasAlphaChannel());
        const juce::Image::BitmapData from (whole, 0, firstRow, whole.getWidth(), rows);
        juce::Image::BitmapData to (band, juce::Image::BitmapData::writeOnly);
        for (int y = 0; y < rows; ++y)
            std::memcpy (to.getLinePointer (y), from.getLinePointer (y), (size_t) (from.pixelStride * from.width));
        return band;
    }

    juce::Image decode (int firstRow, int numRows)
    {
        if (! valid || numRows <= 0 || firstRow < 0 || firstRow >= height)
            return {};
        numRows = std::min (numRows, height - firstRow);
        if (! rowReadable)
            return decodeWithJuce (firstRow, numRows);

        const auto target = (size_t) firstRow * stride;
        scanUpTo (target);

        // The nearest place at or above the band; the start of the data when none is noted there.
        const RestartPlace start;
        const RestartPlace* place = &start;
        for (const auto& p : places)
            if (p.output <= target)
                place = &p;

        z_stream stream {};
        if (inflateInit2 (&stream, -15) != Z_OK)
            return {};
        if (place->bits > 0 && place->input > 0)
            inflatePrime (&stream, place->bits, deflateByte (place->input - 1) >> (8 - place->bits));
        if (! place->window.empty())
            inflateSetDictionary (&stream, place->window.data(), (uInt) place->window.size());

        Rows rows;
        rows.reset (stride, bytesPerPixel);
        rows.row = (int) (place->output / stride);
        rows.filled = place->output % stride;
        rows.output = place->output;
        std::copy (place->rowStart.begin(), place->rowStart.end(), rows.current.begin());
        if (! place->rowAbove.empty())
            rows.above = place->rowAbove;

        juce::Image band (alpha ? juce::Image::ARGB : juce::Image::RGB, width, numRows, alpha);
        juce::Image::BitmapData pixels (band, juce::Image::BitmapData::writeOnly);
        const int lastRow = firstRow + numRows - 1;

        size_t segment = 0;
        feed (stream, segment, place->input);
        std::vector<Byte> out (64 * 1024);
        bool done = false;
        const auto convert = [&] (int row, const Byte* unfiltered)
        {
            if (row >= firstRow && row <= lastRow)
                convertRow (unfiltered, pixels.getLinePointer (row - firstRow));
            done = done || row >= lastRow;
        };
        while (! done && inflateStep (stream, segment, Z_NO_FLUSH, out, rows, convert))
        {
        }
        inflateEnd (&stream);
        return band;
    }
};

PngRowDecoder::PngRowDecoder (const void* pngData, size_t numBytes)
    : impl (std::make_unique<Impl> (static_cast<const Byte*> (pngData), numBytes))
{
}

PngRowDecoder::~PngRowDecoder() = default;

bool PngRowDecoder::isValid() const noexcept
{
    return impl->valid;
}

int PngRowDecoder::getWidth() const noexcept
{
    return impl->valid ? impl->width : 0;
}

int PngRowDecoder::getHeight() const noexcept
{
    return impl->valid ? impl->height : 0;
}

juce::Image::PixelFormat PngRowDecoder::getFormat() const noexcept
{
    return impl->alpha ? juce::Image::ARGB : juce::Image::RGB;
}

bool PngRowDecoder::readsBandsAlone() const noexcept
{
    return impl->valid && impl->rowReadable;
}

juce::Image PngRowDecoder::decodeRows (int firstRow, int numRows)
{
    return impl->decode (firstRow, numRows);
}

size_t PngRowDecoder::getIndexBytes() const noexcept
{
    size_t bytes = 0;
    for (const auto& place : impl->places)
        bytes += place.bytes();
    return bytes;
}
