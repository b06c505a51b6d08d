#include "engine/ChannelEngine.h"

#include "engine/CompressorStage.h"
#include "engine/DryWetProcessor.h"
#include "engine/DualStageLimiter.h"
#include "engine/FilterBand.h"
#include "engine/stk/FirOversampler.h"
#include "engine/K_486.h"
#include "common/StaticValueLists.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace
{
// Construction values of the stored parameters (prepare replaces all of them).
float constructionValue (int index) noexcept
{
    switch (index)
    {
        case 0: return 0.5f;
        case 8: return 1.0f;
        case 11: return 50.0f;
        case 16:
        case 26: return 45.0f;
        case 18:
        case 28: return 9000.0f;
        case 19:
        case 20:
        case 21:
        case 24:
        case 37:
        case 40:
        case 57:
        case 59:
        case 62:
        case 63: return 1.0f;
        case 36: return 10.0f;
        case 51:
        case 61: return 100.0f;
        default: return 0.0f;
    }
}

constexpr double constructionAttackSeconds = 0.022841;
constexpr double constructionReleaseSeconds = 0.081001;

// Indices that setParameter ignores completely.
bool isIgnoredIndex (int index) noexcept
{
    return index < 0 || index >= ChannelEngine::numParameters || index == 29 || index == 41 || index == 64;
}

// Largest compensation any oversampling mode can ask for, so that the compensation delays are sized once.
constexpr int firCompensationSamples = 20;

void copyInto (juce::AudioBuffer<double>& destination, const juce::AudioBuffer<double>& source)
{
    destination.makeCopyOf (source, true);
}
} // namespace

//==============================================================================
ChannelEngine::ChannelEngine()
    : grSoftClip (std::make_unique<K_486> (this)),
      grSineShaper (std::make_unique<K_486> (this)),
      stage1SoftClip (std::make_unique<K_486> (this)),
      stage1Sine (std::make_unique<K_486> (this)),
      stage2SoftClip (std::make_unique<K_486> (this)),
      stage2Sine (std::make_unique<K_486> (this)),
      dryWet (std::make_unique<DryWetProcessor>()),
      driveSine (std::make_unique<K_486> (this)),
      driveSoftClip (std::make_unique<K_486> (this)),
      limiter (std::make_unique<DualStageLimiter>()),
      lowShelf1 (std::make_unique<FilterBand> (7)),
      highShelf1 (std::make_unique<FilterBand> (8)),
      lowShelf2 (std::make_unique<FilterBand> (7)),
      highShelf2 (std::make_unique<FilterBand> (8)),
      bandPass1 (std::make_unique<FilterBand> (5)),
      bandPass2 (std::make_unique<FilterBand> (5)),
      bandPass3 (std::make_unique<FilterBand> (5)),
      bandPass4 (std::make_unique<FilterBand> (5)),
      peak1 (std::make_unique<FilterBand> (4)),
      peak2 (std::make_unique<FilterBand> (4)),
      peak3 (std::make_unique<FilterBand> (4)),
      peak4 (std::make_unique<FilterBand> (4)),
      peak5 (std::make_unique<FilterBand> (4)),
      peak6 (std::make_unique<FilterBand> (4)),
      peak7 (std::make_unique<FilterBand> (4)),
      peak8 (std::make_unique<FilterBand> (4)),
      compressor (std::make_unique<CompressorStage>()),
      harmonicsSoftClipBase (std::make_unique<K_486> (this)),
      harmonicsSoftClipDriven (std::make_unique<K_486> (this)),
      harmonicsSineBase (std::make_unique<K_486> (this)),
      harmonicsSineDriven (std::make_unique<K_486> (this)),
      firOversampler1 (std::make_unique<FirOversampler>()),
      firOversampler2 (std::make_unique<FirOversampler>()),
      outputLimiter (std::make_unique<DualStageLimiter>()),
      sideChainHighPass (std::make_unique<FilterBand> (3)),
      millisecondClock ([] { return static_cast<std::uint32_t> (juce::Time::getMillisecondCounter()); })
{
    for (int i = 0; i < numParameters; ++i)
    {
        parameterValues[(size_t) i].store (constructionValue (i), std::memory_order_relaxed);
        pendingValues[(size_t) i].store (0.0f, std::memory_order_relaxed);
        pendingFlags[(size_t) i].store (false, std::memory_order_relaxed);
    }

    attackSeconds.store (constructionAttackSeconds);
    releaseSeconds.store (constructionReleaseSeconds);
}

ChannelEngine::~ChannelEngine() = default;

void ChannelEngine::seedRandomSources (std::uint32_t seed) noexcept
{
    randomGenerator.seed (seed);
    driftRandom.seed (seed ^ 0x5bd1e995u);
}

void ChannelEngine::setMillisecondClock (MillisecondClock clock)
{
    if (clock)
        millisecondClock = std::move (clock);
}

//==============================================================================
void ChannelEngine::initialise()
{
    // The oversamplers are rebuilt by prepare(), once the new processing settings (and with it the channel count) is known.
    resetOversamplers();

    for (auto* s : { grSoftClip.get(), stage1SoftClip.get(), stage2SoftClip.get(), driveSoftClip.get() })
        s->setMode (0);

    for (auto* s : { grSineShaper.get(), stage1Sine.get(), stage2Sine.get(), driveSine.get() })
        s->setMode (1);

    for (auto* s : { grSoftClip.get(), stage1SoftClip.get(), stage2SoftClip.get(), driveSoftClip.get(),
                     grSineShaper.get(), stage1Sine.get(), stage2Sine.get(), driveSine.get() })
        s->resetOutputEnvelopes();

    resetLimiter (*limiter);
    compressor->resetEnvelopes();
    compressor->applyPendingUpdate();

    sideChainFilter.reset();
    sideChainFilter.setType (juce::dsp::StateVariableTPTFilterType::highpass);
    updateSideChainFilter();

    resetOutputLimiter();
}

