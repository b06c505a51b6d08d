#include "engine/K_486.h"

#include "engine/DoubleQuad.h"
#include "engine/SineFold.h"
#include "engine/stk/DSPContext.h"

#include <algorithm>
#include <cmath>
#include <limits>

// The soft clip has a four-lane form for x86-64 processors with AVX, chosen at run time; the build itself
// stays at the baseline instruction set. A build may leave the form out with -DK307_SOFT_CLIP_AVX=0.
#ifndef K307_SOFT_CLIP_AVX
 #if (defined(__x86_64__) || defined(_M_X64)) && (defined(__GNUC__) || defined(__clang__))
  #define K307_SOFT_CLIP_AVX 1
 #else
  // The four-lane form relies on GCC and Clang extensions (the target attribute and the processor
  // checks); other compilers take the two-sample loop in processSoftClipChunk() for everything.
  #define K307_SOFT_CLIP_AVX 0
 #endif
#endif

#if K307_SOFT_CLIP_AVX
 #include <immintrin.h>
#endif

namespace
{
std::atomic<float> sharedDcBlockerCutoff { 3.0f };

const float softClipGain = std::pow (10.0f, -0.2f);
constexpr float softClipThird = 1.0f / 3.0f;
const float sineShaperGain = std::pow (10.0f, 0.2f);

} // namespace

K_486::K_486 (stk::DSPContext* contextToUse, Envelopes envelopesToKeep)
    : followsEnvelopes (envelopesToKeep == Envelopes::followed),
      context (contextToUse),
      dcBlockerLeft (contextToUse),
      dcBlockerRight (contextToUse)
{
    // The blockers start settled on the shaper's output for silence, so silence comes out as silence.
    const double z0 = static_cast<double> (silentSineShaperValue());
    dcBlockerLeft.a = 1.0;
    dcBlockerRight.a = 1.0;
    dcBlockerLeft.z = z0;
    dcBlockerRight.z = z0;

    for (auto& smoother : amountSmoother)
        smoother.setCurrentAndTargetValue (0.0);
}

K_486::~K_486() = default;

float K_486::silentSineShaperValue() noexcept
{
    static const float value = SineFold::fold (0.0f);
    return value;
}

float K_486::softClipOutputGain() noexcept { return softClipGain; }
float K_486::sineShaperOutputGain() noexcept { return sineShaperGain; }

float K_486::getSharedDcBlockerCutoff() noexcept
{
    return sharedDcBlockerCutoff.load();
}

// Takes effect in two steps: the request is stored here, and each channel starts its own ramp when
// it next processes. Nothing sets driven back to false, so a stage that has had one call keeps
// processing even at amount 0, where its envelopes go on decaying.
void K_486::setAmount (float v)
{
    float newAmount;

    // The test is negated so that NaN, which fails every comparison, lands in the zero branch. For
    // example 0.00005 and NaN both give 0, while 2.0 is capped to 1.0 below.
    if (! (v > 0.0001f))
    {
        newAmount = 0.0f;
        resetInputEnvelopes();
    }
    else
    {
        newAmount = std::min (1.0f, v);
    }

    amount.store (newAmount, std::memory_order_relaxed);
    requestedAmount.store (newAmount, std::memory_order_relaxed);
    driven.store (true, std::memory_order_release);
}

// The curve changes at once, with no crossfade. setMode (1) followed by setMode (5) leaves the
// sine shaper running while getMode() reports 5.
void K_486::setMode (int m)
{
    if (m == mode)
        return;

    if (m == 1)
        curve.store (Curve::sineShaper, std::memory_order_relaxed);
    else if (m == 0)
        curve.store (Curve::softClip, std::memory_order_relaxed);

    mode = m;
}

// Turns a cut-off into the one-pole coefficient exp (-2 pi f / rate). The rate comes from the
// context, divided by its divisor, and not from the spec given to prepare(), so the context has to
// hold its rate before prepare() runs. A cut-off of 3 at 44100 gives about 0.99957 with divisor 1
// and about 0.99915 with divisor 2.
double K_486::dcBlockerCoefficientFor (float cutoff) const noexcept
{
    const double rate = context != nullptr ? context->sampleRate : 44100.0;
    const int divisor = context != nullptr && context->rateDivisor > 0 ? context->rateDivisor : 1;
    const double effectiveRate = rate / static_cast<double> (static_cast<float> (divisor));

    // A rate of zero, a negative one or NaN would make the exponent meaningless, so the
    // coefficient in use is kept.
    if (! (effectiveRate > 0.0))
        return dcCoefficient.load (std::memory_order_relaxed);

    return std::exp (-2.0 * juce::MathConstants<double>::pi * static_cast<double> (cutoff) / effectiveRate);
}

