/*
 * Renders the browser's two looks into small off-screen images and checks the pixels. The tree
 * arrow is measured by the bounds of its visible pixels and by its highest alpha, which only works
 * because the helper draws it with nothing behind it. The name field's background is compared with
 * a reference image painted by the same kind of drawing calls. A sheet of the four arrow states is
 * also saved for viewing by eye.
 */
#include <gtest/gtest.h>

#include "editor/browser/LookAndFeel_MTree.h"
#include "editor/browser/TreeEditorLAF.h"
#include "support/editor/Snapshot.h"

namespace
{
/** The smallest rectangle holding every pixel that is not fully transparent. */
juce::Rectangle<int> litBounds (const juce::Image& image)
{
    // The first visible pixel replaces the empty rectangle and later ones extend it. A fully
    // transparent image gives an empty rectangle, which fails the contains checks below.
    juce::Rectangle<int> bounds;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getAlpha() > 0)
                bounds = bounds.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1)
                                          : bounds.getUnion (juce::Rectangle<int> (x, y, 1, 1));
    return bounds;
}

int highestAlpha (const juce::Image& image)
{
    // Anti-aliased edge pixels have less alpha than the stroke's colour, so the maximum is what
    // shows the colour's own opacity.
    int alpha = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            alpha = juce::jmax (alpha, (int) image.getPixelAt (x, y).getAlpha());
    return alpha;
}

juce::Image arrow (LookAndFeel_MTree& look, int width, int height, bool isOpen, bool isMouseOver)
{
    return EditorTest::composite (width, height, [&] (juce::Graphics& g)
                                  {
                                      // The red is the background colour argument. A look that
                                      // filled the box with it would light every pixel and fail
                                      // the bounds checks.
                                      look.drawTreeviewPlusMinusBox (g, { 0.0f, 0.0f, (float) width, (float) height },
                                                                     juce::Colours::red, isOpen, isMouseOver);
                                  });
}
} // namespace

TEST (BrowserLooksTest, TreeArrowPointsRightWhenClosedAndDownWhenOpenAndBrightensUnderTheMouse)
{
    LookAndFeel_MTree look;

    // The render to look at: closed, open, then both under the mouse, in 40 x 40 boxes on the browser's black.
    const auto sheet = EditorTest::composite (160, 40, [&] (juce::Graphics& g)
                                              {
                                                  g.fillAll (juce::Colours::black);
                                                  for (int i = 0; i < 4; ++i)
                                                      look.drawTreeviewPlusMinusBox (g, { 40.0f * (float) i, 0.0f, 40.0f, 40.0f },
                                                                                     juce::Colours::black, i % 2 == 1, i >= 2);
                                              });
    EditorTest::saveSnapshot (sheet, "arrows");

    // In a 20 x 10 box s is 3.5: the right-pointing chevron spans x 8.6 to 12.1 and y 1.5 to 8.5 around the
    // centre (10, 5), the down-pointing one x 6.5 to 13.5 and y 3.25 to 7.1; the 2-pixel stroke adds up to 1.
    const juce::Rectangle<float> closedPath { 8.6f, 1.5f, 3.5f, 7.0f };
    // Measured from the centre, the open chevron reaches 0.5 s up and 0.6 s down: 5 - 1.75 = 3.25
    // and 5 + 2.1 = 7.1.
    const juce::Rectangle<float> openPath { 6.5f, 3.25f, 7.0f, 3.85f };
    for (bool mouseOver : { false, true })
    {
        SCOPED_TRACE (mouseOver ? "mouse over" : "normal");
        // The visible bounds are whole pixels, so they are held between two limits: they must
        // cover the path, and must stay inside the path grown by 1 and rounded outwards. For the
        // closed arrow that outer limit is x 7 to 14 and y 0 to 10. An open arrow covers at least
        // x 6 to 14, so swapped states fail.
        const auto closed = litBounds (arrow (look, 20, 10, false, mouseOver)).toFloat();
        const auto open = litBounds (arrow (look, 20, 10, true, mouseOver)).toFloat();
        EXPECT_TRUE (closed.contains (closedPath) && closedPath.expanded (1.0f).getSmallestIntegerContainer().toFloat().contains (closed))
            << closed.toString();
        EXPECT_TRUE (open.contains (openPath) && openPath.expanded (1.0f).getSmallestIntegerContainer().toFloat().contains (open))
            << open.toString();
    }

    // Opacity is 230 of 255 without the mouse and full under it.
    EXPECT_EQ (highestAlpha (arrow (look, 40, 40, false, false)), 0xe6);
    EXPECT_EQ (highestAlpha (arrow (look, 40, 40, true, true)), 0xff);
}

TEST (BrowserLooksTest, NameFieldBackgroundDarkensWhateverLiesBelowItByThirtyPercent)
{
    TreeEditorLAF look;
    juce::TextEditor editor;
    const auto image = EditorTest::composite (10, 10, [&] (juce::Graphics& g)
                                              {
                                                  g.fillAll (juce::Colours::white);
                                                  // The size passed is 1 x 1, yet the expected image
                                                  // is darkened over all its 10 x 10 pixels: the look
                                                  // has to fill the whole clip area and not just the
                                                  // given size.
                                                  look.fillTextEditorBackground (g, 1, 1, editor);
                                              });
    const auto expected = EditorTest::composite (10, 10, [] (juce::Graphics& g)
                                                 {
                                                     g.fillAll (juce::Colours::white);
                                                     // Black with alpha 0x4c, which is 76 of 255 or about
                                                     // 30 percent, turns white's 255 into about 179.
                                                     g.fillAll (juce::Colour (0x4c000000));
                                                 });
    EXPECT_TRUE (EditorTest::imagesMatch (image, expected, "name-field", 0));
}
