// Figures of the editor window, step by step as a user goes through it: resident memory and frame times in a
// fresh process, with the processor alone, with the editor open at its default size, after each page (FX panel,
// lower bar, preset browser, about card), at the largest size, back at the default size, with a second editor
// and after all editors closed; then the message thread's CPU time while an editor is on screen and the host is
// stopped.
//
//   xvfb-run -a -s "-screen 0 1920x1080x24" build/bench/k307_editor_bench [--seconds 10]
//
// The editor lies in a window of its own, as a host shows it. "First frame" and "next frame" are the times from
// a change (a new editor, a new size, a page) until the window has painted all of it once; "frames" counts the
// window's paints while a step settles, and "longest step" is the longest the message thread was busy with one
// message meanwhile (a paint, a timer), which is what a user sees as a stall.
// The documents folder points at a temporary folder, so no preset of the real home folder is touched.

#include <juce_audio_processors/juce_audio_processors.h>

#include "editor/PluginEditor.h"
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
/** A line of /proc/self/status in MB (VmRSS: all resident memory; RssAnon: the heap and other private memory;
    RssFile: pages of mapped files, among them the program's code and its embedded pictures). */
double statusMegabytes (const char* field = "VmRSS:")
{
    juce::StringArray lines;
    juce::File ("/proc/self/status").readLines (lines);
    for (const auto& line : lines)
        if (line.startsWith (field))
            return line.fromFirstOccurrenceOf (":", false, false).trim().getDoubleValue() / 1024.0;
    return 0.0;
}

double residentMegabytes()
{
    return statusMegabytes();
}

double threadCpuSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + (double) t.tv_nsec * 1e-9;
}

double nowMs()
{
    return juce::Time::getMillisecondCounterHiRes();
}

/** Runs the message loop as a host's would, for about the given time. Waiting costs no CPU time. */
void runMessageLoop (int milliseconds)
{
    const auto end = nowMs() + milliseconds;
    // Blocks until the next message; the processor's own timer posts one at least every 30 ms.
    while (nowMs() < end)
        juce::dispatchNextMessageOnSystemQueue (false);
}

/** Runs the message loop for about the given time and gives the longest time one message took. */
double runMessageLoopTimingSteps (int milliseconds)
{
    double longest = 0.0;
    const auto end = nowMs() + milliseconds;
    while (nowMs() < end)
    {
        const auto start = nowMs();
        if (juce::dispatchNextMessageOnSystemQueue (true))
            longest = juce::jmax (longest, nowMs() - start);
        else
            juce::Thread::sleep (1);
    }
    return longest;
}

/** Lies over everything in the window without taking the mouse: painted last in every paint of the window. */
struct FrameCounter : public juce::Component
{
    FrameCounter() { setInterceptsMouseClicks (false, false); }
    void paint (juce::Graphics&) override { ++frames; }
    int frames = 0;
};

/** The host's window around one editor: it follows the editor's size and counts its paints. */
class HostWindow : public juce::Component, private juce::ComponentListener
{
public:
    HostWindow (std::unique_ptr<juce::AudioProcessorEditor> editorToShow, int x)
        : editor (std::move (editorToShow))
    {
        setOpaque (true);
        addAndMakeVisible (*editor);
        addAndMakeVisible (counter);
        editor->addComponentListener (this);
        setBounds (x, 20, editor->getWidth(), editor->getHeight());
        addToDesktop (juce::ComponentPeer::windowHasTitleBar | juce::ComponentPeer::windowIsResizable);
        setVisible (true);
    }

    ~HostWindow() override
    {
        editor->removeComponentListener (this);
        removeChildComponent (editor.get());
        editor.reset();
    }

    /** Paints whatever waits to be painted, now. */
    void paintNow()
    {
        if (auto* peer = getPeer())
            peer->performAnyPendingRepaintsNow();
    }

    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::black); }

    void resized() override
    {
        editor->setTopLeftPosition (0, 0);
        counter.setBounds (getLocalBounds());
    }

    int frames() const { return counter.frames; }

    std::unique_ptr<juce::AudioProcessorEditor> editor;
    FrameCounter counter;

private:
    void componentMovedOrResized (juce::Component&, bool, bool wasResized) override
    {
        if (wasResized)
            setSize (editor->getWidth(), editor->getHeight());
    }
};

void printStep (const char* step, double megabytes, const juce::String& frames = {})
{
    std::printf ("%-40s %7.1f MB (heap %5.1f, files %5.1f)%s%s\n", step, megabytes, statusMegabytes ("RssAnon:"),
                 statusMegabytes ("RssFile:"), frames.isEmpty() ? "" : "   ", frames.toRawUTF8());
    std::fflush (stdout);
}

juce::String sizeOf (const juce::Component& c)
{
    return juce::String (c.getWidth()) + " x " + juce::String (c.getHeight());
}

/** Runs the loop for the given time; gives the window's paints and the longest message meanwhile. */
juce::String settle (HostWindow& window, int milliseconds)
{
    const auto before = window.frames();
    const auto longest = runMessageLoopTimingSteps (milliseconds);
    return juce::String (window.frames() - before) + " frames, longest step " + juce::String (longest, 1) + " ms";
}

/** A change to the editor, then the time until the window has painted once more, completely. */
template <typename Change>
double timeToNextFrame (HostWindow& window, Change&& change)
{
    const auto start = nowMs();
    change();
    window.editor->repaint();
    window.paintNow();
    return nowMs() - start;
}

/** Opens an editor in a host window; gives the milliseconds until it was built and until its first frame. */
std::unique_ptr<HostWindow> openEditor (juce::AudioProcessor& processor, int x, double& buildMs, double& frameMs)
{
    const auto start = nowMs();
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
    buildMs = nowMs() - start;
    auto window = std::make_unique<HostWindow> (std::move (editor), x);
    window->paintNow();
    frameMs = nowMs() - start;
    return window;
}

