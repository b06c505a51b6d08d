/*
 * Measures, smooths and draws one channel's levels. Each poll reads the getters, updates the held
 * values, the peak lamp and the needle levels, then condenses what would be visible into a Shown
 * and compares it with the previous one to decide which areas to repaint. paint works from that
 * stored state alone and advances nothing, so extra paints are harmless. The hold and lamp timers
 * are one-shot helpers that poll starts and timerCallback stops. A click on the switch takes a
 * separate path: it stores the option, publishes it process-wide and mirrors it to the partner
 * switch.
 */
#include "editor/IOMeter.h"

#include "common/Identifiers.h"
#include "common/ProcessWideValues.h"
#include "editor/widgets/EmbeddedImages.h"
#include "editor/widgets/PrescaledImages.h"
#include "processor/PluginProcessor.h"

#include <cmath>

namespace
{
// -20 dB gives 0.1. Levels at or below -100 dB count as true silence, matching the floor that
// gainToDecibels returns for a gain of zero.
float decibelsToGain (float db)
{
    return db <= -100.0f ? 0.0f : std::pow (10.0f, db / 20.0f);
}

float gainToDecibels (double gain)
{
    return gain <= 0.0 ? -100.0f : (float) juce::jmax (-100.0, 20.0 * std::log10 (gain));
}

/** The stored meter-input option as a switch state: stored values are state + 1, 0 meaning never set (off);
    a missing option (or no Default preset) means the switch was never touched, which leaves it on. */
int rawInputStateFrom (const juce::var& stored)
{
    // Stored 2 gives 1, while stored 1 and 0 both give 0. Any negative value, such as -1, ends
    // below -1 here and gives 1.
    const int s = (int) stored - 1;
    if (s == -1)
        return 0;
    if (s < -1)
        return 1;
    return s != 0 ? 1 : 0;
}
} // namespace

IOMeter::IOMeter (PluginProcessor& p, MeterValueGetter inputRms, MeterValueGetter inputPeakValue,
                  MeterValueGetter outputRms, MeterValueGetter outputPeakValue, int meterChannel)
    : processor (p),
      inputRmsGetter (std::move (inputRms)),
      inputPeakGetter (std::move (inputPeakValue)),
      outputRmsGetter (std::move (outputRms)),
      outputPeakGetter (std::move (outputPeakValue)),
      channel (meterChannel)
{
    for (auto* hold : { &inputHold, &outputHold })
    {
        // At 44100 Hz, 0.005 s makes a ramp of 220 steps. updateHold relies on that length: its
        // skip of 300 passes the end of the ramp, its skip of 20 covers one eleventh.
        hold->reset (detectorSampleRate, 0.005);
        hold->setCurrentAndTargetValue (scaleFloor);
    }

    startTimer (pollTimer, pollIntervalMs);

    // The rate is nominal. The detectors get one sample per poll, not 44100 a second, so a time
    // that spans n samples spans n polls of 30 ms, 1323 times as long. Changing pollIntervalMs
    // therefore changes the needle speed.
    const juce::dsp::ProcessSpec spec { detectorSampleRate, 512, 1 };
    for (auto* detector : { &inputDetector, &outputDetector })
    {
        detector->prepare (spec);
        detector->setAttackTime (attackBase);
        detector->setReleaseTime (releaseBase);
    }

    modernGlowLeftA = EmbeddedImages::load ("vu_glow_left_a_png");
    modernGlowLeftB = EmbeddedImages::load ("vu_glow_left_b_png");
    modernGlowRightA = EmbeddedImages::load ("vu_glow_right_a_png");
    modernGlowRightB = EmbeddedImages::load ("vu_glow_right_b_png");
    lampOff = EmbeddedImages::load ("vu_lamp_off_png");
    lampOn = EmbeddedImages::load ("vu_lamp_on_png");

    const int s = rawInputStateFrom (processor.getDefaultPresetExtraValue (Identifiers::meterRawInput,
                                                                           Identifiers::extraTag));

    rawInputSwitch.setClickingTogglesState (true);
    rawInputSwitch.setLookAndFeel (&switchLAF);
    addAndMakeVisible (rawInputSwitch);
    rawInputSwitch.addListener (this);

    ProcessWideValues::meterRawInput.exchange ((float) s);
    // No notification, since buttonClicked would otherwise write the option back to the processor
    // and to every preset just because a meter was opened.
    rawInputSwitch.setToggleState (s != 0, juce::dontSendNotification);
}

