/*
 * Drives the plug-in's editor panel headlessly through a real processor taken from a VST3 host
 * layer, and checks layout, painting and the Ctrl+Alt gesture. Layout tests set the two expand
 * toggles, resize the panel and read back bounds, while paint tests compare regions of a snapshot
 * with reference images. The gesture tests write fake keyboard, hover and focus state into the
 * fixture's desktop object, then tick the panel's timer by hand, so a state change has no effect
 * until a tick reads it. Enabled state lives in the processor as well as on the slider, so it can
 * still be checked once an editor is gone.
 */
#include <gtest/gtest.h>

#include "common/Identifiers.h"
#include "editor/PluginEditor.h"
#include "editor/PluginGUI.h"
#include "editor/widgets/EmbeddedImages.h"
#include "platform/HostLayer.h"
#include "processor/PluginProcessor.h"
#include "support/editor/ManualTimers.h"
#include "support/editor/ScopedDesktopQueries.h"
#include "support/editor/Snapshot.h"

namespace
{
class PluginGUITest : public ::testing::Test
{
protected:
    EditorTest::ScopedDesktopQueries desktop;
    HostLayer host { juce::AudioProcessor::wrapperType_VST3 };
    // Bound to the processor that host owns, so it must stay declared after host: members
    // initialise in declaration order. A processor of another type would make the reference cast
    // throw std::bad_cast.
    PluginProcessor& processor = dynamic_cast<PluginProcessor&> (host.getProcessor());

    // Toggles are set silently and before the bounds, so the resize is what lays the panel out,
    // with both states already final. JUCE skips resized() when the size is unchanged, so a caller
    // that flips a toggle must also end up with a different size.
    static void layOut (PluginGUI& gui, bool fx, bool lowerBar, float scale)
    {
        gui.expandFxButton.setToggleState (fx, juce::dontSendNotification);
        gui.expandLowerBarButton.setToggleState (lowerBar, juce::dontSendNotification);
        const auto H = PluginGUI::logicalHeightFor (fx, lowerBar);
        gui.setBounds (0, 0, (int) (784.0f * scale), (int) (H * scale));
    }
};

struct LayoutCase
{
    bool fx, lowerBar;
    float H;
    // Expected bounds at scale 1, where design units equal pixels. lowerBarArea stays empty when
    // the bar is closed and is not compared then.
    juce::Rectangle<int> main, lowerBarArea, expandFx, expandLowerBar, hiss;
};

TEST_F (PluginGUITest, LayoutOfTheFourPanelStatesAtTheDesignSizeAndOneAndAHalfTimesIt)
{
    // Opening the FX panel adds 330 to the height and to every y below it: 300 becomes 630, and
    // the main page moves from 26 to 356. Opening the lower bar adds 157 at the bottom: its 177
    // rows start at 280 and end at 457.
    const LayoutCase cases[] = {
        { false, true, 457.0f, { 0, 26, 784, 255 }, { 0, 280, 784, 177 }, { 388, 29, 19, 15 }, { 388, 439, 19, 15 },
          { 606, 258, 46, 35 } },
        { true, true, 787.0f, { 0, 356, 784, 255 }, { 0, 610, 784, 177 }, { 388, 359, 19, 15 },
          { 388, 769, 19, 15 }, { 606, 588, 46, 35 } },
        { false, false, 300.0f, { 0, 26, 784, 255 }, {}, { 388, 29, 19, 15 }, { 388, 282, 19, 15 },
          { 606, 258, 46, 35 } },
        { true, false, 630.0f, { 0, 356, 784, 255 }, {}, { 388, 359, 19, 15 }, { 388, 612, 19, 15 },
          { 606, 588, 46, 35 } },
    };

    // One panel goes through all the cases, so a state left over from the previous case would show
    // up as wrong bounds.
    PluginGUI gui (processor);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String ("fx ") + (c.fx ? "on" : "off") + ", lower bar " + (c.lowerBar ? "on" : "off"));
        layOut (gui, c.fx, c.lowerBar, 1.0f);
        EXPECT_EQ (processor.editorHeight, c.H);
        if (c.fx)
            EXPECT_EQ (gui.getFxPageArea(), juce::Rectangle<int> (0, 25, 784, 330));
        EXPECT_EQ (gui.getMainPageArea(), c.main);
        if (c.lowerBar)
            EXPECT_EQ (gui.getLowerBarArea(), c.lowerBarArea);
        EXPECT_EQ (gui.expandFxButton.getBounds(), c.expandFx);
        EXPECT_EQ (gui.expandLowerBarButton.getBounds(), c.expandLowerBar);
        EXPECT_EQ (gui.hissSlider.getBounds(), c.hiss);

