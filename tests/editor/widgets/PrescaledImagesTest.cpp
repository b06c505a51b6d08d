#include <gtest/gtest.h>

#include "editor/widgets/EmbeddedImages.h"
#include "editor/widgets/FilmStrip.h"
#include "editor/widgets/PrescaledImages.h"
#include "support/editor/Snapshot.h"

#include <cmath>

namespace
{
// The canvas is in physical pixels, so a logical size of 396 x 169 at scale 2 becomes 792 x 338.
// The reference and the tested drawing both pass through here and so share one transform.
juce::Image render (int width, int height, float scale, const std::function<void (juce::Graphics&)>& draw)
{
    return EditorTest::composite ((int) std::ceil ((float) width * scale), (int) std::ceil ((float) height * scale),
                                  [&] (juce::Graphics& g)
    {
        g.addTransform (juce::AffineTransform::scale (scale));
        draw (g);
    });
}

// The area is in logical units before scaling and may start or end between pixels. The opacity is
// set on the graphics context, not passed to the draw call.
struct Case
{
    const char* resource;
    juce::Rectangle<float> area;
    float scale;
    float opacity;
};

TEST (PrescaledImages, LookLikeTheStretchedPictureAtEverySizePositionScaleAndOpacity)
{
    const Case cases[] = {
        { "fx_deck_png", { 0, 0, 784, 330 }, 1.0f, 1.0f },       // the deck page at design size
        { "fx_deck_png", { 3, 25, 1001, 421 }, 1.0f, 1.0f },
        { "fx_deck_png", { 0, 0, 392, 165 }, 2.0f, 1.0f },       // a display at twice the scale
        { "fx_deck_png", { 5, 9, 611, 257 }, 1.5f, 1.0f },       // drawn directly
        { "fx_deck_png", { 0, 0, 784, 330 }, 1.0f, 0.5f },       // an opaque copy, drawn half transparent
        { "fx_deck_png", { 0.5f, 0.25f, 392.5f, 165 }, 1.0f, 1.0f }, // an opaque picture between pixels
        { "fx_head_block_png", { 322, 159.5f, 140.5f, 132.5f }, 1.0f, 1.0f }, // half pixels
        { "fx_head_block_png", { 241.5f, 119.625f, 105.375f, 99.375f }, 1.0f, 0.6f },
        { "fx_head_block_png", { 161, 79.75f, 70.25f, 66.25f }, 2.0f, 0.4f },
    };
    for (const auto& c : cases)
    {
        const auto picture = EmbeddedImages::load (c.resource);
        ASSERT_TRUE (picture.isValid());
        const auto key = PrescaledImages::keyFor (c.resource);
        const auto name = juce::String (c.resource) + "-" + c.area.toString().replaceCharacters (" ", "_") + "-x"
                          + juce::String (c.scale) + "-a" + juce::String (c.opacity);
        const auto w = (int) c.area.getRight() + 4, h = (int) c.area.getBottom() + 4;
        const auto expected = render (w, h, c.scale, [&] (juce::Graphics& g)
        {
            g.setOpacity (c.opacity);
            g.drawImage (picture, c.area, juce::RectanglePlacement::stretchToFit);
        });
        // Twice: the second draw copies what the first one resampled.
        for (int pass = 0; pass < 2; ++pass)
        {
            const auto actual = render (w, h, c.scale, [&] (juce::Graphics& g)
            {
                g.setOpacity (c.opacity);
                PrescaledImages::draw (g, picture, key, c.area);
            });
            // Resampled alone, the picture's outermost pixels come out up to two levels apart.
            const auto edgePixels = (int) std::ceil (2.0f * (c.area.getWidth() + c.area.getHeight() + 2.0f) * c.scale);
            const auto shot = name + "-" + juce::String (pass);
            EXPECT_TRUE (EditorTest::imagesMatch (actual, expected, shot, 2)) << name;
            EXPECT_TRUE (EditorTest::imagesMatch (actual, expected, shot + "-exact", 0, edgePixels))
                << name << ": only the edges differ";

            // A picture read as a strip of one frame, decoded only to be resampled (or, at a scale that is not
            // whole, kept while drawn), draws exactly the same.
            EmbeddedImages::Scope scope;
            const FilmStrip strip (c.resource, 1);
            const auto fromStrip = render (w, h, c.scale, [&] (juce::Graphics& g)
            {
                g.setOpacity (c.opacity);
                PrescaledImages::draw (g, strip, 0, c.area);
            });
            EXPECT_TRUE (EditorTest::imagesMatch (fromStrip, actual, shot + "-strip", 0)) << name;
        }
    }
}

TEST (PrescaledImages, KeepOneResampledCopyPerPictureAndSizeInTheSharedCache)
{
    EmbeddedImages::Scope scope; // the copies are kept while something of an editor holds the store
    const auto picture = EmbeddedImages::load ("fx_capstan_png");
    const auto a = PrescaledImages::keyFor ("fx_capstan_png", 3);
    EXPECT_EQ (a, PrescaledImages::keyFor ("fx_capstan_png", 3));
    EXPECT_NE (a, PrescaledImages::keyFor ("fx_capstan_png", 4));
    EXPECT_NE (a, PrescaledImages::keyFor ("fx_head_block_png", 3));

    render (100, 120, 1.0f, [&] (juce::Graphics& g) { PrescaledImages::draw (g, picture, a, { 2.5f, 3.0f, 75.0f, 100.5f }); });
    // What the cache holds now is reused: drawing a dummy picture under the same key shows the first one.
    const auto expected = render (100, 120, 1.0f, [&] (juce::Graphics& g)
                                  { PrescaledImages::draw (g, picture, a, { 2.5f, 3.0f, 75.0f, 100.5f }); });
    const auto reused = render (100, 120, 1.0f, [&] (juce::Graphics& g)
                                { PrescaledImages::draw (g, EmbeddedImages::load ("fx_deck_png"), a, { 2.5f, 3.0f, 75.0f, 100.5f }); });
    EXPECT_TRUE (EditorTest::imagesMatch (reused, expected, "reused", 0));

    // Another size or another position within a pixel is resampled anew.
    const auto moved = render (100, 120, 1.0f, [&] (juce::Graphics& g)
                               { PrescaledImages::draw (g, EmbeddedImages::load ("fx_deck_png"), a, { 2.0f, 3.0f, 75.0f, 100.5f }); });
    EXPECT_FALSE (EditorTest::imagesMatch (moved.getClippedImage ({ 2, 3, 75, 100 }),
                                           expected.getClippedImage ({ 2, 3, 75, 100 }), "moved", 2));
}

TEST (PrescaledImages, DrawNothingWithoutAPictureOrArea)
{
    const auto blank = EditorTest::composite (20, 20, {});
    const auto key = PrescaledImages::keyFor ("none");
    EXPECT_TRUE (EditorTest::imagesMatch (
        EditorTest::composite (20, 20, [&] (juce::Graphics& g) { PrescaledImages::draw (g, {}, key, { 0, 0, 20, 20 }); }),
        blank, "no-picture", 0));
    // This picture is valid, so the zero width alone has to stop the drawing.
    const auto picture = EmbeddedImages::load ("fx_deck_png");
    EXPECT_TRUE (EditorTest::imagesMatch (
        EditorTest::composite (20, 20, [&] (juce::Graphics& g) { PrescaledImages::draw (g, picture, key, { 0, 0, 0, 20 }); }),
        blank, "no-area", 0));
}
} // namespace
