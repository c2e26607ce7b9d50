/*
 * Lets particles that start in the same voxel and head the same way share one plane. Find and
 * Insert both build their key with MakeKey, so an entry is met again only with a voxel size that
 * yields the same cells. A later insert under the same key replaces the earlier plane.
 */
#include "Runtime/Particles/CollisionPlaneCache.h"

#include <cmath>

namespace
{
// Cells beyond this many voxels from the origin cannot be told apart in the key.
constexpr double kCellLimit = 524287.0;

bool Cell(double value, double size, int64_t& out)
{
    const double c = std::floor(value / size);
    // The accepted cells run from -524288 to 524287, exactly the values 20 bits can tell apart, so
    // masking never merges two of them.
    if (!std::isfinite(c) || c < -kCellLimit - 1.0 || c > kCellLimit)
        return false;
    out = int64_t(c);
    return true;
}
}

int CollisionPlaneCache::DirectionCode(const Vector3f& d)
{
    const float ax = std::fabs(d.x), ay = std::fabs(d.y), az = std::fabs(d.z);
    if (ax >= ay && ax >= az)
        return d.x > 0.0f ? 0 : 1;
    if (ay >= az)
        return d.y > 0.0f ? 2 : 3;
    return d.z > 0.0f ? 4 : 5;
}

bool CollisionPlaneCache::MakeKey(const Vector3f& point, const Vector3f& direction, float voxelSize, uint64_t& key)
{
    // Written as a negation so that NaN also falls back to 0.5, as an infinite size does.
    if (!(voxelSize > 0.0f) || !std::isfinite(voxelSize))
        voxelSize = 0.5f;
    if (!std::isfinite(direction.x) || !std::isfinite(direction.y) || !std::isfinite(direction.z))
        return false;
    int64_t x, y, z;
    // With a voxel size of 0.5, the point (1.2, 3.0, -0.1) lies in cell (2, 1, -1), as y is
    // divided by 2.
    if (!Cell(point.x, voxelSize, x) || !Cell(point.y, 4.0 * double(voxelSize), y) || !Cell(point.z, voxelSize, z))
        return false;
    // 20 bits a cell coordinate, then 3 for the direction.
    const uint64_t mask = (uint64_t(1) << 20) - 1;
    key = (uint64_t(x) & mask) | ((uint64_t(y) & mask) << 20) | ((uint64_t(z) & mask) << 40);
    key = (key << 3) | uint64_t(DirectionCode(direction));
    return true;
}

bool CollisionPlaneCache::Find(const Vector3f& point, const Vector3f& direction, float voxelSize, Entry& out) const
{
    uint64_t key;
    if (!MakeKey(point, direction, voxelSize, key))
        return false;
    const auto found = m_Entries.find(key);
    if (found == m_Entries.end())
        return false;
    out = found->second;
    return true;
}

void CollisionPlaneCache::Insert(const Vector3f& point, const Vector3f& direction, const Plane& plane, int colliderInstanceID,
                                 int bodyInstanceID, float voxelSize)
{
    uint64_t key;
    if (!MakeKey(point, direction, voxelSize, key))
        return;
    // Overwriting a known key does not grow the map, so a full cache is emptied only for a new
    // one.
    if (m_Entries.size() >= kMaxEntries && m_Entries.find(key) == m_Entries.end())
        m_Entries.clear();
    Entry& entry = m_Entries[key];
    entry.plane = plane;
    entry.colliderInstanceID = colliderInstanceID;
    entry.bodyInstanceID = bodyInstanceID;
}
