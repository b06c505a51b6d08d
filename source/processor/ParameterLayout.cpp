// The host parameters: their layout, ranges and defaults, and the value texts hosts show for them and
// read back from typed text.

#include "processor/PluginProcessor.h"

#include "common/Identifiers.h"
#include "common/NumberParser.h"
#include "common/ProcessWideValues.h"
#include "processor/SwitchParameter.h"

#include <limits>

namespace
{
using Layout = juce::AudioProcessorValueTreeState::ParameterLayout;

// With 0 places JUCE prints as many decimals as the number needs instead of rounding to a whole
// one: 2 gives "2" and 0.25 gives "0.25".
juce::String plainNumber (float value) { return juce::String ((double) value, 0); }
juce::String fixed (float value, int decimals) { return juce::String ((double) value, decimals); }

// The unnamed int is the maximum text length; these functions ignore it and take it only to fit
// the shared signature.
juce::String onOffText (float value, int) { return value > 0.5f ? "ON" : "OFF"; }
juce::String emptyText (float, int) { return {}; }
juce::String plainText (float value, int) { return plainNumber (value); }
juce::String fixed1Text (float value, int) { return fixed (value, 1); }
juce::String fixed2Text (float value, int) { return fixed (value, 2); }

PluginProcessor::ValueToText pairText (const char* onText, const char* offText)
{
    // The lambda keeps the bare pointers, so both texts must outlive the parameter. String
    // literals do.
    return [onText, offText] (float value, int) { return juce::String (value > 0.5f ? onText : offText); };
}

juce::String tapeSpeedText (float value, int)
{
    // Exact comparison works because the range moves in whole steps from 0 to 2; whatever is
    // neither 0 nor 1 reads as the fastest speed.
    if (value == 0.0f)
        return "7.5 Ips";
    if (value == 1.0f)
        return "15 Ips";
    return "30 Ips";
}

juce::String frequencyText (float value, int)
{
    // The unit is chosen before rounding: 999.9 gives "999.9 Hz" and 1500 gives "1.5 kHz".
    if (value < 1000.0f)
        return fixed (value, 1) + " Hz";
    return fixed (value / 1000.0f, 1) + " kHz";
}

juce::String gainText (float value, int)
{
    // Digits after the third decimal are cut toward zero before the text is rounded to two. So
    // -0.0004 becomes a plain 0 and shows "0.00" without a minus sign. The control ranges keep the
    // product far inside an int.
    const auto truncated = (float) (int) (value * 1000.0f) / 1000.0f;
    return fixed (truncated, 2);
}

juce::String hissText (float value, int)
{
    // The range moves in whole percent, so only 0 lands here.
    if (value < 1.0f)
        return "OFF";
    return plainNumber (value) + "%";
}

// Typed text is read by our own bounded parser; the result stays within what a float holds.
float typedNumber (const juce::String& text, double scale = 1.0)
{
    // Converting a double beyond the float range is undefined, so the scaled number is clamped
    // while it is still a double.
    const auto limit = (double) std::numeric_limits<float>::max();
    return (float) juce::jlimit (-limit, limit, NumberParser::parseLeading (text) * scale);
}

// A default argument is not part of a function's type, so typedNumber cannot serve directly where
// a one-argument converter is expected.
float numberFromText (const juce::String& text) { return typedNumber (text); }

float frequencyFromText (const juce::String& text)
{
    // The suffix is removed before parsing and becomes a factor: "2.5k" gives 2500.
    if (text.endsWithChar ('k') || text.endsWithChar ('K'))
        return typedNumber (text.dropLastCharacters (1), 1000.0);
    return typedNumber (text);
}
} // namespace

