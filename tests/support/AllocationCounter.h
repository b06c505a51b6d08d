#pragma once

// Counts heap allocations (malloc and friends, so operator new, whichever library calls it, and JUCE's heap
// blocks too) made on a thread while counting is switched on for it. Works with glibc and without sanitizers (which own malloc); where it
// cannot count, allocationCountingAvailable is false and tests should skip.
//
// This header defines malloc, calloc, realloc, memalign, posix_memalign and aligned_alloc: include it in
// exactly one source file of a test executable.

#include <cstddef>

#include "support/SanitizerDetection.h"

#if defined(__GLIBC__) && ! defined(K307_UNDER_SANITIZER)
 #define K307_ALLOCATION_COUNTER 1
#else
 #define K307_ALLOCATION_COUNTER 0
#endif

namespace allocation_counter
{
inline thread_local bool counting = false;
inline thread_local int count = 0;
constexpr bool available = K307_ALLOCATION_COUNTER != 0;

/** Counts the allocations made on this thread while it lives. */
struct Scope
{
    Scope() noexcept
    {
        count = 0;
        counting = true;
    }

    ~Scope() { counting = false; }

    int allocations() const noexcept { return count; }
};
} // namespace allocation_counter

#if K307_ALLOCATION_COUNTER
extern "C"
{
    void* __libc_malloc (std::size_t);
    void* __libc_calloc (std::size_t, std::size_t);
    void* __libc_realloc (void*, std::size_t);
    void* __libc_memalign (std::size_t, std::size_t);

    void* malloc (std::size_t size)
    {
        allocation_counter::count += allocation_counter::counting ? 1 : 0;
        return __libc_malloc (size);
    }

    void* calloc (std::size_t number, std::size_t size)
    {
        allocation_counter::count += allocation_counter::counting ? 1 : 0;
        return __libc_calloc (number, size);
    }

    void* realloc (void* p, std::size_t size)
    {
        allocation_counter::count += allocation_counter::counting ? 1 : 0;
        return __libc_realloc (p, size);
    }

    void* memalign (std::size_t alignment, std::size_t size) noexcept
    {
        allocation_counter::count += allocation_counter::counting ? 1 : 0;
        return __libc_memalign (alignment, size);
    }

    int posix_memalign (void** result, std::size_t alignment, std::size_t size) noexcept
    {
        allocation_counter::count += allocation_counter::counting ? 1 : 0;
        *result = __libc_memalign (alignment, size);
        return *result != nullptr ? 0 : 12; // ENOMEM
    }

    void* aligned_alloc (std::size_t alignment, std::size_t size)
    {
        allocation_counter::count += allocation_counter::counting ? 1 : 0;
        return __libc_memalign (alignment, size);
    }
}
#endif
