// The channel engine's four equaliser slots and their bands, and the random drift that moves the bands,
// the limiter ceiling and the drive.

#include "engine/ChannelEngine.h"

#include "engine/DualStageLimiter.h"
#include "engine/FilterBand.h"

#include <algorithm>

//==============================================================================
// equaliser slots

void ChannelEngine::setBand (FilterBand& band, float frequency, float q, float scaleOffset, float gain)
{
    // An offset of 0 gives m = 1 and leaves the three values as passed; 0.1 would turn 1000 Hz
    // into 1100 Hz and raise Q and gain by the same tenth.
    const float m = 1.0f + scaleOffset;
    band.setFrequency (m * frequency);
    band.setQ (m * q);
    band.setGain (m * gain);
    band.updateCoefficients();
}

// The unnamed second argument has no influence, so the result is that of setBand with the
// remaining values.
void ChannelEngine::setBandScaled (FilterBand& band, float, float frequency, float q, float scaleOffset, float gain)
{
    setBand (band, frequency, q, scaleOffset, gain);
}

void ChannelEngine::setBandDrift (FilterBand& band, float offset)
{
    // Entry 0 takes the same relative offset three times while entry 1 is held at zero, and the
    // coefficients are recomputed after each of the two changes.
    band.setOffsets (0, offset, offset, offset);
    band.updateCoefficients();
    band.setOffsets (1, 0.0f, 0.0f, 0.0f);
    band.updateCoefficients();
    band.updateCoefficients();
}

// Gain and frequency are both read back through p, so a change of either one sets up the whole
// slot again. The new value must therefore be stored before this is called, as applyParameter
// does.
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

    // This has to come before the subscript below: slots count from 1, so slot 0 would read in
    // front of the table.
    if (slot < 1 || slot > 4)
        return;

    const auto& b = bands[slot - 1];
    const auto g = static_cast<float> (p (b.gainIndex));
    const auto f = static_cast<float> (p (b.frequencyIndex));

    // The stored gain is an offset from unity: g = 0 gives the shelf a gain of 1, g = 0.5 a gain
    // of 1.5. The band-pass follows the frequency alone.
    setBand (*b.shelf, f, b.shelfQ, 0.0f, g + 1.0f);
    setBand (*b.bandPass, f, 0.4f, 0.0f, 1.0f);

    // Q runs linearly from peakLowerQ at g = 0 to peakUpperQ at g = 1.2, without a clamp. Over the
    // same range the first peak's gain falls from 1 to 0.4 and the second's rises from 1 to 1.2.
    const float firstQ = peakLowerQ + (peakUpperQ - peakLowerQ) * g / 1.2f;
    setBand (*b.firstPeak, f, firstQ, 0.0f, 1.0f - g * 0.6f / 1.2f);
    // Reads the Q just given to the first peak, so the two calls cannot change places.
    setBand (*b.secondPeak, f, 2.0f * b.firstPeak->getQ (0), 0.0f, 1.0f + g * 0.20000005f / 1.2f);
}

// For each of the two buffers, finds the slot whose first filter would be the first thing to
// change it; 0 means there is none. processSlots takes the result as its list of filters that have
// already run.
ChannelEngine::EarlySlotFilters ChannelEngine::earlySlotFilters() const noexcept
{
    if (! slotFiltersBesideBandPasses)
        return {};

    // Slots 1 and 2 work on the main buffer, 3 and 4 on the detector buffer (processSlots' table).
    const auto firstFiltering = [this] (int first, int second)
    {
        for (int slot : { first, second })
        {
            // Enable switches sit at 43 to 46 and modes at 30 to 33, hence 42 + slot here and 29 +
            // slot below.
            if (p (42 + slot) == 0.0)
                continue; // off: the next slot is the first to touch the buffer
            const double mode = p (29 + slot);
            // The first enabled slot ends the search whatever its mode. With slot 1 in mode 1 and
            // slot 2 in mode 0 the answer is 0, because slot 1 adds its band copy before slot 2
            // may filter.
            return mode == 0.0 || mode == 2.0 ? slot : 0;
        }
        return 0;
    };
    return { firstFiltering (1, 2), firstFiltering (3, 4) };
}

