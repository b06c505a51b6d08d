#include "processor/TapeSwitchFade.h"

void TapeSwitchFade::prepare (double sampleRate) noexcept
{
    stepLength = juce::jmax (1, juce::roundToInt (0.03 * (sampleRate > 0.0 ? sampleRate : 44100.0)));
    phase = Phase::idle;
    gain = 1.0f;
    samplesToStep = 0;
}

void TapeSwitchFade::start (float bottomGain) noexcept
{
    bottom = bottomGain >= 0.0f ? bottomGain : 0.0f; // a bottom the gain can always reach

    // A fall under way goes on at its pace (a switch automated faster than the steps still gets latched);
    // otherwise the fall begins, or begins again while rising, from the gain where it stands.
    if (phase != Phase::falling)
    {
        phase = Phase::falling;
        samplesToStep = stepLength;
    }
}

int TapeSwitchFade::samplesUntilBottom() const noexcept
{
    if (phase != Phase::falling)
        return -1;

    // The same steps as step(): the gain reaches 0 after a dozen at most, and the bottom is never below 0.
    int steps = 1;
    for (float g = stepDown (gain); ! (g <= bottom) && steps < 20; g = stepDown (g))
        ++steps;
    return samplesToStep + (steps - 1) * stepLength;
}

bool TapeSwitchFade::step() noexcept
{
    samplesToStep = stepLength;

    if (phase == Phase::falling)
    {
        gain = stepDown (gain);
        if (gain <= bottom)
        {
            phase = Phase::rising;
            return true;
        }
        return false;
    }

    gain = juce::jlimit (0.0f, 1.0f, gain + 0.1f);
    if (gain == 1.0f)
        phase = Phase::idle;
    return false;
}
