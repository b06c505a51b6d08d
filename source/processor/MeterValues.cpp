/*
 * Turns audio blocks into decibel levels and hands them to other threads through atomics, so that
 * neither side waits on a lock. An RMS update averages recent blocks and raises a shared maximum,
 * which a read takes away and replaces with the floor. A peak update only raises a ramp or aims it
 * at the floor; the fall itself advances when requested steps are applied. The prepare step must
 * size the histories and ramps before the first block arrives.
 */
#include "processor/MeterValues.h"

#include <cmath>
#include <limits>

MeterValues::MeterValues()
{
    for (int i = 0; i < numMeters; ++i)
    {
        // The atomic arrays have no initialiser of their own, so these stores give a reader that
        // comes before the first block a defined value.
        rmsLevel[i].store ((double) meterFloor);
        rmsLastRead[i].store ((double) meterFloor);
        rmsNewData[i].store (false);
    }
}

double MeterValues::gainToDb (double gain) noexcept
{
    // The negated test also catches NaN, for which every comparison is false, so it ends at -100
    // dB instead of spreading.
    if (! (gain > 0.0))
        return minimumDb;
    return juce::jmax (minimumDb, 20.0 * std::log10 (gain));
}

//==============================================================================
void MeterValues::updateRms (const juce::AudioBuffer<double>& buffer, int channel, std::atomic<double>& level,
                             juce::Array<float>& history, std::atomic<bool>& newData) const noexcept
{
    const int numSamples = buffer.getNumSamples();
    double rms = 0.0;

    // A buffer flagged as cleared holds only zeros, so the sum is skipped and the block counts as
    // -100 dB.
    if (channel >= 0 && channel < buffer.getNumChannels() && numSamples > 0 && ! buffer.hasBeenCleared())
    {
        const double* samples = buffer.getReadPointer (channel);
        double sum = 0.0;
        for (int i = 0; i < numSamples; ++i)
            sum += samples[i] * samples[i];
        rms = std::sqrt (sum / (double) numSamples);
    }

    const auto blockDb = (float) gainToDb (rms);
    const int length = juce::jmax (1, rmsHistoryLength);

    // The prepare step fills the history to exactly `length` entries, so the shift never grows it.
    for (int i = 0; i + 1 < length; ++i)
        history.set (i, history[i + 1]);
    history.set (length - 1, blockDb);

    float sum = 0.0f;
    for (int i = 0; i < length; ++i)
        sum += history[i];
    // This averages decibels, not power: blocks of -10, -20 and -30 dB give -20 dB.
    const auto mean = (double) (sum / (float) length);

    // A reader may swap the floor in at any moment; only ever raise what is there.
    auto current = level.load();
    // A failed exchange reloads current, so the loop ends once another value is at least as high.
    while (mean > current && ! level.compare_exchange_weak (current, mean))
    {
    }

    newData.store (true);
}

void MeterValues::updatePeak (const juce::AudioBuffer<double>& buffer, int channel, bool channelExists,
                              PeakRamp& ramp) const noexcept
{
    if (channel < 0 || channel > 1)
        return;

    double levelDb = meterFloor;

    if (channelExists && channel < buffer.getNumChannels())
    {
        const int numSamples = buffer.getNumSamples();
        const double magnitude = numSamples > 0 ? buffer.getMagnitude (channel, 0, numSamples) : 0.0;
        levelDb = (double) (float) gainToDb (magnitude);
    }

    // An equal or lower level starts the fall. Setting the same target again does not restart a
    // running ramp, so quiet blocks do not prolong it.
    if (levelDb > ramp.ramp.getCurrentValue())
        ramp.ramp.setCurrentAndTargetValue (levelDb);
    else
        ramp.ramp.setTargetValue ((double) meterFloor);

    ramp.publish();
}

double MeterValues::readRms (int index) noexcept
{
    if (index < 0 || index >= numMeters)
        return meterFloor;

    // Testing and clearing in one step lets just one of two simultaneous readers collect the new
    // level.
    if (rmsNewData[index].exchange (false))
    {
        const auto value = rmsLevel[index].exchange ((double) meterFloor);
        rmsLastRead[index].store (value);
        return value;
    }

    return rmsLastRead[index].load();
}

double MeterValues::getPeak (int index) const noexcept
{
    if (index < 0 || index >= numMeters)
        return meterFloor;
    return peakLevel[index].current.load (std::memory_order_relaxed);
}

//==============================================================================
void MeterValues::requestPeakFall() noexcept
{
    auto pending = pendingPeakFalls.load();
    while (pending < maximumPendingFalls && ! pendingPeakFalls.compare_exchange_weak (pending, pending + 1))
    {
    }
}

void MeterValues::applyRequestedPeakFalls (int samplesPerStep) noexcept
{
    if (pendingPeakFalls.load (std::memory_order_relaxed) == 0)
        return;

    // Taking the whole count at once leaves a request that arrives later for the next call.
    const int steps = pendingPeakFalls.exchange (0);
    if (steps <= 0 || samplesPerStep <= 0)
        return;

    // Several steps at once move a linear ramp exactly as far as the same steps one by one.
    const auto samples = (int) juce::jmin ((juce::int64) steps * samplesPerStep,
                                           (juce::int64) std::numeric_limits<int>::max());
    for (auto& peak : peakLevel)
    {
        peak.ramp.skip (samples);
        peak.publish();
    }
}

void MeterValues::reset (const juce::dsp::ProcessSpec& spec)
{
    // The length must be known before the histories are filled, because the RMS update indexes up
    // to it.
    rmsHistoryLength = historyLengthFor ((int) spec.maximumBlockSize);

    for (auto& history : rmsHistory)
    {
        history.clearQuick();
        history.insertMultiple (0, 0.0f, rmsHistoryLength);
    }

    const auto rampLength = (int) std::floor (0.5 * spec.sampleRate);
    for (auto& peak : peakLevel)
    {
        peak.ramp.reset (juce::jmax (0, rampLength));
        peak.ramp.setCurrentAndTargetValue ((double) meterFloor);
        peak.publish();
    }

    pendingPeakFalls.store (0);
}

int MeterValues::historyLengthFor (int maximumBlockSize) noexcept
{
    const int blockSize = juce::jmax (1, maximumBlockSize);
    // The count shrinks as blocks grow: 64 samples give 3.48, cut to 3, and 1024 give 2. At 65536
    // the result is 0.87, cut to 0, and the fallback of 16 applies.
    const auto length = (int) (2.0 * std::pow (1024.0 / (double) blockSize, 0.2));
    return length < 1 ? 16 : length;
}
