// The prepare step: every engine object set up for the sample rate, block size and channel count, the
// bypass latency delay, and the shelf and bias bands that follow the tape model.

#include "processor/PluginProcessor.h"

#include "common/Identifiers.h"
#include "common/NumberParser.h"
#include "common/ProcessWideValues.h"

#include <cmath>
#include <limits>

void PluginProcessor::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    // A host that announces no block size still gets buffers of one sample.
    samplesPerBlock = juce::jmax (1, samplesPerBlock);

    const auto* inputBus = getBus (true, 0);
    const auto numChannels = inputBus != nullptr ? inputBus->getNumberOfChannels() : 0;
    processSpec = { sampleRate, (juce::uint32) samplesPerBlock, (juce::uint32) numChannels };

    const int bufferChannels = juce::jmax (1, numChannels);
    for (auto* buffer : { &dryBuffer, &workBuffer, &midBuffer, &sideBuffer, &parallelSaturationBuffer,
                          &conversionBuffer, &sideChainBuffer })
        buffer->setSize (bufferChannels, samplesPerBlock, false, true, true);
    for (auto& buffer : parallelStereoBuffers)
        buffer.setSize (bufferChannels, samplesPerBlock, false, true, true);

    // The replays below latch the tape switches at once: a fade asked for before this step has nothing left to
    // do (one asked for while it runs still comes).
    tapeSwitchFadeRequested.store (false);
    tapeSwitchFade.prepare (sampleRate);
    dimGain.store (tapeSwitchFade.getGain());

    // The tape model's level window starts empty (0 dB levels). It spans the same stretch of audio whatever
    // block size the host announces or plays.
    restartLevelFollower();
    for (auto& value : tapeModelSentValues)
        value = std::numeric_limits<float>::quiet_NaN();

    resetMeters (processSpec);

    startTimer (ProcessorTimer::peakFall, 50);
    if (hostShowsGainReduction())
        startTimer (ProcessorTimer::gainReductionReport, 50);

    prepareLatencyDelay();
    prepareEngine();

    {
        // An option text that is no number reads like a missing option (-1).
        const auto option = getDefaultPresetExtraValue (Identifiers::audioDimming, Identifiers::extraTag);
        auto v = juce::jlimit (-1000000, 1000000, NumberParser::toInt (option, -1)) - 1;
        if (v == -1)
            v = audioDimmingTransitionDefault;
        audioDimmingTransition = (float) v;
    }
    {
        const auto option = getDefaultPresetExtraValue (Identifiers::colourBlind, Identifiers::extraTag);
        auto x = (float) juce::jlimit (-1.0e6, 1.0e6, NumberParser::toDouble (option, -1.0) - 1.0);
        if (x < -1.0f)
            x = 0.0f;
        ProcessWideValues::colourBlindMode = x;
    }

    replayParameters();
}

void PluginProcessor::releaseResources()
{
    // No block follows until the next prepare: the window shows a stopped transport, not the last block's.
    isPlaying.store (false);
}

void PluginProcessor::restartLevelFollower() noexcept
{
    for (auto& level : levelHistory)
        level = 0.0f;
    levelSegmentSquares[0] = levelSegmentSquares[1] = 0.0;
    levelSegmentFill = 0;
    tapeModelSendPending = true;
}

void PluginProcessor::prepareLatencyDelay()
{
    // The ring has room for the longest latency the processor reports (the 1.1 ms modulation delay, or what
    // is reported right now when that is longer) plus one block, so the bypass delay can follow every later
    // change of the reported latency on the audio thread without touching the ring's storage.
    const auto modulationLatency = (int) (0.0011 * processSpec.sampleRate);
    const auto capacity = juce::jmax (0, modulationLatency + 1, getLatencySamples());

    latencyDelay->delaySeconds = 0.0011f;
    latencyDelay->bypassed = false;
    latencyDelay->prepare (processSpec, capacity);
    followReportedLatency();
}