IOMeter::~IOMeter()
{
    for (int id : { (int) pollTimer, (int) inputHoldTimer, (int) outputHoldTimer, (int) lampTimer })
        stopTimer (id);
    rawInputSwitch.removeListener (this);
    rawInputSwitch.setLookAndFeel (nullptr);
}

float IOMeter::needlePosition (float levelDb, int theme)
{
    if (theme == 0)
    {
        const auto x = juce::jlimit (-60.0f, 0.0f, levelDb);
        // The skew raises the proportion to the power 3.1, which crowds low levels at the left:
        // -30 dB gives 0.5 to the power 3.1, about 0.117 (frame 16), and -12 dB gives about 0.50
        // (frame 70).
        static const juce::NormalisableRange<float> range (0.0f, 1.0f, 0.00001f, 3.1f);
        return range.convertTo0to1 ((x + 60.0f) / 60.0f);
    }

    // Two pieces meet at -38 dB: the straight line ends at 0.08 and the cubic starts at about
    // 0.079, so the needle does not jump. The cubic rises all the way, through about 0.515 at -20
    // dB (frame 72) to about 0.94 at -15 dB (frame 131), where the clamp holds it. Changing one
    // piece means refitting the other at the join.
    const auto x = juce::jlimit (-60.0f, -15.0f, levelDb);
    if (x <= -38.0f)
        return (x + 60.0f) * 0.08f / 22.0f;
    return 0.000114526f * x * x * x + 0.0110098f * x * x + 0.36455f * x + 4.31829f;
}

int IOMeter::needleFrame (float levelDb, int theme)
{
    return (int) std::roundf (139.0f * needlePosition (levelDb, theme));
}

juce::Rectangle<int> IOMeter::getLampArea() const
{
    // Both sides come from the width, which keeps the lamp square whatever the meter's height.
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    return { (int) (0.83f * w), (int) (0.13f * h), (int) (0.1f * w), (int) (0.1f * w) };
}

juce::Rectangle<int> IOMeter::needleBounds (const FilmStrip& frames, std::vector<juce::Rectangle<int>>& measured,
                                            int frame) const
{
    if (frame < 0 || frame >= frames.size() || ! frames.isValid())
        return {};
    // A cache of the wrong length, as on first use, is reset to empty rectangles, each meaning
    // that its frame is still to be measured.
    if (measured.size() != (size_t) frames.size())
        measured.assign ((size_t) frames.size(), {});

    auto& pixels = measured[(size_t) frame];
    if (pixels.isEmpty())
    {
        // The bounds of every pixel that is not fully transparent; a frame without any counts as whole.
        auto image = frames[frame];
        const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);
        int left = data.width, top = data.height, right = -1, bottom = -1;
        for (int y = 0; y < data.height; ++y)
            for (int x = 0; x < data.width; ++x)
                if (data.getPixelColour (x, y).getAlpha() != 0)
                {
                    left = juce::jmin (left, x);
                    right = juce::jmax (right, x);
                    top = juce::jmin (top, y);
                    bottom = juce::jmax (bottom, y);
                }
        // The right and bottom edges are exclusive, hence the + 1. The whole-frame fallback
        // matters for the cache too: an empty result would read as not yet measured, and the frame
        // would be scanned again at every call.
        pixels = right < 0 ? juce::Rectangle<int> (data.width, data.height)
                           : juce::Rectangle<int>::leftTopRightBottom (left, top, right + 1, bottom + 1);
    }

    // From frame pixels to meter pixels: if a frame 200 wide is drawn 100 wide, pixels 40 to 60
    // land at 20 to 30 from the left of needleArea.
    const auto sx = needleArea.getWidth() / (float) frames.getFrameWidth();
    const auto sy = needleArea.getHeight() / (float) frames.getFrameHeight();
    const juce::Rectangle<float> drawn { needleArea.getX() + (float) pixels.getX() * sx,
                                         needleArea.getY() + (float) pixels.getY() * sy,
                                         (float) pixels.getWidth() * sx, (float) pixels.getHeight() * sy };
    // Resampling spreads a picture's pixels over their neighbours: two pixels more on every side.
    return drawn.getSmallestIntegerContainer().expanded (2).getIntersection (needleArea.getSmallestIntegerContainer());
}