        // At 1.5 times every design rectangle scales with the window (each side truncated).
        layOut (gui, c.fx, c.lowerBar, 1.5f);
        // The stored height is the design height and must not follow the window's scale.
        EXPECT_EQ (processor.editorHeight, c.H);
        const auto W = (float) gui.getWidth(), h = (float) gui.getHeight();
        // Uses the real window size rather than 1.5, because the height was truncated too. With FX
        // off and the bar open the window is 685 high (457 * 1.5 = 685.5), so the Hiss knob's y is
        // 258 * 685 / 457 = 386, not 387.
        const auto scaled = [&] (float x, float y, float w, float ht)
        { return juce::Rectangle<int> ((int) (x * W / 784.0f), (int) (y * h / c.H), (int) (w * W / 784.0f),
                                       (int) (ht * h / c.H)); };
        const float fxOffset = c.fx ? 330.0f : 0.0f;
        EXPECT_EQ (gui.getMainPageArea(), scaled (0, fxOffset + 26, 784, 255));
        EXPECT_EQ (gui.hissSlider.getBounds(), scaled (606.25f, fxOffset + 258, 46.5f, 35));
        // The toggle's x is a fraction of the width: 784 * 0.495 gives the 388 of the table, 1176
        // * 0.495 gives 582.
        EXPECT_EQ (gui.expandFxButton.getX(), (int) (1176.0f * 0.495f));
    }
}

TEST_F (PluginGUITest, HeaderStripPagesAndBottomTrimArePaintedWhereTheyBelong)
{
    PluginGUI gui (processor);
    gui.hissSlider.setValue (0.0, juce::sendNotificationSync);
    layOut (gui, true, false, 1.0f);
    const auto picture = EditorTest::snapshot (gui);

    // Stretches the resource over the area's width and height; the area's position is ignored.
    const auto drawn = [] (const char* resource, juce::Rectangle<int> area)
    {
        return EditorTest::composite (area.getWidth(), area.getHeight(), [&] (juce::Graphics& g)
        {
            g.drawImage (EmbeddedImages::load (resource), juce::Rectangle<float> (0.0f, 0.0f, (float) area.getWidth(),
                                                                                  (float) area.getHeight()),
                         juce::RectanglePlacement::stretchToFit);
        });
    };
    // A clipped image still refers to the full picture's pixels, so it is copied, then brought to
    // ARGB for the comparison.
    const auto region = [&] (juce::Rectangle<int> area)
    {
        return picture.getClippedImage (area).createCopy().convertedToFormat (juce::Image::ARGB);
    };

    EXPECT_TRUE (EditorTest::imagesMatch (region ({ 0, 0, 784, 25 }), drawn ("header_strip_png", { 0, 0, 784, 25 }),
                                          "header", 2, 0));
    // Each page paints its own area; left of the toggles and the Hiss knob, nothing lies over them.
    const auto page = [] (juce::Component& p, int width)
    { return EditorTest::snapshot (p).getClippedImage ({ 0, 0, width, p.getHeight() }).createCopy(); };
    EXPECT_TRUE (EditorTest::imagesMatch (region ({ 0, 25, 380, 330 }), page (gui.fxPage, 380), "fx-page", 2, 0));
    EXPECT_TRUE (EditorTest::imagesMatch (region ({ 0, 356, 380, 255 }), page (gui.mainPage, 380), "main-page", 2, 0));
    // With the bar closed the trim takes rows 610 to 629. The main page ends on row 610 as well,
    // so the trim is compared from its second row, 19 rows high.
    EXPECT_FALSE (gui.lowerBar.isVisible());
    // The trim, below the main page's last row and left of the lower bar's toggle that sits on it.
    EXPECT_TRUE (EditorTest::imagesMatch (region ({ 0, 611, 380, 19 }),
                                          drawn ("bottom_trim_png", { 0, 610, 784, 20 }).getClippedImage ({ 0, 1, 380, 19 }).createCopy(),
                                          "bottom-trim", 2, 0));
    EditorTest::saveSnapshot (picture, "630");
}

TEST_F (PluginGUITest, HissLabelShowsOnlyAboveZero)
{
    PluginGUI gui (processor);
    layOut (gui, false, false, 1.0f);
    // Whole pixels covering the label, whose own height is 6.5.
    const juce::Rectangle<int> label { 622, 251, 15, 7 };

    gui.hissSlider.setValue (0.0, juce::sendNotificationSync);
    // Taken at zero as the reference without a label; the copy keeps it apart from later
    // snapshots.
    const auto off = EditorTest::snapshot (gui).getClippedImage (label).createCopy();
    gui.hissSlider.setValue (gui.hissSlider.getMaximum(), juce::sendNotificationSync);
    EXPECT_EQ (gui.hissLabelArea, juce::Rectangle<float> (622.0f, 251.0f, 15.0f, 6.5f));
    const auto on = EditorTest::snapshot (gui).getClippedImage (label).createCopy();
    EXPECT_FALSE (EditorTest::compareImages (on, off, 8).differingPixels == 0) << "the label appears";
    EditorTest::saveSnapshot (on, "label-on");
}