void K_486::setDcBlockerCutoff (float f)
{
    // Zero is accepted and gives a coefficient of exactly 1.
    if (! std::isfinite (f) || f < 0.0f)
        return;

    sharedDcBlockerCutoff.store (f);
    dcCoefficient.store (dcBlockerCoefficientFor (f), std::memory_order_relaxed);
}

// Scales both coefficients with the sample period, so the envelopes move at about the same speed
// in time at different rates. At 44100 they are 0.2 and 0.99994; at 88200 the ratio is 0.5 and
// they become 0.1 and 0.99997.
void K_486::updateEnvelopeCoefficients (int rate)
{
    if (rate <= 0)
        return;

    const float ratio = static_cast<float> (44100.0 / static_cast<double> (rate));
    attack = static_cast<float> (0.2 * static_cast<double> (ratio));
    release = static_cast<float> (1.0 - 6e-5 * static_cast<double> (ratio));
}

// The sample rate has to be settled first, since the envelope coefficients and the ramp length are
// derived from it. Output envelopes are cleared, while input envelopes and DC blocker states carry
// over.
void K_486::prepare (const juce::dsp::ProcessSpec& spec)
{
    // A rate that is not a positive number keeps the previous one.
    if (spec.sampleRate >= 1.0 && std::isfinite (spec.sampleRate))
        sampleRate = static_cast<int> (spec.sampleRate);

    updateEnvelopeCoefficients (sampleRate);

    dcCoefficient.store (dcBlockerCoefficientFor (sharedDcBlockerCutoff.load()), std::memory_order_relaxed);

    resetOutputEnvelopes();

    // A change of amount takes 50 ms: 2205 steps at 44100, 2400 at 48000.
    const int rampSteps = static_cast<int> (std::floor (0.05 * sampleRate));

    for (auto& smoother : amountSmoother)
    {
        // reset() leaves the smoother resting on its previous target, so the zero has to be set
        // after it.
        smoother.reset (rampSteps);
        smoother.setCurrentAndTargetValue (0.0);
    }

    requestedAmount.store (0.0f, std::memory_order_relaxed);
    // These copies have to agree with the smoothers' targets. If one still held 0.5, a new request
    // of 0.5 would look unchanged in applyAmountRequest() and the drive would stay at 0.
    appliedTarget[0] = appliedTarget[1] = 0.0f;
}

// Starts a ramp when the request differs from the one this channel took last. Each channel has its
// own copy, so one channel picking up a request does not hide it from the other.
void K_486::applyAmountRequest (int channel) noexcept
{
    const float requested = requestedAmount.load (std::memory_order_relaxed);

    if (requested != appliedTarget[channel])
    {
        appliedTarget[channel] = requested;
        amountSmoother[channel].setTargetValue (static_cast<double> (requested));
    }
}

void K_486::processSample (double* sample, int channel) noexcept
{
    if (channel < 0 || channel > 1)
        return;

    applyAmountRequest (channel);

    const double x = *sample;
    const float m = static_cast<float> (amountSmoother[channel].getNextValue());
    const float drivenInput = static_cast<float> (static_cast<double> (m) * x);

    if (followsEnvelopes)
        trackEnvelope (inputEnvelope[channel], std::abs (drivenInput));

    const double y = curve.load (std::memory_order_relaxed) == Curve::sineShaper
                         ? sineShaperCurve (static_cast<double> (drivenInput), channel)
                         : softClipCurve (static_cast<double> (drivenInput), channel);

    const double out = (1.0 - static_cast<double> (m)) * x + y;
    *sample = out;

    if (followsEnvelopes)
        trackEnvelope (outputEnvelope[channel], std::abs (static_cast<float> (out)));
}

void K_486::processBlock (double* samples, int numSamples, int channel) noexcept
{
    runBlock (samples, nullptr, numSamples, channel);
}

