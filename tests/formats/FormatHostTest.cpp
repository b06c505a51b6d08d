// Loads the built VST3 and LV2 bundles through JUCE's plug-in hosting, exactly as a host does, and drives them:
// scanning, layouts, processing at many rates and block sizes, automation from two threads, state, bad input.

#include <gtest/gtest.h>

#include <juce_audio_processors/juce_audio_processors.h>

#include "support/SanitizerDetection.h"

#include <atomic>
#include <cstring>
#include <link.h>
#include <cmath>
#include <cstdlib>
#include <map>
#include <new>
#include <random>
#include <thread>

//==============================================================================
// Allocation guard: counts heap allocations that the plug-in's own code makes while the test thread is inside
// the audio callback. The host side of JUCE's format hosting allocates in its own process calls; only calls
// coming from the loaded plug-in module count.
namespace
{
thread_local bool insideAudioCallback = false;
std::atomic<int> allocationsInsideCallback { 0 };
std::atomic<std::uintptr_t> pluginCodeStart { 0 }, pluginCodeEnd { 0 };

struct AudioCallbackScope
{
    AudioCallbackScope() { insideAudioCallback = true; }
    ~AudioCallbackScope() { insideAudioCallback = false; }
};

// JUCE 7's VST3 wrapper builds a small vector in every process call of its own; that code is not ours.
std::atomic<std::uintptr_t> wrapperCodeStart { 0 }, wrapperCodeEnd { 0 };

inline void noteAllocation (void* caller)
{
    if (! insideAudioCallback)
        return;
    const auto address = reinterpret_cast<std::uintptr_t> (caller);
    if (address >= wrapperCodeStart.load (std::memory_order_relaxed)
        && address < wrapperCodeEnd.load (std::memory_order_relaxed))
        return;
    if (address >= pluginCodeStart.load (std::memory_order_relaxed)
        && address < pluginCodeEnd.load (std::memory_order_relaxed))
        allocationsInsideCallback.fetch_add (1, std::memory_order_relaxed);
}

/** The address range of the float process function of JUCE's VST3 wrapper, from the binary's symbol table. */
void locateWrapperProcessFunction (const char* path, std::uintptr_t loadBase)
{
    juce::MemoryBlock image;
    if (! juce::File (path).loadFileAsData (image) || image.getSize() < sizeof (Elf64_Ehdr))
        return;
    const auto* bytes = static_cast<const char*> (image.getData());
    const auto* header = reinterpret_cast<const Elf64_Ehdr*> (bytes);
    const auto* sections = reinterpret_cast<const Elf64_Shdr*> (bytes + header->e_shoff);
    for (int i = 0; i < header->e_shnum; ++i)
    {
        if (sections[i].sh_type != SHT_SYMTAB)
            continue;
        const auto& strings = sections[sections[i].sh_link];
        const auto* symbols = reinterpret_cast<const Elf64_Sym*> (bytes + sections[i].sh_offset);
        const auto count = sections[i].sh_size / sizeof (Elf64_Sym);
        for (size_t k = 0; k < count; ++k)
        {
            const char* name = bytes + strings.sh_offset + symbols[k].st_name;
            if (std::strcmp (name, "_ZN4juce17JuceVST3Component12processAudioIfEEvRN9Steinberg3Vst11ProcessDataE") == 0)
            {
                wrapperCodeStart = loadBase + symbols[k].st_value;
                wrapperCodeEnd = loadBase + symbols[k].st_value + symbols[k].st_size;
                return;
            }
        }
    }
}

/** Finds the address range of the loaded plug-in binary inside the given bundle ("K307 Quiltane Tape.vst3/" or
    "K307 Quiltane Tape.lv2/": a test run loads both). */
void locatePluginCode (const char* bundle)
{
    pluginCodeStart = 0;
    pluginCodeEnd = 0;
    dl_iterate_phdr (
        [] (dl_phdr_info* info, size_t, void* data) -> int
        {
            if (info->dlpi_name == nullptr || std::strstr (info->dlpi_name, static_cast<const char*> (data)) == nullptr)
                return 0;
            std::uintptr_t lo = UINTPTR_MAX, hi = 0;
            for (int i = 0; i < info->dlpi_phnum; ++i)
            {
                const auto& ph = info->dlpi_phdr[i];
                if (ph.p_type != PT_LOAD)
                    continue;
                const auto start = (std::uintptr_t) (info->dlpi_addr + ph.p_vaddr);
                lo = std::min (lo, start);
                hi = std::max (hi, start + (std::uintptr_t) ph.p_memsz);
            }
            pluginCodeStart = lo;
            pluginCodeEnd = hi;
            locateWrapperProcessFunction (info->dlpi_name, (std::uintptr_t) info->dlpi_addr);
            return 1;
        },
        const_cast<char*> (bundle));
}
} // namespace

