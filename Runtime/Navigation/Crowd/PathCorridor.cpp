/*
 * Keeps an agent's path as a growable array of polygon references and edits it in place while the
 * agent moves, replans or crosses an off-mesh connection. SetCorridor stores a found path,
 * FindCorners reads the next turns from it, and MovePosition advances the position and grafts the
 * polygons it crossed onto the start. The two optimize methods rework the front of the path
 * through the shortcut merge. Both resets do nothing while there is no capacity, so Init comes
 * first. Validity is a flag and staleness a comparison of stamps, and SetCorridor sets the former
 * but leaves the latter to the caller.
 */
#include "Runtime/Navigation/Crowd/PathCorridor.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Navigation/Core/NavMeshAlloc.h"
#include "Runtime/Navigation/Core/NavMeshQuery.h"
#include "Runtime/Navigation/Core/TiledNavMesh.h"

namespace
{
// These sizes bound the stack arrays and the search effort of a single call, so each update costs
// a limited amount however long the path is.
const int kMoveVisited = 16;
const int kVisibilityPolys = 32;
const int kTopologyIterations = 8;
const int kTopologyPolys = 8;

void CorridorCopy3(float* dst, const float* src)
{
    dst[0] = src[0];
    dst[1] = src[1];
    dst[2] = src[2];
}

// Last path index found in visited and, for it, the smallest visited index.
void FindFurthest(const PolyRef* path, int count, const PolyRef* visited, int visitedCount, int& furthestPath, int& furthestVisited)
{
    furthestPath = -1;
    furthestVisited = -1;
    for (int i = count - 1; i >= 0; --i)
    {
        // The inner loop runs on after a match, so j ends at the smallest matching index; only the
        // outer loop stops at the first hit.
        bool found = false;
        for (int j = visitedCount - 1; j >= 0; --j)
            if (path[i] == visited[j])
            {
                furthestPath = i;
                furthestVisited = j;
                found = true;
            }
        if (found)
            break;
    }
}
} // namespace

// With path A B C D and visited A B E, the last shared polygon is B: required is 2, orig is 2, and
// the path becomes E B C D. The agent's new polygon E is then first.
int MergeCorridorStartMoved(PolyRef* path, int count, int capacity, const PolyRef* visited, int visitedCount)
{
    int furthestPath, furthestVisited;
    FindFurthest(path, count, visited, visitedCount, furthestPath, furthestVisited);
    // Without a shared polygon there is nowhere to join the two lists, so the path stays as it
    // was.
    if (furthestPath == -1 || furthestVisited == -1)
        return count;
    const int required = std::min(visitedCount - furthestVisited, capacity);
    const int orig = std::min(furthestPath + 1, count);
    int size = std::max(0, count - orig);
    // When both parts don't fit, the far end of the path is cut, never the polygons next to the
    // agent.
    if (required + size > capacity)
        size = capacity - required;
    // The tail must move before the visited polygons are written, or they could overwrite entries
    // still to be kept.
    if (size > 0)
        std::memmove(path + required, path + orig, size_t(size) * sizeof(PolyRef));
    for (int i = 0; i < required; ++i)
        path[i] = visited[(visitedCount - 1) - i];
    return required + size;
}

// Here visited already runs from the agent forwards, so it is copied in order. With path A B C D
// and shortcut A E D, the shared D is at path index 3 and shortcut index 2: A and E are copied, D
// is kept from the path, and the count falls to 3.
int MergeCorridorStartShortcut(PolyRef* path, int count, int capacity, const PolyRef* visited, int visitedCount)
{
    int furthestPath, furthestVisited;
    FindFurthest(path, count, visited, visitedCount, furthestPath, furthestVisited);
    // Index 0 means that only the shortcut's own start is shared, which leaves nothing to put
    // before it.
    if (furthestPath == -1 || furthestVisited <= 0)
        return count;
    const int required = std::min(furthestVisited, capacity);
    const int orig = furthestPath;
    int size = std::max(0, count - orig);
    if (required + size > capacity)
        size = capacity - required;
    if (size > 0)
        std::memmove(path + required, path + orig, size_t(size) * sizeof(PolyRef));
    for (int i = 0; i < required; ++i)
        path[i] = visited[i];
    return required + size;
}

