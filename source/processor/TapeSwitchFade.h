// The dip of the output around a change of the tape switches, counted in samples of audio.

#pragma once

#include <juce_core/juce_core.h>

/** The tape-switch fade: the output steps down by 0.1 every 30 ms of audio until it reaches the dim level,
    the switches latch at that step, and the output steps back up by 0.1 every 30 ms until it is whole again.

    Everything here belongs to the audio thread and is counted in the samples it processes, so the fade has
    the same length and steps in every host, at every block size and render speed. A step can fall inside a
    block: advance() hands out the runs of constant gain between the steps.
*/
class TapeSwitchFade
{
public:
    /** A step every 30 ms of audio at this rate; any fade under way ends, at full gain. */
    void prepare (double sampleRate) noexcept;

    /** Starts the fall from the current gain towards bottomGain (also while the gain is rising again); the
        first step comes one step length later. While the gain is falling already, the fall goes on. */
    void start (float bottomGain) noexcept;

    bool isRunning() const noexcept { return phase != Phase::idle; }
    float getGain() const noexcept { return gain; }
    int getStepLength() const noexcept { return stepLength; }

    /** Samples from now to the step that reaches the bottom (where the switches latch), or -1 when the output
        is not falling. */
    int samplesUntilBottom() const noexcept;

    /** Moves the fade on by numSamples. applyGain (start, length, gain) is called for each run of constant
        gain other than 1 (offsets within the numSamples), reachedBottom() at the step that reaches the dim
        level, after the run before it. */
    template <typename ApplyGain, typename ReachedBottom>
    void advance (int numSamples, ApplyGain&& applyGain, ReachedBottom&& reachedBottom)
    {
        int position = 0;
        while (position < numSamples)
        {
            const int run = phase == Phase::idle ? numSamples - position
                                                 : juce::jmin (samplesToStep, numSamples - position);
            if (gain != 1.0f)
                applyGain (position, run, gain);
            position += run;

            if (phase == Phase::idle)
                break;
            samplesToStep -= run;
            if (samplesToStep == 0 && step())
                reachedBottom();
        }
    }

private:
    enum class Phase
    {
        idle,
        falling,
        rising
    };

    /** One step of the fade; true when it reached the bottom. */
    bool step() noexcept;
    static float stepDown (float g) noexcept { return juce::jlimit (0.0f, 1.0f, g - 0.1f); }

    Phase phase = Phase::idle;
    float gain = 1.0f;
    float bottom = 0.5f;
    int stepLength = 1323;
    int samplesToStep = 0;
};
