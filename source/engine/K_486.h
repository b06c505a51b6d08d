#pragma once

#include "engine/stk/OnePoleLP.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <atomic>

namespace stk
{
class DSPContext;
}

/** Saturation stage: a per-sample waveshaper with a drive amount, two transfer curves (mode 0 soft clip,
    mode 1 sine shaper with a DC blocker), and input and output envelope followers.

    It works on one sample of channel 0 or 1 at a time; samples of other channels pass unchanged. A new stage
    passes samples through until its first setAmount().

    The envelopes change nothing the stage puts out: an owner that never reads them builds the stage with
    Envelopes::unread, and the stage does not follow them (they stay at 0 and only the resets write them).

    Threads: setAmount() may be called from a parameter thread while the audio thread processes. The amount
    request is an atomic that the audio thread hands to its per-channel smoothers at the next sample, so the
    smoothers are only ever touched by the processing thread. setMode(), prepare() and the reset calls belong
    to the owner's prepare / processing thread.

    The DC blockers' cut-off is one value for the whole process: every stage prepared after a
    setDcBlockerCutoff() call, by any owner, uses the cut-off set last.
*/
class K_486
{
public:
    /** Whether the stage follows its input and output envelopes (getInputEnvelope(), getOutputEnvelope()). */
    enum class Envelopes
    {
        followed,
        unread
    };

    explicit K_486 (stk::DSPContext* context, Envelopes envelopes = Envelopes::followed);
    virtual ~K_486();

    /** Amount 0..1: values not above 0.0001 (and NaN) give 0 and clear the input envelopes; larger values
        are capped at 1. The first call switches the stage from pass-through to processing. */
    void setAmount (float v);
    float getAmount() const noexcept { return amount.load (std::memory_order_relaxed); }

    /** 0 soft clip, 1 sine shaper; any other value is stored but keeps the current curve. */
    void setMode (int m);
    int getMode() const noexcept { return mode; }

    /** Stores f as the process-wide cut-off and recomputes this stage's DC blockers from it. Other stages
        take it at their next prepare or cut-off call. Negative or non-finite values are ignored. */
    void setDcBlockerCutoff (float f);
    static float getSharedDcBlockerCutoff() noexcept;

    void prepare (const juce::dsp::ProcessSpec& spec);

    /** The envelope attack and release coefficients for a sample rate (ignored when not positive). */
    void updateEnvelopeCoefficients (int sampleRate);

    /** Runs the stage on the sample in place: pass-through until the first setAmount(), then processSample(). */
    void process (double* sample, int channel) noexcept
    {
        if (driven.load (std::memory_order_relaxed))
            processSample (sample, channel);
        else
            passThrough (sample, channel);
    }

    void passThrough (double*, int) noexcept {}

    /** The same as process (samples + i, channel) for i = 0 .. numSamples - 1 in order, with the settings (the
        amount request and the curve) read once for the block. */
    void processBlock (double* samples, int numSamples, int channel) noexcept;

    /** The same as stages[k]->processBlock (samples, numSamples, channel) for k = 0 .. count - 1 in order (each
        stage keeps its state per channel, so this is also the stages one after the other on every sample), in
        shared passes. */
    static void processInSeries (K_486* const* stages, int count, double* samples, int numSamples, int channel) noexcept;

    /** The same as processInSeries (stages, count, left, numSamples, 0) followed by processInSeries (stages,
        count, right, numSamples, 1), both channels in shared passes (the sine shapers' DC blockers of the two
        channels overlap) where every driven stage leaves its envelopes unread. */
    static void processInSeriesStereo (K_486* const* stages, int count, double* left, double* right,
                                       int numSamples) noexcept;

    /** The same as setAmount (amounts[i]) followed by process (samples + i, channel) for i = 0 ..
        numSamples - 1 in order: for an owner that sets a new amount for every sample. */
    void processBlockWithAmounts (double* samples, const float* amounts, int numSamples, int channel) noexcept;

    /** Drive, curve and dry/driven mix of one sample. */
    void processSample (double* sample, int channel) noexcept;

    double softClipCurve (double x, int channel) noexcept;
    double sineShaperCurve (double x, int channel) noexcept;

    void trackInputEnvelopeLeft (float v) noexcept { trackEnvelope (inputEnvelope[0], v); }
    void trackInputEnvelopeRight (float v) noexcept { trackEnvelope (inputEnvelope[1], v); }
    void trackOutputEnvelopeLeft (float v) noexcept { trackEnvelope (outputEnvelope[0], v); }
    void trackOutputEnvelopeRight (float v) noexcept { trackEnvelope (outputEnvelope[1], v); }

    void resetOutputEnvelopes() noexcept;
    void resetInputEnvelopes() noexcept;

    double getInputEnvelope (int channel) const noexcept;
    double getOutputEnvelope (int channel) const noexcept;
    float getAttackCoefficient() const noexcept { return attack; }
    float getReleaseCoefficient() const noexcept { return release; }
    double getDcBlockerCoefficient() const noexcept { return dcCoefficient.load (std::memory_order_relaxed); }
    int getSampleRate() const noexcept { return sampleRate; }
    bool isProcessing() const noexcept { return driven.load (std::memory_order_relaxed); }

    /** The sine shaper's value for a silent input before DC blocking (about -0.25904271). */
    static float silentSineShaperValue() noexcept;

    /** Output gains of the two curves: 10^-0.2 and 10^0.2 in single precision. */
    static float softClipOutputGain() noexcept;
    static float sineShaperOutputGain() noexcept;

private:
    enum class Curve
    {
        softClip,
        sineShaper
    };

    void trackEnvelope (std::atomic<double>& envelope, float v) noexcept;
    void runBlock (double* samples, const float* requests, int numSamples, int channel) noexcept;
    static constexpr int chunkLength = 64; // samples per pass of the block form
    void processSoftClipChunk (double* samples, const float* amounts, float* drivenInputs, int numSamples) noexcept;
    void processSineShaperChunkStereo (double* left, double* right, const float* leftAmounts,
                                       const float* rightAmounts, int numSamples) noexcept;
    void processSineShaperChunk (double* samples, const float* amounts, float* drivenInputs, int numSamples,
                                 int channel) noexcept;
    void applyAmountRequest (int channel) noexcept;
    double dcBlockerCoefficientFor (float cutoff) const noexcept;

    const bool followsEnvelopes;
    std::atomic<float> amount { 0.5f };
    std::atomic<double> outputEnvelope[2] { { 0.0 }, { 0.0 } };
    std::atomic<double> inputEnvelope[2] { { 0.0 }, { 0.0 } };
    float attack = 0.2f;        // the 44.1 kHz values until the first prepare
    float release = 0.99994f;
    std::atomic<bool> driven { false };
    std::atomic<Curve> curve { Curve::softClip };
    int mode = 0;
    stk::DSPContext* context;
    OnePoleLP dcBlockerLeft;
    OnePoleLP dcBlockerRight;
    std::atomic<double> dcCoefficient { 1.0 };
    int sampleRate = 44100;
    juce::SmoothedValue<double, juce::ValueSmoothingTypes::Linear> amountSmoother[2];

    // Amount handed over from the setter to the processing thread; appliedTarget is the processing thread's copy.
    std::atomic<float> requestedAmount { 0.0f };
    float appliedTarget[2] { 0.0f, 0.0f };

    JUCE_DECLARE_NON_COPYABLE (K_486)
};