juce::Rectangle<int> IOMeter::getReadoutArea (float designX) const
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    return { (int) (w * designX / 784.0f), (int) (h * 185.0f / 255.0f), (int) (w * 170.0f / 784.0f),
             (int) (h * 50.0f / 255.0f) };
}

juce::String IOMeter::readoutText (float holdDb)
{
    return juce::String ((double) holdDb, 2, false);
}

//==============================================================================
void IOMeter::resized()
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    needleArea = { 0.17f * w, 0.3f * h, 0.7f * w, 0.58f * h };

    const double hd = (double) getHeight();
    rawInputSwitch.setBounds ((int) (w * 90.0f / 784.0f), (int) (hd * 150.0 / 255.0), (int) (w * 82.0f / 784.0f),
                              (int) (hd * 50.0 / 255.0));
    switchLAF.setImageGeometry ((float) rawInputSwitch.getWidth(), (float) rawInputSwitch.getHeight(), 0.0f, 0.0f,
                                0.0f, 0.0f);
}

void IOMeter::setBallistics (float screw)
{
    // The factor differs by direction. A screw of 5 gives attack 0.5 + 0.5 * 0.6 * 5 = 2.0 and
    // release 2.8; -5 gives 0.25 and 0.35; 0 gives the base times. The times stay positive only
    // while the screw is above -10.
    const float f = screw > 0.0f ? 0.6f : 0.1f;
    const float attack = attackBase + attackBase * f * screw;
    const float release = releaseBase + releaseBase * f * screw;
    for (auto* detector : { &inputDetector, &outputDetector })
    {
        detector->setAttackTime (attack);
        detector->setReleaseTime (release);
    }
}

//==============================================================================
void IOMeter::timerCallback (int timerID)
{
    switch (timerID)
    {
        case pollTimer:
            poll();
            break;
        case inputHoldTimer:
            // Timers repeat until stopped, so each of these stops itself to fire just once.
            stopTimer (inputHoldTimer);
            inputHoldReleased = 1;
            break;
        case outputHoldTimer:
            stopTimer (outputHoldTimer);
            outputHoldReleased = 1;
            break;
        case lampTimer:
            stopTimer (lampTimer);
            peakLedLit = false;
            // Keeps the record in step with the repaint below, so the next poll does not see the
            // lamp as changed and repaint it again.
            lastShown.lamp = false;
            repaint (getLampArea());
            break;
        default:
            break;
    }
}

void IOMeter::updateHold (juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>& hold, float level,
                          int& released, int holdTimer, int holdMs)
{
    // A level equal to the held one also counts, which restarts the hold time. The skip is longer
    // than the ramp, so the readout jumps to the new level at once.
    if (level >= hold.getCurrentValue())
    {
        hold.setTargetValue (level);
        hold.skip (300);
        released = 0;
        startTimer (holdTimer, holdMs);
    }
    else if (released == 1)
    {
        // Falls gradually once the hold time is over. Each new target restarts the 220-step ramp,
        // and 20 steps cover one eleventh of the distance: held at -6 with a level of -28, the
        // readout moves to -8. Between the peak and the release neither branch runs and the value
        // stands still.
        hold.setTargetValue (level);
        hold.skip (20);
    }
}

float IOMeter::followNeedle (LevelDetector& detector, float levelDb)
{
    // The smoothing works on linear gain, not on decibels, so the needle's rise and fall are not
    // symmetrical in dB.
    return gainToDecibels (detector.process ((double) decibelsToGain (levelDb)));
}

float IOMeter::computeGlow() const
{
    // The glow needs a playing host, a Tape SW other than 1 and an input of at least -55 dB.
    if ((int) processor.params.tapeSw.load() == 1 || ! processor.isPlaying.load() || inputLevel < -55.0f)
        return 0.0f;

    double sum = 0.0;
    // Absolute values keep boosts and cuts from cancelling out: bands at 3 and -2 sum to 5 and
    // give a glow of 0.5. From 10 upwards it stays at 1.
    for (const auto& band : processor.dynamicBands)
        sum += std::abs (band.getDisplayValue());
    return (float) juce::jmin (sum, 10.0) / 10.0f;
}

