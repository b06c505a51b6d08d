#include <gtest/gtest.h>

#include "common/Identifiers.h"
#include "editor/BandGUI.h"
#include "platform/HostLayer.h"
#include "processor/PluginProcessor.h"
#include "support/TemporaryDocumentsFolder.h"
#include "support/editor/DesktopWindow.h"
#include "support/editor/EmbeddedTypeface.h"
#include "support/editor/MessageQueue.h"
#include "support/editor/Snapshot.h"

namespace
{
struct PanelFixture
{
    TemporaryDocumentsFolder documents; // a preset library of its own
    HostLayer host;
    PluginProcessor& processor = dynamic_cast<PluginProcessor&> (host.getProcessor());
    BandGUI panel { processor, "Band 3", Identifiers::bandSettings };
};
} // namespace

TEST (BandGUI, SideChainRule)
{
    // On the knobs' default range of 0 to 10 every value the rule sets is clamped: any change of the low-pass
    // knob ends with the high-pass at 0 and the low-pass at 10.
    {
        PanelFixture f;
        f.panel.lowPassSlider.setValue (5.0, juce::sendNotificationSync);
        EXPECT_EQ (f.panel.highPassSlider.getValue(), 0.0);
        EditorTest::dispatchPendingMessages();
        EXPECT_EQ (f.panel.highPassSlider.getValue(), 0.0);
        EXPECT_EQ (f.panel.lowPassSlider.getValue(), 10.0);
    }
    // A change of the high-pass knob sets the low-pass to 10 at once; the low-pass knob's own notification,
    // later, sets the high-pass back to 0.
    {
        PanelFixture f;
        f.panel.highPassSlider.setValue (7.0, juce::sendNotificationSync);
        EXPECT_EQ (f.panel.lowPassSlider.getValue(), 10.0);
        EXPECT_EQ (f.panel.highPassSlider.getValue(), 7.0);
        EditorTest::dispatchPendingMessages();
        EXPECT_EQ (f.panel.highPassSlider.getValue(), 0.0);
        EXPECT_EQ (f.panel.lowPassSlider.getValue(), 10.0);
    }
    // The rule on knobs with a real frequency range: at least 50 Hz apart, low-pass at least 60 Hz.
    {
        PanelFixture f;
        f.panel.lowPassSlider.setRange (0.0, 20000.0);
        f.panel.highPassSlider.setRange (0.0, 20000.0);
        f.panel.lowPassSlider.setValue (5000.0, juce::dontSendNotification);
        f.panel.highPassSlider.setValue (4980.0, juce::sendNotificationSync);
        EXPECT_EQ (f.panel.lowPassSlider.getValue(), 5030.0);
        f.panel.lowPassSlider.setValue (40.0, juce::sendNotificationSync);
        EXPECT_EQ (f.panel.highPassSlider.getValue(), 0.0);
        EditorTest::dispatchPendingMessages();
        EXPECT_EQ (f.panel.lowPassSlider.getValue(), 60.0);
        f.panel.highPassSlider.setValue (19990.0, juce::sendNotificationSync);
        EditorTest::dispatchPendingMessages();
        EXPECT_EQ (f.panel.highPassSlider.getValue(), 19950.0);
        EXPECT_EQ (f.panel.lowPassSlider.getValue(), 20000.0);
    }
}

