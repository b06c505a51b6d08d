/*
 * Runs audio through a two-integrator filter and mixes one of its outputs with the dry input.
 * Other threads store settings in atomics and raise a request counter; the audio thread compares
 * each counter with the value it last served, then rebuilds the coefficients or retargets the gain
 * ramp. Blocks take the per-sample path, or a two-lane path for stereo with a resting ramp. Both
 * share the states s1 and s2, which prepare must size first: until then samples pass unchanged.
 */
#include "engine/API5500.h"

#include "engine/DoublePair.h"
#include "engine/RandomDeviation.h"

#include <cmath>

template <typename SampleType>
API5500<SampleType>::API5500 (const juce::String& sectionName) : name (sectionName)
{
    // 11025 steps, counted in calls of skip, not in seconds; prepare leaves this length alone. The
    // ramp rests at 0 until a drift step is taken over, whereas gain starts at 1.
    smoothedGain.reset (static_cast<int> (std::floor (44100.0 * 0.25)));
    smoothedGain.setCurrentAndTargetValue (0.0);
    computeCoefficients();
    startTimer (timerId, static_cast<int> (driftInterval.load()));
}

template <typename SampleType>
API5500<SampleType>::~API5500()
{
    stopTimer (timerId);
}

// Must not overlap with processing: it resizes the states and writes the coefficients directly,
// without a request.
template <typename SampleType>
void API5500<SampleType>::prepare (const juce::dsp::ProcessSpec& spec)
{
    if (spec.sampleRate > 0.0)
        sampleRate = spec.sampleRate;

    s1.assign (spec.numChannels, 0.0);
    s2.assign (spec.numChannels, 0.0);
    computeCoefficients();
}

template <typename SampleType>
void API5500<SampleType>::setGain (double newGain)
{
    baseGain = newGain;
    driftStep();
    updateCoefficients();
}

template <typename SampleType>
void API5500<SampleType>::updateCoefficients()
{
    coefficientRequests.fetch_add (1, std::memory_order_release);
}

template <typename SampleType>
void API5500<SampleType>::timerCallback (int timerID)
{
    if (timerID == timerId)
        driftStep();
}

// The two deviations are drawn separately, so the ramp's target and the plain gain can differ. The
// release increment comes last: an audio thread that sees the new count also sees the target
// stored before it.
template <typename SampleType>
void API5500<SampleType>::driftStep()
{
    const double depth = driftDepth.load();
    const double base = baseGain.load();

    pendingGainTarget.store ((1.0 + randomDeviation (depth)) * base, std::memory_order_relaxed);
    gain.store ((1.0 + randomDeviation (depth)) * base, std::memory_order_relaxed);
    gainRequests.fetch_add (1, std::memory_order_release);
}

template <typename SampleType>
void API5500<SampleType>::computeCoefficients()
{
    // Taken before the settings are read: a request that lands during the computation raises the
    // count again, so the next check recomputes. Taken afterwards, the count could mark that
    // request as served.
    coefficientRequestsDone = coefficientRequests.load (std::memory_order_acquire);

    // The filter needs 0 < f < fs / 2 and a positive Q; hold odd settings inside that range.
    double f = frequency.load (std::memory_order_relaxed);
    const double maxFrequency = 0.49 * sampleRate;

    if (! (f >= 1.0))
        f = 1.0;
    if (f > maxFrequency)
        f = maxFrequency;

    double qValue = q.load (std::memory_order_relaxed);

    // NaN, negative and tiny values become 0.001, plus infinity becomes 1000000. This also keeps
    // the divisions by mixQ away from zero.
    if (! (qValue >= 1.0e-3) || ! std::isfinite (qValue))
        qValue = qValue > 1.0e-3 ? 1.0e6 : 1.0e-3;

    mixQ = qValue;
    // For 1000 Hz at 44100 Hz and q 0.5, g is about 0.0714, R2 is 2 and h about 0.871.
    g = std::tan (juce::MathConstants<double>::pi * f / sampleRate);
    R2 = 1.0 / qValue;
    h = 1.0 / (1.0 + R2 * g + g * g);
}

template <typename SampleType>
void API5500<SampleType>::applyPendingChanges()
{
    if (coefficientRequests.load (std::memory_order_acquire) != coefficientRequestsDone)
        computeCoefficients();

    const auto requests = gainRequests.load (std::memory_order_acquire);

    // Several requests since the last check collapse into one retarget to the newest value.
    if (requests != gainRequestsDone)
    {
        gainRequestsDone = requests;
        smoothedGain.setTargetValue (pendingGainTarget.load (std::memory_order_relaxed));
    }
}

