/*
 * Settings written from other threads become biquad coefficients here, and the audio thread runs
 * buffers through the resulting pair of filters per band. Setters store relaxed atomics and then
 * raise a request counter; each processing path compares that counter with the count already
 * served and redesigns before it filters. Blocks then take the cheapest form that fits: a stereo
 * pair, one channel at a time, several bands in series over one buffer, or several bands side by
 * side on separate buffers. The shared passes are used only where they give the result of plain
 * band-by-band processing, which is also the fallback.
 */
#include "engine/FilterBand.h"

#include <algorithm>
#include <cmath>

namespace
{
// The floors keep the divisions by Q and by the square root of the gain in design() finite.
constexpr float minimumQ = 1.0e-3f;
constexpr float minimumGain = 1.0e-5f; // -100 dB
constexpr float minimumFrequency = 1.0f;
} // namespace

FilterBand::FilterBand (int typeCode) : type (typeCode) {}

void FilterBand::prepare (const juce::dsp::ProcessSpec& newSpec)
{
    spec = newSpec;

    for (auto& f : filters)
        f.prepare (spec);

    // Designs without looking at the request counter, because a changed sample rate alone raises
    // no request. The spec has to be stored before this, as the design reads its sample rate.
    designNow();

    for (auto& f : filters)
        f.reset();
}

void FilterBand::updateCoefficients()
{
    // A counter rather than a flag: several requests before a block collapse into one design, and
    // one that arrives during a design still leaves the counts unequal.
    designRequests.fetch_add (1, std::memory_order_release);
}

void FilterBand::applyPendingDesign()
{
    // designsDone is a plain integer, so this comparison belongs to the audio thread alone.
    if (designRequests.load (std::memory_order_acquire) != designsDone)
        designNow();
}

void FilterBand::designNow()
{
    // The count is taken before the settings are read. A setter that runs in between raises it
    // again, so the next block designs once more; read afterwards, the count could mark a change
    // as served that this design never saw.
    designsDone = designRequests.load (std::memory_order_acquire);

    const double fs = spec.sampleRate > 0.0 ? spec.sampleRate : 44100.0;

    for (int c = 0; c < 2; ++c)
    {
        // An offset of 0.5 turns 1000 Hz into 1500 Hz, and an offset of -1 gives 0, which design()
        // lifts to its floor.
        auto f = (frequencyOffset[c].load (std::memory_order_relaxed) + 1.0f) * frequency[c].load (std::memory_order_relaxed);
        const auto qc = (qOffset[c].load (std::memory_order_relaxed) + 1.0f) * q[c].load (std::memory_order_relaxed);
        const auto g = (gainOffset[c].load (std::memory_order_relaxed) + 1.0f) * gain[c].load (std::memory_order_relaxed);

        std::array<double, 6> raw {};

        // When no usable design results, the filter keeps the coefficients it had.
        if (design (type, fs, f, qc, g, raw))
            filters[c].setCoefficients (raw[0], raw[1], raw[2], raw[3], raw[4], raw[5]);
    }
}

