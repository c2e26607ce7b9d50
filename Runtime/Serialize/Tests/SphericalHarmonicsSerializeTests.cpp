/*
 * Gives every coefficient its own value, then checks the generated field names and types, the raw
 * bytes, and two ways of reading them back, streamed and through a fixture, in both byte orders.
 */
#include "Runtime/Serialize/Fixtures/TransferFixtures.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "Runtime/Math/SphericalHarmonicsL2.h"

TEST(SphericalHarmonicsSerialize, TwentySevenPaddedFloatFields)
{
    SphericalHarmonicsL2 sh;
    for (int i = 0; i < kSHFloatCount; ++i)
        sh.sh[i] = float(i) * 0.5f - 3.0f;

    TypeTree tree;
    GenerateTypeTree(sh, tree);
    int index = 0;
    for (TypeTreeIterator it = tree.Root().Children(); !it.IsNull(); it = it.Next(), ++index)
    {
        // The index is padded to two columns with a space, so index 3 gives "sh[ 3]" and index 12
        // gives "sh[12]".
        char expected[16];
        std::snprintf(expected, sizeof(expected), "sh[%2d]", index);
        EXPECT_STREQ(it.Name(), expected);
        EXPECT_STREQ(it.Type(), "float");
    }
    EXPECT_EQ(index, kSHFloatCount);

    for (bool swap : {false, true})
    {
        SerializeByteArray bytes;
        WriteToBytes(sh, bytes, swap);
        ASSERT_EQ(bytes.size(), 27u * 4u);
        float third;
        UInt8 raw[4];
        // Byte 8 starts element 2, whose value is 2 * 0.5 - 3 = -2. Swapped bytes are reversed by
        // hand.
        std::memcpy(raw, bytes.data() + 8, 4);
        if (swap)
            std::swap(raw[0], raw[3]), std::swap(raw[1], raw[2]);
        std::memcpy(&third, raw, 4);
        EXPECT_EQ(third, sh.sh[2]);

        SphericalHarmonicsL2 streamed;
        ReadFromBytes(streamed, bytes, swap);
        SerializedFixture fixture;
        MakeFixture(sh, fixture, swap);
        SphericalHarmonicsL2 safe;
        SafeReadFixture(safe, fixture);
        for (int i = 0; i < kSHFloatCount; ++i)
        {
            EXPECT_EQ(streamed.sh[i], sh.sh[i]) << i;
            EXPECT_EQ(safe.sh[i], sh.sh[i]) << i;
        }
    }
}
