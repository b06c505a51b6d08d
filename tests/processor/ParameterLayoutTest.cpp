/*
 * Checks the parameter set of PluginProcessor against literal tables: identifiers, names, order,
 * ranges, defaults, texts and the two-state behaviour of the switches. Each test builds its own
 * HostLayer for a wrapper type, reaches the processor through it and looks parameters up by
 * identifier. Values cross the parameter interface in normalised form, 0 to 1, so the tests
 * convert to or from real units before comparing with a table. The state shared between tests is
 * ProcessWideValues::hissDim, which outlives a host; the tests that end by writing it leave it at
 * 0.
 */
#include <gtest/gtest.h>

#include "common/ProcessWideValues.h"
#include "platform/HostLayer.h"
#include "processor/PluginProcessor.h"

#include <cmath>
#include <tuple>
#include <utility>
#include <vector>

namespace
{
using WrapperType = juce::AudioProcessor::WrapperType;

// Order matters here: the position in this array is the expected parameter index. The entries pair
// up by index with layoutNames, so adding, removing or moving one means the same edit there, and a
// new total also changes the literal 36 and 35 in the tests below.
const char* const layoutOrder[] = {
    "bv_k307_infodump_btn",      "bv_k307_bypass_btn",        "bv_k307_pol_btn",
    "bv_k307_widener_sldr",      "bv_k307_widenerstage_sldr", "bv_k307_deciactv_btn",
    "bv_k307_decirate_sldr",     "bv_k307_decifb_sldr",       "bv_k307_decioffset_sldr",
    "bv_k307_deciblend_sldr",    "bv_k307_decilp_sldr",       "bv_k307_decihp_sldr",
    "bv_k307_input_sldr",        "bv_k307_output_sldr",       "bv_k307_hiss_sldr",
    "bv_k307_hissdim_sldr",      "bv_k307_shelfPos_btn",      "bv_k307_lsactv_btn",
    "bv_k307_lsgain_sldr",       "bv_k307_hsactv_btn",        "bv_k307_hsgain_sldr",
    "bv_k307_tapeips_sldr",      "bv_k307_tapemodel_sldr",    "bv_k307_tapemode_sldr",
    "bv_k307_lofi_btn",          "bv_k307_lofirange_sldr",    "bv_k307_lowbiasactv_btn",
    "bv_k307_lowbias_sldr",      "bv_k307_highbiasactv_btn",  "bv_k307_highbias_sldr",
    "bv_k307_wfactv_btn",        "bv_k307_modmode_sldr",      "bv_k307_wowperc_sldr",
    "bv_k307_flutterperc_sldr",  "bv_k307_flange_btn",        "AAX",
};

// Entry i is the display name of layoutOrder[i]: index 21, for example, pairs "IPS SW" with
// "bv_k307_tapeips_sldr", and index 35 pairs "Gain Reduction" with "AAX".
const char* const layoutNames[] = {
    "InfoDump",    "Bypass",        "Polarity Flip", "Stage Focus", "Center SW",     "DLY SW",
    "DLY Ips",     "DLY FB",        "DLY Offset",    "DLY Blend",   "DLY LP",        "DLY HP",
    "Input",       "Output",        "Hiss",          "Hiss Dim",    "SHLF Pos SW",   "LS SW",
    "LS Gain",     "HS SW",         "HS Gain",       "IPS SW",      "Formula SW",    "Tape SW",
    "Lo-fi SW",    "Lo-fi Range",   "Bias LO SW",    "Bias LO Range", "Bias HI SW",  "Bias HI Range",
    "Modulation SW", "Mod. Mode",   "Wow",           "Flutter",     "Flange SW",     "Gain Reduction",
};

juce::String idOf (juce::AudioProcessorParameter* parameter)
{
    // A parameter without an identifier gives an empty string, so a comparison with a table entry
    // fails with a readable message rather than dereferencing null.
    auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter);
    return withId != nullptr ? withId->getParameterID() : juce::String();
}

// The cast is to a reference, so a processor of another type raises std::bad_cast and there is no
// null result to check.
PluginProcessor& processorOf (HostLayer& host) { return dynamic_cast<PluginProcessor&> (host.getProcessor()); }

