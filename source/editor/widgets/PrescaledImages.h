#pragma once

#include "editor/widgets/FilmStrip.h"

#include <juce_graphics/juce_graphics.h>

/** Pictures drawn stretched into rectangles, resampled once for each size, position within a pixel and display
    scale, and then only copied.

    A page that repaints large pictures many times a second (the turning reels and what lies under them) costs
    a copy of each instead of a resampling. The resampled copies live in the process's image store, shared by
    every editor that draws the same picture at the same size, and are dropped five seconds after they were last
    drawn, so pictures that stand still hold no extra memory for long. A frame of a film strip is decoded only to
    be resampled: once its copy exists, the full-size frame is not needed.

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

    /** The same with a frame of a film strip, decoded only when no copy of it at this size is kept. Nothing
        outside the strip. */
    static void draw (juce::Graphics& g, const FilmStrip& strip, int frameIndex, juce::Rectangle<float> area);

    PrescaledImages() = delete;
};
