// Real-time benchmark of the processor: drives it as a host does (through HostLayer, float blocks) with
// seeded pink noise and prints, per scenario, the real-time factor on the processing thread's CPU time and the
// 99th-percentile and worst wall-clock block times. Not a test: it asserts nothing.
//
//   k307_bench [--seconds N] [--quick] [--only SETTINGS]

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_events/juce_events.h>

#include "common/Identifiers.h"
#include "PinkNoise.h"
#include "platform/DocumentsFolder.h"
#include "platform/HostLayer.h"
#include "processor/PluginProcessor.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <thread>
#include <type_traits>
#include <vector>

namespace
{

struct Setting
{
    const juce::String* identifier;
    float value; // plain value in the parameter's own range (switches: 0 or 1)
};

struct Settings
{
    const char* name;
    std::vector<Setting> values;
};

struct Scenario
{
    const Settings* settings;
    double sampleRate;
    int blockSize;
    int numChannels;
};

struct Result
{
    double realTimeFactor = 0.0;
    double p99Micros = 0.0;
    double worstMicros = 0.0;
    double blockMicros = 0.0;
    bool settled = true;
    bool failed = false;
};

double threadCpuSeconds() noexcept
{
    timespec ts {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &ts);
    return (double) ts.tv_sec + 1.0e-9 * (double) ts.tv_nsec;
}

/** Seeded pink noise, one independent generator per channel; the same for every scenario. */
void fillPinkNoise (juce::AudioBuffer<float>& buffer, int numChannels, int numSamples)
{
    buffer.setSize (numChannels, numSamples, false, false, true);
    for (int ch = 0; ch < numChannels; ++ch)
    {
        PinkNoise noise (0x5eed0000u + (uint32_t) ch);
        auto* out = buffer.getWritePointer (ch);
        for (int i = 0; i < numSamples; ++i)
            out[i] = noise.next();
    }
}

/** Runs a function on the message thread and waits for it. */
template <typename Function>
void onMessageThread (Function&& function)
{
    using Callable = std::remove_reference_t<Function>;
    juce::MessageManager::getInstance()->callFunctionOnMessageThread (
        [] (void* context) -> void*
        {
            (*static_cast<Callable*> (context))();
            return nullptr;
        },
        &function);
}

/** Plays silence until the processor has latched its tape switches and finished the switch fade (which runs in
    the audio it plays), or until 3 s of audio have passed. */
bool waitUntilSettled (HostLayer& host, PluginProcessor& processor, int numChannels, int blockSize)
{
    const auto& p = processor.params;
    juce::AudioBuffer<float> silence (numChannels, blockSize);
    for (double played = 0.0; played < 3.0 * processor.getSampleRate(); played += blockSize)
    {
        const bool latched = (float) processor.latchedTapeMode.load() == p.tapeSw.load()
                          && (float) processor.latchedFormula.load() == p.formulaSw.load()
                          && (float) processor.latchedIps.load() == p.ipsSw.load();
        if (latched && processor.dimGain.load() == 1.0f)
            return true;
        silence.clear();
        host.process (silence);
    }
    return false;
}

/** Runs on the benchmark thread, which plays the host's audio thread; the host's message-thread work (creating,
    preparing, setting parameters, deleting) is done on the message thread, whose loop keeps the processor's
    timers running throughout. */
Result runScenario (const Scenario& scenario, double seconds)
{
    Result result;
    const double rate = scenario.sampleRate;
    const int blockSize = scenario.blockSize;
    const int numChannels = scenario.numChannels;

    std::unique_ptr<HostLayer> host;
    PluginProcessor* processor = nullptr;
    bool prepared = false;
    onMessageThread ([&]
    {
        host = std::make_unique<HostLayer> (juce::AudioProcessor::wrapperType_VST3);
        host->setPlaying (true);
        prepared = host->prepare (rate, blockSize, numChannels, juce::AudioProcessor::singlePrecision);
        processor = dynamic_cast<PluginProcessor*> (&host->getProcessor());
        if (! prepared || processor == nullptr)
            return;

        auto& apvts = processor->getValueTreeState();
        for (const auto& setting : scenario.settings->values)
        {
            auto* parameter = apvts.getParameter (*setting.identifier);
            if (parameter == nullptr)
            {
                std::fprintf (stderr, "no parameter \"%s\"\n", setting.identifier->toRawUTF8());
                result.failed = true;
                continue;
            }
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (setting.value));
        }
    });
    if (! prepared || processor == nullptr)
    {
        std::fprintf (stderr, "the processor refused %d channels at %.0f Hz\n", numChannels, rate);
        result.failed = true;
    }
    if (result.failed)
    {
        onMessageThread ([&] { host.reset(); });
        return result;
    }
    result.settled = waitUntilSettled (*host, *processor, numChannels, blockSize);

