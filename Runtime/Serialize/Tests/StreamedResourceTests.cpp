/*
 * Checks the stored form of a StreamedResource: its exact bytes, spot checks of the swapped byte
 * order, the type tree generated from it, and its comparison operators. A second test writes an
 * OldResource, which declares the same type name but has a narrower offset and no size, and reads
 * it into the current class through the tolerant reader.
 */
#include "Runtime/Serialize/Fixtures/TransferFixtures.h"
#include "Runtime/Serialize/Transfer/StreamedResource.h"

#include <gtest/gtest.h>

namespace
{
struct OldResource
{
    VelkaStr m_Source;
    UInt32 m_Offset = 0;
    DECLARE_SERIALIZE(StreamedResource)
};
template<class TransferFunction>
void OldResource::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_Source);
    TRANSFER(m_Offset);
}
} // namespace

TEST(StreamedResource, LayoutTreeAndEquality)
{
    StreamedResource r;
    r.m_Source = "a";
    r.m_Offset = 16;
    r.m_Size = 1000;
    SerializeByteArray bytes;
    WriteToBytes(r, bytes);
    // Little-endian: length 1, the character, three padding bytes up to offset 8, then 16 and 1000
    // (0x3E8) in eight bytes each.
    SerializeByteArray expected = {1, 0, 0, 0, 'a', 0, 0, 0, 16, 0, 0, 0, 0, 0, 0, 0, 0xE8, 3, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(bytes, expected);

    SerializeByteArray swapped;
    WriteToBytes(r, swapped, true);
    EXPECT_EQ(swapped[3], 1);
    EXPECT_EQ(swapped[15], 16);
    StreamedResource back;
    ReadFromBytes(back, swapped, true);
    EXPECT_TRUE(back == r);

    TypeTree tree;
    GenerateTypeTree(r, tree);
    const char* names[] = {"m_Source", "m_Offset", "m_Size"};
    const char* types[] = {"string", "UInt64", "UInt64"};
    int i = 0;
    for (TypeTreeIterator it = tree.Root().Children(); !it.IsNull(); it = it.Next(), ++i)
    {
        ASSERT_LT(i, 3);
        EXPECT_STREQ(it.Name(), names[i]);
        EXPECT_STREQ(it.Type(), types[i]);
        EXPECT_EQ(it.GetNode().m_MetaFlag & 1, 1u);
        if (i > 0)
        {
            EXPECT_EQ(it.GetNode().m_ByteSize, 8);
        }
    }
    EXPECT_EQ(i, 3);

    StreamedResource other = r;
    EXPECT_TRUE(other == r);
    other.m_Source = "A";
    EXPECT_FALSE(other == r);
    other = r;
    other.m_Size = 1;
    EXPECT_TRUE(other != r);
}

TEST(StreamedResource, OlderStoredLayoutWidensAndKeepsMissing)
{
    RegisterBuiltinConverters();
    OldResource old;
    old.m_Source = "archive.resS";
    // Above the signed 32-bit range, so widening by sign extension would show up as
    // 0xFFFFFFFFFFFFFFF0.
    old.m_Offset = 0xFFFFFFF0u;
    SerializedFixture fixture;
    MakeFixture(old, fixture, true);
    StreamedResource read;
    // The stored layout has no m_Size, so this preset value must survive the read.
    read.m_Size = 5;
    SafeReadFixture(read, fixture);
    EXPECT_EQ(read.m_Source, "archive.resS");
    EXPECT_EQ(read.m_Offset, 0xFFFFFFF0ull);
    EXPECT_EQ(read.m_Size, 5u);
    SafeBinaryRead::CleanupConverterTable();
}
