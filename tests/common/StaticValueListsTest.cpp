/*
 * Guards the constant lists against accidental edits. Sizes are checked first, then sampled
 * entries by position, and finally the order of the two gain lists.
 */
#include <gtest/gtest.h>

#include "common/StaticValueLists.h"

TEST (StaticValueLists, SizesAndKeyEntries)
{
    EXPECT_EQ (channelEngineDefaults.size(), 65);
    EXPECT_EQ (peakFrequencyList.size(), 24);
    EXPECT_EQ (boostQList.size(), 6);
    EXPECT_EQ (cutQList.size(), 6);
    EXPECT_EQ (boostGainList.size(), 13);
    EXPECT_EQ (cutGainList.size(), 13);

    struct Entry
    {
        int index;
        float value;
    };

    // A sample of positions, not the whole list; an entry inserted or dropped early on shifts the
    // later ones and shows up here.
    const Entry defaults[] { { 0, 80.0f },  { 8, 4.11f },   { 9, 0.004042f }, { 18, 18230.0f }, { 21, 1.90735e-06f },
                             { 32, 2.0f },  { 36, 3.2f },   { 40, 1.0f },     { 52, -6.9f },    { 54, -1.9f },
                             { 61, 97.0f }, { 62, 1.0f },   { 63, 0.0f },     { 64, 1.0f } };

    // EXPECT_FLOAT_EQ allows a relative error of a few units in the last place, so 1.90735e-06 is
    // checked as strictly as 18230.
    for (const auto& e : defaults)
        EXPECT_FLOAT_EQ (channelEngineDefaults[e.index], e.value) << e.index;

    EXPECT_FLOAT_EQ (peakFrequencyList.getFirst(), 11.2f);
    EXPECT_FLOAT_EQ (peakFrequencyList.getLast(), 554.5f);
    EXPECT_FLOAT_EQ (boostGainList.getLast(), 8.88714f);
    EXPECT_FLOAT_EQ (cutGainList.getLast(), -8.95881f);
    EXPECT_FLOAT_EQ (boostQList[5], 5.001f);
    EXPECT_FLOAT_EQ (cutQList[0], 0.84945f);

    // the gain lists grow monotonically away from 0 dB
    for (int i = 1; i < 13; ++i)
    {
        EXPECT_GT (boostGainList[i], boostGainList[i - 1]);
        EXPECT_LT (cutGainList[i], cutGainList[i - 1]);
    }
}
