/*
 * Polls the gain-reduction getter on a timer, eases shownValue toward the reading and draws the
 * eased number over the label image. The constructor and the showing watcher both go through
 * updateTimer, so polling follows visibility. A poll picks the target, advances the ramp and may
 * ask for a repaint; paint then reads the value the ramp has reached.
 */
#include "editor/BWLimiterGRMeter.h"

#include "editor/widgets/EmbeddedImages.h"

namespace meters
{
BWLimiterGRMeter::BWLimiterGRMeter (MeterValueGetter gainReduction, MeterValueGetter second, MeterValueGetter act)
    : gainReductionGetter (std::move (gainReduction)), secondGetter (std::move (second)), activityGetter (std::move (act))
{
    // 5 ms at 44100 Hz gives a ramp of 220 steps. A poll takes 102 of them, so a jump from 0 to a
    // steady 6 shows about 2.8, then 5.6, then 6.
    shownValue.reset (44100.0, 0.005);
    shownValue.setCurrentAndTargetValue (0.0f);
    labelImage = EmbeddedImages::load ("gr_label_png");
    updateTimer();
}

BWLimiterGRMeter::~BWLimiterGRMeter()
{
    stopTimer (pollTimer);
}

void BWLimiterGRMeter::updateTimer()
{
    if (showingWatcher.isShowing())
    {
        if (! isTimerRunning (pollTimer))
            startTimer (pollTimer, pollIntervalMs);
    }
    else
    {
        stopTimer (pollTimer);
    }
}

void BWLimiterGRMeter::resized()
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    imageArea = { 0.0f, 0.0f, w, h };
    textArea = { (float) (0.05 * (double) getWidth()), 0.0f, w, h };
}

void BWLimiterGRMeter::timerCallback (int timerID)
{
    if (timerID != pollTimer)
        return;

    activity = (int) activityGetter();
    // The floor of 0.001 can't equal the initial previousReading of -99, so the first poll sets a
    // target. It also lies below the 0.005 repaint limit, so the display stops repainting once it
    // has settled there.
    reading = juce::jmax (0.001f, gainReductionGetter());

    if (reading == previousReading)
    {
        ++unchangedTicks;
        if (activity == previousActivity && unchangedTicks > 10)
        {
            shownValue.setTargetValue (0.0f);
            unchangedTicks = 0;
        }
    }
    else
    {
        shownValue.setTargetValue (reading);
        unchangedTicks = 0;
    }

    if (shownValue.getNextValue() >= 0.005f)
        repaint();
    shownValue.getNextValue();
    shownValue.skip (100);

    previousReading = reading;
    previousActivity = activity;
}

void BWLimiterGRMeter::paint (juce::Graphics& g)
{
    if (labelImage.isValid())
        g.drawImage (labelImage, imageArea, juce::RectanglePlacement::stretchToFit);

    font.setHeightWithoutChangingWidth (0.86f * (float) getHeight());
    font.setHorizontalScale (0.65f);
    g.setFont (font);
    g.setColour (juce::Colour (0xff32cd32));
    g.drawText (juce::String ((double) shownValue.getCurrentValue(), 1), textArea, juce::Justification::centred, true);
}
} // namespace meters
