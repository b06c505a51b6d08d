#pragma once

#include "engine/FilterBand.h"

#include <atomic>
#include <memory>

/** Three peak bands forming one curve driven by a signed gain step: a fixed low band, a main band whose gain
    and Q follow the step from the static peak-band lists, and a companion band that lifts beside a cut.

    Callers set baseFrequency, gainStep, qIndex or gainOffset (any thread) and then call update (0, -1).
*/
class PeakBandGroup
{
public:
    PeakBandGroup();

    void prepare (const juce::dsp::ProcessSpec& spec);

    /** Recomputes the three bands from the group's fields; the arguments are relative channel offsets
        (0, -1 gives both channels the same settings). */
    void update (float channelOffset0, float channelOffset1);

    /** Runs the low band, the main band and, while cutting (gainStep < 0), the lift band. */
    void process (juce::AudioBuffer<double>& buffer);

    /** The bands process() runs, in its order, written to bands (room for three); returns their number. For an
        owner that runs them in series with bands of its own (FilterBand::processInSeries). */
    int bandsInUse (FilterBand** bands) const noexcept;

    std::unique_ptr<FilterBand> mainBand;
    std::unique_ptr<FilterBand> liftBand;
    std::unique_ptr<FilterBand> lowBand;
    std::atomic<int> boosting { 1 };
    std::atomic<float> baseFrequency { 10.0f };
    std::atomic<float> frequencyOffset { 0.0f };
    std::atomic<float> gainStep { -2.0f };
    std::atomic<float> qIndex { 1.0f };
    std::atomic<float> qOffset { 0.17f };
    std::atomic<float> gainOffset { 0.0f };
};
