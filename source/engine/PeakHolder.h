#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <atomic>

/** Holds the most extreme value pushed to it for a hold time, then lets it fall to its rest value (0) along a
    linear ramp.

    pushValue() runs once per audio block on the audio thread and counts the hold in samples there, so the
    audio thread never touches a timer. getValue() and reset() may be called from any thread (the editor reads
    the value on the message thread): the current value is published as one atomic, and a reset is carried out
    by the next push while the published value shows the rest value at once.
*/
class PeakHolder
{
public:
    PeakHolder();

    void prepare (const juce::dsp::ProcessSpec& newSpec);

    /** Ramp time in ms from the held value to the rest value; also puts the display at rest. */
    void setRampTime (float milliseconds);

    /** Hold time in ms of a new extreme. */
    void setHoldTime (float milliseconds);

    /** Any thread: display and target go to the rest value, no ramp remains. */
    void reset();

    /** Any thread: the current display value. */
    double getValue() const noexcept { return published.load (std::memory_order_relaxed); }

    /** Audio thread, once per block. numSamples is the length of the block just processed, which the hold time
        is counted in; 0 or less counts the prepared block size. */
    void pushValue (double v, int numSamples = 0);

    float restValue = 0.0f;
    float rampTime = 1000.0f;
    float holdTime = 1000.0f;

private:
    void publish() noexcept { published.store (display.getCurrentValue(), std::memory_order_relaxed); }
    void applyPendingReset();

    juce::SmoothedValue<double, juce::ValueSmoothingTypes::Linear> display;
    juce::dsp::ProcessSpec spec { 44100.0, 256, 1 };
    bool decaying = false;
    bool holding = false;
    juce::int64 heldSamples = 0;
    std::atomic<double> published { 0.0 };
    std::atomic<unsigned int> resetRequests { 0 };
    unsigned int resetsDone = 0;
};
