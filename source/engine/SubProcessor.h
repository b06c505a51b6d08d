#pragma once

#include "engine/DynamicsProcessor.h"
#include "engine/FilterBand.h"
#include "engine/PeakHolder.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <array>
#include <atomic>

/** One dynamic EQ band: a peak filter on the programme whose gain moves with the level of a band-limited side
    chain.

    Settings (setParameter index): 0 active, 1 frequency, 2 Q, 3 gain dB, 4 dynamic mode (1 = cut as the side
    chain rises, else boost), 5 threshold dB, 6 attack ms, 7 release ms, 8 ratio, 9 knee dB, 10 side-chain
    low-pass Hz, 11 side-chain high-pass Hz, 12 listen.

    setParameter, prepare and process run on the audio thread (prepare also on the host's preparing thread
    while no audio runs); getDisplayValue and resetDisplayValue may be called from the message thread.
*/
class SubProcessor
{
public:
    static constexpr int numParameters = 13;

    SubProcessor();

    void setParameter (int index, float value);
    void prepare (const juce::dsp::ProcessSpec& newSpec);

    /** Filters the buffer in place; the side chain is copied into a buffer prepared in advance and filtered
        there, so the caller's side chain is left unchanged for the next band. */
    void process (juce::AudioBuffer<double>& buffer, const juce::AudioBuffer<double>& sideChain);

    /** The same as bands[b].process (buffer, sideChain) for b = 0 .. count - 1 in order, with the bands'
        detectors run side by side. */
    static void processBands (SubProcessor* bands, int count, juce::AudioBuffer<double>& buffer,
                              const juce::AudioBuffer<double>& sideChain);

    /** The band's gain in dB as held for display. */
    double getDisplayValue() const { return displayHolder.getValue(); }

    /** The display goes to rest at once. */
    void resetDisplayValue() { displayHolder.reset(); }

    std::atomic<float> parameters[numParameters] { { 1.0f }, { 20.0f }, { 1.0f }, { 0.0f }, { 0.0f },
                                                   { 0.0f }, { 0.0f },  { 0.0f }, { 0.0f }, { 0.0f },
                                                   { 20000.0f }, { 0.0f }, { 0.0f } };
    juce::dsp::ProcessSpec spec { 44100.0, 512, 2 };
    FilterBand band { FilterBand::peak };
    FilterBand sideChainLowPass { FilterBand::lowPass };
    FilterBand sideChainHighPass { FilterBand::highPass };
    PeakHolder displayHolder;
    DynamicsProcessor detectors[2];
    double averageDb[2] { 0.0, 0.0 };

    /** The shortest run of samples the band's average is taken over: shorter blocks are gathered until they
        reach it. */
    static constexpr int minimumAveragedSamples = 16;

private:
    static constexpr int maximumBandsTogether = 8;

    void processBlock (juce::AudioBuffer<double>& buffer, const juce::AudioBuffer<double>& sideChain);
    void filterSideChain (const juce::AudioBuffer<double>& sideChain);
    void finishBlock (juce::AudioBuffer<double>& buffer, const double* sums, int sideChannels, int numSamples);
    std::array<double, 2> prepareBandFilter (const double* sums, int numSamples);
    void pushDisplay (const std::array<double, 2>& display, double rightMagnitude, int numSamples);
    void listen (juce::AudioBuffer<double>& buffer, int sideChannels, int numSamples);
    static void followDetectors (SubProcessor* bands, int count, int sideChannels, int numSamples);
    static void filterSideChains (SubProcessor* bands, int count, const juce::AudioBuffer<double>& sideChain);

    juce::AudioBuffer<double> sideChainScratch;
    juce::AudioBuffer<double> levelScratch; // the detectors' levels of a block

    // Blocks shorter than minimumAveragedSamples gathered so far: their sums of the detectors' gain in dB.
    double gatheredSumsDb[2] { 0.0, 0.0 };
    int gatheredSamples = 0;
};
