#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>

/** An on/off host parameter whose value is always exactly 0 or 1.

    Hosts and validators may set any normalised value: 0.15 becomes off, 0.70 on, at once, so that what a host
    reads back, what the state saves and what a restored state brings back agree. When a value had to be
    snapped, the host is told the snapped value (as for any change the plug-in makes) the next time the owner
    calls notifyHostOfSnappedValue() on the message thread; the call that set it may come from a host thread
    where no notification is allowed.
*/
class SwitchParameter : public juce::RangedAudioParameter
{
public:
    using ValueToText = std::function<juce::String (bool on, int maximumLength)>;
    using TextToValue = std::function<bool (const juce::String& text)>;

    SwitchParameter (const juce::ParameterID& identifier, const juce::String& name, bool defaultOn,
                     ValueToText valueToText, TextToValue textToValue);

    bool get() const noexcept { return value.load() >= 0.5f; }

    float getValue() const override { return value.load(); }
    void setValue (float newValue) override;
    float getDefaultValue() const override { return defaultValue; }
    int getNumSteps() const override { return 2; }
    bool isDiscrete() const override { return true; }
    bool isBoolean() const override { return true; }
    juce::String getText (float normalisedValue, int maximumLength) const override;
    float getValueForText (const juce::String& text) const override;
    const juce::NormalisableRange<float>& getNormalisableRange() const override { return range; }

    /** Message thread: tells the host the value a snapped set left (nothing when no set was snapped). */
    void notifyHostOfSnappedValue();

private:
    const juce::NormalisableRange<float> range { 0.0f, 1.0f, 1.0f };
    const float defaultValue;
    std::atomic<float> value;
    std::atomic<bool> snapped { false };
    ValueToText valueToText;
    TextToValue textToValue;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SwitchParameter)
};