#if ! defined(K307_UNDER_SANITIZER)
 #define K307_COUNT_ALLOCATIONS 1
extern "C" void* __libc_malloc (size_t);
extern "C" void* __libc_calloc (size_t, size_t);
extern "C" void* __libc_realloc (void*, size_t);

extern "C" void* malloc (size_t size)
{
    noteAllocation (__builtin_return_address (0));
    return __libc_malloc (size);
}

extern "C" void* calloc (size_t count, size_t size)
{
    noteAllocation (__builtin_return_address (0));
    return __libc_calloc (count, size);
}

extern "C" void* realloc (void* p, size_t size)
{
    noteAllocation (__builtin_return_address (0));
    return __libc_realloc (p, size);
}

static void* countedNew (std::size_t size, void* caller)
{
    noteAllocation (caller);
    if (auto* p = __libc_malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void* operator new (std::size_t size) { return countedNew (size, __builtin_return_address (0)); }
void* operator new[] (std::size_t size) { return countedNew (size, __builtin_return_address (0)); }
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }
#else
 #define K307_COUNT_ALLOCATIONS 0
#endif

namespace
{
enum class Format
{
    vst3,
    lv2
};

const char* formatName (Format f) { return f == Format::vst3 ? "VST3" : "LV2"; }

juce::File artefacts() { return juce::File (K307_ARTEFACTS_DIR); }

/** One temporary home folder for the whole run: the LV2 host scans ~/.lv2, and the plug-in keeps its preset
    library under the documents folder, so nothing touches the real home folder. */
juce::File& temporaryHome()
{
    static juce::File home = [] {
        auto dir = juce::File::getSpecialLocation (juce::File::tempDirectory)
                       .getNonexistentChildFile ("k307-format-home", "", false);
        dir.getChildFile (".lv2").createDirectory();
        const auto bundle = artefacts().getChildFile ("LV2/K307 Quiltane Tape.lv2");
        bundle.createSymbolicLink (dir.getChildFile (".lv2/K307 Quiltane Tape.lv2"), true);
        juce::File (K307_MINIMAL_LV2_BUNDLE).createSymbolicLink (dir.getChildFile (".lv2/minimal-state.lv2"), true);
        setenv ("HOME", dir.getFullPathName().toRawUTF8(), 1);
        return dir;
    }();
    return home;
}

struct LoadedPlugin
{
    std::unique_ptr<juce::AudioPluginFormat> format;
    juce::PluginDescription description;
    std::unique_ptr<juce::AudioPluginInstance> instance;
};

LoadedPlugin load (std::unique_ptr<juce::AudioPluginFormat> format, const juce::String& identifier,
                  double sampleRate, int blockSize)
{
    temporaryHome();
    LoadedPlugin loaded;
    loaded.format = std::move (format);

    juce::OwnedArray<juce::PluginDescription> types;
    loaded.format->findAllTypesForFile (types, identifier);
    if (types.isEmpty())
        return loaded;
    loaded.description = *types[0];

    juce::String error;
    loaded.instance = loaded.format->createInstanceFromDescription (loaded.description, sampleRate, blockSize, error);
    return loaded;
}

LoadedPlugin load (Format f, double sampleRate = 48000.0, int blockSize = 512)
{
    if (f == Format::vst3)
        return load (std::make_unique<juce::VST3PluginFormat>(),
                     artefacts().getChildFile ("VST3/K307 Quiltane Tape.vst3").getFullPathName(), sampleRate,
                     blockSize);
    return load (std::make_unique<juce::LV2PluginFormat>(), K307_LV2_URI, sampleRate, blockSize);
}

juce::String parameterText (juce::AudioProcessorParameter& p) { return p.getText (p.getValue(), 100); }

bool allFiniteAndNormal (const juce::AudioBuffer<float>& b)
{
    for (int ch = 0; ch < b.getNumChannels(); ++ch)
        for (int i = 0; i < b.getNumSamples(); ++i)
        {
            const auto x = b.getSample (ch, i);
            if (! std::isfinite (x) || (x != 0.0f && std::fpclassify (x) == FP_SUBNORMAL))
                return false;
        }
    return true;
}

void fillNoise (juce::AudioBuffer<float>& b, std::mt19937& rng, float level = 0.5f)
{
    std::uniform_real_distribution<float> d (-level, level);
    for (int ch = 0; ch < b.getNumChannels(); ++ch)
        for (int i = 0; i < b.getNumSamples(); ++i)
            b.setSample (ch, i, d (rng));
}

bool prepareStereo (juce::AudioPluginInstance& p, double sampleRate, int blockSize, int channels = 2)
{
    auto layout = p.getBusesLayout();
    const auto set = juce::AudioChannelSet::canonicalChannelSet (channels);
    layout.inputBuses.getReference (0) = set;
    layout.outputBuses.getReference (0) = set;
    if (! p.setBusesLayout (layout))
        return false;
    p.prepareToPlay (sampleRate, blockSize);
    return true;
}

void process (juce::AudioPluginInstance& p, juce::AudioBuffer<float>& b)
{
    juce::MidiBuffer midi;
    AudioCallbackScope scope;
    p.processBlock (b, midi);
}

class FormatHost : public ::testing::TestWithParam<Format>
{
protected:
    void SetUp() override
    {
        loaded = load (GetParam());
        ASSERT_NE (loaded.instance, nullptr) << "could not load the " << formatName (GetParam()) << " bundle";
    }

    juce::AudioPluginInstance& plugin() { return *loaded.instance; }

    LoadedPlugin loaded;
};
} // namespace

TEST_P (FormatHost, DescriptionAndParameters)
{
    EXPECT_EQ (loaded.description.name, "K307 Quiltane Tape");
    EXPECT_EQ (loaded.description.manufacturerName, "Brevandt");
    if (GetParam() == Format::vst3)
        EXPECT_EQ (loaded.description.version, "1.5.0");

    // An LV2 host adds a parameter of its own for the plug-in's "enabled" port; it is not one of ours.
    juce::Array<juce::AudioProcessorParameter*> params;
    for (auto* p : plugin().getParameters())
        if (GetParam() == Format::vst3 || p != plugin().getBypassParameter())
            params.add (p);
    EXPECT_EQ (params.size(), GetParam() == Format::vst3 ? 36 : 35);

    juce::StringArray names;
    for (auto* p : params)
        names.add (p->getName (100));

    // Every parameter under its own name, in layout order (the Gain Reduction meter only where hosts show it).
    juce::StringArray expectedNames { "InfoDump", "Bypass", "Polarity Flip", "Stage Focus", "Center SW", "DLY SW",
                                      "DLY Ips", "DLY FB", "DLY Offset", "DLY Blend", "DLY LP", "DLY HP",
                                      "Input", "Output", "Hiss", "Hiss Dim", "SHLF Pos SW", "LS SW", "LS Gain",
                                      "HS SW", "HS Gain", "IPS SW", "Formula SW", "Tape SW", "Lo-fi SW",
                                      "Lo-fi Range", "Bias LO SW", "Bias LO Range", "Bias HI SW",
                                      "Bias HI Range", "Modulation SW", "Mod. Mode", "Wow", "Flutter",
                                      "Flange SW" };
    if (GetParam() == Format::vst3)
        expectedNames.add ("Gain Reduction");
    // (An LV2 host lists the ports in its own order.)
    if (GetParam() == Format::lv2)
    {
        names.sort (false);
        expectedNames.sort (false);
    }
    EXPECT_EQ (names.joinIntoString ("|"), expectedNames.joinIntoString ("|"));

    // LV2 has no value texts of the plug-in's own: hosts show the plain numbers.
    if (GetParam() == Format::lv2)
        return;

    for (auto* p : params)
    {
        const auto name = p->getName (100);
        if (name == "DLY Ips")
            EXPECT_EQ (parameterText (*p), "7.5 Ips");
        if (name == "DLY LP")
            EXPECT_EQ (parameterText (*p), "21.0 kHz");
        if (name == "Tape SW")
            EXPECT_EQ (parameterText (*p), "THRU");
        if (name == "Mod. Mode")
            EXPECT_EQ (parameterText (*p), "Slow");
        if (name == "Hiss")
            EXPECT_EQ (parameterText (*p), "OFF");
        if (name == "Wow")
            EXPECT_EQ (parameterText (*p), "10.0");
    }
}

TEST_P (FormatHost, ReportsLatencyAfterPrepare)
{
    // The default state runs the modulation units unflanged: 1.1 ms, 52 samples at 48 kHz.
    ASSERT_TRUE (prepareStereo (plugin(), 48000.0, 512));
    juce::AudioBuffer<float> silence (2, 512);
    silence.clear();
    process (plugin(), silence);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20); // the host hears of it on its message thread
    EXPECT_EQ (plugin().getLatencySamples(), 52);
    plugin().releaseResources();
}