/** A click on a toggle of the page container, then the transition's fade, size change and repaints. */
juce::String clickAndSettle (HostWindow& window, juce::Button& button)
{
    button.setToggleState (! button.getToggleState(), juce::sendNotification);
    const auto settled = settle (window, 1500);
    return sizeOf (*window.editor) + ", " + settled;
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

    printStep ("fresh process", residentMegabytes());
    {
        HostLayer host (juce::AudioProcessor::wrapperType_VST3);
        host.prepare (48000.0, 512, 2);
        runMessageLoop (500);
        const auto processorOnly = residentMegabytes();
        printStep ("processor only", processorOnly);

        const auto idleStart = threadCpuSeconds();
        runMessageLoop (seconds * 1000);
        const auto idleCpu = threadCpuSeconds() - idleStart;

        double build1 = 0, frame1 = 0, build2 = 0, frame2 = 0;
        auto first = openEditor (host.getProcessor(), 20, build1, frame1);
        auto& editor = dynamic_cast<PluginEditor&> (*first->editor);
        const auto defaultWidth = editor.getWidth();
        const auto opened = "built in " + juce::String (build1, 1) + " ms, first frame after " + juce::String (frame1, 1)
                            + " ms, " + sizeOf (editor);
        runMessageLoop (4000);
        printStep ("editor open, default size, idle 4 s", residentMegabytes(), opened);

        auto& pages = editor.pageContainer;
        auto step = clickAndSettle (*first, pages.expandFxButton);
        printStep ("FX panel collapsed", residentMegabytes(), step);
        step = clickAndSettle (*first, pages.expandFxButton);
        printStep ("FX panel expanded again", residentMegabytes(), step);
        step = clickAndSettle (*first, pages.expandLowerBarButton);
        printStep ("lower bar expanded", residentMegabytes(), step);

        auto frameMs = timeToNextFrame (*first, [&] { editor.presetManager.showBrowser (true); });
        step = "next frame after " + juce::String (frameMs, 1) + " ms, " + settle (*first, 1000);
        printStep ("preset browser open", residentMegabytes(), step);
        editor.presetManager.showBrowser (false);
        settle (*first, 300);

        frameMs = timeToNextFrame (*first, [&] { editor.showAboutWindow(); });
        step = "next frame after " + juce::String (frameMs, 1) + " ms, " + settle (*first, 1000);
        printStep ("about card open", residentMegabytes(), step);
        editor.aboutWindow.aboutRequested = 0; // what a click beside the card does
        step = settle (*first, 1000);
        printStep ("about card closed", residentMegabytes(), step);

        const auto* limits = editor.getConstrainer();
        const auto largestWidth = limits != nullptr ? limits->getMaximumWidth() : editor.getWidth();
        const auto largestHeight = limits != nullptr ? limits->getMaximumHeight() : editor.getHeight();
        frameMs = timeToNextFrame (*first, [&] { editor.setBoundsConstrained ({ 0, 0, largestWidth, largestHeight }); });
        step = sizeOf (editor) + ", next frame after " + juce::String (frameMs, 1) + " ms, " + settle (*first, 2000);
        printStep ("largest size", residentMegabytes(), step);

        frameMs = timeToNextFrame (*first, [&]
        {
            const auto height = (int) ((float) defaultWidth * (float) editor.getHeight() / (float) editor.getWidth());
            editor.setBoundsConstrained ({ 0, 0, defaultWidth, height });
        });
        step = sizeOf (editor) + ", next frame after " + juce::String (frameMs, 1) + " ms, " + settle (*first, 2000);
        printStep ("back at the default width", residentMegabytes(), step);
        runMessageLoop (4000);
        printStep ("back at the default width, 4 s later", residentMegabytes());

        const auto withOne = residentMegabytes();
        auto second = openEditor (host.getProcessor(), 900, build2, frame2);
        step = "built in " + juce::String (build2, 1) + " ms, first frame after " + juce::String (frame2, 1) + " ms, "
               + settle (*second, 1000);
        const auto withTwo = residentMegabytes();
        printStep ("second editor open", withTwo, step + juce::String::formatted (" (+%.1f MB)", withTwo - withOne));
        second.reset();
        runMessageLoop (500);
        printStep ("second editor closed", residentMegabytes());

        // Host stopped: no audio runs; the editor's timers and repaints are all the message thread does.
        const auto cpuStart = threadCpuSeconds();
        const auto wallStart = nowMs();
        runMessageLoop (seconds * 1000);
        const auto cpu = threadCpuSeconds() - cpuStart;
        const auto wall = (nowMs() - wallStart) / 1000.0;

        first.reset();
        runMessageLoop (500);
        const auto closed = residentMegabytes();
        printStep ("all editors closed", closed, juce::String::formatted ("(%+.1f MB from the processor alone)",
                                                                          closed - processorOnly));
        runMessageLoop (6000);
        const auto closedLater = residentMegabytes();
        printStep ("all editors closed, 6 s later", closedLater,
                   juce::String::formatted ("(%+.1f MB from the processor alone)", closedLater - processorOnly));

        std::printf ("message thread, host stopped, no editor: %.3f s CPU over %d s = %.2f %% of a core\n", idleCpu,
                     seconds, 100.0 * idleCpu / seconds);
        std::printf ("message thread with one editor open, host stopped: %.3f s CPU over %.1f s = %.2f %% of a core\n",
                     cpu, wall, 100.0 * cpu / wall);
    }

    DocumentsFolder::clearOverride();
    ConfigurationFolder::clearOverride();
    documents.deleteRecursively();
    return 0;
}