bool PathCorridor::Init(const TiledNavMesh* nav, int growthStep)
{
    Destroy();
    if (growthStep <= 0)
        return false;
    m_Path = static_cast<PolyRef*>(NavAlloc(sizeof(PolyRef) * size_t(growthStep)));
    if (m_Path == nullptr)
        return false;
    m_Nav = nav;
    m_Capacity = growthStep;
    m_GrowthStep = growthStep;
    m_PathCount = 0;
    m_Flags = kCorridorValid;
    // A corridor without a mesh gets stamp 0, which IsStale reports as stale.
    m_Stamp = nav != nullptr ? nav->GetChangeStamp() : 0;
    return true;
}

void PathCorridor::Destroy()
{
    NavFree(m_Path);
    m_Path = nullptr;
    m_PathCount = 0;
    m_Capacity = 0;
}

// A zero ref leaves one zero entry in the path and clears the flags, while position and target
// keep their old values. The count is 1 even then, so callers must test validity, not the count.
void PathCorridor::Reset(PolyRef ref, const float pos[3])
{
    if (m_Capacity <= 0)
        return;
    m_Path[0] = ref;
    m_PathCount = 1;
    if (ref != 0)
    {
        CorridorCopy3(m_Pos, pos);
        CorridorCopy3(m_Target, pos);
        m_Flags = kCorridorValid;
    }
    else
        m_Flags = 0;
    m_Stamp = m_Nav->GetChangeStamp();
}

void PathCorridor::ResetInvalid()
{
    if (m_Capacity <= 0)
        return;
    m_Path[0] = 0;
    m_PathCount = 1;
    m_Flags = 0;
    m_Stamp = m_Nav->GetChangeStamp();
}

// Jumps to the end of the path: position and polygon change together, so the position still
// belongs to path[0].
void PathCorridor::CutToTarget()
{
    CorridorCopy3(m_Pos, m_Target);
    if (m_PathCount > 1)
    {
        m_Path[0] = m_Path[m_PathCount - 1];
        m_PathCount = 1;
    }
}

bool PathCorridor::Reserve(int count)
{
    if (count <= m_Capacity)
        return true;
    const int step = m_GrowthStep > 0 ? m_GrowthStep : 32;
    // Rounds up to a whole number of steps: 33 polygons with a step of 32 give (33 + 31) / 32 * 32
    // = 64.
    const int capacity = (count + step - 1) / step * step;
    PolyRef* grown = static_cast<PolyRef*>(NavRealloc(m_Path, sizeof(PolyRef) * size_t(capacity)));
    if (grown == nullptr)
        return false;
    m_Path = grown;
    m_Capacity = capacity;
    return true;
}

NavStatus PathCorridor::SetCorridor(const float target[3], const PolyRef* path, int count, bool partial, const NavMeshQuery& query)
{
    if (count < 0)
        count = 0;
    // If the buffer can't grow, the path is cut to the polygons that fit the old one.
    if (!Reserve(count))
        count = m_Capacity;
    if (count > 0)
        std::memmove(m_Path, path, size_t(count) * sizeof(PolyRef));
    m_PathCount = count;
    CorridorCopy3(m_Target, target);
    m_Flags = uint8_t((count != 0 ? kCorridorValid : 0) | (partial ? kCorridorPartial : 0));
    // Returns before the height lookup, which would otherwise index m_Path[-1]. The target and
    // flags have been replaced by now.
    if (count == 0)
        return kNavFailure | kNavInvalidParam;
    float height = m_Target[1];
    const NavStatus status = query.GetPolyHeight(m_Path[count - 1], m_Target, &height);
    if (!NavStatusFailed(status))
        m_Target[1] = height;
    return status;
}

// Lets a target slide within its polygon without a new search. A stale corridor is refused because
// its polygon references may no longer match the mesh.
bool PathCorridor::TrySetTargetOnSamePoly(PolyRef ref, const float pos[3])
{
    if (m_PathCount <= 0 || m_Path[m_PathCount - 1] != ref || IsStale())
        return false;
    CorridorCopy3(m_Target, pos);
    return true;
}