namespace
{
/** Cut-off and resonance of a state-variable filter, kept inside the range the filter accepts. */
void setStateVariableFilter (juce::dsp::StateVariableTPTFilter<double>& filter, double sampleRate, double cutoff,
                             double resonance)
{
    if (sampleRate > 0.0)
        cutoff = juce::jlimit (1.0, 0.49 * sampleRate, cutoff);
    filter.setCutoffFrequency (cutoff);
    filter.setResonance (resonance);
}
} // namespace

void PluginProcessor::prepareEngine()
{
    const auto& spec = processSpec;
    const double sampleRate = spec.sampleRate;
    const int numChannels = (int) spec.numChannels;
    const int maximumBlock = (int) spec.maximumBlockSize;
    // The JUCE filters need at least one channel, also in a host without an input bus.
    const juce::dsp::ProcessSpec filterSpec { sampleRate, spec.maximumBlockSize,
                                              (juce::uint32) juce::jmax (1, numChannels) };

    // Every setting is brought up to date first: the objects below start their smoothers at their current
    // settings (instead of gliding there from what they held before), so one prepare leaves the same state
    // as several. The prepare step replays the parameters again afterwards, on the prepared objects.
    replayParameters();

    // 1 to 4: mixer, dynamic bands, channel engine, modulation units (the second one flanges).
    dryWet->prepare (spec);
    for (auto& band : dynamicBands)
        band.prepare (spec);
    channelEngine.initialise();
    channelEngine.prepare (spec);
    tapeFx1.prepare (spec);
    tapeFx2.setFlangeMode();
    tapeFx2.prepare (spec);
    // A unit's prepare leaves its comb feedback gliding from the previous setting: start both at their own.
    tapeFx1.reset();
    tapeFx2.reset();

    // 5, 6: the modulation units' inputs and their 15 ms equal-power cross-fade.
    tapeFxBuffer1.setSize (numChannels, maximumBlock, false, true, true);
    tapeFxBuffer2.setSize (numChannels, maximumBlock, false, true, true);
    tapeFxCrossfade.reset ((int) std::floor (sampleRate * 0.015));
    tapeFxCrossfade.setCurrentAndTargetValue ((int) params.modMode.load() == 0 ? 1.0f : 0.0f);

    // 7: every registered DSP client learns the rate.
    dspContext.setSampleRate (sampleRate);

    // 8, 9: tape-delay stages. The first one's times, feedback, filters and blend come from the DLY parameters.
    // Their fixed settings are also given before they prepare, so that the stages start from them (their
    // smoothers and LFOs take the settings held at prepare time) whether this is the first prepare or not.
    configureTapeDelays();
    tapeDelay1->prepare (spec);
    tapeDelay2->prepare (spec);
    configureTapeDelays();

    // 10: input, output and side gains start flat at the current Input and Output values.
    {
        const auto* inputValue = apvts.getRawParameterValue (Identifiers::input);
        const auto* outputValue = apvts.getRawParameterValue (Identifiers::output);
        const float inputDb = inputValue != nullptr ? inputValue->load() : params.input.load();
        const float outputDb = outputValue != nullptr ? outputValue->load() : params.output.load();
        inputGain->setGainImmediately (decibelsToGain (inputDb));
        outputGain->setGainImmediately (decibelsToGain (outputDb));
        sideGain->setGainImmediately (decibelsToGain (outputDb));
    }

    // 11: parallel saturation path.
    parallelSaturationSvf->reset();
    parallelSaturationSvf->prepare (filterSpec);
    parallelSaturationSvf->setType (juce::dsp::StateVariableTPTFilterType::highpass);
    setStateVariableFilter (*parallelSaturationSvf, sampleRate, parallelSaturationCutoffHz,
                            parallelSaturationSvf->getResonance());
    parallelSaturationHighPass->prepare (spec);
    parallelSaturationHighPass->setQ (0.707f);
    parallelSaturationHighPass->setGain (1.0f);
    parallelSaturationHighPass->setFrequency (parallelSaturationCutoffHz > 0.0 ? (float) parallelSaturationCutoffHz
                                                                                : 5.0f);
    parallelSaturationHighPass->applyPendingDesign();
    parallelSaturator->prepare (spec);
    parallelSaturator->setAmount ((float) parallelSaturationDrive);
    parallelSaturator->setMode (1);
    parallelSaturator->setMode (0);

    // 12: parallel stereo stage.
    prepareParallelStereo();

    // 13: low-band section.
    peakBand->prepare (spec);
    lowCut->prepare (spec);
    peakBand->setQ (0.55f);
    lowCut->setQ (0.707f);
    lowBandGroup1->prepare (spec);
    lowBandGroup2->prepare (spec);
    updateBiasBands (0.0f, -1.0f);

    // 14: output limiter and the gain-reduction ramp (2 s fall).
    outputLimiter->reset();
    outputLimiter->ceilingDb = (double) params.limiterCeiling.load();
    outputLimiter->updateParameters();
    outputLimiter->releaseTime = 10.0;
    outputLimiter->updateParameters();
    outputLimiter->sampleRate = sampleRate;
    outputLimiter->stage1.prepare (spec);
    outputLimiter->stage2.prepare (spec);
    outputLimiter->updateParameters();
    outputLimiter->reset();
    outputLimiter->stage1.applyPendingUpdate();
    outputLimiter->stage2.applyPendingUpdate();
    gainReductionRamp.reset ((int) std::floor (2.0 * sampleRate));
    gainReductionRamp.setCurrentAndTargetValue (0.0);
    meters.gainReduction.store (0.0);

    // 15 to 17: saturator pair (makes 15 Hz the shared DC-blocker cut-off), hiss, fixed tone band.
    saturators.prepare (spec);
    hiss.prepare (spec);
    hiss.selectAdditiveMode();
    toneBand.prepare (spec);
    toneBand.setFrequency (647.8f);
    toneBand.updateCoefficients();
    toneBand.setGain (std::pow (10.0f, -0.0605f));
    toneBand.updateCoefficients();
    toneBand.setQ (0.85f);
    toneBand.updateCoefficients();
    toneBand.applyPendingDesign();

    // 18: shelves and bias bands.
    prepareShelfAndBiasBands();

    // 19: lo-fi band limiter: low shelf, high shelf, peak.
    {
        static constexpr int types[3] { 2, 3, 5 };
        static constexpr double frequencies[3] { 95.0, 5000.0, 800.0 };
        static constexpr double gains[3] { -0.5, -0.5, 0.63 };
        for (int i = 0; i < 3; ++i)
        {
            auto& section = loFiSections[i];
            section.type = types[i];
            section.prepare (spec);
            section.useSmoothedGain = true;
            section.frequency = frequencies[i];
            section.updateCoefficients();
        }
        for (int i = 0; i < 3; ++i)
            loFiSections[i].setGain (gains[i]);
        loFiSections[2].q = 0.5;
        loFiSections[2].updateCoefficients();
    }

    // 20: compensation gains.
    preGain->setGainImmediately (std::pow (10.0f, -0.45f));
    postGain->setGainImmediately (std::pow (10.0f, 0.45f));
}

