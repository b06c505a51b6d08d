/*
 * Derives the settings of three peak bands from a few atomic fields and runs the bands in series.
 * The sign of gainStep selects the boost or cut lists and decides whether the lift band takes
 * part, while its size is the position in the gain list. Changing a field has no effect on the
 * band settings until update runs, but process reads gainStep afresh for each block to choose its
 * bands.
 */
#include "engine/PeakBandGroup.h"

#include "common/StaticValueLists.h"

#include <cmath>

namespace
{
/** Reads list[index] with the index held inside the list. */
float entry (const juce::Array<float>& list, float position)
{
    if (list.isEmpty())
        return 0.0f;

    // Converting NaN or infinity to int is undefined, so such positions read the first entry.
    const auto index = std::isfinite (position) ? static_cast<int> (std::trunc (position)) : 0;
    return list[juce::jlimit (0, list.size() - 1, index)];
}

float toGain (float dB)
{
    return dB > -100.0f ? static_cast<float> (std::pow (10.0, static_cast<double> (dB) / 20.0)) : 0.0f;
}
} // namespace

PeakBandGroup::PeakBandGroup()
    : mainBand (std::make_unique<FilterBand> (FilterBand::peak)),
      liftBand (std::make_unique<FilterBand> (FilterBand::peak)),
      lowBand (std::make_unique<FilterBand> (FilterBand::peak))
{
}

void PeakBandGroup::prepare (const juce::dsp::ProcessSpec& spec)
{
    mainBand->prepare (spec);
    liftBand->prepare (spec);
    lowBand->prepare (spec);
    update (0.0f, -1.0f);

    // The prepare step designs the first curve at once.
    mainBand->applyPendingDesign();
    liftBand->applyPendingDesign();
    lowBand->applyPendingDesign();
}

void PeakBandGroup::update (float channelOffset0, float channelOffset1)
{
    const float a = 1.0f + channelOffset0;
    const float b = 1.0f + channelOffset1;

    lowBand->setQ (0.51f);
    lowBand->setFrequency (peakFrequencyList.isEmpty() ? 11.2f : peakFrequencyList.getFirst());
    lowBand->setGain (static_cast<float> (std::pow (10.0, 0.07 / 20.0)));

    float step = gainStep.load();

    if (! std::isfinite (step))
        step = 0.0f;

    // A step of exactly 0 uses the cut lists, yet bandsInUse leaves the lift band out because it
    // tests for below zero.
    const bool boost = step > 0.0f;
    boosting = boost ? 1 : 0;

    const float F = baseFrequency.load() + frequencyOffset.load();
    mainBand->setFrequency (a * F, b * F);
    // Read back from the main band, so the main frequency has to be set first; the Q at the end
    // depends on the same order.
    liftBand->setFrequency (mainBand->getFrequency (0), mainBand->getFrequency (1));

    const auto& gains = boost ? boostGainList : cutGainList;
    const auto& qs = boost ? boostQList : cutQList;
    const int n = gains.size();
    const float fullScale = static_cast<float> (juce::jmax (1, n - 1));
    const float magnitude = boost ? step : -step;

    const float t = juce::jlimit (0.0f, 1.0f, magnitude / fullScale);
    // The high power keeps the Q near its first value until the step nears full scale: with 11
    // gains, step 5 gives t = 0.5 and w of about 0.02.
    const float w = std::pow (t, 5.6f);
    const float dB = entry (gains, magnitude) + gainOffset.load();
    const float G = toGain (dB);
    mainBand->setGain (G * a, G * b);

    if (! boost && n > 0)
    {
        const float first = gains.getFirst();
        const float last = gains.getLast();
        // A linear gain, not dB: 1.0 at the first list entry, 1.2 at the last and 1.1 halfway
        // between them in dB. Equal ends would divide by zero, so they give 1.
        const float L = last != first ? 1.0f + 0.2f * (dB - first) / (last - first) : 1.0f;
        liftBand->setGain (L * a, L * b);
    }

    const float i = qIndex.load();
    // The Q list is read in pairs, start then end: qIndex 1 uses entries 2 and 3, blended by w.
    const float q1 = entry (qs, 2.0f * i);
    const float q2 = entry (qs, 2.0f * i + 1.0f);
    const float Q = q1 + (q2 - q1) * w + qOffset.load();
    mainBand->setQ (Q * a, Q * b);

    liftBand->setQ (2.0f * mainBand->getQ (0), 2.0f * mainBand->getQ (1));
}

void PeakBandGroup::process (juce::AudioBuffer<double>& buffer)
{
    FilterBand* bands[3];
    FilterBand::processInSeries (bands, bandsInUse (bands), buffer);
}

int PeakBandGroup::bandsInUse (FilterBand** bands) const noexcept
{
    int count = 0;
    bands[count++] = lowBand.get();
    bands[count++] = mainBand.get();

    if (gainStep.load (std::memory_order_relaxed) < 0.0f)
        bands[count++] = liftBand.get();

    return count;
}
