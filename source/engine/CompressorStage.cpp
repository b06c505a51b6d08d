/*
 * Tracks a signal's level with an envelope per channel and multiplies the signal by a gain that is
 * a power of level over threshold. Other threads store settings in atomics and raise a request
 * counter; applyPendingUpdate sees the change on the processing thread and refreshes current and
 * the derived factors that the loops read. The block methods apply a hard knee only, while
 * processSample and processSamples meet in computeSample, which adds the soft knee, the limit and
 * the varying times. These paths share the envelopes and gainFactor, so the samples of a channel
 * must arrive in order.
 */
#include "engine/CompressorStage.h"

#include "engine/DoublePair.h"
#include "engine/Log10.h"
#include "engine/RandomDeviation.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
// Zero, negative and NaN gains give -100 dB, which is also the floor for tiny gains; 0.5 gives
// about -6.02 dB.
double toDb (double gain)
{
    return gain > 0.0 ? std::max (-100.0, 20.0 * log10Of (gain)) : -100.0;
}
} // namespace

CompressorStage::CompressorStage()
{
    follower.timeScale.store (100.0f);
    follower.recomputeCoefficients();
    takeOverSettings();
}

void CompressorStage::prepare (const juce::dsp::ProcessSpec& spec)
{
    // A rate of 0 or below keeps the follower's previous rate, which the crest timer then uses
    // too.
    if (spec.sampleRate > 0.0)
        follower.sampleRate = spec.sampleRate;

    follower.crestTimer.prepare (follower.sampleRate);
    follower.attackSmoother.reset();
    follower.releaseSmoother.reset();
    follower.recomputeCoefficients();
    // This size is the channel limit that the processing methods check against. Changing it can
    // allocate.
    follower.envelopes.assign (spec.numChannels, 0.0);
    // The envelopes are already zero here, so reset requests made up to now count as done.
    resetsDone = resetRequests.load (std::memory_order_acquire);
    takeOverSettings();
}

void CompressorStage::updateCoefficients()
{
    // The release pairs with the acquire load in takeOverSettings: whoever sees the new count also
    // sees the settings stored before this call, although those are loaded relaxed.
    updateRequests.fetch_add (1, std::memory_order_release);
}

void CompressorStage::resetEnvelopes()
{
    resetRequests.fetch_add (1, std::memory_order_release);
}

void CompressorStage::applyPendingUpdate()
{
    follower.applyPendingUpdate();

    // Testing for inequality merges several requests into one takeover and still works after the
    // counter wraps.
    if (updateRequests.load (std::memory_order_acquire) != updatesDone)
        takeOverSettings();

    const auto resets = resetRequests.load (std::memory_order_acquire);

    if (resets != resetsDone)
    {
        resetsDone = resets;
        std::fill (follower.envelopes.begin(), follower.envelopes.end(), 0.0);
    }
}

void CompressorStage::takeOverSettings()
{
    // The count is read before the settings. A request that arrives during the copy then still
    // differs from updatesDone and causes another takeover; read afterwards, it could be marked
    // done although the copy missed its values.
    updatesDone = updateRequests.load (std::memory_order_acquire);

    current.thresholdDb = thresholdDb.load (std::memory_order_relaxed);
    current.ratio = ratio.load (std::memory_order_relaxed);
    current.attackTime = attackTime.load (std::memory_order_relaxed);
    current.releaseTime = releaseTime.load (std::memory_order_relaxed);
    current.kneeDb = kneeDb.load (std::memory_order_relaxed);
    current.maxReductionDb = maxReductionDb.load (std::memory_order_relaxed);
    current.mode = mode.load (std::memory_order_relaxed);

    // -20 dB gives 0.1, with an inverse of 10. At -200 dB or lower the threshold is exactly 0, so
    // no level counts as below it.
    thresholdLinear = current.thresholdDb <= -200.0 ? 0.0 : std::pow (10.0, current.thresholdDb / 20.0);
    thresholdInverse = 1.0 / thresholdLinear;

    // A ratio that is not positive cannot describe a curve: such a stage does not change the gain.
    ratioInverse = current.ratio > 0.0 && std::isfinite (current.ratio) ? 1.0 / current.ratio : 1.0;

    follower.setAttack (current.attackTime);
    follower.setRelease (current.releaseTime);

    // A limit of 50 dB gives 10^-2.5, about 0.00316.
    limitGain = std::pow (10.0, -current.maxReductionDb / 20.0);
    // The cached intervals were cut at the old threshold and knee edges, so they must not outlive
    // them.
    forgetLevelFacts();
}

