/*
 * Drives a real PluginEditor against a real processor and checks its size, layout, parameter
 * bindings, about card, panel transition, looks and image memory. Most tests store settings in the
 * processor's extra values, build the editor with open(), then act on its controls or fire its
 * timers by hand, so that delayed work happens at a known point. What the editor keeps between
 * openings is read back from the processor, which outlives it. Settings that an opening should see
 * must therefore be stored before open(), and a test that reopens releases the old editor first.
 */
#include <gtest/gtest.h>

#include "common/Identifiers.h"
#include "common/ProcessWideValues.h"
#include "editor/PluginEditor.h"
#include "editor/widgets/EmbeddedImages.h"
#include "platform/DesktopOpener.h"
#include "platform/HostLayer.h"
#include "processor/PluginProcessor.h"
#include "support/editor/DesktopWindow.h"
#include "support/editor/EditorFixture.h"
#include "support/editor/ManualTimers.h"
#include "support/editor/MouseEvents.h"
#include "support/editor/Snapshot.h"

#include <memory>
#include <vector>

namespace
{
// The fixture supplies the processor, the desktop and the editor pointer; this class adds the
// construction of the editor and a compact way to compare its size.
class PluginEditorTest : public EditorTest::EditorFixture
{
protected:
    // The new editor is fully built before the assignment destroys a previous one, so call
    // editor.reset() first when the old window must be closed before the next opens. The returned
    // reference is valid until the next reset() or open().
    PluginEditor& open()
    {
        editor = std::make_unique<PluginEditor> (processor);
        return *editor;
    }

