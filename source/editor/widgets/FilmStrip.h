#pragma once

#include "editor/widgets/EmbeddedImageStore.h"

#include <juce_graphics/juce_graphics.h>

#include <memory>

/** An embedded film strip: frameCount equal frames stacked from the top, frame i covering the rows from
    i x (height / frameCount) (integer division) with all of the width; a single picture is a strip of one frame.

    Frames are decoded only when asked for, from the strip's embedded PNG data (see PngRowDecoder), and come out
    with exactly the pixels of the same rows of the whole decoded strip. The last few frames asked for are kept
    (EmbeddedImageStore), so a strip costs memory only for what is being shown, whatever its size.

    Cheap to copy: copies share what is decoded, and every strip keeps the process's image store alive. A strip
    of a missing picture has frameCount null frames; the default strip has none. Message thread only.
*/
class FilmStrip
{
public:
    FilmStrip() = default;
    FilmStrip (const char* resourceName, int frameCount);

    int size() const noexcept { return frameCount; }
    bool isEmpty() const noexcept { return frameCount == 0; }
    /** The picture exists (its frames are not null). */
    bool isValid() const noexcept { return source != nullptr; }

    /** The frame at full size, decoded now unless it is among the last ones asked for; null outside the strip. */
    juce::Image operator[] (int index) const;

    int getFrameWidth() const noexcept { return frameWidth; }
    int getFrameHeight() const noexcept { return frameHeight; }
    /** The pixel format of the frames (RGB for pictures without transparency). */
    juce::Image::PixelFormat getFormat() const noexcept;

    const char* getResourceName() const noexcept { return name; }
    /** The name of a frame for the cache of resampled copies (PrescaledImages::keyFor). */
    juce::int64 keyFor (int index) const;

private:
    std::shared_ptr<EmbeddedImageStore> store;
    EmbeddedImageStore::Strip* source = nullptr; // the store's strip of this resource
    const char* name = nullptr;
    int frameCount = 0, frameWidth = 0, frameHeight = 0;
};
