/*
 * Checks the lookup that turns a formula, a tape speed and a level into the values to send. The
 * formula and speed choose one of four groups, each with four thresholds and four anchor tables of
 * 81 values. selectZone places the level between the thresholds and returns two anchors with a
 * blend position t, and valueToSend then decides for each index whether a value is sent and which.
 * The last test covers the separate mapping from a table index to a band and its parameter.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "processor/TapeModelLookup.h"

namespace
{
// The index that groupIndex (1, 0) returns, as the first test below confirms.
constexpr int group900at15 = 0;

// Four levels in falling order, T0 to T3, which bound the blend zones.
const auto& thresholds900at15 = tapeModelThresholds[group900at15];
} // namespace

TEST (TapeModelLookup, GroupOfFormulaAndSpeed)
{
    // The four results follow 2 * (1 - first) + second, so the first argument counts downwards:
    // (0, 1) gives 2 * 1 + 1 = 3.
    EXPECT_EQ (TapeModelLookup::groupIndex (1, 0), 0); // "900" / "15"
    EXPECT_EQ (TapeModelLookup::groupIndex (1, 1), 1); // "900" / "30"
    EXPECT_EQ (TapeModelLookup::groupIndex (0, 0), 2); // "456" / "15"
    EXPECT_EQ (TapeModelLookup::groupIndex (0, 1), 3); // "456" / "30"

    // the "900" / "30" group is the one whose loudest anchor sets parallel saturation mode 4
    EXPECT_EQ (TapeModelLookup::anchorTable (TapeModelLookup::groupIndex (1, 1), 3)[69], 4.0f);
    EXPECT_EQ (TapeModelLookup::anchorTable (TapeModelLookup::groupIndex (1, 0), 3)[69], 3.0f);
    // ... and "456" / "30" the one with T3 = -40.2 dB
    EXPECT_EQ (tapeModelThresholds[(size_t) TapeModelLookup::groupIndex (0, 1)][3], -40.2f);
}

TEST (TapeModelLookup, AnchorTablesAndClamping)
{
    // Compares addresses, not contents: the lookup must return the shared table itself, found at 4
    // * group + anchor.
    for (int g = 0; g < 4; ++g)
        for (int a = 0; a < 4; ++a)
            EXPECT_EQ (&TapeModelLookup::anchorTable (g, a), &tapeModelTables[(size_t) (4 * g + a)]);

    // Group 9 is limited to 3 and anchor -3 to 0, which is table 4 * 3 + 0 = 12. In the next line
    // the limits give group 0 and anchor 3, so table 3.
    EXPECT_EQ (&TapeModelLookup::anchorTable (9, -3), &tapeModelTables[12]);
    EXPECT_EQ (&TapeModelLookup::anchorTable (-1, 7), &tapeModelTables[3]);
}

TEST (TapeModelLookup, ZonesOfTheLevel)
{
    const float t0 = thresholds900at15[0], t1 = thresholds900at15[1], t2 = thresholds900at15[2],
                t3 = thresholds900at15[3];
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();

    struct Case
    {
        float level;
        int upper, lower;
        bool blend;
        float t;
    };

    // A threshold belongs to the zone above it: T0 itself is already the plain anchor 3, and the
    // next float below starts the blend of 3 and 2. Inside a zone, t is the distance from the
    // lower threshold divided by the width, so it is 0 at the bottom and stays below 1.
    // Comparisons with NaN are false, and the table expects it in the lowest zone.
    const Case cases[] {
        { inf, 3, 3, false, 0.0f },
        { -100.0f / 27.0f, 3, 3, false, 0.0f }, // first silent block after prepare at 512 samples
        { t0, 3, 3, false, 0.0f },
        { std::nextafter (t0, -inf), 3, 2, true, (std::nextafter (t0, -inf) - t1) / (t0 - t1) },
        { -16.9f, 3, 2, true, (-16.9f - t1) / (t0 - t1) },
        { t1, 3, 2, true, 0.0f },
        { std::nextafter (t1, -inf), 2, 1, true, (std::nextafter (t1, -inf) - t2) / (t1 - t2) },
        { t2, 2, 1, true, 0.0f },
        { -30.0f, 1, 0, true, (-30.0f - t3) / (t2 - t3) },
        { t3, 1, 0, true, 0.0f },
        { std::nextafter (t3, -inf), 0, 0, false, 0.0f },
        { -100.0f, 0, 0, false, 0.0f },
        { -inf, 0, 0, false, 0.0f },
        { nan, 0, 0, false, 0.0f },
    };

    for (const auto& c : cases)
    {
        const auto zone = TapeModelLookup::selectZone (group900at15, c.level);
        EXPECT_EQ (zone.group, group900at15);
        EXPECT_EQ (zone.upperAnchor, c.upper) << c.level;
        EXPECT_EQ (zone.lowerAnchor, c.lower) << c.level;
        EXPECT_EQ (zone.blend, c.blend) << c.level;
        // Exact equality works because the expected t comes from the same float formula.
        EXPECT_EQ (zone.t, c.t) << c.level;
        EXPECT_GE (zone.t, 0.0f);
        EXPECT_LT (zone.t, 1.0f);
    }

    // each group uses its own thresholds: -13.5 dB is above T0 of "900" / "30" (-13.9 dB) but below T0 of
    // "456" / "15" (-12.9 dB)
    EXPECT_FALSE (TapeModelLookup::selectZone (1, -13.5f).blend);
    EXPECT_EQ (TapeModelLookup::selectZone (1, -13.5f).upperAnchor, 3);
    EXPECT_TRUE (TapeModelLookup::selectZone (2, -13.5f).blend);
    EXPECT_EQ (TapeModelLookup::selectZone (2, -13.5f).upperAnchor, 3);
    // -45 dB is in the lowest blend zone of "900" / "15" but below T3 of "456" / "30" (-40.2 dB)
    EXPECT_TRUE (TapeModelLookup::selectZone (0, -45.0f).blend);
    EXPECT_FALSE (TapeModelLookup::selectZone (3, -45.0f).blend);
    EXPECT_EQ (TapeModelLookup::selectZone (3, -45.0f).lowerAnchor, 0);
}

TEST (TapeModelLookup, OuterZonesSendEveryIndexOfTheAnchor)
{
    for (int g = 0; g < 4; ++g)
    {
        for (const float level : { 0.0f, -120.0f })
        {
            const auto zone = TapeModelLookup::selectZone (g, level);
            // The -50 only tells the two levels of the loop apart and is not a threshold: 0 dB
            // expects anchor 3 and -120 dB anchor 0.
            const auto& anchor = tapeModelTables[(size_t) (4 * g + (level > -50.0f ? 3 : 0))];

            for (int i = 0; i < 81; ++i)
            {
                // A marker that shows whether the call wrote to the value.
                float value = -12345.0f;
                ASSERT_TRUE (TapeModelLookup::valueToSend (zone, i, value)) << g << " " << i;
                EXPECT_EQ (value, anchor[i]) << g << " " << i;
            }
        }
    }
}

TEST (TapeModelLookup, BlendSendsOnlyWhereTheAnchorsDiffer)
{
    const float t0 = thresholds900at15[0], t1 = thresholds900at15[1];

    // at T1 the blend sends the anchor-2 values where anchors 3 and 2 differ, nothing else
    {
        // At T1 the blend position is 0, so the result is exactly the lower anchor.
        const auto zone = TapeModelLookup::selectZone (group900at15, t1);
        const auto& a2 = tapeModelTables[2];
        const auto& a3 = tapeModelTables[3];
        int sent = 0;

        for (int i = 0; i < 81; ++i)
        {
            float value = -12345.0f;
            const bool send = TapeModelLookup::valueToSend (zone, i, value);
            EXPECT_EQ (send, a2[i] != a3[i]) << i;

            if (send)
            {
                EXPECT_EQ (value, a2[i]) << i;
                ++sent;
            }
            else
            {
                // The marker is still there: when nothing is sent, the caller's variable must stay
                // untouched.
                EXPECT_EQ (value, -12345.0f) << i;
            }
        }

        // Makes sure that both branches above really ran. Tables that were all equal or all
        // different would leave one untested.
        EXPECT_GT (sent, 0);
        EXPECT_LT (sent, 81);
    }

    // the limiter ceiling moves from -2.8 dB at T1 towards 0 dB near T0, monotonically; the band 1 frequency
    // (26.49 Hz in both anchors) and the modulation depth base (10 in both) are never sent
    float previous = -3.0f;

    // previous starts at -3, below the first ceiling of -2.8, so the first pass holds. Each result
    // is -2.8 + 2.8 * t, for example -1.4 halfway through the zone.
    for (float level = t1; level < t0; level += 0.05f)
    {
        const auto zone = TapeModelLookup::selectZone (group900at15, level);
        float ceiling = 0.0f, unused = 0.0f;

        ASSERT_TRUE (TapeModelLookup::valueToSend (zone, 75, ceiling));
        EXPECT_GE (ceiling, previous);
        EXPECT_LE (ceiling, 0.0f);
        EXPECT_FLOAT_EQ (ceiling, -2.8f + 2.8f * zone.t);
        previous = ceiling;

        EXPECT_FALSE (TapeModelLookup::valueToSend (zone, 1, unused));
        EXPECT_FALSE (TapeModelLookup::valueToSend (zone, 65, unused));
    }

    float nearTop = 0.0f;
    // One float below T0, t is just under 1. The ceiling is almost 0 but still negative, so there
    // is no audible step to the plain anchor 3 above.
    ASSERT_TRUE (TapeModelLookup::valueToSend (TapeModelLookup::selectZone (group900at15, std::nextafter (t0, -100.0f)),
                                               75, nearTop));
    EXPECT_NEAR (nearTop, 0.0f, 1.0e-5f);
    EXPECT_LT (nearTop, 0.0f);
}

TEST (TapeModelLookup, IndicesOutsideTheTablesAreNotSent)
{
    for (const bool loud : { true, false })
    {
        // 0 dB gives a zone without a blend and -16.9 dB one with a blend, so the range check is
        // tested on both paths.
        const auto zone = TapeModelLookup::selectZone (group900at15, loud ? 0.0f : -16.9f);

        for (const int index : { -1, 81, 1000, std::numeric_limits<int>::min() })
        {
            float value = 7.0f;
            EXPECT_FALSE (TapeModelLookup::valueToSend (zone, index, value)) << index;
            EXPECT_EQ (value, 7.0f);
        }
    }
}

TEST (TapeModelLookup, BandIndexMap)
{
    struct Case
    {
        int index, band, parameter;
    };

    // An index below 65 is 13 * band + setting, so 34 is band 2, setting 8. Settings 6 and 7 swap
    // places, as do 8 and 9, which makes that parameter 9. From 65 on, and below 0, there is no
    // band and both results are -1.
    const Case cases[] {
        { 0, 0, 0 },   { 1, 0, 1 },   { 5, 0, 5 },   { 6, 0, 7 },   { 7, 0, 6 },   { 8, 0, 9 },
        { 9, 0, 8 },   { 10, 0, 10 }, { 12, 0, 12 }, { 13, 1, 0 },  { 19, 1, 7 },  { 20, 1, 6 },
        { 34, 2, 9 },  { 35, 2, 8 },  { 52, 4, 0 },  { 64, 4, 12 }, { 65, -1, -1 }, { 80, -1, -1 },
        { -1, -1, -1 }, { 81, -1, -1 },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (TapeModelLookup::bandOfIndex (c.index), c.band) << c.index;
        EXPECT_EQ (TapeModelLookup::bandParameterOfIndex (c.index), c.parameter) << c.index;
    }

    // every band setting reaches a distinct band parameter
    for (int band = 0; band < 5; ++band)
    {
        // Sets one bit per parameter. A parameter reached twice would leave another bit clear, so
        // only 13 different ones give 8191.
        int seen = 0;

        for (int s = 0; s < 13; ++s)
            seen |= 1 << TapeModelLookup::bandParameterOfIndex (13 * band + s);

        EXPECT_EQ (seen, (1 << 13) - 1) << band;
    }
}