    // The rectangle has its origin at zero, so it compares equal to one built from a width and
    // height alone. It dereferences editor unchecked and needs an earlier open().
    juce::Rectangle<int> size() const { return { editor->getWidth(), editor->getHeight() }; }
};

// One opening of the window: the display and stored settings going in, the pixel size and logical
// height expected out.
struct SizeCase
{
    // Printed through SCOPED_TRACE, so a failure names its row.
    const char* what;
    juce::Rectangle<int> display;
    double storedWidth;  // 0: none stored
    // With the offset of one, 1 means collapsed and 2 means expanded, which leaves 0 free to mean
    // that the row writes nothing.
    int fx, lowerBar;    // stored toggle + 1; 0: none stored
    int width, height;
    // Height at the design width of 784. The pixel height is width / 784 * logicalHeight, cut to a
    // whole number: 1176 / 784 * 787 = 1180.5 gives 1180.
    float logicalHeight;
};

TEST_F (PluginEditorTest, OpensAtTheStoredSizeWithinNinetyPercentOfTheDisplay)
{
    // Limits are nine tenths of the display, and the tighter one sets the scale. For 1280 x 680
    // the height may be 612, so the width is 612 * 784 / 630 = 761.6, cut to 761. For 800 x 1080
    // the width may be 720, so the height is 720 * 630 / 784 = 578.6, cut to 578. The logical
    // heights add up from 300 with both panels collapsed: the FX panel adds 330 and the lower bar
    // 157, giving 630, 457 or 787.
    const SizeCase cases[] = {
        { "nothing stored", { 0, 0, 1920, 1080 }, 0, 0, 0, 784, 630, 630.0f },
        { "small display: the height limit, aspect kept", { 0, 0, 1280, 680 }, 0, 0, 0, 761, 612, 630.0f },
        { "narrow display: the width limit, aspect kept", { 0, 0, 800, 1080 }, 0, 0, 0, 720, 578, 630.0f },
        { "large width, both panels expanded", { 0, 0, 1920, 1040 }, 1600, 2, 2, 932, 936, 787.0f },
        { "large width on a large display", { 0, 0, 2560, 1440 }, 1176, 2, 2, 1176, 1180, 787.0f },
        { "both panels collapsed", { 0, 0, 1920, 1080 }, 784, 1, 1, 784, 300, 300.0f },
        { "FX collapsed, lower bar expanded", { 0, 0, 1920, 1080 }, 784, 1, 2, 784, 457, 457.0f },
        { "no display: the design size", {}, 0, 0, 0, 784, 630, 630.0f },
        { "no display: the stored size, unlimited", {}, 1176, 2, 2, 1176, 1180, 787.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // A separate host and processor for each row keep the settings of one row from reaching
        // the next. The reference cast throws if the host holds another processor type.
        HostLayer freshHost;
        auto& fresh = dynamic_cast<PluginProcessor&> (freshHost.getProcessor());
        // The display must be set before the editor is constructed below, because the expected
        // size is checked straight after construction. An empty rectangle stands for having no
        // display.
        desktop.displayArea = c.display;
        // The Default preset of a new instance stores the design width; "nothing stored" removes it.
        if (c.storedWidth > 0)
            fresh.setExtraValue (c.storedWidth, Identifiers::windowWidth, Identifiers::extraTag);
        else
            fresh.setExtraValue (0, Identifiers::windowWidth, Identifiers::extraTag);
        if (c.fx > 0)
            fresh.setExtraValue (c.fx, Identifiers::expandFx, Identifiers::extraTag);
        if (c.lowerBar > 0)
            fresh.setExtraValue (c.lowerBar, Identifiers::expandLowerBar, Identifiers::extraTag);

        PluginEditor window (fresh);
        EXPECT_EQ (window.getWidth(), c.width);
        EXPECT_EQ (window.getHeight(), c.height);
        // The heights are whole numbers that a float holds exactly, so plain equality is enough.
        EXPECT_EQ (fresh.editorHeight, c.logicalHeight);
        EXPECT_EQ (window.pageContainer.getBounds(), window.getLocalBounds());
        ASSERT_NE (window.getConstrainer(), nullptr);
        // The ratio comes from the logical height, not from the rounded pixel size: 761 / 612
        // would differ slightly from 784 / 630.
        EXPECT_DOUBLE_EQ (window.getConstrainer()->getFixedAspectRatio(), 784.0 / c.logicalHeight);
    }
}

TEST_F (PluginEditorTest, ResizingKeepsTheAspectWithinTheLimitsAndTheWidthIsKeptForTheNextOpening)
{
    desktop.displayArea = { 0, 0, 1920, 1080 };
    open();
    auto* limits = editor->getConstrainer();
    ASSERT_NE (limits, nullptr);
    EXPECT_EQ (limits->getMinimumWidth(), 784);
    EXPECT_EQ (limits->getMinimumHeight(), 630);
    // Nine tenths of 1920 is 1728 and of 1080 is 972, while the lower limits are the design size
    // of 784 x 630.
    EXPECT_EQ (limits->getMaximumWidth(), 1728);
    EXPECT_EQ (limits->getMaximumHeight(), 972);
    EXPECT_TRUE (editor->isResizable());

    // This request breaks both the aspect and the minimum height of 630, so the constrainer has to
    // correct it.
    editor->setBoundsConstrained ({ 0, 0, 1000, 600 });
    // The cast avoids integer division. The tolerance is there because whole pixels can't hit the
    // ratio exactly.
    EXPECT_NEAR ((double) editor->getWidth() / editor->getHeight(), 784.0 / 630.0, 0.01);
    EXPECT_GE (editor->getWidth(), 784);
    // Both sides are over the limit here. At the fixed aspect the height binds first: 972 high
    // allows about 1209 wide, well under 1728.
    editor->setBoundsConstrained ({ 0, 0, 3000, 3000 });
    EXPECT_LE (editor->getWidth(), 1728);
    EXPECT_LE (editor->getHeight(), 972);

    // 803 is what an opening computes from a width of 1000 (1000 * 630 / 784 = 803.6, cut), so the
    // reopened window can be compared exactly.
    editor->setSize (1000, 803);
    // The width is read after the editor is gone, which shows that it lives in the processor's
    // state.
    editor.reset();
    EXPECT_EQ ((int) processor.getExtraValue (Identifiers::windowWidth, Identifiers::extraTag), 1000);
    open();
    EXPECT_EQ (size(), juce::Rectangle<int> (1000, 803));
}

// A header control or the about card with its expected bounds at window widths of 784 and 1176.
struct Placement
{
    const char* control;
    juce::Rectangle<int> at1x, at15x;
};

TEST_F (PluginEditorTest, HeaderRowAtTheDesignSizeAndAtOneAndAHalfTimesIt)
{
    // Scaled header values are cut, not rounded: the menu button's 31 x 19 becomes 46.5 x 28.5 and
    // then 46 x 28. The about card is centred in the window with its own scaled size, so its top
    // is (945 - 382) / 2 = 281.5, cut to 281, and not 1.5 times 187.
    const Placement placements[] = {
        { "menu", { 752, 4, 31, 19 }, { 1128, 6, 46, 28 } },
        { "bypass", { 2, 4, 30, 19 }, { 3, 6, 45, 28 } },
        { "polarity", { 35, 4, 29, 19 }, { 52, 6, 43, 28 } },
        { "stage focus", { 66, 4, 29, 19 }, { 99, 6, 43, 28 } },
        { "center", { 97, 4, 29, 19 }, { 145, 6, 43, 28 } },
        { "A/B", { 550, 4, 48, 19 }, { 825, 6, 72, 28 } },
        { "copy", { 600, 4, 32, 19 }, { 900, 6, 48, 28 } },
        { "about card", { 196, 187, 392, 255 }, { 294, 281, 588, 382 } },
    };

    for (const double width : { 784.0, 1176.0 })
    {
        SCOPED_TRACE (width);
        store (Identifiers::windowWidth, width);
        auto& e = open();
        const bool large = width > 784.0;
        EXPECT_EQ (size(), large ? juce::Rectangle<int> (1176, 945) : juce::Rectangle<int> (784, 630));

        // Same order and length as placements, since the loop below pairs the two arrays by index.
        const juce::Component* controls[] = { &e.menuButton,    &e.bypassButton,   &e.polarityButton,
                                              &e.stageFocusSlider, &e.centerButton, &e.abSwitchButton,
                                              &e.abCopyButton,  &e.aboutWindow };
        for (size_t i = 0; i < std::size (placements); ++i)
            EXPECT_EQ (controls[i]->getBounds(), large ? placements[i].at15x : placements[i].at1x)
                << placements[i].control;

        // These two controls exist but get no area in the header, so a layout change that gives
        // them room fails here.
        EXPECT_TRUE (e.hissDimButton.getBounds().isEmpty());
        EXPECT_TRUE (e.mixSlider.getBounds().isEmpty());
        EXPECT_EQ (e.pageContainer.getMainPageArea(),
                   large ? juce::Rectangle<int> (0, 534, 1176, 382) : juce::Rectangle<int> (0, 356, 784, 255));

        // The first tick settles which components are visible, so it has to come before the
        // picture is taken.
        EditorTest::tick (e, PluginEditor::aboutTimer);
        EditorTest::saveSnapshot (EditorTest::snapshot (e), large ? "1176x945" : "784x630");
        // Closed here so that the next round stores its width with no window open and builds its
        // editor from that value.
        editor.reset();
    }
}

TEST_F (PluginEditorTest, NamedControlsAnswerTheirParameterIndexOthersMinusOne)
{
    auto& e = open();
    auto& state = processor.apvts;

    // A bound control carries its parameter's ID as its component name, which is how the loop
    // finds the parameter. Renaming such a component breaks the lookup. The hiss dim button has
    // empty bounds yet still answers its parameter.
    juce::Component* named[] = { &e.bypassButton, &e.polarityButton, &e.hissDimButton, &e.stageFocusSlider,
                                 &e.centerButton, &e.pageContainer.hissSlider };
    for (auto* control : named)
    {
        SCOPED_TRACE (control->getName());
        auto* parameter = state.getParameter (control->getName());
        ASSERT_NE (parameter, nullptr);
        EXPECT_EQ (e.getControlParameterIndex (*control), parameter->getParameterIndex());
        EXPECT_GE (e.getControlParameterIndex (*control), 0);
    }

    // For these, -1 is the answer that no parameter belongs to the component, and it covers the
    // containers as well as the plain buttons.
    juce::Component* unbound[] = { &e.mixSlider, &e.menuButton, &e.abSwitchButton, &e.abCopyButton,
                                   &e.pageContainer.expandFxButton, &e.pageContainer, &e };
    for (auto* control : unbound)
        EXPECT_EQ (e.getControlParameterIndex (*control), -1) << control->getName();
}

TEST_F (PluginEditorTest, HeaderControlsAreBoundToTheirParameters)
{
    auto& e = open();
    auto* bypass = processor.apvts.getParameter (Identifiers::bypass);
    // From parameter to control: no timer is ticked in between, so the button must have followed
    // by the time this call returns.
    bypass->setValueNotifyingHost (1.0f);
    EXPECT_TRUE (e.bypassButton.getToggleState());

    // From control to parameter: the synchronous notification runs the listeners before the call
    // returns, so the value can be read on the next line.
    e.polarityButton.setToggleState (true, juce::sendNotificationSync);
    EXPECT_EQ (processor.apvts.getRawParameterValue (Identifiers::polarity)->load(), 1.0f);
    e.centerButton.setToggleState (true, juce::sendNotificationSync);
    EXPECT_EQ (processor.apvts.getRawParameterValue (Identifiers::widenerStage)->load(), 1.0f);
    e.hissDimButton.setToggleState (true, juce::sendNotificationSync);
    EXPECT_EQ (processor.apvts.getRawParameterValue (Identifiers::hissDim)->load(), 1.0f);
    // The raw parameter value is in the parameter's own range, so 2.0 is expected back unchanged
    // and not scaled to 0..1.
    e.stageFocusSlider.setValue (2.0, juce::sendNotificationSync);
    EXPECT_EQ (processor.apvts.getRawParameterValue (Identifiers::widener)->load(), 2.0f);
    EXPECT_EQ (processor.getExtraValue (Identifiers::version, Identifiers::extraTag).toString(), "1.5.0");
}

TEST_F (PluginEditorTest, ABSwitchRecallsTheOtherSlotKeepsTheWidthAndCopyFollowsTheCurrentSlot)
{
    store (Identifiers::windowWidth, 1000.0);
    auto& e = open();
    ASSERT_EQ (e.getWidth(), 1000);
    EXPECT_FALSE (e.abSwitchButton.getToggleState());
    auto* input = processor.apvts.getParameter (Identifiers::input);
    // setValueNotifyingHost takes a value from 0 to 1, so the real value 3 is converted through
    // the parameter's range first.
    input->setValueNotifyingHost (input->convertTo0to1 (3.0f));

    e.abSwitchButton.setToggleState (true, juce::sendNotificationSync); // to B, a copy of A
    EXPECT_FALSE (processor.abSlots.isCurrentSlotA());
    EXPECT_TRUE (e.abSwitchButton.getToggleState());

    // Slot A still holds 3 while the current slot B moves to -5, so the value found later in A
    // tells which way the copy went.
    input->setValueNotifyingHost (input->convertTo0to1 (-5.0f));
    store (Identifiers::windowWidth, 1400.0); // slot B's width differs
    // The button acts on the current slot, here B, and overwrites the other. A copy in the fixed
    // direction A to B would leave 3 in A and fail the check on -5 below.
    e.abCopyButton.setToggleState (true, juce::sendNotificationSync); // B into A

    e.abSwitchButton.setToggleState (false, juce::sendNotificationSync); // back to A
    EXPECT_TRUE (processor.abSlots.isCurrentSlotA());
    EXPECT_FLOAT_EQ (processor.apvts.getRawParameterValue (Identifiers::input)->load(), -5.0f);
    EXPECT_EQ (e.getWidth(), 1000) << "the window keeps its width";
    // The stored width must follow the window too: the 1400 written while B was current must not
    // come back with the recalled slot.
    EXPECT_EQ ((int) processor.getExtraValue (Identifiers::windowWidth, Identifiers::extraTag), 1000);
}

TEST_F (PluginEditorTest, ViewRefreshAfterAPresetLoadKeepsTheWidthAndTakesThePanelStates)
{
    store (Identifiers::windowWidth, 1000.0);
    auto& e = open();
    // A loaded preset brings its own width and panel states.
    store (Identifiers::windowWidth, 1400.0);
    store (Identifiers::expandFx, 1);
    store (Identifiers::expandLowerBar, 2);

    // The settings are taken over first and the size is computed from them afterwards. The stored
    // 1400 is put back to the window's 1000, while the panel states are accepted.
    e.refreshViewSettings();
    e.updateSizeAndAspect();
    EXPECT_EQ ((int) processor.getExtraValue (Identifiers::windowWidth, Identifiers::extraTag), 1000);
    // FX collapsed and lower bar expanded give a logical height of 457, so the window is 1000 /
    // 784 * 457 = 582.9, cut to 582 high.
    EXPECT_EQ (size(), juce::Rectangle<int> (1000, (int) (1000.0f / 784.0f * 457.0f)));
    EXPECT_EQ (processor.editorHeight, 457.0f);
}

TEST_F (PluginEditorTest, PanelTransitionResizesAtTheDarkPointThenRepaintsTwentySevenTimes)
{
    auto& e = open();
    ASSERT_EQ (size(), juce::Rectangle<int> (784, 630));
    auto& overlay = e.pageContainer.transition;

    // The new panel state is stored at once, as 1 for collapsed, but the window keeps its size
    // until the overlay has gone dark.
    e.pageContainer.expandFxButton.setToggleState (false, juce::sendNotificationSync);
    EXPECT_EQ ((int) processor.getExtraValue (Identifiers::expandFx, Identifiers::extraTag), 1);
    // The overlay is a child of the editor and not of the page container, so it also covers the
    // header controls.
    EXPECT_EQ (overlay.getParentComponent(), &e);
    EXPECT_EQ (overlay.getBounds(), juce::Rectangle<int> (0, 0, 784, 3 * 630));
    EXPECT_EQ (size(), juce::Rectangle<int> (784, 630)) << "nothing changes before the dark point";

    EditorTest::tickUntilStopped (overlay, TransitionComponent::fadeInTimer);
    const auto dark = EditorTest::snapshot (e);
    // One point lies in the header and one in the main page area, so both parts are shown to be
    // covered.
    EXPECT_EQ (EditorTest::pixelAt (dark, 10, 10), juce::Colours::black);
    EXPECT_EQ (EditorTest::pixelAt (dark, 400, 500), juce::Colours::black);

    // Cleared right before the tick, so that a true value afterwards can come from nothing but the
    // dark step.
    processor.editorRefreshRequested = false;
    EditorTest::tick (overlay, TransitionComponent::darkTimer);
    EXPECT_EQ (size(), juce::Rectangle<int> (784, 300));
    EXPECT_EQ (processor.editorHeight, 300.0f);
    EXPECT_TRUE (processor.editorRefreshRequested);
    EXPECT_EQ ((int) processor.getExtraValue (Identifiers::windowWidth, Identifiers::extraTag), 784);
    // The main page moves up from 356 to 26. Those 330 pixels are the height of the FX panel,
    // which the window loses as well.
    EXPECT_EQ (e.pageContainer.getMainPageArea(), juce::Rectangle<int> (0, 26, 784, 255));

    ASSERT_TRUE (e.isTimerRunning (PluginEditor::repaintRetryTimer));
    std::vector<int> intervals;
    // The cap turns a timer that never stops into a failed count instead of an endless loop. The
    // interval is read before the tick, because handling the tick changes it.
    while (e.isTimerRunning (PluginEditor::repaintRetryTimer) && intervals.size() < 100)
    {
        intervals.push_back (e.getTimerInterval (PluginEditor::repaintRetryTimer));
        EditorTest::tick (e, PluginEditor::repaintRetryTimer);
    }
    ASSERT_EQ (intervals.size(), 27u);
    // The wait grows by one millisecond per repaint, from 100 to 126, so in real time the 27
    // repaints spread over about three seconds.
    for (size_t i = 0; i < intervals.size(); ++i)
        EXPECT_EQ (intervals[i], 100 + (int) i);

    // The fade-out must be finished before the picture is saved, or the overlay would still darken
    // it.
    EditorTest::tickUntilStopped (overlay, TransitionComponent::fadeOutTimer);
    EditorTest::tick (e, PluginEditor::aboutTimer);
    EditorTest::saveSnapshot (EditorTest::snapshot (e), "784x300");

    // Reopened, the window comes back collapsed.
    editor.reset();
    open();
    EXPECT_EQ (size(), juce::Rectangle<int> (784, 300));
}

TEST_F (PluginEditorTest, AboutCardOpensOnTheNextTickOverABlurredWindowAndAClickOutsideTheLinkClosesIt)
{
    auto& e = open();
    auto& about = e.aboutWindow;
    // Two values drive the card: aboutRequested is what is wanted, aboutShownState is what was
    // last applied. Starting at -1, the applied state matches neither 0 nor 1, so the first tick
    // applies visibility even though no card was requested.
    EXPECT_EQ (about.aboutRequested, 0);
    EXPECT_EQ (about.aboutShownState, -1);
    EXPECT_TRUE (about.getParentComponent() == &e && ! about.isVisible());

    EditorTest::tick (e, PluginEditor::aboutTimer);
    EXPECT_EQ (about.aboutShownState, 0);
    EXPECT_TRUE (e.pageContainer.isVisible() && e.menuButton.isVisible());
    EXPECT_TRUE (e.stageFocusSlider.isVisible() && e.centerButton.isVisible()) << "stereo instance";
    // Taken while the controls are visible, as the sharp picture to compare the blurred one with.
    const auto before = EditorTest::snapshot (e);

    e.showAboutWindow();
    EXPECT_EQ (about.aboutRequested, 1);
    EXPECT_FALSE (about.isVisible()) << "shown by the next tick";
    // The snapshot is already there at the request, while the controls it has to show are still
    // visible; the next tick hides them.
    EXPECT_TRUE (e.blurredSnapshot.isValid());

    // Either timer applies the request: this one opens the card here, and the about timer closes
    // it further down.
    EditorTest::tick (e, PluginEditor::refreshTimer);
    EXPECT_EQ (about.aboutShownState, 1);
    EXPECT_TRUE (about.isVisible());
    for (juce::Component* c : std::initializer_list<juce::Component*> { &e.pageContainer, &e.menuButton,
                                                                        &e.bypassButton, &e.polarityButton,
                                                                        &e.stageFocusSlider, &e.centerButton,
                                                                        &e.abSwitchButton, &e.abCopyButton })
        EXPECT_FALSE (c->isVisible());
    EXPECT_FALSE (e.pageContainer.isTimerRunning (PluginGUI::ctrlAltTimer)) << "hidden: no timer";

    const auto open = EditorTest::snapshot (e);
    EditorTest::saveSnapshot (open, "about-open");
    // Blurred: neighbouring pixels of the header strip differ far less than before.
    auto roughness = [] (const juce::Image& image)
    {
        // Adds up the brightness steps between horizontal neighbours, which blurring makes
        // smaller.
        double sum = 0;
        // The rows stop at 179, above the card's top edge at 187, so the sharp card doesn't count.
        // The last pixel read is at x = 780, inside the width of 784.
        for (int y = 30; y < 180; ++y)
            for (int x = 10; x < 780; ++x)
                sum += std::abs (EditorTest::pixelAt (image, x, y).getBrightness()
                                 - EditorTest::pixelAt (image, x + 1, y).getBrightness());
        return sum;
    };
    EXPECT_LT (roughness (open), 0.6 * roughness (before));

    // A click on the link leaves the card open; any other click closes it at the next tick.
    juce::StringArray opened;
    // Replaces the real launch, so no browser starts during the test; returning true reports a
    // successful launch.
    DesktopOpener::launcher = [&] (const juce::StringArray& commandLine)
    {
        opened = commandLine;
        return true;
    };
    // The event is handed to the editor's handler directly, with the link button as its source
    // component. That source is what tells a click on the link from other clicks.
    e.mouseDown (EditorTest::mouseEvent (about.websiteButton, { 5.0f, 5.0f }));
    EditorTest::tick (e, PluginEditor::aboutTimer);
    EXPECT_EQ (about.aboutRequested, 1);
    EXPECT_TRUE (about.isVisible());

    // The point is on the card itself but off the link. The request drops at once, while hiding
    // waits for the tick.
    e.mouseDown (EditorTest::mouseEvent (about, { 20.0f, 20.0f }));
    EXPECT_EQ (about.aboutRequested, 0);
    EditorTest::tick (e, PluginEditor::aboutTimer);
    EXPECT_EQ (about.aboutShownState, 0);
    EXPECT_FALSE (about.isVisible());
    EXPECT_TRUE (e.pageContainer.isVisible() && e.abCopyButton.isVisible() && e.centerButton.isVisible());
    EXPECT_TRUE (e.pageContainer.isTimerRunning (PluginGUI::ctrlAltTimer));
    // The launcher is shared and its lambda refers to the local opened, so it has to be replaced
    // before this function returns.
    DesktopOpener::restoreDefaultLauncher();
}

TEST_F (PluginEditorTest, AboutLinkOpensTheHomePageThroughTheDesktopOpenerOnARealClick)
{
    auto& e = open();
    EditorTest::tick (e, PluginEditor::aboutTimer);
    // isShowing() needs a real desktop window around the editor, and so does a click that finds
    // its target by position. The local window is destroyed before the fixture's editor, which it
    // refers to.
    EditorTest::DesktopWindow window (e);
    e.showAboutWindow();
    EditorTest::tick (e, PluginEditor::aboutTimer);
    ASSERT_TRUE (e.aboutWindow.isShowing());

    juce::StringArray opened;
    DesktopOpener::launcher = [&] (const juce::StringArray& commandLine)
    {
        opened = commandLine;
        return true;
    };
    // The link's bounds are relative to the card, while the window is clicked in editor
    // coordinates, hence the conversion.
    const auto link = e.getLocalArea (&e.aboutWindow, e.aboutWindow.websiteButton.getBounds()).getCentre();
    window.click (link);
    // The program and the address are separate arguments, and exactly one command is expected.
    EXPECT_EQ (opened, juce::StringArray ({ "xdg-open", "https://www.brevandt.example/" }));
    EditorTest::tick (e, PluginEditor::aboutTimer);
    EXPECT_TRUE (e.aboutWindow.isVisible());

    // Emptied so that the check below sees commands from the second click alone.
    opened.clear();
    // The card spans x 196 to 588 and y 187 to 442, so this point is inside it.
    window.click ({ 250, 250 }); // on the card, away from the link
    EditorTest::tick (e, PluginEditor::aboutTimer);
    EXPECT_FALSE (e.aboutWindow.isVisible());
    EXPECT_TRUE (opened.isEmpty());
    DesktopOpener::restoreDefaultLauncher();
}

TEST_F (PluginEditorTest, MonoInstanceNeverShowsTheStereoControls)
{
    // Prepared with one channel before the editor opens, so the editor sees a mono instance from
    // the start.
    ASSERT_TRUE (host.prepare (48000.0, 512, 1));
    auto& e = open();
    EditorTest::tick (e, PluginEditor::aboutTimer);
    EXPECT_FALSE (e.stageFocusSlider.isVisible());
    EXPECT_FALSE (e.centerButton.isVisible());
    EXPECT_TRUE (e.bypassButton.isVisible());

    // Closing the card makes the controls visible again, a second path on which the stereo
    // controls could appear by mistake. The click at (5, 5) lies outside the card and closes it
    // too.
    e.showAboutWindow();
    EditorTest::tick (e, PluginEditor::refreshTimer);
    e.mouseDown (EditorTest::mouseEvent (e, { 5.0f, 5.0f }));
    EditorTest::tick (e, PluginEditor::refreshTimer);
    EXPECT_TRUE (e.bypassButton.isVisible());
    EXPECT_FALSE (e.stageFocusSlider.isVisible());
    EXPECT_FALSE (e.centerButton.isVisible());
}

TEST_F (PluginEditorTest, ColourBlindOptionSwapsTheRegisteredLooksWithinOneTick)
{
    auto& e = open();
    LAFs::ButtonLAF lamp { 2, 0, false };
    LAFs::SliderLAF selector { 14, 1 };
    // The page container keeps referring to these two local objects and changes them on later
    // ticks, so they must outlive the editor.
    e.pageContainer.addColourBlindLook (lamp, 2);
    e.pageContainer.addColourBlindLook (selector, 14);
    // A juce::Image is a shared handle, so this keeps the normal frame alive after the look
    // switches to another one.
    const auto normalOff = lamp.offImage;

    // This value belongs to the whole process and not to this editor. It is set back to 0 below,
    // which also keeps it from reaching later tests.
    ProcessWideValues::colourBlindMode = 1.0f;
    EditorTest::tick (e, PluginEditor::aboutTimer);
    EXPECT_EQ (lamp.colourBlindVariant, 0) << "only timer 8 swaps";
    EditorTest::tick (e, PluginEditor::refreshTimer);
    EXPECT_EQ (lamp.colourBlindVariant, 1);
    EXPECT_EQ (selector.colourBlindVariant, 1);
    // The first frame of the two-frame strip is the one expected as the off picture.
    const auto colourBlindFrames = EmbeddedImages::cutStrip (EmbeddedImages::load ("btn_led_small_cb_png"), 2);
    EXPECT_TRUE (EditorTest::imagesMatch (lamp.offImage, colourBlindFrames[0], "colour-blind-off", 0));

    ProcessWideValues::colourBlindMode = 0.0f;
    EditorTest::tick (e, PluginEditor::refreshTimer);
    EXPECT_EQ (lamp.colourBlindVariant, 0);
    EXPECT_EQ (selector.colourBlindVariant, 0);
    EXPECT_TRUE (EditorTest::imagesMatch (lamp.offImage, normalOff, "normal-off", 0));
    // Closed before lamp and selector go out of scope; otherwise the editor would still refer to
    // destroyed looks until the fixture releases it.
    editor.reset();
}

TEST_F (PluginEditorTest, HostThatLoadsTheDefaultPresetWithTheEditorGetsItOnceForANewInstance)
{
    // A new instance under that host holds no stored settings until its editor opens.
    HostLayer aaxHost { juce::AudioProcessor::wrapperType_AAX };
    auto& aax = dynamic_cast<PluginProcessor&> (aaxHost.getProcessor());
    // Confirms the starting point: without it, a preset stored before the editor opened would pass
    // the next check as well.
    ASSERT_FALSE (PluginProcessor::stateHasExtraNode (aax.apvts));
    {
        // The inner scope closes this editor, so the second one is a true reopening on the same
        // processor.
        PluginEditor first (aax);
        EXPECT_EQ (aax.getExtraValue (Identifiers::presetName, Identifiers::extraTag).toString(), "Default");
    }
    // Reopened, the state is left as it is.
    aax.setExtraValue ("Mine", Identifiers::presetName, Identifiers::extraTag);
    PluginEditor second (aax);
    EXPECT_EQ (aax.getExtraValue (Identifiers::presetName, Identifiers::extraTag).toString(), "Mine");
}

TEST_F (PluginEditorTest, OpeningAndClosingTenTimesKeepsNothingAndSharesTheImages)
{
    // Run in the sanitizer build, this also proves that closing an editor leaves nothing behind.
    for (int i = 0; i < 10; ++i)
    {
        auto& e = open();
        {
            // The inner scope destroys the desktop window before editor.reset() destroys the
            // component that it shows.
            EditorTest::DesktopWindow window (e);
            EditorTest::tick (e, PluginEditor::aboutTimer);
            e.showAboutWindow();
            EditorTest::tick (e, PluginEditor::refreshTimer);
            e.mouseDown (EditorTest::mouseEvent (e, { 5.0f, 5.0f }));
            EditorTest::tick (e, PluginEditor::refreshTimer);
            // The lower bar starts collapsed and the state survives reopening, so alternating from
            // true on the first round changes the toggle each time. Setting the state it already
            // has would start no transition.
            e.pageContainer.expandLowerBarButton.setToggleState (i % 2 == 0, juce::sendNotificationSync);
            EditorTest::tickUntilStopped (e.pageContainer.transition, TransitionComponent::fadeInTimer);
            // The fade-out is left unrun on purpose of coverage: the editor is closed below with
            // its transition still unfinished.
            EditorTest::tick (e.pageContainer.transition, TransitionComponent::darkTimer);
        }
        if (i == 0)
        {
            // A second editor open at the same time shares the decoded pictures of the first.
            PluginEditor second (processor);
            // Comparing the pixel data pointers proves that both editors use the same memory;
            // equal pictures decoded twice would fail.
            EXPECT_TRUE (second.menuLook.strip.getPixelData() == e.menuLook.strip.getPixelData());
            EXPECT_TRUE (second.pageContainer.headerImage.getPixelData()
                         == e.pageContainer.headerImage.getPixelData());
        }
        editor.reset();
    }
}
TEST_F (PluginEditorTest, HoldsTheFramesItShowsAtTheSizeShownAndClosingReleasesEverything)
{
    // Decoded whole and kept, the film strips took 400 MB; an editor now holds what it shows, at its size.
    const auto shownAt = [this] (double width)
    {
        store (Identifiers::windowWidth, width);
        auto& e = open();
        // The tick settles visibility and the snapshot paints the window, so the pictures it shows
        // are decoded before the bytes are counted. The returned image isn't needed.
        EditorTest::tick (e, PluginEditor::aboutTimer);
        EditorTest::snapshot (e);
        const auto bytes = EmbeddedImages::getDecodedBytes();
        // A second editor shows the same and decodes almost nothing more.
        {
            PluginEditor second (processor);
            EditorTest::tick (second, PluginEditor::aboutTimer);
            EditorTest::snapshot (second);
            // The allowance is one mebibyte over the first editor's total; decoding the pictures
            // again would at least double it, and atDefault is required below to exceed two.
            EXPECT_LT (EmbeddedImages::getDecodedBytes(), bytes + 1024 * 1024) << width;
        }
        // The second editor is already gone, so this releases the last one and the process-wide
        // count has to fall to zero.
        editor.reset();
        EXPECT_EQ (EmbeddedImages::getDecodedBytes(), 0u) << "closing the last editor releases everything decoded";
        return bytes;
    };
    const auto atDefault = shownAt (784);
    // The stored width is far beyond the display, so the limit decides: 972 * 784 / 630 = 1209.6,
    // cut to 1209.
    const auto atLargest = shownAt (100000); // 1209 x 972 on the 1920 x 1080 display
    // The lower bound shows that pictures were really decoded and counted. With a count stuck at
    // zero, the upper bounds would pass and prove nothing.
    EXPECT_GT (atDefault, 2u * 1024 * 1024);
    EXPECT_LT (atDefault, 16u * 1024 * 1024);
    EXPECT_LT (atLargest, 24u * 1024 * 1024);
}
} // namespace
