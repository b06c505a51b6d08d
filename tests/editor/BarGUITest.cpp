/*
 * Drives a real PluginProcessor and checks how a BarGUI built on it lays out, paints, binds and
 * reacts. The fixture's makeBar gives a bar at design size; tests that need bound controls or
 * mouse clicks then put it in a DesktopWindow, because the attachments are made only when the bar
 * is first on screen. State reaches the bar by two routes: setParameter is seen at once by bound
 * controls, while a direct store into processor.params is picked up at a timer tick or when the
 * bar is built or shown. EditorTest::tick fires a chosen timer by hand, so fades and look changes
 * are counted in ticks and need no waiting.
 */
#include <gtest/gtest.h>

#include "common/Identifiers.h"
#include "editor/BarGUI.h"
#include "processor/PluginProcessor.h"
#include "support/ChainTestSupport.h"
#include "support/editor/DesktopWindow.h"
#include "support/editor/ManualTimers.h"
#include "support/editor/Snapshot.h"

#include <memory>
#include <vector>

namespace
{
using chain_test::setParameter;

// A button look has no flag for this state; it shows in the pictures, with the on state given the
// off picture.
bool looksInactive (const LAFs::ButtonLAF& look)
{
    // Image equality in JUCE compares the shared pixel data, not the pixels. Two separately loaded
    // copies of one picture would count as different, and two null images as equal.
    return look.onImage == look.offImage;
}

// The slider look does keep a flag. The overload lets the tests ask both kinds of look the same
// question.
bool looksInactive (const LAFs::SliderLAF& look)
{
    return look.inactive != 0;
}

/** Mean brightness (0..1) of an area of an image. */
float brightness (const juce::Image& image, juce::Rectangle<int> area)
{
    // Summed as double, since an area such as the veil test's 600 x 120 adds up 72000 small
    // values.
    double sum = 0.0;
    int count = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            // Outside the image getPixelAt gives transparent black, so an area reaching over the
            // edge pulls the mean down instead of failing.
            sum += image.getPixelAt (x, y).getPerceivedBrightness();
            ++count;
        }
    // An empty area gives 0 rather than a division by zero.
    return count > 0 ? (float) (sum / count) : 0.0f;
}

// GoogleTest builds a new fixture object for each test, so no parameter change carries over from
// one test to the next.
class LowerBar : public ::testing::Test
{
protected:
    // State that the bar should find on opening has to be stored in the processor before this
    // call. The caller owns the bar, which is neither visible in a window nor bound yet.
    std::unique_ptr<BarGUI> makeBar()
    {
        auto bar = std::make_unique<BarGUI> (processor);
        bar->setSize (784, 177);
        return bar;
    }

    // A member of the fixture, so it outlives the bars, which are local to the test bodies.
    PluginProcessor processor;
};

