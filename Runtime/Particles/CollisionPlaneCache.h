#pragma once
// The planes a collision module's rays found, keyed by voxel: a particle
// whose step starts in the same cell and heads the same main way as an
// earlier ray meets that ray's plane without a ray of its own.
// Threading: owned by one collision module, touched only by its system's
// update. Errors: a point or voxel size that cannot form a key (NaN,
// infinite) finds nothing and stores nothing.
#include <cstdint>
#include <unordered_map>

#include "Runtime/Math/Geometry/Plane.h"
#include "Runtime/Math/Vector3.h"

class CollisionPlaneCache
{
public:
    // Past this many entries the cache starts again empty, so that a
    // moving emitter cannot grow it without bound.
    static constexpr size_t kMaxEntries = 65536;

    struct Entry
    {
        Plane plane;
        int colliderInstanceID = 0;
        int bodyInstanceID = 0;
    };

    // The key of (point, direction, voxel size): the cell floor(x / v),
    // floor(y / 4v), floor(z / v) and the direction code of the largest
    // component (+x 0, -x 1, +y 2, -y 3, +z 4, -z 5; ties to x, then y; an
    // exact 0 counts as negative). A voxel size not above 0 counts as 0.5.
    // False when no key can be formed.
    static bool MakeKey(const Vector3f& point, const Vector3f& direction, float voxelSize, uint64_t& key);
    static int DirectionCode(const Vector3f& direction);

    bool Find(const Vector3f& point, const Vector3f& direction, float voxelSize, Entry& out) const;
    void Insert(const Vector3f& point, const Vector3f& direction, const Plane& plane, int colliderInstanceID, int bodyInstanceID,
                float voxelSize);
    void Clear() { m_Entries = {}; }
    size_t Size() const { return m_Entries.size(); }

private:
    std::unordered_map<uint64_t, Entry> m_Entries;
};