void CompressorStage::forgetLevelFacts() noexcept
{
    for (auto& facts : levelFacts)
        facts.validBelow = facts.validAbove = 0.0; // an empty interval
}

CompressorStage::LevelFacts CompressorStage::levelFactsFor (double env, int channel) noexcept
{
    const bool cached = channel >= 0 && channel < 2;

    // NaN fails both comparisons and so never hits the cache. The strict bounds also make the
    // interval 0 to 0 left by forgetLevelFacts match nothing.
    if (cached && levelFacts[channel].validBelow < env && env < levelFacts[channel].validAbove)
        return levelFacts[channel];

    // raw stays unclamped so that the branch below can tell a level under the floor from one
    // exactly on it.
    const double raw = env > 0.0 ? 20.0 * log10Of (env) : -200.0;
    const double level = env > 0.0 ? std::max (-100.0, raw) : -100.0; // toDb (env)
    const double halfKnee = current.kneeDb / 2.0;
    const double lo = current.thresholdDb - halfKnee;
    const double hi = current.thresholdDb + halfKnee;

    LevelFacts facts;
    facts.roundedLevel = std::round (level);
    facts.inKneeRange = lo < level && level < hi;
    facts.aboveFloor = level > -60.0;

    if (! cached || ! std::isfinite (env) || ! std::isfinite (level))
        return facts;

    // The nearest dB values below and above L where a fact can change. An env beyond the edge of such a value
    // by a billionth (about 1e-8 dB) puts L on the same side of it whatever the rounding of the logarithm.
    constexpr double margin = 1.0e-9;

    // The lower bound of -1 lets env 0 fall strictly inside the interval, so digital silence takes
    // no logarithm after the first sample.
    if (raw < -100.0)
    {
        // Below -100 dB (and for env 0) L is -100 for every env.
        facts.validBelow = -1.0;
        facts.validAbove = std::pow (10.0, -100.0 / 20.0) * (1.0 - margin);
    }
    else
    {
        double below = -std::numeric_limits<double>::infinity();
        double above = std::numeric_limits<double>::infinity();
        // With L = -20.3 and no knee edge nearby, the closest edges are -20.5 and -19.5, so the
        // facts hold for env from about 0.0944 to 0.1059.
        for (double edge : { facts.roundedLevel - 0.5, facts.roundedLevel + 0.5, lo, hi, -60.0, -100.0 })
        {
            if (edge < level)
                below = std::max (below, edge);
            else if (edge > level)
                above = std::min (above, edge);
            else
                return facts; // L lies on an edge: no interval
        }

        facts.validBelow = std::isfinite (below) ? std::pow (10.0, below / 20.0) * (1.0 + margin) : -1.0;
        facts.validAbove = std::isfinite (above) ? std::pow (10.0, above / 20.0) * (1.0 - margin)
                                                 : std::numeric_limits<double>::infinity();
    }

    levelFacts[channel] = facts;
    return facts;
}

