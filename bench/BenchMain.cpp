// Real-time benchmark of the processor: drives it as a host does (through HostLayer, float blocks) with
// seeded pink noise and prints, per scenario, the real-time factor on the processing thread's CPU time and the
// 99th-percentile and worst wall-clock block times; with --memory, the resident memory each further instance
// costs. Not a test: it asserts nothing.
//
//   k307_bench [--seconds N] [--quick] [--only SETTINGS] [--rate HZ] [--block N] [--channels N]
//   k307_bench --memory [--only SETTINGS] [--rate HZ]
//
// Instruction counts of the processing alone (the measured blocks, not the warm-up or the set-up):
//
//   valgrind --tool=callgrind --collect-atstart=no --toggle-collect='*processMeasuredBlock*'
//            build/bench/k307_bench --only default --rate 48000 --block 512 --channels 2 --seconds 1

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

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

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

/** One measured block; kept out of line so that a profiler can count the processing of the measured blocks
    alone (callgrind's --toggle-collect). */
__attribute__ ((noinline)) void processMeasuredBlock (HostLayer& host, juce::AudioBuffer<float>& block)
{
    host.process (block);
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

    const auto fillBlock = [&] (int index)
    {
        for (int ch = 0; ch < numChannels; ++ch)
            block.copyFrom (ch, 0, source, ch, index * blockSize, blockSize);
    };

    for (int b = 0; b < warmUpBlocks; ++b)
    {
        fillBlock (b);
        host->process (block);
    }

    const double cpuStart = threadCpuSeconds();
    for (int b = 0; b < measuredBlocks; ++b)
    {
        fillBlock (warmUpBlocks + b);
        const auto t0 = std::chrono::steady_clock::now();
        processMeasuredBlock (*host, block);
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

/** Resident memory of this process in bytes (Linux). */
double residentBytes()
{
    long pages = 0, resident = 0;
    if (auto* statm = std::fopen ("/proc/self/statm", "r"))
    {
        if (std::fscanf (statm, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose (statm);
    }
    return (double) resident * (double) sysconf (_SC_PAGESIZE);
}

/** Loads instances one after another into this process, as a host puts one on every track: each is prepared
    (stereo, blocks of 512), given the settings and played for a second of pink noise; the resident memory is
    read after each. Prints the figure per further instance (what the second to the last added). */
int measureMemory (const Settings& settings, double rate, int instances)
{
    constexpr int blockSize = 512, numChannels = 2;
    const int blocks = (int) std::ceil (rate / blockSize);
    juce::AudioBuffer<float> source;
    fillPinkNoise (source, numChannels, blocks * blockSize);
    juce::AudioBuffer<float> block (numChannels, blockSize);

    std::vector<std::unique_ptr<HostLayer>> hosts;
    std::vector<double> resident;
    const double before = residentBytes();
    for (int n = 0; n < instances; ++n)
    {
        bool prepared = false;
        onMessageThread ([&]
        {
            auto host = std::make_unique<HostLayer> (juce::AudioProcessor::wrapperType_VST3);
            host->setPlaying (true);
            prepared = host->prepare (rate, blockSize, numChannels, juce::AudioProcessor::singlePrecision);
            auto* processor = dynamic_cast<PluginProcessor*> (&host->getProcessor());
            if (processor == nullptr)
                prepared = false;
            else
                for (const auto& setting : settings.values)
                    if (auto* parameter = processor->getValueTreeState().getParameter (*setting.identifier))
                        parameter->setValueNotifyingHost (parameter->convertTo0to1 (setting.value));
            hosts.push_back (std::move (host));
        });
        if (! prepared)
        {
            std::fprintf (stderr, "the processor refused %d channels at %.0f Hz\n", numChannels, rate);
            onMessageThread ([&] { hosts.clear(); });
            return 1;
        }
        for (int b = 0; b < blocks; ++b)
        {
            for (int ch = 0; ch < numChannels; ++ch)
                block.copyFrom (ch, 0, source, ch, b * blockSize, blockSize);
            hosts.back()->process (block);
        }
        resident.push_back (residentBytes());
    }
    onMessageThread ([&] { hosts.clear(); });

    const double mega = 1024.0 * 1024.0;
    const double perFurther = instances > 1 ? (resident.back() - resident.front()) / (instances - 1) : 0.0;
    std::printf ("%-15s %6.1f %9d %12.1f %12.1f %14.2f\n", settings.name, rate / 1000.0, instances,
                 (resident.front() - before) / mega, resident.back() / mega, perFurther / mega);
    std::fflush (stdout);
    return 0;
}

void printUsage()
{
    std::printf ("usage: k307_bench [--seconds N] [--quick] [--only SETTINGS] [--rate HZ] [--block N] [--channels N]\n"
                 "       k307_bench --memory [--only SETTINGS] [--rate HZ]\n"
                 "  --seconds N   measured audio per scenario in seconds (default 60; 5 with --quick)\n"
                 "  --quick       fewer scenarios (48 kHz only) and 5 s each\n"
                 "  --only S      only the scenarios of the settings named S (as in the first column)\n"
                 "  --rate HZ     only this sample rate (any rate, not only the listed ones)\n"
                 "  --block N     only this block size\n"
                 "  --channels N  only stereo (2) or mono (1)\n"
                 "  --memory      resident memory per further instance (8 in one process) at 48 and 96 kHz\n"
                 "                instead of the timing (--only and --rate pick settings and rate)\n");
}

int runBenchmark (int argc, char** argv)
{
    double seconds = 60.0;
    bool secondsGiven = false;
    bool quick = false;
    const char* only = nullptr;
    double onlyRate = 0.0;
    bool memory = false;
    const char* memoryOf = nullptr; // the settings one child process measures (see --memory)
    int onlyBlock = 0, onlyChannels = 0;
    const auto wholeNumber = [] (const char* text, int lowest, int highest, int& value)
    {
        char* end = nullptr;
        const long v = std::strtol (text, &end, 10);
        if (end == text || *end != '\0' || v < lowest || v > highest)
            return false;
        value = (int) v;
        return true;
    };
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
        else if (std::strcmp (argv[i], "--memory") == 0)
        {
            memory = true;
        }
        else if (std::strcmp (argv[i], "--memory-of") == 0 && i + 1 < argc)
        {
            memoryOf = argv[++i];
        }
        else if (std::strcmp (argv[i], "--rate") == 0 && i + 1 < argc)
        {
            int hertz = 0;
            if (! wholeNumber (argv[++i], 8000, 768000, hertz))
            {
                std::fprintf (stderr, "--rate takes a sample rate in Hz between 8000 and 768000\n");
                return 2;
            }
            onlyRate = hertz;
        }
        else if (std::strcmp (argv[i], "--block") == 0 && i + 1 < argc)
        {
            if (! wholeNumber (argv[++i], 1, 8192, onlyBlock))
            {
                std::fprintf (stderr, "--block takes a block size between 1 and 8192\n");
                return 2;
            }
        }
        else if (std::strcmp (argv[i], "--channels") == 0 && i + 1 < argc)
        {
            if (! wholeNumber (argv[++i], 1, 2, onlyChannels))
            {
                std::fprintf (stderr, "--channels takes 1 or 2\n");
                return 2;
            }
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
    if (onlyRate > 0.0)
        rates = { onlyRate };
    std::vector<int> blockSizes { 64, 512 };
    if (onlyBlock > 0)
        blockSizes = { onlyBlock };
    std::vector<int> channelCounts { 2, 1 };
    if (onlyChannels > 0)
        channelCounts = { onlyChannels };

    if (memoryOf != nullptr)
    {
        for (const auto* settings : allSettings)
            if (std::strcmp (memoryOf, settings->name) == 0)
                return measureMemory (*settings, onlyRate > 0.0 ? onlyRate : 48000.0, 8);
        std::fprintf (stderr, "no settings named \"%s\"\n", memoryOf);
        return 2;
    }

    if (memory)
    {
        // Each figure comes from a process of its own, so that no instance of an earlier one leaves memory
        // behind for the next to reuse.
        std::printf ("K307 memory: 8 instances loaded one after another into one process, each prepared (stereo, "
                     "blocks of 512),\ngiven its settings and played for 1 s of pink noise; resident memory read "
                     "after each instance\n\n");
        std::printf ("%-15s %6s %9s %12s %12s %14s\n", "settings", "kHz", "instances", "first MB", "total MB",
                     "per further MB");
        std::fflush (stdout);
        for (const auto* settings : allSettings)
        {
            if (only != nullptr && std::strcmp (only, settings->name) != 0)
                continue;
            for (double rate : { 48000.0, 96000.0 })
            {
                if (onlyRate > 0.0 && rate != onlyRate)
                    continue;
                const auto rateText = std::to_string ((int) rate);
                const char* childArguments[] { argv[0], "--memory-of", settings->name, "--rate", rateText.c_str(),
                                               nullptr };
                pid_t child = 0;
                int status = 0;
                if (posix_spawn (&child, "/proc/self/exe", nullptr, nullptr, const_cast<char**> (childArguments),
                                 environ) != 0
                    || waitpid (child, &status, 0) != child || ! WIFEXITED (status) || WEXITSTATUS (status) != 0)
                {
                    std::fprintf (stderr, "the measuring process failed\n");
                    return 1;
                }
            }
        }
        return 0;
    }

    std::vector<Scenario> scenarios;
    for (const auto* settings : allSettings)
    {
        if (only != nullptr && std::strcmp (only, settings->name) != 0)
            continue;
        for (double rate : rates)
            for (int blockSize : blockSizes)
                for (int channels : channelCounts)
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
