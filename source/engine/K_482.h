#pragma once

#include "engine/BBDelay.h"
#include "engine/DryWetProcessor.h"
#include "engine/K_486.h"
#include "engine/MClipper.h"
#include "engine/RampedGain.h"
#include "engine/stk/DelayL.h"
#include "engine/stk/MSmoother.h"
#include "engine/stk/WaveShapeBank.h"

#include <juce_dsp/juce_dsp.h>
#include <juce_events/juce_events.h>

#include <array>
#include <atomic>
#include <memory>
#include <vector>

namespace stk
{
class DSPContext;
}

/** Tape-delay stage.

    The wet path works on a copy of the block: input gain, a short offset delay per channel, one
    bucket-brigade echo per channel, a Butterworth low-pass / high-pass pair, a saturator, output gain and a
    clipper. The wet block is then mixed with the untouched input by a smoothed blend (the wet proportion),
    and the mix replaces the input block. Only channels 0 and 1 pass through the offset delays and echoes.

    The setters may be called from a parameter thread: they store atomics that the audio thread takes over
    at its next block (the blend target at its next skipBlend() or process()).

    Robustness: blocks longer than the prepared maximum are processed in pieces of the prepared size and
    channels beyond the prepared count pass unchanged, so processing never allocates. After a block that
    carried NaN or infinity, the first block with clean input starts the offset delays and the filters from
    silence (the echoes never take such a sample in).
*/
class K_482 : public juce::MultiTimer
{
public:
    explicit K_482 (stk::DSPContext* context);
    ~K_482() override;

    void prepare (const juce::dsp::ProcessSpec& newSpec);

    /** Processes the block in place. */
    void process (juce::AudioBuffer<double>& block);

    void setInputGain (float g);
    void setOutputGain (float g);

    /** Offset delays in seconds (kept within 1 sample .. 1 second); they glide to a new value. */
    void setDelayTimes (float secondsLeft, float secondsRight);

    /** Delay-time targets of the two echoes in seconds. */
    void setEchoTimes (float secondsLeft, float secondsRight);

    /** Feedback of both echoes (each stores f x 0.25). */
    void setFeedback (float f);

    void setLowPassCutoff (float hz);
    void setHighPassCutoff (float hz);

    /** Wet proportion of the output mix, reached by a linear ramp of 10 ms that advances through skipBlend(). */
    void setBlend (float b);

    /** Advances the blend ramp by numSamples steps; called once per host block before processing. */
    void skipBlend (int numSamples);

    /** Mixes with the sin3dB rule instead of the linear one. */
    void useSin3dBBlend();

    /** For a stage whose blend, once at 0, never rises again until its next prepare: while the mix rests fully
        dry (blend and mixer settled at 0), the block passes unchanged and the wet path, whose output nothing
        would hear, is not run. */
    void setIdleWhileDry (bool shouldIdle) noexcept { idleWhileDry = shouldIdle; }

    void setSaturation (float s);
    void setLfoRate (float hz);
    void setLfoDepth (float d);
    void setSaturatorAmount (float a);

    /** Snap threshold scale of the setting smoothers of both echoes. */
    void setEchoSnapScale (double scale);

    /** The longest echo time an owner will give this stage (setEchoTimes). From the next prepare on, each echo
        keeps only what that time reaches (longer times are held at it); without it an echo keeps its whole
        18 s line (a stage whose echo times are never set echoes at 18 s). */
    void setLongestEchoTime (float seconds);

    // Observers.
    const juce::dsp::ProcessSpec& getSpec() const noexcept { return spec; }
    const stk::BBDelay& getEchoLeft() const noexcept { return echoLeft; }
    const stk::BBDelay& getEchoRight() const noexcept { return echoRight; }
    const stk::DelayL& getOffsetDelayLeft() const noexcept { return offsetDelayLeft; }
    const stk::DelayL& getOffsetDelayRight() const noexcept { return offsetDelayRight; }
    float getOffsetSecondsLeft() const noexcept { return offsetSecondsLeft.load(); }
    float getOffsetSecondsRight() const noexcept { return offsetSecondsRight.load(); }
    float getFeedbackSetting() const noexcept { return feedbackSetting.load(); }
    float getSaturationSetting() const noexcept { return saturationSetting.load(); }
    double getLowPassCutoff() const noexcept { return lowPassCutoff.load(); }
    double getHighPassCutoff() const noexcept { return highPassCutoff.load(); }
    /** Cut-offs the filters used for the last block, after smoothing and limiting. */
    double getLowPassInUse() const noexcept { return lowPassInUse; }
    double getHighPassInUse() const noexcept { return highPassInUse; }
    /** Coefficients {b0, b1, b2, a1, a2} (a0 = 1) of the filters. */
    std::array<double, 5> getLowPassCoefficients() const;
    std::array<double, 5> getHighPassCoefficients() const;
    double getCurrentBlend() const noexcept { return blend.getCurrentValue(); }
    double getBlendTarget() const noexcept { return blendTarget.load(); }
    /** The band-limited wave shapes, built by the first prepare (shared by every stage: they never change). */
    const WaveShapeBank& getWaveShapes() const noexcept;

private:
    using IirCoefficients = juce::dsp::IIR::Coefficients<double>;

    /** The low-pass, then the high-pass, on every channel of the wet buffer in place: each channel's filters as
        a juce::dsp::IIR::Filter of order 2 runs them (the same operations, and its snap to zero of the state
        after the block), channels 0 and 1 side by side in one pass. */
    void filterWet (int numChannels, int numSamples) noexcept;

    void timerCallback (int) override {}

    void applyPendingSettings();
    void updateCutoffs();
    void processPiece (juce::AudioBuffer<double>& block, int numChannels);
    void clearAfterNonFiniteInput();

    stk::BBDelay echoLeft, echoRight;
    juce::dsp::ProcessSpec spec { 44100.0, 512, 2 };
    stk::DelayL offsetDelayLeft, offsetDelayRight;
    std::atomic<double> lowPassCutoff { 10000.0 };
    std::atomic<double> highPassCutoff { 10.0 };
    MSmoother lowPassSmoother, highPassSmoother;
    IirCoefficients::Ptr lowPassCoefficients, highPassCoefficients;
    std::vector<std::array<double, 4>> filterStates; // per prepared channel: low-pass, then high-pass state
    juce::AudioBuffer<double> wetBuffer;
    juce::SmoothedValue<double, juce::ValueSmoothingTypes::Linear> blend { 0.0 };
    std::atomic<float> offsetSecondsLeft { 0.0f }, offsetSecondsRight { 0.0f };
    std::unique_ptr<RampedGain> inputGain, outputGain;
    std::unique_ptr<K_486> saturator;
    std::unique_ptr<DryWetProcessor> mixer;
    std::atomic<float> feedbackSetting { 0.0f };
    std::atomic<float> saturationSetting { 0.0f };
    std::unique_ptr<MClipper> clipper;
    const WaveShapeBank* waveShapes = nullptr;

    // Hand-over from the setters to the audio thread.
    std::atomic<double> blendTarget { 0.0 };
    std::atomic<bool> offsetsChanged { false };

    double lowPassInUse = 1.0;
    double highPassInUse = 1.0;
    int preparedChannels = 0;
    int preparedBlockSize = 0;
    bool prepared = false;
    bool poisoned = false;
    bool idleWhileDry = false;

    JUCE_DECLARE_NON_COPYABLE (K_482)
};
