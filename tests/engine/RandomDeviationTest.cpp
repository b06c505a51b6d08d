#include <gtest/gtest.h>

#include "engine/RandomDeviation.h"

#include <cmath>
#include <thread>
#include <vector>

TEST (RandomDeviation, RangeAndResolution)
{
    seedRandomDeviation (99);
    EXPECT_EQ (randomDeviation (0.0), 0.0);

    for (int i = 0; i < 10000; ++i)
    {
        const double d = randomDeviation (10.0);
        ASSERT_GE (d, 0.0);
        ASSERT_LT (d, 0.1);
        // steps of 0.0001 of the fraction
        const double steps = d / 0.1 * 10000.0;
        ASSERT_NEAR (steps, std::round (steps), 1e-6);
    }
}

TEST (RandomDeviation, SeededSequencesRepeatPerThread)
{
    auto draw = []
    {
        std::vector<double> v;
        for (int i = 0; i < 8; ++i)
            v.push_back (randomDeviation (100.0));
        return v;
    };

    seedRandomDeviation (5);
    const auto first = draw();
    seedRandomDeviation (5);
    EXPECT_EQ (draw(), first);

    // another thread has its own generator: seeding it there gives the same sequence and leaves ours alone
    seedRandomDeviation (5);
    std::vector<double> fromThread;
    std::thread t ([&]
    {
        seedRandomDeviation (5);
        fromThread = draw();
    });
    t.join();
    EXPECT_EQ (fromThread, first);
    EXPECT_EQ (draw(), first);
}
