#include <gtest/gtest.h>

#include "External/Enlighten/UpdateManager.h"

namespace
{
float SquaredDistanceItself(float squaredDistance)
{
    return squaredDistance;
}
} // namespace

TEST(LightFalloffTable, NewTableIsAllOnes)
{
    const Enlighten::LightFalloffTable table;
    for (float v : table.values)
        EXPECT_EQ(v, 1.0f);
}

TEST(LightFalloffTable, FillSamplesTheCurveAtTheSquaredDistances)
{
    // With the curve returning its argument, each entry shows the squared
    // distance it was sampled at.
    struct Row
    {
        int entry;
        float expected;
    };
    const Row rows[] = {
        {0, 0.0f},
        {1, 0.0f},
        {2, 0.68138516f * 0.68138516f},
        {3, 0.5345225f * 0.5345225f},
        {4, 0.44320264f * 0.44320264f},
        {5, 0.37796447f * 0.37796447f},
        {6, 0.32732683f * 0.32732683f},
        {7, 0.2857143f * 0.2857143f},
        {8, 0.0625f},
        {9, 0.2182179f * 0.2182179f},
        {10, 0.18898223f * 0.18898223f},
        {11, 0.1611646f * 0.1611646f},
        {12, 0.13363062f * 0.13363062f},
        {13, 0.10482848f * 0.10482848f},
        {14, 0.071428575f * 0.071428575f},
        {15, 1.0f},
    };
    Enlighten::LightFalloffTable table;
    Enlighten::FillLightFalloffTable(table, &SquaredDistanceItself);
    for (const Row& row : rows)
        EXPECT_FLOAT_EQ(table.values[row.entry], row.expected) << "entry " << row.entry;
}
