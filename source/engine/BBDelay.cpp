#include "engine/BBDelay.h"

#include "engine/FixedOrderIirPair.h"
#include "engine/FixedOrderIirPairRing.h"
#include "engine/stk/DSPContext.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace stk
{

namespace
{
// Fixed filter sets of the line (designed for 44.1 kHz, used unchanged at every rate).
const std::vector<double> preFilterB { 2.808162654240159e-05, 0.0032426018495955006, 0.012293584052552252,
                                       0.01781338547909389,   0.011916614276706006,  0.0035167456678036435,
                                       0.0003410959923962533, 6.65645917792087e-06 };
const std::vector<double> preFilterA { 1.0,  0.2700248547651125,  -2.3521012158481653, -0.4762425278249445,
                                       1.8582518032024018,  0.3078982162978644, -0.4814563958537805,
                                       -0.07721597509005941 };
const std::vector<double> postFilter1B { 0.0005151601331843709, 0.030418215224448347, 0.06752981661722374,
                                         0.04770540623300939,   0.01033396947561468,  1.106873510238544e-05 };
const std::vector<double> postFilter1A { 1.0, -0.6330030906668338, -1.1645664309142019, 0.7652950860778727,
                                         0.3377612775125676, -0.14897208486870764 };
const std::vector<double> postFilter2B { 0.014402961508220614, 0.1237417037352146, 0.013226140504812323 };
const std::vector<double> postFilter2A { 1.0, -1.756724927511374, 0.9080592120760752 };

// The input is multiplied by this and the output divided by it, so it sets the level at which
// compressor and shaper work without changing the dry level.
constexpr float inputScale = 0.3f;
constexpr float modulationScale = 0.7f;
constexpr double constructionRate = 44100.0;
} // namespace

float BBDelay::detectorCoefficient() noexcept
{
    const float period = 1.0f / 44100.0f;
    // This gives about 0.00276, the share of each new sample in the level detectors.
    return period / (period + 0.0082f);
}

float BBDelay::shaperCurve (float v) noexcept
{
    // A cubic soft saturation joined to flat limits at +-1. The curve passes through 0 (silence stays
    // silence) and meets the limits without a step.
    constexpr float a = 0.125f;
    constexpr float b = 0.055555556f;

    // The two limits differ: about 0.819 above and -1.069 below, each equal to the cubic at that
    // end. The squared term causes this asymmetry.
    if (v > 1.0f)
        return 1.0f - a - b;

    if (v < -1.0f)
        return -1.0f - a + b;

    return v - a * v * v - b * v * v * v;
}

BBDelay::BBDelay (DSPContext* contextToUse)
    : context (contextToUse),
      maximumDelaySamples (std::floor (static_cast<double> (maximumDelay) * constructionRate)),
      currentDelay (maximumDelaySamples),
      lfo (contextToUse),
      highPass (contextToUse),
      timeFilter (contextToUse)
{
    // 1. Work values.
    lfoFrequency.store (1.0);
    lfo.reset();
    lfo.setFrequency (1.0);
    mix.store (0.5);
    feedback.store (0.2);

    // 2. The longest delay in samples; the delay time starts there too (see 5).
    maximumDelaySamples = std::floor (static_cast<double> (maximumDelay) * sampleRate);
    currentDelay = maximumDelaySamples;

    // 3. Delay line: silent, for 18 s at 44.1 kHz (793801 samples of delay).
    sizeDelayLine();
    delayLine.setDelay (maximumDelaySamples);
    delayInSamples = maximumDelaySamples;

    // 4. Filters.
    const auto k = static_cast<double> (detectorCoefficient());
    const std::vector<double> detectorB { k, 0.0 };
    const std::vector<double> detectorA { 1.0, k - 1.0 };

    preFilter.clear();
    preFilter.setCoefficients (preFilterB, preFilterA);
    postFilter1.clear();
    postFilter1.setCoefficients (postFilter1B, postFilter1A);
    postFilter2.clear();
    postFilter2.setCoefficients (postFilter2B, postFilter2A);
    compressorDetector.clear();
    compressorDetector.setCoefficients (detectorB, detectorA);
    expanderDetector.clear();
    expanderDetector.setCoefficients (detectorB, detectorA);

    // 5. The delay time starts at the maximum in samples, taken as seconds: the sample step clamps it to the
    //    longest delay until an owner sets a time.
    delayTime.store (currentDelay);

    // 6. One-pole filters.
    highPass.z = 0.0f;
    timeFilter.z = 0.0;
    updateOnePoleCoefficients();
}

BBDelay::~BBDelay() = default;

void BBDelay::updateOnePoleCoefficients()
{
    // A divisor of zero or less counts as 1. The rate comes from the context and not from the
    // sampleRate member, so the context must be up to date before this runs.
    const double divisor = context->rateDivisor > 0 ? static_cast<double> (context->rateDivisor) : 1.0;
    const double rate = context->sampleRate / divisor;

    highPass.a = std::exp (-2.0f * juce::MathConstants<float>::pi * 50.0f / static_cast<float> (rate));
    // The 2 Hz smoothing of the delay time gives about 0.99972 at 44100 Hz, so time changes reach
    // the line as slow glides.
    timeFilter.a = std::exp (-2.0 * juce::MathConstants<double>::pi * 2.0 / rate);
}

void BBDelay::prepare (const juce::dsp::ProcessSpec& spec)
{
    if (spec.sampleRate > 0.0)
        sampleRate = spec.sampleRate;

    maximumDelaySamples = std::floor (static_cast<double> (maximumDelay) * sampleRate);
    sizeDelayLine();

    lfo.setFrequency (lfoFrequency.load());
    lfoRateChanged.store (false);

    updateOnePoleCoefficients();

    for (auto* smoother : { &depthSmoother, &saturationSmoother, &feedbackSmoother, &timeSmoother })
    {
        smoother->prepare (spec);

        if (smootherSpeed > 0.0f)
        {
            smoother->speed = static_cast<double> (smootherSpeed);
            smoother->updateCoefficient();
        }
    }

    saturationSmoother.setCurrentValue (saturation.load());
    feedbackSmoother.setCurrentValue (feedback.load());
    timeSmoother.setCurrentValue (delayTime.load());
}

void BBDelay::sizeDelayLine()
{
    // The line's positions are those of an 18 s ring; it keeps what the longest heard delay reaches.
    longestHeardSamples = maximumDelaySamples;
    if (longestHeardDelay > 0.0f)
        longestHeardSamples = std::min (maximumDelaySamples,
                                        std::max (1.0, std::floor (static_cast<double> (longestHeardDelay) * sampleRate)));

    delayLine.setSize (static_cast<unsigned long> (maximumDelaySamples + 1.0),
                       static_cast<unsigned long> (longestHeardSamples));
}

void BBDelay::setLongestHeardDelay (float seconds)
{
    longestHeardDelay = std::isfinite (seconds) && seconds > 0.0f ? seconds : 0.0f;
}

void BBDelay::setDelayTime (double seconds)
{
    // A value that is not finite is ignored and the previous time stays. The range is enforced
    // later, in step().
    if (std::isfinite (seconds))
        delayTime.store (seconds, std::memory_order_relaxed);
}

void BBDelay::setMix (double m)
{
    if (std::isfinite (m))
        mix.store (m, std::memory_order_relaxed);
}

void BBDelay::setFeedback (double f)
{
    // Together with the factor 2.5 in step(), a setting of 1 feeds back 0.625 of the expanded
    // signal.
    if (std::isfinite (f))
        feedback.store (f * 0.25, std::memory_order_relaxed);
}

void BBDelay::setSaturation (float s)
{
    if (std::isfinite (s))
        saturation.store (static_cast<double> (s), std::memory_order_relaxed);
}

void BBDelay::setLfoRate (float hz)
{
    if (! std::isfinite (hz))
        return;

    // The frequency is stored before the flag is released, so the audio side cannot see the flag
    // without the new rate.
    lfoFrequency.store (static_cast<double> (hz), std::memory_order_relaxed);
    lfoRateChanged.store (true, std::memory_order_release);
}

void BBDelay::setLfoDepth (float d)
{
    if (std::isfinite (d))
        lfoDepth.store (static_cast<double> (std::min (d, 1.0f)), std::memory_order_relaxed);
}

void BBDelay::setSmootherSnapScale (double scale)
{
    for (auto* smoother : { &depthSmoother, &saturationSmoother, &feedbackSmoother, &timeSmoother })
        smoother->snapScale = scale;
}

void BBDelay::clearWorkValues() noexcept
{
    scaledInput = 0.0;
    output = 0.0;
    // The detector reads this value before the first division, so it starts from 1 rather than
    // from silence.
    compressed = 1.0;
    shaped = 0.0;
    delayed = 0.0;
    expanded = 0.0;
    feedbackSignal = 0.0;
    highPass.z = 0.0f;
}

void BBDelay::clear()
{
    // The LFO, the smoothers and timeFilter are left out, so the delay time does not sweep again
    // after a reset.
    delayLine.clear();
    preFilter.clear();
    postFilter1.clear();
    postFilter2.clear();
    compressorDetector.clear();
    expanderDetector.clear();
    clearWorkValues();
}

double BBDelay::tick (double x)
{
    return step (x);
}

forcedinline double BBDelay::startStep (double x)
{
    if (! std::isfinite (x))
        x = 0.0;

    timeStep();

    // 2. Scaled input.
    scaledInput = x * static_cast<double> (inputScale);
    return scaledInput;
}

forcedinline void BBDelay::timeStep()
{
    if (lfoRateChanged.load (std::memory_order_acquire))
    {
        lfoRateChanged.store (false, std::memory_order_relaxed);
        lfo.setFrequency (lfoFrequency.load (std::memory_order_relaxed));
    }

    const auto longest = static_cast<double> (maximumDelay);
    const auto shortest = static_cast<double> (minimumDelay);

    // 1. Smoothed delay time, kept within the line's range.
    const double t = timeSmoother.getNextValue (delayTime.load (std::memory_order_relaxed));
    currentDelay = std::min (longest, std::max (shortest, t));
}

forcedinline void BBDelay::compress (double u, double e) noexcept
{
    // 3, 4. Compressor: divides by the level of its own output (e, its detector's output).
    compressed = (0.5 * u + feedbackSignal) / (std::max (0.0001, e) + 0.01);
}

forcedinline double BBDelay::delayStep (double p)
{
    const auto longest = static_cast<double> (maximumDelay);
    const auto shortest = static_cast<double> (minimumDelay);

    // 7. Second smoothing of the delay time.
    const double z = timeFilter.tick (currentDelay);

    // 8, 9. Waveshaper.
    const auto m = static_cast<float> (saturationSmoother.getNextValue (saturation.load (std::memory_order_relaxed)));
    const auto v = static_cast<float> (p);
    // At an amount of +0 the curve's share is a signed zero (the curve is finite for every number), which
    // leaves v as it is but for -0, which the sum makes +0: so does v + 0.
    if (m == 0.0f && ! std::signbit (m))
        shaped = static_cast<double> (v + 0.0f);
    else
        shaped = static_cast<double> (m * shaperCurve (v) + (1.0f - m) * v);

    // 10, 11. Modulated delay in samples, kept within the line.
    const auto d = static_cast<float> (std::min (longest, std::max (shortest, z)) * sampleRate);
    const double g = depthSmoother.getNextValue (lfoDepth.load (std::memory_order_relaxed));
    double samples = static_cast<double> (d);
    if (g == 0.0)
    {
        // 6. At no depth the swing is a signed zero (the sine is finite), which leaves d as it is: the
        //    modulation source only moves on.
        lfo.advance();
    }
    else
    {
        // 6. Modulation source.
        const double l = lfo.tick();
        samples = static_cast<double> (static_cast<float> (g * static_cast<double> (d) * l
                                                               * static_cast<double> (modulationScale)
                                                           + static_cast<double> (d)));
    }
    if (! (samples >= 1.0))
        samples = 1.0;
    if (samples > longestHeardSamples)
        samples = longestHeardSamples;
    delayInSamples = samples;
    // samples is a single-precision value: unchanged, the line's read position has moved on as placing it again
    // would move it.
    if (! (samples == delayLine.getDelay()))
        delayLine.setDelay (samples);

    // 12. Delay.
    delayed = delayLine.tick (shaped);
    return delayed;
}

forcedinline bool BBDelay::finishStep (double u, double p, double y, double level, double& out)
{
    // 14. Expander: multiplies by the level of its input (y, after the post filters; level, its detector's).
    expanded = y * level;

    // 15. High-pass.
    const auto h = static_cast<double> (highPass.tick (expanded));

    // 16. Feedback into the next compressor input.
    const double f = feedbackSmoother.getNextValue (feedback.load (std::memory_order_relaxed));
    feedbackSignal = f * 2.5 * expanded;

    // 17. Output.
    const double mixNow = mix.load (std::memory_order_relaxed);
    output = (1.0 - mixNow) * u + mixNow * h;

    if (! std::isfinite (output) || ! std::isfinite (p) || ! std::isfinite (feedbackSignal))
    {
        clear();
        out = 0.0;
        return false;
    }

    out = output / static_cast<double> (inputScale);
    return true;
}

inline double BBDelay::step (double x)
{
    const double u = startStep (x);
    compress (u, compressorDetector.tick (std::abs (compressed)));

    // 5. Band limit.
    const double p = preFilter.tick (compressed);

    // 6 - 12. Modulated delay.
    const double delayedNow = delayStep (p);

    // 13. Post filters.
    const double y = postFilter2.tick (postFilter1.tick (delayedNow));

    double out = 0.0;
    finishStep (u, p, y, expanderDetector.tick (std::abs (y)), out);
    return out;
}

void BBDelay::process (double* samples, int numSamples)
{
    for (int i = 0; i < numSamples; ++i)
        samples[i] = step (samples[i]);
}

void BBDelay::processPair (BBDelay& first, double* firstSamples, BBDelay& second, double* secondSamples,
                           int numSamples)
{
    if (&first == &second)
    {
        first.process (firstSamples, numSamples);
        second.process (secondSamples, numSamples);
        return;
    }

    if (numSamples <= 0)
        return;

    // The two lines run side by side, one line per lane, the same operations lane by lane as each line's own
    // step: the fixed filters, the compressor, expander, feedback and output arithmetic and the checks; the
    // settings' smoothers, the delay part and the high-pass take each line's own step in turn. The long
    // filters keep their histories in rings, at one position for all.
    FixedOrderIirPair<2, 2> compressorDetectors, expanderDetectors;
    FixedOrderIirPairRing<8, 8> preFilters;
    FixedOrderIirPairRing<6, 6> postFilters1;
    int position = FixedOrderIirPairRing<8, 8>::startPosition;
    FixedOrderIirPairRing<3, 3> postFilters2;
    compressorDetectors.load (first.compressorDetector, second.compressorDetector);
    expanderDetectors.load (first.expanderDetector, second.expanderDetector);
    preFilters.load (first.preFilter, second.preFilter);
    postFilters1.load (first.postFilter1, second.postFilter1);
    postFilters2.load (first.postFilter2, second.postFilter2);
    const auto clearLane = [&] (int lane)
    {
        compressorDetectors.clearLane (lane);
        expanderDetectors.clearLane (lane);
        preFilters.clearLane (lane);
        postFilters1.clearLane (lane);
        postFilters2.clearLane (lane);
    };

    // The work values that carry from sample to sample, and the last sample's others, in lanes.
    DoublePair compressed (first.compressed, second.compressed), feedbackSignal (first.feedbackSignal,
                                                                                 second.feedbackSignal);
    DoublePair u, expanded, output;
    const DoublePair infinity = DoublePair::both (std::numeric_limits<double>::infinity());
    const auto finite = [&infinity] (DoublePair v) { return DoublePair::lessThan (DoublePair::abs (v), infinity); };

    for (int i = 0; i < numSamples; ++i)
    {
        position = FixedOrderIirPairRing<8, 8>::nextPosition (position);

        // 1, 2: a sample that is not finite is taken as silence (+0).
        const DoublePair x (firstSamples[i], secondSamples[i]);
        first.timeStep();
        second.timeStep();
        u = DoublePair::select (finite (x), x, DoublePair::both (0.0))
            * DoublePair::both (static_cast<double> (inputScale));

        // 3, 4: std::max (0.0001, e), e's NaN giving 0.0001 as it does.
        const DoublePair e = compressorDetectors.tick (DoublePair::abs (compressed));
        compressed = (DoublePair::both (0.5) * u + feedbackSignal)
                     / (DoublePair::max (e, DoublePair::both (0.0001)) + DoublePair::both (0.01));

        const DoublePair p = preFilters.tick (compressed, position);
        const double delayed1 = first.delayStep (p.first());
        const double delayed2 = second.delayStep (p.second());

        const DoublePair y = postFilters2.tick (postFilters1.tick (DoublePair (delayed1, delayed2), position),
                                                position);
        const DoublePair level = expanderDetectors.tick (DoublePair::abs (y));

        // 14 - 17.
        expanded = y * level;
        const DoublePair h (static_cast<double> (first.highPass.tick (expanded.first())),
                            static_cast<double> (second.highPass.tick (expanded.second())));
        const DoublePair f (first.feedbackSmoother.getNextValue (first.feedback.load (std::memory_order_relaxed)),
                            second.feedbackSmoother.getNextValue (second.feedback.load (std::memory_order_relaxed)));
        feedbackSignal = f * DoublePair::both (2.5) * expanded;
        const DoublePair mixNow (first.mix.load (std::memory_order_relaxed), second.mix.load (std::memory_order_relaxed));
        output = (DoublePair::both (1.0) - mixNow) * u + mixNow * h;
        DoublePair out = output / DoublePair::both (static_cast<double> (inputScale));

        const DoublePair sound = DoublePair::bitAnd (DoublePair::bitAnd (finite (output), finite (p)),
                                                     finite (feedbackSignal));
        if (! DoublePair::all (sound))
        {
            // A line whose state ran away starts again from silence (clear()): so do its lanes of the filters
            // and of the work values, and it gives 0 at this sample.
            const auto restart = [&] (BBDelay& line, int lane)
            {
                line.clear();
                clearLane (lane);
                compressed = compressed.withLane (lane, 1.0);
                for (auto* v : { &feedbackSignal, &u, &expanded, &output, &out })
                    *v = v->withLane (lane, 0.0);
            };
            if (! DoublePair::lane (sound, 0))
                restart (first, 0);
            if (! DoublePair::lane (sound, 1))
                restart (second, 1);
        }

        firstSamples[i] = out.first();
        secondSamples[i] = out.second();
    }

    first.compressed = compressed.first();
    second.compressed = compressed.second();
    first.feedbackSignal = feedbackSignal.first();
    second.feedbackSignal = feedbackSignal.second();
    first.scaledInput = u.first();
    second.scaledInput = u.second();
    first.expanded = expanded.first();
    second.expanded = expanded.second();
    first.output = output.first();
    second.output = output.second();

    compressorDetectors.store (first.compressorDetector, second.compressorDetector);
    expanderDetectors.store (first.expanderDetector, second.expanderDetector);
    preFilters.store (first.preFilter, second.preFilter, position);
    postFilters1.store (first.postFilter1, second.postFilter1, position);
    postFilters2.store (first.postFilter2, second.postFilter2, position);
}

} // namespace stk
