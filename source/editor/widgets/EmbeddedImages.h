#pragma once

#include <juce_graphics/juce_graphics.h>

#include <memory>

class EmbeddedImageStore;

/** The editor's embedded PNG images, looked up by their resource name (for example "btn_menu_png").

    Whole pictures (load) are for the small ones, which stay decoded while shown; large film strips and the
    pictures drawn stretched are read a frame at a time (FilmStrip). What is decoded is shared by every editor of
    the process while one is open (every look and page holds a Scope or a FilmStrip), so a second editor decodes
    nothing the first one shows, and it is all released when the last one closes (see EmbeddedImageStore).
*/
struct EmbeddedImages
{
    /** Keeps the process's pictures shared while it lives; held by everything that shows them. */
    class Scope
    {
    public:
        Scope();
        ~Scope();

    private:
        std::shared_ptr<EmbeddedImageStore> store;
    };

    /** The whole decoded image (shared while a Scope or FilmStrip lives), or a null image when there is no
        such resource or it cannot be decoded. */
    static juce::Image load (const char* resourceName);

    /** A vertical film strip cut into equal frames: frame i covers the rows from i x (height / frameCount)
        (integer division), all of the width. A null strip or a count below 1 gives null frames. */
    static juce::Array<juce::Image> cutStrip (const juce::Image& strip, int frameCount);

    /** The top half (rows 0 to trunc (height / 2)) and the half starting there, for lamp pictures whose
        top half is dark and bottom half lit. */
    static juce::Image topHalf (const juce::Image& image);
    static juce::Image bottomHalf (const juce::Image& image);

    /** Bytes of decoded pixels (and notes for reading strips by frames) the process holds now. */
    static size_t getDecodedBytes();

    EmbeddedImages() = delete;
};