TEST_P (FormatHost, MonoAndStereoOnly)
{
    using Set = juce::AudioChannelSet;
    const struct
    {
        Set in, out;
        bool ok;
    } cases[] = {
        { Set::mono(), Set::mono(), true },       { Set::stereo(), Set::stereo(), true },
        { Set::mono(), Set::stereo(), false },    { Set::stereo(), Set::mono(), false },
        { Set::quadraphonic(), Set::quadraphonic(), false },
    };
    for (const auto& c : cases)
    {
        // An LV2 bundle declares one fixed set of ports: the stereo layout.
        const bool expected = c.ok && (GetParam() == Format::vst3 || c.in == Set::stereo());
        auto layout = plugin().getBusesLayout();
        layout.inputBuses.getReference (0) = c.in;
        layout.outputBuses.getReference (0) = c.out;
        EXPECT_EQ (plugin().checkBusesLayoutSupported (layout), expected)
            << c.in.getDescription() << " -> " << c.out.getDescription();
    }
}

TEST_P (FormatHost, ProcessesAtEveryRateAndBlockSize)
{
    // A VST3 host never exceeds the maximum block size it set up (the format's wrapper relies on that), so the
    // VST3 bundle is prepared for the largest block; the LV2 bundle also gets a block larger than prepared.
    const int prepared = GetParam() == Format::vst3 ? 4096 : 512;
    std::mt19937 rng (7);
    for (const double rate : { 22050.0, 44100.0, 48000.0, 88200.0, 96000.0, 192000.0, 384000.0 })
    {
        ASSERT_TRUE (prepareStereo (plugin(), rate, prepared)) << rate;
        for (const int size : { 1, 17, 64, 512, 4096, 0 })
        {
            juce::AudioBuffer<float> b (2, size);
            fillNoise (b, rng);
            process (plugin(), b);
            EXPECT_TRUE (allFiniteAndNormal (b)) << rate << " Hz, block " << size;
        }
        std::uniform_int_distribution<int> sizes (1, 700);
        for (int i = 0; i < 40; ++i)
        {
            juce::AudioBuffer<float> b (2, sizes (rng));
            fillNoise (b, rng);
            process (plugin(), b);
            ASSERT_TRUE (allFiniteAndNormal (b)) << rate << " Hz, random block " << b.getNumSamples();
        }
        plugin().releaseResources();
    }
}

