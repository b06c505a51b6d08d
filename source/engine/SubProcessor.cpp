#include "engine/SubProcessor.h"

#include "engine/DoubleQuad.h"

#if K307_DOUBLE_QUAD
 #include <immintrin.h>
#endif

#include "engine/DoublePair.h"
#include "engine/Log10.h"

#include <cmath>
#include <limits>

namespace
{
// The floor is -100 dB: zero, negative and NaN gains return it, and tiny positive ones are raised
// to it. A gain of 0.5 gives about -6.02.
double toDb (double gain)
{
    // log10 (1) is exactly 0; unity gain, the detectors' usual answer, skips the call.
    if (gain == 1.0)
        return 0.0;

    return gain > 0.0 ? std::max (-100.0, 20.0 * log10Of (gain)) : -100.0;
}
} // namespace

SubProcessor::SubProcessor() = default;

void SubProcessor::setParameter (int index, float value)
{
    if (index < 0 || index >= numParameters)
        return;

    parameters[index].store (value, std::memory_order_relaxed);

    auto forDetectors = [this] (auto&& change)
    {
        for (auto& d : detectors)
        {
            change (d);
            d.updateCoefficients();
        }
    };

    switch (index)
    {
        case 0: band.setBypassed (value == 0.0f); break;
        case 1: band.setFrequency (value); break;
        case 2: band.setQ (value); break;
        case 3: band.setGain (value > -100.0f ? std::pow (10.0f, value / 20.0f) : 0.0f); break;
        case 4: forDetectors ([] (DynamicsProcessor& d) { d.mode = 0; }); break;
        case 5: forDetectors ([value] (DynamicsProcessor& d) { d.thresholdDb = value; }); break;
        case 6: forDetectors ([value] (DynamicsProcessor& d) { d.attackTime = value; }); break;
        case 7: forDetectors ([value] (DynamicsProcessor& d) { d.releaseTime = value; }); break;
        case 8: forDetectors ([value] (DynamicsProcessor& d) { d.ratio = value; }); break;
        case 9: forDetectors ([value] (DynamicsProcessor& d) { d.kneeDb = value; }); break;
        case 10: sideChainLowPass.setFrequency (value); break;
        case 11: sideChainHighPass.setFrequency (value); break;
        default: break; // 12: listen, read by process
    }
}

void SubProcessor::prepare (const juce::dsp::ProcessSpec& newSpec)
{
    spec = newSpec;
    band.prepare (spec);

    sideChainLowPass.prepare (spec);
    sideChainHighPass.prepare (spec);
    sideChainLowPass.setQ (0.707f);
    sideChainHighPass.setQ (0.707f);

    displayHolder.setRampTime (600.0f);
    displayHolder.setHoldTime (10.0f);
    displayHolder.prepare (spec);

    for (auto& d : detectors)
    {
        d.detector.prepare (spec);
        d.updateCoefficients();
        d.detector.envelope = 0.0f;
    }

    sideChainScratch.setSize (std::max (2, static_cast<int> (spec.numChannels)),
                              std::max (1, static_cast<int> (spec.maximumBlockSize)));
    sideChainScratch.clear();
    levelScratch.setSize (2, std::max (1, static_cast<int> (spec.maximumBlockSize)));
    levelScratch.clear();
    gatheredSumsDb[0] = gatheredSumsDb[1] = 0.0;
    gatheredSamples = 0;
}

