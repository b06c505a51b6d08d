#include "engine/FixedOrderIirPairRing.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

namespace
{
template <size_t NB, size_t NA>
void checkAgainstTwoFilters (unsigned int seed)
{
    // Coefficients of a stable filter (small feedback terms) differing between the lanes.
    std::mt19937 random (seed);
    std::uniform_real_distribution<double> coefficient (-0.4, 0.4);
    std::normal_distribution<double> signal (0.0, 1.0);
    const auto set = [&]
    {
        std::vector<double> b (NB), a (NA);
        for (auto& v : b)
            v = coefficient (random);
        a[0] = 1.0 + coefficient (random); // divided out, as Iir does
        for (size_t i = 1; i < NA; ++i)
            a[i] = coefficient (random) / static_cast<double> (NA);
        return std::make_pair (b, a);
    };
    stk::FixedOrderIir<NB, NA> left, right, leftAlone, rightAlone;
    const auto l = set(), r = set();
    for (auto* f : { &left, &leftAlone })
        f->setCoefficients (l.first, l.second);
    for (auto* f : { &right, &rightAlone })
        f->setCoefficients (r.first, r.second);

    // Blocks of every kind of length (0 and 1 included), each a load, ticks and a store, as a pass runs them;
    // one lane starts again from silence in the middle of a block.
    const int lengths[] { 0, 1, 7, 64, 3, 1, 0, 9, 200, 5 };
    int at = 0;
    for (const int length : lengths)
    {
        stk::FixedOrderIirPairRing<NB, NA> ring;
        ring.load (left, right);
        int position = ring.startPosition;
        for (int i = 0; i < length; ++i, ++at)
        {
            if (at == 150)
            {
                ring.clearLane (1);
                rightAlone.clear();
            }
            position = ring.nextPosition (position);
            const double x = signal (random), y = signal (random);
            const DoublePair out = ring.tick (DoublePair (x, y), position);
            const double expectedLeft = leftAlone.tick (x), expectedRight = rightAlone.tick (y);
            const double gotLeft = out.first(), gotRight = out.second();
            ASSERT_EQ (std::memcmp (&gotLeft, &expectedLeft, sizeof (double)), 0) << "left, sample " << at;
            ASSERT_EQ (std::memcmp (&gotRight, &expectedRight, sizeof (double)), 0) << "right, sample " << at;
        }
        ring.store (left, right, position);
        // The filters hand on exactly what their own ticks left them.
        ASSERT_EQ (left.lastOut(), leftAlone.lastOut()) << "after sample " << at;
        ASSERT_EQ (right.lastOut(), rightAlone.lastOut()) << "after sample " << at;
    }
    EXPECT_GT (at, 150);

    // Filtered on their own from here, the handed-back filters go on as the others do.
    for (int i = 0; i < 16; ++i)
    {
        const double x = signal (random);
        ASSERT_EQ (left.tick (x), leftAlone.tick (x)) << i;
        ASSERT_EQ (right.tick (-x), rightAlone.tick (-x)) << i;
    }
}
} // namespace

// Every order a ring holds gives, lane by lane and bit for bit, what the lane's own filter gives.
TEST (FixedOrderIirPairRing, GivesEachLaneItsOwnFiltersOutput)
{
    checkAgainstTwoFilters<8, 8> (1);
    checkAgainstTwoFilters<6, 6> (2);
    checkAgainstTwoFilters<3, 3> (3);
    checkAgainstTwoFilters<2, 2> (4);
    checkAgainstTwoFilters<8, 2> (5);
    checkAgainstTwoFilters<2, 8> (6);
}
