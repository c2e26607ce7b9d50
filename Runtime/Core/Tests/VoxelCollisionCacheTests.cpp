/*
 * Checks the cache that maps a position and a direction to a collision plane, flags and collider.
 * The position becomes a cell, the cell a hash, and the direction's dominant signed axis is mixed
 * into the hash to form the key. A lookup therefore hits for positions and directions that share
 * cell and axis with a stored entry. The tests follow that path, then cover reserved marker keys
 * and growth.
 */
#include "Runtime/Core/Collision/VoxelCollisionCache.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstring>

#include "Runtime/Core/Utilities/MurmurHash.h"

namespace
{
using V = VoxelCacheVector3;

// Rebuilds the expected hash independently: 12 is the byte size of the three coordinates, and
// their order and the seed must match those of the cache.
uint64_t CellHash(int32_t x, int32_t y, int32_t z)
{
    int32_t cell[3] = {x, y, z};
    return MurmurHash64A(cell, 12, 0xdeadbeef186726feull);
}
}

TEST(CollisionVoxelCache, CellsAreFlooredFloatQuotientsClampedToInt)
{
    struct Case
    {
        V position;
        float cellSize;
        int32_t cell[3];
    };
    // A y cell spans four cell sizes: -0.1 / 4 is -0.025, which floors to -1, where truncation
    // would give 0. Quotients beyond the int range stop at its ends, and NaN gives INT32_MIN.
    const Case cases[] = {
        {{0.5f, 3.9f, 0.0f}, 1.0f, {0, 0, 0}},
        {{0.0f, 4.0f, 0.0f}, 1.0f, {0, 1, 0}}, // cells are four times taller
        {{-0.5f, -0.1f, -1.0f}, 1.0f, {-1, -1, -1}},
        {{0.3f, 0.0f, 2.5f}, 0.1f, {3, 0, 25}}, // 2.99999995 in double rounds to 3.0f first
        {{1e30f, -1e30f, FLT_MAX}, 1.0f, {INT32_MAX, INT32_MIN, INT32_MAX}},
        {{2147483520.0f, -2147483648.0f, 0.0f}, 1.0f, {2147483520, -536870912, 0}},
        {{NAN, 0.0f, 0.0f}, 1.0f, {INT32_MIN, 0, 0}},
    };
    int n = 0;
    for (const Case& c : cases)
    {
        int32_t cell[3];
        VoxelCollisionCache::ComputeCell(c.position, c.cellSize, cell);
        EXPECT_EQ(cell[0], c.cell[0]) << "case " << n;
        EXPECT_EQ(cell[1], c.cell[1]) << "case " << n;
        EXPECT_EQ(cell[2], c.cell[2]) << "case " << n;
        ++n;
    }
}

TEST(CollisionVoxelCache, KeysCombineCellHashAndDominantSignedAxis)
{
    struct Case
    {
        V direction;
        uint32_t code;
    };
    // The code is twice the axis index, plus one unless that component is positive: (0, -1, 0)
    // gives 2 + 1 = 3, and the zero vector falls to x and gives 1.
    const Case cases[] = {
        {{1, 0.5f, -0.5f}, 0}, {{-2, 1, 1}, 1},          {{0.1f, 0.3f, 0.2f}, 2}, {{0, -1, 0}, 3},
        {{0, 0, 9}, 4},        {{0.1f, 0.1f, -0.2f}, 5}, {{1, 1, 1}, 0},          {{0, 1, -1}, 2}, // ties go to x, then y
        {{0, 0, 0}, 1},
    };
    const V position = {2.5f, -9.0f, 7.25f}; // cell (2, -3, 7) at size 1
    for (const Case& c : cases)
    {
        EXPECT_EQ(VoxelCollisionCache::ComputeDirectionCode(c.direction), c.code);
        EXPECT_EQ(VoxelCollisionCache::ComputeRawKey(position, c.direction, 1.0f), CellHash(2, -3, 7) ^ c.code);
    }
    // Same cell, same dominant signed axis, any length: one key. A different
    // axis or sign in the same cell: a different key with the same high half.
    const V inCell = {2.9f, -11.9f, 7.0f};
    // Both directions have code 2, since 0.1 and 100 are the largest components, on +y. The cells
    // match too: -11.9 / 4 floors to -3, as does -9 / 4.
    uint64_t k = VoxelCollisionCache::ComputeRawKey(position, {0, 0.1f, 0}, 1.0f);
    EXPECT_EQ(VoxelCollisionCache::ComputeRawKey(inCell, {0.5f, 100, -3}, 1.0f), k);
    // Code 3 instead of 2 alters only the lowest bit, as the code is XORed into the hash.
    uint64_t other = VoxelCollisionCache::ComputeRawKey(inCell, {0, -100, 0}, 1.0f);
    EXPECT_NE(other, k);
    EXPECT_EQ(other >> 32, k >> 32);
}