void SubProcessor::process (juce::AudioBuffer<double>& buffer, const juce::AudioBuffer<double>& sideChain)
{
    const int capacity = sideChainScratch.getNumSamples();

    if (capacity == 0)
        return; // not prepared

    // A side chain with more channels than prepared also takes the path below, where the extra
    // channels are dropped.
    if (sideChain.getNumSamples() <= capacity && sideChain.getNumChannels() <= sideChainScratch.getNumChannels())
    {
        processBlock (buffer, sideChain);
        return;
    }

    // A block longer than prepared is processed in pieces of the prepared length.
    const int total = std::max (buffer.getNumSamples(), sideChain.getNumSamples());
    const int sideChannels = std::min (sideChain.getNumChannels(), sideChainScratch.getNumChannels());

    // With room for 512 samples, a block of 1200 is cut into 512, 512 and 176. Programme and side
    // chain may differ in length: a side chain of 600 supplies 512, 88 and then 0 samples.
    for (int start = 0; start < total; start += capacity)
    {
        const int length = std::min (capacity, total - start);
        const int bufferLength = juce::jlimit (0, length, buffer.getNumSamples() - start);
        const int sideLength = juce::jlimit (0, length, sideChain.getNumSamples() - start);

        // The pieces refer to the caller's samples without copying, so the filter still works in
        // place. An empty piece starts at 0, because start could lie past the end of its data.
        juce::AudioBuffer<double> bufferPiece (buffer.getArrayOfWritePointers(), buffer.getNumChannels(),
                                               bufferLength > 0 ? start : 0, bufferLength);
        juce::AudioBuffer<double> sidePiece (const_cast<double* const*> (sideChain.getArrayOfReadPointers()),
                                             sideChannels, sideLength > 0 ? start : 0, sideLength);
        processBlock (bufferPiece, sidePiece);
    }
}

void SubProcessor::processBlock (juce::AudioBuffer<double>& buffer, const juce::AudioBuffer<double>& sideChain)
{
    const int N = sideChain.getNumSamples();
    const int sideChannels = sideChain.getNumChannels();

    filterSideChain (sideChain);
    juce::AudioBuffer<double> side (sideChainScratch.getArrayOfWritePointers(), sideChannels, N);

    // 2. Block averages of the detectors' gain in dB; the previous average counts as one more sample
    double sums[2] { 0.0, 0.0 };

    if (sideChannels > 0)
        sums[0] = detectors[0].sumOfGainsDb (side.getReadPointer (0), N);

    // With a mono side chain the second sum stays 0, so the second average moves toward 0 dB and
    // the second gain toward the plain setting.
    if (sideChannels == 2)
        sums[1] = detectors[1].sumOfGainsDb (side.getReadPointer (1), N);

    finishBlock (buffer, sums, sideChannels, N);
}

void SubProcessor::filterSideChain (const juce::AudioBuffer<double>& sideChain)
{
    // 1. The band's own copy of the side chain, band-limited
    const int N = sideChain.getNumSamples();
    const int sideChannels = sideChain.getNumChannels();
    juce::AudioBuffer<double> side (sideChainScratch.getArrayOfWritePointers(), sideChannels, N);

    for (int c = 0; c < sideChannels; ++c)
        side.copyFrom (c, 0, sideChain, c, 0, N);

    FilterBand::processInSeries (sideChainLowPass, sideChainHighPass, side);
}

void SubProcessor::finishBlock (juce::AudioBuffer<double>& buffer, const double* sums, int sideChannels, int N)
{
    // This sets the filter's gain, so it has to come before band.process. The magnitude below is
    // also taken first, because the filter overwrites the buffer.
    const auto display = prepareBandFilter (sums, N);

    // 3. Display (from the buffer as it reaches the band), 5. filter
    const int n = buffer.getNumSamples();
    const double rightMagnitude = buffer.getNumChannels() > 1 && n > 0 ? buffer.getMagnitude (1, 0, n) : 0.0;
    band.process (buffer);
    pushDisplay (display, rightMagnitude, n);

    listen (buffer, sideChannels, N);
}

std::array<double, 2> SubProcessor::prepareBandFilter (const double* sums, int N)
{
    // The average over the block, the previous average counting as one more sample. A host playing very short
    // blocks would make it follow every sample: blocks shorter than minimumAveragedSamples are gathered until
    // they reach it, and their average is taken then (a block of that length or more takes its own, alone).
    gatheredSamples += N;
    for (int c = 0; c < 2; ++c)
        gatheredSumsDb[c] += sums[c];

    if (gatheredSamples >= minimumAveragedSamples)
    {
        for (int c = 0; c < 2; ++c)
        {
            averageDb[c] = (gatheredSumsDb[c] + averageDb[c]) / (gatheredSamples + 1);
            gatheredSumsDb[c] = 0.0;
        }
        gatheredSamples = 0;
    }

    // 3. Display: the band gain applied in the previous block
    const std::array<double, 2> display { toDb (band.gain[0].load()), toDb (band.gain[1].load()) };

    // 4. Band gain per channel
    const double gainSetting = parameters[3].load();
    const bool cutsAsSideChainRises = parameters[4].load() == 1.0f;
    float gains[2];

    for (int c = 0; c < 2; ++c)
    {
        const double g = cutsAsSideChainRises ? gainSetting + averageDb[c] : gainSetting - averageDb[c];
        gains[c] = g > -100.0 ? static_cast<float> (std::pow (10.0, g / 20.0)) : 0.0f;
    }

    // 5. Design (the filter runs next)
    band.setGain (gains[0], gains[1]);
    return display;
}

