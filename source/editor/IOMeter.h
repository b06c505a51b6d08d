#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "editor/MeterValueGetter.h"
#include "editor/widgets/ButtonLAF.h"
#include "editor/widgets/FilmStrip.h"
#include "editor/widgets/MToggleButton.h"
#include "engine/LevelDetector.h"

#include <functional>
#include <vector>

class PluginProcessor;

/** The analogue-style VU meter of one channel: a dark input needle and a red output needle over the face that
    the main page's background shows, the held input and output levels as numbers, the Modern glow frame or
    the Classic peak lamp, and the switch that chooses where the processor measures the input level.

    Timer 0 polls the four getters every 30 ms and runs each needle through a LevelDetector, so the needles
    have VU-like ballistics of the poll rate whatever the window's paint rate; painting only draws the state
    of the last poll, and a poll that changes nothing on screen repaints nothing. The calibration screw of the
    main page makes the needles slower or faster (setBallistics).

    The owner writes meterTheme (0 "Modern", 1 "Classic ") and partnerSwitch directly. Message thread only.
*/
class IOMeter : public juce::Component,
                public juce::MultiTimer,
                public juce::Slider::Listener,
                public juce::Button::Listener
{
public:
    IOMeter (PluginProcessor& processor, MeterValueGetter inputRms, MeterValueGetter inputPeak,
             MeterValueGetter outputRms, MeterValueGetter outputPeak, int channel);
    ~IOMeter() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void timerCallback (int timerID) override;
    void buttonClicked (juce::Button*) override;
    void sliderValueChanged (juce::Slider*) override {}

    /** Calibration screw -5 ... 5: negative values make the needles faster, positive ones slower. */
    void setBallistics (float screw);

    /** Needle position 0 ... 1 for a needle level in dB on a face (0 Modern, 1 Classic). */
    static float needlePosition (float levelDb, int theme);
    /** Frame of the 140-frame needle strips for a needle level in dB on a face. */
    static int needleFrame (float levelDb, int theme);

    /** The frames the next paint draws (from the last poll and the current theme). */
    int getInputNeedleFrame() const { return needleFrame (inputNeedleDb, meterTheme); }
    int getOutputNeedleFrame() const { return needleFrame (outputNeedleDb, meterTheme); }

    /** The Modern glow's opacity as of the last poll (0 ... 1). */
    float getGlow() const { return glow; }

    /** The lamp rectangle in pixels (for its repaint). */
    juce::Rectangle<int> getLampArea() const;
    /** Where a hold readout is written: the input one at x 60 (design units of 784), the output one at 530. */
    juce::Rectangle<int> getReadoutArea (float designX) const;
    /** A hold readout's text. */
    static juce::String readoutText (float holdDb);

    enum Timers
    {
        pollTimer = 0,
        inputHoldTimer = 1,
        outputHoldTimer = 2,
        lampTimer = 5
    };

    static constexpr int pollIntervalMs = 30;
    static constexpr float inputReadoutX = 60.0f, outputReadoutX = 530.0f;
    /** Readouts at or above this level are written in red. */
    static constexpr float hotReadoutDb = -3.0f;
    static constexpr int numNeedleFrames = 140;
    static constexpr double detectorSampleRate = 44100.0;

    PluginProcessor& processor;
    MeterValueGetter inputRmsGetter, inputPeakGetter, outputRmsGetter, outputPeakGetter;
    float inputLevel = -100.0f, outputLevel = -100.0f;
    // Needle frames are decoded only when no resampled copy of them is at hand (see PrescaledImages).
    FilmStrip inputNeedleFrames { "vu_needle_input_png", numNeedleFrames };
    FilmStrip outputNeedleFrames { "vu_needle_output_png", numNeedleFrames };
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> inputHold, outputHold;
    int inputHoldReleased = 1, outputHoldReleased = 1;
    float inputPeak = -60.0f, outputPeak = -60.0f;
    float scaleFloor = -60.0f, modernTop = 0.0f, classicKnee = -38.0f, classicTop = -15.0f;
    bool peakLedLit = false;
    float runningOutputPeak = -100.0f;
    bool lampArmed = false;
    juce::Rectangle<float> needleArea;
    LevelDetector inputDetector, outputDetector;
    juce::Image modernGlowLeftA, modernGlowLeftB, modernGlowRightA, modernGlowRightB;
    juce::Image lampOff, lampOn;
    int meterTheme = 0;
    int channel;
    float attackBase = 0.5f, releaseBase = 0.7f;
    LAFs::ButtonLAF switchLAF { 48, 0, false };
    MToggleButton rawInputSwitch;
    juce::Button* partnerSwitch = nullptr;

    /** Told of every area a poll asks to have repainted (a seam for tests; empty in the product). */
    std::function<void (juce::Rectangle<int>)> repaintObserver;

    /** Needle levels in dB after the detectors, as of the last poll (-100 at rest). */
    float inputNeedleDb = -100.0f, outputNeedleDb = -100.0f;
    float glow = 0.0f;

private:
    /** What one paint shows; a poll repaints only when it changes. */
    struct Shown
    {
        int inputFrame = -1, outputFrame = -1, theme = -1;
        long inputReadout = 0, outputReadout = 0; // in hundredths of a dB, as written
        bool inputHot = false, outputHot = false;
        float glow = -1.0f;
        bool lamp = false;
    };
    Shown currentlyShown() const;
    void requestRepaint (juce::Rectangle<int> area);
    /** Where a needle frame draws (its non-transparent pixels, with a margin for the resampling), in the
        meter's pixels; empty for no frame. Measured once per frame. */
    juce::Rectangle<int> needleBounds (const FilmStrip& frames, std::vector<juce::Rectangle<int>>& measured,
                                       int frame) const;

    void poll();
    void updateHold (juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>& hold, float level,
                     int& released, int holdTimer, int holdMs);
    static float followNeedle (LevelDetector& detector, float levelDb);
    float computeGlow() const;

    Shown lastShown;
    // The frames' drawn pixels in frame pixels, measured on first use (an empty one means not yet).
    mutable std::vector<juce::Rectangle<int>> inputNeedlePixels, outputNeedlePixels;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (IOMeter)
};
