// The channel engine itself: construction, initialise and prepare, the block processing that runs every
// stage in order, the mid/side split and decode, and the conversions the stages share.

#include "engine/ChannelEngine.h"

#include "common/StaticValueLists.h"
#include "engine/CompressorStage.h"
#include "engine/DryWetProcessor.h"
#include "engine/DualStageLimiter.h"
#include "engine/FilterBand.h"
#include "engine/K_486.h"
#include "engine/stk/FirOversampler.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <utility>

namespace
{
// Construction values of the stored parameters (prepare replaces all of them).
float constructionValue (int index) noexcept
{
    // The numbers are parameter indices. An index without a case starts at 0, so a parameter that
    // needs another starting value must get a case here.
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

// Attack and release live in double atomics of their own beside the float table, so the switch
// above has no case for them.
constexpr double constructionAttackSeconds = 0.022841;
constexpr double constructionReleaseSeconds = 0.081001;

} // namespace

//==============================================================================
ChannelEngine::ChannelEngine()
    : grSoftClip (std::make_unique<K_486> (this, K_486::Envelopes::unread)),
      grSineShaper (std::make_unique<K_486> (this, K_486::Envelopes::unread)),
      stage1SoftClip (std::make_unique<K_486> (this, K_486::Envelopes::unread)),
      stage1Sine (std::make_unique<K_486> (this, K_486::Envelopes::unread)),
      stage2SoftClip (std::make_unique<K_486> (this, K_486::Envelopes::unread)),
      stage2Sine (std::make_unique<K_486> (this, K_486::Envelopes::unread)),
      dryWet (std::make_unique<DryWetProcessor>()),
      driveSine (std::make_unique<K_486> (this, K_486::Envelopes::unread)),
      driveSoftClip (std::make_unique<K_486> (this, K_486::Envelopes::unread)),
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
      harmonicsSoftClipBase (std::make_unique<K_486> (this, K_486::Envelopes::unread)),
      harmonicsSoftClipDriven (std::make_unique<K_486> (this, K_486::Envelopes::unread)),
      harmonicsSineBase (std::make_unique<K_486> (this, K_486::Envelopes::unread)),
      harmonicsSineDriven (std::make_unique<K_486> (this, K_486::Envelopes::unread)),
      firOversampler1 (std::make_unique<FirOversampler>()),
      firOversampler2 (std::make_unique<FirOversampler>()),
      outputLimiter (std::make_unique<DualStageLimiter>()),
      sideChainHighPass (std::make_unique<FilterBand> (3)),
      millisecondClock ([] { return static_cast<std::uint32_t> (juce::Time::getMillisecondCounter()); })
{
    // The arrays of atomics have no initialiser in the class, so this loop gives them their first
    // dependable values. Relaxed order is enough because no other thread can know the object yet.
    for (int i = 0; i < numParameters; ++i)
    {
        parameterValues[(size_t) i].store (constructionValue (i), std::memory_order_relaxed);
        pendingValues[(size_t) i].store (0.0f, std::memory_order_relaxed);
        pendingFlags[(size_t) i].store (false, std::memory_order_relaxed);
    }

    attackSeconds.store (constructionAttackSeconds);
    releaseSeconds.store (constructionReleaseSeconds);
}

// Defaulted here and not in the header: the unique_ptr members point to classes the header only
// forward declares, and deleting them needs the complete types.
ChannelEngine::~ChannelEngine() = default;

void ChannelEngine::seedRandomSources (std::uint32_t seed) noexcept
{
    // Equal seeds give both generators the same starting points again. The XOR with a non-zero
    // constant makes the second seed differ from the first for every input, so the jitter and the
    // drift do not start from one shared seed.
    randomGenerator.seed (seed);
    driftRandom.seed (seed ^ 0x5bd1e995u);
}

// An empty function is ignored and the current clock kept, because calling an empty std::function
// throws.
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

    // Every soft clipper in this list runs in mode 0 and every sine shaper in the next in mode 1.
    // The four harmonics saturators are in neither list; prepare() handles them through
    // resetHarmonicsStages().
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
    // Values handed over before this point are dropped first; otherwise the next process() would
    // apply them on top of the defaults replayed at the end.
    clearPendingParameters();

    spec = newSpec;

    // Settings without a usable rate or block size still give a working engine.
    if (! (spec.sampleRate > 0.0) || ! std::isfinite (spec.sampleRate))
        spec.sampleRate = 44100.0;

    // A maximum of 0 becomes 1, so the buffers below hold at least one sample.
    spec.maximumBlockSize = std::max<juce::uint32> (1, spec.maximumBlockSize);
    sampleRateHz = static_cast<int> (spec.sampleRate);