TEST_P (FormatHost, MonoProcessing)
{
    if (GetParam() == Format::lv2)
        GTEST_SKIP() << "the LV2 bundle has stereo ports only";
    ASSERT_TRUE (prepareStereo (plugin(), 44100.0, 256, 1));
    std::mt19937 rng (3);
    for (int i = 0; i < 50; ++i)
    {
        juce::AudioBuffer<float> b (1, 256);
        fillNoise (b, rng);
        process (plugin(), b);
        ASSERT_TRUE (allFiniteAndNormal (b));
    }
}

TEST_P (FormatHost, AutomationFromTwoThreadsThreadStress)
{
    ASSERT_TRUE (prepareStereo (plugin(), 48000.0, 512));
    auto& params = plugin().getParameters();
    std::atomic<bool> stop { false };

    std::thread messageSide ([&] {
        std::mt19937 rng (11);
        std::uniform_real_distribution<float> d (0.0f, 1.0f);
        while (! stop)
        {
            for (auto* p : params)
                if (p->isAutomatable())
                    p->setValueNotifyingHost (d (rng));
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
    });

    std::mt19937 rng (5);
    std::uniform_real_distribution<float> d (0.0f, 1.0f);
    bool finite = true;
    for (int block = 0; block < 400 && finite; ++block)
    {
        juce::AudioBuffer<float> b (2, 512);
        fillNoise (b, rng);
        for (int start = 0; start < 512; start += 32)
        {
            for (auto* p : params)
                if (p->isAutomatable())
                    p->setValue (d (rng));
            juce::AudioBuffer<float> piece (b.getArrayOfWritePointers(), 2, start, 32);
            process (plugin(), piece);
        }
        finite = allFiniteAndNormal (b);
    }
    stop = true;
    messageSide.join();
    EXPECT_TRUE (finite);
}

namespace
{
/** What a host shows after the plug-in has had a block and the message thread has run. */
std::vector<float> settledValues (juce::AudioPluginInstance& p, int messageLoopMs = 20)
{
    juce::AudioBuffer<float> silence (2, 64);
    silence.clear();
    process (p, silence);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (messageLoopMs);
    process (p, silence);
    std::vector<float> values;
    for (auto* param : p.getParameters())
        values.push_back (param->getValue());
    return values;
}

/** Random settings on every parameter's own grid (0, half way, full), so no host has to snap them. */
void randomise (juce::AudioPluginInstance& p, std::mt19937& rng)
{
    std::uniform_int_distribution<int> d (0, 2);
    for (auto* param : p.getParameters())
        if (param->isAutomatable() && param != p.getBypassParameter())
            param->setValueNotifyingHost ((float) d (rng) * 0.5f);
    settledValues (p);
}

juce::MemoryBlock stateOf (juce::AudioPluginInstance& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}
} // namespace

TEST_P (FormatHost, StateRoundTrip)
{
    ASSERT_TRUE (prepareStereo (plugin(), 48000.0, 512));
    std::mt19937 rng (19);

    randomise (plugin(), rng);
    const auto saved = stateOf (plugin());

    // What the host shows once the plug-in itself has taken the state.
    plugin().setStateInformation (saved.getData(), (int) saved.getSize());
    const auto expected = settledValues (plugin());
    EXPECT_EQ (stateOf (plugin()), saved) << "a second save differs from the first";

    // A session reopened: a new instance gets the saved state.
    auto reopened = load (GetParam());
    ASSERT_NE (reopened.instance, nullptr);
    ASSERT_TRUE (prepareStereo (*reopened.instance, 48000.0, 512));
    randomise (*reopened.instance, rng);
    reopened.instance->setStateInformation (saved.getData(), (int) saved.getSize());
    const auto restored = settledValues (*reopened.instance);

    const auto& params = plugin().getParameters();
    ASSERT_EQ (restored.size(), expected.size());
    for (size_t i = 0; i < restored.size(); ++i)
    {
        auto* p = params[(int) i];
        if (! p->isAutomatable())
            continue;
        // A switch is on or off; hosts may keep the unsnapped number they last sent.
        if (p->isBoolean() || p->getNumSteps() == 2)
            EXPECT_EQ (restored[i] >= 0.5f, expected[i] >= 0.5f) << p->getName (100);
        else
            EXPECT_NEAR (restored[i], expected[i], 1e-4f) << p->getName (100);
    }
    EXPECT_EQ (stateOf (*reopened.instance), saved);
}

namespace
{
/** The plug-in's own on/off parameters as the host lists them (not an LV2 host's "enabled" port). */
juce::Array<juce::AudioProcessorParameter*> onOffParameters (juce::AudioPluginInstance& p, Format f)
{
    juce::Array<juce::AudioProcessorParameter*> switches;
    for (auto* param : p.getParameters())
        if ((param->isBoolean() || param->getNumSteps() == 2) && param->isAutomatable()
            && (f == Format::vst3 || param != p.getBypassParameter()))
            switches.add (param);
    return switches;
}

/** A host thread that sets parameters and hands them to the plug-in in a block of its own, as a host's audio
    thread does with automation; the message thread gets no time meanwhile. */
void setOnHostThread (juce::AudioPluginInstance& p, const juce::Array<juce::AudioProcessorParameter*>& params,
                      const std::vector<float>& values)
{
    std::thread host ([&] {
        for (int i = 0; i < params.size(); ++i)
            params[i]->setValue (values[(size_t) i]);
        juce::AudioBuffer<float> silence (2, 64);
        silence.clear();
        process (p, silence);
    });
    host.join();
}

/** The same from the message thread, which a VST3 host hands to the plug-in's edit controller at once. */
void setOnMessageThread (juce::AudioPluginInstance&, const juce::Array<juce::AudioProcessorParameter*>& params,
                         const std::vector<float>& values)
{
    for (int i = 0; i < params.size(); ++i)
        params[i]->setValue (values[(size_t) i]);
}
} // namespace

TEST_P (FormatHost, OnOffParametersKeepTheValueAHostSets)
{
    if (GetParam() == Format::lv2)
        GTEST_SKIP() << "JUCE 7's LV2 wrapper hands the plug-in a value snapped to the parameter's steps";
    ASSERT_TRUE (prepareStereo (plugin(), 48000.0, 512));
    const auto switches = onOffParameters (plugin(), GetParam());
    ASSERT_EQ (switches.size(), 18);

    // A value in between stays exactly what the host set: read back, saved, restored, without any time for
    // the message thread in between. The switch is on from 0.5.
    using Setter = void (*) (juce::AudioPluginInstance&, const juce::Array<juce::AudioProcessorParameter*>&,
                             const std::vector<float>&);
    const struct
    {
        const char* path;
        Setter set;
        float value, other;
    } cases[] = {
        { "host thread", setOnHostThread, 0.397f, 0.9f },
        { "host thread", setOnHostThread, 0.603f, 0.1f },
        { "message thread", setOnMessageThread, 0.397f, 0.9f },
        { "message thread", setOnMessageThread, 0.603f, 0.1f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.path) + ", " + juce::String (c.value) + " then " + juce::String (c.other));
        c.set (plugin(), switches, std::vector<float> ((size_t) switches.size(), c.value));
        const auto saved = stateOf (plugin());
        c.set (plugin(), switches, std::vector<float> ((size_t) switches.size(), c.other));
        plugin().setStateInformation (saved.getData(), (int) saved.getSize());

        for (auto* p : switches)
        {
            EXPECT_FLOAT_EQ (p->getValue(), c.value) << p->getName (100);
            if (p->getName (100) == "Bypass")
            {
                EXPECT_EQ (p->getCurrentValueAsText(), c.value < 0.5f ? "OFF" : "ON");
                EXPECT_EQ (p->getText (0.5f, 100), "ON");
                EXPECT_EQ (p->getText (0.49f, 100), "OFF");
            }
        }
        EXPECT_EQ (stateOf (plugin()), saved) << "a second save differs from the first";
    }
}