void CompressorStage::processChannel (int channel, const double* source, double* destination, int numSamples)
{
    applyPendingUpdate();

    if (channel < 0 || channel >= static_cast<int> (follower.envelopes.size()))
    {
        if (source != destination)
            std::copy (source, source + numSamples, destination);
        return;
    }

    // The follower's ballistics (EnvelopeFollower::process) on a local copy of the channel's envelope.
    const double exponent = ratioInverse - 1.0;
    // In this mode the envelope holds a mean square; the root is taken only for the comparison
    // with the threshold, and the stored value stays squared.
    const bool rms = follower.levelType.load (std::memory_order_relaxed) == 1;
    const double attack = follower.attackCoefficient;
    const double release = follower.releaseCoefficient;
    double stored = follower.envelopes[static_cast<size_t> (channel)];
    // Starting from the last gain leaves gainFactor unchanged when the block is empty.
    double gain = static_cast<double> (gainFactor);

    for (int i = 0; i < numSamples; ++i)
    {
        const double x = source[i];
        const double level = rms ? x * x : std::abs (x);
        const double c = level > stored ? attack : release;
        // A coefficient nearer 1 moves more slowly: with c = 0.9, stored = 0 and level = 1 the
        // result is 0.1.
        const double value = level + c * (stored - level);
        // NaN or infinity would otherwise stay in the recursion and spoil every later sample of
        // the channel.
        stored = std::isfinite (value) ? value : 0.0;

        const double env = rms ? std::sqrt (value) : value;
        // With ratio 4 and threshold -20 dB, env 1 gives (1 * 10)^-0.75, about 0.178 or -15 dB: 20
        // dB over the threshold becomes 5 dB over.
        gain = env < thresholdLinear ? 1.0 : std::pow (env * thresholdInverse, exponent);
        destination[i] = gain * x;
    }

    follower.envelopes[static_cast<size_t> (channel)] = stored;
    gainFactor = static_cast<float> (gain);
}

void CompressorStage::processStereoInSeries (CompressorStage& first, CompressorStage& second, double* left,
                                             double* right, int numSamples)
{
    // The joint loop loads all state once and writes it back at the end, so it needs two distinct
    // stages. With a shared buffer, channel 1 has to read what channel 0 wrote, which only the
    // sequential calls do.
    if (first.follower.envelopes.size() < 2 || second.follower.envelopes.size() < 2 || &first == &second
        || left == right)
    {
        for (auto* stage : { &first, &second })
        {
            stage->processChannel (0, left, left, numSamples);
            stage->processChannel (1, right, right, numSamples);
        }
        return;
    }

    // Both takeovers must come before the coefficients and envelopes are copied into the lanes.
    first.applyPendingUpdate();
    second.applyPendingUpdate();

    // Each stage's follower ballistics and gain, a channel in each lane, with processChannel's arithmetic.
    struct Lanes
    {
        DoublePair stored, attack, release, threshold, inverse, lastGain;
        double exponent;
        bool rms;
    };

    Lanes lanes[2];
    CompressorStage* stages[2] { &first, &second };
    for (int k = 0; k < 2; ++k)
    {
        const auto& stage = *stages[k];
        auto& l = lanes[k];
        l.stored = DoublePair (stage.follower.envelopes[0], stage.follower.envelopes[1]);
        l.attack = DoublePair::both (stage.follower.attackCoefficient);
        l.release = DoublePair::both (stage.follower.releaseCoefficient);
        l.threshold = DoublePair::both (stage.thresholdLinear);
        l.inverse = DoublePair::both (stage.thresholdInverse);
        l.lastGain = DoublePair::both (static_cast<double> (stage.gainFactor));
        l.exponent = stage.ratioInverse - 1.0;
        l.rms = stage.follower.levelType.load (std::memory_order_relaxed) == 1;
    }

    const DoublePair one = DoublePair::both (1.0), zero = DoublePair::both (0.0);
    const DoublePair infinity = DoublePair::both (std::numeric_limits<double>::infinity());

    for (int i = 0; i < numSamples; ++i)
    {
        DoublePair x (left[i], right[i]);

        // x is overwritten with the first stage's output, so the second stage detects on the
        // compressed signal.
        for (auto& l : lanes)
        {
            const DoublePair level = l.rms ? x * x : DoublePair::abs (x);
            const DoublePair c = DoublePair::select (DoublePair::greaterThan (level, l.stored), l.attack, l.release);
            const DoublePair value = level + c * (l.stored - level);
            // Infinity and NaN both fail this comparison, which makes it the lane form of
            // std::isfinite.
            l.stored = DoublePair::select (DoublePair::lessThan (DoublePair::abs (value), infinity), value, zero);

            const DoublePair env = l.rms ? DoublePair::sqrt (value) : value;
            const DoublePair below = DoublePair::lessThan (env, l.threshold);
            DoublePair gain = one;

            // When both channels are below the threshold the gain stays 1 and the costly powers
            // are skipped.
            if (! DoublePair::all (below))
            {
                const DoublePair scaled = env * l.inverse;
                const double g0 = DoublePair::lane (below, 0) ? 1.0 : std::pow (scaled.first(), l.exponent);
                const double g1 = DoublePair::lane (below, 1) ? 1.0 : std::pow (scaled.second(), l.exponent);
                gain = DoublePair (g0, g1);
            }

            x = gain * x;
            l.lastGain = gain;
        }

        left[i] = x.first();
        right[i] = x.second();
    }

    for (int k = 0; k < 2; ++k)
    {
        auto& stage = *stages[k];
        stage.follower.envelopes[0] = lanes[k].stored.first();
        stage.follower.envelopes[1] = lanes[k].stored.second();
        // Separate calls would finish with channel 1, so its gain is the one kept.
        stage.gainFactor = static_cast<float> (lanes[k].lastGain.second());
    }
}