void SubProcessor::pushDisplay (const std::array<double, 2>& display, double rightMagnitude, int numSamples)
{
    const double db0 = display[0], db1 = display[1];

    if (spec.numChannels == 1)
        displayHolder.pushValue (db0, numSamples);
    else if (spec.numChannels == 2)
        displayHolder.pushValue (rightMagnitude > 0.0 ? db0 : (db1 + db0) / 2.0, numSamples);
}

// Relies on sideChainScratch still holding this block's filtered side chain, so filterSideChain
// must have run for the same block. Programme channels without a side-chain partner are silenced.
void SubProcessor::listen (juce::AudioBuffer<double>& buffer, int sideChannels, int N)
{
    // 6. Listen: the filtered side chain replaces the output
    if (parameters[12].load() == 0.0f)
        return;

    const int n = buffer.getNumSamples();
    juce::AudioBuffer<double> side (sideChainScratch.getArrayOfWritePointers(), sideChannels, N);

    for (int c = 0; c < buffer.getNumChannels(); ++c)
    {
        if (c < sideChannels)
            buffer.copyFrom (c, 0, side, c, 0, std::min (n, N));
        else
            buffer.clear (c, 0, n);
    }
}

void SubProcessor::processBands (SubProcessor* bands, int count, juce::AudioBuffer<double>& buffer,
                                 const juce::AudioBuffer<double>& sideChain)
{
    const int N = sideChain.getNumSamples();
    const int sideChannels = sideChain.getNumChannels();
    // The shared path needs one or two side-chain channels, at most 8 bands and a block that fits
    // every band's scratch buffers. Everything else goes through process, which can split long
    // blocks.
    bool together = bands != nullptr && count > 0 && count <= maximumBandsTogether && sideChannels >= 1
                    && sideChannels <= 2;

    for (int b = 0; together && b < count; ++b)
        together = N <= bands[b].sideChainScratch.getNumSamples() && N <= bands[b].levelScratch.getNumSamples()
                   && sideChannels <= bands[b].sideChainScratch.getNumChannels();

    if (! together)
    {
        for (int b = 0; b < count; ++b)
            bands[b].process (buffer, sideChain);
        return;
    }

    // Every band's side chain is its own copy of the same signal, and nothing of a band's side chain depends
    // on the bands before it: all side chains first, their detectors side by side, then band after band the
    // filter on the programme in order.
    filterSideChains (bands, count, sideChain);
    // The filtered copies must be complete here: the detectors read them and leave their levels in
    // levelScratch for the sums below.
    followDetectors (bands, count, sideChannels, N);

    bool anyListening = false;
    for (int b = 0; b < count; ++b)
        anyListening = anyListening || bands[b].parameters[12].load() != 0.0f;

    if (anyListening)
    {
        // A listening band replaces the programme with its side chain for the bands after it: band by band.
        for (int b = 0; b < count; ++b)
        {
            auto& band = bands[b];
            double sums[2] { 0.0, 0.0 };
            for (int c = 0; c < sideChannels; ++c)
                sums[c] = band.detectors[c].sumOfGainsDbOfLevels (band.levelScratch.getReadPointer (c), N);
            band.finishBlock (buffer, sums, sideChannels, N);
        }
        return;
    }

    // Every band's new design first, then the band filters in series in shared passes, then the displays
    // (each from the programme as it reached its band).
    std::array<double, 2> displays[maximumBandsTogether];
    FilterBand* filters[maximumBandsTogether];
    double rightMagnitudes[maximumBandsTogether];
    for (int b = 0; b < count; ++b)
    {
        auto& band = bands[b];
        double sums[2] { 0.0, 0.0 };
        for (int c = 0; c < sideChannels; ++c)
            sums[c] = band.detectors[c].sumOfGainsDbOfLevels (band.levelScratch.getReadPointer (c), N);
        displays[b] = band.prepareBandFilter (sums, N);
        filters[b] = &band.band;
    }

    FilterBand::processInSeries (filters, count, buffer, rightMagnitudes);

    for (int b = 0; b < count; ++b)
        bands[b].pushDisplay (displays[b], rightMagnitudes[b], buffer.getNumSamples());
}