    // The saturators were constructed with this engine as their sample-rate context, so the rate
    // is set before any stage is reset or given an amount.
    setSampleRate (spec.sampleRate);
    resetRateDivisor();

    resetHarmonicsStages();
    prepareFilterBands (spec);

    grSineShaper->setAmount (0.01f);
    grSoftClip->setAmount (0.01f);

    dryWet->prepare (spec);
    // This still reads the dry amount stored before the call, since the defaults are replayed only
    // at the end.
    dryWet->setDryAmount (static_cast<float> (p (3)));

    prepareLimiter (*limiter, spec.sampleRate, static_cast<int> (spec.maximumBlockSize));
    compressor->prepare (spec);
    prepareSideChainFilter();
    prepareOutputLimiter (spec.sampleRate, static_cast<int> (spec.maximumBlockSize));

    firOversampler1->prepare (spec);
    firOversampler2->prepare (spec);

    createOversamplers();

    // The search starts at the FIR figure of 20 because the loop below only looks at the IIR
    // oversamplers. With truncated latencies of 3 and 7 the result stays 20; one of 26 would raise
    // it to 26.
    int largestLatency = firCompensationSamples;

    // Both sets are initialised in full, including factors not in use, so picking another factor
    // later needs no set-up. createOversamplers() must have filled every entry, as the pointers
    // are used unchecked.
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

    // Each buffer gets its full size here. Later resizes and copies ask to avoid reallocation, so
    // a section of up to blockSize samples fits in the memory already held.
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

    softClipAmounts.assign ((size_t) blockSize, 0.0f);
    sineShaperAmounts.assign ((size_t) blockSize, 0.0f);
    compressorGains.assign ((size_t) blockSize, 0.0f);

    // The defaults go straight to applyParameter() without the pending hand-off, which is allowed
    // because process() must not run now. This comes after all stages are prepared and may
    // overwrite what they were given above. Indices beyond the defaults table get 0.
    for (int i = 0; i < numParameters; ++i)
        applyParameter (i, i < channelEngineDefaults.size() ? channelEngineDefaults[i] : 0.0f);

    // Set last, so process() returns early until the first complete prepare(). A plain bool is
    // enough because the two must not overlap.
    prepared = true;
}

//==============================================================================
void ChannelEngine::process (juce::AudioBuffer<double>& buffer)
{
    // This stands before the early return, so pending values are taken over even when the block is
    // empty or the engine is not prepared.
    applyPendingParameters();

    const int totalSamples = buffer.getNumSamples();

    if (! prepared || totalSamples <= 0 || spec.numChannels == 0)
        return;

    juce::ScopedNoDenormals noDenormals;

    const int piece = std::max (1, static_cast<int> (spec.maximumBlockSize));

    // With a maximum of 512, a block of 1200 samples runs as 512, 512 and 176. Parameters were
    // applied once above, so all pieces of a call see the same settings.
    for (int start = 0; start < totalSamples; start += piece)
        processSection (buffer, start, std::min (piece, totalSamples - start));
}

