/*
 * Decodes embedded PNG pictures and keeps the results for as long as somebody holds the store. A
 * weak pointer local to this file finds the live instance: get shares it or makes a new one,
 * current only looks. Whole pictures and strip decoders stay until the store is destroyed. Bands
 * of rows are dropped oldest first beyond a byte limit, and resampled copies by a timer once they
 * have gone unfetched for a while.
 */
#include "editor/widgets/EmbeddedImageStore.h"

#include "BinaryData.h"

#if defined(__GLIBC__)
 #include <malloc.h>
#endif

namespace
{
// Weak, so that this static never keeps the store alive; the last outside holder going is what
// destroys it.
std::weak_ptr<EmbeddedImageStore>& theStore()
{
    static std::weak_ptr<EmbeddedImageStore> store;
    return store;
}

size_t pixelBytes (const juce::Image& image)
{
    if (! image.isValid())
        return 0;
    // Nominal size without row padding: 100 x 50 pixels count 15,000 bytes in RGB and 20,000 in
    // any other format.
    return (size_t) image.getWidth() * (size_t) image.getHeight() * (image.getFormat() == juce::Image::RGB ? 3u : 4u);
}

const void* embeddedData (const char* resourceName, int& size)
{
    size = 0;
    const auto* data = resourceName != nullptr ? BinaryData::getNamedResource (resourceName, size) : nullptr;
    // An empty resource counts as missing, so callers need to test only the pointer.
    return size > 0 ? data : nullptr;
}
} // namespace

std::shared_ptr<EmbeddedImageStore> EmbeddedImageStore::get()
{
    auto store = theStore().lock();
    if (store == nullptr)
    {
        store = std::make_shared<EmbeddedImageStore>();
        theStore() = store;
    }
    return store;
}

std::shared_ptr<EmbeddedImageStore> EmbeddedImageStore::current()
{
    return theStore().lock();
}

EmbeddedImageStore::~EmbeddedImageStore()
{
    stopTimer();
    // Measured before the maps are cleared, since afterwards the sum would be 0 and the trim below
    // would never run.
    const auto held = getDecodedBytes();
    scaledCopies.clear();
    strips.clear();
    pictures.clear();

#if defined(__GLIBC__)
    // Much of what was freed lies between blocks still in use, where the allocator keeps it for the process;
    // the pictures are gone until an editor opens again, so the memory goes back to the system.
    if (held > 4 * 1024 * 1024)
        malloc_trim (0);
#else
    juce::ignoreUnused (held);
#endif
}

EmbeddedImageStore::Strip::Strip (const void* data, size_t size) : decoder (data, size)
{
}

// Looks for exactly the same first row and row count; a band that merely overlaps or contains the
// rows is decoded anew.
juce::Image EmbeddedImageStore::Strip::rows (int firstRow, int numRows)
{
    for (size_t i = 0; i < recent.size(); ++i)
    {
        if (recent[i].firstRow == firstRow && recent[i].numRows == numRows)
        {
            // A hit moves to the back, which keeps the list ordered by last use and makes the
            // front the one to drop.
            auto band = std::move (recent[i]);
            recent.erase (recent.begin() + (long) i);
            recent.push_back (std::move (band));
            return recent.back().image;
        }
    }

    auto image = decoder.decodeRows (firstRow, numRows);
    // A band above the limit by itself is returned but not kept; adding it would push out every
    // other band and then itself.
    if (pixelBytes (image) <= recentBytesLimit)
    {
        recent.push_back ({ firstRow, numRows, image });
        size_t bytes = 0;
        for (const auto& band : recent)
            bytes += pixelBytes (band.image);
        // Example: bands of 450,000 bytes each. Two make 900,000 and stay; a third makes
        // 1,350,000, above 1,048,576, so the oldest goes.
        while (bytes > recentBytesLimit && ! recent.empty())
        {
            bytes -= pixelBytes (recent.front().image);
            recent.erase (recent.begin());
        }
    }
    return image;
}

size_t EmbeddedImageStore::Strip::getBytes() const noexcept
{
    auto bytes = decoder.getIndexBytes();
    for (const auto& band : recent)
        bytes += pixelBytes (band.image);
    return bytes;
}

juce::Image EmbeddedImageStore::picture (const char* resourceName)
{
    int size = 0;
    const auto* data = embeddedData (resourceName, size);
    if (data == nullptr)
        return {};
    if (const auto found = pictures.find (data); found != pictures.end())
        return found->second;

    PngRowDecoder decoder (data, (size_t) size);
    auto image = decoder.decodeRows (0, decoder.getHeight());
    // Only successes are kept, so a picture that fails to decode is tried again on each call.
    if (image.isValid())
        pictures[data] = image;
    return image;
}

EmbeddedImageStore::Strip* EmbeddedImageStore::strip (const char* resourceName)
{
    int size = 0;
    const auto* data = embeddedData (resourceName, size);
    if (data == nullptr)
        return nullptr;
    // The lookup inserts a null entry for a new resource, filled just below. The Strip lives on
    // the heap, so the pointer handed out stays valid when the map grows.
    auto& entry = strips[data];
    if (entry == nullptr)
        entry = std::make_unique<Strip> (data, (size_t) size);
    return entry.get();
}

juce::Image EmbeddedImageStore::scaledCopy (juce::int64 key)
{
    const auto found = scaledCopies.find (key);
    if (found == scaledCopies.end())
        return {};
    // Fetching counts as use and restarts the copy's timeout.
    found->second.lastUse = juce::Time::getApproximateMillisecondCounter();
    return found->second.image;
}

void EmbeddedImageStore::keepScaledCopy (juce::int64 key, const juce::Image& copy)
{
    if (! copy.isValid())
        return;
    scaledCopies[key] = { copy, juce::Time::getApproximateMillisecondCounter() };
    // Checks run every 2,500 ms, so an unused copy goes some 5 to 7.5 seconds after its last use.
    // A running timer is left alone, because restarting it on each new copy would put the check
    // off.
    if (! isTimerRunning())
        startTimer (scaledCopyTimeoutMs / 2);
}

void EmbeddedImageStore::timerCallback()
{
    const auto now = juce::Time::getApproximateMillisecondCounter();
    for (auto it = scaledCopies.begin(); it != scaledCopies.end();)
    {
        const auto age = now - it->second.lastUse; // unsigned: right across the counter's wrap
        // A count above 1 means someone besides this map still holds the pixels; dropping the
        // entry would then free no memory.
        if (age > (juce::uint32) scaledCopyTimeoutMs && it->second.image.getReferenceCount() <= 1)
            it = scaledCopies.erase (it);
        else
            ++it;
    }
    // With no copies left there is nothing to check; keepScaledCopy starts the timer again.
    if (scaledCopies.empty())
        stopTimer();
}

size_t EmbeddedImageStore::getDecodedBytes() const
{
    size_t bytes = 0;
    for (const auto& [data, image] : pictures)
        bytes += pixelBytes (image);
    for (const auto& [data, s] : strips)
        bytes += s->getBytes();
    for (const auto& [key, copy] : scaledCopies)
        bytes += pixelBytes (copy.image);
    return bytes;
}