void IOMeter::poll()
{
    // Only the RMS levels get the 3 dB, about the gap between a sine's RMS and its peak; the peaks
    // are used as read. Clamping comes last, so the result never leaves -60 to 12.
    inputLevel = juce::jlimit (-60.0f, 12.0f, inputRmsGetter() + 3.0f);
    inputPeak = juce::jlimit (-60.0f, 12.0f, inputPeakGetter());
    updateHold (inputHold, inputLevel, inputHoldReleased, inputHoldTimer, 1000);

    outputLevel = juce::jlimit (-60.0f, 12.0f, outputRmsGetter() + 3.0f);
    outputPeak = juce::jlimit (-60.0f, 12.0f, outputPeakGetter());
    updateHold (outputHold, outputLevel, outputHoldReleased, outputHoldTimer, 800);

    // Tracks the highest output peak since the last flash. The lamp is armed in a poll that sets
    // no new maximum, provided that maximum lies above the current input peak.
    if (outputPeak > runningOutputPeak)
        runningOutputPeak = outputPeak;
    else if (runningOutputPeak > inputPeak)
        lampArmed = true;

    // With a maximum of -4, an output peak of -8 and an input peak of -6, the lamp arms and
    // flashes in the same poll. The maximum then drops to -6, so an unchanged signal does not arm
    // it again; the input must fall or the output climb first.
    if (inputPeak > -10.0f && lampArmed)
    {
        lampArmed = false;
        peakLedLit = true;
        startTimer (lampTimer, 150);
        runningOutputPeak = inputPeak;
    }

    // The needles move once per poll, not once per paint: hover repaints or a busy host do not speed them up.
    inputNeedleDb = followNeedle (inputDetector, inputLevel);
    outputNeedleDb = followNeedle (outputDetector, outputLevel);
    glow = computeGlow();

    // Only what changed is repainted: the meter repaints whenever a needle moves a frame, many times a second.
    const auto shown = currentlyShown();
    // The glow covers the whole meter and a theme change alters every part, so single areas would
    // not do. The first poll also lands here, because lastShown starts with theme -1.
    if (shown.theme != lastShown.theme || shown.glow != lastShown.glow)
    {
        requestRepaint (getLocalBounds());
    }
    else
    {
        // A needle is a thin line: only where the moved needles were and are now.
        juce::Rectangle<int> needles;
        // The old position must be included, or the needle would leave its previous image behind.
        if (shown.inputFrame != lastShown.inputFrame)
            needles = needles.getUnion (needleBounds (inputNeedleFrames, inputNeedlePixels, lastShown.inputFrame))
                          .getUnion (needleBounds (inputNeedleFrames, inputNeedlePixels, shown.inputFrame));
        if (shown.outputFrame != lastShown.outputFrame)
            needles = needles.getUnion (needleBounds (outputNeedleFrames, outputNeedlePixels, lastShown.outputFrame))
                          .getUnion (needleBounds (outputNeedleFrames, outputNeedlePixels, shown.outputFrame));
        if (! needles.isEmpty())
            requestRepaint (needles);
        if (shown.inputReadout != lastShown.inputReadout || shown.inputHot != lastShown.inputHot)
            requestRepaint (getReadoutArea (inputReadoutX));
        if (shown.outputReadout != lastShown.outputReadout || shown.outputHot != lastShown.outputHot)
            requestRepaint (getReadoutArea (outputReadoutX));
        if (shown.lamp != lastShown.lamp)
            requestRepaint (getLampArea());
    }
    lastShown = shown;
}

void IOMeter::requestRepaint (juce::Rectangle<int> area)
{
    repaint (area);
    if (repaintObserver)
        repaintObserver (area);
}

IOMeter::Shown IOMeter::currentlyShown() const
{
    Shown s;
    s.inputFrame = getInputNeedleFrame();
    s.outputFrame = getOutputNeedleFrame();
    s.theme = meterTheme;
    // Compared as numbers: formatting the texts at every poll would cost more than drawing them.
    s.inputReadout = std::lround ((double) inputHold.getCurrentValue() * 100.0);
    s.outputReadout = std::lround ((double) outputHold.getCurrentValue() * 100.0);
    // Compared apart from the rounded number, since the colour can change while the text does not:
    // -3.002 and -2.999 both read -3.00, but only the second is red.
    s.inputHot = inputHold.getCurrentValue() >= hotReadoutDb;
    s.outputHot = outputHold.getCurrentValue() >= hotReadoutDb;
    // Each of these two counts only on the face that draws it, so a changing glow causes no
    // repaints in Classic.
    s.glow = meterTheme == 0 ? glow : 0.0f;
    s.lamp = meterTheme != 0 && peakLedLit;
    return s;
}

