#pragma once

#include "engine/EnvelopeFollower.h"

#include <juce_dsp/juce_dsp.h>

#include <atomic>

/** Multi-channel compressor / expander built on an EnvelopeFollower.

    The block form (process) is always a feed-forward compressor with a hard knee. The per-sample form
    (processSample) has a linear knee, a limit on the gain reduction, a level-dependent random variation of its
    attack and release times and optional program-dependent times (updateAutoTimes).

    Settings may be written from any thread, followed by updateCoefficients(); the derived values are then
    recomputed on the processing thread before its next sample, from one consistent snapshot of the settings.
    reset() likewise clears the envelopes on the processing thread. prepare() must not run concurrently with
    processing.
*/
class CompressorStage
{
public:
    CompressorStage();

    void prepare (const juce::dsp::ProcessSpec& spec);

    /** Any thread: the settings are taken over before the next processed sample. */
    void updateCoefficients();

    /** Any thread: the per-channel envelopes are cleared before the next processed sample. */
    void resetEnvelopes();

    /** Processing thread: carries out pending updateCoefficients() and resetEnvelopes() requests now. */
    void applyPendingUpdate();

    /** Feed-forward compressor with a hard knee over a juce::dsp process context of double blocks.
        Channels beyond the prepared channel count pass unchanged. */
    template <typename ProcessContext>
    void process (const ProcessContext& context)
    {
        const auto& inputBlock = context.getInputBlock();
        auto& outputBlock = context.getOutputBlock();
        const auto numChannels = std::min (inputBlock.getNumChannels(), outputBlock.getNumChannels());
        const auto numSamples = static_cast<int> (std::min (inputBlock.getNumSamples(), outputBlock.getNumSamples()));

        if (context.isBypassed)
        {
            if (context.usesSeparateInputAndOutputBlocks())
                outputBlock.copyFrom (inputBlock);
            return;
        }

        for (size_t c = 0; c < numChannels; ++c)
            processChannel (static_cast<int> (c), inputBlock.getChannelPointer (c), outputBlock.getChannelPointer (c),
                            numSamples);
    }

    /** Hard-knee compression of one channel (source and destination may be the same). */
    void processChannel (int channel, const double* source, double* destination, int numSamples);

    /** first's block form followed by second's on two channels in place, both stages and both channels in one
        pass; the same as first.processChannel on channel 0 and 1, then second's. Stages prepared for fewer
        than two channels run one after the other as those calls. */
    static void processStereoInSeries (CompressorStage& first, CompressorStage& second, double* left, double* right,
                                       int numSamples);

    /** One sample with knee, gain limit and time variation; *limited (when given) tells whether the gain was
        held at the reduction limit. */
    double processSample (int channel, double sideChain, double input, int* limited);

    /** processSample (channel, sideChain[i], samples[i], nullptr) for every sample in order, in place; the gain
        factor after each sample goes to gainFactors. */
    void processSamples (int channel, const double* sideChain, double* samples, float* gainFactors, int numSamples);

    /** Once per block: derives the automatic attack and release times from the detector signal. */
    void updateAutoTimes (const double* detectorInput, int numSamples);

    // Processing-thread state
    int rising = 0;
    float gainFactor = 0.0f;
    EnvelopeFollower follower;
    double thresholdLinear = 1.0;
    double thresholdInverse = 1.0;
    double ratioInverse = 1.0;

    // Settings (any thread), taken over by updateCoefficients()
    std::atomic<double> thresholdDb { 0.0 };
    std::atomic<double> ratio { 1.0 };
    std::atomic<double> attackTime { 1.0 };
    std::atomic<double> releaseTime { 100.0 };
    std::atomic<double> kneeDb { 0.0 };
    std::atomic<double> maxReductionDb { 50.0 };
    std::atomic<int> mode { 0 }; // 1 = expander below the threshold, anything else = compressor above it

    double lastRoundedLevel = -999.0;
    std::atomic<bool> attackVariation { false };
    std::atomic<bool> releaseVariation { false };

private:
    void takeOverSettings();

    /** What processSample needs of the detector level L = 20 log10 (env) (at least -100 dB): L itself where it
        must, otherwise only R = round (L) and whether L lies inside the knee and above -60 dB. Within an
        interval of env that holds none of the dB values where one of these changes, they are the same for
        every env, so the logarithm is taken only when env leaves the interval of the last one taken. */
    struct LevelFacts
    {
        double roundedLevel = 0.0;
        bool inKneeRange = false; // lo < L < hi
        bool aboveFloor = false;  // L > -60
        double validBelow = 0.0, validAbove = 0.0; // env strictly between these: the same facts
    };

    LevelFacts levelFactsFor (double env, int channel) noexcept;

    /** processSample after the follower: the gain for the detector level env, applied to input. */
    double computeSample (int channel, double env, double input, int* limited);
    void forgetLevelFacts() noexcept;

    struct Settings
    {
        double thresholdDb = 0.0, ratio = 1.0, attackTime = 1.0, releaseTime = 100.0, kneeDb = 0.0,
               maxReductionDb = 50.0;
        int mode = 0;
    };

    Settings current;
    LevelFacts levelFacts[2];
    double limitGain = 0.0; // 10^(-maxReductionDb / 20)
    std::atomic<unsigned int> updateRequests { 0 };
    unsigned int updatesDone = 0;
    std::atomic<unsigned int> resetRequests { 0 };
    unsigned int resetsDone = 0;
};