// Looks a parameter up by identifier for the table-driven tests. A misspelt or removed identifier
// throws, which GoogleTest reports as a failure of the running test, so callers can use the
// reference without a null check. The ASSERT macros can't do this job here, because they need a
// function returning void.
juce::RangedAudioParameter& parameter (HostLayer& host, const juce::String& id)
{
    auto* p = processorOf (host).apvts.getParameter (id);
    if (p == nullptr)
        throw std::runtime_error (("no parameter " + id).toStdString());
    return *p;
}
} // namespace

TEST (ParameterLayout, IdentifiersAndNamesInLayoutOrder)
{
    // This wrapper type has the full set of 36, including the last entry, "AAX".
    HostLayer host (juce::AudioProcessor::wrapperType_AAX);
    const auto& parameters = host.getProcessor().getParameters();
    // Must be fatal: the loop runs to parameters.size() but indexes the two 36-entry tables, so a
    // longer list would read past their ends.
    ASSERT_EQ (parameters.size(), 36);
    for (int i = 0; i < parameters.size(); ++i)
    {
        EXPECT_EQ (idOf (parameters[i]), juce::String (layoutOrder[i])) << "index " << i;
        // The 100 is the maximum length of the returned name, well above the longest table entry,
        // so nothing is cut off.
        EXPECT_EQ (parameters[i]->getName (100), juce::String (layoutNames[i])) << "index " << i;
    }
    // The processor keeps its own list of identifiers, and it has to follow the same order as the
    // registered parameters.
    EXPECT_EQ (processorOf (host).parameterIds, juce::StringArray (layoutOrder, 36));
}

// Four wrapper types have 36 parameters and the other four have 35. Only the totals are compared
// here, not which parameter is absent.
TEST (ParameterLayout, CountPerWrapperType)
{
    const struct
    {
        WrapperType type;
        int count;
    } cases[] = {
        { juce::AudioProcessor::wrapperType_AAX, 36 },        { juce::AudioProcessor::wrapperType_VST3, 36 },
        { juce::AudioProcessor::wrapperType_AudioUnit, 36 },  { juce::AudioProcessor::wrapperType_AudioUnitv3, 36 },
        { juce::AudioProcessor::wrapperType_LV2, 35 },        { juce::AudioProcessor::wrapperType_Standalone, 35 },
        { juce::AudioProcessor::wrapperType_Undefined, 35 },  { juce::AudioProcessor::wrapperType_VST, 35 },
    };
    for (const auto& c : cases)
    {
        // The wrapper type is a constructor argument of the host, so each case needs a new host
        // and processor.
        HostLayer host (c.type);
        EXPECT_EQ (host.getProcessor().getParameters().size(), c.count)
            << juce::AudioProcessor::getWrapperTypeDescription (c.type);
        EXPECT_EQ (processorOf (host).parameterIds.size(), c.count);
    }
}

TEST (ParameterLayout, GainReductionIsANonAutomatableMeter)
{
    HostLayer host (juce::AudioProcessor::wrapperType_VST3);
    for (auto* p : host.getProcessor().getParameters())
    {
        // This branch runs only if the identifier is found. ValueTexts looks up the same one under
        // the same wrapper type and throws if it is missing.
        if (idOf (p) == "AAX")
        {
            EXPECT_EQ (p->getCategory(), juce::AudioProcessorParameter::compressorLimiterGainReductionMeter);
            EXPECT_FALSE (p->isAutomatable());
        }
        else
        {
            EXPECT_EQ (p->getCategory(), juce::AudioProcessorParameter::genericParameter) << idOf (p);
            EXPECT_TRUE (p->isAutomatable()) << idOf (p);
            EXPECT_FALSE (p->isMetaParameter());
            // Units are not given as labels; where there is one, it is part of the value text, as
            // in "999.9 Hz" in ValueTexts.
            EXPECT_TRUE (p->getLabel().isEmpty());
        }
    }
}

