/*
 * Works out which calibration values belong to a tape setting and programme level, and where each
 * one goes. The group from groupIndex goes to selectZone, whose Zone then drives valueToSend for
 * one index at a time. That reads its anchors through anchorTable, while bandOfIndex and
 * bandParameterOfIndex translate the same index into a destination.
 */
#include "processor/TapeModelLookup.h"

int TapeModelLookup::groupIndex (int formulaSw, int ipsSw) noexcept
{
    const int formulaGroup = formulaSw != 0 ? 0 : 2; // "900" groups first, then "456"
    const int speedOffset = ipsSw != 0 ? 1 : 0;     // "15" before "30" within a formula
    return formulaGroup + speedOffset;
}

const juce::Array<float>& TapeModelLookup::anchorTable (int group, int anchor) noexcept
{
    group = juce::jlimit (0, tapeModelGroupCount - 1, group);
    anchor = juce::jlimit (0, tapeModelAnchorCount - 1, anchor);
    // The tables lie flat, group after group, so group 2, anchor 1 is entry 2 *
    // tapeModelAnchorCount + 1.
    return tapeModelTables[(size_t) (tapeModelAnchorCount * group + anchor)];
}

TapeModelLookup::Zone TapeModelLookup::selectZone (int group, float level) noexcept
{
    Zone zone;
    zone.group = juce::jlimit (0, tapeModelGroupCount - 1, group);

    const auto& thresholds = tapeModelThresholds[(size_t) zone.group];

    if (level >= thresholds[0])
    {
        zone.upperAnchor = zone.lowerAnchor = 3;
        return zone;
    }

    // anchor 3 - k belongs to threshold k; blend between thresholds k (upper) and k + 1 (lower)
    for (int k = 0; k < 3; ++k)
    {
        const float upper = thresholds[(size_t) k];
        const float lower = thresholds[(size_t) k + 1];

        if (level >= lower)
        {
            zone.upperAnchor = 3 - k;
            zone.lowerAnchor = 2 - k;
            // The test against upper has already failed, so lower <= level < upper and the divisor
            // is above zero. Thresholds -10 and -20 with level -15 give t = 0.5.
            zone.t = (level - lower) / (upper - lower);
            zone.blend = true;
            return zone;
        }
    }

    // NaN ends up here too, because each >= comparison with it is false.
    zone.upperAnchor = zone.lowerAnchor = 0;
    return zone;
}

bool TapeModelLookup::valueToSend (const Zone& zone, int index, float& value) noexcept
{
    if (index < 0 || index >= tapeModelTableSize)
        return false;

    const float upper = anchorTable (zone.group, zone.upperAnchor).getUnchecked (index);

    if (! zone.blend)
    {
        value = upper;
        return true;
    }

    const float lower = anchorTable (zone.group, zone.lowerAnchor).getUnchecked (index);

    if (upper == lower)
        return false;

    value = lower + (upper - lower) * zone.t;
    return true;
}

int TapeModelLookup::bandOfIndex (int index) noexcept
{
    if (index < 0 || index >= numBandIndices)
        return -1;

    return index / settingsPerBand;
}

int TapeModelLookup::bandParameterOfIndex (int index) noexcept
{
    if (index < 0 || index >= numBandIndices)
        return -1;

    // Index 19 is setting 6 of band 1 (19 = 13 + 6) and goes to parameter 7.
    switch (const int setting = index % settingsPerBand)
    {
        case 6:  return 7;
        case 7:  return 6;
        case 8:  return 9;
        case 9:  return 8;
        default: return setting;
    }
}