TEST (BandGUI, ControlsAreNamedAndUnbound)
{
    PanelFixture f;
    juce::StringArray names;
    for (auto* child : f.panel.getChildren())
        names.add (child->getName());
    const juce::StringArray expected { "actv_btn",       "freq_sldr",    "q_sldr",        "gain_sldr", "sclpfreq_sldr",
                                       "schpfreq_sldr",  "solo_btn",     "dynmode_btn",   "threshold_sldr",
                                       "pattack_sldr",   "prelease_sldr", "ratio_sldr",   "knee_sldr" };
    EXPECT_EQ (names, expected);
    auto sorted = [] (juce::StringArray a) { a.sort (false); return a; };
    EXPECT_EQ (sorted (names), sorted (Identifiers::bandControlNames));

    // Moving every knob changes nothing in the processor's band values.
    float before[ParameterValueBlock::numDynamicBandValues];
    for (int i = 0; i < ParameterValueBlock::numDynamicBandValues; ++i)
        before[i] = f.processor.params.DynamicBandValues[i].load();
    f.panel.gainSlider.setValue (7.0, juce::sendNotificationSync);
    f.panel.activeButton.setToggleState (true, juce::sendNotification);
    for (int i = 0; i < ParameterValueBlock::numDynamicBandValues; ++i)
        EXPECT_EQ (f.processor.params.DynamicBandValues[i].load(), before[i]);
    EXPECT_EQ (f.panel.gainSlider.getMaximum(), 10.0);
}

TEST (BandGUI, LayoutFollowsTheLogicalHeight)
{
    PanelFixture f;
    f.processor.editorHeight = 787.0f;
    f.panel.setSize (784, 787);
    EXPECT_EQ (f.panel.frequencySlider.getBounds(), juce::Rectangle<int> (15, 325, 58, 80));
    EXPECT_EQ (f.panel.activeButton.getBounds(), juce::Rectangle<int> (384, 275, 32, 32));
    EXPECT_EQ (f.panel.lowPassSlider.getBounds(), juce::Rectangle<int> (719, 325, 58, 80));
    EXPECT_EQ (f.panel.frequencySlider.getMouseDragSensitivity(), 104);

    // A smaller logical height (the FX panel collapsed) moves every control down in proportion.
    f.processor.editorHeight = 457.0f;
    f.panel.resized();
    EXPECT_EQ (f.panel.frequencySlider.getY(), (int) (650.0f * 0.5f * 787.0f / 457.0f));
}

TEST (BandGUI, HiddenPanelsRunNoTimers)
{
    PanelFixture f;
    EXPECT_FALSE (f.panel.isTimerRunning (BandGUI::repaintTimer));
    EXPECT_FALSE (f.panel.isTimerRunning (BandGUI::idleTimer));

    // The owner makes the selected panel visible without giving it a parent: still nothing runs.
    f.panel.setVisible (true);
    EXPECT_FALSE (f.panel.isTimerRunning (BandGUI::repaintTimer));

    juce::Component parent;
    parent.setSize (400, 300);
    parent.addAndMakeVisible (f.panel);
    EXPECT_FALSE (f.panel.isTimerRunning (BandGUI::repaintTimer)) << "in no window";
    EditorTest::DesktopWindow window (parent);
    EXPECT_TRUE (f.panel.isTimerRunning (BandGUI::repaintTimer));
    EXPECT_EQ (f.panel.getTimerInterval (BandGUI::repaintTimer), 5);
    EXPECT_EQ (f.panel.getTimerInterval (BandGUI::idleTimer), 500);
    f.panel.setVisible (false);
    EXPECT_FALSE (f.panel.isTimerRunning (BandGUI::repaintTimer));
    EXPECT_FALSE (f.panel.isTimerRunning (BandGUI::idleTimer));
}

TEST (BandGUI, Snapshot)
{
    EditorTest::ScopedEmbeddedTypeface typeface;
    PanelFixture f;
    f.processor.editorHeight = 787.0f;
    f.panel.setSize (784, 787);
    const auto picture = EditorTest::snapshot (f.panel);
    EditorTest::saveSnapshot (picture, "band3");
    // The captions sit above their knobs: white text in the strip above the frequency knob.
    int white = 0;
    const auto knob = f.panel.frequencySlider.getBounds();
    for (int y = knob.getY() - 20; y < knob.getY(); ++y)
        for (int x = knob.getX(); x < knob.getRight(); ++x)
            white += EditorTest::pixelAt (picture, x, y).getBrightness() > 0.8f ? 1 : 0;
    EXPECT_GT (white, 10);
}
