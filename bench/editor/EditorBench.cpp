// Figures of the editor window: resident memory with one and with two editors open, the time to open each,
// and the message thread's CPU time while an editor is on screen and the host is stopped.
//
//   xvfb-run -a -s "-screen 0 1920x1080x24" build/bench/k307_editor_bench [--seconds 10]
//
// The documents folder points at a temporary folder, so no preset of the real home folder is touched.

#include <juce_audio_processors/juce_audio_processors.h>

#include "platform/ConfigurationFolder.h"
#include "platform/DocumentsFolder.h"
#include "platform/HostLayer.h"
#include "processor/PluginProcessor.h"
#include "support/editor/XErrorHandling.h"

#include <cstdio>
#include <ctime>
#include <memory>

namespace juce
{
// JUCE's own step of its Linux message loop (what a modal loop runs); not in its public headers.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace
{
double residentMegabytes()
{
    juce::StringArray lines;
    juce::File ("/proc/self/status").readLines (lines);
    for (const auto& line : lines)
        if (line.startsWith ("VmRSS:"))
            return line.fromFirstOccurrenceOf (":", false, false).trim().getDoubleValue() / 1024.0;
    return 0.0;
}

double threadCpuSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + (double) t.tv_nsec * 1e-9;
}

/** Runs the message loop as a host's would, for about the given time. Waiting costs no CPU time. */
void runMessageLoop (int milliseconds)
{
    const auto end = juce::Time::getMillisecondCounterHiRes() + milliseconds;
    // Blocks until the next message; the processor's own timer posts one at least every 30 ms.
    while (juce::Time::getMillisecondCounterHiRes() < end)
        juce::dispatchNextMessageOnSystemQueue (false);
}

/** Opens an editor on the desktop and returns it with the milliseconds until it was built and first painted. */
std::unique_ptr<juce::AudioProcessorEditor> openEditor (juce::AudioProcessor& processor, int x, double& buildMs,
                                                       double& paintedMs)
{
    const auto start = juce::Time::getMillisecondCounterHiRes();
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
    buildMs = juce::Time::getMillisecondCounterHiRes() - start;
    editor->setTopLeftPosition (x, 20);
    editor->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
    editor->setVisible (true);
    if (auto* peer = editor->getPeer())
        peer->performAnyPendingRepaintsNow();
    paintedMs = juce::Time::getMillisecondCounterHiRes() - start;
    return editor;
}
} // namespace

int main (int argc, char** argv)
{
    int seconds = 10;
    for (int i = 1; i + 1 < argc; ++i)
        if (juce::String (argv[i]) == "--seconds")
            seconds = juce::jmax (1, juce::String (argv[i + 1]).getIntValue());

    juce::ScopedJuceInitialiser_GUI gui;
    // A bare X server without a window manager rejects some window properties; hosts ignore such errors.
    EditorTest::installNonFatalXErrorHandler();
    if (juce::Desktop::getInstance().getDisplays().displays.isEmpty())
    {
        std::fprintf (stderr, "needs an X display: run it under xvfb-run\n");
        return 1;
    }

    const auto documents = juce::File::createTempFile ("k307-editor-bench");
    documents.createDirectory();
    DocumentsFolder::setOverride (documents);
    ConfigurationFolder::setOverride (documents.getChildFile ("config"));

    int result = 0;
    {
        HostLayer host (juce::AudioProcessor::wrapperType_VST3);
        host.prepare (48000.0, 512, 2);
        runMessageLoop (500);
        const auto before = residentMegabytes();

        const auto idleStart = threadCpuSeconds();
        runMessageLoop (seconds * 1000);
        const auto idleCpu = threadCpuSeconds() - idleStart;

        double build1 = 0, painted1 = 0, build2 = 0, painted2 = 0;
        auto first = openEditor (host.getProcessor(), 20, build1, painted1);
        runMessageLoop (1000);
        const auto withOne = residentMegabytes();

        auto second = openEditor (host.getProcessor(), 900, build2, painted2);
        runMessageLoop (1000);
        const auto withTwo = residentMegabytes();
        second.reset();
        runMessageLoop (500);

        std::printf ("resident memory: %.1f MB without an editor, %.1f MB with one (+%.1f), %.1f MB with two (+%.1f)\n",
                     before, withOne, withOne - before, withTwo, withTwo - withOne);
        std::printf ("first editor: built in %.1f ms, on screen and painted after %.1f ms\n", build1, painted1);
        std::printf ("second editor: built in %.1f ms, on screen and painted after %.1f ms\n", build2, painted2);

        // Host stopped: no audio runs; the editor's timers and repaints are all the message thread does.
        const auto cpuStart = threadCpuSeconds();
        const auto wallStart = juce::Time::getMillisecondCounterHiRes();
        runMessageLoop (seconds * 1000);
        const auto cpu = threadCpuSeconds() - cpuStart;
        const auto wall = (juce::Time::getMillisecondCounterHiRes() - wallStart) / 1000.0;
        const auto percent = 100.0 * cpu / wall;
        std::printf ("message thread, host stopped, no editor: %.3f s CPU over %d s = %.2f %% of a core\n", idleCpu,
                     seconds, 100.0 * idleCpu / seconds);
        std::printf ("message thread with one editor open, host stopped: %.3f s CPU over %.1f s = %.2f %% of a core\n",
                     cpu, wall, percent);
        first.reset();
        runMessageLoop (200);
    }

    DocumentsFolder::clearOverride();
    documents.deleteRecursively();
    return result;
}
