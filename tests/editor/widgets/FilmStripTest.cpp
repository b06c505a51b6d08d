#include <gtest/gtest.h>

#include "BinaryData.h"
#include "editor/widgets/EmbeddedImages.h"
#include "editor/widgets/FilmStrip.h"

#include <cstring>

namespace
{
/** The frame as JUCE's own decoder gives the strip, cut as the strip's rows. */
juce::Image juceFrame (const char* resource, int frameCount, int index)
{
    int size = 0;
    const auto* data = BinaryData::getNamedResource (resource, size);
    const auto whole = juce::ImageFileFormat::loadFrom (data, (size_t) size);
    const auto frameHeight = whole.getHeight() / frameCount;
    return whole.getClippedImage ({ 0, index * frameHeight, whole.getWidth(), frameHeight });
}

bool samePixels (const juce::Image& a, const juce::Image& b)
{
    if (! a.isValid() || ! b.isValid() || a.getBounds() != b.getBounds() || a.getFormat() != b.getFormat())
        return false;
    const juce::Image::BitmapData pa (a, 0, 0, a.getWidth(), a.getHeight());
    const juce::Image::BitmapData pb (b, 0, 0, b.getWidth(), b.getHeight());
    for (int y = 0; y < a.getHeight(); ++y)
        if (std::memcmp (pa.getLinePointer (y), pb.getLinePointer (y), (size_t) (pa.pixelStride * pa.width)) != 0)
            return false;
    return true;
}

TEST (FilmStrip, FramesAreTheStripsRowsAsJuceDecodesThem)
{
    const struct
    {
        const char* resource;
        int frames, width, height;
    } cases[] = {
        { "fx_reel_left_900_png", 90, 604, 342 },
        { "fx_reel_right_456_png", 60, 605, 342 },
        { "vu_needle_output_png", 140, 269, 122 },
        { "knob_black_silvercap_png", 151, 160, 161 }, // 24311 rows: the last row belongs to no frame
        { "fx_deck_png", 1, 1568, 660 },                // a picture is a strip of one frame (RGB)
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.resource);
        const FilmStrip strip (c.resource, c.frames);
        ASSERT_TRUE (strip.isValid());
        EXPECT_EQ (strip.size(), c.frames);
        EXPECT_EQ (strip.getFrameWidth(), c.width);
        EXPECT_EQ (strip.getFrameHeight(), c.height);
        for (int i : { c.frames - 1, 0, c.frames / 2, juce::jmin (c.frames - 1, c.frames / 2 + 1) })
        {
            const auto frame = strip[i];
            EXPECT_EQ (frame.getBounds(), juce::Rectangle<int> (c.width, c.height)) << i;
            EXPECT_TRUE (samePixels (frame, juceFrame (c.resource, c.frames, i))) << "frame " << i;
        }
        EXPECT_EQ (strip.getFormat(), strip[0].getFormat());
        EXPECT_FALSE (strip[-1].isValid());
        EXPECT_FALSE (strip[c.frames].isValid());
    }
}

TEST (FilmStrip, OnlyTheFramesAskedForCostMemoryAndTheLastOnesAreKept)
{
    // The reel strip decoded whole is 74 MB: a frame is 0.8 MB, plus the notes for starting inside the strip.
    const FilmStrip reel ("fx_reel_left_456_png", 90);
    const auto bytesBefore = EmbeddedImages::getDecodedBytes();
    const auto last = reel[89];
    const auto frameBytes = (size_t) 604 * 342 * 4;
    const auto held = EmbeddedImages::getDecodedBytes() - bytesBefore;
    EXPECT_GE (held, frameBytes);
    EXPECT_LT (held, frameBytes + 2 * 1024 * 1024) << "the strip must not be decoded whole";
    EXPECT_EQ (reel[89].getPixelData(), last.getPixelData()) << "the last frame asked for is kept";

    // Frames of a small knob are kept up to a megabyte a strip: a knob turned back and forth decodes nothing
    // twice, and a copy of the strip (a second knob of the same set) finds them too.
    const FilmStrip knob ("knob_pointer_93_png", 121);
    const FilmStrip sameSet = knob;
    const auto first = knob[10];
    for (int i = 11; i < 20; ++i)
        knob[i];
    EXPECT_EQ (sameSet[10].getPixelData(), first.getPixelData());
    for (int i = 20; i < 121; ++i)
        knob[i];
    EXPECT_NE (knob[10].getPixelData(), first.getPixelData()) << "frames long unused are let go";
    EXPECT_TRUE (samePixels (knob[10], first));
}

TEST (FilmStrip, MissingPicturesAndTooManyFramesGiveNullFrames)
{
    const FilmStrip none;
    EXPECT_TRUE (none.isEmpty());
    EXPECT_FALSE (none.isValid());
    EXPECT_FALSE (none[0].isValid());

    const FilmStrip missing ("no_such_image_png", 3);
    EXPECT_EQ (missing.size(), 3);
    EXPECT_FALSE (missing.isValid());
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE (missing[i].isValid());

    // 42 rows in 84 frames: every frame would be 0 rows high.
    const FilmStrip tiny ("vu_lamp_on_png", 84);
    EXPECT_EQ (tiny.size(), 84);
    EXPECT_FALSE (tiny[0].isValid());
    EXPECT_FALSE (tiny[83].isValid());
}

TEST (FilmStrip, EverythingDecodedGoesWithTheLastHolder)
{
    {
        const FilmStrip reel ("fx_reel_right_900_png", 60);
        reel[30];
        EXPECT_GT (EmbeddedImages::getDecodedBytes(), 0u);
        const auto copy = reel;
        EXPECT_TRUE (copy[30].isValid());
    }
    EXPECT_EQ (EmbeddedImages::getDecodedBytes(), 0u);
}
} // namespace