TEST_F (LowerBar, LaysOutItsSixteenControlsAtDesignSize)
{
    auto bar = makeBar();
    struct Row
    {
        // A reference, because components cannot be copied; the table is valid only as long as the
        // bar.
        juce::Component& control;
        juce::Rectangle<int> bounds;
    };
    // Bounds are x, y, width, height in the bar's own coordinates. The SLOW and FAST areas overlap
    // the lever between them: the lever covers y 83 to 125, SLOW 77 to 93 and FAST 109 to 125.
    const Row rows[] = {
        { bar->lofiButton, { 69, 24, 100, 17 } },       { bar->lofiRangeSlider, { 74, 77, 45, 70 } },
        { bar->modulationButton, { 203, 24, 100, 17 } }, { bar->modModeSlider, { 272, 83, 33, 42 } },
        { bar->slowButton, { 270, 77, 33, 16 } },        { bar->fastButton, { 270, 109, 33, 16 } },
        { bar->wowSlider, { 220, 77, 45, 70 } },         { bar->flutterSlider, { 307, 77, 45, 70 } },
        { bar->flangeButton, { 146, 75, 51, 51 } },      { bar->delayButton, { 527, 24, 100, 17 } },
        { bar->feedbackSlider, { 438, 77, 44, 70 } },    { bar->offsetSlider, { 517, 77, 44, 70 } },
        { bar->blendSlider, { 594, 77, 45, 70 } },       { bar->delayIpsSlider, { 672, 74, 114, 60 } },
        { bar->highPassSlider, { 417, 24, 60, 35 } },    { bar->lowPassSlider, { 669, 24, 60, 35 } },
    };
    for (const auto& row : rows)
    {
        EXPECT_EQ (row.control.getBounds(), row.bounds) << row.control.getName();
        EXPECT_TRUE (row.control.isVisible());
        EXPECT_EQ (row.control.getParentComponent(), bar.get());
    }
    // Catches a control that was added to the bar but not to the table above.
    EXPECT_EQ (bar->getNumChildComponents(), 16);

    // The SLOW/FAST lever is drawn small at the bottom middle of its area, the filter screws small at the top.
    EXPECT_FLOAT_EQ (bar->modModeLook.drawWidth, 14.85f);
    // 18.48 is 0.44 of the lever area's height of 42, as 14.85 is 0.45 of its width of 33.
    EXPECT_FLOAT_EQ (bar->modModeLook.drawHeight, 18.48f);
    EXPECT_FLOAT_EQ (bar->modModeLook.centreX, 0.5f);
    EXPECT_FLOAT_EQ (bar->modModeLook.centreY, 1.0f);
    EXPECT_FLOAT_EQ (bar->highPassLook.drawWidth, 17.0f);
    EXPECT_FLOAT_EQ (bar->lowPassLook.drawHeight, 17.0f);
    EXPECT_FLOAT_EQ (bar->lowPassLook.centreX, 0.5f);
    EXPECT_FLOAT_EQ (bar->wowLook.drawWidth, 0.0f) << "the knobs fill their areas";
    // The image sizes match the control bounds in the table: 45 is the wow knob's width and,
    // below, 60 the IPS selector's height.
    EXPECT_FLOAT_EQ (bar->wowLook.imageWidth, 45.0f);
    EXPECT_FLOAT_EQ (bar->delayIpsLook.imageHeight, 60.0f);

    // 33.6 truncated to a whole number. The next two are twice the control's height: 2 x 70 and 2
    // x 35.
    EXPECT_EQ (bar->modModeSlider.getMouseDragSensitivity(), 33); // 42 x 0.8
    EXPECT_EQ (bar->wowSlider.getMouseDragSensitivity(), 140);
    EXPECT_EQ (bar->highPassSlider.getMouseDragSensitivity(), 70);

    EditorTest::saveSnapshot (EditorTest::snapshot (*bar), "design-size");
}