void PluginProcessor::configureTapeDelays()
{
    tapeDelay1->setLfoRate (0.0f);
    tapeDelay1->setLfoDepth (0.0f);
    tapeDelay1->setSaturation (0.0f);
    tapeDelay1->setSaturatorAmount (0.0f);
    tapeDelay1->setInputGain (std::pow (10.0f, 0.6f));
    tapeDelay1->setOutputGain (std::pow (10.0f, -0.3f));
    tapeDelay1->useSin3dBBlend();
    // DLY Ips sets echo times of 0.25 s (7.5 Ips) at the longest: the echoes keep no more than that.
    tapeDelay1->setLongestEchoTime (0.25f);

    tapeDelay2->setDelayTimes (0.0f, 0.0f);
    tapeDelay2->setFeedback (0.0f);
    tapeDelay2->setLowPassCutoff (21000.0f);
    tapeDelay2->setHighPassCutoff (1.0f);
    tapeDelay2->setLfoRate (0.0f);
    tapeDelay2->setLfoDepth (0.0f);
    tapeDelay2->setSaturation (0.0f);
    tapeDelay2->setSaturatorAmount (0.0f);
    tapeDelay2->setInputGain (std::pow (10.0f, 0.15f));
    tapeDelay2->setOutputGain (1.0f);
    tapeDelay2->setEchoSnapScale (30.0);
    // Its blend glides to 0 after each prepare and stays there: from then on its output is its input.
    tapeDelay2->setIdleWhileDry (true);
    tapeDelay2->setBlend (0.0f);
}

