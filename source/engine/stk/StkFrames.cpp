/*
 * Owns a raw block of doubles whose capacity is tracked apart from the current dimensions. Copying
 * goes through resize() and so reuses a block that is large enough, while moving takes over the
 * pointer and leaves the source empty. Newly allocated elements are uninitialised until written,
 * unless the resize() overload with a value is used.
 */
#include "engine/stk/StkFrames.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

namespace stk
{

// The member defaults (null, sizes 0) already form a valid empty object, which the assignment
// needs.
StkFrames::StkFrames (const StkFrames& other)
{
    *this = other;
}

StkFrames::StkFrames (StkFrames&& other) noexcept
{
    *this = std::move (other);
}

StkFrames& StkFrames::operator= (const StkFrames& other)
{
    if (this != &other)
    {
        resize (other.nFrames, other.nChannels);

        if (totalSize > 0)
            std::memcpy (data, other.data, totalSize * sizeof (double));
    }

    return *this;
}

StkFrames& StkFrames::operator= (StkFrames&& other) noexcept
{
    if (this != &other)
    {
        release();
        data = std::exchange (other.data, nullptr);
        nFrames = std::exchange (other.nFrames, 0);
        nChannels = std::exchange (other.nChannels, 0u);
        totalSize = std::exchange (other.totalSize, 0);
        capacity = std::exchange (other.capacity, 0);
    }

    return *this;
}

StkFrames::~StkFrames()
{
    release();
}

// Leaves the dimensions alone, so a caller that keeps using the object must set them itself.
void StkFrames::release() noexcept
{
    std::free (data);
    data = nullptr;
    capacity = 0;
}

void StkFrames::resize (size_t newFrames, unsigned int newChannels)
{
    const size_t newSize = newFrames * newChannels;

    // A size of 0 does not get in here, so a null from malloc below means failure.
    if (newSize > capacity)
    {
        release();
        data = static_cast<double*> (std::malloc (newSize * sizeof (double)));

        if (data == nullptr)
        {
            // The old block is already freed; zero dimensions leave a consistent empty object
            // behind the exception.
            nFrames = 0;
            nChannels = 0;
            totalSize = 0;
            throw std::bad_alloc();
        }

        capacity = newSize;
    }

    nFrames = newFrames;
    nChannels = newChannels;
    totalSize = newSize;
}

void StkFrames::resize (size_t newFrames, unsigned int newChannels, double value)
{
    resize (newFrames, newChannels);

    for (size_t i = 0; i < totalSize; ++i)
        data[i] = value;
}

} // namespace stk