TEST_F (PluginGUITest, ThirtyIpsLampFollowsTheIpsSwitchFromTheStart)
{
    PluginGUI gui (processor);
    juce::Slider ips;
    ips.setRange (0.0, 1.0, 1.0);
    // Set silently before connecting, so a lit lamp right after connectIpsSwitch must come from
    // that call and not from a value change.
    ips.setValue (0.0, juce::dontSendNotification);
    juce::ToggleButton lamp;

    gui.connectIpsSwitch (ips, lamp);
    EXPECT_TRUE (lamp.getToggleState()) << "IPS at 0: lamp on at once";
    ips.setValue (1.0, juce::sendNotificationSync);
    EXPECT_FALSE (lamp.getToggleState());
    ips.setValue (0.0, juce::sendNotificationSync);
    EXPECT_TRUE (lamp.getToggleState());
}

struct GestureStep
{
    const char* what;
    juce::ModifierKeys keys;
    bool hovered;
    // Expected for both the processor's control and the slider after one tick.
    bool enabledAfter;
};

TEST_F (PluginGUITest, CtrlAltOverTheHissKnobNeutralisesItUntilBothKeysAreUp)
{
    const auto ctrl = juce::ModifierKeys::ctrlModifier;
    const auto alt = juce::ModifierKeys::altModifier;
    // The order matters, since each step starts from the state the last one left. Both keys over
    // the knob switch it off; after that neither moving away nor releasing one key brings it back,
    // only having both up.
    const GestureStep steps[] = {
        { "Ctrl alone over the knob", ctrl, true, true },
        { "Alt alone over the knob", alt, true, true },
        { "Ctrl+Alt over a gap", ctrl | alt, false, true },
        { "Ctrl+Alt onto the knob", ctrl | alt, true, false },
        { "Ctrl+Alt, moved away", ctrl | alt, false, false },
        { "Alt released, Ctrl still held", ctrl, false, false },
        { "both released", {}, false, true },
    };

    PluginGUI gui (processor);
    const auto& id = Identifiers::hiss;
    gui.setVisible (true);
    EXPECT_EQ (gui.getTimerInterval (PluginGUI::ctrlAltTimer), 20);

    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.what);
        desktop.modifiers = step.keys;
        desktop.hovered.clear();
        if (step.hovered)
            desktop.hovered.insert (&gui.hissSlider);
        EditorTest::tick (gui, PluginGUI::ctrlAltTimer);
        EXPECT_EQ (processor.isControlEnabled (id), step.enabledAfter);
        EXPECT_EQ (gui.hissSlider.isEnabled(), step.enabledAfter);
        // JUCE keeps a component's alpha in 8 bits, so 0.5 does not read back exactly.
        EXPECT_NEAR (gui.hissSlider.getAlpha(), step.enabledAfter ? 1.0f : 0.5f, 0.01f);
    }
}

TEST_F (PluginGUITest, NeutralisedControlIsGivenBackWhenTheKeysGoUpElsewhereTheControlsHideOrTheEditorCloses)
{
    const auto ctrlAlt = juce::ModifierKeys (juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::altModifier);
    const auto& id = Identifiers::hiss;

    // Leaves the keys held and the pointer off the knob, so what follows tests the release alone.
    // Both key sources are set because an earlier block may have cleared one. A failed ASSERT here
    // leaves the lambda, not the test.
    const auto neutralise = [&] (PluginGUI& gui)
    {
        desktop.modifiers = ctrlAlt;
        desktop.realtimeModifiers = ctrlAlt;
        desktop.hovered = { &gui.hissSlider };
        EditorTest::tick (gui, PluginGUI::ctrlAltTimer);
        ASSERT_FALSE (processor.isControlEnabled (id));
        desktop.hovered.clear();
    };

    {
        SCOPED_TRACE ("keys released while another window has the focus");
        PluginGUI gui (processor);
        gui.setVisible (true);
        neutralise (gui);
        desktop.focused = false;
        EditorTest::tick (gui, PluginGUI::ctrlAltTimer);
        EXPECT_FALSE (processor.isControlEnabled (id)) << "the keys are still down";
        desktop.realtimeModifiers = {}; // no JUCE window saw the release: the last event still says Ctrl+Alt
        EditorTest::tick (gui, PluginGUI::ctrlAltTimer);
        EXPECT_TRUE (processor.isControlEnabled (id));
        EXPECT_TRUE (gui.hissSlider.isEnabled());
        // The desktop state is shared by the blocks below, so focus is put back.
        desktop.focused = true;
    }
    {
        SCOPED_TRACE ("controls hidden");
        PluginGUI gui (processor);
        gui.setVisible (true);
        neutralise (gui);
        // No tick follows: hiding itself must give the control back, as the timer stops with it.
        gui.setVisible (false);
        EXPECT_TRUE (processor.isControlEnabled (id));
        EXPECT_FALSE (gui.isTimerRunning (PluginGUI::ctrlAltTimer)) << "hidden: no timer";
        EXPECT_EQ (gui.hissSlider.getAlpha(), 1.0f);
    }
    {
        SCOPED_TRACE ("editor closed with the keys still held");
        {
            PluginEditor editor (processor);
            neutralise (editor.pageContainer);
        }
        // The slider is gone with its editor, but the processor lives on; a control left disabled
        // there would outlast the window that disabled it.
        EXPECT_TRUE (processor.isControlEnabled (id));
    }
}
} // namespace
