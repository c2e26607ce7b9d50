#include "Runtime/Serialize/Fixtures/TransferFixtures.h"

#include <gtest/gtest.h>

#include <string>

#include "Runtime/Math/Color/Gradient.h"

namespace
{
Gradient MakeSample()
{
    Gradient g;
    const Gradient::ColorKey colors[] = {{ColorRGBAf(1, 0, 0, 1), 0.0f}, {ColorRGBAf(0, 1, 0, 1), 0.4f}, {ColorRGBAf(0, 0, 1, 1), 1.0f}};
    const Gradient::AlphaKey alphas[] = {{1.0f, 0.0f}, {0.2f, 0.7f}, {0.6f, 0.8f}, {0.0f, 1.0f}};
    g.SetKeys(colors, 3, alphas, 4);
    return g;
}

void ExpectSameGradient(const Gradient& a, const Gradient& b)
{
    ASSERT_EQ(a.GetNumColorKeys(), b.GetNumColorKeys());
    ASSERT_EQ(a.GetNumAlphaKeys(), b.GetNumAlphaKeys());
    for (int i = 0; i < Gradient::kMaxNumKeys; ++i)
    {
        EXPECT_EQ(a.GetKey(i).GetUInt32(), b.GetKey(i).GetUInt32()) << i;
        EXPECT_EQ(a.GetColorTime(i), b.GetColorTime(i)) << i;
        EXPECT_EQ(a.GetAlphaTime(i), b.GetAlphaTime(i)) << i;
    }
}

// Older or foreign layout: only the first two colour keys and a count.
struct PartialGradient
{
    ColorRGBA32 key0, key1;
    UInt16 ctime0 = 0, ctime1 = 0;
    UInt8 m_NumColorKeys = 0;
    static const char* GetTypeString() { return "GradientNEW"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TRANSFER(key0);
        TRANSFER(key1);
        TRANSFER(ctime0);
        TRANSFER(ctime1);
        TRANSFER(m_NumColorKeys);
        transfer.Align();
    }
};
}

TEST(GradientSerialize, LayoutNamesTypesAndFlags)
{
    Gradient g;
    TypeTree tree;
    GenerateTypeTree(g, tree);
    TypeTreeIterator root = tree.Root();
    EXPECT_STREQ(root.Type(), "GradientNEW");
    std::string layout;
    for (TypeTreeIterator it = root.Children(); !it.IsNull(); it = it.Next())
    {
        layout += std::string(it.Name()) + ":" + it.Type() + ":" + std::to_string(it.GetNode().m_ByteSize) + " ";
        EXPECT_TRUE(it.GetNode().m_MetaFlag & kHideInEditorMask) << it.Name();
        if (std::string(it.Type()) == "ColorRGBA")
        {
            EXPECT_EQ(it.GetNode().m_Version, 2);
            TypeTreeIterator rgba = it.Children();
            EXPECT_STREQ(rgba.Name(), "rgba");
            EXPECT_STREQ(rgba.Type(), "unsigned int");
            EXPECT_TRUE(rgba.Next().IsNull());
        }
    }
    std::string expected;
    for (int i = 0; i < 8; ++i)
        expected += "key" + std::to_string(i) + ":ColorRGBA:4 ";
    for (int i = 0; i < 8; ++i)
        expected += "ctime" + std::to_string(i) + ":UInt16:2 ";
    for (int i = 0; i < 8; ++i)
        expected += "atime" + std::to_string(i) + ":UInt16:2 ";
    expected += "m_NumColorKeys:UInt8:1 m_NumAlphaKeys:UInt8:1 ";
    EXPECT_EQ(layout, expected);

    SerializeByteArray bytes;
    WriteToBytes(g, bytes);
    EXPECT_EQ(bytes.size(), 68u) << "66 bytes of fields, aligned to 4";
}

TEST(GradientSerialize, RoundTripsInBothByteOrdersAndReaders)
{
    const Gradient sample = MakeSample();
    for (bool swap : {false, true})
    {
        Gradient source = sample;
        SerializeByteArray bytes;
        WriteToBytes(source, bytes, swap);
        ASSERT_EQ(bytes.size(), 68u);
        // key0 is red with alpha 255: the word 0xFF0000FF, low byte first.
        const UInt8 red[4] = {0xFF, 0x00, 0x00, 0xFF};
        const UInt8 keyBytes[4] = {bytes[0], bytes[1], bytes[2], bytes[3]};
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(keyBytes[i], red[i]) << i;
        // key1: green (0, 255, 0) with alpha key 1's byte.
        const UInt8 alpha1 = sample.GetKey(1).a;
        EXPECT_EQ(bytes[4], swap ? alpha1 : 0x00);
        EXPECT_EQ(bytes[5], swap ? 0x00 : 0xFF);
        EXPECT_EQ(bytes[7], swap ? 0x00 : alpha1);

        Gradient streamed;
        ReadFromBytes(streamed, bytes, swap);
        ExpectSameGradient(streamed, sample);

        SerializedFixture fixture;
        MakeFixture(source, fixture, swap);
        Gradient safe;
        SafeReadFixture(safe, fixture);
        ExpectSameGradient(safe, sample);
        for (float t : {0.0f, 0.2f, 0.4f, 0.75f, 1.0f})
            EXPECT_EQ(safe.Evaluate(t).GetUInt32(), sample.Evaluate(t).GetUInt32()) << t;
    }
}

TEST(GradientSerialize, KeyCountsFromFilesAreClampedToEight)
{
    Gradient source = MakeSample();
    SerializeByteArray bytes;
    WriteToBytes(source, bytes);
    bytes[64] = 200; // m_NumColorKeys
    bytes[65] = 9;   // m_NumAlphaKeys
    Gradient read;
    ReadFromBytes(read, bytes);
    EXPECT_EQ(read.GetNumColorKeys(), 8);
    EXPECT_EQ(read.GetNumAlphaKeys(), 8);
    // Evaluation stays inside the eight keys (the sanitizer build checks the reads).
    read.Evaluate(1.0f);
    FlattenedGradient flat;
    read.FlattenGradient(flat);
    EXPECT_LE(flat.count, 16);

    // The tolerant reader keeps defaults for missing fields and clamps too.
    PartialGradient partial;
    partial.key0 = ColorRGBA32(10, 20, 30, 40);
    partial.key1 = ColorRGBA32(50, 60, 70, 80);
    partial.ctime1 = 65535;
    partial.m_NumColorKeys = 255;
    SerializedFixture fixture;
    MakeFixture(partial, fixture);
    Gradient tolerant;
    SafeReadFixture(tolerant, fixture);
    EXPECT_EQ(tolerant.GetNumColorKeys(), 8);
    EXPECT_EQ(tolerant.GetNumAlphaKeys(), 2) << "missing field keeps its default";
    EXPECT_EQ(tolerant.GetKey(1).GetUInt32(), ColorRGBA32(50, 60, 70, 80).GetUInt32());
    EXPECT_EQ(tolerant.GetAlphaTime(1), 65535);
}
