#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <atomic>

/** One peak-level ramp: rises at once, falls linearly toward the meter floor.

    The ramp itself belongs to the audio thread (rise, new target and the falls that the meter timer
    requests); every change is published in `current`, which the editor reads on the message thread.
*/
struct PeakRamp
{
    juce::SmoothedValue<double, juce::ValueSmoothingTypes::Linear> ramp;
    std::atomic<double> current { 0.0 };

    void publish() noexcept { current.store (ramp.getCurrentValue(), std::memory_order_relaxed); }
};

/** The processor's meter fields: RMS levels with their new-data flags, peak-level ramps and the output
    dynamics' gain reduction. Written by the audio thread, read by the editor and the processor's timers.

    Index of every per-meter array: 0 input left, 1 input right, 2 output left, 3 output right. Levels are in
    dB relative to full scale, computed with a floor of -100 dB; -63 dB is the meter floor.
*/
class MeterValues
{
public:
    static constexpr int numMeters = 4;
    static constexpr double minimumDb = -100.0;

    MeterValues();

    /** 20 log10 (gain), at least -100 dB; -100 dB for 0 or less. */
    static double gainToDb (double gain) noexcept;

    /** Largest block-average RMS level since the last read that found new data. */
    std::atomic<double> rmsLevel[numMeters];
    /** What the last read that found new data returned. */
    std::atomic<double> rmsLastRead[numMeters];
    /** Set by every RMS update, cleared by every read. */
    std::atomic<bool> rmsNewData[numMeters];
    /** Reset value of an RMS level after a read, falling target of the peak ramps. */
    float meterFloor = -63.0f;
    /** Block RMS values in dB, oldest first; audio thread and the prepare step only. */
    juce::Array<float> rmsHistory[numMeters];
    int rmsHistoryLength = 8;

    PeakRamp peakLevel[numMeters];

    /** Gain reduction of the output dynamics in dB, published by the audio thread. */
    std::atomic<double> gainReduction { 0.0 };
    /** Read by the editor's limiter meter. */
    int spareMeterValue = 0;

    //==============================================================================
    /** Audio thread: one RMS update of a meter with the given block (the channel must already be mapped). */
    void updateRms (const juce::AudioBuffer<double>& buffer, int channel, std::atomic<double>& level,
                    juce::Array<float>& history, std::atomic<bool>& newData) const noexcept;

    /** Audio thread: one peak update; channelExists false gives the floor. Only ramps of channels 0 and 1
        are touched. */
    void updatePeak (const juce::AudioBuffer<double>& buffer, int channel, bool channelExists,
                     PeakRamp& ramp) const noexcept;

    /** Read and reset an RMS meter (any thread): the loudest block average since the previous read, or the
        previous result when no block came in between. */
    double readRms (int index) noexcept;

    /** Current value of a peak ramp as last published by the audio thread. */
    double getPeak (int index) const noexcept;

    //==============================================================================
    /** Message thread (meter timer): ask the audio thread for one more fall step of every peak ramp. */
    void requestPeakFall() noexcept;

    /** Audio thread: applies the fall steps requested since the last call, each advancing every ramp by
        samplesPerStep samples. */
    void applyRequestedPeakFalls (int samplesPerStep) noexcept;

    /** Number of fall steps requested and not applied yet. */
    int getPendingPeakFalls() const noexcept { return pendingPeakFalls.load(); }

    /** Prepare step: history length from the maximum block size, histories filled with 0 dB, ramps at the
        floor with a fall of half a second. The RMS levels, last reads and flags are left as they are. */
    void reset (const juce::dsp::ProcessSpec& spec);

    /** Number of blocks the RMS meters average for a maximum block size. */
    static int historyLengthFor (int maximumBlockSize) noexcept;

private:
    /** Requests pile up while no audio runs; beyond this many every ramp has long reached its target. */
    static constexpr int maximumPendingFalls = 1000;
    std::atomic<int> pendingPeakFalls { 0 };

    JUCE_DECLARE_NON_COPYABLE (MeterValues)
};
