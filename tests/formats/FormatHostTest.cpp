// Loads the built VST3 and LV2 bundles through JUCE's plug-in hosting, exactly as a host does, and drives them:
// scanning, layouts, processing at many rates and block sizes, automation from two threads, state, bad input.

#include <gtest/gtest.h>

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <new>
#include <random>
#include <thread>

//==============================================================================
// Allocation guard: counts heap allocations made on a thread while it is inside the audio callback.
namespace
{
thread_local bool insideAudioCallback = false;
std::atomic<int> allocationsInsideCallback { 0 };

struct AudioCallbackScope
{
    AudioCallbackScope() { insideAudioCallback = true; }
    ~AudioCallbackScope() { insideAudioCallback = false; }
};

void* countedAllocation (std::size_t size)
{
    if (insideAudioCallback)
        allocationsInsideCallback.fetch_add (1, std::memory_order_relaxed);
    if (auto* p = std::malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}
} // namespace

#if ! defined(__SANITIZE_ADDRESS__) && ! defined(__SANITIZE_THREAD__)
 #define K307_COUNT_ALLOCATIONS 1
void* operator new (std::size_t size) { return countedAllocation (size); }
void* operator new[] (std::size_t size) { return countedAllocation (size); }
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

LoadedPlugin load (Format f, double sampleRate = 48000.0, int blockSize = 512)
{
    temporaryHome();
    LoadedPlugin loaded;
    juce::String identifier;
    if (f == Format::vst3)
    {
        loaded.format = std::make_unique<juce::VST3PluginFormat>();
        identifier = artefacts().getChildFile ("VST3/K307 Quiltane Tape.vst3").getFullPathName();
    }
    else
    {
        loaded.format = std::make_unique<juce::LV2PluginFormat>();
        const auto found = loaded.format->searchPathsForPlugins (loaded.format->getDefaultLocationsToSearch(), true);
        for (const auto& uri : found)
            if (uri.contains ("k307"))
                identifier = uri;
    }

    juce::OwnedArray<juce::PluginDescription> types;
    loaded.format->findAllTypesForFile (types, identifier);
    if (types.isEmpty())
        return loaded;
    loaded.description = *types[0];

    juce::String error;
    loaded.instance = loaded.format->createInstanceFromDescription (loaded.description, sampleRate, blockSize, error);
    return loaded;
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
    p.setRateAndBufferSizeDetails (sampleRate, blockSize);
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

    // LV2 has no value texts of the plug-in's own: hosts show the plain numbers.
    if (GetParam() == Format::lv2)
        return;
    for (const auto* expected : { "Bypass", "Stage Focus", "DLY Ips", "DLY LP", "Input", "Hiss", "SHLF Pos SW",
                                  "Tape SW", "Mod. Mode", "Wow", "Flange SW" })
        EXPECT_TRUE (names.contains (expected)) << expected;
    EXPECT_EQ (names.contains ("Gain Reduction"), GetParam() == Format::vst3);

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
    ASSERT_TRUE (prepareStereo (plugin(), 48000.0, 512));
    const auto latency = plugin().getLatencySamples();
    EXPECT_TRUE (latency == 0 || latency == 52) << latency;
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

TEST_P (FormatHost, StateRoundTrip)
{
    ASSERT_TRUE (prepareStereo (plugin(), 48000.0, 512));
    auto& params = plugin().getParameters();

    std::mt19937 rng (19);
    std::uniform_real_distribution<float> d (0.0f, 1.0f);
    for (auto* p : params)
        if (p->isAutomatable())
            p->setValueNotifyingHost (d (rng));

    // Hosts hand new values to the plug-in with the next block.
    juce::AudioBuffer<float> silence (2, 64);
    silence.clear();
    process (plugin(), silence);

    juce::MemoryBlock saved;
    plugin().getStateInformation (saved);
    std::vector<float> expected;
    for (auto* p : params)
        expected.push_back (p->getValue());

    for (auto* p : params)
        if (p->isAutomatable())
            p->setValueNotifyingHost (d (rng));

    process (plugin(), silence);
    plugin().setStateInformation (saved.getData(), (int) saved.getSize());
    process (plugin(), silence);
    for (int i = 0; i < params.size(); ++i)
        if (params[i]->isAutomatable())
            EXPECT_NEAR (params[i]->getValue(), expected[(size_t) i], 1e-4f) << params[i]->getName (100);

    juce::MemoryBlock second;
    plugin().getStateInformation (second);
    EXPECT_EQ (saved, second);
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

    allocationsInsideCallback = 0;
    for (int i = 0; i < 200; ++i)
    {
        fillNoise (b, rng);
        process (plugin(), b);
    }
    EXPECT_EQ (allocationsInsideCallback.load(), 0);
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
