/*
 * Checks how pictures embedded in the binary are decoded, shared and cut up. Equal pixel-data
 * pointers show that load and loadAll hand out one decoded picture instead of decoding it again,
 * and a byte comparison with a picture decoded by JUCE alone shows that sharing leaves the content
 * intact. The other tests cover unknown names, null pictures and heights that do not divide
 * evenly.
 */
#include <gtest/gtest.h>

#include "BinaryData.h"
#include "editor/widgets/EmbeddedImages.h"

#include <cstring>

namespace
{
TEST (EmbeddedImages, EachResourceIsDecodedOnceAndShared)
{
    const auto first = EmbeddedImages::load ("knob_silver_151_png");
    const auto second = EmbeddedImages::load ("knob_silver_151_png");
    ASSERT_TRUE (first.isValid());
    EXPECT_EQ (first.getPixelData(), second.getPixelData()) << "a second editor must not decode it again";
    // 22801 rows are 151 frames of 151 rows, so the cut below leaves no remainder.
    EXPECT_EQ (first.getBounds(), juce::Rectangle<int> (151, 22801));

    // Frames are windows onto the strip's pixels, not copies.
    const auto frames = EmbeddedImages::cutStrip (first, 151);
    ASSERT_EQ (frames.size(), 151);
    // Copying a juce::Image shares its pixels. The copies are needed because the BitmapData
    // constructor that takes both an area and a mode wants a non-const image.
    auto strip = first;
    auto last = frames.getLast();
    // The last frame, index 150, begins at row 150 * 151 = 22650. Equal addresses there show that
    // the frame has no pixels of its own.
    const juce::Image::BitmapData stripPixels (strip, 0, 150 * 151, 1, 1, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData framePixels (last, 0, 0, 1, 1, juce::Image::BitmapData::readOnly);
    EXPECT_EQ (stripPixels.data, framePixels.data);
}

TEST (EmbeddedImages, SeveralAtOnceAreTheSamePicturesAsOneByOne)
{
    // One of them decoded before, two decoded side by side now, one missing.
    const auto before = EmbeddedImages::load ("fx_capstan_png");
    // Results keep the order of the names, and the missing picture holds its place as a null
    // image, so an index still matches its name.
    const auto all = EmbeddedImages::loadAll ({ "vu_needle_input_png", "no_such_image_png", "fx_capstan_png",
                                                "vu_needle_output_png" });
    ASSERT_EQ (all.size(), 4);
    EXPECT_EQ (all[0].getBounds(), juce::Rectangle<int> (269, 17080));
    EXPECT_FALSE (all[1].isValid());
    EXPECT_EQ (all[2].getPixelData(), before.getPixelData());
    EXPECT_EQ (all[3].getBounds(), juce::Rectangle<int> (269, 17080));

    // Shared with load, both ways, and the same pixels as a picture decoded alone.
    EXPECT_EQ (EmbeddedImages::load ("vu_needle_input_png").getPixelData(), all[0].getPixelData());
    EXPECT_EQ (EmbeddedImages::loadAll ({ "vu_needle_output_png" })[0].getPixelData(), all[3].getPixelData());
    int size = 0;
    const auto* data = BinaryData::getNamedResource ("vu_needle_output_png", size);
    // Decoded straight from the resource bytes, past EmbeddedImages, as an independent reference.
    const auto alone = juce::ImageFileFormat::loadFrom (data, (size_t) size);
    const juce::Image::BitmapData a (alone, juce::Image::BitmapData::readOnly);
    auto shared = all[3];
    const juce::Image::BitmapData b (shared, juce::Image::BitmapData::readOnly);
    // The comparison below runs over lineStride * height bytes, including any padding at the row
    // ends, so the strides have to agree first.
    ASSERT_EQ (a.lineStride, b.lineStride);
    EXPECT_EQ (std::memcmp (a.data, b.data, (size_t) (a.lineStride * a.height)), 0);
}

TEST (EmbeddedImages, MissingPicturesGiveNullImages)
{
    EXPECT_FALSE (EmbeddedImages::load ("no_such_image_png").isValid());

    // A null strip still gives the number of frames asked for, each one null, so callers can index
    // the array without checking the strip.
    const auto frames = EmbeddedImages::cutStrip ({}, 3);
    ASSERT_EQ (frames.size(), 3);
    for (const auto& frame : frames)
        EXPECT_FALSE (frame.isValid());
    EXPECT_TRUE (EmbeddedImages::cutStrip (EmbeddedImages::load ("btn_menu_png"), 0).isEmpty());
    EXPECT_FALSE (EmbeddedImages::topHalf ({}).isValid());
    EXPECT_FALSE (EmbeddedImages::bottomHalf ({}).isValid());
}

TEST (EmbeddedImages, StripsAndLampsAreCutByIntegerDivision)
{
    // 76 rows in 3 frames: each 25 rows high, starting at 0, 25 and 50; the last row is never shown.
    const auto menu = EmbeddedImages::load ("btn_menu_png");
    const auto thirds = EmbeddedImages::cutStrip (menu, 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (thirds[i].getBounds(), juce::Rectangle<int> (46, 25)) << i;

    const auto key = EmbeddedImages::load ("btn_key_900_png");
    EXPECT_EQ (EmbeddedImages::topHalf (key).getBounds(), juce::Rectangle<int> (101, 101));
    EXPECT_EQ (EmbeddedImages::bottomHalf (key).getBounds(), juce::Rectangle<int> (101, 101));
    // Row 0 of the lower half is row 101 of the whole picture: the halves meet without a gap or an
    // overlap.
    EXPECT_EQ (EmbeddedImages::bottomHalf (key).getPixelAt (50, 0), key.getPixelAt (50, 101));
}
} // namespace