void K_486::processBlockWithAmounts (double* samples, const float* amounts, int numSamples, int channel) noexcept
{
    runBlock (samples, amounts, numSamples, channel);
}

void K_486::runBlock (double* samples, const float* requests, int numSamples, int channel) noexcept
{
    if (samples == nullptr || numSamples <= 0)
        return;

    // setAmount() before every sample: each request is what setAmount() would make of it.
    const auto amountOf = [] (float v) { return v > 0.0001f ? std::min (1.0f, v) : 0.0f; };

    if (requests != nullptr)
    {
        driven.store (true, std::memory_order_release);

        if (channel < 0 || channel > 1)
        {
            // The samples pass unchanged; the requests still leave their trace.
            const float last = amountOf (requests[numSamples - 1]);
            amount.store (last, std::memory_order_relaxed);
            requestedAmount.store (last, std::memory_order_relaxed);
            for (int i = 0; i < numSamples; ++i)
                if (! (requests[i] > 0.0001f))
                {
                    resetInputEnvelopes();
                    break;
                }
            return;
        }
    }
    else if (! driven.load (std::memory_order_relaxed) || channel < 0 || channel > 1)
    {
        return;
    }
    else
    {
        applyAmountRequest (channel);
    }

    auto& smoother = amountSmoother[channel];
    const bool sine = curve.load (std::memory_order_relaxed) == Curve::sineShaper;
    double inputEnv = inputEnvelope[channel].load (std::memory_order_relaxed);
    double outputEnv = outputEnvelope[channel].load (std::memory_order_relaxed);
    bool otherChannelReset = false;
    float lastAmount = 0.0f;

    float amounts[chunkLength];
    float drivenInputs[chunkLength];
    bool resets[chunkLength] {};

    for (int start = 0; start < numSamples; start += chunkLength)
    {
        const int n = std::min (chunkLength, numSamples - start);
        double* x = samples + start;

        bool anyReset = false;

        if (requests == nullptr && ! smoother.isSmoothing())
        {
            // A resting smoother returns its target.
            std::fill (amounts, amounts + n, static_cast<float> (smoother.getTargetValue()));
        }
        else
        {
            // The smoother and the applied target in locals for the chunk: the amounts written below could
            // otherwise be them, and every step would wait for them to be stored and read back.
            auto glide = smoother;
            float target = appliedTarget[channel];
            for (int i = 0; i < n; ++i)
            {
                if (requests != nullptr)
                {
                    const float request = requests[start + i];
                    lastAmount = amountOf (request);
                    resets[i] = ! (request > 0.0001f);
                    anyReset = anyReset || resets[i];

                    if (lastAmount != target)
                    {
                        target = lastAmount;
                        glide.setTargetValue (static_cast<double> (lastAmount));
                    }
                }

                amounts[i] = static_cast<float> (glide.getNextValue());
            }
            smoother = glide;
            appliedTarget[channel] = target;
        }

        if (sine)
            processSineShaperChunk (x, amounts, drivenInputs, n, channel);
        else if (std::all_of (amounts, amounts + n, [] (float m) { return m == 0.0f; }))
        {
            // At no drive the soft clip gives x exactly; the driven inputs are only for the envelopes.
            if (followsEnvelopes)
                std::fill (drivenInputs, drivenInputs + n, 0.0f);
        }
        else
            processSoftClipChunk (x, amounts, drivenInputs, n);

        // The envelopes follow the driven input and the output, sample by sample as processSample does (a
        // request of no amount clears the input envelopes first).
        if (followsEnvelopes)
        {
            // Both envelopes side by side, with the rule's arithmetic and its choice made without a branch; a
            // reset clears the input envelope before its sample.
            DoublePair envelopes (inputEnv, outputEnv);
            const DoublePair rise = DoublePair::both (static_cast<double> (attack));
            const DoublePair fall = DoublePair::both (static_cast<double> (release));
            const DoublePair infinity = DoublePair::both (std::numeric_limits<double>::infinity());
            const DoublePair keepBoth = DoublePair::fromFlags (true, true);
            const DoublePair keepOutput = DoublePair::fromFlags (false, true);

            for (int i = 0; i < n; ++i)
            {
                if (anyReset)
                    envelopes = DoublePair::bitAnd (envelopes, resets[i] ? keepOutput : keepBoth);

                const DoublePair v = DoublePair::abs (
                    DoublePair (static_cast<double> (drivenInputs[i]), static_cast<double> (static_cast<float> (x[i]))));
                const DoublePair follows = DoublePair::bitAnd (DoublePair::greaterThan (v, envelopes),
                                                               DoublePair::lessThan (v, infinity));
                envelopes = DoublePair::select (follows, envelopes + v * rise, envelopes * fall);
            }

            inputEnv = envelopes.first();
            outputEnv = envelopes.second();
            otherChannelReset = otherChannelReset || anyReset;
        }
    }

    if (followsEnvelopes)
    {
        inputEnvelope[channel].store (inputEnv, std::memory_order_relaxed);
        outputEnvelope[channel].store (outputEnv, std::memory_order_relaxed);
    }

    if (requests != nullptr)
    {
        amount.store (lastAmount, std::memory_order_relaxed);
        requestedAmount.store (lastAmount, std::memory_order_relaxed);
        if (otherChannelReset)
            inputEnvelope[1 - channel].store (0.0, std::memory_order_relaxed);
    }
}