void SubProcessor::filterSideChains (SubProcessor* bands, int count, const juce::AudioBuffer<double>& sideChain)
{
    // Each band filters its own copy of the side chain with its low-pass and high-pass: with every band's
    // filters taking the stereo pass (a single channel in both lanes), all the copies are filtered in one pass.
    const int N = sideChain.getNumSamples();
    const bool mono = sideChain.getNumChannels() == 1;
    bool together = (mono || sideChain.getNumChannels() == 2) && N > 0 && count <= maximumBandsTogether;

    BiquadFilter* lefts[2 * maximumBandsTogether];
    BiquadFilter* rights[2 * maximumBandsTogether];
    double* outLefts[maximumBandsTogether];
    double* outRights[maximumBandsTogether];

    for (int b = 0; together && b < count; ++b)
    {
        auto& band = bands[b];
        for (auto* filter : { &band.sideChainLowPass, &band.sideChainHighPass })
        {
            filter->applyPendingDesign();
            together = together && ! filter->bypassed.load (std::memory_order_relaxed)
                       && ! filter->filters[0].bypassed
                       && (mono ? BiquadFilter::isMonoSection (filter->filters[0])
                                : ! filter->filters[1].bypassed
                                      && BiquadFilter::isStereoSection (filter->filters[0], filter->filters[1]));
        }
        // For mono, both lanes get the same filter section, input and output channel, so the
        // second lane only repeats the first.
        const int right = mono ? 0 : 1;
        // Each band takes two entries in processing order: band 3 has its low-pass at index 6 and
        // its high-pass at 7.
        lefts[2 * b] = &band.sideChainLowPass.filters[0];
        rights[2 * b] = &band.sideChainLowPass.filters[right];
        lefts[2 * b + 1] = &band.sideChainHighPass.filters[0];
        rights[2 * b + 1] = &band.sideChainHighPass.filters[right];
        outLefts[b] = band.sideChainScratch.getWritePointer (0);
        outRights[b] = band.sideChainScratch.getWritePointer (right);
    }

    // So far only designs have been applied and pointers collected, so each band can still filter
    // its copy from the start.
    if (! together)
    {
        for (int b = 0; b < count; ++b)
            bands[b].filterSideChain (sideChain);
        return;
    }

    BiquadFilter::processStereoSectionsFannedOut (lefts, rights, count, 2, sideChain.getReadPointer (0),
                                                  sideChain.getReadPointer (mono ? 0 : 1), outLefts, outRights, N);
}

