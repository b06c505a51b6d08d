#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** Cleans the parameter values of a restored state before the parameter tree takes it.

    The parameter tree binds each parameter to every child whose "id" is the parameter's identifier,
    whatever the child's type, and converts that child's "value" to a number itself, with JUCE's string
    conversion. So every such "value" is replaced here by a checked number first:
    - text that NumberParser reads (plain decimal or exponent form, at most 64 characters) becomes that
      number (limited to what a float holds; the parameter tree limits it to the parameter's range);
    - anything else (no number, "nan", "inf", an overflow, binary data) is treated like a missing value: the
      parameter tree gives a child without "value" the parameter's default, so the value becomes that default.
    A parameter that no child names keeps the value it had, as the parameter tree does.
*/
class RestoredStateValues
{
public:
    static void clean (juce::ValueTree& state, juce::AudioProcessorValueTreeState& parameters);

private:
    RestoredStateValues() = delete;
};