bool FilterBand::design (int typeCode, double fs, float f, float qValue, float g, std::array<double, 6>& result)
{
    if (typeCode != lowPass && typeCode != highPass && typeCode != peak && typeCode != bandPass
        && typeCode != lowShelf && typeCode != highShelf)
        return false;

    // Holding the frequency below fs / 2 keeps the tangent's argument under pi / 2, where it is
    // positive and finite. At 44100 Hz the limit is 20991.6 Hz. A NaN passes this comparison
    // unchanged and is caught by the next one.
    if (static_cast<double> (f) >= 0.476 * fs)
        f = static_cast<float> (0.476 * fs);

    // Written as a negated comparison so that a NaN also takes the floor; Q and gain below are
    // tested the same way.
    if (! (f >= minimumFrequency))
        f = minimumFrequency;

    if (! (qValue >= minimumQ))
        qValue = minimumQ;

    if (! (g >= minimumGain))
        g = minimumGain;

    const double pi = juce::MathConstants<double>::pi;
    const double freq = f;
    const double Q = qValue;

    switch (typeCode)
    {
        case lowPass:
        {
            // Bilinear transform with n as the cotangent of half the digital frequency. At fs / 4,
            // n is 1; with Q = 0.7071, c is about 0.293, a1 is 0 and a2 about 0.172, so the
            // numerator and the denominator both sum to 1.172 and the gain at DC is 1. The gain
            // setting plays no part in this type, nor in the high-pass and band-pass.
            const double n = 1.0 / std::tan (pi * freq / fs);
            const double c = 1.0 / (1.0 + n / Q + n * n);
            result = { c, 2.0 * c, c, 1.0, 2.0 * c * (1.0 - n * n), c * (1.0 - n / Q + n * n) };
            break;
        }

        case highPass:
        {
            // n is the tangent here, the reciprocal of the low-pass's n, which is why the sign of
            // the a1 term is turned round. The gain at fs / 2 is 1.
            const double n = std::tan (pi * freq / fs);
            const double c = 1.0 / (1.0 + n / Q + n * n);
            result = { c, -2.0 * c, c, 1.0, 2.0 * c * (n * n - 1.0), c * (1.0 - n / Q + n * n) };
            break;
        }

        case bandPass:
        {
            // b0 and b2 are opposite and b1 is 0, so DC and fs / 2 are cancelled, while the gain
            // at the centre frequency is 1 for every Q.
            const double n = 1.0 / std::tan (pi * freq / fs);
            const double c = 1.0 / (1.0 + n / Q + n * n);
            result = { c * n / Q, 0.0, -c * n / Q, 1.0, 2.0 * c * (1.0 - n * n), c * (1.0 - n / Q + n * n) };
            break;
        }

        default: // peak and shelves
        {
            // A is the square root of the linear gain because it acts twice, once in the numerator
            // and once in the denominator. For g = 4, A is 2, and at the centre of a peak the
            // ratio of alpha * A to alpha / A is 4 again.
            const double A = std::max (0.0, std::sqrt (static_cast<double> (g)));
            // These types hold the frequency at 2 Hz or more, above the general floor of 1 Hz.
            const double w = 2.0 * pi * std::max (freq, 2.0) / fs;
            const double cw = std::cos (w);

            if (typeCode == peak)
            {
                const double alpha = std::sin (w) / (2.0 * Q);
                // With a gain of 1, A is 1 and the numerator equals the denominator, so the band
                // leaves the signal as it is.
                result = { 1.0 + alpha * A, -2.0 * cw, 1.0 - alpha * A, 1.0 + alpha / A, -2.0 * cw, 1.0 - alpha / A };
            }
            else
            {
                // Both shelves reach the full gain g on their own side (DC for the low shelf, fs /
                // 2 for the high shelf) and 1 on the other. Their a0 is generally not 1, so the
                // result has to be normalised by it.
                const double beta = std::sin (w) * std::sqrt (A) / Q;
                const double ap1 = A + 1.0, am1 = A - 1.0;

                if (typeCode == lowShelf)
                    result = { A * (ap1 - am1 * cw + beta), 2.0 * A * (am1 - ap1 * cw), A * (ap1 - am1 * cw - beta),
                               ap1 + am1 * cw + beta, -2.0 * (am1 + ap1 * cw), ap1 + am1 * cw - beta };
                else
                    result = { A * (ap1 + am1 * cw + beta), -2.0 * A * (am1 + ap1 * cw), A * (ap1 + am1 * cw - beta),
                               ap1 - am1 * cw + beta, 2.0 * (am1 - ap1 * cw), ap1 - am1 * cw - beta };
            }
            break;
        }
    }

    for (auto v : result)
        if (! std::isfinite (v))
            return false;

    // A tiny a0 can be nonzero and still have a reciprocal that overflows to infinity, so both are
    // tested.
    return result[3] != 0.0 && std::isfinite (1.0 / result[3]);
}

void FilterBand::setFrequency (float f0, float f1)
{
    // The 5 Hz replacement happens before the channels are split, so (0, 0) puts both of them at 5
    // Hz.
    setPerChannel (frequency, f0 <= 0.0f ? 5.0f : f0, f1);
}

void FilterBand::setFrequency (float f)
{
    setFrequency (f, f);
}

