#include <gtest/gtest.h>

#include "platform/HostLayer.h"
#include "processor/PluginProcessor.h"

#include "common/Identifiers.h"
#include "common/ProcessWideValues.h"
#include "support/MessageLoop.h"

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <new>
#include <random>
#include <string>
#include <thread>
#include <vector>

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

// operator new as well, whichever library calls it (the standard library's own containers and strings too).
namespace
{
void* countedNew (std::size_t size)
{
    noteAllocation();
    if (auto* p = __libc_malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void* countedAlignedNew (std::size_t size, std::align_val_t alignment)
{
    noteAllocation();
    if (auto* p = __libc_memalign ((size_t) alignment, size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}
} // namespace

void* operator new (std::size_t size) { return countedNew (size); }
void* operator new[] (std::size_t size) { return countedNew (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept { return __libc_malloc (size == 0 ? 1 : size); }
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept { return __libc_malloc (size == 0 ? 1 : size); }
void* operator new (std::size_t size, std::align_val_t a) { return countedAlignedNew (size, a); }
void* operator new[] (std::size_t size, std::align_val_t a) { return countedAlignedNew (size, a); }
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }
void operator delete (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }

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
            p.timerCallback (ProcessorTimer::peakFall);
        }
        EXPECT_EQ (counter.count(), 0) << channels << " channel(s)";
    }
}

TEST (FrameAllocation, TheCounterSeesOperatorNew)
{
    ScopedAllocationCount counter;
    auto* text = new std::string (100, 'x');
    EXPECT_GT (counter.count(), 0);
    delete text;
}

TEST (FrameAllocation, NothingAllocatesWhileEveryParameterIsAutomatedAndTheTapeSwitchesChange)
{
    // The processing thread automates every parameter before each block, as a host does on its audio thread,
    // flips the tape switches now and then (so the fade runs on the real message thread, which also serves the
    // handler's requests meanwhile), and processes blocks of odd lengths, some longer than prepared. Every
    // allocation made on that thread counts, whatever library makes it.
    for (double sampleRate : { 44100.0, 96000.0 })
    {
        SCOPED_TRACE (sampleRate);
        HostLayer host (juce::AudioProcessor::wrapperType_VST3);
        ASSERT_TRUE (host.prepare (sampleRate, 512, 2));
        auto& p = processorOf (host);
        p.audioDimmingTransition = 1.0f;
        host.setPlaying (true);

        // Tape SW and Formula SW change on a slower schedule of their own, so that their fade can finish.
        auto* tapeSwitches = p.getValueTreeState().getParameter (Identifiers::tapeMode);
        auto* formula = p.getValueTreeState().getParameter (Identifiers::tapeModel);
        juce::Array<juce::AudioProcessorParameter*> automated;
        for (auto* parameter : p.getParameters())
            if (parameter->isAutomatable() && parameter != tapeSwitches && parameter != formula)
                automated.add (parameter);
        ASSERT_EQ (automated.size(), 33);

        const int sizes[] = { 1, 37, 333, 512, 700, 129, 1031 };
        constexpr int numBlocks = 600;
        std::vector<juce::AudioBuffer<float>> blocks;
        for (int b = 0; b < numBlocks; ++b)
        {
            blocks.emplace_back (2, sizes[b % (int) std::size (sizes)]);
            fill (blocks.back(), b * 1000);
        }
        std::vector<float> values ((size_t) (numBlocks * automated.size()));
        std::mt19937 random (99u);
        std::uniform_real_distribution<float> uniform (0.0f, 1.0f);
        for (auto& v : values)
            v = uniform (random);

        std::atomic<bool> done { false };
        std::atomic<int> allocations { 0 };
        std::atomic<int> nonFinite { 0 };
        std::atomic<int> latchedChanges { 0 };
        std::thread processing (
            [&]
            {
                int lastLatched = p.latchedTapeMode.load();
                ScopedAllocationCount counter;
                for (int b = 0; b < numBlocks; ++b)
                {
                    for (int i = 0; i < automated.size(); ++i)
                        automated[i]->setValueNotifyingHost (values[(size_t) (b * automated.size() + i)]);
                    tapeSwitches->setValueNotifyingHost ((b / 100) % 2 == 0 ? 0.0f : 1.0f);
                    formula->setValueNotifyingHost ((b / 150) % 2 == 0 ? 0.0f : 1.0f);
                    host.process (blocks[(size_t) b]);
                    const int latched = p.latchedTapeMode.load();
                    if (latched != lastLatched)
                        ++latchedChanges;
                    lastLatched = latched;
                    for (int ch = 0; ch < 2; ++ch)
                        for (int i = 0; i < blocks[(size_t) b].getNumSamples(); ++i)
                            if (! std::isfinite (blocks[(size_t) b].getSample (ch, i)))
                                ++nonFinite;
                    std::this_thread::sleep_for (std::chrono::milliseconds (5)); // about real time
                }
                allocations = counter.count();
                done = true;
            });

        EXPECT_TRUE (message_loop::runUntil ([&] { return done.load(); }, 60000));
        processing.join();
        EXPECT_EQ (allocations.load(), 0);
        EXPECT_EQ (nonFinite.load(), 0);
        EXPECT_GE (latchedChanges.load(), 3) << "the tape switch latched through its fade";
        p.flushPendingPresetOptionWrites();
        ProcessWideValues::hissDim = 0.0f;
    }
}
#endif
