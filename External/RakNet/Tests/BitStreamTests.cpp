/*
 * Pins down the exact bytes and bit counts that BitStream produces, then the text and wire forms
 * of SystemAddress and RakNetGUID, and last the StringCompressor round trip. Values go through a
 * BitStream, and Bytes() turns the result into a vector that can be compared in one step. Reading
 * back happens on the same stream, whose read position is separate from its end, or on a second
 * one wrapped around the first one's buffer. Several failure checks also look at the output, which
 * has to keep its old value.
 */
#include <gtest/gtest.h>

#include "External/RakNet/BitStream.h"

#include <string>
#include <vector>

namespace RakNet
{
namespace
{
// Takes whole bytes, so 3 written bits give one byte with five bits of padding; the bit count has
// to be checked separately.
std::vector<uint8_t> Bytes(const BitStream& s) { return std::vector<uint8_t>(s.GetData(), s.GetData() + s.GetNumberOfBytesUsed()); }
} // namespace

TEST(RakNetBitStream, WritesMostSignificantBitAndByteFirst)
{
    struct Case
    {
        const char* name;
        void (*write)(BitStream&);
        std::vector<uint8_t> expected;
        size_t bits;
    };
    const Case cases[] = {
        {"bits",
         [](BitStream& s) {
             s.Write1();
             s.Write0();
             s.Write1();
         },
         {0xA0},
         3},
        {"bool",
         [](BitStream& s) {
             s.Write(true);
             s.Write(false);
             s.Write(true);
             s.Write(true);
         },
         {0xB0},
         4},
        {"n-bit field",
         [](BitStream& s) {
             // A field goes out from its highest used bit: 101 followed by ten ones gives 1011
             // 1111 1111 1000, or BF F8.
             s.WriteBits(0x5, 3);
             s.WriteBits(0x3FF, 10);
         },
         {0xBF, 0xF8},
         13},
        {"u16", [](BitStream& s) { s.Write<uint16_t>(0x1234); }, {0x12, 0x34}, 16},
        {"u32 after a bit",
         [](BitStream& s) {
             // The single bit shifts the integer by one place: 1 and then 00000001 00000010
             // 00000011 00000100 regroups as 80 81 01 82, with the last 0 in a fifth byte.
             s.Write1();
             s.Write<uint32_t>(0x01020304);
         },
         {0x80, 0x81, 0x01, 0x82, 0x00},
         33},
        {"u64", [](BitStream& s) { s.Write<uint64_t>(0x0102030405060708ull); }, {1, 2, 3, 4, 5, 6, 7, 8}, 64},
        {"float", [](BitStream& s) { s.Write(1.0f); }, {0x3F, 0x80, 0x00, 0x00}, 32},
        {"address",
         [](BitStream& s) {
             SystemAddress a;
             ASSERT_TRUE(a.FromDottedText("127.0.0.1:258"));
             s.Write(a);
         },
         {0x80, 0xFF, 0xFF, 0xFE, 0x01, 0x02},
         48},
    };
    for (const Case& c : cases)
    {
        BitStream s;
        c.write(s);
        EXPECT_EQ(Bytes(s), c.expected) << c.name;
        EXPECT_EQ(s.GetNumberOfBitsUsed(), c.bits) << c.name;
    }
}

TEST(RakNetBitStream, ReadsBackUnalignedValuesAndFailsPastTheEnd)
{
    BitStream s;
    s.Write1();
    s.Write<uint16_t>(0xBEEF);
    s.Write<int32_t>(-5);
    s.Write<uint64_t>(0x8000000000000001ull);
    s.Write(-2.5f);
    s.WriteBits(0x15, 5);
    const uint8_t raw[3] = {9, 8, 7};
    s.WriteBytes(raw, 3);

    // The wrap takes a byte count, so the reader counts the padding as data: 1+16+32+64+32+5+24 =
    // 174 written bits fill 22 bytes, or 176 bits.
    BitStream r(s.GetData(), s.GetNumberOfBytesUsed(), false);
    bool bit = false;
    uint16_t u16 = 0;
    int32_t i32 = 0;
    uint64_t u64 = 0;
    float f = 0;
    uint32_t field = 0;
    uint8_t back[3] = {};
    ASSERT_TRUE(r.ReadBit(bit));
    ASSERT_TRUE(r.Read(u16));
    ASSERT_TRUE(r.Read(i32));
    ASSERT_TRUE(r.Read(u64));
    ASSERT_TRUE(r.Read(f));
    ASSERT_TRUE(r.ReadBits(field, 5));
    ASSERT_TRUE(r.ReadBytes(back, 3));
    EXPECT_TRUE(bit);
    EXPECT_EQ(u16, 0xBEEF);
    EXPECT_EQ(i32, -5);
    EXPECT_EQ(u64, 0x8000000000000001ull);
    EXPECT_EQ(f, -2.5f);
    EXPECT_EQ(field, 0x15u);
    EXPECT_EQ(std::vector<uint8_t>(back, back + 3), (std::vector<uint8_t>{9, 8, 7}));

    // Only the padding bits of the last byte are left: every wider read fails
    // and leaves the output and position alone.
    size_t left = r.GetNumberOfUnreadBits();
    ASSERT_LT(left, 8u);
    // left is 2 here. A byte, a 3-bit field and a 3-bit skip ask for more and must not use up the
    // 2 bits; skipping exactly 2 works.
    uint8_t byte = 0x55;
    EXPECT_FALSE(r.Read(byte));
    EXPECT_EQ(byte, 0x55);
    EXPECT_FALSE(r.ReadBits(field, static_cast<int>(left) + 1));
    EXPECT_FALSE(r.IgnoreBits(left + 1));
    EXPECT_EQ(r.GetNumberOfUnreadBits(), left);
    EXPECT_TRUE(r.IgnoreBits(left));
    EXPECT_FALSE(r.ReadBit(bit));

    r.ResetReadPointer();
    ASSERT_TRUE(r.ReadBit(bit));
    EXPECT_TRUE(bit);
}

TEST(RakNetBitStream, WrappingWithoutCopyCopiesOnFirstWrite)
{
    uint8_t received[2] = {0xF0, 0x0F};
    // With false the stream points at received itself, and writing starts behind the two wrapped
    // bytes. The first write has to move to a buffer of its own, or AA would land beyond the
    // array.
    BitStream s(received, 2, false);
    EXPECT_EQ(s.GetData(), received);
    s.Write<uint8_t>(0xAA);
    EXPECT_NE(s.GetData(), received);
    EXPECT_EQ(Bytes(s), (std::vector<uint8_t>{0xF0, 0x0F, 0xAA}));
    EXPECT_EQ(received[1], 0x0F);

    BitStream copy(received, 2, true);
    received[0] = 0;
    uint8_t first = 0;
    ASSERT_TRUE(copy.Read(first));
    EXPECT_EQ(first, 0xF0);

    copy.Reset();
    EXPECT_EQ(copy.GetNumberOfBitsUsed(), 0u);
    copy.Write1();
    EXPECT_EQ(Bytes(copy), (std::vector<uint8_t>{0x80}));
}

TEST(RakNetBitStream, AppendsAnotherStreamBitForBit)
{
    BitStream a;
    a.WriteBits(0x5, 3);
    BitStream b;
    // 1 and then 101 twice is 1101101, padded to 1101 1010 or DA. The second append also shows
    // that the first one doesn't use up a.
    b.Write1();
    b.WriteStream(a);
    b.WriteStream(a);
    EXPECT_EQ(b.GetNumberOfBitsUsed(), 7u);
    EXPECT_EQ(Bytes(b), (std::vector<uint8_t>{0xDA}));
}

TEST(RakNetAddresses, TextFormsAndIdentifiers)
{
    char text[32];
    UNASSIGNED_SYSTEM_ADDRESS.ToString(true, text, sizeof(text));
    EXPECT_STREQ(text, "UNASSIGNED_SYSTEM_ADDRESS");

    SystemAddress a;
    a.port = 50005;
    ASSERT_TRUE(a.FromDottedText("192.168.1.20"));
    a.ToString(true, text, sizeof(text));
    EXPECT_STREQ(text, "192.168.1.20:50005");
    a.ToString(false, text, sizeof(text));
    EXPECT_STREQ(text, "192.168.1.20");
    ASSERT_TRUE(a.SetBinaryAddress("10.0.0.1:7"));
    a.ToString(true, text, sizeof(text));
    EXPECT_STREQ(text, "10.0.0.1:7");

    for (const char* bad : {"", "1.2.3", "1.2.3.4:", "1.2.3.4:70000", "1.2.3.4:5x", "256.1.1.1"})
    {
        SystemAddress b = a;
        EXPECT_FALSE(b.FromDottedText(bad)) << bad;
        EXPECT_EQ(b, a) << bad;
    }

    BitStream s;
    s.Write(UNASSIGNED_SYSTEM_ADDRESS);
    EXPECT_EQ(Bytes(s), (std::vector<uint8_t>{0, 0, 0, 0, 0xFF, 0xFF}));
    SystemAddress back;
    back.port = 1;
    ASSERT_TRUE(s.Read(back));
    EXPECT_EQ(back, UNASSIGNED_SYSTEM_ADDRESS);

    RakNetGUID g;
    g.g = 18446744073709551615ull;
    g.ToString(text, sizeof(text));
    EXPECT_STREQ(text, "18446744073709551615");
    RakNetGUID parsed;
    ASSERT_TRUE(parsed.FromString("1234567890123"));
    EXPECT_EQ(parsed.g, 1234567890123ull);
    // One more than the largest 64-bit value must be refused and not wrap to 0; parsed keeps its
    // earlier number through all three failures.
    EXPECT_FALSE(parsed.FromString("18446744073709551616"));
    EXPECT_FALSE(parsed.FromString("-1"));
    EXPECT_FALSE(parsed.FromString("12a"));
    EXPECT_EQ(parsed.g, 1234567890123ull);
}

TEST(RakNetStringCompressor, RoundTripsAndCutsAtTheLimit)
{
    struct Case
    {
        size_t length;
        char fill;
        size_t expected;
    };
    const Case cases[] = {{0, 'a', 0}, {1, 'a', 1}, {4096, 'z', 4096}, {5000, 'q', 4096}, {10, '\xE9', 10}};
    StringCompressor& sc = StringCompressor::Instance();
    for (const Case& c : cases)
    {
        std::string text(c.length, c.fill);
        BitStream s;
        // The text of 5000 is cut to 4096 while encoding, although the limit passed here would let
        // it through: DecodeString refuses a count above its own limit, and still it accepts this
        // text at 4096.
        ASSERT_TRUE(sc.EncodeString(text, 5000, s));
        s.Write<uint8_t>(0x7E);
        std::string back = "old";
        ASSERT_TRUE(sc.DecodeString(back, 4096, s)) << c.length;
        EXPECT_EQ(back, std::string(c.expected, c.fill)) << c.length;
        uint8_t after = 0;
        ASSERT_TRUE(s.Read(after));
        EXPECT_EQ(after, 0x7E) << "the reader stops at the text's end";
    }

    // A text with a NUL inside survives whole.
    std::string withNul("a\0b", 3);
    BitStream nul;
    ASSERT_TRUE(sc.EncodeString(withNul, 100, nul));
    std::string nulBack;
    ASSERT_TRUE(sc.DecodeString(nulBack, 100, nul));
    EXPECT_EQ(nulBack, withNul);

    // A count beyond the reader's limit, a text cut short and another
    // language fail and read nothing.
    BitStream s;
    sc.EncodeString("hello", 100, s);
    std::string out = "keep";
    BitStream limited(s.GetData(), s.GetNumberOfBytesUsed(), false);
    EXPECT_FALSE(sc.DecodeString(out, 4, limited));
    EXPECT_EQ(limited.GetReadOffset(), 0u);
    BitStream cut(s.GetData(), s.GetNumberOfBytesUsed() - 1, false);
    EXPECT_FALSE(sc.DecodeString(out, 100, cut));
    EXPECT_EQ(cut.GetReadOffset(), 0u);
    EXPECT_EQ(out, "keep");
    EXPECT_FALSE(sc.EncodeString("x", 10, s, 1));
}
} // namespace RakNet
