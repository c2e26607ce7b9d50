#include "Runtime/Serialize/Fixtures/TransferFixtures.h"
#include "Runtime/Serialize/Transfer/CommonString.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
struct ExpectedBytes
{
    bool big;
    SerializeByteArray out;
    ExpectedBytes& u32(UInt32 v)
    {
        for (int i = 0; i < 4; ++i)
            out.push_back(static_cast<UInt8>(big ? v >> (24 - 8 * i) : v >> (8 * i)));
        return *this;
    }
    ExpectedBytes& u16(UInt16 v)
    {
        out.push_back(static_cast<UInt8>(big ? v >> 8 : v));
        out.push_back(static_cast<UInt8>(big ? v : v >> 8));
        return *this;
    }
    ExpectedBytes& u8(UInt8 v)
    {
        out.push_back(v);
        return *this;
    }
    ExpectedBytes& str(const char* s)
    {
        out.insert(out.end(), s, s + strlen(s) + 1);
        return *this;
    }
};

void MakeTiny(TypeTree& tree)
{
    TypeTreeBuilder build(tree);
    build.Root("Tiny", "Base", 4);
    build.Add(0, "int", "xy", 4, 0x4000);
}
struct Pair
{
    SInt32 a = 0;
    UInt16 b = 0;
    static const char* GetTypeString() { return "Pair"; }
    template<class T>
    void Transfer(T& transfer)
    {
        TRANSFER(a);
        TRANSFER(b);
    }
};
} // namespace

TEST(FixtureWriter, NestedFormBytesPerVersionAndOrder)
{
    TypeTree tree;
    MakeTiny(tree);
    for (bool big : {false, true})
    {
        for (int version : {2, 3, 9})
        {
            ExpectedBytes b{big, {}};
            b.str("Tiny").str("Base").u32(4);
            if (version == 2)
                b.u32(0);
            if (version != 3)
                b.u32(0);
            b.u32(0).u32(1);
            if (version != 3)
                b.u32(0);
            b.u32(1);
            b.str("int").str("xy").u32(4);
            if (version == 2)
                b.u32(0);
            if (version != 3)
                b.u32(1);
            b.u32(0).u32(1);
            if (version != 3)
                b.u32(0x4000);
            b.u32(0);
            SerializeByteArray written;
            WriteTypeTree(tree, written, version, big);
            EXPECT_EQ(written, b.out) << version << " " << big;
        }
    }
}

TEST(FixtureWriter, BlobFormBytes)
{
    TypeTree tree;
    MakeTiny(tree);
    for (bool big : {false, true})
    {
        ExpectedBytes b{big, {}};
        b.u32(2).u32(8); // "Tiny\0xy\0"
        b.u16(1).u8(0).u8(0).u32(0).u32(kCommonStringBit | CommonString::kBase).u32(4).u32(0).u32(0);
        b.u16(1).u8(1).u8(0).u32(kCommonStringBit | CommonString::kInt).u32(5).u32(4).u32(1).u32(0x4000);
        b.out.insert(b.out.end(), {'T', 'i', 'n', 'y', 0, 'x', 'y', 0});
        SerializeByteArray written;
        WriteTypeTree(tree, written, 17, big);
        EXPECT_EQ(written, b.out) << big;
    }
}

TEST(FixtureWriter, ObjectBytesAppendAndReadBackAtAnOffset)
{
    Pair first{1, 2}, second{-3, 4};
    SerializeByteArray bytes;
    EXPECT_EQ(WriteToBytes(first, bytes), 6u);
    EXPECT_EQ(WriteToBytes(second, bytes, true), 12u);
    EXPECT_EQ(bytes[6], 0xFF); // big-endian -3
    Pair read;
    EXPECT_EQ(ReadFromBytes(read, bytes, true, 0, 6, 6), 12u);
    EXPECT_EQ(read.a, -3);
    EXPECT_EQ(read.b, 4);
}