TEST(CollisionVoxelCache, StoresLooksUpAndOverwritesEntries)
{
    VoxelCollisionCache cache;
    VoxelCachePlane plane;
    int flags = 0;
    void* collider = nullptr;
    int colliderA = 0, colliderB = 0;
    EXPECT_FALSE(cache.TryGetCachedCollision({1, 1, 1}, {1, 0, 0}, plane, flags, collider, 1.0f));

    // Stored in cell (1, 0, 1); the next lookup at (1.7, 2, 1.5) lands there too, as 2 / 4 floors
    // to 0.
    EXPECT_TRUE(cache.CacheCollision({1.2f, 1, 1}, {1, 0, 0}, {0, 1, 0, -2}, 7, &colliderA, 1.0f));
    ASSERT_TRUE(cache.TryGetCachedCollision({1.7f, 2, 1.5f}, {3, 1, 0}, plane, flags, collider, 1.0f));
    EXPECT_EQ(plane.b, 1.0f);
    EXPECT_EQ(plane.d, -2.0f);
    EXPECT_EQ(flags, 7);
    EXPECT_EQ(collider, &colliderA);
    // The other direction of the same cell is not cached.
    EXPECT_FALSE(cache.TryGetCachedCollision({1.2f, 1, 1}, {-1, 0, 0}, plane, flags, collider, 1.0f));

    EXPECT_TRUE(cache.CacheCollision({1.2f, 1, 1}, {1, 0, 0}, {1, 0, 0, 5}, 9, &colliderB, 1.0f));
    EXPECT_EQ(cache.GetEntryCount(), 1u);
    ASSERT_TRUE(cache.TryGetCachedCollision({1.2f, 1, 1}, {1, 0, 0}, plane, flags, collider, 1.0f));
    EXPECT_EQ(plane.a, 1.0f);
    EXPECT_EQ(flags, 9);
    EXPECT_EQ(collider, &colliderB);
}

TEST(CollisionVoxelCache, PositionsWhoseKeyIsAMarkerAreCachedToo)
{
    VoxelCollisionCache cache;
    // Cell (0, 0, 0) moving +x at size 1 is the deleted marker's own key;
    // a far-off cell clamps onto the empty marker's cell.
    struct Case
    {
        V position;
        V direction;
        uint64_t marker;
    };
    const Case cases[] = {
        {{0.5f, 0.5f, 0.5f}, {1, 0, 0}, cache.GetDeletedKey()},
        {{1e30f, 1e30f, 1e30f}, {1, 1, 1}, cache.GetEmptyKey()},
    };
    int flags = 0;
    for (const Case& c : cases)
    {
        EXPECT_EQ(VoxelCollisionCache::ComputeRawKey(c.position, c.direction, 1.0f), c.marker);
        uint64_t key = cache.ComputeKey(c.position, c.direction, 1.0f);
        EXPECT_NE(key, cache.GetEmptyKey());
        EXPECT_NE(key, cache.GetDeletedKey());
        // The flags number the cases 1 and 2, so the second loop can tell the entries apart. Both
        // keys must be moved off the markers without becoming equal.
        EXPECT_TRUE(cache.CacheCollision(c.position, c.direction, {0, 0, 1, 0}, ++flags, nullptr, 1.0f));
    }
    EXPECT_EQ(cache.GetEntryCount(), 2u);
    flags = 0;
    for (const Case& c : cases)
    {
        VoxelCachePlane plane;
        int got = 0;
        // Starts non-null so that the stored null collider is seen to be written.
        void* collider = &flags;
        ASSERT_TRUE(cache.TryGetCachedCollision(c.position, c.direction, plane, got, collider, 1.0f));
        EXPECT_EQ(got, ++flags);
        EXPECT_EQ(collider, nullptr);
    }
}

TEST(CollisionVoxelCache, GrowsAndClearsBackToTheDefaultSize)
{
    VoxelCollisionCache cache;
    const size_t initialBuckets = cache.GetBucketCount();
    for (int i = 0; i < 1000; ++i)
        cache.CacheCollision({float(i), 0, 0}, {0, 1, 0}, {0, 1, 0, float(i)}, i, nullptr, 1.0f);
    EXPECT_EQ(cache.GetEntryCount(), 1000u);
    EXPECT_GT(cache.GetBucketCount(), initialBuckets);
    for (int i = 0; i < 1000; i += 97)
    {
        VoxelCachePlane plane;
        // -1 is never stored, so a lookup that left the flags untouched would fail even for i = 0.
        int flags = -1;
        void* collider = nullptr;
        // The probe stays in cell (i, 0, 0), as 3 / 4 floors to 0, and (0, 2, 1) still counts as
        // +y.
        ASSERT_TRUE(cache.TryGetCachedCollision({float(i) + 0.5f, 3, 0.5f}, {0, 2, 1}, plane, flags, collider, 1.0f));
        EXPECT_EQ(flags, i);
    }
    cache.Clear();
    EXPECT_EQ(cache.GetEntryCount(), 0u);
    EXPECT_EQ(cache.GetBucketCount(), initialBuckets);
    VoxelCachePlane plane;
    int flags = 0;
    void* collider = nullptr;
    EXPECT_FALSE(cache.TryGetCachedCollision({5, 0, 0}, {0, 1, 0}, plane, flags, collider, 1.0f));
}