#if K307_DOUBLE_QUAD
namespace
{
/** The envelope rule of two stages at once, their input and output envelopes side by side in one register
    (envelopes[0] and [1] as the low and high pair): the same operations lane by lane as one stage at a time.
    Each stage's envelopes depend on its own values alone, so the two run together over the samples. */
__attribute__ ((target ("avx"))) void followEnvelopesTwoByTwo (DoublePair* envelopes, const DoublePair* rise,
                                                              const DoublePair* fall, const float* firstDriven,
                                                              const float* firstOutputs, const float* secondDriven,
                                                              const float* secondOutputs, int length) noexcept
{
    DoubleQuad e (envelopes[0], envelopes[1]);
    const DoubleQuad up (rise[0], rise[1]), down (fall[0], fall[1]);
    const DoubleQuad infinity = DoubleQuad::both (std::numeric_limits<double>::infinity());
    for (int i = 0; i < length; ++i)
    {
        const DoubleQuad v = DoubleQuad::abs (DoubleQuad (DoubleQuad::Vector {
            static_cast<double> (firstDriven[i]), static_cast<double> (firstOutputs[i]),
            static_cast<double> (secondDriven[i]), static_cast<double> (secondOutputs[i]) }));
        const auto follows = DoubleQuad::bitAnd (DoubleQuad::greaterThan (v, e), DoubleQuad::lessThan (v, infinity));
        e = DoubleQuad::select (follows, e + v * up, e * down);
    }
    envelopes[0] = e.low();
    envelopes[1] = e.high();
}
} // namespace
#endif