void ChannelEngine::prepare (const juce::dsp::ProcessSpec& newSpec)
{
    clearPendingParameters();

    spec = newSpec;

    // Settings without a usable rate or block size still give a working engine.
    if (! (spec.sampleRate > 0.0) || ! std::isfinite (spec.sampleRate))
        spec.sampleRate = 44100.0;

    spec.maximumBlockSize = std::max<juce::uint32> (1, spec.maximumBlockSize);
    sampleRateHz = static_cast<int> (spec.sampleRate);

    setSampleRate (spec.sampleRate);
    resetRateDivisor();

    resetHarmonicsStages();
    prepareFilterBands (spec);

    grSineShaper->setAmount (0.01f);
    grSoftClip->setAmount (0.01f);

    dryWet->prepare (spec);
    dryWet->setDryAmount (static_cast<float> (p (3)));

    prepareLimiter (*limiter, spec.sampleRate, static_cast<int> (spec.maximumBlockSize));
    compressor->prepare (spec);
    prepareSideChainFilter();
    prepareOutputLimiter (spec.sampleRate, static_cast<int> (spec.maximumBlockSize));

    firOversampler1->prepare (spec);
    firOversampler2->prepare (spec);

    createOversamplers();

    int largestLatency = firCompensationSamples;

    for (auto* set : { &oversamplersA, &oversamplersB })
        for (auto& oversampler : *set)
        {
            oversampler->initProcessing (spec.maximumBlockSize);
            largestLatency = std::max (largestLatency, static_cast<int> (oversampler->getLatencyInSamples()));
        }

    for (auto* delayLine : { &latencyDelayA, &latencyDelayB })
    {
        delayLine->prepare (spec);
        // Size the ring once for the largest compensation, so that a later change of the oversampling mode
        // never reallocates it on the audio thread.
        delayLine->setDelay (largestLatency);
        delayLine->setDelay (0);
    }

    // Working memory for the largest block.
    const int channels = static_cast<int> (spec.numChannels);
    const int blockSize = std::max (1, static_cast<int> (spec.maximumBlockSize));

    for (auto* b : { &workBuffer, &detectorBuffer, &mainBuffer, &delayedInput, &bandScratch1, &bandScratch2,
                     &bandScratch3, &bandScratch4, &harmonicsBufferA, &harmonicsBufferB, &midBuffer,
                     &sideBuffer, &compressorScratch })
    {
        b->setSize (channels, blockSize, false, true, false);
        b->clear();
    }

    for (auto* b : { &firWorkBuffer1, &firWorkBuffer2 })
    {
        b->setSize (channels, blockSize * 2, false, true, false);
        b->clear();
    }

    for (int i = 0; i < numParameters; ++i)
        applyParameter (i, i < channelEngineDefaults.size() ? channelEngineDefaults[i] : 0.0f);

    prepared = true;
}

//==============================================================================
void ChannelEngine::setParameter (int index, float value)
{
    if (isIgnoredIndex (index))
        return;

    pendingValues[(size_t) index].store (value, std::memory_order_relaxed);
    pendingFlags[(size_t) index].store (true, std::memory_order_release);
    anyPending.store (true, std::memory_order_release);
}

void ChannelEngine::applyPendingParameters()
{
    if (! anyPending.exchange (false, std::memory_order_acq_rel))
        return;

    for (int i = 0; i < numParameters; ++i)
        if (pendingFlags[(size_t) i].exchange (false, std::memory_order_acq_rel))
            applyParameter (i, pendingValues[(size_t) i].load (std::memory_order_relaxed));
}

void ChannelEngine::clearPendingParameters() noexcept
{
    anyPending.store (false, std::memory_order_release);

    for (auto& flag : pendingFlags)
        flag.store (false, std::memory_order_release);
}

double ChannelEngine::p (int index) const noexcept
{
    if (index == 9)
        return attackSeconds.load (std::memory_order_relaxed);

    if (index == 10)
        return releaseSeconds.load (std::memory_order_relaxed);

    return static_cast<double> (parameterValues[(size_t) index].load (std::memory_order_relaxed));
}

void ChannelEngine::store (int index, float value) noexcept
{
    if (index == 9)
        attackSeconds.exchange (static_cast<double> (value));
    else if (index == 10)
        releaseSeconds.exchange (static_cast<double> (value));
    else
        parameterValues[(size_t) index].exchange (value);
}