TEST (ParameterLayout, RangesAndDefaults)
{
    // Limits, interval and default are in real units, not normalised. This table has 18
    // identifiers and the switch table below has 17; the remaining one of the 36, the hiss dim
    // switch, has a default that depends on process-wide state and gets its own test.
    const struct
    {
        const char* id;
        float minimum, maximum, interval, skew;
        bool symmetric;
        float defaultValue;
    } cases[] = {
        { "bv_k307_widener_sldr", 0, 2, 1, 1, false, 2 },
        { "bv_k307_decirate_sldr", 0, 2, 1, 1, false, 0 },
        { "bv_k307_decifb_sldr", 0, 100, 0.1f, 1, false, 0 },
        { "bv_k307_decioffset_sldr", 0, 10, 0.01f, 1, false, 0 },
        { "bv_k307_deciblend_sldr", 0, 100, 0.1f, 1, false, 50 },
        { "bv_k307_decilp_sldr", 500, 21000, 0.1f, 1, false, 21000 },
        { "bv_k307_decihp_sldr", 1, 2000, 0.1f, 1, false, 1 },
        { "bv_k307_input_sldr", -18, 18, 0.01f, 0.8f, true, 0 },
        { "bv_k307_output_sldr", -18, 18, 0.01f, 0.8f, true, 0 },
        { "bv_k307_hiss_sldr", 0, 100, 1, 2, false, 0 },
        { "bv_k307_lsgain_sldr", -10, 10, 0.01f, 1, false, 0 },
        { "bv_k307_hsgain_sldr", -10, 10, 0.01f, 1, false, 0 },
        { "bv_k307_lofirange_sldr", -10, 10, 0.1f, 1, false, 0 },
        { "bv_k307_lowbias_sldr", -10, 10, 0.1f, 1, false, 0 },
        { "bv_k307_highbias_sldr", -10, 10, 0.1f, 1, false, 0 },
        { "bv_k307_wowperc_sldr", 0, 100, 0.1f, 1, false, 10 },
        { "bv_k307_flutterperc_sldr", 0, 100, 0.1f, 1, false, 10 },
        { "AAX", 0, 1, 0.001f, 1, false, 0 },
    };
    HostLayer host (juce::AudioProcessor::wrapperType_AAX);
    for (const auto& c : cases)
    {
        // The cast also checks the parameter's type, and the assertion after it has to be fatal
        // because the pointer is dereferenced next.
        auto* p = dynamic_cast<juce::AudioParameterFloat*> (&parameter (host, c.id));
        ASSERT_NE (p, nullptr) << c.id;
        const auto& range = p->getNormalisableRange();
        EXPECT_FLOAT_EQ (range.start, c.minimum) << c.id;
        EXPECT_FLOAT_EQ (range.end, c.maximum) << c.id;
        EXPECT_FLOAT_EQ (range.interval, c.interval) << c.id;
        EXPECT_FLOAT_EQ (range.skew, c.skew) << c.id;
        EXPECT_EQ (range.symmetricSkew, c.symmetric) << c.id;
        // getDefaultValue() returns a normalised number, so it is converted first: a default of 0
        // in the range -18 to 18 is stored as 0.5. The cast to the base class is needed because
        // AudioParameterFloat declares its override private.
        EXPECT_FLOAT_EQ (range.convertFrom0to1 (static_cast<juce::AudioProcessorParameter*> (p)->getDefaultValue()), c.defaultValue) << c.id;
    }

    // The suffix of an identifier does not tell its type: several ending in _sldr, such as the
    // tape speed and modulation mode, are two-state switches and belong in this table.
    const struct
    {
        const char* id;
        bool on;
    } bools[] = {
        { "bv_k307_infodump_btn", false }, { "bv_k307_bypass_btn", false },     { "bv_k307_pol_btn", false },
        { "bv_k307_widenerstage_sldr", false }, { "bv_k307_deciactv_btn", false }, { "bv_k307_shelfPos_btn", false },
        { "bv_k307_lsactv_btn", true },    { "bv_k307_hsactv_btn", true },      { "bv_k307_tapeips_sldr", false },
        { "bv_k307_tapemodel_sldr", false }, { "bv_k307_tapemode_sldr", false }, { "bv_k307_lofi_btn", false },
        { "bv_k307_lowbiasactv_btn", true }, { "bv_k307_highbiasactv_btn", true }, { "bv_k307_wfactv_btn", true },
        { "bv_k307_modmode_sldr", true },  { "bv_k307_flange_btn", false },
    };
    for (const auto& b : bools)
    {
        auto* p = dynamic_cast<SwitchParameter*> (&parameter (host, b.id));
        ASSERT_NE (p, nullptr) << b.id;
        EXPECT_EQ (static_cast<juce::AudioProcessorParameter*> (p)->getDefaultValue() > 0.5f, b.on) << b.id;
    }
}

