/*
 * Maps a frame number to a band of rows in the store's shared strip. The raw source pointer stays
 * valid because each FilmStrip also holds the store that owns it.
 */
#include "editor/widgets/FilmStrip.h"

#include "editor/widgets/PrescaledImages.h"

FilmStrip::FilmStrip (const char* resourceName, int count)
    : store (EmbeddedImageStore::get()), name (resourceName), frameCount (juce::jmax (0, count))
{
    auto* strip = store->strip (resourceName);
    // Leaving here keeps frameCount as requested but source null, so size still answers while
    // every frame is null.
    if (strip == nullptr || ! strip->isValid() || frameCount == 0)
        return;
    source = strip;
    frameWidth = strip->getWidth();
    frameHeight = strip->getHeight() / frameCount;
}

juce::Image FilmStrip::operator[] (int index) const
{
    // The height is 0 when a strip has fewer rows than frames, for instance 2 rows in 3 frames.
    if (source == nullptr || index < 0 || index >= frameCount || frameHeight <= 0)
        return {};
    return source->rows (index * frameHeight, frameHeight);
}

juce::Image::PixelFormat FilmStrip::getFormat() const noexcept
{
    return source != nullptr ? source->getFormat() : juce::Image::ARGB;
}

juce::int64 FilmStrip::keyFor (int index) const
{
    return PrescaledImages::keyFor (name, index);
}