void ChannelEngine::applyParameter (int index, float value)
{
    if (isIgnoredIndex (index))
        return;

    // The compressor's variation switches are set just before their value is stored.
    if (index == 62)
        compressor->attackVariation = (value != 0.0f);
    else if (index == 63)
        compressor->releaseVariation = (value != 0.0f);

    store (index, value);

    switch (index)
    {
        case 0:
            updateSideChainFilter();
            sideChainHighPass->setFrequency (value);
            sideChainHighPass->setQ (0.5f);
            sideChainHighPass->setGain (1.0f);
            break;

        case 1:
            if (value >= 0.0f)
                setStageDrive (Stage::second, value);
            break;

        case 2: setStageDrive (Stage::first, value); break;
        case 3: dryWet->setDryAmount (value); break;

        case 4:
        case 22:
        case 23:
        case 37:
        case 39:
        case 40: updateOversampling(); break;

        case 7:
            compressor->thresholdDb = static_cast<double> (value);
            compressor->updateCoefficients();
            break;

        case 8:
            compressor->ratio = static_cast<double> (value);
            compressor->updateCoefficients();
            break;

        case 9:
            compressor->attackTime = p (9) * 1000.0;
            compressor->updateCoefficients();
            break;

        case 10:
            compressor->releaseTime = p (10) * 1000.0;
            compressor->updateCoefficients();
            break;

        case 11:
            compressor->maxReductionDb = static_cast<double> (value);
            compressor->updateCoefficients();
            break;

        case 12:
            compressor->kneeDb = static_cast<double> (value);
            compressor->updateCoefficients();
            break;

        case 15:
        case 16: setUpSlot (1); break;
        case 17:
        case 18: setUpSlot (2); break;
        case 25:
        case 26: setUpSlot (3); break;
        case 27:
        case 28: setUpSlot (4); break;

        case 19:
            compressor->follower.autoRelease = (value != 0.0f);
            compressor->releaseTime = p (10) * 1000.0;
            compressor->updateCoefficients();
            break;

        case 20:
            compressor->follower.autoAttack = (value != 0.0f);
            compressor->attackTime = p (9) * 1000.0;
            compressor->updateCoefficients();
            break;

        case 34:
            limiter->ceilingDb = static_cast<double> (value);
            limiter->updateParameters();
            break;

        case 35: applyHarmonicsParameter (value); break;

        case 36:
            compressor->follower.timeScale = juce::jlimit (10.0f, 1000.0f, value * 900.0f / 10.0f + 100.0f);
            compressor->follower.updateCoefficients();
            break;

        case 38:
            compressor->mode = (value == 1.0f) ? 1 : 0;
            compressor->updateCoefficients();
            break;

        case 49:
            outputLimiter->ceilingDb = static_cast<double> (value);
            outputLimiter->updateParameters();
            break;

        case 51:
            setDriveAmount (static_cast<double> (value));
            applyHarmonicsParameter (static_cast<float> (p (35)));
            break;

        case 52: compressor->follower.autoAttackFactor = ((value + 10.0f) * 1.95f / 20.0f + 0.05f) * 0.9f; break;
        case 53: compressor->follower.autoReleaseFactor = ((value + 10.0f) * 1.95f / 20.0f + 0.05f) * 0.9f; break;

        case 58:
        {
            // 0 linear, 1 balanced, 2 sin3dB, 3 sin6dB; other values keep the current rule.
            using Rule = juce::dsp::DryWetMixingRule;

            if (value == 0.0f)
                dryWet->setMixingRule (static_cast<int> (Rule::linear));
            else if (value == 1.0f)
                dryWet->setMixingRule (static_cast<int> (Rule::balanced));
            else if (value == 2.0f)
                dryWet->setMixingRule (static_cast<int> (Rule::sin3dB));
            else if (value == 3.0f)
                dryWet->setMixingRule (static_cast<int> (Rule::sin6dB));
            break;
        }

        case 60:
        {
            float cutoff = 3.0f;

            switch (truncateSetting (value))
            {
                case 1: cutoff = 5.0f; break;
                case 2: cutoff = 10.0f; break;
                case 3: cutoff = 15.0f; break;
                case 4: cutoff = 20.0f; break;
                default: break;
            }

            for (auto* s : { grSoftClip.get(), grSineShaper.get(), stage1SoftClip.get(), stage1Sine.get(),
                             driveSine.get(), driveSoftClip.get(), stage2SoftClip.get(), stage2Sine.get(),
                             harmonicsSoftClipBase.get(), harmonicsSoftClipDriven.get(), harmonicsSineBase.get(),
                             harmonicsSineDriven.get() })
                s->setDcBlockerCutoff (cutoff);
            break;
        }

        default: break; // stored only, read by the block processing
    }
}

//==============================================================================
void ChannelEngine::process (juce::AudioBuffer<double>& buffer)
{
    applyPendingParameters();

    const int totalSamples = buffer.getNumSamples();

    if (! prepared || totalSamples <= 0 || spec.numChannels == 0)
        return;

    juce::ScopedNoDenormals noDenormals;

    const int piece = std::max (1, static_cast<int> (spec.maximumBlockSize));

    for (int start = 0; start < totalSamples; start += piece)
        processSection (buffer, start, std::min (piece, totalSamples - start));
}

void ChannelEngine::processSection (juce::AudioBuffer<double>& buffer, int startSample, int numSamples)
{
    const int channels = static_cast<int> (spec.numChannels);
    const int available = std::min (channels, buffer.getNumChannels());
    auto& w = workBuffer;

    w.setSize (channels, numSamples, false, false, true);
    w.clear();

    if (! buffer.hasBeenCleared())
    {
        for (int c = 0; c < available; ++c)
        {
            w.copyFrom (c, 0, buffer, c, startSample, numSamples);

            // Non-finite input would stay in the filter and envelope states for good: treat it as silence.
            auto* x = w.getWritePointer (c);

            for (int i = 0; i < numSamples; ++i)
                if (! std::isfinite (x[i]))
                    x[i] = 0.0;
        }
    }

    harmonicsBufferA.clear();
    harmonicsBufferB.clear();

    if (p (4) == 0.0)
        w.applyGain (decibelsToGain (p (54)));

    copyInto (detectorBuffer, w);

    processBlock (w);

    for (int c = 0; c < std::min (available, w.getNumChannels()); ++c)
        buffer.copyFrom (c, startSample, w, c, 0, numSamples);
}