//==============================================================================
juce::AudioProcessorValueTreeState::ParameterLayout PluginProcessor::createParameterLayout()
{
    // The order of the calls below is the order in the layout and in parameterIds, and so also the
    // order in which replayParameters applies the values. This method fills parameterIds and
    // switchParameters and reads params, so those members must be constructed before it runs.
    Layout layout;
    // Each slot is read once, here, to become the parameter's default; later changes to the slot
    // do not move that default.
    auto& p = params;

    addBoolParameter (layout, Identifiers::infoDump, "InfoDump", &p.infoDump, emptyText, numberFromText);
    addBoolParameter (layout, Identifiers::bypass, "Bypass", &p.bypass, onOffText, numberFromText);
    addBoolParameter (layout, Identifiers::polarity, "Polarity Flip", &p.polarityFlip, onOffText, numberFromText);
    addFloatParameter (layout, Identifiers::widener, "Stage Focus", &p.stageFocus, 0.0f, 2.0f, 1.0f, 1.0f, false,
                       plainText, numberFromText);
    addBoolParameter (layout, Identifiers::widenerStage, "Center SW", &p.centerSw, onOffText, numberFromText);
    addBoolParameter (layout, Identifiers::delayActive, "DLY SW", &p.delaySw, onOffText, numberFromText);
    // parameterChanged turns the three steps into echo times of 0.25, 0.125 and 0.0625 seconds,
    // halving as the displayed speed doubles. A further step would need a case there and in
    // tapeSpeedText.
    addFloatParameter (layout, Identifiers::delayRate, "DLY Ips", &p.delayIps, 0.0f, 2.0f, 1.0f, 1.0f, false,
                       tapeSpeedText, numberFromText);
    // The handler scales this to a feedback factor: 100 becomes 0.7, so the factor stays below 1
    // over the whole range.
    addFloatParameter (layout, Identifiers::delayFeedback, "DLY FB", &p.delayFeedback, 0.0f, 100.0f, 0.1f, 1.0f,
                       false, fixed1Text, numberFromText);
    addFloatParameter (layout, Identifiers::delayOffset, "DLY Offset", &p.delayOffset, 0.0f, 10.0f, 0.01f, 1.0f,
                       false, fixed2Text, numberFromText);
    addFloatParameter (layout, Identifiers::delayBlend, "DLY Blend", &p.delayBlend, 0.0f, 100.0f, 0.1f, 1.0f,
                       false, fixed1Text, numberFromText);
    // The maximum equals the cutoff the handler sets while this control is disabled, so disabling
    // it matches the fully open position. The high-pass below does the same with its minimum of 1
    // Hz.
    addFloatParameter (layout, Identifiers::delayLowPass, "DLY LP", &p.delayLowPass, 500.0f, 21000.0f, 0.1f, 1.0f,
                       false, frequencyText, frequencyFromText);
    addFloatParameter (layout, Identifiers::delayHighPass, "DLY HP", &p.delayHighPass, 1.0f, 2000.0f, 0.1f, 1.0f,
                       false, frequencyText, frequencyFromText);
    // The symmetric skew keeps 0 dB at the middle of the travel, and a value below 1 gives more of
    // it to small gains: +9 dB sits at about 0.79 instead of 0.75.
    addFloatParameter (layout, Identifiers::input, "Input", &p.input, -18.0f, 18.0f, 0.01f, 0.8f, true, gainText,
                       numberFromText);
    addFloatParameter (layout, Identifiers::output, "Output", &p.output, -18.0f, 18.0f, 0.01f, 0.8f, true, gainText,
                       numberFromText);
    // A skew of 2 squares the position, which leaves more travel for the upper half: 50% sits at
    // 0.25.
    addFloatParameter (layout, Identifiers::hiss, "Hiss", &p.hiss, 0.0f, 100.0f, 1.0f, 2.0f, false, hissText,
                       numberFromText);
    // This slot is shared by all instances in the process, so a new instance takes the current
    // shared setting as its default.
    addBoolParameter (layout, Identifiers::hissDim, "Hiss Dim", &ProcessWideValues::hissDim, onOffText,
                      numberFromText);
    addBoolParameter (layout, Identifiers::shelfPosition, "SHLF Pos SW", &p.shelfPosSw, onOffText, numberFromText);
    addBoolParameter (layout, Identifiers::lowShelfActive, "LS SW", &p.lowShelfSw, onOffText, numberFromText);
    // The value is a position, not decibels: the handler maps -10 to 10 onto -6 to 6 dB, so 5
    // gives 3 dB. The high shelf spans 6.9 dB either way.
    addFloatParameter (layout, Identifiers::lowShelfGain, "LS Gain", &p.lowShelfGain, -10.0f, 10.0f, 0.01f, 1.0f,
                       false, gainText, numberFromText);
    addBoolParameter (layout, Identifiers::highShelfActive, "HS SW", &p.highShelfSw, onOffText, numberFromText);
    addFloatParameter (layout, Identifiers::highShelfGain, "HS Gain", &p.highShelfGain, -10.0f, 10.0f, 0.01f, 1.0f,
                       false, gainText, numberFromText);
    addBoolParameter (layout, Identifiers::tapeIps, "IPS SW", &p.ipsSw, pairText ("30", "15"), numberFromText);
    addBoolParameter (layout, Identifiers::tapeModel, "Formula SW", &p.formulaSw, pairText ("900", "456"),
                      numberFromText);
    addBoolParameter (layout, Identifiers::tapeMode, "Tape SW", &p.tapeSw, pairText ("ON", "THRU"), numberFromText);
    addBoolParameter (layout, Identifiers::loFi, "Lo-fi SW", &p.loFiSw, onOffText, numberFromText);
    // Each side of 0 moves one cutoff. At 5 the low one is 548 Hz and the high one stays at 5000;
    // at -5 the high one drops to 2750 Hz and the low one rests at 95.
    addFloatParameter (layout, Identifiers::loFiRange, "Lo-fi Range", &p.loFiRange, -10.0f, 10.0f, 0.1f, 1.0f, false,
                       fixed1Text, numberFromText);
    addBoolParameter (layout, Identifiers::lowBiasActive, "Bias LO SW", &p.biasLowSw, onOffText, numberFromText);
    // The handler makes this a small tilt: 10 gives 1 dB on the first low shelf and 1.5 dB on the
    // second. The high bias gives 1.5 dB on both of its shelves.
    addFloatParameter (layout, Identifiers::lowBias, "Bias LO Range", &p.biasLowRange, -10.0f, 10.0f, 0.1f, 1.0f,
                       false, fixed1Text, numberFromText);
    addBoolParameter (layout, Identifiers::highBiasActive, "Bias HI SW", &p.biasHighSw, onOffText, numberFromText);
    addFloatParameter (layout, Identifiers::highBias, "Bias HI Range", &p.biasHighRange, -10.0f, 10.0f, 0.1f, 1.0f,
                       false, fixed1Text, numberFromText);
    addBoolParameter (layout, Identifiers::modulationActive, "Modulation SW", &p.modulationSw, onOffText,
                      numberFromText);
    addBoolParameter (layout, Identifiers::modulationMode, "Mod. Mode", &p.modMode, pairText ("Slow", "Fast"),
                      numberFromText);
    addFloatParameter (layout, Identifiers::wow, "Wow", &p.wow, 0.0f, 100.0f, 0.1f, 1.0f, false, fixed1Text,
                       numberFromText);
    addFloatParameter (layout, Identifiers::flutter, "Flutter", &p.flutter, 0.0f, 100.0f, 0.1f, 1.0f, false,
                       fixed1Text, numberFromText);
    addBoolParameter (layout, Identifiers::flange, "Flange SW", &p.flangeSw, onOffText, numberFromText);

    // In other hosts this parameter does not exist, so a lookup by its identifier can return null.
    if (hostShowsGainReduction())
        addFloatParameter (layout, Identifiers::gainReduction, "Gain Reduction", &p.gainReduction, 0.0f, 1.0f,
                           0.001f, 1.0f, false, plainText, numberFromText);

    return layout;
}

