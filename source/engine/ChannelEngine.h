#pragma once

#include "engine/LatencyDelay.h"
#include "engine/stk/DSPContext.h"
#include "engine/stk/RandomSource.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class CompressorStage;
class DryWetProcessor;
class DualStageLimiter;
class FilterBand;
class FirOversampler;
class K_486;

/** The tape model's dynamics-and-saturation channel.

    A fixed chain: input trim, mid/side split, two saturation stages with optional oversampling, four
    equaliser slots (two on the audio, two on the detector), a detector high-pass, a compressor whose gain
    reduction also drives a pair of saturators, a drive stage, a harmonics stage, a dry/wet mix, two
    dual-stage limiters, output gain and three listen modes. Every stage is configured through 65 numbered
    parameters (setParameter); prepare() returns all of them to channelEngineDefaults.

    The engine is the sample-rate context of its own twelve saturators.

    Threads: process() runs on the audio thread. setParameter() may be called from any thread: it only hands
    the value over (one wait-free slot per index, the latest value wins) and the audio thread applies every
    pending value, in index order, at the start of its next process() call, so no filter, limiter or
    oversampling set-up is ever rewritten while a block is being processed. initialise() and prepare() must
    not run at the same time as process().

    Latency: none with oversampling off (the defaults). With oversampling on the processed path is late by
    the oversamplers' latency (the polyphase IIR factors: their truncated latency per stage; the FIR mode:
    20 samples per stage), and the dry path inside the engine is delayed to match.
*/
class ChannelEngine : public stk::DSPContext
{
public:
    static constexpr int numParameters = 65;

    /** Source of the millisecond time that paces the random drift. */
    using MillisecondClock = std::function<std::uint32_t()>;

    ChannelEngine();
    ~ChannelEngine();

    /** Resets saturator curves and envelopes, the limiters, the compressor state and the detector
        high-pass. Call before prepare(). */
    void initialise();

    /** Prepares every member for the ProcessSpec (rebuilding the oversamplers for its channel count) and replays
        the 65 defaults. */
    void prepare (const juce::dsp::ProcessSpec& newSpec);

    /** Sets parameter index (0 to 64) to value; indices 29, 41, 64 and those outside 0 to 64 are ignored.
        Safe from any thread; takes effect at the start of the next process() (prepare() replays the
        defaults and drops what was pending before it). */
    void setParameter (int index, float value);

    /** Processes the first channels (as many as prepared) of the buffer in place; further channels are left
        alone. Blocks longer than the prepared maximum are processed in pieces; non-finite input samples are
        treated as silence. */
    void process (juce::AudioBuffer<double>& buffer);

    /** Seeds the engine's random sources (gain-reduction jitter and random drift). */
    void seedRandomSources (std::uint32_t seed) noexcept;

    /** Replaces the millisecond clock of the random drift (by default the system's millisecond counter).
        Call it while no block is being processed. */
    void setMillisecondClock (MillisecondClock clock);

private:
    friend struct ChannelEngineTestAccess;

    // random drift state: current draw, previous applied draw, time of the last application
    struct DriftState
    {
        float current = 0.0f;
        float previous = -1.0f;
        std::uint32_t lastApplied = 0;
    };

    // the two saturation stages
    enum class Stage
    {
        first,
        second
    };

    using OversamplerSet = std::array<std::unique_ptr<juce::dsp::Oversampling<double>>, 4>;

    // Largest compensation any oversampling mode can ask for, so that the compensation delays are sized once.
    static constexpr int firCompensationSamples = 20;

    //==============================================================================
    void applyParameter (int index, float value);
    void applyPendingParameters();
    void clearPendingParameters() noexcept;
    double p (int index) const noexcept;
    void store (int index, float value) noexcept;

    void processSection (juce::AudioBuffer<double>& buffer, int startSample, int numSamples);
    void processBlock (juce::AudioBuffer<double>& w);

