/*
 * Checks the picture store: while at least one Scope lives, loading a name again gives the same
 * pixels, and after the last Scope ends the store counts zero decoded bytes. The count and the
 * shared pictures are reached through static calls, so these checks depend on which Scopes are
 * alive at that moment. The other tests cover null pictures and the integer arithmetic by which
 * strips and lamps are cut.
 */
#include <gtest/gtest.h>

#include "BinaryData.h"
#include "editor/widgets/EmbeddedImages.h"

#include <cstring>

namespace
{
TEST (EmbeddedImages, PicturesAreSharedWhileAScopeLivesAndReleasedWithTheLast)
{
    {
        EmbeddedImages::Scope scope; // what every look and page of an editor holds
        const auto first = EmbeddedImages::load ("knob_silver_151_png");
        const auto second = EmbeddedImages::load ("knob_silver_151_png");
        // Stop here on failure: two null images would also compare equal in the next check.
        ASSERT_TRUE (first.isValid());
        EXPECT_EQ (first.getPixelData(), second.getPixelData()) << "a second editor must not decode it again";
        EXPECT_EQ (first.getBounds(), juce::Rectangle<int> (151, 22801));
        {
            EmbeddedImages::Scope another;
            EXPECT_EQ (EmbeddedImages::load ("knob_silver_151_png").getPixelData(), first.getPixelData());
        }
        EXPECT_EQ (EmbeddedImages::load ("knob_silver_151_png").getPixelData(), first.getPixelData())
            << "one scope gone, the other one still shares";
        // Four bytes a pixel make 13,771,804 bytes. This is a lower bound, so anything else the
        // store counts does not matter.
        EXPECT_GE (EmbeddedImages::getDecodedBytes(), (size_t) 151 * 22801 * 4);

        // Frames are windows onto the strip's pixels, not copies.
        const auto frames = EmbeddedImages::cutStrip (first, 151);
        ASSERT_EQ (frames.size(), 151);
        // This BitmapData constructor wants a non-const Image. Copying an Image only shares its
        // pixels, so the addresses stay comparable.
        auto strip = first;
        auto last = frames.getLast();
        // 22801 / 151 gives frames 151 rows high, so the last one, index 150, starts at row 22650.
        const juce::Image::BitmapData stripPixels (strip, 0, 150 * 151, 1, 1, juce::Image::BitmapData::readOnly);
        const juce::Image::BitmapData framePixels (last, 0, 0, 1, 1, juce::Image::BitmapData::readOnly);
        EXPECT_EQ (stripPixels.data, framePixels.data);
    }

    // The last scope gone (the last editor closed), nothing decoded is kept; a picture asked for now is
    // decoded for the caller alone, with the same pixels.
    EXPECT_EQ (EmbeddedImages::getDecodedBytes(), 0u);
    const auto alone = EmbeddedImages::load ("btn_menu_png");
    const auto again = EmbeddedImages::load ("btn_menu_png");
    ASSERT_TRUE (alone.isValid());
    // Both images are still alive, so different addresses mean two decodes and not reused memory.
    EXPECT_NE (alone.getPixelData(), again.getPixelData());
    EXPECT_EQ (EmbeddedImages::getDecodedBytes(), 0u);

    int size = 0;
    const auto* data = BinaryData::getNamedResource ("btn_menu_png", size);
    auto byJuce = juce::ImageFileFormat::loadFrom (data, (size_t) size);
    auto ours = alone;
    const juce::Image::BitmapData a (byJuce, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData b (ours, juce::Image::BitmapData::readOnly);
    // The comparison below runs over whole lines including any padding, so the strides must agree
    // first.
    ASSERT_EQ (a.lineStride, b.lineStride);
    EXPECT_EQ (std::memcmp (a.data, b.data, (size_t) (a.lineStride * a.height)), 0);
}

TEST (EmbeddedImages, MissingPicturesGiveNullImages)
{
    EXPECT_FALSE (EmbeddedImages::load ("no_such_image_png").isValid());

    // A null strip still gives the number of frames asked for, so an index that fits a real strip
    // fits here too.
    const auto frames = EmbeddedImages::cutStrip ({}, 3);
    ASSERT_EQ (frames.size(), 3);
    for (const auto& frame : frames)
        EXPECT_FALSE (frame.isValid());
    // With 0 frames there is no frame height to work out; the answer is an empty array although
    // the picture is valid.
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
    // The bottom half begins at row 101, directly below the 101 rows (0 to 100) of the top half.
    EXPECT_EQ (EmbeddedImages::bottomHalf (key).getPixelAt (50, 0), key.getPixelAt (50, 101));
}
} // namespace