namespace
{
/** One band's two level detectors as the lanes of a pair (left, right), with their sources and destinations. */
struct DetectorLanes
{
    DoublePair stored, attack, release, rms;
    const double* in[2];
    double* out[2];
};

#if K307_DOUBLE_QUAD
/** The level detectors of all the bands in one pass over the samples: two bands in each AVX register (each band's
    pair of detectors in one half) and an odd band's pair in an SSE2 register, so that the bands' recursions
    overlap. The operations of the pair form in SubProcessor::followDetectors, lane by lane. */
template <int quads, bool withPair>
__attribute__ ((target ("avx"))) void followDetectorsTogether (DetectorLanes* lanes, int N) noexcept
{
    __m256d stored[quads], attack[quads], release[quads], rms[quads];
    for (int q = 0; q < quads; ++q)
    {
        const auto& a = lanes[2 * q];
        const auto& b = lanes[2 * q + 1];
        stored[q] = _mm256_set_m128d (b.stored.v, a.stored.v);
        attack[q] = _mm256_set_m128d (b.attack.v, a.attack.v);
        release[q] = _mm256_set_m128d (b.release.v, a.release.v);
        rms[q] = _mm256_set_m128d (b.rms.v, a.rms.v);
    }
    const __m256d infinity = _mm256_set1_pd (std::numeric_limits<double>::infinity());
    const __m256d signBit = _mm256_set1_pd (-0.0);

    DetectorLanes* const last = withPair ? lanes + 2 * quads : nullptr; // the odd band
    __m128d pairStored = withPair ? last->stored.v : _mm_setzero_pd();
    const __m128d pairAttack = withPair ? last->attack.v : _mm_setzero_pd();
    const __m128d pairRelease = withPair ? last->release.v : _mm_setzero_pd();
    const __m128d pairRms = withPair ? last->rms.v : _mm_setzero_pd();
    const __m128d pairInfinity = _mm_set1_pd (std::numeric_limits<double>::infinity());
    const __m128d pairSignBit = _mm_set1_pd (-0.0);

    for (int i = 0; i < N; ++i)
    {
        for (int q = 0; q < quads; ++q)
        {
            const auto& a = lanes[2 * q];
            const auto& b = lanes[2 * q + 1];
            // mask ? a : b as and / and-not / or, as the pair form's select.
            const __m256d s = _mm256_set_pd (b.in[1][i], b.in[0][i], a.in[1][i], a.in[0][i]);
            const __m256d square = _mm256_mul_pd (s, s), magnitude = _mm256_andnot_pd (signBit, s);
            const __m256d x = _mm256_or_pd (_mm256_and_pd (rms[q], square), _mm256_andnot_pd (rms[q], magnitude));
            const __m256d rises = _mm256_cmp_pd (x, stored[q], _CMP_GT_OQ);
            const __m256d c = _mm256_or_pd (_mm256_and_pd (rises, attack[q]), _mm256_andnot_pd (rises, release[q]));
            const __m256d value = _mm256_add_pd (x, _mm256_mul_pd (c, _mm256_sub_pd (stored[q], x)));
            const __m256d finite = _mm256_cmp_pd (_mm256_andnot_pd (signBit, value), infinity, _CMP_LT_OQ);
            stored[q] = _mm256_and_pd (finite, _mm256_cvtps_pd (_mm256_cvtpd_ps (value)));
            const __m256d root = _mm256_sqrt_pd (stored[q]);
            const __m256d kept = _mm256_or_pd (_mm256_and_pd (rms[q], root), _mm256_andnot_pd (rms[q], stored[q]));
            const __m256d level = _mm256_or_pd (_mm256_and_pd (finite, kept), _mm256_andnot_pd (finite, value));
            double out[4];
            _mm256_storeu_pd (out, level);
            a.out[0][i] = out[0];
            a.out[1][i] = out[1];
            b.out[0][i] = out[2];
            b.out[1][i] = out[3];
        }

        if (withPair)
        {
            const __m128d s = _mm_set_pd (last->in[1][i], last->in[0][i]);
            const __m128d square = _mm_mul_pd (s, s), magnitude = _mm_andnot_pd (pairSignBit, s);
            const __m128d x = _mm_or_pd (_mm_and_pd (pairRms, square), _mm_andnot_pd (pairRms, magnitude));
            const __m128d rises = _mm_cmpgt_pd (x, pairStored);
            const __m128d c = _mm_or_pd (_mm_and_pd (rises, pairAttack), _mm_andnot_pd (rises, pairRelease));
            const __m128d value = _mm_add_pd (x, _mm_mul_pd (c, _mm_sub_pd (pairStored, x)));
            const __m128d finite = _mm_cmplt_pd (_mm_andnot_pd (pairSignBit, value), pairInfinity);
            pairStored = _mm_and_pd (finite, _mm_cvtps_pd (_mm_cvtpd_ps (value)));
            const __m128d root = _mm_sqrt_pd (pairStored);
            const __m128d kept = _mm_or_pd (_mm_and_pd (pairRms, root), _mm_andnot_pd (pairRms, pairStored));
            const __m128d level = _mm_or_pd (_mm_and_pd (finite, kept), _mm_andnot_pd (finite, value));
            last->out[0][i] = _mm_cvtsd_f64 (level);
            last->out[1][i] = _mm_cvtsd_f64 (_mm_unpackhi_pd (level, level));
        }
    }

    for (int q = 0; q < quads; ++q)
    {
        lanes[2 * q].stored = DoublePair (_mm256_castpd256_pd128 (stored[q]));
        lanes[2 * q + 1].stored = DoublePair (_mm256_extractf128_pd (stored[q], 1));
    }
    if (withPair)
        last->stored = DoublePair (pairStored);
}

/** followDetectorsTogether for 1 to 8 bands; false for any other count. */
bool followAllDetectorsTogether (DetectorLanes* lanes, int count, int N) noexcept
{
    switch (count)
    {
        case 1: followDetectorsTogether<0, true> (lanes, N); return true;
        case 2: followDetectorsTogether<1, false> (lanes, N); return true;
        case 3: followDetectorsTogether<1, true> (lanes, N); return true;
        case 4: followDetectorsTogether<2, false> (lanes, N); return true;
        case 5: followDetectorsTogether<2, true> (lanes, N); return true;
        case 6: followDetectorsTogether<3, false> (lanes, N); return true;
        case 7: followDetectorsTogether<3, true> (lanes, N); return true;
        case 8: followDetectorsTogether<4, false> (lanes, N); return true;
        default: return false;
    }
}
#endif
} // namespace

