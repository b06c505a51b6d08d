#pragma once

#include "engine/EchoLine.h"
#include "engine/stk/FixedOrderIir.h"
#include "engine/stk/MSmoother.h"
#include "engine/stk/OnePoleHP.h"
#include "engine/stk/OnePoleLP.h"
#include "engine/stk/SineWave.h"

#include <juce_dsp/juce_dsp.h>

#include <atomic>

namespace stk
{

class DSPContext;

/** One-channel echo in the manner of a bucket-brigade line.

    The input is compressed (about 2:1), band-limited by a fixed seventh-order low-pass, optionally
    waveshaped, delayed (with an optional sine modulation of the delay time), filtered by two fixed resonant
    low-passes, expanded (about 1:2) and high-passed at 50 Hz; part of the expanded signal is fed back into
    the compressor. The filter sets are fixed and designed for 44.1 kHz.

    The setters may be called from a parameter thread: they store atomics that the sample step reads, and
    delay time, feedback, saturation and LFO depth reach the signal through per-sample smoothers.

    A sample that is not finite is taken as silence, so it never enters the echo; should the state run away
    all the same (an overflow inside the loop), the echo starts again from silence at that sample.
*/
class BBDelay
{
public:
    explicit BBDelay (DSPContext* context);
    virtual ~BBDelay();

    void prepare (const juce::dsp::ProcessSpec& spec);

    /** One sample in, one out. */
    double tick (double x);

    /** tick() on every sample of the buffer, in place. */
    void process (double* samples, int numSamples);

    /** first.process (firstSamples, numSamples) and second.process (secondSamples, numSamples) in one pass, so
        that the two lines' sample steps overlap. */
    static void processPair (BBDelay& first, double* firstSamples, BBDelay& second, double* secondSamples,
                             int numSamples);

    /** Target delay time in seconds; the sample step keeps it within 0.001 .. 18 s. */
    void setDelayTime (double seconds);
    float getDelayTime() const noexcept { return static_cast<float> (delayTime.load (std::memory_order_relaxed)); }

    /** Share of the processed signal in the output (1 gives the echo only). */
    void setMix (double m);

    /** Feedback amount; stores f x 0.25. */
    void setFeedback (double f);

    /** Amount of the waveshaper before the delay line. */
    void setSaturation (float s);

    /** Frequency of the delay-time modulation in Hz. */
    void setLfoRate (float hz);

    /** Depth of the delay-time modulation, at most 1. */
    void setLfoDepth (float d);

    /** The longest delay time in seconds this echo will be given (its LFO swing included): from the next
        prepare on, the line keeps only the samples such a delay reaches, and longer delays are held at it.
        0 (the default) keeps the whole line (18 s). */
    void setLongestHeardDelay (float seconds);

    /** Samples the line keeps (single-precision values: what the waveshaper writes into it). */
    std::size_t getKeptSamples() const noexcept { return delayLine.getKeptSamples(); }

    /** Snap threshold scale of the four setting smoothers (see MSmoother::snapScale). */
    void setSmootherSnapScale (double scale);

    /** Silences the echo: delay line, filters and the compander's work values (the settings, their smoothers,
        the delay-time filter and the LFO keep their state). */
    void clear();

    // Observers.
    double getMix() const noexcept { return mix.load (std::memory_order_relaxed); }
    double getFeedback() const noexcept { return feedback.load (std::memory_order_relaxed); }
    double getSaturation() const noexcept { return saturation.load (std::memory_order_relaxed); }
    double getLfoDepth() const noexcept { return lfoDepth.load (std::memory_order_relaxed); }
    double getLfoFrequency() const noexcept { return lfoFrequency.load (std::memory_order_relaxed); }
    float getMinimumDelay() const noexcept { return minimumDelay; }
    float getMaximumDelay() const noexcept { return maximumDelay; }
    double getSampleRate() const noexcept { return sampleRate; }
    double getMaximumDelaySamples() const noexcept { return maximumDelaySamples; }
    /** Delay time in seconds after the time smoother and the clamp to 0.001 .. 18 s. */
    double getCurrentDelay() const noexcept { return currentDelay; }
    /** Delay in samples given to the delay line by the last sample step. */
    double getDelayInSamples() const noexcept { return delayInSamples; }
    /** Samples the delay line can hold back. */
    unsigned long getDelayLineLength() const noexcept { return delayLine.getMaximumDelay(); }
    double getLfoRate() const noexcept { return lfo.getRate(); }

    /** Coefficient of the 44.1 kHz level detectors of the compander. */
    static float detectorCoefficient() noexcept;

    /** The waveshaper's curve in single precision. */
    static float shaperCurve (float v) noexcept;

private:
    double step (double x);

    // The parts of step() between its fixed filters, so that two lines can run their filters side by side.
    double startStep (double x);                // 1, 2: the scaled input
    void timeStep();                            // 1 alone (with a new LFO rate when one was set)
    void compress (double u, double e) noexcept; // 3, 4: e from the compressor's detector
    double delayStep (double p);                // 6 - 12: p from the band limit; the delayed sample
    /** 14 - 17: y from the post filters, level from the expander's detector; false (out 0) when the state ran
        away and the line was cleared. */
    bool finishStep (double u, double p, double y, double level, double& out);
    void updateOnePoleCoefficients();
    void clearWorkValues() noexcept;
    void sizeDelayLine();

    DSPContext* context;

    float minimumDelay = 0.001f;
    float maximumDelay = 18.0f;
    double sampleRate = 44100.0;
    std::atomic<double> delayTime { 0.0 };
    std::atomic<double> mix { 0.5 };
    std::atomic<double> feedback { 0.2 };
    double maximumDelaySamples = 0.0;
    double longestHeardSamples = 0.0; // delays in samples are held at this (the line keeps no more)
    float longestHeardDelay = 0.0f;   // seconds; 0 = the whole line
    EchoLine delayLine;
    double currentDelay = 0.0;
    FixedOrderIir<8, 8> preFilter;
    FixedOrderIir<6, 6> postFilter1;
    FixedOrderIir<3, 3> postFilter2;
    FixedOrderIir<2, 2> compressorDetector;
    FixedOrderIir<2, 2> expanderDetector;
    double scaledInput = 0.0;
    double output = 0.0;
    double compressed = 1.0;
    double shaped = 0.0;
    double delayed = 0.0;
    double expanded = 0.0;
    double feedbackSignal = 0.0;
    std::atomic<double> saturation { 1.0 };
    SineWave lfo;
    std::atomic<double> lfoFrequency { 1.0 };
    std::atomic<double> lfoDepth { 0.0 };
    OnePoleHP highPass;
    OnePoleLP timeFilter;
    MSmoother depthSmoother;
    MSmoother saturationSmoother;
    MSmoother feedbackSmoother;
    MSmoother timeSmoother;
    float smootherSpeed = 0.0001f;

    double delayInSamples = 0.0;
    std::atomic<bool> lfoRateChanged { false };

    JUCE_DECLARE_NON_COPYABLE (BBDelay)
};

} // namespace stk