namespace
{
/** Whether a block's output is its input delayed by the given latency (the bypassed plug-in), continuing the
    block before it. */
bool isDelayedInput (const juce::AudioBuffer<float>& out, const juce::AudioBuffer<float>& in,
                     const juce::AudioBuffer<float>& previousIn, int latency)
{
    const int n = out.getNumSamples();
    for (int ch = 0; ch < out.getNumChannels(); ++ch)
        for (int i = 0; i < n; ++i)
        {
            const int source = i - latency;
            const float expected = source >= 0 ? in.getSample (ch, source) : previousIn.getSample (ch, n + source);
            if (out.getSample (ch, i) != expected)
                return false;
        }
    return true;
}
} // namespace

TEST_P (FormatHost, BypassComesBackWithTheStateAndTheHostHearsOfIt)
{
    ASSERT_TRUE (prepareStereo (plugin(), 48000.0, 512));
    juce::AudioProcessorParameter* bypass = nullptr;
    for (auto* p : plugin().getParameters())
        if (p->getName (100) == "Bypass" && (GetParam() == Format::vst3 || p != plugin().getBypassParameter()))
            bypass = p;
    ASSERT_NE (bypass, nullptr);

    std::mt19937 rng (31);
    juce::AudioBuffer<float> previous (2, 512), input (2, 512), output (2, 512);
    previous.clear();
    // One block of noise through the plug-in; true when it came out as the bypassed plug-in gives it.
    auto block = [&] {
        previous.makeCopyOf (input);
        fillNoise (input, rng);
        output.makeCopyOf (input);
        process (plugin(), output);
        return isDelayedInput (output, input, previous, 52);
    };
    fillNoise (input, rng);
    block();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    ASSERT_EQ (plugin().getLatencySamples(), 52); // the modulation units unflanged at 48 kHz
    EXPECT_FALSE (block()) << "the plug-in is not bypassed at first";

    // The plug-in's own Bypass, set by the host, stays set and bypasses.
    bypass->setValue (1.0f);
    block();
    EXPECT_EQ (bypass->getValue(), 1.0f);
    EXPECT_TRUE (block());
    const auto saved = stateOf (plugin());

    bypass->setValue (0.0f);
    block();
    EXPECT_FALSE (block());

    // The restored state brings it back, and the host hears of it (an LV2 host in the next block).
    plugin().setStateInformation (saved.getData(), (int) saved.getSize());
    block();
    EXPECT_EQ (bypass->getValue(), 1.0f);
    EXPECT_TRUE (block());

    if (GetParam() == Format::vst3)
        return;

    // An LV2 host's own bypass (its "enabled" port) bypasses the plug-in as well, and leaves the plug-in's
    // Bypass as it is.
    auto* hostBypass = plugin().getBypassParameter();
    ASSERT_NE (hostBypass, nullptr);
    bypass->setValue (0.0f);
    hostBypass->setValue (1.0f);
    block();
    EXPECT_TRUE (block());
    EXPECT_EQ (bypass->getValue(), 0.0f);
    hostBypass->setValue (0.0f);
    block();
    EXPECT_FALSE (block());
    EXPECT_EQ (bypass->getValue(), 0.0f);
}

