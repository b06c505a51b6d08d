#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <vector>

/** Equaliser section on a topology-preserving state-variable filter: one filter per channel gives low-pass,
    band-pass and high-pass outputs, and the section mixes one of them with the dry signal according to its
    type, with a gain that can glide and drift.

    Types: 0 G lp, 1 G hp, 2 low shelf (dry + G lp / q), 3 high shelf (dry + G hp / q), 4 G bp, 5 and any
    other value peak (dry + G bp / q, a cut mixing with 3 q).

    Threads: frequency, q, type and the gains may be written from any thread; after writing frequency, q or
    type call updateCoefficients(). The coefficients (g, R2, h) and the gain ramp are only changed on the audio
    thread, which takes the new values over before its next sample. The drift timer runs on the message thread
    and hands its values over the same way.
*/
template <typename SampleType>
class API5500 : public juce::MultiTimer
{
public:
    explicit API5500 (const juce::String& sectionName);
    ~API5500() override;

    void prepare (const juce::dsp::ProcessSpec& spec);

    /** Any thread: sets the gain before drift, runs a drift step and recomputes the coefficients. */
    void setGain (double newGain);

    /** Any thread: the coefficients follow frequency, q and the sample rate before the next sample. */
    void updateCoefficients();

    /** Audio thread. A channel beyond the prepared channel count passes unchanged. */
    SampleType processSample (int channel, SampleType x);

    /** Audio thread: every channel of the buffer in place, channel after channel. */
    void process (juce::AudioBuffer<SampleType>& buffer);

    void timerCallback (int timerID) override;

    const int timerId = 1;

    // Audio-thread state
    double g = 0.0;
    double h = 1.0;
    double R2 = 2.0;
    std::vector<double> s1, s2;
    double sampleRate = 44100.0;

    // Settings (any thread)
    std::atomic<int> type { 5 };
    std::atomic<double> frequency { 1000.0 };
    std::atomic<double> q { 0.5 };
    std::atomic<double> baseGain { 1.0 };
    std::atomic<double> dryGain { 1.0 };
    std::atomic<double> driftDepth { 0.0 };
    std::atomic<double> driftInterval { 10000.0 };
    std::atomic<double> gain { 1.0 };
    std::atomic<bool> enabled { true };
    juce::SmoothedValue<double, juce::ValueSmoothingTypes::Linear> smoothedGain;
    std::atomic<bool> useSmoothedGain { false };
    const juce::String name;

private:
    void driftStep();
    void computeCoefficients();
    void applyPendingChanges();
    void processStereoAtRest (SampleType* left, SampleType* right, int numSamples) noexcept;

    double mixQ = 0.5;
    std::atomic<double> pendingGainTarget { 0.0 };
    std::atomic<unsigned int> gainRequests { 0 };
    unsigned int gainRequestsDone = 0;
    std::atomic<unsigned int> coefficientRequests { 0 };
    unsigned int coefficientRequestsDone = 0;
};