// Without symmetry the value is start + (end - start) * n^(1/skew): hiss at 0.5 with skew 2 gives
// 100 * 0.7071 = 70.71. With symmetry the curve applies to the distance from the centre: input at
// 0.75 is 0.5 of the way from centre to maximum, and 18 * 0.5^1.25 is about 7.568. With skew 1 the
// mapping is linear: 500 + 0.5 * 20500 = 10750.
TEST (ParameterLayout, SkewSpotChecks)
{
    HostLayer host (juce::AudioProcessor::wrapperType_VST3);
    const struct
    {
        const char* id;
        float normalised, value;
    } cases[] = {
        { "bv_k307_input_sldr", 0.5f, 0.0f },   // symmetric skew: centre is 0 dB
        { "bv_k307_input_sldr", 1.0f, 18.0f },
        { "bv_k307_input_sldr", 0.75f, 18.0f * std::pow (0.5f, 1.0f / 0.8f) },
        { "bv_k307_hiss_sldr", 0.5f, 100.0f * std::pow (0.5f, 1.0f / 2.0f) },
        { "bv_k307_decilp_sldr", 0.5f, 10750.0f },
    };
    for (const auto& c : cases)
    {
        const auto& range = parameter (host, c.id).getNormalisableRange();
        // Converts through the range and not the parameter, whose own conversion also snaps to the
        // interval. Snapping would turn 70.71 into 71 for hiss, far outside the tolerance.
        EXPECT_NEAR (range.convertFrom0to1 (c.normalised), c.value, 1e-3f) << c.id;
    }
}

// Pins the exact display strings, including where the format changes: 999.9 is shown in Hz and
// 1000 in kHz, and hiss reads "OFF" at 0 but "1%" at 1. The info dump switch has an empty text in
// both states.
TEST (ParameterLayout, ValueTexts)
{
    HostLayer host (juce::AudioProcessor::wrapperType_VST3);
    const struct
    {
        const char* id;
        float value;
        const char* text;
    } cases[] = {
        { "bv_k307_infodump_btn", 1, "" },           { "bv_k307_infodump_btn", 0, "" },
        { "bv_k307_bypass_btn", 1, "ON" },           { "bv_k307_bypass_btn", 0, "OFF" },
        { "bv_k307_tapeips_sldr", 1, "30" },         { "bv_k307_tapeips_sldr", 0, "15" },
        { "bv_k307_tapemodel_sldr", 1, "900" },      { "bv_k307_tapemodel_sldr", 0, "456" },
        { "bv_k307_tapemode_sldr", 1, "ON" },        { "bv_k307_tapemode_sldr", 0, "THRU" },
        { "bv_k307_modmode_sldr", 1, "Slow" },       { "bv_k307_modmode_sldr", 0, "Fast" },
        { "bv_k307_widener_sldr", 2, "2" },          { "bv_k307_widener_sldr", 0, "0" },
        { "bv_k307_decirate_sldr", 0, "7.5 Ips" },   { "bv_k307_decirate_sldr", 1, "15 Ips" },
        { "bv_k307_decirate_sldr", 2, "30 Ips" },    { "bv_k307_decifb_sldr", 50, "50.0" },
        { "bv_k307_decioffset_sldr", 2.5f, "2.50" }, { "bv_k307_deciblend_sldr", 12.3f, "12.3" },
        { "bv_k307_decilp_sldr", 999.9f, "999.9 Hz" }, { "bv_k307_decilp_sldr", 1000, "1.0 kHz" },
        { "bv_k307_decilp_sldr", 21000, "21.0 kHz" }, { "bv_k307_decihp_sldr", 1, "1.0 Hz" },
        { "bv_k307_input_sldr", 1.23456f, "1.23" },  { "bv_k307_input_sldr", -1.23456f, "-1.23" },
        { "bv_k307_output_sldr", 18, "18.00" },      { "bv_k307_lsgain_sldr", -10, "-10.00" },
        { "bv_k307_hiss_sldr", 0, "OFF" },
        { "bv_k307_hiss_sldr", 1, "1%" },            { "bv_k307_hiss_sldr", 50, "50%" },
        { "bv_k307_wowperc_sldr", 10, "10.0" },      { "AAX", 0.5f, "0.5" },
    };
    for (const auto& c : cases)
    {
        auto& p = parameter (host, c.id);
        // getText() expects a normalised value. The conversion snaps to the interval first, so
        // 1.23456 becomes 1.23 before it is formatted.
        EXPECT_EQ (p.getText (p.convertTo0to1 (c.value), 100), juce::String (c.text)) << c.id << " " << c.value;
    }
}

