/*
 * Checks the wire, text and stored forms of NetworkViewID. Bits turns a stream into a string of 0s
 * and 1s, so the tests can compare exact bit layouts as well as values that survive a round trip.
 * The first test walks the limits of each size, the second cuts streams short, and the third
 * covers text, equality and the type tree. The braces of an ID hold level prefix, ID and type in
 * that order, where type 1 is a scene ID and type 0 an allocated one.
 */
#include <gtest/gtest.h>

#include "Runtime/Network/Legacy/Identifiers/NetworkViewID.h"
#include "Runtime/Serialize/Transfer/ProxyTransfer.h"
#include "Runtime/Serialize/Transfer/TypeTree.h"

#include <string>

namespace
{
std::string Bits(const RakNet::BitStream& s)
{
    std::string out;
    // Reads through a second stream over the same bytes, so the read position of s does not move
    // and the caller can still decode s afterwards.
    RakNet::BitStream r(s.GetData(), s.GetNumberOfBytesUsed(), false);
    for (size_t i = 0; i < s.GetNumberOfBitsUsed(); ++i)
    {
        bool b = false;
        r.ReadBit(b);
        out += b ? '1' : '0';
    }
    return out;
}
} // namespace

TEST(NetworkViewID, CompactEncodingAtTheLimitsOfEveryForm)
{
    struct Case
    {
        NetworkViewID id;
        int bits;
        const char* leading; // the size and kind bits
    };
    // The 16-bit form has 4 prefix and 10 ID bits for a scene ID, or 14 ID bits for an allocated
    // one; the 32-bit form has 15 and 14, or 29. So prefix 15 still fits 16 bits and prefix 16
    // does not. Zero bits means Write must refuse and leave the stream empty: a number too large,
    // an allocated ID with a prefix, or type 2.
    const Case cases[] = {
        {{2, 5, 1}, 16, "00"},      {{15, 1023, 1}, 16, "00"},  {{16, 5, 1}, 32, "100"},
        {{2, 1024, 1}, 32, "100"},  {{2, 2000, 1}, 32, "100"},  {{32767, 16383, 1}, 32, "100"},
        {{32768, 1, 1}, 0, ""},     {{0, 16384, 1}, 0, ""},     {{0, 0, 0}, 16, "01"},
        {{0, 16383, 0}, 16, "01"},  {{0, 16384, 0}, 32, "101"}, {{0, 536870911, 0}, 32, "101"},
        {{0, 536870912, 0}, 0, ""}, {{1, 5, 0}, 0, ""},         {{0, 5, 2}, 0, ""},
    };
    for (const Case& c : cases)
    {
        RakNet::BitStream s;
        EXPECT_EQ(c.id.Write(s), c.bits != 0) << c.id.ToString();
        EXPECT_EQ(static_cast<int>(s.GetNumberOfBitsUsed()), c.bits) << c.id.ToString();
        EXPECT_EQ(c.id.EncodedBits(), c.bits);
        EXPECT_EQ(Bits(s).substr(0, strlen(c.leading)), c.leading) << c.id.ToString();
        if (c.bits == 0)
            continue;
        s.Write<uint8_t>(0xA5); // what follows stays readable
        NetworkViewID back{9, 9, 9};
        ASSERT_TRUE(back.Read(s));
        EXPECT_EQ(back, c.id) << c.id.ToString();
        uint8_t after = 0;
        ASSERT_TRUE(s.Read(after));
        EXPECT_EQ(after, 0xA5);
    }

    // The fields' places: scene 5 with prefix 2 is 0 0 0010 0000000101.
    RakNet::BitStream s;
    NetworkViewID{2, 5, 1}.Write(s);
    EXPECT_EQ(Bits(s), "0000100000000101");
}

TEST(NetworkViewID, TruncatedReadsFailWithTheUnassignedID)
{
    RakNet::BitStream full;
    // 100000 is above 16383, so this takes the 32-bit form. The leading bits announce that size,
    // which is why two whole bytes must still fail.
    NetworkViewID{0, 100000, 0}.Write(full);
    ASSERT_EQ(full.GetNumberOfBitsUsed(), 32u);
    const uint8_t* data = full.GetData();

    struct Case
    {
        size_t bytes;
        bool ok;
    };
    for (const Case& c : {Case{0, false}, Case{1, false}, Case{2, false}, Case{3, false}, Case{4, true}})
    {
        RakNet::BitStream s(data, c.bytes, false);
        // Starts as a valid scene ID, so a failed read has to reset it, not just leave it alone.
        NetworkViewID id{1, 2, 1};
        EXPECT_EQ(id.Read(s), c.ok) << c.bytes;
        EXPECT_EQ(id, c.ok ? NetworkViewID::AllocatedID(100000) : NetworkViewID()) << c.bytes;
    }
    // Fifteen bits are too few even for the 16-bit form.
    RakNet::BitStream fifteen;
    fifteen.WriteBits(0, 15);
    NetworkViewID id{1, 2, 1};
    EXPECT_FALSE(id.Read(fifteen));
    EXPECT_TRUE(id.IsUnassigned());

    // The 64-bit form reads no fields and succeeds.
    RakNet::BitStream wide;
    // 0xC000 puts the bits 11 in front; those two are consumed and the other 14 stay unread.
    wide.WriteBits(0xC000, 16);
    EXPECT_TRUE(id.Read(wide));
    EXPECT_EQ(wide.GetNumberOfUnreadBits(), 14u);
}

TEST(NetworkViewID, TextFormsAndStoredFields)
{
    EXPECT_EQ(NetworkViewID({3, 7, 1}).ToString(), "SceneID: 7 Level Prefix: 3");
    EXPECT_EQ(NetworkViewID::AllocatedID(42).ToString(), "AllocatedID: 42");
    EXPECT_EQ(NetworkViewID::SceneID(4), (NetworkViewID{0, 4, 1}));
    EXPECT_NE(NetworkViewID::SceneID(4), NetworkViewID::AllocatedID(4));
    // The level prefix takes part in equality, although the type tree below does not store it.
    EXPECT_NE((NetworkViewID{1, 4, 1}), NetworkViewID::SceneID(4));

    NetworkViewID id;
    TypeTree tree;
    GenerateTypeTree(id, tree);
    TypeTreeIterator root = tree.Root();
    EXPECT_STREQ(root.Type(), "NetworkViewID");
    TypeTreeIterator first = root.Children();
    EXPECT_STREQ(first.Name(), "m_ID");
    EXPECT_STREQ(first.Type(), "unsigned int");
    TypeTreeIterator second = first.Next();
    EXPECT_STREQ(second.Name(), "m_Type");
    EXPECT_STREQ(second.Type(), "unsigned int");
    EXPECT_TRUE(second.Next().IsNull()) << "the level prefix is not stored";
}