// Every mode other than 0 yields the first peak, mode 1 included, although processSlots runs no
// peak there. The result is meaningful for a slot number that earlySlotFilters returned; its 0
// gives null here. The engine keeps ownership of the filter.
FilterBand* ChannelEngine::firstFilterOfSlot (int slot) const noexcept
{
    if (slot < 1 || slot > 4)
        return nullptr;
    FilterBand* const shelves[] { lowShelf1.get(), highShelf1.get(), lowShelf2.get(), highShelf2.get() };
    FilterBand* const firstPeaks[] { peak1.get(), peak2.get(), peak3.get(), peak4.get() };
    return p (29 + slot) == 0.0 ? shelves[slot - 1] : firstPeaks[slot - 1];
}

// Slots run in series in number order, so slot 2 works on what slot 1 left in the main buffer, and
// slot 4 on slot 3's result in the detector buffer. Mode 0 is the shelf, mode 1 adds the band
// copy, mode 2 runs two peaks; other modes change nothing.
void ChannelEngine::processSlots (const EarlySlotFilters& done)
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

    for (int number = 1; number <= 4; ++number)
    {
        const auto& slot = slots[number - 1];
        if (p (slot.enableIndex) == 0.0)
            continue;

        const double mode = p (slot.modeIndex);
        auto& target = *slot.target;
        // A 0 in done matches no slot, since numbers start at 1. A match skips the first filter,
        // which would otherwise be applied to the same samples twice.
        const bool firstDone = number == done.slotOfMain || number == done.slotOfDetector;

        if (mode == 0.0)
        {
            if (! firstDone)
                slot.shelf->process (target);
        }
        else if (mode == 1.0)
        {
            // The shorter of the two buffers sets the length, so the addition stays inside both.
            const int n = std::min (target.getNumSamples(), slot.bandCopy->getNumSamples());

            for (int c = 0; c < std::min (target.getNumChannels(), slot.bandCopy->getNumChannels()); ++c)
                target.addFrom (c, 0, *slot.bandCopy, c, 0, n);
        }
        else if (mode == 2.0)
        {
            if (! firstDone)
                slot.firstPeak->process (target);
            // Runs even when the first peak was done early, because the early part covers the
            // first filter alone.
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
// random drift

float ChannelEngine::drawDrift() noexcept
{
    // a whole number in 0 .. 199, then -0.01 .. 0.0099
    const int draw = (driftRandom.next15() * 200) / (stk::RandomSource::maxValue + 1);
    // A draw of 0 gives -0.01, 100 gives 0 and 150 gives 0.005.
    return static_cast<float> (draw - 100) / 100.0f / 100.0f;
}

void ChannelEngine::updateRandomDrift()
{
    // Elapsed times are taken modulo 2^32 ms, so that the drift keeps its pace across the counter's wrap.
    const float r = drawDrift();
    // A fresh value is drawn on each call, but it takes effect only if it differs from the last
    // applied one and enough time has passed.
    ceilingDrift.current = r;

    if (r != ceilingDrift.previous)
    {
        const std::uint32_t t = millisecondClock();
        const auto elapsed = static_cast<double> (static_cast<std::uint32_t> (t - ceilingDrift.lastApplied));

        // The wait depends on the draw itself: 1200 ms for r = -0.01, 1500 ms for 0 and about 1797
        // ms for 0.0099.
        if (elapsed >= (20.0 * static_cast<double> (r) + 1.0) * 1500.0)
        {
            // Scaling starts from the stored parameter, not from the limiter's present ceiling, so
            // successive drifts do not add up. With -6 dB stored and r = -0.01 the ceiling becomes
            // -5.97 dB.
            limiter->ceilingDb = (0.5 * static_cast<double> (r) + 1.0) * p (34);
            limiter->updateParameters();

            const double d = static_cast<double> (static_cast<float> (r * 0.15)) + 1.0;
            // The drive comes first because setHarmonicsDrive reads the amounts back from the
            // drive stages.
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

        // m stays within 0.0015 of zero, so the limit lies between 29.955 and about 30.045. On a
        // whole-millisecond clock that means 30 ms for a draw of zero or below and 31 ms above it.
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
