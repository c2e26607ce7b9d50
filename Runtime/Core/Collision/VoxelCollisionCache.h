#pragma once
// World-collision planes remembered per cell of space and direction of
// travel. A key is the MurmurHash64A of the three cell coordinates (cells are
// s wide and 4·s tall) with the dominant signed axis of the direction XORed
// into its low half; the table hashes only the high half, so the six
// directions of a cell share a probe sequence. Nothing here is persisted.
//
// Threading: none; the owner serialises all calls. Errors: none; cell
// coordinates outside the int range are clamped, and a key that would equal
// one of the table's two marker keys is moved off it.
#include <cstddef>
#include <cstdint>

struct VoxelCacheVector3
{
    float x, y, z;
};

struct VoxelCachePlane
{
    float a, b, c, d;
};

class VoxelCollisionCache
{
public:
    static constexpr uint64_t kKeySeed = 0xdeadbeef186726feull;

    VoxelCollisionCache();
    ~VoxelCollisionCache();
    VoxelCollisionCache(const VoxelCollisionCache&) = delete;
    VoxelCollisionCache& operator=(const VoxelCollisionCache&) = delete;

    bool TryGetCachedCollision(const VoxelCacheVector3& position, const VoxelCacheVector3& direction, VoxelCachePlane& plane, int& flags,
                               void*& collider, float cellSize) const;
    // Inserts, or overwrites the entry of an existing key. Returns true.
    bool CacheCollision(const VoxelCacheVector3& position, const VoxelCacheVector3& direction, const VoxelCachePlane& plane, int flags,
                        void* collider, float cellSize);
    // Back to the default bucket count, every bucket empty.
    void Clear();

    size_t GetEntryCount() const;
    size_t GetBucketCount() const;

    // floor(float(double(x) / s)), floor(float(double(y) / (4 s))),
    // floor(float(double(z) / s)), each clamped to the int range (NaN to INT_MIN).
    static void ComputeCell(const VoxelCacheVector3& position, float cellSize, int32_t cell[3]);
    // 0/1 for +x/-x dominant, 2/3 for y, 4/5 for z (ties go to x, then y).
    static uint32_t ComputeDirectionCode(const VoxelCacheVector3& direction);
    // The key before it is moved off the marker keys.
    static uint64_t ComputeRawKey(const VoxelCacheVector3& position, const VoxelCacheVector3& direction, float cellSize);
    // The key the table uses.
    uint64_t ComputeKey(const VoxelCacheVector3& position, const VoxelCacheVector3& direction, float cellSize) const;

    uint64_t GetEmptyKey() const { return m_EmptyKey; }
    uint64_t GetDeletedKey() const { return m_DeletedKey; }

private:
    struct Table;
    Table* m_Table;
    uint64_t m_EmptyKey;
    uint64_t m_DeletedKey;
};