NavStatus PathCorridor::FindCorners(float* points, uint8_t* flags, PolyRef* polys, int& count, int maxCorners,
                                    const NavMeshQuery& query) const
{
    count = 0;
    if (m_PathCount <= 0 || maxCorners <= 0)
        return kNavSuccess;
    int n = 0;
    const NavStatus status = query.FindStraightPath(m_Pos, m_Target, m_Path, m_PathCount, points, flags, polys, &n, maxCorners);
    // A failed straight path is reported as success with no corners, so callers have to look at
    // count.
    if (NavStatusFailed(status) || n <= 0)
        return kNavSuccess;
    int first = 0;
    // Drops leading corners within 0.01 of the agent in the xz plane, since they give no direction
    // to steer. A connection's corner stays however near it is, because the agent still has to
    // cross it.
    while (first < n && (flags[first] & kNavStraightPathOffMeshConnection) == 0)
    {
        const float dx = points[3 * first] - m_Pos[0];
        const float dz = points[3 * first + 2] - m_Pos[2];
        if (dx * dx + dz * dz > 0.0001f)
            break;
        ++first;
    }
    if (first > 0)
    {
        n -= first;
        std::memmove(points, points + 3 * first, sizeof(float) * 3 * size_t(n));
        std::memmove(flags, flags + first, size_t(n));
        std::memmove(polys, polys + first, sizeof(PolyRef) * size_t(n));
    }
    // Corners after the first connection are cut: with the connection at index 2 of 4 corners, n
    // becomes 3.
    for (int i = 0; i < n; ++i)
        if (flags[i] & kNavStraightPathOffMeshConnection)
        {
            n = i + 1;
            break;
        }
    count = n;
    return kNavSuccess | (status & kNavPartialResult);
}

void PathCorridor::MovePosition(const float newPos[3], NavMeshQuery& query, const QueryFilter& filter)
{
    const float dx = newPos[0] - m_Pos[0];
    const float dz = newPos[2] - m_Pos[2];
    // A purely vertical change counts as no move.
    if (dx * dx + dz * dz == 0.0f || m_PathCount <= 0)
        return;
    float result[3];
    PolyRef visited[kMoveVisited];
    int visitedCount = 0;
    const NavStatus status = query.MoveAlongSurface(m_Path[0], m_Pos, newPos, &filter, result, visited, &visitedCount, kMoveVisited);
    if (NavStatusFailed(status))
    {
        // The position stays where it was; only the valid flag tells the caller that the move
        // failed.
        m_Flags &= uint8_t(~kCorridorValid);
        return;
    }
    // Merge first: the height below is looked up on path[0], which should by then be the polygon
    // the move ended on.
    m_PathCount = MergeCorridorStartMoved(m_Path, m_PathCount, m_Capacity, visited, visitedCount);
    float height = result[1];
    if (!NavStatusFailed(query.GetPolyHeight(m_Path[0], result, &height)))
        result[1] = height;
    CorridorCopy3(m_Pos, result);
}

void PathCorridor::OptimizePathVisibility(const float next[3], const NavMeshQuery& query, const QueryFilter& filter)
{
    if (m_PathCount <= 0)
        return;
    PolyRef polys[kVisibilityPolys];
    int count = 0;
    NavRaycastHit hit = {};
    const NavStatus status = query.Raycast(m_Path[0], m_Pos, next, &filter, &hit, polys, &count, kVisibilityPolys);
    if (NavStatusFailed(status))
        return;
    // A ray that stays in one polygon offers no shortcut, and one stopped before 99 percent of the
    // way to next must not replace the path.
    if (count > 1 && hit.t > 0.99f)
        m_PathCount = MergeCorridorStartShortcut(m_Path, m_PathCount, m_Capacity, polys, count);
}

