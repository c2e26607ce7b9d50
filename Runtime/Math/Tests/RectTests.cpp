/*
 * Checks a rectangle's memory layout, its derived edges, and its emptiness rule, which allows a
 * small tolerance for floats and compares against zero for integers.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "Runtime/Math/Rect.h"

// Four 4-byte fields without padding; the memcpy into raw[4] below depends on this size.
static_assert(sizeof(Rectf) == 16 && sizeof(RectInt) == 16);

TEST(MathRect, FieldsEdgesAndTypeNames)
{
    Rectf r(1.0f, 2.0f, 3.0f, 4.0f);
    float raw[4];
    std::memcpy(raw, &r, sizeof(raw));
    EXPECT_EQ(raw[0], 1.0f); // x, y, width, height in this order
    EXPECT_EQ(raw[1], 2.0f);
    EXPECT_EQ(raw[2], 3.0f);
    EXPECT_EQ(raw[3], 4.0f);
    EXPECT_EQ(r.GetXMax(), 4.0f);
    EXPECT_EQ(r.GetYMax(), 6.0f);
    EXPECT_STREQ(Rectf::GetTypeString(), "Rectf");
    EXPECT_STREQ(RectInt::GetTypeString(), "RectInt");
    EXPECT_EQ(Rectf(), Rectf(0, 0, 0, 0));
    EXPECT_NE(r, Rectf(1, 2, 3, 5));
}

TEST(MathRect, IsEmptyUsesTheToleranceForFloatsOnly)
{
    // One thin side is enough: 1e-6 by 5 is empty, and so is a negative width, while 2e-5 by 2e-5
    // is not.
    struct Case
    {
        float width, height;
        bool empty;
    } cases[] = {
        {1e-6f, 5.0f, true},   {5.0f, 1e-6f, true}, {0.00001f, 5.0f, true}, // at the tolerance is still empty
        {2e-5f, 2e-5f, false}, {-3.0f, 5.0f, true}, {1.0f, 1.0f, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Rectf(0, 0, c.width, c.height).IsEmpty(), c.empty) << c.width << " x " << c.height;

    EXPECT_TRUE(RectInt(0, 0, 0, 5).IsEmpty());
    EXPECT_TRUE(RectInt(0, 0, 5, -1).IsEmpty());
    EXPECT_FALSE(RectInt(0, 0, 1, 1).IsEmpty());
}
