#pragma once
// The path state of one crowd agent: its position (always on path[0]), the
// target on the last polygon, and the polygons between them. The corridor is
// current while its stamp is non-zero and equals the mesh's change stamp;
// a stale corridor is still followed and repaired by the crowd's checks.
// Threading: one thread at a time per corridor; the mesh must not change
// meanwhile. Memory: the path comes from NavAlloc / NavRealloc.
#include <cstdint>

#include "Runtime/Navigation/Core/NavStatus.h"

class NavMeshQuery;
class TiledNavMesh;
struct QueryFilter;
typedef uint64_t PolyRef;

enum PathCorridorFlags
{
    kCorridorValid = 1,
    kCorridorPartial = 2,
};

class PathCorridor
{
public:
    PathCorridor() = default;
    ~PathCorridor() { Destroy(); }
    PathCorridor(const PathCorridor&) = delete;
    PathCorridor& operator=(const PathCorridor&) = delete;
    // Takes the other's path; the other is left without one.
    PathCorridor(PathCorridor&& other) noexcept { *this = static_cast<PathCorridor&&>(other); }
    PathCorridor& operator=(PathCorridor&& other) noexcept;

    bool Init(const TiledNavMesh* nav, int growthStep);
    void Destroy();
    void Reset(PolyRef ref, const float pos[3]);
    void ResetInvalid();
    void CutToTarget();
    // Grows in multiples of the growth step (the old buffer stays when that
    // fails); the target's height comes from the last polygon.
    NavStatus SetCorridor(const float target[3], const PolyRef* path, int count, bool partial, const NavMeshQuery& query);
    bool TrySetTargetOnSamePoly(PolyRef ref, const float pos[3]);

    NavStatus FindCorners(float* points, uint8_t* flags, PolyRef* polys, int& count, int maxCorners, const NavMeshQuery& query) const;
    void MovePosition(const float newPos[3], NavMeshQuery& query, const QueryFilter& filter);
    void OptimizePathVisibility(const float next[3], const NavMeshQuery& query, const QueryFilter& filter);
    bool OptimizePathTopology(NavMeshQuery& query, const QueryFilter& filter);
    bool MoveOverOffMeshConnection(PolyRef linkRef, float startPos[3], float endPos[3]);
    // Drops a leading off-mesh connection once it has been crossed; false
    // when nothing is left after it.
    bool DropLeadingConnection(PolyRef linkRef);

    bool IsValid() const { return (m_Flags & kCorridorValid) != 0; }
    bool IsPartial() const { return (m_Flags & kCorridorPartial) != 0; }
    bool IsStale() const;
    void SetValid(bool valid);
    void MarkStale(bool stale);
    void SetStamp(uint32_t stamp) { m_Stamp = stamp; }

    const float* GetPos() const { return m_Pos; }
    const float* GetTarget() const { return m_Target; }
    void SetTarget(const float target[3]);
    void SetPos(const float pos[3]);
    const PolyRef* GetPath() const { return m_Path; }
    int GetPathCount() const { return m_PathCount; }
    int GetCapacity() const { return m_Capacity; }
    PolyRef GetFirstPoly() const { return m_PathCount > 0 ? m_Path[0] : 0; }
    PolyRef GetLastPoly() const { return m_PathCount > 0 ? m_Path[m_PathCount - 1] : 0; }
    uint8_t GetFlags() const { return m_Flags; }
    uint32_t GetStamp() const { return m_Stamp; }
    const TiledNavMesh* GetNavMesh() const { return m_Nav; }

private:
    bool Reserve(int count);

    float m_Pos[3] = {0.0f, 0.0f, 0.0f};
    float m_Target[3] = {0.0f, 0.0f, 0.0f};
    const TiledNavMesh* m_Nav = nullptr;
    PolyRef* m_Path = nullptr;
    int m_PathCount = 0;
    int m_Capacity = 0;
    int m_GrowthStep = 0;
    uint8_t m_Flags = 0;
    uint32_t m_Stamp = 0;
};

// The visited polygons of a move become the path's start: from the last
// path polygon also visited, the visited ones back to it in reverse order,
// then the rest of the path, limited to capacity. Returns the new count.
int MergeCorridorStartMoved(PolyRef* path, int count, int capacity, const PolyRef* visited, int visitedCount);
// A shortcut replaces the path up to the last polygon it shares with it.
int MergeCorridorStartShortcut(PolyRef* path, int count, int capacity, const PolyRef* visited, int visitedCount);