void K_486::processInSeries (K_486* const* stages, int count, double* samples, int numSamples, int channel) noexcept
{
    constexpr int most = 4;
    bool together = count > 0 && count <= most && samples != nullptr && numSamples > 0 && channel >= 0 && channel <= 1;
    for (int k = 0; together && k < count; ++k)
        for (int j = 0; j < k; ++j)
            together = together && stages[j] != stages[k];

    if (! together)
    {
        for (int k = 0; k < count; ++k)
            stages[k]->processBlock (samples, numSamples, channel);
        return;
    }

    // Each stage's block form in turn on every chunk, then the envelopes of the stages that follow them side by
    // side. A stage that was never driven passes its samples unchanged and follows nothing.
    K_486* active[most];
    bool sine[most];
    int n = 0;
    int following[most]; // the active stages that follow their envelopes, in order
    DoublePair envelopes[most], rise[most], fall[most]; // theirs, by their place in following
    int f = 0;
    for (int k = 0; k < count; ++k)
    {
        auto& stage = *stages[k];
        if (! stage.driven.load (std::memory_order_relaxed))
            continue;

        stage.applyAmountRequest (channel);
        active[n] = &stage;
        sine[n] = stage.curve.load (std::memory_order_relaxed) == Curve::sineShaper;
        if (stage.followsEnvelopes)
        {
            following[f] = n;
            envelopes[f] = DoublePair (stage.inputEnvelope[channel].load (std::memory_order_relaxed),
                                       stage.outputEnvelope[channel].load (std::memory_order_relaxed));
            rise[f] = DoublePair::both (static_cast<double> (stage.attack));
            fall[f] = DoublePair::both (static_cast<double> (stage.release));
            ++f;
        }
        ++n;
    }
    const DoublePair infinity = DoublePair::both (std::numeric_limits<double>::infinity());

    float amounts[chunkLength];
    float drivenInputs[most][chunkLength];
    float outputs[most][chunkLength];

    for (int start = 0; start < numSamples; start += chunkLength)
    {
        const int length = std::min (chunkLength, numSamples - start);
        double* x = samples + start;

        for (int k = 0; k < n; ++k)
        {
            auto& stage = *active[k];
            auto& smoother = stage.amountSmoother[channel];

            if (! smoother.isSmoothing())
                std::fill (amounts, amounts + length, static_cast<float> (smoother.getTargetValue()));
            else
            {
                auto glide = smoother; // in a register, not stored and read back after every amount written
                for (int i = 0; i < length; ++i)
                    amounts[i] = static_cast<float> (glide.getNextValue());
                smoother = glide;
            }

            if (sine[k])
                stage.processSineShaperChunk (x, amounts, drivenInputs[k], length, channel);
            else if (std::all_of (amounts, amounts + length, [] (float m) { return m == 0.0f; }))
            {
                if (stage.followsEnvelopes) // the driven inputs are only for the envelopes
                    std::fill (drivenInputs[k], drivenInputs[k] + length, 0.0f);
            }
            else
                stage.processSoftClipChunk (x, amounts, drivenInputs[k], length);

            if (stage.followsEnvelopes)
                for (int i = 0; i < length; ++i)
                    outputs[k][i] = static_cast<float> (x[i]);
        }

        int j = 0;
#if K307_DOUBLE_QUAD
        if (processorRunsAvx())
            for (; j + 1 < f; j += 2)
            {
                const int a = following[j], b = following[j + 1];
                followEnvelopesTwoByTwo (envelopes + j, rise + j, fall + j, drivenInputs[a], outputs[a],
                                         drivenInputs[b], outputs[b], length);
            }
#endif
        for (; j < f; ++j)
        {
            const int k = following[j];
            for (int i = 0; i < length; ++i)
            {
                const DoublePair v = DoublePair::abs (DoublePair (static_cast<double> (drivenInputs[k][i]),
                                                                  static_cast<double> (outputs[k][i])));
                const DoublePair follows = DoublePair::bitAnd (DoublePair::greaterThan (v, envelopes[j]),
                                                               DoublePair::lessThan (v, infinity));
                envelopes[j] = DoublePair::select (follows, envelopes[j] + v * rise[j], envelopes[j] * fall[j]);
            }
        }
    }

    for (int j = 0; j < f; ++j)
    {
        active[following[j]]->inputEnvelope[channel].store (envelopes[j].first(), std::memory_order_relaxed);
        active[following[j]]->outputEnvelope[channel].store (envelopes[j].second(), std::memory_order_relaxed);
    }
}

void K_486::processInSeriesStereo (K_486* const* stages, int count, double* left, double* right,
                                   int numSamples) noexcept
{
    constexpr int most = 4;
    bool together = count > 0 && count <= most && left != nullptr && right != nullptr && left != right
                    && numSamples > 0;
    for (int k = 0; together && k < count; ++k)
    {
        together = together && ! (stages[k]->followsEnvelopes && stages[k]->driven.load (std::memory_order_relaxed));
        for (int j = 0; j < k; ++j)
            together = together && stages[j] != stages[k];
    }

    if (! together)
    {
        processInSeries (stages, count, left, numSamples, 0);
        processInSeries (stages, count, right, numSamples, 1);
        return;
    }

    // processInSeries' passes on both channels: each stage's state is its own per channel, so the channels may
    // take their turns chunk by chunk. A stage that was never driven passes its samples unchanged.
    K_486* active[most];
    bool sine[most];
    int n = 0;
    for (int k = 0; k < count; ++k)
    {
        auto& stage = *stages[k];
        if (! stage.driven.load (std::memory_order_relaxed))
            continue;

        stage.applyAmountRequest (0);
        stage.applyAmountRequest (1);
        active[n] = &stage;
        sine[n] = stage.curve.load (std::memory_order_relaxed) == Curve::sineShaper;
        ++n;
    }

    float amounts[2][chunkLength];
    float drivenInputs[chunkLength];
    double* const channels[2] { left, right };

    for (int start = 0; start < numSamples; start += chunkLength)
    {
        const int length = std::min (chunkLength, numSamples - start);

        for (int k = 0; k < n; ++k)
        {
            auto& stage = *active[k];
            for (int c = 0; c < 2; ++c)
            {
                auto& smoother = stage.amountSmoother[c];
                if (! smoother.isSmoothing())
                    std::fill (amounts[c], amounts[c] + length, static_cast<float> (smoother.getTargetValue()));
                else
                {
                    auto glide = smoother;
                    for (int i = 0; i < length; ++i)
                        amounts[c][i] = static_cast<float> (glide.getNextValue());
                    smoother = glide;
                }
            }

            if (sine[k])
            {
                stage.processSineShaperChunkStereo (left + start, right + start, amounts[0], amounts[1], length);
                continue;
            }

            for (int c = 0; c < 2; ++c)
                if (! std::all_of (amounts[c], amounts[c] + length, [] (float m) { return m == 0.0f; }))
                    stage.processSoftClipChunk (channels[c] + start, amounts[c], drivenInputs, length);
        }
    }
}