template <typename SampleType>
SampleType API5500<SampleType>::processSample (int channel, SampleType x)
{
    applyPendingChanges();

    // At 44100 Hz the product 0.441 truncates to 0, so the max makes it one step per call.
    // Standing before the early return, it keeps the ramp moving while the section is disabled.
    smoothedGain.skip (std::max (1, static_cast<int> (sampleRate * 1.0e-5)));

    if (! enabled.load (std::memory_order_relaxed) || channel < 0 || channel >= static_cast<int> (s1.size()))
        return x;

    auto& z1 = s1[static_cast<size_t> (channel)];
    auto& z2 = s2[static_cast<size_t> (channel)];
    const double in = static_cast<double> (x);

    // hp depends on bp and lp of the same sample. Putting bp = g hp + z1 and lp = g bp + z2 into
    // hp = in - R2 bp - lp and solving for hp gives this line.
    const double hp = (in - (g + R2) * z1 - z2) * h;
    const double bp = g * hp + z1;
    z1 = bp + g * hp;
    const double lp = g * bp + z2;
    z2 = lp + g * bp;

    const double G = useSmoothedGain.load (std::memory_order_relaxed) ? smoothedGain.getCurrentValue()
                                                                      : gain.load (std::memory_order_relaxed);
    const double dry = in * dryGain.load (std::memory_order_relaxed);

    double out;

    switch (type.load (std::memory_order_relaxed))
    {
        case 0: out = G * lp; break;
        case 1: out = G * hp; break;
        case 2: out = dry + G * lp / mixQ; break;
        case 3: out = dry + G * hp / mixQ; break;
        case 4: out = G * bp; break;
        // At the centre frequency bp is q times the input. With dryGain 1, G = 1 therefore doubles
        // the input there, and G = -0.6 leaves 1 - 0.6 / 3 = 0.8 of it.
        default: out = G >= 0.0 ? dry + G * bp / mixQ : dry + G * bp / (3.0 * mixQ); break;
    }

    return static_cast<SampleType> (out);
}

template <typename SampleType>
void API5500<SampleType>::process (juce::AudioBuffer<SampleType>& buffer)
{
    const int numSamples = buffer.getNumSamples();

    // Settings handed over, and a gain that rests (every sample's skip leaves it where it is): then every
    // sample of the block takes the same settings, and the two channels' filters run side by side.
    applyPendingChanges();

    if (buffer.getNumChannels() == 2 && s1.size() >= 2 && ! smoothedGain.isSmoothing() && numSamples > 0)
    {
        // When disabled, the buffer stays as it is and the states hold their last values.
        if (enabled.load (std::memory_order_relaxed))
            processStereoAtRest (buffer.getWritePointer (0), buffer.getWritePointer (1), numSamples);
    }
    else
    {
        for (int c = 0; c < buffer.getNumChannels(); ++c)
        {
            auto* data = buffer.getWritePointer (c);

            for (int i = 0; i < numSamples; ++i)
                data[i] = processSample (c, data[i]);
        }
    }

    // States within 1e-8 of zero are cleared so that a decaying tail does not run into slow
    // denormal numbers; NaN and infinity are cleared so that they do not recirculate into the next
    // block.
    const auto bound = static_cast<double> (1.0e-8f);

    for (auto* states : { &s1, &s2 })
        for (auto& v : *states)
            if (! (v < -bound || v > bound) || ! std::isfinite (v))
                v = 0.0;
}

template <typename SampleType>
void API5500<SampleType>::processStereoAtRest (SampleType* left, SampleType* right, int numSamples) noexcept
{
    // processSample's arithmetic, a channel in each lane.
    const DoublePair gBoth = DoublePair::both (g), r2Both = DoublePair::both (R2), hBoth = DoublePair::both (h);
    // Read once: a drift step during the block is heard from the next block on.
    const double G = useSmoothedGain.load (std::memory_order_relaxed) ? smoothedGain.getCurrentValue()
                                                                      : gain.load (std::memory_order_relaxed);
    const DoublePair gainNow (G, G), dry = DoublePair::both (dryGain.load (std::memory_order_relaxed));
    const DoublePair mixQNow = DoublePair::both (mixQ), mixQ3 = DoublePair::both (3.0 * mixQ);
    const int kind = type.load (std::memory_order_relaxed);
    DoublePair z1 (s1[0], s1[1]), z2 (s2[0], s2[1]);

    // The filter type's output, chosen once for the block: the loop below runs for one of them.
    const auto run = [&] (auto output)
    {
        for (int i = 0; i < numSamples; ++i)
        {
            const DoublePair in (static_cast<double> (left[i]), static_cast<double> (right[i]));
            const DoublePair hp = (in - (gBoth + r2Both) * z1 - z2) * hBoth;
            const DoublePair bp = gBoth * hp + z1;
            z1 = bp + gBoth * hp;
            const DoublePair lp = gBoth * bp + z2;
            z2 = lp + gBoth * bp;

            const DoublePair out = output (in * dry, lp, hp, bp);
            left[i] = static_cast<SampleType> (out.first());
            right[i] = static_cast<SampleType> (out.second());
        }
    };

    switch (kind)
    {
        case 0: run ([&] (DoublePair, DoublePair lp, DoublePair, DoublePair) { return gainNow * lp; }); break;
        case 1: run ([&] (DoublePair, DoublePair, DoublePair hp, DoublePair) { return gainNow * hp; }); break;
        case 2: run ([&] (DoublePair d, DoublePair lp, DoublePair, DoublePair) { return d + gainNow * lp / mixQNow; }); break;
        case 3: run ([&] (DoublePair d, DoublePair, DoublePair hp, DoublePair) { return d + gainNow * hp / mixQNow; }); break;
        case 4: run ([&] (DoublePair, DoublePair, DoublePair, DoublePair bp) { return gainNow * bp; }); break;
        default:
            if (G >= 0.0)
                run ([&] (DoublePair d, DoublePair, DoublePair, DoublePair bp) { return d + gainNow * bp / mixQNow; });
            else
                run ([&] (DoublePair d, DoublePair, DoublePair, DoublePair bp) { return d + gainNow * bp / mixQ3; });
            break;
    }

    s1[0] = z1.first();
    s1[1] = z1.second();
    s2[0] = z2.first();
    s2[1] = z2.second();
}

// The member bodies live in this source, so a use with another sample type needs its own
// instantiation here.
template class API5500<double>;
