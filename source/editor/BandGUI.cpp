/*
 * Lays out and draws the controls of one band from a single table. placements() pairs each control
 * with its look, caption and place; resized() turns that into pixel bounds, and paint() puts the
 * captions above the bounds that resized() left. sliderValueChanged() keeps the two side-chain
 * filter knobs apart, and the showing watcher starts and stops the timers through updateTimers().
 */
#include "editor/BandGUI.h"

#include "processor/PluginProcessor.h"

BandGUI::BandGUI (PluginProcessor& p, juce::String panelTitle, juce::StringArray)
    : juce::AudioProcessorEditor (p), title (std::move (panelTitle)), pluginProcessor (&p)
{
    listenButton.setName ("solo_btn");

    setUpButton (activeButton, activeLook);
    setUpKnob (frequencySlider, frequencyLook);
    setUpKnob (qSlider, qLook);
    setUpKnob (gainSlider, gainLook);
    setUpKnob (lowPassSlider, lowPassLook);
    setUpKnob (highPassSlider, highPassLook);
    setUpButton (listenButton, listenLook);
    setUpButton (dynamicModeButton, dynamicModeLook);
    setUpKnob (thresholdSlider, thresholdLook);
    setUpKnob (attackSlider, attackLook);
    setUpKnob (releaseSlider, releaseLook);
    setUpKnob (ratioSlider, ratioLook);
    setUpKnob (kneeSlider, kneeLook);

    addMouseListener (this, true);
    updateTimers();
    repaint (repaintArea);
}

BandGUI::~BandGUI()
{
    stopTimer (idleTimer);
    stopTimer (repaintTimer);
    removeMouseListener (this);
}

void BandGUI::setUpKnob (MSlider& knob, LAFs::SliderLAF& look)
{
    knob.hitMode = 2;
    knob.knobCentreX = 1.0f;
    knob.knobCentreY = 0.816f;
    knob.knobRadius = 1.0f;
    knob.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    // The knob keeps only a pointer to the look. The class declares each look ahead of its
    // control, so the control is destroyed first; keep that order when adding a pair.
    knob.setLookAndFeel (&look);
    knob.addListener (this);
    addAndMakeVisible (knob);
}

void BandGUI::setUpButton (juce::Button& button, LAFs::ButtonLAF& look)
{
    button.setClickingTogglesState (true);
    button.setLookAndFeel (&look);
    addAndMakeVisible (button);
    button.addListener (this);
}

void BandGUI::updateTimers()
{
    if (showingWatcher.isShowing())
    {
        // startTimer on a running timer would begin its interval again, so a repeated call while
        // the panel shows leaves the timer alone.
        if (! isTimerRunning (idleTimer))
            startTimer (idleTimer, 500);
        if (! isTimerRunning (repaintTimer))
            startTimer (repaintTimer, 5);
    }
    else
    {
        stopTimer (idleTimer);
        stopTimer (repaintTimer);
    }
}

float BandGUI::logicalHeight() const
{
    const auto height = pluginProcessor->editorHeight;
    // The result is used as a divisor in resized() and paint(), so a height of zero or less is
    // replaced by 1.
    return height > 0.0f ? height : 1.0f;
}

std::vector<BandGUI::Placement> BandGUI::placements()
{
    // Places are halved on the way to pixels: on a panel 784 wide, the frequency knob's x of 30
    // lands on 15 and its width of 116 becomes 58.
    return {
        { &activeButton, &activeLook, "ON/OFF", 768, 550, 64, 64 },
        { &frequencySlider, &frequencyLook, "Frequency", 30, 650, 116, 160 },
        { &qSlider, &qLook, "Q", 160, 650, 116, 160 },
        { &gainSlider, &gainLook, "Gain", 290, 650, 116, 160 },
        { &lowPassSlider, &lowPassLook, "SC LPF", 1438, 650, 116, 160 },
        { &highPassSlider, &highPassLook, "SC HPF", 1250, 650, 116, 160 },
        { &listenButton, &listenLook, "Listen", 1370, 630, 64, 64 },
        { &thresholdSlider, &thresholdLook, "Threshold", 450, 650, 116, 160 },
        { &attackSlider, &attackLook, "Attack", 710, 650, 116, 160 },
        { &releaseSlider, &releaseLook, "Release", 840, 650, 116, 160 },
        { &ratioSlider, &ratioLook, "Ratio", 970, 650, 116, 160 },
        { &kneeSlider, &kneeLook, "Knee", 1100, 650, 116, 160 },
        { &dynamicModeButton, &dynamicModeLook, nullptr, 595, 650, 70, 72 },
    };
}

