#pragma once

#include "engine/TapeFxProcessor.h"

#include <atomic>

/** The wow, flutter and flange unit: TapeFxProcessor with a 1.1 ms centre delay, no comb feedback and the
    mapping from depth and rate percentages to the LFO's depth and frequency.

    Normal mode maps 0..100 % to 1.88..5 Hz and a depth of 0.0394..0.1; flange mode widens the ranges to
    1.88..20 Hz and 0.0394..1.0. Owners write depthPercent / ratePercent and then call updateModulation().
*/
class TapeFxUnit : public TapeFxProcessor
{
public:
    TapeFxUnit() = default;
    ~TapeFxUnit() = default;

    void prepare (const juce::dsp::ProcessSpec& newSpec);

    /** Derives the LFO frequency and depth from the percentages and publishes them. */
    void updateModulation();

    /** Switches to the wide flange ranges and updates the modulation. */
    void setFlangeMode();

    std::atomic<float> depthPercent { 0.0f };  // 0 .. 100
    std::atomic<float> ratePercent { 100.0f }; // 0 .. 100
    float depthMinimum = 0.0394f;              // LFO depth at 0 %
    float rateMinimum = 1.88f;                 // LFO frequency at 0 %, Hz
    float depthMaximum = 1.0f;                 // LFO depth at 100 % in flange mode
    float rateMaximum = 20.0f;                 // LFO frequency at 100 % in flange mode, Hz
    std::atomic<bool> flangeMode { false };
};
