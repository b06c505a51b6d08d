// Message-thread load of the editor under a host transport: opens the editor (or only the tape-deck page and
// the lower bar) in a window, runs the processor on an audio thread in real time with a play head that reports
// playing or stopped, and prints the CPU time the message thread spent over the measured span, as a share of
// one core. Run it under Xvfb. Not a test: it asserts nothing.
//
//   k307_message_thread_load [--seconds N] [--playing] [--silent] [--pages] [--width W]
//
//   --playing   the play head reports playing (default: stopped)
//   --silent    the input is silence (default: noise at about -20 dBFS, which moves the meters)
//   --pages     only the tape-deck page above the lower bar, instead of the whole editor
//   --width W   window width in pixels (default 784; the height follows the design ratio)

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "editor/BarGUI.h"
#include "editor/FXGUI.h"
#include "platform/DocumentsFolder.h"
#include "platform/HostLayer.h"
#include "processor/PluginProcessor.h"
#include "support/editor/XErrorHandling.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <thread>

namespace
{
/** The process's resident memory in MB (Linux), or -1. */
double residentMegabytes()
{
    const auto status = juce::File ("/proc/self/status").loadFileAsString();
    const auto line = status.fromFirstOccurrenceOf ("VmRSS:", false, false).upToFirstOccurrenceOf ("\n", false, false);
    return line.isEmpty() ? -1.0 : line.trim().getDoubleValue() / 1024.0;
}

double threadCpuSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + (double) t.tv_nsec * 1e-9;
}

struct Options
{
    double seconds = 10.0;
    bool playing = false;
    bool silent = false;
    bool pagesOnly = false;
    int width = 784;
};

Options parse (int argc, char** argv)
{
    Options o;
    for (int i = 1; i < argc; ++i)
    {
        if (std::strcmp (argv[i], "--seconds") == 0 && i + 1 < argc)
            o.seconds = std::atof (argv[++i]);
        else if (std::strcmp (argv[i], "--playing") == 0)
            o.playing = true;
        else if (std::strcmp (argv[i], "--silent") == 0)
            o.silent = true;
        else if (std::strcmp (argv[i], "--pages") == 0)
            o.pagesOnly = true;
        else if (std::strcmp (argv[i], "--width") == 0 && i + 1 < argc)
            o.width = std::atoi (argv[++i]);
    }
    return o;
}

/** The tape-deck page with the lower bar under it, as the page container stacks them. */
class DeckAndBar : public juce::Component
{
public:
    explicit DeckAndBar (PluginProcessor& p) : deck (p), bar (p)
    {
        addAndMakeVisible (deck);
        addAndMakeVisible (bar);
    }

    void resized() override
    {
        const auto w = getWidth();
        const auto h = getHeight();
        deck.setBounds (0, 0, w, h * 330 / 507);
        bar.setBounds (0, deck.getBottom(), w, h - deck.getBottom());
    }

    FXGUI deck;
    BarGUI bar;
};

/** Runs the processor in real time, as a host's audio thread does. */
class AudioThread
{
public:
    AudioThread (HostLayer& hostToUse, double sampleRate, int blockSize, bool silentInput)
        : host (hostToUse), buffer (2, blockSize), silent (silentInput),
          period (std::chrono::duration<double> ((double) blockSize / sampleRate))
    {
        thread = std::thread ([this] { run(); });
    }

    ~AudioThread()
    {
        running = false;
        thread.join();
    }

private:
    void run()
    {
        auto next = std::chrono::steady_clock::now();
        juce::Random random (1);
        while (running)
        {
            for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
                for (int i = 0; i < buffer.getNumSamples(); ++i)
                    buffer.setSample (ch, i, silent ? 0.0f : (random.nextFloat() - 0.5f) * 0.2f);
            host.process (buffer);
            next += std::chrono::duration_cast<std::chrono::steady_clock::duration> (period);
            std::this_thread::sleep_until (next);
        }
    }

    HostLayer& host;
    juce::AudioBuffer<float> buffer;
    bool silent;
    std::chrono::duration<double> period;
    std::atomic<bool> running { true };
    std::thread thread;
};

int run (const Options& options)
{
    HostLayer host (juce::AudioProcessor::wrapperType_VST3);
    if (! host.prepare (48000.0, 512, 2, juce::AudioProcessor::singlePrecision))
    {
        std::fprintf (stderr, "cannot prepare the processor\n");
        return 1;
    }
    host.setPlaying (options.playing);
    auto& processor = dynamic_cast<PluginProcessor&> (host.getProcessor());

    std::unique_ptr<juce::Component> content;
    if (options.pagesOnly)
    {
        content = std::make_unique<DeckAndBar> (processor);
        content->setSize (options.width, options.width * 507 / 784);
    }
    else
    {
        content.reset (processor.createEditorIfNeeded());
        if (options.width != content->getWidth() && content->getWidth() > 0)
            content->setSize (options.width, content->getHeight() * options.width / content->getWidth());
    }

    juce::DocumentWindow window ("K307 message-thread load", juce::Colours::black, 0);
    window.setUsingNativeTitleBar (true);
    window.setContentNonOwned (content.get(), true);
    window.setTopLeftPosition (40, 40);
    window.setVisible (true);

    std::printf ("content %d x %d, %s, %s, %s\n", content->getWidth(), content->getHeight(),
                 options.pagesOnly ? "deck page and lower bar" : "whole editor",
                 options.playing ? "host playing" : "host stopped", options.silent ? "silent input" : "noise input");
    std::fflush (stdout);

    AudioThread audio (host, 48000.0, 512, options.silent);

    // Settle for two seconds (the window maps, everything paints once, the reels reach their speed), then
    // measure on the message thread itself.
    double cpuStart = 0.0, cpu = 0.0, wall = 0.0;
    std::chrono::steady_clock::time_point wallStart;
    juce::Timer::callAfterDelay (2000, [&]
    {
        wallStart = std::chrono::steady_clock::now();
        cpuStart = threadCpuSeconds();
        juce::Timer::callAfterDelay ((int) (options.seconds * 1000.0), [&]
        {
            cpu = threadCpuSeconds() - cpuStart;
            wall = std::chrono::duration<double> (std::chrono::steady_clock::now() - wallStart).count();
            juce::MessageManager::getInstance()->stopDispatchLoop();
        });
    });
    juce::MessageManager::getInstance()->runDispatchLoop();

    std::printf ("message thread: %.3f s CPU in %.3f s = %.2f %% of a core; resident memory %.0f MB\n", cpu, wall,
                 100.0 * cpu / wall, residentMegabytes());

    window.clearContentComponent();
    content.reset();
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    // As a host does: a window property that a bare X server does not know must not end the process.
    EditorTest::installNonFatalXErrorHandler();

    // The processor keeps its preset library in the common documents folder: point it at a folder of this run.
    auto documents = juce::File::getSpecialLocation (juce::File::tempDirectory)
                         .getNonexistentChildFile ("k307-load-documents", "", false);
    documents.createDirectory();
    DocumentsFolder::setOverride (documents);

    const auto result = run (parse (argc, argv));

    DocumentsFolder::clearOverride();
    documents.deleteRecursively();
    return result;
}
