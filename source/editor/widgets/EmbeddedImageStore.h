#pragma once

#include "editor/widgets/PngRowDecoder.h"

#include <juce_graphics/juce_graphics.h>

#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

/** What the process has decoded of the embedded pictures, shared by every editor while one is open.

    Whatever shows embedded pictures holds the store (EmbeddedImages::Scope, FilmStrip): while one holder lives,
    a picture or a band of rows decoded for one editor serves every other editor too; when the last holder goes
    (the last editor closes), everything decoded is released and the freed memory handed back to the system.
    Only the embedded PNG bytes stay.

    It keeps:
    - whole pictures, as EmbeddedImages::load gives them (the small ones: buttons, lamps, trims);
    - for every film strip, its decoder (with the notes of where bands can start) and the last bands asked for,
      up to a megabyte a strip;
    - the resampled copies of pictures drawn stretched (PrescaledImages; at a display scale that is not whole,
      the full-size pictures they draw directly), each dropped once it has not been drawn for five seconds.

    Message thread only.
*/
class EmbeddedImageStore : private juce::Timer
{
public:
    /** The store of the process: the one alive, or a new one. */
    static std::shared_ptr<EmbeddedImageStore> get();
    /** The store alive, or null when nothing holds one. */
    static std::shared_ptr<EmbeddedImageStore> current();

    ~EmbeddedImageStore() override;

    /** One embedded picture read by bands, with the bands it gave last. */
    class Strip
    {
    public:
        Strip (const void* data, size_t size);

        int getWidth() const noexcept { return decoder.getWidth(); }
        int getHeight() const noexcept { return decoder.getHeight(); }
        bool isValid() const noexcept { return decoder.isValid(); }
        juce::Image::PixelFormat getFormat() const noexcept { return decoder.getFormat(); }

        /** The rows, from the last bands asked for when it is among them, else decoded now. */
        juce::Image rows (int firstRow, int numRows);

        size_t getBytes() const noexcept;

        static constexpr size_t recentBytesLimit = 1024 * 1024;

    private:
        struct Band
        {
            int firstRow, numRows;
            juce::Image image;
        };
        PngRowDecoder decoder;
        std::vector<Band> recent; // the most recent last
    };

    /** The whole picture, decoded once while the store lives; null when there is no such resource. */
    juce::Image picture (const char* resourceName);
    /** The strip of that resource (null when there is none); it lives as long as the store. */
    Strip* strip (const char* resourceName);

    /** A resampled copy kept under that key, or a null image. */
    juce::Image scaledCopy (juce::int64 key);
    void keepScaledCopy (juce::int64 key, const juce::Image& copy);

    /** Bytes of pixels and notes the store holds now. */
    size_t getDecodedBytes() const;

    static constexpr int scaledCopyTimeoutMs = 5000;

    EmbeddedImageStore() = default;
    EmbeddedImageStore (const EmbeddedImageStore&) = delete;
    EmbeddedImageStore& operator= (const EmbeddedImageStore&) = delete;

private:
    void timerCallback() override;

    struct ScaledCopy
    {
        juce::Image image;
        juce::uint32 lastUse;
    };

    // Keyed by the address of the embedded data.
    std::map<const void*, juce::Image> pictures;
    std::map<const void*, std::unique_ptr<Strip>> strips;
    std::unordered_map<juce::int64, ScaledCopy> scaledCopies;
};
