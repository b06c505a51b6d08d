#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>

/** An on/off host parameter that keeps exactly the value a host gives it and is on from 0.5.

    Hosts and validators may set any normalised value. The parameter keeps that number, so that what a host
    reads back at any moment is what it set, whatever thread it set it on and whether or not the message thread
    has run since; the processor's state saves and restores the number itself, and the 0 and 1 of older states
    load as they always did. Whatever acts on the switch reads it as on from 0.5: get(), the value texts, and
    the value the parameter tree passes on (its listeners and the editor's controls), which the range turns
    into exactly 0 or 1.
*/
class SwitchParameter : public juce::RangedAudioParameter
{
public:
    using ValueToText = std::function<juce::String (bool on, int maximumLength)>;
    using TextToValue = std::function<bool (const juce::String& text)>;

    SwitchParameter (const juce::ParameterID& identifier, const juce::String& parameterName, bool defaultOn,
                     ValueToText valueToText, TextToValue textToValue);

    /** The rule every reader of an on/off value follows. */
    static bool isOn (float normalisedValue) noexcept { return normalisedValue >= 0.5f; }

    bool get() const noexcept { return isOn (value.load()); }

    float getValue() const override { return value.load(); }
    /** Keeps the value, limited to 0..1 (a value that is no number is off). */
    void setValue (float newValue) override;
    float getDefaultValue() const override { return defaultValue; }
    int getNumSteps() const override { return 2; }
    bool isDiscrete() const override { return true; }
    bool isBoolean() const override { return true; }
    juce::String getText (float normalisedValue, int maximumLength) const override;
    float getValueForText (const juce::String& text) const override;
    const juce::NormalisableRange<float>& getNormalisableRange() const override { return range; }

private:
    const juce::NormalisableRange<float> range;
    const float defaultValue;
    std::atomic<float> value;
    ValueToText valueToText;
    TextToValue textToValue;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SwitchParameter)
};