double CompressorStage::processSample (int channel, double sideChain, double input, int* limited)
{
    applyPendingUpdate();

    // Cleared before the channel check, so the caller gets a defined flag on the early return too.
    if (limited != nullptr)
        *limited = 0;

    if (channel < 0 || channel >= static_cast<int> (follower.envelopes.size()))
        return input;

    return computeSample (channel, follower.process (channel, sideChain), input, limited);
}

void CompressorStage::processSamples (int channel, const double* sideChain, double* samples, float* gainFactors,
                                      int numSamples)
{
    // processSample on every sample, with the pending settings taken over once for the block.
    applyPendingUpdate();

    if (channel < 0 || channel >= static_cast<int> (follower.envelopes.size()))
    {
        for (int i = 0; i < numSamples; ++i)
            gainFactors[i] = gainFactor;
        return;
    }

    const bool rms = follower.levelType.load (std::memory_order_relaxed) == 1;
    double& stored = follower.envelopes[static_cast<size_t> (channel)];

    for (int i = 0; i < numSamples; ++i)
    {
        // The follower's ballistics (EnvelopeFollower::process); its coefficients may change from sample to
        // sample (the time variation below), so they are read every time.
        const double x = rms ? sideChain[i] * sideChain[i] : std::abs (sideChain[i]);
        const double c = x > stored ? follower.attackCoefficient : follower.releaseCoefficient;
        const double value = x + c * (stored - x);
        stored = std::isfinite (value) ? value : 0.0;

        // The side chain sample is read before samples[i] is written, so both may be the same
        // buffer.
        samples[i] = computeSample (channel, rms ? std::sqrt (value) : value, samples[i], nullptr);
        gainFactors[i] = gainFactor;
    }
}

