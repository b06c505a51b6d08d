/*
 * Snaps each incoming value to 0 or 1 at once and leaves a mark when that changed it, which a
 * later notifyHostOfSnappedValue() turns into one host notification. Text conversion uses the
 * supplied functions, or built-in fallbacks when they are empty.
 */
#include "processor/SwitchParameter.h"

SwitchParameter::SwitchParameter (const juce::ParameterID& identifier, const juce::String& name, bool defaultOn,
                                  ValueToText toText, TextToValue fromText)
    : juce::RangedAudioParameter (identifier, name),
      defaultValue (defaultOn ? 1.0f : 0.0f),
      value (defaultValue),
      valueToText (std::move (toText)),
      textToValue (std::move (fromText))
{
}

void SwitchParameter::setValue (float newValue)
{
    const float exact = newValue >= 0.5f ? 1.0f : 0.0f;
    value.store (exact);
    // Marked after the store, so whoever sees the mark reads the snapped value: 0.7 leaves 1 and a
    // mark.
    if (exact != newValue)
        snapped.store (true);
}

void SwitchParameter::notifyHostOfSnappedValue()
{
    if (snapped.exchange (false))
        sendValueChangedMessageToListeners (value.load());
}

juce::String SwitchParameter::getText (float normalisedValue, int maximumLength) const
{
    const bool on = normalisedValue >= 0.5f;
    if (valueToText)
        return valueToText (on, maximumLength);
    return on ? "On" : "Off";
}

float SwitchParameter::getValueForText (const juce::String& text) const
{
    if (textToValue)
        return textToValue (text) ? 1.0f : 0.0f;
    return text.getFloatValue() >= 0.5f ? 1.0f : 0.0f;
}
