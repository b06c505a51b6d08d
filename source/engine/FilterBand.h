#pragma once

#include "engine/BiquadFilter.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <array>
#include <atomic>

/** Stereo second-order filter band of a fixed type, with per-channel frequency, Q and gain, each scaled by a
    per-channel relative offset.

    Type codes: 1 low-pass, 3 high-pass, 4 peak, 5 band-pass, 7 low shelf, 8 high shelf; any other code keeps
    the identity filter.

    Threads: the settings may be written from any thread (setters, or the fields followed by
    updateCoefficients()). updateCoefficients() only records that a new design is due; the design itself is made
    on the audio thread at the start of the next process() from one snapshot of the settings, and handed to the
    two filters there. The audio thread therefore never sees a half-written coefficient set, and nothing it
    reads is resized after prepare(). prepare() designs at once and must not run concurrently with process().
*/
class FilterBand
{
public:
    enum Type
    {
        lowPass = 1,
        highPass = 3,
        peak = 4,
        bandPass = 5,
        lowShelf = 7,
        highShelf = 8
    };

    explicit FilterBand (int type);

    void prepare (const juce::dsp::ProcessSpec& newSpec);

    /** Any thread: requests a new design from the current settings (made before the next processed block). */
    void updateCoefficients();

    /** Audio thread: makes a pending design now. */
    void applyPendingDesign();

    /** Channel 0 takes f0 (5 Hz when f0 <= 0); channel 1 takes f1 when f1 > 0, else channel 0's value. */
    void setFrequency (float f0, float f1);
    void setFrequency (float f);

    /** Channel 0 takes the first value; channel 1 the second when it is > 0, else channel 0's value. */
    void setQ (float q0, float q1);
    void setQ (float q);
    void setGain (float g0, float g1);
    void setGain (float g);

    /** Relative offsets of one channel: the design uses value x (1 + offset). */
    void setOffsets (int channel, float frequencyOffsetValue, float qOffsetValue, float gainOffsetValue);

    void setBypassed (bool shouldBeBypassed) { bypassed = shouldBeBypassed; }
    bool isBypassed() const { return bypassed; }

    /** Stored values without offsets (channel 1 when the argument is 1, else channel 0). */
    float getFrequency (int channel) const { return frequency[channel == 1 ? 1 : 0]; }
    float getQ (int channel) const { return q[channel == 1 ? 1 : 0]; }

    int getType() const { return type; }

    /** Filters channels 0 and 1 in place; other channels pass untouched. */
    void process (juce::AudioBuffer<double>& buffer);

    /** The same as first.process (buffer) followed by second.process (buffer); two resting stereo bands run in
        one pass. */
    static void processInSeries (FilterBand& first, FilterBand& second, juce::AudioBuffer<double>& buffer);

    /** The same as bands[k]->process (buffer) for k = 0 .. count - 1 in order; consecutive resting stereo
        bands run together, each sample through several of them in one pass. */
    static void processInSeries (FilterBand* const* bands, int count, juce::AudioBuffer<double>& buffer);

    /** The same, also giving for every band the magnitude of channel 1 (juce::AudioBuffer::getMagnitude) as it
        reaches that band (0 for a buffer of one channel or no samples). */
    static void processInSeries (FilterBand* const* bands, int count, juce::AudioBuffer<double>& buffer,
                                 double* rightInputMagnitudes);

    /** The same as bands[k]->process (*buffers[k]) for k = 0 .. count - 1: bands on buffers of their own, run
        side by side when all of them are stereo bands on stereo buffers of one length. */
    static void processSideBySide (FilterBand* const* bands, juce::AudioBuffer<double>* const* buffers, int count);

    /** Raw design (b0, b1, b2, a0, a1, a2) of a type; false when the type has no design or the result would not
        be finite. Q and gain are floored at a small positive value, the frequency held between 1 Hz and
        0.476 x fs. */
    static bool design (int type, double sampleRate, float frequency, float q, float gain,
                        std::array<double, 6>& result);

    std::atomic<bool> bypassed { false };
    juce::dsp::ProcessSpec spec { 44100.0, 512, 1 };
    std::atomic<float> frequency[2] { { 100.0f }, { 100.0f } };
    std::atomic<float> q[2] { { 0.707f }, { 0.707f } };
    std::atomic<float> gain[2] { { 1.0f }, { 1.0f } };
    std::atomic<float> frequencyOffset[2] { { 0.0f }, { 0.0f } };
    std::atomic<float> qOffset[2] { { 0.0f }, { 0.0f } };
    std::atomic<float> gainOffset[2] { { 0.0f }, { 0.0f } };
    const int type;
    BiquadFilter filters[2];

private:
    void designNow();

    /** Channel 0 takes first; channel 1 takes second when it is above 0, else channel 0's value; then the
        coefficients are updated. */
    void setPerChannel (std::atomic<float> (&field)[2], float first, float second);

    std::atomic<unsigned int> designRequests { 0 };
    unsigned int designsDone = 0;
};