void ChannelEngine::processBlock (juce::AudioBuffer<double>& w)
{
    auto& d = mainBuffer;
    auto& s = detectorBuffer;
    const int channels = static_cast<int> (spec.numChannels);
    const int limiterPosition = truncateSetting (p (37));
    const double msMode = p (47);

    // 1, 2
    copyInto (d, w);

    if (s.getNumChannels() == 1 && d.getNumChannels() > 1)
    {
        const int n = s.getNumSamples();
        s.setSize (d.getNumChannels(), n, true, false, true);

        for (int c = 1; c < s.getNumChannels(); ++c)
            s.copyFrom (c, 0, s, 0, 0, n);
    }

    // 3, 4: the dry path, lined up with the oversampled main path
    if (isOversamplingOn())
    {
        latencyDelayA.process (w);
        latencyDelayB.process (w);
    }

    copyInto (delayedInput, w);

    // 5, 6
    if (p (5) != 0.0)
        invertPolarity (d);

    if (limiterPosition == 0)
        applyLimiter (d);
    else if (limiterPosition == 3)
        applyLimiter (s);

    // 7
    if (channels > 1)
    {
        copyInto (midBuffer, d);
        extractMid (midBuffer);
        copyInto (sideBuffer, d);
        extractSide (sideBuffer);

        if (msMode == 1.0)
            copyInto (d, midBuffer);
        else if (msMode == 2.0)
            copyInto (d, sideBuffer);
    }

    // 8 - 16
    runSaturationStage (Stage::first);
    applyDetectorHighPass();

    copyInto (bandScratch1, d);
    copyInto (bandScratch2, d);
    copyInto (bandScratch3, s);
    copyInto (bandScratch4, s);
    bandPass1->process (bandScratch1);
    bandPass2->process (bandScratch2);
    bandPass3->process (bandScratch3);
    bandPass4->process (bandScratch4);
    bandScratch1.applyGain (p (15));
    bandScratch2.applyGain (p (17));
    bandScratch3.applyGain (p (25));
    bandScratch4.applyGain (p (27));

    processSlots();
    applyStereoLink();
    applyCompressor (s, d);
    applyDriveStage();
    updateRandomDrift();

    if (limiterPosition == 1)
        applyLimiter (d);

    // 17, 18
    runSaturationStage (Stage::second);

    if (channels > 1)
    {
        if (msMode == 1.0)
        {
            copyInto (midBuffer, d);
            decodeMidSide (midBuffer, sideBuffer, d);
        }
        else if (msMode == 2.0)
        {
            copyInto (sideBuffer, d);
            decodeMidSide (midBuffer, sideBuffer, d);
        }
    }

    // 19: dynamics, mix and trim
    const double trim = decibelsToGain (p (21));
    const double dry = p (3);
    const bool harmonicsBeforeMix = p (59) == 0.0;

    auto mix = [&]
    {
        const int mixChannels = std::min (w.getNumChannels(), d.getNumChannels());
        const int n = std::min (w.getNumSamples(), d.getNumSamples());

        for (int c = 0; c < mixChannels; ++c)
        {
            auto* out = w.getWritePointer (c);
            const auto* wet = d.getReadPointer (c);

            for (int i = 0; i < n; ++i)
                out[i] = (1.0 - dry) * wet[i] + dry * out[i];
        }
    };

    if (p (56) == 1.0)
    {
        if (limiterPosition == 2)
            applyLimiter (d);

        d.applyGain (trim);

        if (harmonicsBeforeMix)
            applyHarmonics (d);

        mix();

        if (! harmonicsBeforeMix)
            applyHarmonics (w);
    }
    else
    {
        if (harmonicsBeforeMix)
            applyHarmonics (d);

        mix();

        if (! harmonicsBeforeMix)
            applyHarmonics (w);

        if (limiterPosition == 2)
            applyLimiter (w);

        w.applyGain (trim);
    }

    // 20 - 24
    if (p (48) != 0.0)
        applyOutputLimiter (w);

    w.applyGain (decibelsToGain (p (55)));

    if (p (42) != 0.0)
    {
        const int n = std::min (w.getNumSamples(), delayedInput.getNumSamples());

        for (int c = 0; c < std::min (w.getNumChannels(), delayedInput.getNumChannels()); ++c)
        {
            auto* out = w.getWritePointer (c);
            const auto* in = delayedInput.getReadPointer (c);

            for (int i = 0; i < n; ++i)
                out[i] = in[i] - out[i];
        }
    }

    if (p (13) != 0.0)
        copyInto (w, s);

    if (p (6) != 0.0)
        invertPolarity (w);
}

//==============================================================================
// oversampling

bool ChannelEngine::isOversamplingOn() const noexcept
{
    // One test for every place that asks, so that the dry-path compensation always matches the main path.
    return p (39) > 0.5;
}

void ChannelEngine::chooseOversamplingFactor()
{
    if (! isOversamplingOn())
    {
        oversamplingFactorIndex = 0;
        return;
    }

    const int mode = truncateSetting (p (40));

    if (mode == 1)
        oversamplingFactorIndex = 1;
    else if (mode == 2)
    {
        if (sampleRateHz <= 48000)
            oversamplingFactorIndex = 3;
        else if (sampleRateHz >= 88200 && sampleRateHz <= 96000)
            oversamplingFactorIndex = 2;
        else
            oversamplingFactorIndex = 1;
    }
    else
        oversamplingFactorIndex = 0;
}

void ChannelEngine::updateOversampling()
{
    chooseOversamplingFactor();

    const int mode = truncateSetting (p (40));
    int delayA = 0, delayB = 0;

    if (isOversamplingOn())
    {
        if (mode == 1 || mode == 2)
        {
            const auto k = (size_t) oversamplingFactorIndex;

            if (oversamplersA[k] != nullptr)
                delayA = static_cast<int> (oversamplersA[k]->getLatencyInSamples());

            if (oversamplersB[k] != nullptr)
                delayB = static_cast<int> (oversamplersB[k]->getLatencyInSamples());
        }
        else if (mode == 0)
        {
            delayA = firCompensationSamples;
            delayB = firCompensationSamples;
        }
        // any other mode runs the stages at the base rate: no compensation
    }

    if (static_cast<int> (latencyDelayA.getDelaySamples()) != delayA || latencyDelayA.bypassed != (delayA <= 0))
        latencyDelayA.setDelay (delayA);

    if (static_cast<int> (latencyDelayB.getDelaySamples()) != delayB || latencyDelayB.bypassed != (delayB <= 0))
        latencyDelayB.setDelay (delayB);
}

void ChannelEngine::resetOversamplers()
{
    for (auto* set : { &oversamplersA, &oversamplersB })
        for (auto& oversampler : *set)
            if (oversampler != nullptr)
                oversampler->reset();
}

void ChannelEngine::createOversamplers()
{
    const auto channels = std::max<size_t> (1, spec.numChannels);

    for (size_t k = 0; k < 4; ++k)
        for (auto* set : { &oversamplersA, &oversamplersB })
            (*set)[k] = std::make_unique<juce::dsp::Oversampling<double>> (
                channels, k, juce::dsp::Oversampling<double>::filterHalfBandPolyphaseIIR, true, false);

    resetOversamplers();
}

