#pragma once

#include "engine/K_486.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <memory>

namespace stk
{
class DSPContext;
}

/** Two saturation stages in series, driven by one amount of 0..2: the first stage takes the amount up to 1,
    the second the part above 1. Preparing sets both to the soft-clip curve, a 15 Hz DC-blocker cut-off
    (which becomes the process-wide cut-off) and amount 0. */
class SaturatorPair
{
public:
    explicit SaturatorPair (stk::DSPContext* context);
    ~SaturatorPair() = default;

    void setAmount (float v);
    void process (juce::AudioBuffer<double>& buffer);
    void prepare (const juce::dsp::ProcessSpec& spec);

    K_486& getFirstStage() noexcept { return *firstStage; }
    K_486& getSecondStage() noexcept { return *secondStage; }
    float getCutoff() const noexcept { return cutoff; }

private:
    stk::DSPContext* context;
    float cutoff = 15.0f;
    std::unique_ptr<K_486> firstStage;   // released after the second stage
    std::unique_ptr<K_486> secondStage;

    JUCE_DECLARE_NON_COPYABLE (SaturatorPair)
};
