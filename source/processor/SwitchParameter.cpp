/*
 * Stores the switch as a number within 0..1 and decides on or off only when it is read, through
 * isOn or the text functions given at construction.
 */
#include "processor/SwitchParameter.h"

#include <cmath>

namespace
{
/** 0..1 as it is; a legal value is exactly 0 or 1, on from 0.5. */
juce::NormalisableRange<float> switchRange()
{
    // Conversion leaves 0.3 as 0.3; only snapping to a legal value makes it 0, and 0.5 becomes 1.
    const auto same = [] (float, float, float v) { return v; };
    const auto legal = [] (float, float, float v) { return SwitchParameter::isOn (v) ? 1.0f : 0.0f; };
    juce::NormalisableRange<float> range { 0.0f, 1.0f, same, same, legal };
    range.interval = 1.0f;
    return range;
}
} // namespace

// The value starts from defaultValue, so that member must stay declared before it.
SwitchParameter::SwitchParameter (const juce::ParameterID& identifier, const juce::String& parameterName,
                                  bool defaultOn, ValueToText toText, TextToValue fromText)
    : juce::RangedAudioParameter (identifier, parameterName),
      range (switchRange()),
      defaultValue (defaultOn ? 1.0f : 0.0f),
      value (defaultValue),
      valueToText (std::move (toText)),
      textToValue (std::move (fromText))
{
}

void SwitchParameter::setValue (float newValue)
{
    // NaN fails both comparisons in jlimit and would be stored, hence the separate test.
    value.store (std::isnan (newValue) ? 0.0f : juce::jlimit (0.0f, 1.0f, newValue));
}

juce::String SwitchParameter::getText (float normalisedValue, int maximumLength) const
{
    const bool on = isOn (normalisedValue);
    if (valueToText)
        return valueToText (on, maximumLength);
    return on ? "On" : "Off";
}

float SwitchParameter::getValueForText (const juce::String& text) const
{
    if (textToValue)
        return textToValue (text) ? 1.0f : 0.0f;
    return isOn (text.getFloatValue()) ? 1.0f : 0.0f;
}
