#include <gtest/gtest.h>

#include "platform/HostLayer.h"
#include "processor/PluginProcessor.h"

#include <atomic>
#include <cmath>
#include <limits>

// Counts heap allocations made by the thread that asks for it. glibc's allocator is wrapped at the malloc
// level, because JUCE's buffers allocate through malloc, not operator new. Sanitizer builds bring their own
// allocator, so the test only runs without them.
#include "support/SanitizerDetection.h"

#if defined(__GLIBC__) && ! defined(K307_UNDER_SANITIZER)
 #define K307_COUNT_ALLOCATIONS 1

extern "C" void* __libc_malloc (size_t);
extern "C" void* __libc_calloc (size_t, size_t);
extern "C" void* __libc_realloc (void*, size_t);
extern "C" void* __libc_memalign (size_t, size_t);

namespace
{
thread_local bool countingAllocations = false;
std::atomic<int> allocationCount { 0 };

inline void noteAllocation() noexcept
{
    if (countingAllocations)
        allocationCount.fetch_add (1);
}
} // namespace

extern "C" void* malloc (size_t size)
{
    noteAllocation();
    return __libc_malloc (size);
}

extern "C" void* calloc (size_t count, size_t size)
{
    noteAllocation();
    return __libc_calloc (count, size);
}

extern "C" void* realloc (void* block, size_t size)
{
    noteAllocation();
    return __libc_realloc (block, size);
}

extern "C" void* memalign (size_t alignment, size_t size)
{
    noteAllocation();
    return __libc_memalign (alignment, size);
}

extern "C" int posix_memalign (void** result, size_t alignment, size_t size)
{
    noteAllocation();
    *result = __libc_memalign (alignment, size);
    return *result != nullptr ? 0 : 12; // ENOMEM
}

extern "C" void* aligned_alloc (size_t alignment, size_t size)
{
    noteAllocation();
    return __libc_memalign (alignment, size);
}

namespace
{
struct ScopedAllocationCount
{
    ScopedAllocationCount()
    {
        allocationCount = 0;
        countingAllocations = true;
    }
    ~ScopedAllocationCount() { countingAllocations = false; }
    int count() const { return allocationCount.load(); }
};
} // namespace
#else
 #define K307_COUNT_ALLOCATIONS 0
#endif

namespace
{
PluginProcessor& processorOf (HostLayer& host) { return dynamic_cast<PluginProcessor&> (host.getProcessor()); }

template <typename T>
void fill (juce::AudioBuffer<T>& buffer, int offset)
{
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (ch, i, (T) (0.3 * std::sin (0.01 * (offset + i) * (ch + 1))));
}
} // namespace

#if K307_COUNT_ALLOCATIONS
TEST (FrameAllocation, TheCounterSeesBufferAllocations)
{
    ScopedAllocationCount counter;
    juce::AudioBuffer<double> buffer (2, 4096);
    EXPECT_GT (counter.count(), 0);
}

TEST (FrameAllocation, PreparedProcessingNeverAllocates)
{
    for (int channels : { 1, 2 })
    {
        HostLayer host (juce::AudioProcessor::wrapperType_VST3);
        ASSERT_TRUE (host.prepare (48000.0, 512, channels));
        auto& p = processorOf (host);
        p.setLatencySamples (52);

        // Everything the blocks need is made before counting starts.
        juce::AudioBuffer<double> doubles[] = { juce::AudioBuffer<double> (channels, 512),
                                                juce::AudioBuffer<double> (channels, 1300),
                                                juce::AudioBuffer<double> (channels, 1),
                                                juce::AudioBuffer<double> (channels, 0),
                                                juce::AudioBuffer<double> (channels, 5000) };
        juce::AudioBuffer<float> floats[] = { juce::AudioBuffer<float> (channels, 512),
                                              juce::AudioBuffer<float> (channels, 1300),
                                              juce::AudioBuffer<float> (channels, 77),
                                              juce::AudioBuffer<float> (channels, 0),
                                              juce::AudioBuffer<float> (channels, 5000) };
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.5f), 0);
        midi.addEvent (juce::MidiMessage::noteOn (1, 64, 0.5f), 900);
        midi.ensureSize (4096);

        int offset = 0;
        for (auto& b : doubles)
            fill (b, offset += 1000);
        for (auto& b : floats)
            fill (b, offset += 1000);
        doubles[2].setSample (0, 0, std::numeric_limits<double>::quiet_NaN());
        floats[2].setSample (0, 5, std::numeric_limits<float>::infinity());
        floats[3].clear();

        ScopedAllocationCount counter;
        for (float bypass : { 0.0f, 1.0f, 0.0f })
        {
            p.params.bypass = bypass;
            for (auto& b : doubles)
                host.process (b, midi);
            for (auto& b : floats)
                host.process (b, midi);
            for (auto& b : doubles)
                host.processBypassed (b);
            for (auto& b : floats)
                host.processBypassed (b);
            p.timerCallback (17);
        }
        EXPECT_EQ (counter.count(), 0) << channels << " channel(s)";
    }
}
#endif