// The chain always runs with the prepared channel count. Prepared for 2, a mono buffer gets a
// silent second channel that is never copied back, and of a six-channel buffer only the first two
// are touched.
void ChannelEngine::processSection (juce::AudioBuffer<double>& buffer, int startSample, int numSamples)
{
    const int channels = static_cast<int> (spec.numChannels);
    const int available = std::min (channels, buffer.getNumChannels());
    auto& w = workBuffer;

    // The contents are not preserved by this resize, so every channel has to be copied or cleared
    // below.
    w.setSize (channels, numSamples, false, false, true);

    // The channels that the block fills are copied; only the others (and all of them for a silent block) are
    // cleared.
    if (buffer.hasBeenCleared() || available < 1)
        w.clear();
    else
    {
        for (int c = available; c < channels; ++c)
            w.clear (c, 0, numSamples);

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

    // The harmonics buffers start every block cleared; the harmonics stage copies the signal into them before
    // it reads them, so there is nothing to clear here.

    if (p (4) == 0.0)
        w.applyGain (decibelsToGain (p (54)));

    // The detector copy is taken after the input gain, so the compressor's detector path follows
    // the trimmed level.
    copyInto (detectorBuffer, w);

    processBlock (w);

    for (int c = 0; c < std::min (available, w.getNumChannels()); ++c)
        buffer.copyFrom (c, startSample, w, c, 0, numSamples);
}

// Three buffers run through the chain: w starts as the dry path and ends as the output, d carries
// the processed path, and s feeds the detector. After the mix only w goes on to the output.
void ChannelEngine::processBlock (juce::AudioBuffer<double>& w)
{
    auto& d = mainBuffer;
    auto& s = detectorBuffer;
    const int channels = static_cast<int> (spec.numChannels);
    // The fraction is cut off, so 1.9 selects position 1. Positions 0 to 3 each have one place in
    // the chain; any other value, including the INT_MIN given for a non-finite setting, leaves
    // this limiter out.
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
        // d was copied before this, so only the dry path is delayed here; the processed path gets
        // its lateness from the oversamplers. The two delays work in series: in FIR mode 20
        // samples per stage make 40.
        latencyDelayA.process (w);
        latencyDelayB.process (w);
    }

    // The dry path is read only by the difference listen (parameters change only between blocks).
    const bool differenceListen = p (42) != 0.0;
    // Taken now because the mix later overwrites w. It includes the input gain and the delay.
    if (differenceListen)
        copyInto (delayedInput, w);

    // 5, 6
    if (p (5) != 0.0)
        invertPolarity (d);

    if (limiterPosition == 0)
        applyLimiter (d);
    else if (limiterPosition == 3)
        applyLimiter (s);

    // 7: the main path becomes the mid (or the side) in place, and the other half is kept for the decode; in any
    // other mode neither is read.
    if (channels > 1)
    {
        if (msMode == 1.0)
        {
            // The other half must be stored before d is overwritten in place. For L = 1 and R =
            // 0.5 the side is 0.25 and the mid 0.75. The stages up to the decode then work on d
            // alone, with the mid in both of its channels.
            midOrSideInto (sideBuffer, d, -1.0);
            extractMid (d);
        }
        else if (msMode == 2.0)
        {
            midOrSideInto (midBuffer, d, 1.0);
            extractSide (d);
        }
    }

    // 8 - 16
    runSaturationStage (Stage::first);
    // Done before the copies for bands 3 and 4 are taken, so these bands see the detector after
    // its high-pass.
    applyDetectorHighPass();

    copyInto (bandScratch1, d);
    copyInto (bandScratch2, d);
    copyInto (bandScratch3, s);
    copyInto (bandScratch4, s);
    // The band passes on their copies, and beside them the first filter of the slots on the main and on the
    // detector buffer, where that is the first thing the slots do to the buffer (each on buffers of its own).
    FilterBand* bands[6] { bandPass1.get(), bandPass2.get(), bandPass3.get(), bandPass4.get() };
    juce::AudioBuffer<double>* buffers[6] { &bandScratch1, &bandScratch2, &bandScratch3, &bandScratch4 };
    // The first four entries are always used; the early slot filters are appended behind them. If
    // only the detector has one, it takes index 4 and the count becomes 5.
    int bandCount = 4;
    // The same result goes to processSlots() further down, which needs it to skip filters already
    // run; otherwise they would be applied twice.
    const EarlySlotFilters early = earlySlotFilters();
    for (auto [slot, target] : { std::pair { early.slotOfMain, &d }, std::pair { early.slotOfDetector, &s } })
        if (slot != 0)
        {
            bands[bandCount] = firstFilterOfSlot (slot);
            buffers[bandCount++] = target;
        }
    FilterBand::processSideBySide (bands, buffers, bandCount);
    // These parameters are linear factors, not decibels, so 0 silences a band.
    bandScratch1.applyGain (p (15));
    bandScratch2.applyGain (p (17));
    bandScratch3.applyGain (p (25));
    bandScratch4.applyGain (p (27));

    processSlots (early);
    applyStereoLink();
    // The detector comes first and the main path second. Both have the same type, so the compiler
    // would accept them swapped.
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
            // The decode writes both channels of d, so it needs the processed half in a buffer of
            // its own: reading from d, the right channel would be computed from an already
            // overwritten left one.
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

    // Mixes into w in place, reading each dry sample before replacing it. With dry = 0.25, a wet
    // 0.8 and a dry 0.4 give 0.75 x 0.8 + 0.25 x 0.4 = 0.7.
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

    // At 1 the limiter and the trim act on the processed path alone, and the dry signal joins
    // unchanged. Otherwise both act on the finished mix, dry part included. Either way the trim
    // follows the limiter, so it scales the limited signal.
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

    // This gain follows the output limiter, so a positive setting raises the signal after
    // limiting.
    w.applyGain (decibelsToGain (p (55)));

    // The output gain is already in w, so a pure level change is heard as a difference too: an
    // input of 0.5 that leaves as 0.6 gives -0.1.
    if (differenceListen)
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

    // The detector signal replaces whatever w holds, so this listen wins over the difference
    // listen and bypasses the output gain. The polarity switch below still acts on it.
    if (p (13) != 0.0)
        copyInto (w, s);

    if (p (6) != 0.0)
        invertPolarity (w);
}

