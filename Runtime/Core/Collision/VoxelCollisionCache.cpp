#include "Runtime/Core/Collision/VoxelCollisionCache.h"

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstring>

#include "Runtime/Core/Containers/DenseHashMap.h"
#include "Runtime/Core/Utilities/MurmurHash.h"

namespace
{
struct CachedCollision
{
    VoxelCachePlane plane;
    int flags;
    void* collider;
};

struct HighHalfHash
{
    size_t operator()(uint64_t key) const { return static_cast<size_t>(key >> 32); }
};

int32_t FloorToCell(double quotient)
{
    float q = std::floor(static_cast<float>(quotient));
    if (std::isnan(q))
        return INT32_MIN;
    if (q >= 2147483648.0f)
        return INT32_MAX;
    if (q < -2147483648.0f)
        return INT32_MIN;
    return static_cast<int32_t>(q);
}
}

struct VoxelCollisionCache::Table
{
    dense_hash_map<uint64_t, CachedCollision, HighHalfHash> map;
};

void VoxelCollisionCache::ComputeCell(const VoxelCacheVector3& position, float cellSize, int32_t cell[3])
{
    double s = cellSize;
    cell[0] = FloorToCell(double(position.x) / s);
    cell[1] = FloorToCell(double(position.y) / (4.0 * s));
    cell[2] = FloorToCell(double(position.z) / s);
}

uint32_t VoxelCollisionCache::ComputeDirectionCode(const VoxelCacheVector3& d)
{
    float ax = std::fabs(d.x), ay = std::fabs(d.y), az = std::fabs(d.z);
    if (ax >= ay && ax >= az)
        return d.x > 0 ? 0 : 1;
    if (ay >= az)
        return d.y > 0 ? 2 : 3;
    return d.z > 0 ? 4 : 5;
}

uint64_t VoxelCollisionCache::ComputeRawKey(const VoxelCacheVector3& position, const VoxelCacheVector3& direction, float cellSize)
{
    int32_t cell[3];
    ComputeCell(position, cellSize, cell);
    uint8_t bytes[12];
    memcpy(bytes, cell, sizeof(bytes)); // little-endian x, y, z
    return MurmurHash64A(bytes, sizeof(bytes), kKeySeed) ^ ComputeDirectionCode(direction);
}

uint64_t VoxelCollisionCache::ComputeKey(const VoxelCacheVector3& position, const VoxelCacheVector3& direction, float cellSize) const
{
    uint64_t key = ComputeRawKey(position, direction, cellSize);
    // The markers are keys of real cells (the deleted one is cell 0, 0, 0
    // moving along +x at cell size 1); the table cannot hold them, so such a
    // key moves to the next high half, which stays the same for every
    // lookup of that cell and direction.
    while (key == m_EmptyKey || key == m_DeletedKey)
        key += uint64_t(1) << 32;
    return key;
}

VoxelCollisionCache::VoxelCollisionCache()
{
    const VoxelCacheVector3 maxVector = {FLT_MAX, FLT_MAX, FLT_MAX};
    const VoxelCacheVector3 minVector = {FLT_MIN, FLT_MIN, FLT_MIN};
    m_EmptyKey = ComputeRawKey(maxVector, maxVector, 1.0f);
    m_DeletedKey = ComputeRawKey(minVector, minVector, 1.0f);
    m_Table = VELKA_NEW(Table, kMemSTL)();
    m_Table->map.set_empty_key(m_EmptyKey);
    m_Table->map.set_deleted_key(m_DeletedKey);
}

VoxelCollisionCache::~VoxelCollisionCache() { VELKA_DELETE(m_Table, kMemSTL); }

bool VoxelCollisionCache::TryGetCachedCollision(const VoxelCacheVector3& position, const VoxelCacheVector3& direction,
                                                VoxelCachePlane& plane, int& flags, void*& collider, float cellSize) const
{
    auto it = m_Table->map.find(ComputeKey(position, direction, cellSize));
    if (it == m_Table->map.end())
        return false;
    plane = it->second.plane;
    flags = it->second.flags;
    collider = it->second.collider;
    return true;
}

bool VoxelCollisionCache::CacheCollision(const VoxelCacheVector3& position, const VoxelCacheVector3& direction,
                                         const VoxelCachePlane& plane, int flags, void* collider, float cellSize)
{
    // operator[] grows the table first when one more entry would pass its threshold.
    m_Table->map[ComputeKey(position, direction, cellSize)] = CachedCollision{plane, flags, collider};
    return true;
}

// gcc 12 at -O2 takes the swapped map's deleted key for unset, though it is
// set just before the swap.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
void VoxelCollisionCache::Clear()
{
    // The map's own clear shrinks to its minimum size, not its starting size.
    decltype(Table::map) fresh;
    fresh.set_empty_key(m_EmptyKey);
    fresh.set_deleted_key(m_DeletedKey);
    m_Table->map.swap(fresh);
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

size_t VoxelCollisionCache::GetEntryCount() const { return m_Table->map.size(); }

size_t VoxelCollisionCache::GetBucketCount() const { return m_Table->map.bucket_count(); }