// Typed text is read as a number, then limited and snapped: "40" on the input gain gives 18, and
// "12.34" with an interval of 0.1 gives 12.3. Text without a leading number counts as 0, so a
// switch reads "ON" as off, while "  2" is limited to 1. A k multiplies by 1000 only directly
// behind the digits, in either case.
TEST (ParameterLayout, TextToValue)
{
    HostLayer host (juce::AudioProcessor::wrapperType_VST3);
    const struct
    {
        const char* id;
        const char* text;
        float value;
    } cases[] = {
        { "bv_k307_decilp_sldr", "12k", 12000 },     { "bv_k307_decilp_sldr", "2.5K", 2500 },
        { "bv_k307_decilp_sldr", "12 kHz", 500 },    // 12 Hz, limited to the minimum
        { "bv_k307_decihp_sldr", "2k", 2000 },       { "bv_k307_decihp_sldr", "150", 150 },
        { "bv_k307_input_sldr", "3.5", 3.5f },       { "bv_k307_input_sldr", "40", 18 },
        { "bv_k307_input_sldr", "abc", 0 },          { "bv_k307_hiss_sldr", "50%", 50 },
        { "bv_k307_bypass_btn", "1", 1 },            { "bv_k307_bypass_btn", "ON", 0 },
        { "bv_k307_bypass_btn", "0", 0 },            { "bv_k307_bypass_btn", "  2", 1 },
        { "bv_k307_tapemode_sldr", "ON", 0 },        { "bv_k307_decifb_sldr", "12.34", 12.3f },
    };
    for (const auto& c : cases)
    {
        auto& p = parameter (host, c.id);
        // getValueForText() returns a normalised value, which is converted back so the table can
        // stay in real units.
        const auto value = p.convertFrom0to1 (p.getValueForText (c.text));
        EXPECT_NEAR (value, c.value, 1e-3f) << c.id << " '" << c.text << "'";
    }
}

TEST (ParameterLayout, ShelfPositionIdentifierIsCaseSensitive)
{
    HostLayer host (juce::AudioProcessor::wrapperType_VST3);
    auto& apvts = processorOf (host).apvts;
    EXPECT_NE (apvts.getParameter ("bv_k307_shelfPos_btn"), nullptr);
    // The lookup matches identifiers exactly, so the lower-case spelling finds nothing and returns
    // null.
    EXPECT_EQ (apvts.getParameter ("bv_k307_shelfpos_btn"), nullptr);
}

TEST (ParameterLayout, HissDimDefaultFollowsTheProcessWideValue)
{
    // Set before the host is built, since the test expects a new processor to take its default
    // from this value. Each value gets a host of its own, and the inner scope ends the first one
    // before the value changes.
    ProcessWideValues::hissDim = 1.0f;
    {
        HostLayer host (juce::AudioProcessor::wrapperType_VST3);
        EXPECT_GT (parameter (host, "bv_k307_hissdim_sldr").getDefaultValue(), 0.5f);
    }
    ProcessWideValues::hissDim = 0.0f;
    HostLayer host (juce::AudioProcessor::wrapperType_VST3);
    EXPECT_LT (parameter (host, "bv_k307_hissdim_sldr").getDefaultValue(), 0.5f);
}

