#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstddef>
#include <memory>

/** Reads a PNG held in memory by bands of rows: any band is decoded on its own, without the rows above it, and
    comes out exactly as juce::PNGImageFormat gives those rows of the whole picture (the same pixel format, the
    same premultiplied pixels).

    The first band that lies deeper in the picture than any before it runs through the compressed data up to
    there and notes where its deflate blocks begin, each with what a restart there needs (the 32 KB of output
    before it, the filtered start of the row it falls in and the row above it); every band then starts from the
    nearest such place above it, so a band costs about itself and one block, wherever it lies. Pictures of 8 bits
    per channel without interlacing are read so (every picture of this program is); any other picture is decoded
    whole by JUCE for each band and the band's rows copied.

    The data is read in place and must outlive the decoder (embedded data does). Not thread-safe: one thread
    (the message thread) uses a decoder.
*/
class PngRowDecoder
{
public:
    PngRowDecoder (const void* pngData, size_t numBytes);
    ~PngRowDecoder();

    /** A PNG with a picture of at least one pixel. */
    bool isValid() const noexcept;
    int getWidth() const noexcept;
    int getHeight() const noexcept;
    /** The format JUCE decodes the picture into: ARGB when it has an alpha channel or a transparent colour. */
    juce::Image::PixelFormat getFormat() const noexcept;
    /** Bands are read from the compressed data (8 bits per channel, not interlaced), not decoded whole by JUCE. */
    bool readsBandsAlone() const noexcept;

    /** The rows from firstRow on (numRows of them, as far as the picture goes) as an image of their own; a null
        image when no row of the picture lies there. */
    juce::Image decodeRows (int firstRow, int numRows);

    /** Memory kept for starting in the middle of the picture (the notes of where blocks begin). */
    size_t getIndexBytes() const noexcept;

    PngRowDecoder (const PngRowDecoder&) = delete;
    PngRowDecoder& operator= (const PngRowDecoder&) = delete;

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};