// rising, lastRoundedLevel and gainFactor exist once per stage, so calls for different channels
// update the same values.
double CompressorStage::computeSample (int channel, double env, double input, int* limited)
{
    const LevelFacts facts = levelFactsFor (env, channel);

    const double threshold = current.thresholdDb;
    const double halfKnee = current.kneeDb / 2.0;
    const double lo = threshold - halfKnee;
    const double hi = threshold + halfKnee;
    const bool inKnee = current.ratio > 1.0 && current.kneeDb > 0.0 && facts.inKneeRange;

    // Spreads the gain change over the knee. With threshold -20, knee 10 and ratio 4, the slope
    // -0.75 is scaled by 5 / 10 to -0.375; at the upper end, -15 dB, this gives -3.75 dB, just as
    // the hard curve does, so the two join.
    auto kneeExponent = [&] (double slope)
    {
        const auto loF = static_cast<float> (lo);
        const auto hiF = static_cast<float> (hi);
        const auto thresholdF = static_cast<float> (threshold);
        const float hiClipped = std::min (0.0f, hiF);
        const double width = static_cast<double> (hiClipped) - static_cast<double> (loF);

        // Only a knee that starts exactly at 0 dB has no width below 0 dB: use the full slope there.
        if (width == 0.0)
            return slope;

        return slope * (static_cast<double> (thresholdF) - static_cast<double> (loF)) / width;
    };

    double g = 1.0;

    if (current.mode != 1)
    {
        const double slope = ratioInverse - 1.0;

        if (inKnee)
        {
            const auto loF = static_cast<float> (lo);
            const double kneeStart = loF <= -100.0f ? 0.0 : std::pow (10.0, static_cast<double> (loF) / 20.0);
            g = kneeStart > env ? 1.0 : std::pow (env / kneeStart, kneeExponent (slope));
        }
        else
        {
            g = thresholdLinear > env ? 1.0 : std::pow (env * thresholdInverse, slope);
        }
    }
    else
    {
        // The positive slope turns levels below the threshold into gains below 1: ratio 2,
        // threshold -40 dB and env 0.001 give 0.1^0.5, about -10 dB.
        const double slope = 1.0 - ratioInverse;

        if (inKnee)
        {
            const double kneeEnd = std::pow (10.0, static_cast<double> (static_cast<float> (hi)) / 20.0);
            g = kneeEnd > env ? std::pow (env / kneeEnd, kneeExponent (slope)) : 1.0;
        }
        else
        {
            g = thresholdLinear > env ? std::pow (env * thresholdInverse, slope) : 1.0;
        }
    }

    if (! std::isfinite (g))
        g = 1.0;

    // Level-dependent random variation of the attack and release times (a gain of 1 is exactly 0 dB)
    const double roundedLevel = facts.roundedLevel;
    // The weight is 1 without reduction and 0 from -20 dB down; -5 dB gives 0.75, and so a release
    // p of 7.5025.
    const auto gainDb = g == 1.0 ? 0.0f : static_cast<float> (toDb (g));
    const auto reductionWeight = juce::jlimit (0.0f, 1.0f, (std::max (gainDb, -20.0f) + 20.0f) / 20.0f);

    // Whole-dB steps keep small ripples from counting as a turn. A turn upward redraws the release
    // and a turn downward the attack, each from the time in current, so deviations do not add up.
    if (roundedLevel > lastRoundedLevel && rising == 0 && facts.aboveFloor)
    {
        rising = 1;

        if (releaseVariation.load (std::memory_order_relaxed) && ! follower.autoRelease.load (std::memory_order_relaxed))
        {
            const double p = 0.01 + 9.99 * reductionWeight;
            follower.setRelease ((1.0 - randomDeviation (p)) * current.releaseTime);
        }
    }
    else if (roundedLevel < lastRoundedLevel && rising == 1 && facts.aboveFloor)
    {
        rising = 0;

        if (attackVariation.load (std::memory_order_relaxed) && ! follower.autoAttack.load (std::memory_order_relaxed))
        {
            const double p = 0.01 + 0.99 * reductionWeight;
            follower.setAttack ((1.0 - randomDeviation (p)) * current.attackTime);
        }
    }

    lastRoundedLevel = roundedLevel;

    double gain;

    // The -100 dB floor of toDb becomes a gain of exactly 0, which is reached only if the limit is
    // 100 dB or more.
    if (gainDb < -current.maxReductionDb)
    {
        gain = limitGain;

        if (limited != nullptr)
            *limited = 1;
    }
    else
    {
        // 10^0 is exactly 1.
        gain = gainDb <= -100.0f ? 0.0 : gainDb == 0.0f ? 1.0 : std::pow (10.0, static_cast<double> (gainDb) / 20.0);
    }

    // Stored before returning because processSamples reads it right after the call.
    gainFactor = static_cast<float> (gain);
    return gain * input;
}

void CompressorStage::updateAutoTimes (const double* detectorInput, int numSamples)
{
    const bool autoAttack = follower.autoAttack.load (std::memory_order_relaxed);
    const bool autoRelease = follower.autoRelease.load (std::memory_order_relaxed);

    if (! (autoAttack || autoRelease) || detectorInput == nullptr || numSamples < 1)
        return;

    // A takeover sets the fixed times, so a pending one must run before the automatic times are
    // written.
    applyPendingUpdate();

    follower.crestTimer.process (detectorInput, numSamples);
    // Both smoothers advance even if only one time is automatic, which keeps the other one
    // current.
    const double attack = follower.attackSmoother.process (follower.crestTimer.averageAttack);
    const double release = follower.releaseSmoother.process (follower.crestTimer.averageRelease);

    if (autoAttack)
        follower.setAttack (2.0 * follower.autoAttackFactor.load (std::memory_order_relaxed) * 1000.0 * attack);

    if (autoRelease)
        follower.setRelease (follower.autoReleaseFactor.load (std::memory_order_relaxed) * 1000.0 * release);
}