//==============================================================================
void IOMeter::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();

    juce::Font font (14.0f, juce::Font::plain);
    font.setHorizontalScale (0.8f);
    font.setHeight (0.13f * h);
    font.setBold (true);
    g.setFont (font);

    // The meters repaint at every needle step: each picture is resampled once for its size, then copied.
    auto drawNeedle = [&] (const FilmStrip& frames, int frame)
    {
        if (g.clipRegionIntersects (needleArea.getSmallestIntegerContainer()))
            PrescaledImages::draw (g, frames, frame, needleArea);
    };
    // The output needle goes first, so the input needle lies on top where they cross.
    drawNeedle (outputNeedleFrames, getOutputNeedleFrame());
    drawNeedle (inputNeedleFrames, getInputNeedleFrame());

    auto drawReadout = [&] (float value, float designX)
    {
        // Most repaints are of a needle or of the other readout: only the text inside them is laid out.
        if (! g.clipRegionIntersects (getReadoutArea (designX)))
            return;
        g.setColour (juce::Colour (value >= hotReadoutDb ? 0xff8b0000 : 0xff000000).withAlpha (0.7f));
        g.drawFittedText (readoutText (value), getReadoutArea (designX), juce::Justification::centred, 1);
    };
    drawReadout (inputHold.getCurrentValue(), inputReadoutX);
    drawReadout (outputHold.getCurrentValue(), outputReadoutX);

    // The readouts leave a colour with alpha 0.7 behind, and pictures are drawn with the current
    // opacity, so without this the lamp would be translucent.
    g.setOpacity (1.0f);
    const juce::Rectangle<float> lampArea { 0.83f * w, 0.13f * h, 0.1f * w, 0.1f * w };
    auto drawStretched = [&g] (const juce::Image& image, const char* resource, juce::Rectangle<float> area)
    { PrescaledImages::draw (g, image, PrescaledImages::keyFor (resource), area); };

    if (meterTheme != 0)
    {
        drawStretched (lampOff, "vu_lamp_off_png", lampArea);
        // The unlit picture is always drawn and the lit one goes over it.
        if (peakLedLit)
            drawStretched (lampOn, "vu_lamp_on_png", lampArea);
        return;
    }

    if (glow > 0.0f)
    {
        // The glow lies over the needles and readouts. Any channel other than 0 uses the
        // right-hand pictures.
        g.setOpacity (glow);
        const auto whole = getLocalBounds().toFloat();
        if (channel == 0)
        {
            drawStretched (modernGlowLeftA, "vu_glow_left_a_png", whole);
            drawStretched (modernGlowLeftB, "vu_glow_left_b_png", whole);
        }
        else
        {
            drawStretched (modernGlowRightA, "vu_glow_right_a_png", whole);
            drawStretched (modernGlowRightB, "vu_glow_right_b_png", whole);
        }
        g.setOpacity (1.0f);
    }
}

//==============================================================================
void IOMeter::buttonClicked (juce::Button* button)
{
    if (button != &rawInputSwitch)
        return;

    const int s = rawInputSwitch.getToggleState() ? 1 : 0;
    // Stored as state + 1, so off is written as 1 and on as 2, leaving 0 for never set;
    // rawInputStateFrom undoes this when a meter is built.
    processor.setExtraValue (s + 1, Identifiers::meterRawInput, Identifiers::extraTag);
    // Every preset file gets the option too, in steps on the message thread's timer, so a click never waits for
    // the whole library to be rewritten.
    processor.setAllPresetsExtraValueInSteps (s + 1, Identifiers::meterRawInput, Identifiers::extraTag, 0);
    ProcessWideValues::meterRawInput.exchange ((float) s);
    processor.editorRefreshRequested = true;

    // Both switches show one shared option. Without a notification the partner only changes its
    // look; its listeners would otherwise handle the same click again. The pointer is a plain one,
    // so the owner must keep it null or pointing at a living button.
    if (partnerSwitch != nullptr)
    {
        partnerSwitch->setToggleState (s != 0, juce::dontSendNotification);
        partnerSwitch->repaint();
    }
}
