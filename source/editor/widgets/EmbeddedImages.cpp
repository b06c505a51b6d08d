/*
 * Gives out embedded pictures by name and cuts them into frames or halves. Loading goes through
 * the shared store while one is alive and otherwise decodes for that call alone. A Scope is what
 * keeps the store alive, so an owner needs to hold one before loading if its pictures are to be
 * shared.
 */
#include "editor/widgets/EmbeddedImages.h"

#include "BinaryData.h"
#include "editor/widgets/EmbeddedImageStore.h"
#include "editor/widgets/PngRowDecoder.h"

EmbeddedImages::Scope::Scope() : store (EmbeddedImageStore::get())
{
}

EmbeddedImages::Scope::~Scope() = default;

juce::Image EmbeddedImages::load (const char* resourceName)
{
    if (auto store = EmbeddedImageStore::current())
        return store->picture (resourceName);

    // Nothing shows pictures now: decoded for the caller alone.
    int size = 0;
    const auto* data = BinaryData::getNamedResource (resourceName, size);
    if (data == nullptr || size <= 0)
        return {};
    PngRowDecoder decoder (data, (size_t) size);
    return decoder.decodeRows (0, decoder.getHeight());
}

size_t EmbeddedImages::getDecodedBytes()
{
    const auto store = EmbeddedImageStore::current();
    return store != nullptr ? store->getDecodedBytes() : 0;
}

juce::Array<juce::Image> EmbeddedImages::cutStrip (const juce::Image& strip, int frameCount)
{
    juce::Array<juce::Image> frames;
    // Also keeps the division below from dividing by zero; the result is an empty array, whereas a
    // null strip gives frameCount null images.
    if (frameCount < 1)
        return frames;

    // Integer division: 100 rows in 3 frames give 33 each, and the last row belongs to no frame.
    // The cut frames refer to the strip's pixels instead of copying them.
    const auto frameHeight = (float) (strip.getHeight() / frameCount);
    for (int i = 0; i < frameCount; ++i)
        frames.add (strip.isValid() ? strip.getClippedImage ({ 0, (int) ((float) i * frameHeight), strip.getWidth(),
                                                               (int) frameHeight })
                                    : juce::Image());
    return frames;
}

juce::Image EmbeddedImages::topHalf (const juce::Image& image)
{
    if (! image.isValid())
        return {};
    return image.getClippedImage ({ 0, 0, image.getWidth(), (int) ((float) image.getHeight() * 0.5f) });
}

juce::Image EmbeddedImages::bottomHalf (const juce::Image& image)
{
    if (! image.isValid())
        return {};
    // Rounded down, so of 5 rows this returns rows 2 and 3 and leaves out the last.
    const auto half = (int) ((float) image.getHeight() * 0.5f);
    return image.getClippedImage ({ 0, half, image.getWidth(), half });
}