void BandGUI::resized()
{
    const float sx = 0.5f * (float) getWidth() / 784.0f;
    const float sy = 0.5f * (float) getHeight() / logicalHeight();

    for (const auto& place : placements())
    {
        auto& control = *place.control;
        control.setBounds ((int) (place.x * sx), (int) (place.y * sy), (int) (place.w * sx), (int) (place.h * sy));
        const auto w = (float) control.getWidth();
        const auto h = (float) control.getHeight();

        // The type of the look decides how the control is treated. The cast to Slider below is
        // unchecked, so a row with a SliderLAF must name a slider.
        if (auto* knobLook = dynamic_cast<LAFs::SliderLAF*> (place.look))
        {
            knobLook->setImageGeometry (w, h, 0.0f, 0.0f, 0.0f, 0.0f);
            // Knobs of image set 1 drag over 1.3 times their height.
            static_cast<juce::Slider&> (control).setMouseDragSensitivity (juce::jmax (1, (int) (h * 1.3f)));
        }
        else if (auto* buttonLook = dynamic_cast<LAFs::ButtonLAF*> (place.look))
        {
            buttonLook->setImageGeometry (w, h, 0.0f, 0.0f, 0.0f, 0.0f);
        }
    }
}

void BandGUI::paint (juce::Graphics& g)
{
    const auto width = (float) getWidth();
    const auto height = (float) getHeight();

    g.setFont (juce::Font ((float) frequencySlider.getHeight() * 0.2f, juce::Font::plain));
    g.setColour (juce::Colour (0xffffffff));
    // The title box spans the middle third of the width: on a panel 900 wide it runs from 300 to
    // 600.
    const juce::Rectangle<int> titleBox ((int) (width * 0.5f - width / 6.0f), (int) (height * 0.3f),
                                         (int) (width / 3.0f), (int) (height * 0.04f));
    g.drawRect (titleBox.toFloat(), 1.0f);
    g.drawFittedText (title, titleBox, juce::Justification::centred, 1);

    for (const auto& place : placements())
    {
        if (place.caption == nullptr)
            continue;
        const auto bounds = place.control->getBounds().toFloat();
        g.setFont (juce::Font (bounds.getWidth() * 0.3f, juce::Font::plain));
        // The caption box reaches a fifth of the control's width past either side, hence 1.4
        // widths, and its lower edge meets the control's top.
        g.drawFittedText (place.caption,
                          { (int) (bounds.getX() - bounds.getWidth() * 0.2f), (int) (bounds.getY() - bounds.getHeight() * 0.25f),
                            (int) (bounds.getWidth() * 1.4f), (int) (bounds.getHeight() * 0.25f) },
                          juce::Justification::centred, 1);
    }

    const auto l = logicalHeight();
    // Worked out again at each paint, so it follows the panel's size. Until the first paint it is
    // empty and the repaint timer has nothing to redraw.
    repaintArea = { (int) (width * 440.0f / 784.0f), (int) (height * 300.0f / l), (int) (width * 60.0f / 784.0f),
                    (int) (height * 25.0f / l) };
}

void BandGUI::sliderValueChanged (juce::Slider* slider)
{
    auto lowPass = lowPassSlider.getValue();
    auto highPass = highPassSlider.getValue();

    // The knob that moved keeps its value and the other gives way. On ranges that reach that far,
    // a low-pass moved to 500 with the high-pass at 480 pulls the high-pass to 450. That calls
    // this method again for the high-pass, where 450 + 50 is not above 500, so the exchange ends.
    if (highPass + 50.0 > lowPass && slider == &lowPassSlider)
        highPassSlider.setValue (lowPass - 50.0, juce::sendNotification);
    else if (highPass + 50.0 > lowPass && slider == &highPassSlider)
        lowPassSlider.setValue (highPass + 50.0, juce::sendNotification);

    // Read again because the calls above may have moved either knob. The limits leave room for the
    // gap of 50: a low-pass of 60 allows a high-pass of 10, and a high-pass of 19950 a low-pass of
    // 20000.
    lowPass = lowPassSlider.getValue();
    highPass = highPassSlider.getValue();
    if (lowPass < 60.0)
        lowPassSlider.setValue (60.0, juce::sendNotificationAsync);
    else if (highPass > 19950.0)
        highPassSlider.setValue (19950.0, juce::sendNotificationAsync);
}

void BandGUI::timerCallback (int timerID)
{
    if (timerID == repaintTimer)
        repaint (repaintArea);
}