void FilterBand::setPerChannel (std::atomic<float> (&field)[2], float first, float second)
{
    // updateCoefficients() publishes the values (a release that the design's acquire pairs with): the stores
    // themselves need no fence of their own.
    field[0].store (first, std::memory_order_relaxed);
    // Zero, negative and NaN values all fail this test: setGain (2, 0) stores 2 for both channels.
    // The first value is stored unchecked and is only limited in design().
    field[1].store (second > 0.0f ? second : first, std::memory_order_relaxed);
    updateCoefficients();
}

void FilterBand::setQ (float q0, float q1)
{
    setPerChannel (q, q0, q1);
}

void FilterBand::setQ (float value)
{
    setQ (value, value);
}

void FilterBand::setGain (float g0, float g1)
{
    setPerChannel (gain, g0, g1);
}

void FilterBand::setGain (float value)
{
    setGain (value, value);
}

void FilterBand::setOffsets (int channel, float frequencyOffsetValue, float qOffsetValue, float gainOffsetValue)
{
    const int c = channel == 1 ? 1 : 0;
    frequencyOffset[c].store (frequencyOffsetValue, std::memory_order_relaxed);
    qOffset[c].store (qOffsetValue, std::memory_order_relaxed);
    gainOffset[c].store (gainOffsetValue, std::memory_order_relaxed);
    updateCoefficients();
}

void FilterBand::process (juce::AudioBuffer<double>& buffer)
{
    // Comes before the bypass test, so a bypassed band still follows its settings and has current
    // coefficients when it is switched back in.
    applyPendingDesign();

    if (bypassed.load (std::memory_order_relaxed) || buffer.getNumChannels() == 0)
        return;

    const int numSamples = buffer.getNumSamples();
    const int numChannels = std::min (2, buffer.getNumChannels());

    // The pair form needs both filters active; if either is bypassed, the loop below runs the
    // other one alone.
    if (numChannels == 2 && ! filters[0].bypassed && ! filters[1].bypassed)
    {
        BiquadFilter::processPair (filters[0], buffer.getWritePointer (0), filters[1], buffer.getWritePointer (1),
                                   numSamples);
        filters[0].snapToZero();
        filters[1].snapToZero();
        return;
    }

    for (int c = 0; c < numChannels; ++c)
    {
        auto& filter = filters[c];

        if (filter.bypassed)
            continue;

        auto* data = buffer.getWritePointer (c);
        filter.process (data, data, numSamples);
        filter.snapToZero();
    }
}

void FilterBand::processInSeries (FilterBand& first, FilterBand& second, juce::AudioBuffer<double>& buffer)
{
    FilterBand* const bands[] { &first, &second };
    processInSeries (bands, 2, buffer);
}

void FilterBand::processInSeries (FilterBand* const* bands, int count, juce::AudioBuffer<double>& buffer)
{
    processInSeries (bands, count, buffer, nullptr);
}