    const int warmUpBlocks = (int) std::ceil (rate / blockSize);
    const int measuredBlocks = juce::jmax (1, (int) std::ceil (seconds * rate / blockSize));
    const int totalSamples = (warmUpBlocks + measuredBlocks) * blockSize;
    juce::AudioBuffer<float> source;
    fillPinkNoise (source, numChannels, totalSamples);

    juce::AudioBuffer<float> block (numChannels, blockSize);
    std::vector<double> blockMicros ((size_t) measuredBlocks);

    const auto processOne = [&] (int index)
    {
        for (int ch = 0; ch < numChannels; ++ch)
            block.copyFrom (ch, 0, source, ch, index * blockSize, blockSize);
        host->process (block);
    };

    for (int b = 0; b < warmUpBlocks; ++b)
        processOne (b);

    const double cpuStart = threadCpuSeconds();
    for (int b = 0; b < measuredBlocks; ++b)
    {
        const auto t0 = std::chrono::steady_clock::now();
        processOne (warmUpBlocks + b);
        const auto t1 = std::chrono::steady_clock::now();
        blockMicros[(size_t) b] = std::chrono::duration<double, std::micro> (t1 - t0).count();
    }
    const double cpuSeconds = threadCpuSeconds() - cpuStart;

    onMessageThread ([&] { host.reset(); });

    const double audioSeconds = (double) measuredBlocks * blockSize / rate;
    result.realTimeFactor = cpuSeconds > 0.0 ? audioSeconds / cpuSeconds : 0.0;
    result.blockMicros = 1.0e6 * blockSize / rate;
    result.worstMicros = *std::max_element (blockMicros.begin(), blockMicros.end());
    const auto p99Index = (size_t) std::min<double> ((double) measuredBlocks - 1.0,
                                                     std::ceil (0.99 * measuredBlocks) - 1.0);
    std::nth_element (blockMicros.begin(), blockMicros.begin() + (std::ptrdiff_t) p99Index, blockMicros.end());
    result.p99Micros = blockMicros[p99Index];
    return result;
}

void printUsage()
{
    std::printf ("usage: k307_bench [--seconds N] [--quick] [--only SETTINGS]\n"
                 "  --seconds N  measured audio per scenario in seconds (default 60; 5 with --quick)\n"
                 "  --quick      fewer scenarios (48 kHz only) and 5 s each\n"
                 "  --only S     only the scenarios of the settings named S (as in the first column)\n");
}