void ChannelEngine::runSaturationStage (Stage stage)
{
    auto& d = mainBuffer;
    const bool first = stage == Stage::first;

    if (! isOversamplingOn())
    {
        first ? firstDriveStage (d) : secondDriveStage (d);
        return;
    }

    const int mode = truncateSetting (p (40));

    if (mode == 1 || mode == 2)
    {
        auto& set = first ? oversamplersA : oversamplersB;
        auto* oversampler = set[(size_t) oversamplingFactorIndex].get();

        if (oversampler == nullptr || d.getNumChannels() == 0)
            return;

        d.applyGain (decibelsToGain (p (first ? 2 : 1)));

        juce::dsp::AudioBlock<double> block (d);
        auto up = oversampler->processSamplesUp (block);
        first ? saturateFirstStage (up) : saturateSecondStage (up);
        oversampler->processSamplesDown (block);
    }
    else if (mode == 0)
    {
        auto& fir = first ? *firOversampler1 : *firOversampler2;
        auto& work = first ? firWorkBuffer1 : firWorkBuffer2;

        fir.processUp (d, work);
        first ? firstDriveStage (work) : secondDriveStage (work);
        fir.processDown (d, work);
    }
    else
    {
        first ? firstDriveStage (d) : secondDriveStage (d);
    }
}

//==============================================================================
// saturation stages

void ChannelEngine::firstDriveStage (juce::AudioBuffer<double>& buffer)
{
    baseRateStage (buffer, p (2), static_cast<float> (p (22)), *stage1Sine, *stage1SoftClip);
}

void ChannelEngine::secondDriveStage (juce::AudioBuffer<double>& buffer)
{
    baseRateStage (buffer, p (1), static_cast<float> (p (23)), *stage2Sine, *stage2SoftClip);
}

void ChannelEngine::baseRateStage (juce::AudioBuffer<double>& buffer, double preGainDb, float selector,
                                   K_486& sine, K_486& softClip)
{
    buffer.applyGain (decibelsToGain (preGainDb));

    K_486* saturator = selector == 1.0f ? &sine : (selector == 2.0f ? &softClip : nullptr);

    if (saturator == nullptr)
        return;

    for (int c = 0; c < buffer.getNumChannels(); ++c)
    {
        auto* x = buffer.getWritePointer (c);

        for (int i = 0; i < buffer.getNumSamples(); ++i)
            saturator->process (x + i, c);
    }
}

void ChannelEngine::saturateBlock (juce::dsp::AudioBlock<double>& block, K_486* saturator)
{
    if (saturator == nullptr)
        return;

    const auto numChannels = block.getNumChannels();
    const auto numSamples = block.getNumSamples();

    for (size_t i = 0; i < numSamples; ++i)
        for (size_t c = 0; c < numChannels; ++c)
            saturator->process (block.getChannelPointer (c) + i, static_cast<int> (c));
}

void ChannelEngine::saturateFirstStage (juce::dsp::AudioBlock<double>& block)
{
    const auto selector = static_cast<float> (p (22));
    saturateBlock (block, selector == 1.0f ? stage1Sine.get() : (selector == 2.0f ? stage1SoftClip.get() : nullptr));
}

void ChannelEngine::saturateSecondStage (juce::dsp::AudioBlock<double>& block)
{
    const auto selector = static_cast<float> (p (23));
    saturateBlock (block, selector == 1.0f ? stage2Sine.get() : (selector == 2.0f ? stage2SoftClip.get() : nullptr));
}

float ChannelEngine::driveCurve (float x)
{
    return std::pow (6.0f, x - 0.5f) * 0.1f - 0.0408248f;
}

void ChannelEngine::setStageDrive (Stage stage, float driveDb)
{
    const bool first = stage == Stage::first;
    float x = first ? driveDb * 0.6f / 12.0f : driveDb * 0.6f / 24.0f;

    if (! (x >= 0.001f))
        x = 0.0f;

    (first ? *stage1Sine : *stage2Sine).setAmount (x);
    (first ? *stage1SoftClip : *stage2SoftClip).setAmount (driveCurve (x));
}

//==============================================================================
// drive and harmonics

void ChannelEngine::applyDriveStage()
{
    auto& d = mainBuffer;
    const bool useSine = p (14) == 0.0;
    auto& saturator = useSine ? *driveSine : *driveSoftClip;

    for (int c = 0; c < d.getNumChannels(); ++c)
    {
        auto* x = d.getWritePointer (c);

        for (int i = 0; i < d.getNumSamples(); ++i)
            saturator.process (x + i, c);
    }

    const double amount = p (51);
    const double compensationDb = useSine ? -(amount * 0.3 / 100.0 - 0.1) : -(amount * 0.7 / 100.0 + 0.3);
    const double gain = decibelsToGain (compensationDb);

    if (! d.hasBeenCleared())
        for (int c = 0; c < std::min (d.getNumChannels(), static_cast<int> (spec.numChannels)); ++c)
            d.applyGain (c, 0, d.getNumSamples(), gain);
}

void ChannelEngine::setDriveAmount (double percent)
{
    driveSine->setAmount (static_cast<float> (percent * 0.1 / 100.0));
    driveSoftClip->setAmount (static_cast<float> (percent * 0.08 / 100.0));
}

void ChannelEngine::resetDriveStages()
{
    driveSine->resetOutputEnvelopes();
    driveSoftClip->resetOutputEnvelopes();
    driveSine->setMode (1);
    driveSoftClip->setMode (0);
}

void ChannelEngine::setHarmonicsDrive (float amount)
{
    const float softClipAmount = driveSoftClip->getAmount();
    const float sineAmount = driveSine->getAmount();

    harmonicsSoftClipBase->setAmount (softClipAmount);
    harmonicsSineBase->setAmount (sineAmount);
    harmonicsSoftClipDriven->setAmount (softClipAmount + 0.22f * amount);
    harmonicsSineDriven->setAmount (sineAmount + 0.22f * amount);
}

