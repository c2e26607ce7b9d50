// The crunch layer's dispatch, its shipped back end and the stored-level back end.
#include <gtest/gtest.h>

#include <vector>

#include "External/Crunch/TestSupport/StoredCrunchBackend.h"

namespace
{
// Fills each byte with level * 50 + index, cut to 8 bits, so level 0 starts at 0 and level 1 at 50
// and a copy from the wrong level or place shows up.
std::vector<std::vector<std::vector<uint8_t>>> OneFaceLevels(uint32_t format, uint32_t w, uint32_t h, uint32_t levels)
{
    std::vector<std::vector<std::vector<uint8_t>>> data(levels);
    for (uint32_t l = 0; l < levels; ++l)
    {
        std::vector<uint8_t> bytes(StoredCrunchLevelBytes(format, w, h, l));
        for (size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = uint8_t(l * 50 + i);
        data[l].push_back(bytes);
    }
    return data;
}
} // namespace

TEST(CrunchLayer, ShippedBackendHasNoDecoder)
{
    // Comes first because a back end left installed by another test would make the refusals below
    // mean nothing.
    ASSERT_EQ(&GetCrunchBackend(), &GetShippedCrunchBackend());
    // A container the stored back end would accept, so the refusals come from the shipped one and
    // not from bad data.
    const std::vector<uint8_t> data = WriteStoredCrunchContainer(0, 4, 4, OneFaceLevels(0, 4, 4, 1));
    EXPECT_EQ(CrunchUnpackBegin(data.data(), uint32_t(data.size())), nullptr);
    CrunchTextureInfo info = {};
    // With a wrong stamp the dispatch would refuse by itself and the shipped function would not be
    // reached.
    info.m_StructSize = sizeof(info);
    EXPECT_FALSE(CrunchGetTextureInfo(data.data(), uint32_t(data.size()), &info));
    EXPECT_FALSE(CrunchUnpackEnd(nullptr));
    EXPECT_EQ(CrunchGetBytesPerDXTBlock(0), 8u);
    EXPECT_EQ(CrunchGetBytesPerDXTBlock(1), 16u);
    EXPECT_EQ(CrunchGetBytesPerDXTBlock(2), 16u);
}

TEST(CrunchLayer, StoredBackendUnpacksWithARowPitch)
{
    ScopedStoredCrunchBackend backend;
    const std::vector<uint8_t> data = WriteStoredCrunchContainer(0, 8, 8, OneFaceLevels(0, 8, 8, 2));
    CrunchTextureInfo info = {};
    info.m_StructSize = sizeof(info);
    ASSERT_TRUE(CrunchGetTextureInfo(data.data(), uint32_t(data.size()), &info));
    EXPECT_EQ(info.m_Width, 8u);
    EXPECT_EQ(info.m_Levels, 2u);
    EXPECT_EQ(info.m_Faces, 1u);
    EXPECT_EQ(info.m_Format, 0u);
    EXPECT_EQ(info.m_BytesPerBlock, 8u);
    // The same data passed a moment ago, so the stamp alone causes this refusal.
    info.m_StructSize = 4;
    EXPECT_FALSE(CrunchGetTextureInfo(data.data(), uint32_t(data.size()), &info));

    CrunchUnpackContext context = CrunchUnpackBegin(data.data(), uint32_t(data.size()));
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(ScopedStoredCrunchBackend::OpenContexts(), 1);
    // Level 0: 2 x 2 blocks of 8 bytes, rows 24 bytes apart.
    std::vector<uint8_t> dst(48, 0xEE);
    void* destinations[1] = {dst.data()};
    // 40 is the smallest size that fits: one pitch of 24 plus a last row of 16.
    ASSERT_TRUE(CrunchUnpackLevel(context, destinations, 1, 40, 24, 0));
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(dst[i], uint8_t(i));
    // The first padding byte keeps the fill value, which shows that a row copy stops at 16 bytes
    // and not at the pitch.
    EXPECT_EQ(dst[16], 0xEE);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(dst[24 + i], uint8_t(16 + i));
    // Refusals: a pitch below the row, a destination too small, missing levels and faces.
    EXPECT_FALSE(CrunchUnpackLevel(context, destinations, 1, 48, 8, 0));
    // One byte below the size that passed above.
    EXPECT_FALSE(CrunchUnpackLevel(context, destinations, 1, 39, 24, 0));
    // Pitch 16 and size 48 would do for level 0, so the index causes the refusal: the container
    // has levels 0 and 1.
    EXPECT_FALSE(CrunchUnpackLevel(context, destinations, 1, 48, 16, 2));
    EXPECT_FALSE(CrunchUnpackLevel(context, destinations, 2, 48, 16, 0));
    // Refused by CrunchUnpackLevel itself, before the back end is called.
    EXPECT_FALSE(CrunchUnpackLevel(context, destinations, 1, 48, 16, kCrunchMaxLevels));
    // Level 1 is 4 x 4, one block of 8 bytes, and its first byte is 1 * 50 + 0.
    ASSERT_TRUE(CrunchUnpackLevel(context, destinations, 1, 8, 8, 1));
    EXPECT_EQ(dst[0], 50);
    EXPECT_TRUE(CrunchUnpackEnd(context));
    EXPECT_EQ(ScopedStoredCrunchBackend::OpenContexts(), 0);
}

TEST(CrunchLayer, StoredBackendRejectsMalformedContainers)
{
    ScopedStoredCrunchBackend backend;
    std::vector<uint8_t> good = WriteStoredCrunchContainer(1, 4, 4, OneFaceLevels(1, 4, 4, 3));
    struct Case
    {
        const char* what;
        size_t offset; // byte to change, or the size to cut to
        uint8_t value;
        bool truncate;
    };
    // The offsets hit the low bytes of header words: 4 format, 8 width, 16 levels, 20 faces. The
    // other bytes of those words are zero, so the new byte is the whole value. Cutting to 24
    // leaves a full header with no level data behind it.
    const Case cases[] = {{"magic", 0, 'X', false},  {"format", 4, 3, false}, {"width 0", 8, 0, false},    {"levels 17", 16, 17, false},
                          {"faces 0", 20, 0, false}, {"short", 30, 0, true},  {"header only", 24, 0, true}};
    for (const Case& c : cases)
    {
        std::vector<uint8_t> bad = good;
        if (c.truncate)
            bad.resize(c.offset);
        else
            bad[c.offset] = c.value;
        CrunchTextureInfo info = {};
        info.m_StructSize = sizeof(info);
        EXPECT_FALSE(CrunchGetTextureInfo(bad.data(), uint32_t(bad.size()), &info)) << c.what;
        EXPECT_EQ(CrunchUnpackBegin(bad.data(), uint32_t(bad.size())), nullptr) << c.what;
    }
    // The total must match exactly, so one trailing byte spoils a good container.
    good.push_back(0);
    EXPECT_EQ(CrunchUnpackBegin(good.data(), uint32_t(good.size())), nullptr);
    EXPECT_EQ(CrunchUnpackBegin(nullptr, 100), nullptr);
}

TEST(CrunchLayer, InstallingRestoresThePrevious)
{
    {
        ScopedStoredCrunchBackend backend;
        EXPECT_STREQ(GetCrunchBackend().name, "stored");
    }
    EXPECT_EQ(&GetCrunchBackend(), &GetShippedCrunchBackend());
    // Null installs the shipped back end, and the call returns the one it replaces, here the
    // shipped one too.
    EXPECT_EQ(SetCrunchBackend(nullptr), &GetShippedCrunchBackend());
    EXPECT_EQ(&GetCrunchBackend(), &GetShippedCrunchBackend());
}
