#pragma once

#include <juce_graphics/juce_graphics.h>

/** Pictures drawn stretched into rectangles, resampled once for each size, position within a pixel and display
    scale, and then only copied.

    A page that repaints large pictures many times a second (the turning reels and what lies under them) costs
    a copy of each instead of a resampling. The resampled copies live in JUCE's image cache, shared by every
    editor of the process that draws the same picture at the same size, and are dropped a few seconds after
    they were last drawn, so pictures that stand still hold no extra memory for long.

    The result looks like the picture drawn with juce::RectanglePlacement::stretchToFit (within two levels of
    255 along the edges). At a display scale that is not a whole number the picture is drawn directly.
    Message thread only.
*/
struct PrescaledImages
{
    /** Names a picture for the cache: the same name stands for the same pixels wherever it is drawn. */
    static juce::int64 keyFor (const char* resourceName, int frameIndex = 0);

    /** Draws the picture stretched into area, at the context's opacity. Nothing for a null picture or an empty
        area. */
    static void draw (juce::Graphics& g, const juce::Image& picture, juce::int64 pictureKey,
                      juce::Rectangle<float> area);

    PrescaledImages() = delete;
};