// JUCE 7's LV2 host keeps the value of every parameter of a plug-in (an LV2 patch property) in a cache of its
// own. The values a host sets reach the plug-in in the next block, and a restored value reaches the cache only
// when the plug-in announces it in its next block, the only way an LV2 plug-in can tell its host anything. A
// host that reads the parameters right after a restore, with no block in between (pluginval's "Plugin state
// restoration" check does), reads what it set last, whatever the plug-in: the smallest plug-in that keeps a
// parameter in its state shows the same as this one.
TEST (LV2Host, HearsOfARestoredValueInTheNextBlock)
{
    const struct
    {
        const char* uri;
        const char* parameter;
    } plugins[] = { { "urn:brevandt:k307-tests:minimal-state", "Level" }, { K307_LV2_URI, "Wow" } };
    for (const auto& c : plugins)
    {
        SCOPED_TRACE (c.uri);
        auto loaded = load (std::make_unique<juce::LV2PluginFormat>(), c.uri, 48000.0, 64);
        ASSERT_NE (loaded.instance, nullptr);
        auto& plugin = *loaded.instance;
        plugin.prepareToPlay (48000.0, 64);
        juce::AudioProcessorParameter* parameter = nullptr;
        for (auto* p : plugin.getParameters())
            if (p->getName (100) == c.parameter)
                parameter = p;
        ASSERT_NE (parameter, nullptr);

        juce::AudioBuffer<float> block (plugin.getTotalNumInputChannels(), 64);
        auto run = [&] {
            block.clear();
            process (plugin, block);
        };
        parameter->setValue (0.8f);
        run();
        const auto saved = stateOf (plugin);
        parameter->setValue (0.2f);
        run();

        plugin.setStateInformation (saved.getData(), (int) saved.getSize());
        EXPECT_FLOAT_EQ (parameter->getValue(), 0.2f) << "the host reads the restored value before a block";
        run();
        EXPECT_NEAR (parameter->getValue(), 0.8f, 1e-6f) << "the plug-in announced its restored value";
        plugin.releaseResources();
    }
}