// Runs through the sixteen combinations of four on/off states, with a new bar for each so that no
// look is left over from the combination before.
TEST_F (LowerBar, SwitchesLookInactiveAsTapeSwBypassAndTheirSectionsSay)
{
    // Lo-fi has to be on: with it off the switch would show its off frame whether dim or not, and
    // the picture check below would prove nothing.
    setParameter (processor, Identifiers::loFi, 1.0f);
    for (int tapeMode = 0; tapeMode < 2; ++tapeMode)
        for (int bypass = 0; bypass < 2; ++bypass)
            for (int modulation = 0; modulation < 2; ++modulation)
                for (int delay = 0; delay < 2; ++delay)
                {
                    const auto name = "tape" + juce::String (tapeMode) + "-bypass" + juce::String (bypass) + "-mod"
                                      + juce::String (modulation) + "-delay" + juce::String (delay);
                    SCOPED_TRACE (name);
                    // Tape SW and Bypass are written straight into the values the bar reads, so
                    // their effect on the looks is expected only after the tick below.
                    processor.params.tapeSw.store ((float) tapeMode);
                    processor.params.bypass.store ((float) bypass);
                    setParameter (processor, Identifiers::modulationActive, (float) modulation);
                    setParameter (processor, Identifiers::delayActive, (float) delay);

                    auto bar = makeBar();
                    EditorTest::DesktopWindow window (*bar); // binds the controls
                    EXPECT_EQ (bar->modulationButton.getToggleState(), modulation != 0);
                    EXPECT_EQ (bar->delayButton.getToggleState(), delay != 0);
                    EditorTest::tick (*bar, BarGUI::inactiveLookTimer);

                    // Either state alone dims the three section switches, whatever the sections
                    // themselves are set to.
                    const bool dim = tapeMode != 0 || bypass != 0;
                    // A section switched off keeps what its switch gave its inner controls: inactive unless
                    // Tape SW was on.
                    const bool modulationInner = modulation != 0 ? dim : tapeMode == 0;
                    // With Tape SW on, Bypass off and Delay off, dim is true but delayInner is
                    // false: the IPS selector still looks active beside a dimmed switch. With Tape
                    // SW off and Delay off it is inactive even when dim is false.
                    const bool delayInner = delay != 0 ? dim : tapeMode == 0;
                    EXPECT_EQ (looksInactive (bar->lofiLook), dim);
                    EXPECT_EQ (looksInactive (bar->modulationLook), dim);
                    EXPECT_EQ (looksInactive (bar->delayLook), dim);
                    EXPECT_EQ (looksInactive (bar->modModeLook), modulationInner);
                    EXPECT_EQ (looksInactive (bar->flangeLook), modulationInner);
                    EXPECT_EQ (looksInactive (bar->delayIpsLook), delayInner);

                    // What shows: the Lo-fi switch (on) shows its on frame only while not dim.
                    const auto& look = bar->lofiLook;
                    // The button is painted alone, so the picture starts at the button's own
                    // corner, the coordinates that drawArea is used in below.
                    const auto button = EditorTest::snapshot (bar->lofiButton);
                    // The expected picture is drawn from the frames and not from onImage and
                    // offImage, which are the very fields the inactive look changes.
                    const auto expected = EditorTest::composite (button.getWidth(), button.getHeight(),
                                                                 [&] (juce::Graphics& g)
                    {
                        g.drawImage (dim ? look.frames[0] : look.frames[1], look.drawArea,
                                     juce::RectanglePlacement::stretchToFit);
                    });
                    EXPECT_TRUE (EditorTest::imagesMatch (button, expected, "lofi-" + name));
                    // Keeps nine of the sixteen pictures: the eight with Tape SW on, and the one
                    // with Tape SW and Bypass off and both sections on.
                    if (tapeMode == 1 || (bypass == 0 && modulation == 1 && delay == 1))
                        EditorTest::saveSnapshot (EditorTest::snapshot (*bar), "bar-" + name);
                }
}

// No timer is ticked here, so the inner controls can only change through the section switch
// itself.
TEST_F (LowerBar, SwitchingASectionOnAndOffFollowsAtOnce)
{
    // Tape SW must be off: with it on, a section switched off leaves its inner controls looking
    // active.
    processor.params.tapeSw.store (0.0f);
    setParameter (processor, Identifiers::modulationActive, 1.0f);
    setParameter (processor, Identifiers::delayActive, 1.0f);
    auto bar = makeBar();
    EditorTest::DesktopWindow window (*bar);

    setParameter (processor, Identifiers::modulationActive, 0.0f); // automation
    EXPECT_TRUE (looksInactive (bar->modModeLook));
    EXPECT_TRUE (looksInactive (bar->flangeLook));
    setParameter (processor, Identifiers::modulationActive, 1.0f);
    EXPECT_FALSE (looksInactive (bar->modModeLook));
    EXPECT_FALSE (looksInactive (bar->flangeLook));

    EditorTest::snapshot (*bar); // the looks attach on their first paint
    // Clicks 20 px in from the left edge, at x 547 for a switch that starts at 527, and at mid
    // height.
    window.click (bar->delayButton.getBounds().getCentre().withX (bar->delayButton.getX() + 20));
    EXPECT_EQ (processor.params.delaySw.load(), 0.0f);
    // A mouse click has to give the same result as the automation above.
    EXPECT_TRUE (looksInactive (bar->delayIpsLook));
}