void PluginProcessor::addBoolParameter (Layout& layout, const juce::String& identifier, const juce::String& name,
                                        const std::atomic<float>* defaultSlot, ValueToText valueToText,
                                        TextToValue textToValue)
{
    // Registering the identifier is what makes replayParameters pass the value to the handler; a
    // parameter added without it would keep its engine setting from before the prepare step.
    parameterIds.add (identifier);
    // The text functions work on floats, so the lambdas adapt them: on is passed as 1 and off as
    // 0, and any typed number other than 0 switches on. Only the name is translated; the
    // identifier stays the same in every language.
    auto parameter = std::make_unique<SwitchParameter> (
        juce::ParameterID (identifier, 1), juce::translate (name), defaultSlot->load() != 0.0f,
        [valueToText] (bool on, int maximumLength) { return valueToText (on ? 1.0f : 0.0f, maximumLength); },
        [textToValue] (const juce::String& text) { return textToValue (text) != 0.0f; });
    // The raw pointer must be taken before the move, which leaves the unique_ptr empty. The layout
    // receives the ownership, so this list must not delete it.
    switchParameters.add (parameter.get());
    layout.add (std::move (parameter));
}

void PluginProcessor::addFloatParameter (Layout& layout, const juce::String& identifier, const juce::String& name,
                                         const std::atomic<float>* defaultSlot, float minimum, float maximum,
                                         float interval, float skew, bool symmetricSkew, ValueToText valueToText,
                                         TextToValue textToValue)
{
    parameterIds.add (identifier);
    const bool isMeter = identifier == Identifiers::gainReduction;
    auto attributes = juce::AudioParameterFloatAttributes()
                          .withCategory (isMeter ? juce::AudioProcessorParameter::compressorLimiterGainReductionMeter
                                                 : juce::AudioProcessorParameter::genericParameter)
                          .withStringFromValueFunction (std::move (valueToText))
                          .withValueFromStringFunction (std::move (textToValue));
    // The with-functions return a changed copy, hence the assignment. The meter reports a value to
    // the host, so it is closed to automation.
    if (isMeter)
        attributes = attributes.withAutomatable (false);

    // The range snaps to steps counted from the minimum: with an interval of 1 from 0, a value of
    // 37.4 becomes 37.
    layout.add (std::make_unique<juce::AudioParameterFloat> (
        juce::ParameterID (identifier, 1), juce::translate (name),
        juce::NormalisableRange<float> (minimum, maximum, interval, skew, symmetricSkew), defaultSlot->load(),
        attributes));
}
