#pragma once

#include <juce_dsp/juce_dsp.h>

#include <vector>

/** The tape-FX units' LFO: sin (phase - pi) for a phase that advances by 2 pi f / fs per sample, the frequency
    gliding linearly over 50 ms to each new value: the phases of juce::dsp::Oscillator<double> run on one
    channel, value for value.

    The sine is our own, in double precision: the phase's argument, always in [-pi, pi), folded onto
    [-pi / 2, pi / 2] and a polynomial there, within 4e-16 of the true sine. Only IEEE additions, subtractions
    and multiplications, two values at a time (SSE2) and the same for a last single value, so the LFO gives the
    same bits on every x86-64 machine and wherever a sample sits in a block.
*/
class SineLfo
{
public:
    /** Takes the sample rate and sizes the phase buffer for the block size; then reset(). */
    void prepare (double sampleRate, int maximumBlockSize);

    /** Phase 0; the frequency glide gets its 50 ms length (value and target as they are). */
    void reset() noexcept;

    /** The frequency glides to this value (a linear ramp of 50 ms when it changes). */
    void setFrequency (double hz) noexcept { frequency.setTargetValue (hz); }
    double getFrequency() const noexcept { return frequency.getTargetValue(); }

    /** The next numSamples values (at most the prepared block size). */
    void generate (double* destination, int numSamples) noexcept;

    /** The polynomial sine, for |x| <= pi. */
    static double sine (double x) noexcept;

private:
    juce::SmoothedValue<double> frequency { 440.0 };
    double sampleRate = 48000.0;
    juce::dsp::Phase<double> phase;
    std::vector<double> arguments;
};
