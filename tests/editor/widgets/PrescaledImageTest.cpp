/*
 * Checks that a picture drawn through PrescaledImage, which keeps a resampled copy, looks like the
 * same picture stretched directly by JUCE. Both versions are rendered at the same area and display
 * scale and then compared, twice per case, so that both the resampling draw and the copying draw
 * are covered. A last test makes sure that a missing picture or an empty area leaves the canvas
 * blank.
 */
#include <gtest/gtest.h>

#include "editor/widgets/EmbeddedImages.h"
#include "editor/widgets/PrescaledImage.h"
#include "support/editor/Snapshot.h"

namespace
{
// Sizes are logical and the canvas is in physical pixels, rounded up: 620 x 270 at scale 1.5 gives
// 930 x 405. The transform comes before draw, so the callback works in logical units.
juce::Image render (int width, int height, float scale, const std::function<void (juce::Graphics&)>& draw)
{
    return EditorTest::composite ((int) std::ceil ((float) width * scale), (int) std::ceil ((float) height * scale),
                                  [&] (juce::Graphics& g)
    {
        g.addTransform (juce::AffineTransform::scale (scale));
        draw (g);
    });
}

TEST (PrescaledImage, LooksLikeTheStretchedPictureAtEverySizeAndScale)
{
    const auto picture = EmbeddedImages::load ("fx_deck_png");
    ASSERT_TRUE (picture.isValid());

    struct Case
    {
        juce::Rectangle<int> area;
        float scale;
    };
    // One object serves all the cases, so a new size or scale has to replace the copy it holds.
    // The last case returns to the size of the first at another position, after other sizes have
    // come between.
    PrescaledImage prescaled;
    prescaled.setSource (picture);
    for (const auto& c : { Case { { 0, 0, 784, 330 }, 1.0f }, Case { { 3, 25, 784, 330 }, 1.0f },
                           Case { { 0, 7, 1001, 421 }, 1.0f }, Case { { 0, 0, 392, 165 }, 2.0f },
                           Case { { 5, 9, 611, 257 }, 1.5f }, Case { { 0, 25, 784, 330 }, 1.0f } })
    {
        const auto name = c.area.toString().replaceCharacters (" ", "_") + "-x" + juce::String (c.scale);
        // The margin of 4 beyond the area makes drawing outside it show up as a difference.
        const auto w = c.area.getRight() + 4, h = c.area.getBottom() + 4;
        const auto expected = render (w, h, c.scale, [&] (juce::Graphics& g)
        { g.drawImage (picture, c.area.toFloat(), juce::RectanglePlacement::stretchToFit); });
        // Twice: the second draw copies what the first one resampled.
        for (int pass = 0; pass < 2; ++pass)
        {
            const auto actual = render (w, h, c.scale, [&] (juce::Graphics& g) { prescaled.draw (g, c.area); });
            // Resampled alone, the picture's last column and row come out up to two levels apart.
            const int edgePixels = (int) std::ceil ((float) (c.area.getWidth() + c.area.getHeight()) * c.scale);
            // The allowance is one column plus one row, 784 + 330 = 1114 pixels at scale 1. The
            // first check tolerates two levels of difference; the second tolerates none, so a
            // pixel that is off by one level already counts.
            EXPECT_TRUE (EditorTest::imagesMatch (actual, expected, name + "-" + juce::String (pass), 2, edgePixels))
                << name;
            EXPECT_TRUE (EditorTest::imagesMatch (actual, expected, name + "-" + juce::String (pass) + "-edges", 0,
                                                  edgePixels))
                << "only the edges differ";
        }
    }
}

TEST (PrescaledImage, DrawsNothingWithoutAPictureOrArea)
{
    PrescaledImage none;
    // Nothing is drawn on this canvas, and the two checks below allow no difference from it.
    const auto blank = EditorTest::composite (20, 20, {});
    EXPECT_TRUE (EditorTest::imagesMatch (EditorTest::composite (20, 20, [&] (juce::Graphics& g) { none.draw (g, { 0, 0, 20, 20 }); }),
                                          blank, "no-picture", 0));
    PrescaledImage some;
    some.setSource (EmbeddedImages::load ("fx_deck_png"));
    EXPECT_TRUE (EditorTest::imagesMatch (EditorTest::composite (20, 20, [&] (juce::Graphics& g) { some.draw (g, { 0, 0, 0, 20 }); }),
                                          blank, "no-area", 0));
}
} // namespace
