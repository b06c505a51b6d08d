/*
 * Finds embedded pictures by name, decodes them through JUCE's shared image cache and cuts them
 * into frames or halves. load handles one picture; loadAll first collects what the cache already
 * holds, decodes the rest in parallel and then stores the results under the same keys. The cutting
 * functions take the images these two return and accept null ones.
 */
#include "editor/widgets/EmbeddedImages.h"

#include "BinaryData.h"

#include <thread>
#include <vector>

juce::Image EmbeddedImages::load (const char* resourceName)
{
    int size = 0;
    const auto* data = BinaryData::getNamedResource (resourceName, size);
    if (data == nullptr || size <= 0)
        return {};
    return juce::ImageCache::getFromMemory (data, size);
}

juce::Array<juce::Image> EmbeddedImages::loadAll (std::initializer_list<const char*> resourceNames)
{
    struct Entry
    {
        const char* data = nullptr;
        int size = 0;
        juce::Image image;
    };
    // The same key as juce::ImageCache::getFromMemory, so that load finds these and these find load's.
    const auto keyOf = [] (const char* data) { return (juce::int64) (juce::pointer_sized_int) data; };

    std::vector<Entry> entries;
    for (const auto* name : resourceNames)
    {
        Entry entry;
        entry.data = BinaryData::getNamedResource (name, entry.size);
        // A picture found in the cache needs no worker. Clearing data in the other branch marks
        // the entry as missing for both loops below.
        if (entry.data != nullptr && entry.size > 0)
            entry.image = juce::ImageCache::getFromHashCode (keyOf (entry.data));
        else
            entry.data = nullptr;
        entries.push_back (entry);
    }

    // Only the decoding runs on the workers; the cache is filled here, on the calling thread.
    std::vector<std::thread> workers;
    // The entries vector must be complete before this loop, since each worker keeps a reference to
    // its entry and a growing vector would move them. No two workers write to the same entry, so
    // no lock is needed.
    for (auto& entry : entries)
        if (entry.data != nullptr && ! entry.image.isValid())
            workers.emplace_back ([&entry] { entry.image = juce::ImageFileFormat::loadFrom (entry.data, (size_t) entry.size); });
    // The images may be read only after the joins, and destroying a thread that was not joined
    // would end the program.
    for (auto& worker : workers)
        worker.join();

    juce::Array<juce::Image> images;
    for (auto& entry : entries)
    {
        if (entry.data != nullptr && entry.image.isValid())
            juce::ImageCache::addImageToCache (entry.image, keyOf (entry.data));
        // Null images are added as well, so result i belongs to name i.
        images.add (entry.image);
    }
    return images;
}

juce::Array<juce::Image> EmbeddedImages::cutStrip (const juce::Image& strip, int frameCount)
{
    juce::Array<juce::Image> frames;
    // Leaves before the division below, which a count of 0 would break.
    if (frameCount < 1)
        return frames;

    // Whole rows only: a strip 101 rows high with 4 frames gives 25 rows each, frame 3 covers rows
    // 75 to 99 and row 100 is dropped.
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
    // With an odd height the last row belongs to neither half: for 5 rows the top is rows 0 and 1,
    // the bottom rows 2 and 3.
    const auto half = (int) ((float) image.getHeight() * 0.5f);
    return image.getClippedImage ({ 0, half, image.getWidth(), half });
}
