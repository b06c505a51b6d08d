#pragma once

#include "processor/TapeModelTables.h"

/** Pure look-ups into the tape model's calibration tables: which group a tape formula and speed select, which
    anchors a programme level blends, the value each index gets, and where a band setting goes.

    Nothing here holds state; every function may be called from any thread, the audio thread included.
*/
class TapeModelLookup
{
public:
    static constexpr int numBands = 5;
    static constexpr int settingsPerBand = 13;
    static constexpr int numBandIndices = numBands * settingsPerBand; // indices 0-64; 65-80 are internal values

    /** The anchors a level selects within one group. Outside the blend zones upperAnchor == lowerAnchor and the
        table of that anchor applies in full; inside, the value runs from the lower anchor (t = 0, level at the
        lower threshold) towards the upper one (t just below 1 at the upper threshold). */
    struct Zone
    {
        int group = 0;
        int upperAnchor = 3;
        int lowerAnchor = 3;
        float t = 0.0f;
        bool blend = false;
    };

    /** Group of the latched Formula SW (1 = "900", 0 = "456") and IPS SW (1 = "30", 0 = "15") values; any value
        other than 0 counts as 1. */
    static int groupIndex (int formulaSw, int ipsSw) noexcept;

    /** Table of one anchor (0 = quietest .. 3 = loudest) of one group; out-of-range arguments are clamped. */
    static const juce::Array<float>& anchorTable (int group, int anchor) noexcept;

    /** Zone of an averaged programme level L (dB) in a group with thresholds T0 > T1 > T2 > T3:
        L >= T0 anchor 3 in full; T1 <= L < T0 blends anchors 3/2; T2 <= L < T1 anchors 2/1; T3 <= L < T2
        anchors 1/0, each with t = (L - lower threshold) / (upper threshold - lower threshold) in single precision;
        below T3 (and for a NaN level) anchor 0 in full. */
    static Zone selectZone (int group, float level) noexcept;

    /** The value index i (0-80) is sent in a zone. Returns false, leaving value untouched, when the index is not
        sent: in a blend zone whose two anchors agree at i, and for an index outside 0-80. A blended value is
        lower + (upper - lower) x t in single precision. */
    static bool valueToSend (const Zone& zone, int index, float& value) noexcept;

    /** Dynamic EQ band (0-4) of a table index 0-64, -1 for any other index. */
    static int bandOfIndex (int index) noexcept;

    /** Band parameter index a table index 0-64 goes to: its setting within the band, except that settings 6/7
        (release/attack) and 8/9 (knee/ratio) are stored in the opposite order to the band's own parameters.
        -1 for any other index. */
    static int bandParameterOfIndex (int index) noexcept;
};