// Each tick moves the alpha by 0.05, so 0.4 is reached in eight ticks, and left again in eight.
TEST_F (LowerBar, VeilFadesToFortyPercentInEightTicksAndBack)
{
    auto bar = makeBar();
    EXPECT_EQ (bar->veilAlpha, 0.0f);
    const auto clear = EditorTest::snapshot (*bar);

    processor.params.tapeSw.store (1.0f);
    for (int i = 1; i <= 7; ++i)
    {
        EditorTest::tick (*bar, BarGUI::veilTimer);
        // Compared with a tolerance because repeated float additions of 0.05 drift from the exact
        // product.
        EXPECT_NEAR (bar->veilAlpha, 0.05f * (float) i, 1e-6f);
    }
    EditorTest::tick (*bar, BarGUI::veilTimer);
    // Exact on purpose: the fade has to end on 0.4 itself, not on a rounded sum close to it.
    EXPECT_EQ (bar->veilAlpha, 0.4f);
    EditorTest::tick (*bar, BarGUI::veilTimer, 10);
    EXPECT_EQ (bar->veilAlpha, 0.4f) << "stays";

    // The veil darkens the panel to 60 % inside its area, and nothing along the right and left edges.
    const auto veiled = EditorTest::snapshot (*bar);
    EditorTest::saveSnapshot (veiled, "veiled");
    const juce::Rectangle<int> inside { 100, 20, 600, 120 };
    // A black veil at alpha 0.4 leaves 0.6 of each colour channel, and perceived brightness scales
    // by the same factor.
    EXPECT_NEAR (brightness (veiled, inside) / brightness (clear, inside), 0.6f, 0.03f);
    const juce::Rectangle<int> edge { 0, 20, 30, 120 };
    EXPECT_NEAR (brightness (veiled, edge), brightness (clear, edge), 0.002f);

    processor.params.tapeSw.store (0.0f);
    // Seven of the eight steps down leave about 0.05, so the veil must still be there; the eighth
    // brings it to exactly 0.
    EditorTest::tick (*bar, BarGUI::veilTimer, 7);
    EXPECT_GT (bar->veilAlpha, 0.0f);
    EditorTest::tick (*bar, BarGUI::veilTimer);
    EXPECT_EQ (bar->veilAlpha, 0.0f);
    EXPECT_TRUE (EditorTest::imagesMatch (EditorTest::snapshot (*bar), clear, "clear-again", 0));
}

TEST_F (LowerBar, BypassAloneDrawsNoVeilAndTapeSwAtOpeningStartsVeiled)
{
    processor.params.bypass.store (1.0f);
    auto bypassed = makeBar();
    // Ten ticks are more than a whole fade needs, so a veil that had started would be visible by
    // now.
    EditorTest::tick (*bypassed, BarGUI::veilTimer, 10);
    EXPECT_EQ (bypassed->veilAlpha, 0.0f);

    processor.params.tapeSw.store (1.0f);
    // The bar is built after the store and gets no tick, so the full alpha comes from opening
    // alone.
    EXPECT_EQ (makeBar()->veilAlpha, 0.4f) << "no fade-in when the editor opens with Tape SW on";
}

TEST_F (LowerBar, OnlyTheLeftOfTheLofiSwitchAndOfTheIpsSelectorTakeClicks)
{
    // Starts away from 0, the value of the row clicked below, so that an accepted click shows as a
    // change.
    setParameter (processor, Identifiers::delayRate, 2.0f);
    auto bar = makeBar();
    EditorTest::DesktopWindow window (*bar);
    EditorTest::snapshot (*bar); // the looks attach on their first paint

    const auto lofi = bar->lofiButton.getBounds();
    // The switch starts at x 69 and is 100 wide, which puts the limit of 0.6 at x 129. The two
    // fractions used below land just to either side of it.
    auto lofiAt = [&] (float fraction) { return juce::Point<int> (lofi.getX() + (int) (fraction * (float) lofi.getWidth()), lofi.getCentreY()); };
    const auto before = processor.params.loFiSw.load();
    window.click (lofiAt (0.61f));
    EXPECT_EQ (processor.params.loFiSw.load(), before) << "right 40 % ignored";
    window.click (lofiAt (0.59f));
    EXPECT_NE (processor.params.loFiSw.load(), before);

    // The first lamp row (7.5) of the selector.
    const auto ips = bar->delayIpsSlider.getBounds();
    // A sixth of the height, 10 of 60 px, is the middle of the upper third. Across, 0.36 and 0.34
    // of 114 px give 41 and 38, on either side of the limit at 39.9.
    auto ipsAt = [&] (float fraction)
    { return juce::Point<int> (ips.getX() + (int) (fraction * (float) ips.getWidth()), ips.getY() + ips.getHeight() / 6); };
    window.click (ipsAt (0.36f));
    EXPECT_EQ (bar->delayIpsSlider.getValue(), 2.0) << "right 65 % ignored";
    window.click (ipsAt (0.34f));
    EXPECT_EQ (bar->delayIpsSlider.getValue(), 0.0);
}