bool PathCorridor::OptimizePathTopology(NavMeshQuery& query, const QueryFilter& filter)
{
    // Two polygons or fewer leave nothing between start and end to improve.
    if (m_PathCount <= 2)
        return false;
    PolyRef result[kTopologyPolys];
    int count = 0;
    query.InitPathSearch(m_Path[0], m_Path[m_PathCount - 1], m_Pos, m_Target, &filter);
    int done = 0;
    query.UpdatePathSearch(kTopologyIterations, &done);
    int found = 0;
    // The search may stop after its few iterations without reaching the target, so it is finalized
    // against the current path to yield a usable front part.
    NavStatus status = query.FinalizePathSearchPartial(&found, m_Path, m_PathCount);
    if (!NavStatusFailed(status))
        status = query.CopyPathSearchResult(result, &count, kTopologyPolys);
    if (NavStatusFailed(status) || count <= 0)
        return false;
    m_PathCount = MergeCorridorStartShortcut(m_Path, m_PathCount, m_Capacity, result, count);
    // True means that the search gave a result, not that the path changed.
    return true;
}

bool PathCorridor::MoveOverOffMeshConnection(PolyRef linkRef, float startPos[3], float endPos[3])
{
    int index = -1;
    for (int i = 0; i < m_PathCount; ++i)
        if (m_Path[i] == linkRef)
        {
            index = i;
            break;
        }
    if (index < 0)
        return false;
    // Read before the move below overwrites it; the end point lookup takes the polygon the agent
    // comes from. It is 0 when the connection already leads the path.
    const PolyRef previous = index > 0 ? m_Path[index - 1] : 0;
    if (index > 0)
    {
        std::memmove(m_Path, m_Path + index, sizeof(PolyRef) * size_t(m_PathCount - index));
        m_PathCount -= index;
    }
    // On failure the path has already been shortened to start at the connection, but the position
    // is unchanged.
    if (NavStatusFailed(m_Nav->GetOffMeshConnectionEndPoints(previous, linkRef, startPos, endPos)))
        return false;
    CorridorCopy3(m_Pos, endPos);
    return true;
}

bool PathCorridor::DropLeadingConnection(PolyRef linkRef)
{
    // If another polygon leads, there is nothing to drop, and the result only says whether a path
    // exists.
    if (m_PathCount <= 0 || m_Path[0] != linkRef)
        return m_PathCount > 0;
    if (m_PathCount == 1)
        return false;
    std::memmove(m_Path, m_Path + 1, sizeof(PolyRef) * size_t(m_PathCount - 1));
    --m_PathCount;
    return true;
}

PathCorridor& PathCorridor::operator=(PathCorridor&& other) noexcept
{
    if (this == &other)
        return *this;
    Destroy();
    std::memcpy(m_Pos, other.m_Pos, sizeof(m_Pos));
    std::memcpy(m_Target, other.m_Target, sizeof(m_Target));
    m_Nav = other.m_Nav;
    m_Path = other.m_Path;
    m_PathCount = other.m_PathCount;
    m_Capacity = other.m_Capacity;
    m_GrowthStep = other.m_GrowthStep;
    m_Flags = other.m_Flags;
    m_Stamp = other.m_Stamp;
    // Ownership has passed over, so the source must forget the buffer or its destructor would free
    // it a second time.
    other.m_Path = nullptr;
    other.m_PathCount = 0;
    other.m_Capacity = 0;
    return *this;
}

// The null test stands before the last comparison, which reads the stamp through the mesh.
bool PathCorridor::IsStale() const { return m_Stamp == 0 || m_Nav == nullptr || m_Stamp != m_Nav->GetChangeStamp(); }

void PathCorridor::SetValid(bool valid)
{
    if (valid)
        m_Flags |= kCorridorValid;
    else
        m_Flags &= uint8_t(~kCorridorValid);
}

// Clearing staleness adopts the mesh's current stamp, so it needs a mesh; marking stale does not.
void PathCorridor::MarkStale(bool stale) { m_Stamp = stale ? 0 : m_Nav->GetChangeStamp(); }

// Neither setter touches the path: the caller must keep the target on the last polygon and the
// position on the first.
void PathCorridor::SetTarget(const float target[3]) { CorridorCopy3(m_Target, target); }
void PathCorridor::SetPos(const float pos[3]) { CorridorCopy3(m_Pos, pos); }
