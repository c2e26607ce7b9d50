/*
 * Pins the table that links names to indices in both directions: a name is found through its
 * CRC32, and an index gives back the same name.
 */
#include <gtest/gtest.h>

#include "Runtime/Animator/Runtime/ComputeCRC32.h"
#include "Runtime/Animator/Runtime/GenericValues.h"

TEST(GenericValues, NamesAndIndicesOfTheTable)
{
    struct Case
    {
        const char* name;
        int index;
    };
    // The cases sit at the edges of the index blocks, such as 41 and 42 or 93 and 94, so an entry
    // added or lost inside a block shifts a later case. An unknown name gives -1.
    const Case cases[] = {{"MotionT.x", 0},
                          {"RootQ.w", 13},
                          {"LeftFootT.x", 14},
                          {"LeftFootQ.w", 20},
                          {"RightHandT.x", 35},
                          {"RightHandQ.w", 41},
                          {"Spine Front-Back", 42},
                          {"Right Hand In-Out", 93},
                          {"LeftHand.Thumb.1 Stretched", 94},
                          {"LeftHand.Thumb.Spread", 95},
                          {"LeftHand.Little.3 Stretched", 113},
                          {"RightHand.Thumb.1 Stretched", 114},
                          {"SpineTDOF.x", 134},
                          {"RightShoulderTDOF.z", 154},
                          {"m_LocalPosition.x", -1}};
    for (const Case& c : cases)
    {
        EXPECT_EQ(FindGenericValueIndex(ComputeCRC32(c.name)), c.index) << c.name;
        if (c.index >= 0)
        {
            EXPECT_STREQ(GetGenericValueName(c.index), c.name);
        }
    }
    // Valid indices run from 0 to 154; one step outside either end gives null.
    EXPECT_EQ(GetGenericValueName(155), nullptr);
    EXPECT_EQ(GetGenericValueName(-1), nullptr);
}
