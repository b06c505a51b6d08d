#pragma once

#include <juce_dsp/juce_dsp.h>
#include <juce_events/juce_events.h>

#include <atomic>

/** Per-sample clipper with a soft knee on the positive side.

    Negative samples are cut hard at -threshold. Positive samples follow the input up to the lower knee edge,
    bend along a quadratic curve to the threshold between the knee edges and stay at the threshold above.
    A NaN sample comes out as the threshold level (the min/max clamp never lets it through).

    The settings are atomics so that an owner may change them from another thread than the audio thread;
    owners set the knee width directly (kneeWidth = 3.0).
*/
class MClipper : public juce::MultiTimer
{
public:
    MClipper() = default;
    ~MClipper() override = default;

    void prepare (const juce::dsp::ProcessSpec& newSpec);

    /** Clip level in dB. */
    void setThreshold (double dB) { threshold.store (dB); }

    /** Clips the block in place (every channel, every sample). */
    void process (juce::AudioBuffer<double>& buffer);

    /** (b - a) * t + a in single precision. */
    static float lerp (float a, float b, float t) noexcept { return (b - a) * t + a; }

    /** Quadratic Bezier curve through p0, p1, p2 at t, in single precision. */
    static float quadraticBezier (float t, float p0, float p1, float p2) noexcept
    {
        return lerp (lerp (p0, p1, t), lerp (p1, p2, t), t);
    }

    /** dB to linear gain; 0 at -100 dB and below. */
    static double decibelsToGain (double dB) noexcept { return dB > -100.0 ? std::pow (10.0, dB / 20.0) : 0.0; }

    const juce::dsp::ProcessSpec& getSpec() const noexcept { return spec; }

    juce::dsp::ProcessSpec spec { 44100.0, 512, 2 };
    std::atomic<double> threshold { 0.0 };   // dB
    std::atomic<double> kneeWidth { 10.0 };  // dB, centred on the threshold
    std::atomic<bool> softKnee { true };

private:
    void timerCallback (int) override {}

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MClipper)
};
