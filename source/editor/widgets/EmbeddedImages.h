#pragma once

#include <juce_graphics/juce_graphics.h>

#include <initializer_list>

/** The editor's embedded PNG images, looked up by their resource name (for example "btn_menu_png").

    Decoded images are shared by the whole process: JUCE's image cache keys them by the embedded data, so every
    look of every open editor holds the same pixels, and a second editor decodes nothing while the first is
    open. Frames cut from a strip share the strip's pixels too.
*/
struct EmbeddedImages
{
    /** The decoded image, or a null image when there is no such resource or it cannot be decoded. */
    static juce::Image load (const char* resourceName);

    /** Several images at once, in the order named, as load gives them: those not decoded yet are decoded side
        by side on worker threads (large film strips take a good part of a second each), and the call returns
        when all are ready. Message thread. */
    static juce::Array<juce::Image> loadAll (std::initializer_list<const char*> resourceNames);

    /** A vertical film strip cut into equal frames: frame i covers the rows from i x (height / frameCount)
        (integer division), all of the width. A null strip or a count below 1 gives null frames. */
    static juce::Array<juce::Image> cutStrip (const juce::Image& strip, int frameCount);

    /** The top half (rows 0 to trunc (height / 2)) and the half starting there, for lamp pictures whose
        top half is dark and bottom half lit. */
    static juce::Image topHalf (const juce::Image& image);
    static juce::Image bottomHalf (const juce::Image& image);

    EmbeddedImages() = delete;
};