//==============================================================================
// mid and side

namespace
{
/** Both channels become (L + sign x R) x 0.5, rounded to single precision. */
void toSingleMidOrSide (juce::AudioBuffer<double>& b, double sign)
{
    if (b.getNumChannels() < 2)
        return;

    auto* l = b.getWritePointer (0);
    auto* r = b.getWritePointer (1);

    for (int i = 0; i < b.getNumSamples(); ++i)
    {
        // Held in a local because both inputs are overwritten next. The float rounding means a
        // later decode may differ from the original in the last digits.
        const auto m = static_cast<double> (static_cast<float> ((l[i] + sign * r[i]) * 0.5));
        l[i] = m;
        r[i] = m;
    }
}
} // namespace

void ChannelEngine::midOrSideInto (juce::AudioBuffer<double>& target, const juce::AudioBuffer<double>& source, double sign)
{
    // What a copy followed by toSingleMidOrSide gives, without the copy of the two channels it rewrites.
    if (source.getNumChannels() < 2 || source.hasBeenCleared())
    {
        // A mono source is only copied, since the helper leaves fewer than two channels alone. A
        // cleared source also goes this way, as the copy handles its cleared state.
        copyInto (target, source);
        toSingleMidOrSide (target, sign);
        return;
    }

    const int n = source.getNumSamples();
    // The old contents are not kept: the copy below fills channels from the third on, and the loop
    // fills the first two.
    target.setSize (source.getNumChannels(), n, false, false, true);
    for (int c = 2; c < source.getNumChannels(); ++c)
        target.copyFrom (c, 0, source, c, 0, n);

    const auto* l = source.getReadPointer (0);
    const auto* r = source.getReadPointer (1);
    auto* toLeft = target.getWritePointer (0);
    auto* toRight = target.getWritePointer (1);
    for (int i = 0; i < n; ++i)
    {
        const auto m = static_cast<double> (static_cast<float> ((l[i] + sign * r[i]) * 0.5));
        toLeft[i] = m;
        toRight[i] = m;
    }
}

void ChannelEngine::extractMid (juce::AudioBuffer<double>& b)
{
    toSingleMidOrSide (b, 1.0);
}

void ChannelEngine::extractSide (juce::AudioBuffer<double>& b)
{
    toSingleMidOrSide (b, -1.0);
}

void ChannelEngine::decodeMidSide (const juce::AudioBuffer<double>& mid, const juce::AudioBuffer<double>& side,
                                   juce::AudioBuffer<double>& out)
{
    // Without a stereo output or one of the halves there is nothing to decode, and the output
    // becomes silence.
    if (out.getNumChannels() < 2 || mid.getNumChannels() < 1 || side.getNumChannels() < 1)
    {
        out.clear();
        return;
    }

    const double msMode = p (47);
    const bool solo = p (50) == 1.0;
    const int n = std::min ({ out.getNumSamples(), mid.getNumSamples(), side.getNumSamples() });

    // Every sample below is written: only what they leave out is cleared first.
    if (out.getNumChannels() > 2 || n < out.getNumSamples())
        out.clear();

    // Only the first channel of each half is read, since extraction puts the same signal in both.
    // Differences that later stages make in the second channel do not reach the output.
    const auto* m = mid.getReadPointer (0);
    const auto* x = side.getReadPointer (0);
    auto* l = out.getWritePointer (0);
    auto* r = out.getWritePointer (1);

    for (int i = 0; i < n; ++i)
    {
        // Solo keeps the half that was processed: the side in mode 2, the mid in mode 1. The side
        // goes out as x and -x, just what the full decode gives with a mid of 0.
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
            // The 0.5 was applied when splitting, so plain sums restore the level: mid 0.75 and
            // side 0.25 give 1 and 0.5.
            l[i] = m[i] + x[i];
            r[i] = m[i] - x[i];
        }
    }
}

//==============================================================================
double ChannelEngine::decibelsToGain (double db) noexcept
{
    // -6 dB gives about 0.501. At -100 dB and below the gain is exactly 0, a true mute, and NaN
    // also gives 0 because its comparison fails.
    return db > -100.0 ? std::pow (10.0, db / 20.0) : 0.0;
}

int ChannelEngine::truncateSetting (double value) noexcept
{
    // Truncation like a cast to int, with a defined answer for values no int can hold.
    if (! std::isfinite (value) || value >= 2147483647.0 || value <= -2147483648.0)
        return INT_MIN;

    // Rounds towards zero: 2.9 gives 2 and -0.7 gives 0. The range test above comes first because
    // casting a value outside the int range is undefined.
    return static_cast<int> (value);
}