void FilterBand::processInSeries (FilterBand* const* bands, int count, juce::AudioBuffer<double>& buffer,
                                  double* rightInputMagnitudes)
{
    // The eligibility tests below inspect the filters, so new coefficients have to be handed over
    // before any band is sorted into a run.
    for (int k = 0; k < count; ++k)
        bands[k]->applyPendingDesign();

    const int numSamples = buffer.getNumSamples();
    const bool stereo = buffer.getNumChannels() >= 2 && numSamples > 0;
    const bool mono = buffer.getNumChannels() == 1 && numSamples > 0;
    const auto runsAsStereoPair = [stereo] (FilterBand& band)
    {
        return stereo && ! band.bypassed.load (std::memory_order_relaxed) && ! band.filters[0].bypassed
               && ! band.filters[1].bypassed && BiquadFilter::isStereoSection (band.filters[0], band.filters[1]);
    };
    const auto runsInMonoLanes = [mono] (FilterBand& band)
    {
        return mono && ! band.bypassed.load (std::memory_order_relaxed) && ! band.filters[0].bypassed
               && BiquadFilter::isMonoSection (band.filters[0]);
    };

    // Runs of stereo bands go through in shared passes, and so do runs of bands on a single channel (its
    // filter in both lanes); any other band on its own, in order.
    constexpr int longestRun = 16, shortestMonoRun = 3;
    BiquadFilter* lefts[longestRun];
    BiquadFilter* rights[longestRun];
    // While run is above 0, slots 0 to run - 1 hold bands runStart to runStart + run - 1 without
    // gaps. The flush relies on this when it indexes bands and rightInputMagnitudes from runStart.
    int run = 0, runStart = 0;

    const auto flush = [&]
    {
        if (run > 0 && mono)
        {
            // One or two sections gain less from the lanes than their loading costs: they take the
            // single-channel form.
            if (run >= shortestMonoRun)
                BiquadFilter::processStereoSections (lefts, rights, run, buffer.getWritePointer (0),
                                                     buffer.getWritePointer (0), numSamples, nullptr);
            else
                for (int j = 0; j < run; ++j)
                    bands[runStart + j]->process (buffer);
            if (rightInputMagnitudes != nullptr)
                std::fill (rightInputMagnitudes + runStart, rightInputMagnitudes + runStart + run, 0.0);
        }
        else if (run > 0)
        {
            BiquadFilter::processStereoSections (lefts, rights, run, buffer.getWritePointer (0),
                                                 buffer.getWritePointer (1), numSamples,
                                                 rightInputMagnitudes != nullptr ? rightInputMagnitudes + runStart
                                                                                 : nullptr);
        }
        run = 0;
    };

    for (int k = 0; k < count; ++k)
    {
        auto& band = *bands[k];
        bool repeated = false;
        // A band listed twice must start its second pass from the history its first pass left at
        // the end of the block, so the two cannot share a run.
        for (int j = 0; j < run; ++j)
            repeated = repeated || lefts[j] == &band.filters[0];

        // With 17 eligible bands, the first 16 fill a run, the 17th flushes them and goes through
        // on its own, and an 18th would start a new run.
        if (! repeated && run < longestRun && (runsAsStereoPair (band) || runsInMonoLanes (band)))
        {
            if (run == 0)
                runStart = k;
            lefts[run] = &band.filters[0];
            rights[run] = &band.filters[mono ? 0 : 1];
            ++run;
            continue;
        }

        // The collected bands come earlier in the series, so they must be through the buffer
        // before this band's input is measured and filtered in place.
        flush();
        if (rightInputMagnitudes != nullptr)
            rightInputMagnitudes[k] = buffer.getNumChannels() > 1 && numSamples > 0 ? buffer.getMagnitude (1, 0, numSamples)
                                                                                     : 0.0;
        band.process (buffer);
    }

    // A run that reaches the end of the list has not been processed yet.
    flush();
}

void FilterBand::processSideBySide (FilterBand* const* bands, juce::AudioBuffer<double>* const* buffers, int count)
{
    constexpr int most = 8;
    bool together = count > 0 && count <= most;
    const int numSamples = together ? buffers[0]->getNumSamples() : 0;

    // Stops at the first band that does not fit. Designs still pending for later bands are made by
    // process() in the fallback.
    for (int k = 0; together && k < count; ++k)
    {
        auto& band = *bands[k];
        band.applyPendingDesign();
        together = buffers[k]->getNumChannels() >= 2 && buffers[k]->getNumSamples() == numSamples && numSamples > 0
                   && ! band.bypassed.load (std::memory_order_relaxed) && ! band.filters[0].bypassed
                   && ! band.filters[1].bypassed && BiquadFilter::isStereoSection (band.filters[0], band.filters[1]);
        // No band and no buffer may appear twice: a repeated filter would have one history for two
        // signals, and a repeated buffer has to pass through its bands one after the other, as the
        // fallback does.
        for (int j = 0; together && j < k; ++j)
            together = bands[j] != bands[k] && buffers[j] != buffers[k];
    }

    if (! together)
    {
        for (int k = 0; k < count; ++k)
            bands[k]->process (*buffers[k]);
        return;
    }

    BiquadFilter* lefts[most];
    BiquadFilter* rights[most];
    double* leftData[most];
    double* rightData[most];
    for (int k = 0; k < count; ++k)
    {
        lefts[k] = &bands[k]->filters[0];
        rights[k] = &bands[k]->filters[1];
        leftData[k] = buffers[k]->getWritePointer (0);
        rightData[k] = buffers[k]->getWritePointer (1);
    }

    BiquadFilter::processStereoSectionsSideBySide (lefts, rights, count, leftData, rightData, numSamples);
}
