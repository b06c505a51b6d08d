#include "editor/widgets/PrescaledImages.h"

#include "editor/widgets/EmbeddedImageStore.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace
{
std::uint64_t mix (std::uint64_t h, std::uint64_t value) noexcept
{
    // splitmix64 over the running hash and the next value
    auto z = h ^ (value + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2));
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
}

std::uint64_t bitsOf (float value) noexcept
{
    std::uint32_t bits = 0;
    std::memcpy (&bits, &value, sizeof (bits));
    return bits;
}
} // namespace

juce::int64 PrescaledImages::keyFor (const char* resourceName, int frameIndex)
{
    // Kept apart from the cache's other entries (keyed by the addresses of embedded data) by the mixing.
    const auto name = (std::uint64_t) juce::String (resourceName).hashCode64();
    return (juce::int64) mix (mix (0x6b333037ull, name), (std::uint64_t) frameIndex);
}

namespace
{
/** The common part: picture gives the full-size picture, and is called only when it has to be resampled or
    drawn directly. A picture that is decoded for each call (a frame of a strip) is kept with the copies while
    it is drawn directly, so that it is not decoded again at every paint. */
template <typename Picture>
void drawPrescaled (juce::Graphics& g, juce::int64 pictureKey, juce::Image::PixelFormat format,
                    juce::Rectangle<float> area, bool keepFullSize, Picture&& picture)
{
    // Without a store (nothing of an editor alive) a copy is made for this drawing alone.
    const auto store = EmbeddedImageStore::current();

    // Whole units land on whole pixels only at a whole display scale; at any other scale the resampling
    // depends on where the component lies, so the picture is drawn directly.
    const auto scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    if (scale < 1.0f || scale != std::floor (scale))
    {
        const auto fullKey = (juce::int64) mix ((std::uint64_t) pictureKey, 0x66756c6cull);
        auto full = keepFullSize && store != nullptr ? store->scaledCopy (fullKey) : juce::Image();
        if (! full.isValid())
        {
            full = picture();
            if (keepFullSize && store != nullptr)
                store->keepScaledCopy (fullKey, full);
        }
        g.drawImage (full, area, juce::RectanglePlacement::stretchToFit);
        return;
    }

    const auto physical = area * scale;
    const auto pixels = physical.getSmallestIntegerContainer();
    const auto phase = physical.getPosition() - pixels.getPosition().toFloat();

    auto key = mix ((std::uint64_t) pictureKey, bitsOf (physical.getWidth()));
    key = mix (key, bitsOf (physical.getHeight()));
    key = mix (key, bitsOf (phase.x));
    key = mix (key, bitsOf (phase.y));

    auto scaled = store != nullptr ? store->scaledCopy ((juce::int64) key) : juce::Image();
    if (! scaled.isValid())
    {
        const auto full = picture();
        if (! full.isValid())
            return;
        // A picture without transparency that fills whole pixels stays without it: copying it is then a plain
        // copy instead of a blend of every pixel.
        const bool opaque = format == juce::Image::RGB && phase.isOrigin()
                         && physical.getWidth() == (float) pixels.getWidth()
                         && physical.getHeight() == (float) pixels.getHeight();
        scaled = juce::Image (opaque ? juce::Image::RGB : juce::Image::ARGB, pixels.getWidth(), pixels.getHeight(),
                              true, juce::SoftwareImageType());
        {
            juce::Graphics sg (scaled);
            sg.drawImage (full, { phase.x, phase.y, physical.getWidth(), physical.getHeight() },
                          juce::RectanglePlacement::stretchToFit);
        }
        if (store != nullptr)
            store->keepScaledCopy ((juce::int64) key, scaled);
    }

    if (scale == 1.0f)
        g.drawImageAt (scaled, pixels.getX(), pixels.getY());
    else
        g.drawImageTransformed (scaled, juce::AffineTransform::translation ((float) pixels.getX(), (float) pixels.getY())
                                            .scaled (1.0f / scale));
}
} // namespace

void PrescaledImages::draw (juce::Graphics& g, const juce::Image& picture, juce::int64 pictureKey,
                            juce::Rectangle<float> area)
{
    if (! picture.isValid() || area.isEmpty())
        return;
    drawPrescaled (g, pictureKey, picture.getFormat(), area, false, [&picture] { return picture; });
}

void PrescaledImages::draw (juce::Graphics& g, const FilmStrip& strip, int frameIndex, juce::Rectangle<float> area)
{
    if (! strip.isValid() || frameIndex < 0 || frameIndex >= strip.size() || area.isEmpty())
        return;
    drawPrescaled (g, strip.keyFor (frameIndex), strip.getFormat(), area, true, [&] { return strip[frameIndex]; });
}