TEST (ParameterLayout, OnOffParametersKeepTheHostsValueAndAreOnFromOneHalf)
{
    HostLayer host (juce::AudioProcessor::wrapperType_VST3);
    auto& p = dynamic_cast<PluginProcessor&> (host.getProcessor());
    // Guards the loop below: if a switch dropped out of the list, the loop would just run fewer
    // times and still pass. The 18 are the 17 in the table of RangesAndDefaults plus hiss dim.
    ASSERT_EQ (p.switchParameters.size(), 18);

    for (auto* parameter : p.switchParameters)
    {
        const auto id = parameter->getParameterID();
        // Adds the identifier to every failure message in this pass, as the messages below print
        // only values.
        SCOPED_TRACE (id.toStdString());
        const float previousDimming = p.audioDimmingTransition.load();
        p.audioDimmingTransition = 0.0f; // a tape switch latches at once

        // The parameter keeps the value; the parameter tree, the handler and the texts see the switch.
        for (const auto& [set, kept, on] : { std::tuple { 0.15f, 0.15f, false }, std::tuple { 0.70f, 0.70f, true },
                                             std::tuple { 0.4999999f, 0.4999999f, false },
                                             std::tuple { 0.5f, 0.5f, true }, std::tuple { 1.0f, 1.0f, true },
                                             std::tuple { 0.0f, 0.0f, false }, std::tuple { 1.5f, 1.0f, true },
                                             std::tuple { -0.5f, 0.0f, false },
                                             std::tuple { std::nanf (""), 0.0f, false } })
        {
            // Input outside 0 to 1 is limited before it is kept, so 1.5 becomes 1 and -0.5 becomes
            // 0, and NaN becomes 0 and off. The switch turns on at exactly 0.5; 0.4999999 is still
            // off.
            parameter->setValueNotifyingHost (set);
            // Compared exactly, not within a tolerance: the host must read back the very value it
            // wrote, so 0.70 may not turn into 1.
            EXPECT_EQ (parameter->getValue(), kept) << set;
            EXPECT_EQ (parameter->get(), on) << set;
            // The tree's raw value is the switch position and not the kept value: after 0.70 it
            // holds 1, and after 0.15 it holds 0.
            EXPECT_EQ (p.getValueTreeState().getRawParameterValue (id)->load(), on ? 1.0f : 0.0f) << set;
            EXPECT_EQ (parameter->getCurrentValueAsText(), parameter->getText (on ? 1.0f : 0.0f, 100)) << set;
        }

        // Save, change, restore: the value read before the save comes back exactly, also where the value set
        // in between stands for the same switch.
        for (const auto& [saved, between] : { std::pair { 0.397f, 0.9f }, std::pair { 0.397f, 0.1f },
                                              std::pair { 0.603f, 0.1f }, std::pair { 0.603f, 1.0f },
                                              std::pair { 1.0f, 0.9f }, std::pair { 0.0f, 0.3f } })
        {
            parameter->setValueNotifyingHost (saved);
            const auto chunk = host.saveChunk();
            // With 0.397 saved and 0.1 set in between, both are off and the raw value is 0 each
            // time. A restore that skipped parameters whose switch position already matches would
            // leave 0.1 here.
            parameter->setValueNotifyingHost (between);
            host.restoreChunk (chunk);
            EXPECT_EQ (parameter->getValue(), saved) << saved << " then " << between;
            // Saving again must give an identical chunk, so a save and restore cycle changes
            // nothing in the stored state.
            EXPECT_EQ (host.saveChunk(), chunk) << saved << " then " << between;
        }

        // Puts this switch back to its default and then restores the dimming value, so the next
        // pass does not inherit either from this one.
        parameter->setValueNotifyingHost (parameter->getDefaultValue());
        p.audioDimmingTransition = previousDimming;
    }
    // The value belongs to the process, not to this host, and decides the default of hiss dim in
    // processors built later, so it is left at 0 for the tests that follow.
    ProcessWideValues::hissDim = 0.0f;
}