void ChannelEngine::applyHarmonicsParameter (float value)
{
    setHarmonicsDrive (value);

    const float db = -2.5f * value;
    harmonicsGain = db <= -100.0f ? 0.0f : static_cast<float> (std::pow (10.0, static_cast<double> (db) / 20.0));
}

void ChannelEngine::applyHarmonics (juce::AudioBuffer<double>& b)
{
    auto& a = harmonicsBufferA;
    auto& base = harmonicsBufferB;
    copyInto (a, b);
    copyInto (base, b);

    const int channels = a.getNumChannels();
    const int n = a.getNumSamples();

    for (int i = 0; i < n; ++i)
        for (int c = 0; c < channels; ++c)
        {
            auto* x = a.getWritePointer (c) + i;
            harmonicsSoftClipDriven->process (x, c);
            harmonicsSineDriven->process (x, c);
        }

    for (int i = 0; i < n; ++i)
        for (int c = 0; c < channels; ++c)
        {
            auto* x = base.getWritePointer (c) + i;
            harmonicsSoftClipBase->process (x, c);
            harmonicsSineBase->process (x, c);
        }

    for (int c = 0; c < channels; ++c)
        a.addFrom (c, 0, base, c, 0, n, -1.0);

    a.applyGain (static_cast<double> (harmonicsGain));

    for (int c = 0; c < std::min (channels, b.getNumChannels()); ++c)
        b.addFrom (c, 0, a, c, 0, std::min (n, b.getNumSamples()));
}

void ChannelEngine::resetHarmonicsStages()
{
    harmonicsSoftClipBase->setMode (0);
    harmonicsSoftClipDriven->setMode (0);
    harmonicsSineBase->setMode (1);
    harmonicsSineDriven->setMode (1);
}

//==============================================================================
// mid and side

void ChannelEngine::extractMid (juce::AudioBuffer<double>& b)
{
    if (b.getNumChannels() < 2)
        return;

    auto* l = b.getWritePointer (0);
    auto* r = b.getWritePointer (1);

    for (int i = 0; i < b.getNumSamples(); ++i)
    {
        const auto m = static_cast<double> (static_cast<float> ((l[i] + r[i]) * 0.5));
        l[i] = m;
        r[i] = m;
    }
}

void ChannelEngine::extractSide (juce::AudioBuffer<double>& b)
{
    if (b.getNumChannels() < 2)
        return;

    auto* l = b.getWritePointer (0);
    auto* r = b.getWritePointer (1);

    for (int i = 0; i < b.getNumSamples(); ++i)
    {
        const auto x = static_cast<double> (static_cast<float> ((l[i] - r[i]) * 0.5));
        l[i] = x;
        r[i] = x;
    }
}

void ChannelEngine::decodeMidSide (const juce::AudioBuffer<double>& mid, const juce::AudioBuffer<double>& side,
                                   juce::AudioBuffer<double>& out)
{
    out.clear();

    if (out.getNumChannels() < 2 || mid.getNumChannels() < 1 || side.getNumChannels() < 1)
        return;

    const double msMode = p (47);
    const bool solo = p (50) == 1.0;
    const int n = std::min ({ out.getNumSamples(), mid.getNumSamples(), side.getNumSamples() });
    const auto* m = mid.getReadPointer (0);
    const auto* x = side.getReadPointer (0);
    auto* l = out.getWritePointer (0);
    auto* r = out.getWritePointer (1);

    for (int i = 0; i < n; ++i)
    {
        if (msMode == 2.0 && solo)
        {
            l[i] = x[i];
            r[i] = -x[i];
        }
        else if (msMode == 1.0 && solo)
        {
            l[i] = m[i];
            r[i] = m[i];
        }
        else
        {
            l[i] = m[i] + x[i];
            r[i] = m[i] - x[i];
        }
    }
}

//==============================================================================
// limiters and polarity

void ChannelEngine::runLimiter (DualStageLimiter& limiterToRun, juce::AudioBuffer<double>& buffer)
{
    juce::dsp::AudioBlock<double> block (buffer); // marks the buffer not clear
    juce::dsp::ProcessContextReplacing<double> context (block);
    limiterToRun.stage1.process (context);
    limiterToRun.stage2.process (context);
}

void ChannelEngine::applyLimiter (juce::AudioBuffer<double>& buffer)
{
    runLimiter (*limiter, buffer);
}

void ChannelEngine::applyOutputLimiter (juce::AudioBuffer<double>& buffer)
{
    runLimiter (*outputLimiter, buffer);
}

void ChannelEngine::prepareLimiter (DualStageLimiter& limiterToPrepare, double rate, int blockSize)
{
    limiterToPrepare.sampleRate = rate;
    const juce::dsp::ProcessSpec limiterSpec { rate, static_cast<juce::uint32> (std::max (0, blockSize)),
                                               spec.numChannels };
    limiterToPrepare.stage1.prepare (limiterSpec);
    limiterToPrepare.stage2.prepare (limiterSpec);
    limiterToPrepare.updateParameters();
    limiterToPrepare.reset();
    limiterToPrepare.stage1.applyPendingUpdate();
    limiterToPrepare.stage2.applyPendingUpdate();
}

void ChannelEngine::resetLimiter (DualStageLimiter& limiterToReset)
{
    limiterToReset.reset();
    limiterToReset.ceilingDb = p (34);
    limiterToReset.updateParameters();
    limiterToReset.releaseTime = 10.0;
    limiterToReset.updateParameters();
}

void ChannelEngine::prepareOutputLimiter (double rate, int blockSize)
{
    prepareLimiter (*outputLimiter, rate, blockSize);
}

void ChannelEngine::resetOutputLimiter()
{
    resetLimiter (*outputLimiter);
}