TEST_P (FormatHost, CorruptStateChangesNothing)
{
    ASSERT_TRUE (prepareStereo (plugin(), 48000.0, 512));
    juce::MemoryBlock before;
    plugin().getStateInformation (before);

    std::vector<juce::MemoryBlock> bad;
    bad.emplace_back (before.getData(), before.getSize() / 2);
    bad.emplace_back (before.getData(), (size_t) 3);
    bad.emplace_back ("garbage that is not a state at all", (size_t) 34);
    {
        juce::MemoryBlock wrongMagic (before);
        static_cast<char*> (wrongMagic.getData())[0] = 'X';
        bad.push_back (wrongMagic);
    }
    for (const auto& b : bad)
    {
        plugin().setStateInformation (b.getData(), (int) b.getSize());
        juce::MemoryBlock after;
        plugin().getStateInformation (after);
        EXPECT_EQ (after, before);
    }
}

TEST_P (FormatHost, NonFiniteInputThenCleanInput)
{
    ASSERT_TRUE (prepareStereo (plugin(), 44100.0, 512));
    for (const float bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                             -std::numeric_limits<float>::infinity() })
    {
        juce::AudioBuffer<float> b (2, 512);
        b.clear();
        b.setSample (0, 10, bad);
        b.setSample (1, 100, bad);
        process (plugin(), b);
        EXPECT_TRUE (allFiniteAndNormal (b));
    }
    std::mt19937 rng (1);
    double energy = 0.0;
    for (int i = 0; i < 20; ++i)
    {
        juce::AudioBuffer<float> b (2, 512);
        fillNoise (b, rng, 0.25f);
        process (plugin(), b);
        ASSERT_TRUE (allFiniteAndNormal (b));
        energy += b.getRMSLevel (0, 0, 512);
    }
    EXPECT_GT (energy, 0.1);
}