void K_486::processSineShaperChunkStereo (double* left, double* right, const float* leftAmounts,
                                          const float* rightAmounts, int numSamples) noexcept
{
    // processSineShaperChunk on each channel, the folds of both in one call and the two channels' blockers in one
    // loop, so that their recursions overlap.
    dcBlockerLeft.a = dcBlockerRight.a = dcCoefficient.load (std::memory_order_relaxed);
    const float silent = silentSineShaperValue();

    float drivenInputs[2 * chunkLength];
    float folded[2 * chunkLength];
    for (int i = 0; i < numSamples; ++i)
    {
        drivenInputs[i] = static_cast<float> (static_cast<double> (leftAmounts[i]) * left[i]);
        drivenInputs[chunkLength + i] = static_cast<float> (static_cast<double> (rightAmounts[i]) * right[i]);
    }
    std::copy (drivenInputs, drivenInputs + numSamples, folded);
    std::copy (drivenInputs + chunkLength, drivenInputs + chunkLength + numSamples, folded + numSamples);
    SineFold::foldAll (folded, 2 * numSamples);

    const double a = dcBlockerLeft.a, oneMinusA = 1.0 - a;
    double zLeft = dcBlockerLeft.z, zRight = dcBlockerRight.z;

    const auto shape = [&] (double* x, const float* amounts, const float* driven, const float* values, double& z, int i)
    {
        const double input = x[i];
        const float m = amounts[i];
        float t = driven[i] == 0.0f ? silent : values[i];
        if (std::isfinite (t))
        {
            z = oneMinusA * static_cast<double> (t) + a * z;
            t = static_cast<float> (static_cast<double> (t) - z);
        }
        x[i] = (1.0 - static_cast<double> (m)) * input + static_cast<double> (t * sineShaperGain);
    };

    for (int i = 0; i < numSamples; ++i)
    {
        shape (left, leftAmounts, drivenInputs, folded, zLeft, i);
        shape (right, rightAmounts, drivenInputs + chunkLength, folded + numSamples, zRight, i);
    }

    dcBlockerLeft.z = zLeft;
    dcBlockerRight.z = zRight;
}

