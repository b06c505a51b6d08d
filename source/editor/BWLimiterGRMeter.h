#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "editor/MeterValueGetter.h"
#include "editor/widgets/ShowingWatcher.h"

namespace meters
{
/** Numeric gain-reduction display of the output limiter: a GR ... dB label with the reduction written between
    in green digits with one decimal, eased toward the reading every 40 ms.

    A reading that stays exactly the same for more than ten polls in a row (while the activity counter does
    not change either) is taken as stale and the display falls to 0. The poll timer runs only while the meter
    is on screen; timerCallback does its work whenever it is called.
*/
class BWLimiterGRMeter : public juce::Component, public juce::MultiTimer
{
public:
    /** Gain reduction in dB (0 or more while the limiter works), a second getter that is kept but never
        called, and the meter activity counter. */
    BWLimiterGRMeter (MeterValueGetter gainReduction, MeterValueGetter second, MeterValueGetter activity);
    ~BWLimiterGRMeter() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void timerCallback (int timerID) override;

    /** The number on display. */
    float getShownValue() const { return shownValue.getCurrentValue(); }

    static constexpr int pollTimer = 0;
    static constexpr int pollIntervalMs = 40;

    MeterValueGetter gainReductionGetter, secondGetter, activityGetter;
    juce::Image labelImage;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> shownValue;
    float reading = -100.0f;
    float previousReading = -99.0f;
    int unchangedTicks = 0;
    int activity = 0, previousActivity = 0;
    juce::Font font { 17.0f, juce::Font::plain };
    juce::Rectangle<float> textArea, imageArea;

private:
    void updateTimer();

    ShowingWatcher showingWatcher { *this, [this] (bool) { updateTimer(); } };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BWLimiterGRMeter)
};
} // namespace meters