    //==============================================================================
    // oversampling
    bool isOversamplingOn() const noexcept;
    void updateOversampling();
    void chooseOversamplingFactor();
    void resetOversamplers();
    void createOversamplers();
    void runSaturationStage (Stage stage);

    // saturation stages
    void firstDriveStage (juce::AudioBuffer<double>& buffer);
    void secondDriveStage (juce::AudioBuffer<double>& buffer);
    void baseRateStage (juce::AudioBuffer<double>& buffer, double preGainDb, float selector, K_486& sine,
                        K_486& softClip);
    void saturateFirstStage (juce::dsp::AudioBlock<double>& block);
    void saturateSecondStage (juce::dsp::AudioBlock<double>& block);
    static void saturateBlock (juce::dsp::AudioBlock<double>& block, K_486* saturator);
    static float driveCurve (float x);
    void setStageDrive (Stage stage, float driveDb);

    // drive and harmonics
    void applyDriveStage();
    void setDriveAmount (double percent);
    void resetDriveStages();
    void setHarmonicsDrive (float amount);
    void applyHarmonicsParameter (float value);
    void applyHarmonics (juce::AudioBuffer<double>& buffer);
    void resetHarmonicsStages();

    // mid and side
    static void extractMid (juce::AudioBuffer<double>& buffer);
    static void extractSide (juce::AudioBuffer<double>& buffer);
    /** target := source with its first two channels made the mid (sign 1) or the side (sign -1), as a copy and
        extractMid or extractSide would make it. */
    static void midOrSideInto (juce::AudioBuffer<double>& target, const juce::AudioBuffer<double>& source, double sign);
    void decodeMidSide (const juce::AudioBuffer<double>& mid, const juce::AudioBuffer<double>& side,
                        juce::AudioBuffer<double>& out);

    // limiters and polarity
    void applyLimiter (juce::AudioBuffer<double>& buffer);
    void applyOutputLimiter (juce::AudioBuffer<double>& buffer);
    static void runLimiter (DualStageLimiter& limiterToRun, juce::AudioBuffer<double>& buffer);
    void prepareLimiter (DualStageLimiter& limiterToPrepare, double rate, int blockSize);
    void resetLimiter (DualStageLimiter& limiterToReset);
    void prepareOutputLimiter (double rate, int blockSize);
    void resetOutputLimiter();
    static void invertPolarity (juce::AudioBuffer<double>& buffer);

    // equaliser slots
    static void setBand (FilterBand& band, float frequency, float q, float scaleOffset, float gain);
    static void setBandScaled (FilterBand& band, float ignored, float frequency, float q, float scaleOffset,
                               float gain);
    static void setBandDrift (FilterBand& band, float offset);
    void setUpSlot (int slot);

    /** The first filter of the slots on the main and on the detector buffer, where the first slot switched on
        for that buffer filters it (its shelf, or its first peak): nothing else touches the buffer before it in
        processSlots(), so it may run beside the band passes. The slot number, or 0. */
    struct EarlySlotFilters
    {
        int slotOfMain = 0, slotOfDetector = 0;
    };
    EarlySlotFilters earlySlotFilters() const noexcept;
    FilterBand* firstFilterOfSlot (int slot) const noexcept;

    /** The four slots in order; the first filters named in done have been run already. */
    void processSlots (const EarlySlotFilters& done);
    void prepareFilterBands (const juce::dsp::ProcessSpec& bandSpec);

    // detector
    void prepareSideChainFilter();
    void updateSideChainFilter();
    void applyDetectorHighPass();
    void applyStereoLink();

    // random drift
    void updateRandomDrift();
    float drawDrift() noexcept;

    // compressor
    void applyCompressor (juce::AudioBuffer<double>& detector, juce::AudioBuffer<double>& main);

    static double decibelsToGain (double db) noexcept;
    static int truncateSetting (double value) noexcept;
    static void copyInto (juce::AudioBuffer<double>& destination, const juce::AudioBuffer<double>& source)
    {
        destination.makeCopyOf (source, true);
    }