void PluginProcessor::prepareParallelStereo()
{
    const double sampleRate = processSpec.sampleRate;
    const juce::dsp::ProcessSpec filterSpec { sampleRate, processSpec.maximumBlockSize,
                                              (juce::uint32) juce::jmax (1, (int) processSpec.numChannels) };

    parallelStereoFilter->prepare (filterSpec);
    parallelStereoFilter->setType (juce::dsp::StateVariableTPTFilterType::highpass);
    for (auto& saturator : parallelStereoSaturators)
    {
        saturator->prepare (processSpec);
        saturator->setDcBlockerCutoff (3.0f);
        saturator->setAmount (0.0f);
    }
    setStateVariableFilter (*parallelStereoFilter, sampleRate, 38.0 + 52.0 * (double) parallelStereoTune / 100.0,
                            0.55);
}

void PluginProcessor::prepareShelfAndBiasBands()
{
    struct Setting
    {
        FilterBand& band;
        float q, frequency;
    };

    const Setting settings[] { { lowShelf, 0.15f, 65.406f },       { highShelf, 0.6f, 2637.02f },
                               { tapeHighShelf, 0.6f, 2637.02f },  { biasLowShelf1, 0.5f, 150.0f },
                               { biasLowShelf2, 0.4f, 80.0f },     { biasHighShelf1, 0.4f, 8000.0f },
                               { biasHighShelf2, 0.4f, 12000.0f } };

    for (const auto& setting : settings)
    {
        setting.band.prepare (processSpec);
        setting.band.setQ (setting.q);
        setting.band.updateCoefficients();
        setting.band.setFrequency (setting.frequency);
        setting.band.updateCoefficients();
        setting.band.applyPendingDesign();
    }
}

void PluginProcessor::updateBiasBands (float a, float b)
{
    const float f = params.biasBandFrequency.load();
    const float k = params.biasBandAmount.load();
    const float x = params.effectiveBiasLow.load();

    // The low bands follow the opposite sign of the Bias LO shelves.
    const float m = params.biasLowSw.load() != 0.0f ? std::abs (x) * 3.135f / 10.0f : 0.0f;
    const float s = x > 0.0f ? -1.0f : 1.0f;
    const float c = juce::jlimit (0.001f, 100.0f, k + k * m * s);

    auto& group2 = *lowBandGroup2;
    group2.baseFrequency = f / 1.618f;
    group2.update (0.0f, -1.0f);
    group2.qIndex = 0.0f;
    group2.update (0.0f, -1.0f);
    group2.gainStep = 0.0f;
    group2.update (0.0f, -1.0f);
    group2.gainOffset = -5.0f - ((c - 0.0f) * 5.0f / 100.0f - 5.0f);
    group2.update (0.0f, -1.0f);

    peakBand->setFrequency ((a + 1.0f) * f, (b + 1.0f) * f);
    peakBand->updateCoefficients();
    const float G = 2.914f - ((f - 10.0f) * 0.486f / 35.0f + 1.214f);
    peakBand->setGain (G * (a + 1.0f), G * (b + 1.0f));
    peakBand->updateCoefficients();

    lowCut->setFrequency ((a + 1.0f) * 0.2f * f, (b + 1.0f) * 0.2f * f);
    lowCut->updateCoefficients();

    lowBandGroup1->baseFrequency = peakBand->isBypassed() ? 16.18f : f * 1.618f;
    lowBandGroup1->update (0.0f, -1.0f);
}