int runBenchmark (int argc, char** argv)
{
    double seconds = 60.0;
    bool secondsGiven = false;
    bool quick = false;
    const char* only = nullptr;
    for (int i = 1; i < argc; ++i)
    {
        if (std::strcmp (argv[i], "--quick") == 0)
        {
            quick = true;
        }
        else if (std::strcmp (argv[i], "--seconds") == 0 && i + 1 < argc)
        {
            char* end = nullptr;
            seconds = std::strtod (argv[++i], &end);
            if (end == argv[i] || *end != '\0' || ! std::isfinite (seconds) || seconds <= 0.0 || seconds > 3600.0)
            {
                std::fprintf (stderr, "--seconds takes a number of seconds between 0 and 3600\n");
                return 2;
            }
            secondsGiven = true;
        }
        else if (std::strcmp (argv[i], "--only") == 0 && i + 1 < argc)
        {
            only = argv[++i];
        }
        else if (std::strcmp (argv[i], "--help") == 0 || std::strcmp (argv[i], "-h") == 0)
        {
            printUsage();
            return 0;
        }
        else
        {
            printUsage();
            return 2;
        }
    }
    if (quick && ! secondsGiven)
        seconds = 5.0;

    using namespace Identifiers;
    // Named by Tape SW's own value texts: "THRU" (0, the default) runs the whole tape section (lo-fi, dynamic
    // bands, tape model, channel engine, modulation, tape delay, bias section and hiss); "ON" (1) skips it.
    const Settings defaults { "default", {} };
    const Settings tapeSwOn { "Tape SW ON", { { &tapeMode, 1.0f } } };
    // Every effect, with the tape section that holds them running.
    const Settings everythingOn { "everything on", { { &tapeMode, 0.0f }, { &delayActive, 1.0f },
                                                     { &delayFeedback, 70.0f }, { &hiss, 100.0f }, { &loFi, 1.0f },
                                                     { &modulationActive, 1.0f }, { &flange, 1.0f } } };
    const Settings* allSettings[] { &defaults, &tapeSwOn, &everythingOn };

    std::vector<double> rates { 44100.0, 48000.0, 96000.0 };
    if (quick)
        rates = { 48000.0 };

    std::vector<Scenario> scenarios;
    for (const auto* settings : allSettings)
    {
        if (only != nullptr && std::strcmp (only, settings->name) != 0)
            continue;
        for (double rate : rates)
            for (int blockSize : { 64, 512 })
                for (int channels : { 2, 1 })
                    scenarios.push_back ({ settings, rate, blockSize, channels });
    }
    if (scenarios.empty())
    {
        std::fprintf (stderr, "no settings named \"%s\"\n", only);
        return 2;
    }

    std::printf ("K307 benchmark: %.1f s of pink noise per scenario after 1 s warm-up, float blocks, VST3 wrapper\n"
                 "%s, %d cores\n"
                 "RTF = audio seconds per CPU second of the processing thread; block times are wall clock\n"
                 "default = every control at its default (Tape SW THRU: the tape section runs); Tape SW ON = the "
                 "tape section skipped;\neverything on = Tape SW THRU with DLY SW on, DLY FB 70 %%, Hiss 100, "
                 "Lo-fi SW, Modulation SW, Flange SW on\n\n",
                 seconds, juce::SystemStats::getCpuModel().toRawUTF8(), juce::SystemStats::getNumCpus());
    std::printf ("%-15s %6s %6s %3s %9s %10s %8s %10s %8s\n", "scenario", "kHz", "block", "ch", "RTF",
                 "p99 us", "p99 %", "worst us", "worst %");
    std::fflush (stdout);

    for (const auto& scenario : scenarios)
    {
        const auto r = runScenario (scenario, seconds);
        if (r.failed)
            return 1;
        std::printf ("%-15s %6.1f %6d %3d %9.1f %10.1f %7.2f%% %10.1f %7.2f%%%s\n", scenario.settings->name,
                     scenario.sampleRate / 1000.0, scenario.blockSize, scenario.numChannels, r.realTimeFactor,
                     r.p99Micros, 100.0 * r.p99Micros / r.blockMicros, r.worstMicros,
                     100.0 * r.worstMicros / r.blockMicros, r.settled ? "" : "  (tape switch not latched)");
        std::fflush (stdout);
    }
    return 0;
}

} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juceInitialiser;

    // The processor keeps its preset library in the common documents folder: point it at a folder of this run.
    auto documents = juce::File::getSpecialLocation (juce::File::tempDirectory)
                         .getNonexistentChildFile ("k307-bench-documents", "", false);
    documents.createDirectory();
    DocumentsFolder::setOverride (documents);

    // The benchmark runs on a thread of its own (the host's audio thread); this thread is the message thread.
    int result = 0;
    std::thread benchmarkThread ([&]
    {
        result = runBenchmark (argc, argv);
        juce::MessageManager::getInstance()->stopDispatchLoop();
    });
    juce::MessageManager::getInstance()->runDispatchLoop();
    benchmarkThread.join();

    DocumentsFolder::clearOverride();
    documents.deleteRecursively();
    return result;
}