    //==============================================================================
    // members in the order of the design
    juce::AudioBuffer<double> detectorBuffer;
    std::array<std::atomic<float>, numParameters> parameterValues;
    std::atomic<double> attackSeconds { 0.0 };  // parameter 9
    std::atomic<double> releaseSeconds { 0.0 }; // parameter 10
    juce::AudioBuffer<double> mainBuffer;
    juce::AudioBuffer<double> delayedInput;
    std::unique_ptr<K_486> grSoftClip, grSineShaper;
    std::unique_ptr<K_486> stage1SoftClip, stage1Sine;
    std::unique_ptr<K_486> stage2SoftClip, stage2Sine;
    std::unique_ptr<DryWetProcessor> dryWet;
    std::unique_ptr<K_486> driveSine, driveSoftClip;
    std::unique_ptr<DualStageLimiter> limiter;
    int sampleRateHz = 44100;
    juce::AudioBuffer<double> bandScratch1, bandScratch2, bandScratch3, bandScratch4;
    juce::dsp::StateVariableTPTFilter<double> sideChainFilter;
    std::unique_ptr<FilterBand> lowShelf1, highShelf1, lowShelf2, highShelf2;
    std::unique_ptr<FilterBand> bandPass1, bandPass2, bandPass3, bandPass4;
    std::unique_ptr<FilterBand> peak1, peak2, peak3, peak4, peak5, peak6, peak7, peak8;
    const float lowShelf1Q = 0.907f;
    const float highShelf1Q = 0.707f;
    const float lowShelf2Q = 0.707f;
    const float highShelf2Q = 0.707f;
    const float bandPass1Q = 0.4f;
    const float bandPass2Q = 0.4f;
    const float bandPass3Q = 0.4f;
    const float bandPass4Q = 0.4f;
    const float peakLowerQ = 0.84945f;
    const float peakUpperQ = 2.002f;
    stk::RandomSource randomGenerator; // gain-reduction jitter
    std::unique_ptr<CompressorStage> compressor;
    DriftState ceilingDrift, bandDrift;
    juce::AudioBuffer<double> harmonicsBufferA, harmonicsBufferB;
    std::unique_ptr<K_486> harmonicsSoftClipBase, harmonicsSoftClipDriven, harmonicsSineBase, harmonicsSineDriven;
    float harmonicsGain = 1.0f;
    int oversamplingFactorIndex = 0;
    LatencyDelay latencyDelayA, latencyDelayB;
    OversamplerSet oversamplersA, oversamplersB;
    std::unique_ptr<FirOversampler> firOversampler1;
    juce::AudioBuffer<double> firWorkBuffer1;
    std::unique_ptr<FirOversampler> firOversampler2;
    juce::AudioBuffer<double> firWorkBuffer2;
    std::unique_ptr<DualStageLimiter> outputLimiter;
    juce::AudioBuffer<double> midBuffer, sideBuffer;
    std::unique_ptr<FilterBand> sideChainHighPass;
    juce::dsp::ProcessSpec spec { 44100.0, 512, 2 };

    //==============================================================================
    // prepared working memory, so that processing never allocates
    juce::AudioBuffer<double> workBuffer;       // the block being processed (W)
    juce::AudioBuffer<double> compressorScratch; // the detector copy of the compressor (T)
    std::vector<float> softClipAmounts, sineShaperAmounts; // per-sample amounts of the gain-reduction saturators
    std::vector<float> compressorGains;                     // the compressor's gain factor after each sample
    bool prepared = false;
    bool slotFiltersBesideBandPasses = true; // tests compare with every slot filter in processSlots()

    // hand-off of parameter values set outside the audio thread
    std::array<std::atomic<float>, numParameters> pendingValues;
    std::array<std::atomic<bool>, numParameters> pendingFlags;
    std::atomic<bool> anyPending { false };

    stk::RandomSource driftRandom;
    MillisecondClock millisecondClock;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChannelEngine)
};