void ChannelEngine::invertPolarity (juce::AudioBuffer<double>& buffer)
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
    {
        auto* x = buffer.getWritePointer (c);

        for (int i = 0; i < buffer.getNumSamples(); ++i)
            x[i] = -x[i];
    }
}

//==============================================================================
// equaliser slots

void ChannelEngine::setBand (FilterBand& band, float frequency, float q, float scaleOffset, float gain)
{
    const float m = 1.0f + scaleOffset;
    band.setFrequency (m * frequency);
    band.setQ (m * q);
    band.setGain (m * gain);
    band.updateCoefficients();
}

void ChannelEngine::setBandScaled (FilterBand& band, float, float frequency, float q, float scaleOffset, float gain)
{
    setBand (band, frequency, q, scaleOffset, gain);
}

void ChannelEngine::setBandDrift (FilterBand& band, float offset)
{
    band.setOffsets (0, offset, offset, offset);
    band.updateCoefficients();
    band.setOffsets (1, 0.0f, 0.0f, 0.0f);
    band.updateCoefficients();
    band.updateCoefficients();
}

void ChannelEngine::setUpSlot (int slot)
{
    struct SlotBands
    {
        FilterBand* shelf;
        float shelfQ;
        FilterBand* bandPass;
        FilterBand* firstPeak;
        FilterBand* secondPeak;
        int gainIndex;
        int frequencyIndex;
    };

    const SlotBands bands[] = { { lowShelf1.get(), lowShelf1Q, bandPass1.get(), peak1.get(), peak5.get(), 15, 16 },
                                { highShelf1.get(), highShelf1Q, bandPass2.get(), peak2.get(), peak6.get(), 17, 18 },
                                { lowShelf2.get(), lowShelf2Q, bandPass3.get(), peak3.get(), peak7.get(), 25, 26 },
                                { highShelf2.get(), highShelf2Q, bandPass4.get(), peak4.get(), peak8.get(), 27, 28 } };

    if (slot < 1 || slot > 4)
        return;

    const auto& b = bands[slot - 1];
    const auto g = static_cast<float> (p (b.gainIndex));
    const auto f = static_cast<float> (p (b.frequencyIndex));

    setBand (*b.shelf, f, b.shelfQ, 0.0f, g + 1.0f);
    setBand (*b.bandPass, f, 0.4f, 0.0f, 1.0f);

    const float firstQ = peakLowerQ + (peakUpperQ - peakLowerQ) * g / 1.2f;
    setBand (*b.firstPeak, f, firstQ, 0.0f, 1.0f - g * 0.6f / 1.2f);
    setBand (*b.secondPeak, f, 2.0f * b.firstPeak->getQ (0), 0.0f, 1.0f + g * 0.20000005f / 1.2f);
}

void ChannelEngine::processSlots()
{
    struct Slot
    {
        int enableIndex, modeIndex;
        juce::AudioBuffer<double>* target;
        FilterBand* shelf;
        juce::AudioBuffer<double>* bandCopy;
        FilterBand* firstPeak;
        FilterBand* secondPeak;
    };

    const Slot slots[] = { { 43, 30, &mainBuffer, lowShelf1.get(), &bandScratch1, peak1.get(), peak5.get() },
                           { 44, 31, &mainBuffer, highShelf1.get(), &bandScratch2, peak2.get(), peak6.get() },
                           { 45, 32, &detectorBuffer, lowShelf2.get(), &bandScratch3, peak3.get(), peak7.get() },
                           { 46, 33, &detectorBuffer, highShelf2.get(), &bandScratch4, peak4.get(), peak8.get() } };

    for (const auto& slot : slots)
    {
        if (p (slot.enableIndex) == 0.0)
            continue;

        const double mode = p (slot.modeIndex);
        auto& target = *slot.target;

        if (mode == 0.0)
            slot.shelf->process (target);
        else if (mode == 1.0)
        {
            const int n = std::min (target.getNumSamples(), slot.bandCopy->getNumSamples());

            for (int c = 0; c < std::min (target.getNumChannels(), slot.bandCopy->getNumChannels()); ++c)
                target.addFrom (c, 0, *slot.bandCopy, c, 0, n);
        }
        else if (mode == 2.0)
        {
            slot.firstPeak->process (target);
            slot.secondPeak->process (target);
        }
    }
}

void ChannelEngine::prepareFilterBands (const juce::dsp::ProcessSpec& bandSpec)
{
    sideChainHighPass->prepare (bandSpec);

    for (auto* band : { lowShelf1.get(), highShelf1.get(), lowShelf2.get(), highShelf2.get(), bandPass1.get(),
                        bandPass2.get(), bandPass3.get(), bandPass4.get(), peak1.get(), peak2.get(), peak3.get(),
                        peak4.get(), peak5.get(), peak6.get(), peak7.get(), peak8.get() })
        band->prepare (bandSpec);
}

//==============================================================================
// detector

void ChannelEngine::prepareSideChainFilter()
{
    sideChainFilter.reset();
    sideChainFilter.prepare ({ static_cast<double> (sampleRateHz), spec.maximumBlockSize,
                               std::max<juce::uint32> (1, spec.numChannels) });
    sideChainFilter.reset();
    updateSideChainFilter();
}

void ChannelEngine::updateSideChainFilter()
{
    // The state-variable design only works between 0 Hz and Nyquist: keep the cutoff inside that range.
    const double rate = sampleRateHz > 0 ? static_cast<double> (sampleRateHz) : 44100.0;
    const double cutoff = juce::jlimit (1.0, rate * 0.49, std::isfinite (p (0)) ? p (0) : 1.0);
    sideChainFilter.setCutoffFrequency (cutoff);
}