TEST_F (LowerBar, SlowAndFastHitAreasSetModMode)
{
    // Starts at Fast, so the first click on SLOW has something to change.
    setParameter (processor, Identifiers::modulationMode, 0.0f);
    auto bar = makeBar();
    EditorTest::DesktopWindow window (*bar);
    ASSERT_EQ (bar->modModeSlider.getValue(), 0.0);

    // The centre, 286, 85, also lies inside the lever's bounds, so this works only while the hit
    // area is in front of the lever.
    window.click (bar->slowButton.getBounds().getCentre());
    EXPECT_EQ (bar->modModeSlider.getValue(), 1.0) << "upper area: Slow";
    // A second click would switch back to 0 if the area passed on its own toggle state.
    window.click (bar->slowButton.getBounds().getCentre());
    EXPECT_EQ (bar->modModeSlider.getValue(), 1.0) << "whatever the area's own state";
    window.click (bar->fastButton.getBounds().getCentre());
    EXPECT_EQ (bar->modModeSlider.getValue(), 0.0) << "lower area: Fast";
}

TEST_F (LowerBar, ControlsFollowTheirParametersAndSetThem)
{
    auto bar = makeBar();
    EXPECT_EQ (bar->getNumAttachments(), 0) << "not bound before it is first on screen";
    EditorTest::DesktopWindow window (*bar);
    // Four buttons and ten sliders, as in the two tables below. The SLOW and FAST areas have no
    // attachment; they work through the lever's slider.
    EXPECT_EQ (bar->getNumAttachments(), 14);

    auto& state = processor.getValueTreeState();
    const std::pair<juce::Button*, const juce::String*> buttons[] = {
        { &bar->lofiButton, &Identifiers::loFi },
        { &bar->modulationButton, &Identifiers::modulationActive },
        { &bar->flangeButton, &Identifiers::flange },
        { &bar->delayButton, &Identifiers::delayActive },
    };
    for (auto [button, id] : buttons)
    {
        auto* parameter = state.getParameter (*id);
        // Ends on 0, so that switching the button on afterwards is a real change and sends a
        // notification.
        for (const float value : { 1.0f, 0.0f })
        {
            parameter->setValueNotifyingHost (value);
            EXPECT_EQ (button->getToggleState(), value > 0.5f) << *id;
        }
        button->setToggleState (true, juce::sendNotificationSync);
        EXPECT_EQ (parameter->getValue(), 1.0f) << *id;
        EXPECT_EQ (button->getName(), *id);
    }

    const std::pair<juce::Slider*, const juce::String*> sliders[] = {
        { &bar->lofiRangeSlider, &Identifiers::loFiRange }, { &bar->modModeSlider, &Identifiers::modulationMode },
        { &bar->wowSlider, &Identifiers::wow },             { &bar->flutterSlider, &Identifiers::flutter },
        { &bar->delayIpsSlider, &Identifiers::delayRate },  { &bar->feedbackSlider, &Identifiers::delayFeedback },
        { &bar->offsetSlider, &Identifiers::delayOffset },  { &bar->blendSlider, &Identifiers::delayBlend },
        { &bar->lowPassSlider, &Identifiers::delayLowPass }, { &bar->highPassSlider, &Identifiers::delayHighPass },
    };
    for (auto [slider, id] : sliders)
    {
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (state.getParameter (*id));
        // An assertion that ends the test, because the pointer is used right after it.
        ASSERT_NE (parameter, nullptr);
        parameter->setValueNotifyingHost (1.0f);
        // The expected value comes from the parameter's own range, so the loop holds for each
        // slider whatever its units.
        EXPECT_DOUBLE_EQ (slider->getValue(), parameter->convertFrom0to1 (1.0f)) << *id;
        // The slider takes the value in real units, while getValue on the parameter returns it
        // normalised to 0..1.
        slider->setValue (parameter->convertFrom0to1 (0.0f), juce::sendNotificationSync);
        EXPECT_EQ (parameter->getValue(), 0.0f) << *id;
        EXPECT_EQ (slider->getName(), *id);
        EXPECT_EQ (slider->getSliderStyle(), juce::Slider::RotaryHorizontalVerticalDrag);
    }
}