#if K307_SOFT_CLIP_AVX
namespace
{
/** The soft clip of processSoftClipChunk eight samples at a time, for processors with AVX: the same
    single-precision operations lane by lane as the four-lane and the one-sample forms, so the same results.
    Returns how many samples it did (a multiple of 8). */
__attribute__ ((target ("avx"))) int softClipEights (double* x, const float* amounts, float* drivenInputs,
                                                     int numSamples, float outputGain) noexcept
{
    const __m256d one = _mm256_set1_pd (1.0);
    const __m256 oneFloat = _mm256_set1_ps (1.0f), minusOneFloat = _mm256_set1_ps (-1.0f);
    const __m256 third = _mm256_set1_ps (softClipThird), oneAndHalf = _mm256_set1_ps (1.5f);
    const __m256 gain = _mm256_set1_ps (outputGain);

    int i = 0;
    for (; i + 7 < numSamples; i += 8)
    {
        const __m256d input0 = _mm256_loadu_pd (x + i), input1 = _mm256_loadu_pd (x + i + 4);
        const __m256d m0 = _mm256_cvtps_pd (_mm_loadu_ps (amounts + i));
        const __m256d m1 = _mm256_cvtps_pd (_mm_loadu_ps (amounts + i + 4));
        const __m256 driven = _mm256_set_m128 (_mm256_cvtpd_ps (_mm256_mul_pd (m1, input1)),
                                               _mm256_cvtpd_ps (_mm256_mul_pd (m0, input0)));
        _mm256_storeu_ps (drivenInputs + i, driven);

        __m256 t = _mm256_min_ps (_mm256_max_ps (driven, minusOneFloat), oneFloat);
        for (int pass = 0; pass < 3; ++pass)
            t = _mm256_mul_ps (_mm256_sub_ps (oneFloat, _mm256_mul_ps (_mm256_mul_ps (t, t), third)),
                               _mm256_mul_ps (oneAndHalf, t));

        const __m256 y = _mm256_mul_ps (t, gain);
        _mm256_storeu_pd (x + i, _mm256_add_pd (_mm256_mul_pd (_mm256_sub_pd (one, m0), input0),
                                                _mm256_cvtps_pd (_mm256_castps256_ps128 (y))));
        _mm256_storeu_pd (x + i + 4, _mm256_add_pd (_mm256_mul_pd (_mm256_sub_pd (one, m1), input1),
                                                    _mm256_cvtps_pd (_mm256_extractf128_ps (y, 1))));
    }

    return i;
}

const bool processorHasAvx = []
{
    // This runs during static initialisation, when the compiler's processor data may not be set up
    // yet, so it is set up explicitly before the query.
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx") != 0;
}();
} // namespace
#endif

void K_486::processSoftClipChunk (double* x, const float* amounts, float* drivenInputs, int numSamples) noexcept
{
    int i = 0;

#if K307_SOFT_CLIP_AVX
    if (processorHasAvx)
        i = softClipEights (x, amounts, drivenInputs, numSamples, softClipGain);
#endif

#if K307_DOUBLE_PAIR_SSE2
    // Four samples at a time in single precision (every x86-64 processor).
    const __m128 oneFloat = _mm_set1_ps (1.0f), minusOneFloat = _mm_set1_ps (-1.0f);
    const __m128 third = _mm_set1_ps (softClipThird), oneAndHalf = _mm_set1_ps (1.5f);
    const __m128 gain = _mm_set1_ps (softClipGain);
    const DoublePair one = DoublePair::both (1.0);

    for (; i + 3 < numSamples; i += 4)
    {
        const DoublePair input0 = DoublePair::load (x + i), input1 = DoublePair::load (x + i + 2);
        const DoublePair m0 (static_cast<double> (amounts[i]), static_cast<double> (amounts[i + 1]));
        const DoublePair m1 (static_cast<double> (amounts[i + 2]), static_cast<double> (amounts[i + 3]));
        const __m128 driven = _mm_movelh_ps (_mm_cvtpd_ps ((m0 * input0).v), _mm_cvtpd_ps ((m1 * input1).v));
        _mm_storeu_ps (drivenInputs + i, driven);

        __m128 t = _mm_min_ps (_mm_max_ps (driven, minusOneFloat), oneFloat);
        for (int pass = 0; pass < 3; ++pass)
            t = _mm_mul_ps (_mm_sub_ps (oneFloat, _mm_mul_ps (_mm_mul_ps (t, t), third)), _mm_mul_ps (oneAndHalf, t));

        const __m128 y = _mm_mul_ps (t, gain);
        ((one - m0) * input0 + DoublePair (_mm_cvtps_pd (y))).store (x + i);
        ((one - m1) * input1 + DoublePair (_mm_cvtps_pd (_mm_movehl_ps (y, y)))).store (x + i + 2);
    }
#endif

    for (; i < numSamples; ++i)
    {
        const double input = x[i];
        const float m = amounts[i];
        const float drivenInput = static_cast<float> (static_cast<double> (m) * input);
        drivenInputs[i] = drivenInput;
        x[i] = (1.0 - static_cast<double> (m)) * input + softClipCurve (static_cast<double> (drivenInput), 0);
    }
}

