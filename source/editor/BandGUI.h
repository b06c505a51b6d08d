#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "editor/widgets/ButtonLAF.h"
#include "editor/widgets/MSlider.h"
#include "editor/widgets/MToggleButton.h"
#include "editor/widgets/ShowingWatcher.h"
#include "editor/widgets/SliderLAF.h"

#include <vector>

class PluginProcessor;

/** Panel of one dynamic EQ band: on/off, frequency, Q and gain, the dynamics knobs (threshold, attack,
    release, ratio, knee), the dynamic-mode switch, the side-chain low-pass and high-pass knobs and Listen,
    each captioned, under a framed title.

    The panel is bound to nothing: its controls keep JUCE's default slider range and reach neither the
    processor nor the engine. The only rule between them keeps the side-chain low-pass at least 50 above the
    high-pass. Its timers (a 500 ms one without work and the 5 ms repaint of its marker area) run only while
    the panel is on screen. Message thread only.
*/
class BandGUI : public juce::AudioProcessorEditor,
                public juce::Button::Listener,
                public juce::Slider::Listener,
                public juce::MultiTimer
{
public:
    /** The identifiers of the band's settings are accepted for the owner's sake and not used. */
    BandGUI (PluginProcessor& processor, juce::String title, juce::StringArray bandIdentifiers);
    ~BandGUI() override;

    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override {}
    void resized() override;
    void mouseDown (const juce::MouseEvent&) override {}
    void mouseUp (const juce::MouseEvent&) override {}
    void buttonClicked (juce::Button*) override {}
    void sliderValueChanged (juce::Slider*) override;
    void timerCallback (int timerID) override;

    enum Timers
    {
        idleTimer = 0,
        repaintTimer = 8
    };

    juce::String title;
    PluginProcessor* pluginProcessor;
    juce::Rectangle<int> repaintArea;

    LAFs::ButtonLAF activeLook { 17, 0, false };
    MToggleButton activeButton { "actv_btn" };
    LAFs::SliderLAF frequencyLook { 1, 0 };
    MSlider frequencySlider { "freq_sldr" };
    LAFs::SliderLAF qLook { 1, 0 };
    MSlider qSlider { "q_sldr" };
    LAFs::SliderLAF gainLook { 1, 0 };
    MSlider gainSlider { "gain_sldr" };
    LAFs::SliderLAF lowPassLook { 1, 0 };
    MSlider lowPassSlider { "sclpfreq_sldr" };
    LAFs::SliderLAF highPassLook { 1, 0 };
    MSlider highPassSlider { "schpfreq_sldr" };
    LAFs::ButtonLAF listenLook { 17, 0, false };
    juce::ToggleButton listenButton;
    LAFs::SliderLAF thresholdLook { 1, 0 };
    MSlider thresholdSlider { "threshold_sldr" };
    LAFs::SliderLAF attackLook { 1, 0 };
    MSlider attackSlider { "pattack_sldr" };
    LAFs::SliderLAF releaseLook { 1, 0 };
    MSlider releaseSlider { "prelease_sldr" };
    LAFs::SliderLAF ratioLook { 1, 0 };
    MSlider ratioSlider { "ratio_sldr" };
    LAFs::SliderLAF kneeLook { 1, 0 };
    MSlider kneeSlider { "knee_sldr" };
    LAFs::ButtonLAF dynamicModeLook { 18, 0, false };
    MToggleButton dynamicModeButton { "dynmode_btn" };

private:
    struct Placement
    {
        juce::Component* control;
        juce::LookAndFeel* look;
        const char* caption; // null: no caption
        float x, y, w, h;    // in twice the design units
    };
    /** The thirteen controls with their looks, captions and places, in caption order. */
    std::vector<Placement> placements();

    void setUpKnob (MSlider&, LAFs::SliderLAF&);
    void setUpButton (juce::Button&, LAFs::ButtonLAF&);
    void updateTimers();
    float logicalHeight() const;

    ShowingWatcher showingWatcher { *this, [this] (bool) { updateTimers(); } };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BandGUI)
};
