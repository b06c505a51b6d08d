#pragma once

#include <cstddef>

namespace stk
{

/** Interleaved audio frames: element (frame f, channel c) is at index f * channels + c.

    The storage only grows: resizing to a smaller size keeps the allocation, resizing beyond the capacity
    discards the old contents.
*/
class StkFrames
{
public:
    StkFrames() noexcept = default;
    StkFrames (const StkFrames& other);
    StkFrames (StkFrames&& other) noexcept;
    StkFrames& operator= (const StkFrames& other);
    StkFrames& operator= (StkFrames&& other) noexcept;
    ~StkFrames();

    /** Sets the dimensions; allocates only when the new size exceeds the capacity (old contents lost). */
    void resize (size_t nFrames, unsigned int nChannels = 1);

    /** The same, then writes value into every element. */
    void resize (size_t nFrames, unsigned int nChannels, double value);

    size_t frames() const noexcept { return nFrames; }
    unsigned int channels() const noexcept { return nChannels; }
    size_t size() const noexcept { return totalSize; }
    bool empty() const noexcept { return totalSize == 0; }

    double& operator[] (size_t n) noexcept { return data[n]; }
    const double& operator[] (size_t n) const noexcept { return data[n]; }

private:
    void release() noexcept;

    double* data = nullptr;
    size_t nFrames = 0;
    unsigned int nChannels = 0;
    size_t totalSize = 0;
    size_t capacity = 0;
};

} // namespace stk