TEST_F (LowerBar, ABarNeverOnScreenRunsNoTimersAndBindsNothing)
{
    auto spare = makeBar();
    EXPECT_FALSE (spare->isTimerRunning (BarGUI::inactiveLookTimer));
    EXPECT_FALSE (spare->isTimerRunning (BarGUI::veilTimer));
    EXPECT_EQ (spare->getNumAttachments(), 0);
    setParameter (processor, Identifiers::wow, 55.0f);
    EXPECT_NE (spare->wowSlider.getValue(), 55.0) << "automation passes it by";

    // In a collapsed lower bar: bound once it is first shown, timers only while shown.
    juce::Component container;
    container.setSize (784, 300);
    // Unlike addAndMakeVisible, addChildComponent leaves the visible flag alone, so the bar is in
    // a window on screen but still hidden.
    container.addChildComponent (*spare);
    EditorTest::DesktopWindow window (container);
    EXPECT_FALSE (spare->isTimerRunning (BarGUI::veilTimer));
    EXPECT_EQ (spare->getNumAttachments(), 0);

    spare->setVisible (true);
    EXPECT_EQ (spare->getNumAttachments(), 14);
    // Binding fetches the current value, which makes up for the automation missed earlier.
    EXPECT_EQ (spare->wowSlider.getValue(), 55.0);
    EXPECT_EQ (spare->getTimerInterval (BarGUI::inactiveLookTimer), 200);
    // At 25 ms a tick the eight steps of the veil take 200 ms.
    EXPECT_EQ (spare->getTimerInterval (BarGUI::veilTimer), 25);

    // Hidden with Tape SW switched on meanwhile: shown again, it is veiled at once.
    spare->setVisible (false);
    EXPECT_FALSE (spare->isTimerRunning (BarGUI::inactiveLookTimer));
    processor.params.tapeSw.store (1.0f);
    spare->setVisible (true);
    // No tick has been fired since the store, so the veil and the inactive looks must be brought
    // up to date by the showing itself.
    EXPECT_EQ (spare->veilAlpha, 0.4f);
    EXPECT_TRUE (looksInactive (spare->lofiLook));
    // Still 14: showing the bar a second time must not bind the controls twice.
    EXPECT_EQ (spare->getNumAttachments(), 14);
    // The container does not own its children; the unique_ptr destroys the bar.
    container.removeChildComponent (spare.get());
}
} // namespace

namespace
{
// An opaque component promises JUCE to fill its whole area, so the strip under the panel has to be
// painted too. The panel covers rows 0 to 176; rows 177 and 184 are the first and last of the
// strip.
TEST (LowerBarSize, IsOpaqueAndBlackBelowThePanelWhenForcedTallerThanItsAspect)
{
    PluginProcessor processor;
    BarGUI bar (processor);
    EXPECT_TRUE (bar.isOpaque());
    bar.setSize (784, 185);
    const auto shot = EditorTest::snapshot (bar);
    for (int y : { 177, 184 })
        for (int x : { 0, 400, 783 })
            EXPECT_EQ (EditorTest::pixelAt (shot, x, y), juce::Colours::black) << x << ", " << y;
}
} // namespace

namespace
{
TEST (LowerBarLooks, AColourBlindReloadWhileDimIsUndoneByTheNextInactiveTick)
{
    PluginProcessor processor;
    // Stored before the bar is built, so the look is inactive from the start without a tick.
    processor.params.tapeSw.store (1.0f);
    BarGUI bar (processor);
    bar.setSize (784, 177);
    ASSERT_TRUE (looksInactive (bar.lofiLook));

    // The editor swaps the switch pictures when the colour-blind option changes: the look is active again.
    bar.lofiLook.colourBlindVariant = 1;
    // Reloading gives the on and off states separate pictures again, which ends the inactive look
    // although Tape SW is still on.
    bar.lofiLook.loadImages (3);
    ASSERT_FALSE (looksInactive (bar.lofiLook));

    EditorTest::tick (bar, BarGUI::inactiveLookTimer);
    EXPECT_TRUE (looksInactive (bar.lofiLook));
    // The picture shown must come from the newly loaded frames, not from those held before the
    // reload.
    EXPECT_TRUE (bar.lofiLook.offImage == bar.lofiLook.frames[0]);
}
} // namespace