void ChannelEngine::applyDetectorHighPass()
{
    if (! (p (0) >= 10.0))
        return;

    auto& s = detectorBuffer;

    if (p (57) == 0.0)
    {
        sideChainHighPass->process (s);
    }
    else if (s.getNumChannels() > 0)
    {
        const int channels = std::min (s.getNumChannels(), static_cast<int> (std::max<juce::uint32> (1, spec.numChannels)));
        juce::dsp::AudioBlock<double> block (s.getArrayOfWritePointers(), (size_t) channels, (size_t) s.getNumSamples());
        sideChainFilter.process (juce::dsp::ProcessContextReplacing<double> (block));
    }
}

void ChannelEngine::applyStereoLink()
{
    auto& s = detectorBuffer;

    if (p (24) == 0.0 || spec.numChannels != 2 || s.getNumChannels() < 2)
        return;

    const double link = p (61) / 100.0;
    auto* l = s.getWritePointer (0);
    auto* r = s.getWritePointer (1);

    for (int i = 0; i < s.getNumSamples(); ++i)
    {
        const double m = (l[i] + r[i]) / 2.0;
        l[i] += (m - l[i]) * link;
        r[i] += (m - r[i]) * link;
    }
}

//==============================================================================
// random drift

float ChannelEngine::drawDrift() noexcept
{
    // a whole number in 0 .. 199, then -0.01 .. 0.0099
    const int draw = (driftRandom.next15() * 200) / (stk::RandomSource::maxValue + 1);
    return static_cast<float> (draw - 100) / 100.0f / 100.0f;
}

void ChannelEngine::updateRandomDrift()
{
    // Elapsed times are taken modulo 2^32 ms, so that the drift keeps its pace across the counter's wrap.
    const float r = drawDrift();
    ceilingDrift.current = r;

    if (r != ceilingDrift.previous)
    {
        const std::uint32_t t = millisecondClock();
        const auto elapsed = static_cast<double> (static_cast<std::uint32_t> (t - ceilingDrift.lastApplied));

        if (elapsed >= (20.0 * static_cast<double> (r) + 1.0) * 1500.0)
        {
            limiter->ceilingDb = (0.5 * static_cast<double> (r) + 1.0) * p (34);
            limiter->updateParameters();

            const double d = static_cast<double> (static_cast<float> (r * 0.15)) + 1.0;
            setDriveAmount (d * p (51));
            setHarmonicsDrive (static_cast<float> (d * p (35)));

            ceilingDrift.previous = r;
            ceilingDrift.lastApplied = t;
        }
    }

    const float r2 = drawDrift();
    bandDrift.current = r2;
    const float m = r2 * 0.15f;

    if (r2 != bandDrift.previous)
    {
        const std::uint32_t t = millisecondClock();
        const auto elapsed = static_cast<float> (static_cast<std::uint32_t> (t - bandDrift.lastApplied));

        if (elapsed >= (m + 1.0f) * 30.0f)
        {
            for (auto* band : { lowShelf1.get(), bandPass1.get(), peak1.get(), peak5.get(), highShelf1.get(),
                                bandPass2.get(), peak2.get(), peak6.get(), lowShelf2.get(), bandPass3.get(),
                                peak3.get(), peak7.get(), highShelf2.get(), bandPass4.get(), peak4.get(),
                                peak8.get() })
                setBandDrift (*band, m);

            bandDrift.previous = r2;
            bandDrift.lastApplied = t;
        }
    }
}

//==============================================================================
// compressor

void ChannelEngine::applyCompressor (juce::AudioBuffer<double>& detector, juce::AudioBuffer<double>& main)
{
    const bool autoAttack = p (20) != 0.0;
    const bool autoRelease = p (19) != 0.0;
    compressor->follower.autoAttack = autoAttack;
    compressor->follower.autoRelease = autoRelease;

    auto& t = compressorScratch;
    copyInto (t, detector);

    const int n = main.getNumSamples();

    if ((autoAttack || autoRelease) && t.getNumSamples() > 0 && t.getNumChannels() > 0)
    {
        if (t.getNumChannels() > 1)
        {
            auto* mono = t.getWritePointer (0);
            const double scale = 1.0 / t.getNumChannels();

            for (int i = 0; i < t.getNumSamples(); ++i)
            {
                double sum = 0.0;

                for (int c = 0; c < t.getNumChannels(); ++c)
                    sum += t.getReadPointer (c)[i];

                mono[i] = sum * scale;
            }
        }

        compressor->updateAutoTimes (t.getReadPointer (0), t.getNumSamples());
    }

    const bool driveSaturators = p (14) > 0.5;
    const int detectorChannels = detector.getNumChannels();

    for (int c = 0; c < main.getNumChannels(); ++c)
    {
        auto* x = main.getWritePointer (c);
        const auto* key = detector.getReadPointer (std::min (c, detectorChannels - 1));

        for (int i = 0; i < n; ++i)
        {
            int limited = 0;
            x[i] = compressor->processSample (c, key[i], x[i], &limited);

            if (driveSaturators)
            {
                const double g = static_cast<double> (compressor->gainFactor);
                const double gr = g <= 0.0 ? 100.0 : -std::max (20.0 * std::log10 (g), -100.0);
                const double a = std::min (0.75 * gr, 30.0);
                const double b = std::min (1.25 * gr, 50.0);
                const double u = static_cast<double> (randomGenerator.next15())
                               / static_cast<double> (stk::RandomSource::maxValue + 1);
                const double j = (2.0 * u - 1.0) * 0.01;

                grSoftClip->setAmount (static_cast<float> ((a + j * a) / 100.0));
                grSineShaper->setAmount (static_cast<float> ((b + j * b) / 100.0));
                grSoftClip->process (x + i, c);
                grSineShaper->process (x + i, c);
            }
        }
    }
}

//==============================================================================
double ChannelEngine::decibelsToGain (double db) noexcept
{
    return db > -100.0 ? std::pow (10.0, db / 20.0) : 0.0;
}

int ChannelEngine::truncateSetting (double value) noexcept
{
    // Truncation like a cast to int, with a defined answer for values no int can hold.
    if (! std::isfinite (value) || value >= 2147483647.0 || value <= -2147483648.0)
        return INT_MIN;

    return static_cast<int> (value);
}
