#pragma once

// Pixel checks of editor components.
//
//   auto actual = EditorTest::snapshot (button);                    // what the component paints
//   auto expected = EditorTest::composite (60, 38, [&] (juce::Graphics& g)
//                                          { g.drawImage (frame, area, juce::RectanglePlacement::stretchToFit); });
//   EXPECT_TRUE (EditorTest::imagesMatch (actual, expected, "on"));  // or matchesGolden (actual, "on")
//
// Every check saves the actual image as <build>/tests/snapshots/<Suite>.<Test>-<name>.png, so a look at the
// folder shows what the controls really draw. A failed check also writes <name>-expected.png and
// <name>-diff.png (differing pixels red, the rest a faded copy of the expected image).
//
// Golden images live in tests/editor/golden/<name>.png; run a test with K307_UPDATE_GOLDENS=1 to write them.

#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace EditorTest
{
/** The component and its children painted into an ARGB image of its size (scale 1, software renderer). */
juce::Image snapshot (juce::Component& component);

/** A transparent ARGB image of the given size with something drawn into it: the expected picture. */
juce::Image composite (int width, int height, const std::function<void (juce::Graphics&)>& draw);

struct ImageDifference
{
    bool sameSize = false;
    int maxChannelDifference = 0; // largest difference of one channel (premultiplied ARGB, 0..255)
    int differingPixels = 0;      // pixels with a channel differing by more than the tolerance
    juce::Image diff;             // differing pixels red over a faded copy of the expected image
};

ImageDifference compareImages (const juce::Image& actual, const juce::Image& expected, int tolerance);

/** Passes when the images have the same size and at most allowedPixels pixels differ by more than tolerance
    in a channel. Saves the actual image; on failure also the expected image and the diff. */
::testing::AssertionResult imagesMatch (const juce::Image& actual, const juce::Image& expected,
                                        const juce::String& name, int tolerance = 2, int allowedPixels = 0);

/** The same against the committed golden image tests/editor/golden/<name>.png. */
::testing::AssertionResult matchesGolden (const juce::Image& actual, const juce::String& name, int tolerance = 8,
                                          int allowedPixels = 0);

/** The folder next to the test executables that receives the saved images. */
juce::File snapshotFolder();

/** Writes the image as <Suite>.<Test>-<name>.png into the snapshot folder; returns the file. */
juce::File saveSnapshot (const juce::Image& image, const juce::String& name);

/** A pixel of an image (unpremultiplied), for statistics in tests. */
juce::Colour pixelAt (const juce::Image& image, int x, int y);
} // namespace EditorTest