void K_486::processSineShaperChunk (double* x, const float* amounts, float* drivenInputs, int numSamples,
                                    int channel) noexcept
{
    auto& blocker = channel == 0 ? dcBlockerLeft : dcBlockerRight;
    blocker.a = dcCoefficient.load (std::memory_order_relaxed);
    const float silent = silentSineShaperValue();

    // The folds first, many samples at a time (each depends on its sample alone), then the blocker in order. A
    // driven input of 0 (either sign) folds to the value for silence.
    float folded[chunkLength];
    for (int i = 0; i < numSamples; ++i)
    {
        drivenInputs[i] = static_cast<float> (static_cast<double> (amounts[i]) * x[i]);
        folded[i] = drivenInputs[i];
    }

    SineFold::foldAll (folded, numSamples);

    // The blocker's state in a register for the chunk (blocker.tick's arithmetic): the samples written below
    // could otherwise be its state, and every sample would wait for the state to be stored and read back.
    const double a = blocker.a, oneMinusA = 1.0 - a;
    double z = blocker.z;

    for (int i = 0; i < numSamples; ++i)
    {
        const double input = x[i];
        const float m = amounts[i];
        const float drivenInput = drivenInputs[i];

        float t = drivenInput == 0.0f ? silent : folded[i];
        if (std::isfinite (t))
        {
            z = oneMinusA * static_cast<double> (t) + a * z;
            t = static_cast<float> (static_cast<double> (t) - z);
        }

        x[i] = (1.0 - static_cast<double> (m)) * input + static_cast<double> (t * sineShaperGain);
    }

    blocker.z = z;
}

double K_486::softClipCurve (double x, int) noexcept
{
    float t = static_cast<float> (x);
    t = std::min (1.0f, std::max (-1.0f, t));

    // The three passes of t = (1 - t^2 / 3) x 1.5 t with every operation in single precision (t^2 / 3 as t^2 x
    // (1 / 3)), as the four- and eight-lane forms take them; over all the inputs of [-1, 1] the curve stays
    // within 1.8e-7 of the passes taken in double precision and rounded once each.
    for (int pass = 0; pass < 3; ++pass)
    {
        const float t2 = t * t;
        t = (1.0f - t2 * softClipThird) * (1.5f * t);
    }

    return static_cast<double> (t * softClipGain);
}

double K_486::sineShaperCurve (double x, int channel) noexcept
{
    float t = SineFold::fold (static_cast<float> (x));

    if (channel == 0 || channel == 1)
    {
        // A non-finite value would stay in the blocker's state for good; such a sample skips the blocker.
        if (std::isfinite (t))
        {
            auto& blocker = channel == 0 ? dcBlockerLeft : dcBlockerRight;
            blocker.a = dcCoefficient.load (std::memory_order_relaxed);
            const double z = blocker.tick (static_cast<double> (t));
            t = static_cast<float> (static_cast<double> (t) - z);
        }
    }

    return static_cast<double> (t * sineShaperGain);
}

// A rise adds a share of the input itself, not of the distance to it. With attack 0.2 and a steady
// 0.5, the envelope climbs by about 0.1 per sample to about 0.5 and can pass the input by up to
// one such step. From there it decays by the release factor until the input exceeds it again.
void K_486::trackEnvelope (std::atomic<double>& envelope, float v) noexcept
{
    const double e = envelope.load (std::memory_order_relaxed);

    // Non-finite values are not followed: an infinite envelope would never decay again.
    if (static_cast<double> (v) > e && std::isfinite (v))
        envelope.store (e + static_cast<double> (v) * static_cast<double> (attack), std::memory_order_relaxed);
    else
        envelope.store (e * static_cast<double> (release), std::memory_order_relaxed);
}

void K_486::resetOutputEnvelopes() noexcept
{
    outputEnvelope[0].store (0.0, std::memory_order_relaxed);
    outputEnvelope[1].store (0.0, std::memory_order_relaxed);
}

void K_486::resetInputEnvelopes() noexcept
{
    inputEnvelope[0].store (0.0, std::memory_order_relaxed);
    inputEnvelope[1].store (0.0, std::memory_order_relaxed);
}

// Channels other than 0 and 1 have no envelope and read as 0.
double K_486::getInputEnvelope (int channel) const noexcept
{
    return channel == 0 || channel == 1 ? inputEnvelope[channel].load (std::memory_order_relaxed) : 0.0;
}

double K_486::getOutputEnvelope (int channel) const noexcept
{
    return channel == 0 || channel == 1 ? outputEnvelope[channel].load (std::memory_order_relaxed) : 0.0;
}