void SubProcessor::followDetectors (SubProcessor* bands, int count, int sideChannels, int N)
{
    // LevelDetector::process of every band's two detectors, each band's pair in the lanes of a register pair
    // and the bands' recursions overlapping. The levels go to each band's level scratch.
    DetectorLanes lanes[maximumBandsTogether];
    const DoublePair infinity = DoublePair::both (std::numeric_limits<double>::infinity());
    const DoublePair zero = DoublePair::both (0.0);

    for (int b = 0; b < count; ++b)
    {
        auto& band = bands[b];
        const auto& left = band.detectors[0].detector;
        const auto& right = band.detectors[sideChannels > 1 ? 1 : 0].detector;
        auto& l = lanes[b];
        l.stored = DoublePair (static_cast<double> (left.envelope), static_cast<double> (right.envelope));
        l.attack = DoublePair (left.attackCoefficient, right.attackCoefficient);
        l.release = DoublePair (left.releaseCoefficient, right.releaseCoefficient);
        l.rms = DoublePair::fromFlags (left.levelType == 1, right.levelType == 1);
        for (int c = 0; c < 2; ++c)
        {
            const int source = c < sideChannels ? c : 0;
            l.in[c] = band.sideChainScratch.getReadPointer (source);
            l.out[c] = band.levelScratch.getWritePointer (c);
        }
    }

    int first = 0;
#if K307_DOUBLE_QUAD
    // All the bands in one pass, two in each AVX register, where the processor has AVX (the same operations lane
    // by lane).
    if (processorRunsAvx() && followAllDetectorsTogether (lanes, count, N))
        first = count;
#endif

    for (int i = 0; i < N; ++i)
    {
        for (int b = first; b < count; ++b)
        {
            auto& l = lanes[b];
            const DoublePair s (l.in[0][i], l.in[1][i]);
            const DoublePair x = DoublePair::select (l.rms, s * s, DoublePair::abs (s));
            const DoublePair c = DoublePair::select (DoublePair::greaterThan (x, l.stored), l.attack, l.release);
            const DoublePair value = x + c * (l.stored - x);
            const DoublePair finite = DoublePair::lessThan (DoublePair::abs (value), infinity);
            l.stored = DoublePair::select (finite, DoublePair::roundedToFloat (value), zero);
            const DoublePair level = DoublePair::select (
                finite, DoublePair::select (l.rms, DoublePair::sqrt (l.stored), l.stored), value);
            l.out[0][i] = level.first();
            l.out[1][i] = level.second();
        }
    }

    for (int b = 0; b < count; ++b)
    {
        bands[b].detectors[0].detector.envelope = static_cast<float> (lanes[b].stored.first());
        if (sideChannels > 1)
            bands[b].detectors[1].detector.envelope = static_cast<float> (lanes[b].stored.second());
    }
}