TEST_P (FormatHost, RepreparesAtAnotherRateWithoutRelease)
{
    std::mt19937 rng (2);
    const struct
    {
        double rate;
        int block;
    } steps[] = { { 44100.0, 512 }, { 96000.0, 128 }, { 48000.0, 2048 }, { 22050.0, 64 } };
    for (const auto& s : steps)
    {
        ASSERT_TRUE (prepareStereo (plugin(), s.rate, s.block));
        for (int i = 0; i < 10; ++i)
        {
            juce::AudioBuffer<float> b (2, s.block);
            fillNoise (b, rng);
            process (plugin(), b);
            ASSERT_TRUE (allFiniteAndNormal (b)) << s.rate;
        }
    }
}

TEST_P (FormatHost, NoAllocationInTheAudioCallback)
{
    if (! K307_COUNT_ALLOCATIONS)
        GTEST_SKIP() << "allocation counting is off in sanitizer builds";

    ASSERT_TRUE (prepareStereo (plugin(), 48000.0, 512));
    std::mt19937 rng (9);
    juce::AudioBuffer<float> b (2, 512);
    // A first block lets the host wrapper settle its own buffers.
    fillNoise (b, rng);
    process (plugin(), b);
    locatePluginCode (GetParam() == Format::vst3 ? "K307 Quiltane Tape.vst3/" : "K307 Quiltane Tape.lv2/");
    ASSERT_NE (pluginCodeEnd.load(), 0u) << "the plug-in binary was not found among the loaded modules";

    allocationsInsideCallback = 0;
    for (int i = 0; i < 200; ++i)
    {
        fillNoise (b, rng);
        process (plugin(), b);
    }
    EXPECT_EQ (allocationsInsideCallback.load(), 0);

    // The guard does see the plug-in's allocations: saving the state builds XML inside the plug-in (the LV2
    // host saves through its own state interface, so the check uses the VST3 bundle).
    if (GetParam() != Format::vst3)
        return;
    allocationsInsideCallback = 0;
    {
        AudioCallbackScope scope;
        juce::MemoryBlock state;
        plugin().getStateInformation (state);
    }
    EXPECT_GT (allocationsInsideCallback.load(), 0);
}

INSTANTIATE_TEST_SUITE_P (Bundles, FormatHost, ::testing::Values (Format::vst3, Format::lv2),
                          [] (const auto& info) { return std::string (formatName (info.param)); });

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    const auto home = temporaryHome();
    const int result = RUN_ALL_TESTS();
    home.deleteRecursively();
    return result;
}
