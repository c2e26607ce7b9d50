#include "Runtime/GfxDevice/TextureIdMap.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <random>

TEST(GfxTextureIdMap, JenkinsHashMatchesKnownValues)
{
    // From an independent implementation of the six mixing steps.
    const struct
    {
        uint32_t key, hash;
    } cases[] = {{0u, 0x6B4ED927u}, {1u, 0xB48681B6u}, {11u, 0x31B1C14Bu}};
    for (const auto& c : cases)
        EXPECT_EQ(JenkinsHash32(c.key), c.hash) << c.key;
}

TEST(GfxTextureIdMap, GrowsAboveHalfAndShrinksBelowAFifth)
{
    TextureIdMap map;
    EXPECT_EQ(map.GetBucketCount(), 32u);
    // Count of live entries after each step -> bucket count.
    const struct
    {
        int insertUpTo; // ids 11 .. 11 + n - 1 are live after the step
        uint32_t buckets;
    } grow[] = {{16, 32}, {17, 64}, {32, 64}, {33, 128}, {64, 128}, {65, 256}};
    int live = 0;
    for (const auto& g : grow)
    {
        for (; live < g.insertUpTo; ++live)
            map.UpdateTexture(TextureID(11 + live), intptr_t(1000 + live));
        EXPECT_EQ(map.GetSize(), uint32_t(g.insertUpTo));
        EXPECT_EQ(map.GetBucketCount(), g.buckets) << g.insertUpTo << " entries";
    }
    // Remove from the top: 256 buckets keep 52 entries (a fifth is 51.2).
    const struct
    {
        int removeDownTo;
        uint32_t buckets;
    } shrink[] = {{52, 256}, {51, 128}, {26, 128}, {25, 64}, {13, 64}, {12, 32}, {0, 32}};
    for (const auto& s : shrink)
    {
        for (; live > s.removeDownTo; --live)
            map.Remove(TextureID(11 + live - 1));
        EXPECT_EQ(map.GetSize(), uint32_t(s.removeDownTo));
        EXPECT_EQ(map.GetBucketCount(), s.buckets) << s.removeDownTo << " entries";
        for (int i = 0; i < live; ++i)
            ASSERT_EQ(map.QueryNativeTexture(TextureID(11 + i)), intptr_t(1000 + i)) << "id " << 11 + i << " lost at " << live;
    }
}

TEST(GfxTextureIdMap, ChurnAgreesWithAnOrderedMap)
{
    TextureIdMap map;
    std::map<TextureID, intptr_t> model;
    std::mt19937 random(1234);
    for (int step = 0; step < 200000; ++step)
    {
        // A narrow key range keeps many deleted buckets on the probe paths.
        const TextureID id = TextureID(11 + random() % 700);
        switch (random() % 3)
        {
        case 0:
        case 1:
            map.UpdateTexture(id, intptr_t(step) << 20);
            model[id] = intptr_t(step) << 20;
            break;
        case 2:
            map.Remove(id);
            model.erase(id);
            break;
        }
        if (step % 997 == 0)
        {
            ASSERT_EQ(map.GetSize(), model.size()) << step;
            ASSERT_LE(map.GetSize() * 2, map.GetBucketCount()) << step;
            for (TextureID k = 11; k < 711; ++k)
            {
                auto it = model.find(k);
                ASSERT_EQ(map.Contains(k), it != model.end()) << k;
                ASSERT_EQ(map.QueryNativeTexture(k), it != model.end() ? it->second : 0) << k;
            }
        }
    }
}

TEST(GfxTextureIdMap, OverwritesRemovesAndIgnoresUnknownAndMarkerKeys)
{
    TextureIdMap map;
    map.UpdateTexture(11, 1);
    map.UpdateTexture(11, 2);
    EXPECT_EQ(map.GetSize(), 1u);
    EXPECT_EQ(map.QueryNativeTexture(11), 2);
    map.Remove(12); // not there
    EXPECT_EQ(map.GetSize(), 1u);
    map.Remove(11);
    map.Remove(11);
    EXPECT_EQ(map.GetSize(), 0u);
    EXPECT_FALSE(map.Contains(11));
    EXPECT_EQ(map.QueryNativeTexture(11), 0);
    // The markers are never keys: looking them up finds nothing.
    EXPECT_FALSE(map.Contains(TextureIdMap::kEmptyKey));
    EXPECT_FALSE(map.Contains(TextureIdMap::kDeletedKey));
    // Keys near the top of the range still work.
    map.UpdateTexture(0xFFFFFFFDu, 7);
    EXPECT_EQ(map.QueryNativeTexture(0xFFFFFFFDu), 7);
}
