/*
 * Answers path, nearest-point, ray and wall questions on a tiled navigation mesh that it only
 * reads. A path search is spread over calls: InitPathSearch seeds the main node pool and open
 * list, UpdatePathSearch expands nodes in slices, a finalize call reverses the parent chain, and
 * CopyPathSearchResult hands out the polygons and clears the state. FindStraightPath then turns
 * that corridor into corners. FindDistanceToWall shares the main pool and so must not run between
 * those steps, while MoveAlongSurface and FindLocalNeighbourhood use a small pool of their own.
 */
#include "Runtime/Navigation/Core/NavMeshQuery.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <new>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Navigation/Core/NavMeshAlloc.h"
#include "Runtime/Navigation/Core/NavMeshGeometry.h"

namespace
{
// Shrinks the straight-line estimate a little: 10 units left count as 9.99.
const float kHeuristicScale = 0.999f;
const int kTinyPoolNodes = 64;
const int kTinyPoolBuckets = 32;
const int kLocalQueueSize = 48;
// Stride of the neighbour arrays: edge j owns the entries from 4 * j on, and a 0 ends its group
// early.
const int kNeighboursPerEdge = 4;
// A walk over damaged geometry could otherwise bounce between two polygons.
const int kMaxRaycastSteps = 1 << 16;

bool QFinite(const float v[3]) { return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]); }
void QCopy(float out[3], const float v[3]) { std::memcpy(out, v, sizeof(float) * 3); }
float QDistSqr(const float a[3], const float b[3])
{
    const float d[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    return d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
}
float QDist(const float a[3], const float b[3]) { return std::sqrt(QDistSqr(a, b)); }
void QLerp(float out[3], const float a[3], const float b[3], float t)
{
    for (int k = 0; k < 3; ++k)
        out[k] = a[k] + (b[k] - a[k]) * t;
}
// Goes by the reference alone; it does not tell whether the connection still exists, so the
// methods that need its data look it up as well.
bool IsQConnection(PolyRef ref) { return DecodeNavPolyKind(ref) == kNavPolyKindOffMeshConnection; }
const NavLink* QNextLink(const TiledNavMesh& nav, const NavLink* link) { return link->next >= 0 ? nav.GetLink(link->next) : nullptr; }

const float* QDetailVertex(const NavMeshTile& tile, const NavPoly& poly, const NavPolyDetail& detail, uint16_t index)
{
    return index < poly.vertCount ? tile.verts + 3 * poly.verts[index]
                                  : tile.detailVerts + 3 * (detail.vertBase + uint32_t(index - poly.vertCount));
}

// Appends a corner, or takes over the last one's flags and reference when it
// is the same point. kNavInProgress while the path goes on.
NavStatus QAppendVertex(const float pos[3], uint8_t flags, PolyRef ref, float* points, uint8_t* pointFlags, PolyRef* pointRefs, int& count,
                        int maxPoints)
{
    // A repeated point keeps its position but takes the new flags and reference, so a corner that
    // falls on the end becomes the end instead of a double. This branch needs no free slot.
    if (count > 0 && VEqual(&points[3 * (count - 1)], pos))
    {
        if (pointFlags != nullptr)
            pointFlags[count - 1] = flags;
        if (pointRefs != nullptr)
            pointRefs[count - 1] = ref;
    }
    else
    {
        QCopy(&points[3 * count], pos);
        if (pointFlags != nullptr)
            pointFlags[count] = flags;
        if (pointRefs != nullptr)
            pointRefs[count] = ref;
        ++count;
        // Reported as soon as the last slot is taken, even if the point just written is the end.
        // FindStraightPath stops on it, which is why the write above can rely on a free slot.
        if (count >= maxPoints)
            return kNavSuccess | kNavBufferTooSmall;
    }
    return flags == kNavStraightPathEnd ? kNavSuccess : kNavInProgress;
}
} // namespace

float GetPolyCost(PolyRef ref, const TiledNavMesh& nav, const QueryFilter& filter)
{
    // A costModifier of -1 means the connection has no cost of its own and falls back to its area,
    // like a polygon. The mask keeps the area index below kNavMaxAreas.
    if (IsQConnection(ref))
    {
        const OffMeshConnection* connection = nav.GetOffMeshConnection(ref);
        if (connection != nullptr && connection->costModifier != -1.0f)
            return connection->costModifier;
    }
    return filter.areaCost[nav.GetPolyArea(ref) & (kNavMaxAreas - 1)];
}

NavMeshQuery* CreateNavMeshQuery(const TiledNavMesh* nav, int maxNodes)
{
    void* memory = NavAlloc(sizeof(NavMeshQuery));
    if (memory == nullptr)
        return nullptr;
    // Placement new into hook memory: the object must go back through DestroyNavMeshQuery, which
    // runs the destructor by hand, and not through delete. A failed Init takes the same way out,
    // so partly built pools are released.
    NavMeshQuery* query = new (memory) NavMeshQuery();
    if (NavStatusFailed(query->Init(nav, maxNodes)))
    {
        DestroyNavMeshQuery(query);
        return nullptr;
    }
    return query;
}

void DestroyNavMeshQuery(NavMeshQuery* query)
{
    if (query == nullptr)
        return;
    query->~NavMeshQuery();
    NavFree(query);
}

void NavMeshQuery::Release()
{
    // The search state holds pointers into the node pool, so it is reset together with the pools.
    // Init starts with this call and can therefore be repeated on a live object.
    m_TinyPool.Destroy();
    m_NodePool.Destroy();
    m_OpenList.Destroy();
    m_Nav = nullptr;
    m_Query = SearchState();
}

NavStatus NavMeshQuery::Init(const TiledNavMesh* nav, int maxNodes)
{
    Release();
    if (nav == nullptr || maxNodes < 0 || maxNodes > kNavMaxPoolNodes)
        return kNavFailure | kNavInvalidParam;
    m_Nav = nav;
    NavStatus status = m_TinyPool.Init(kTinyPoolNodes, kTinyPoolBuckets);
    if (NavStatusFailed(status))
        return status;
    // Zero nodes is a valid set-up without path search: InitPathSearch and FindDistanceToWall then
    // refuse, while the local searches and point lookups still work.
    if (maxNodes == 0)
        return kNavSuccess;
    int hashSize = 1;
    // Rounds a quarter of the node count up to a power of two: 1000 nodes give 250, so 256
    // buckets, about four nodes in each when full.
    while (hashSize < maxNodes / 4)
        hashSize <<= 1;
    status = m_NodePool.Init(maxNodes, hashSize);
    if (NavStatusFailed(status))
        return status;
    return m_OpenList.Init(maxNodes);
}

NavStatus NavMeshQuery::ClosestPointOnPolyBoundary(PolyRef ref, const float pos[3], float out[3]) const
{
    if (IsQConnection(ref))
    {
        const OffMeshConnection* connection = m_Nav->GetOffMeshConnection(ref);
        if (connection == nullptr)
            return kNavFailure | kNavInvalidParam;
        const float* start = connection->endPoints[0].snappedPos;
        const float* end = connection->endPoints[1].snappedPos;
        QCopy(out, QDistSqr(pos, end) > QDistSqr(pos, start) ? start : end);
        return kNavSuccess;
    }
    const NavMeshTile* tile = nullptr;
    const NavPoly* poly = nullptr;
    if (ref == 0 || NavStatusFailed(m_Nav->GetTileAndPolyByRef(ref, &tile, &poly)))
        return kNavFailure | kNavInvalidParam;
    ClosestPointOnPolyBoundaryXZ(pos, *tile, *poly, out);
    return kNavSuccess;
}

NavStatus NavMeshQuery::ClosestPointOnPoly(PolyRef ref, const float pos[3], float out[3]) const
{
    if (IsQConnection(ref) && m_Nav->GetOffMeshConnection(ref) == nullptr)
        return kNavFailure;
    // First the XZ position, then the height of the detail surface at that position; where no
    // height is found, the height from the boundary step stays.
    const NavStatus status = ClosestPointOnPolyBoundary(ref, pos, out);
    if (NavStatusFailed(status) || IsQConnection(ref))
        return status;
    float height;
    if (!NavStatusFailed(GetPolyHeight(ref, out, &height)))
        out[1] = height;
    return kNavSuccess;
}

NavStatus NavMeshQuery::GetPolyHeight(PolyRef ref, const float pos[3], float* height) const
{
    if (IsQConnection(ref))
    {
        const OffMeshConnection* connection = m_Nav->GetOffMeshConnection(ref);
        if (connection == nullptr)
            return kNavFailure | kNavInvalidParam;
        const float* start = connection->endPoints[0].snappedPos;
        const float* end = connection->endPoints[1].snappedPos;
        // Blends the end heights by the distances to both ends, not by projection: ends at heights
        // 0 and 10 with distances 3 and 1 give 10 * 3 / 4 = 7.5. Both distances 0 would divide by
        // zero and give the start height instead.
        const float d0 = QDist(pos, start);
        const float d1 = QDist(pos, end);
        *height = d0 + d1 > 0.0f ? start[1] + (end[1] - start[1]) * d0 / (d0 + d1) : start[1];
        return kNavSuccess;
    }
    const NavMeshTile* tile = nullptr;
    const NavPoly* poly = nullptr;
    if (ref == 0 || NavStatusFailed(m_Nav->GetTileAndPolyByRef(ref, &tile, &poly)))
        return kNavFailure | kNavInvalidParam;
    const NavPolyDetail& detail = tile->detailMeshes[poly - tile->polys];
    // A polygon without detail triangles has no surface to take a height from.
    if (detail.triCount == 0)
        return kNavFailure | kNavInvalidParam;
    for (int t = 0; t < detail.triCount; ++t)
    {
        const NavDetailTri& tri = tile->detailTris[detail.triBase + uint32_t(t)];
        float h;
        if (ClosestHeightPointTriangle(pos, QDetailVertex(*tile, *poly, detail, tri.v[0]), QDetailVertex(*tile, *poly, detail, tri.v[1]),
                                       QDetailVertex(*tile, *poly, detail, tri.v[2]), h))
        {
            *height = h;
            return kNavSuccess;
        }
    }
    // No triangle covers pos, for instance just outside the outline: use the height of the nearest
    // triangle edge in XZ. The lookup thus succeeds for a far-off point too, as long as the
    // polygon has detail triangles.
    float best = FLT_MAX;
    float bestHeight = pos[1];
    for (int t = 0; t < detail.triCount; ++t)
    {
        const NavDetailTri& tri = tile->detailTris[detail.triBase + uint32_t(t)];
        const float* v[3] = {QDetailVertex(*tile, *poly, detail, tri.v[0]), QDetailVertex(*tile, *poly, detail, tri.v[1]),
                             QDetailVertex(*tile, *poly, detail, tri.v[2])};
        const int edges[3][2] = {{2, 0}, {0, 1}, {1, 2}};
        for (const auto& edge : edges)
        {
            float s;
            const float d = DistancePtSegSqrXZ(pos, v[edge[0]], v[edge[1]], s);
            if (d < best)
            {
                best = d;
                bestHeight = v[edge[0]][1] + (v[edge[1]][1] - v[edge[0]][1]) * s;
            }
        }
    }
    *height = bestHeight;
    return kNavSuccess;
}

namespace
{
// Gathers the best polygon over however many batches QueryPolygons hands to Process. The three
// plain pointers have no default and are borrowed, so they must be set before the query and
// outlive it.
struct NearestPolyQuery : NavPolyQuery
{
    const NavMeshQuery* query;
    const QueryFilter* filter;
    const float* centre;
    PolyRef best = 0;
    float bestDistance = FLT_MAX;
    float bestPoint[3] = {0.0f, 0.0f, 0.0f};

    void Process(const NavMeshTile* tile, const NavPoly* const* polys, const PolyRef* refs, int count) override
    {
        const TiledNavMesh& nav = *query->GetNavMesh();
        for (int i = 0; i < count; ++i)
        {
            if (!filter->PassFilter(refs[i], nav))
                continue;
            float point[3];
            ClosestPointOnPolyBoundaryXZ(centre, *tile, *polys[i], point);
            float height;
            if (!NavStatusFailed(query->GetPolyHeight(refs[i], point, &height)))
                point[1] = height;
            // The full 3D distance tells stacked floors apart: with floors at 0 and 3 and the
            // centre at height 1, the squared distances 1 and 4 pick the lower one. Equal
            // distances keep the first polygon met.
            const float d = QDistSqr(centre, point);
            if (d < bestDistance)
            {
                bestDistance = d;
                best = refs[i];
                QCopy(bestPoint, point);
            }
        }
    }
};
} // namespace

NavStatus NavMeshQuery::FindNearestPoly(const float centre[3], const float extents[3], const QueryFilter* filter, PolyRef* nearestRef,
                                        float nearestPoint[3]) const
{
    // Outputs are cleared before the checks, so they hold defined values after a failure. With no
    // match the reference stays 0, and callers have to test it as well as the status.
    if (nearestRef != nullptr)
        *nearestRef = 0;
    if (nearestPoint != nullptr)
        nearestPoint[0] = nearestPoint[1] = nearestPoint[2] = 0.0f;
    if (filter == nullptr || !QFinite(centre) || !QFinite(extents))
        return kNavFailure | kNavInvalidParam;
    NearestPolyQuery nearest;
    nearest.query = this;
    nearest.filter = filter;
    nearest.centre = centre;
    const NavStatus status = m_Nav->QueryPolygons(centre, extents, &nearest);
    if (nearestRef != nullptr)
        *nearestRef = nearest.best;
    if (nearestPoint != nullptr)
        QCopy(nearestPoint, nearest.bestPoint);
    return status;
}

NavStatus NavMeshQuery::InitPathSearch(PolyRef startRef, PolyRef endRef, const float startPos[3], const float endPos[3],
                                       const QueryFilter* filter)
{
    // Starts from a failed status so that an early return leaves nothing for UpdatePathSearch to
    // continue. The filter is kept by pointer and must stay alive until the search ends.
    m_Query = SearchState();
    m_Query.status = kNavFailure;
    m_Query.startRef = startRef;
    m_Query.endRef = endRef;
    if (startPos != nullptr)
        QCopy(m_Query.startPos, startPos);
    if (endPos != nullptr)
        QCopy(m_Query.endPos, endPos);
    m_Query.filter = filter;
    m_Query.removalStamp = m_Nav->GetRemovalStamp();
    if (startRef == 0 || endRef == 0 || !m_Nav->IsValidPolyRef(startRef) || !m_Nav->IsValidPolyRef(endRef) || filter == nullptr ||
        startPos == nullptr || endPos == nullptr || !QFinite(startPos) || !QFinite(endPos))
        return m_Query.status = kNavFailure | kNavInvalidParam;
    if (m_NodePool.GetMaxNodes() == 0)
        return m_Query.status = kNavFailure | kNavInvalidParam;
    if (!filter->PassFilter(startRef, *m_Nav))
        return m_Query.status = kNavFailure;
    if (startRef == endRef)
        return m_Query.status = kNavSuccess;

    m_NodePool.Clear();
    m_OpenList.Clear();
    float closest[3];
    // The estimate is measured from the point of the start polygon nearest the goal, not from
    // startPos, much as ExpandNeighbour rates the polygons it reaches.
    if (NavStatusFailed(ClosestPointOnPoly(startRef, endPos, closest)))
        QCopy(closest, startPos);
    const float h = QDist(endPos, closest) * kHeuristicScale;
    NavNode* start = m_NodePool.GetNode(startRef);
    QCopy(start->pos, startPos);
    // Pool indices begin at 1, so parent 0 marks the root and ends the walks along the chain.
    start->SetParent(0);
    start->cost = 0.0f;
    start->total = h;
    start->id = startRef;
    start->state = kNavNodeOpen;
    m_OpenList.Push(start);
    // Until something closer turns up the start is the best node, so even a search that goes
    // nowhere yields a path of one polygon.
    m_Query.lastBestNode = start;
    m_Query.lastBestNodeCost = h;
    return m_Query.status = kNavInProgress;
}

// The portal GetPortalPoints gives for the link's target, read from the link
// itself when it is the first of from's links to that target (always, but
// for a polygon that reaches one neighbour over two edges).
bool NavMeshQuery::LinkPortal(const NavLink* link, PolyRef from, float left[3], float right[3]) const
{
    if (IsQConnection(from) || IsQConnection(link->ref))
        return !NavStatusFailed(GetPortalPoints(from, link->ref, left, right));
    // Finding an earlier link to the same target means GetPortalPoints would pick that one, so its
    // answer is used to keep both in step. A null l means the link is not in the list of from at
    // all.
    for (const NavLink* l = m_Nav->GetFirstLink(from); l != link; l = QNextLink(*m_Nav, l))
        if (l == nullptr || l->ref == link->ref)
            return !NavStatusFailed(GetPortalPoints(from, link->ref, left, right));
    const NavMeshTile* tile = nullptr;
    const NavPoly* poly = nullptr;
    m_Nav->GetTileAndPolyByRefUnsafe(from, &tile, &poly);
    if (link->edge >= poly->vertCount || !m_Nav->IsValidPolyRef(link->ref))
        return false;
    const float* v0 = tile->verts + 3 * poly->verts[link->edge];
    const float* v1 = tile->verts + 3 * poly->verts[(link->edge + 1) % poly->vertCount];
    QCopy(left, v0);
    QCopy(right, v1);
    // bmin and bmax are 255ths of the edge that a border link covers: 51 and 204 trim the portal
    // to the part from 0.2 to 0.8.
    if (link->side != kNavLinkInternal && (link->bmin > 0 || link->bmax < 255))
    {
        QLerp(left, v0, v1, std::max(float(link->bmin) / 255.0f, 0.0f));
        QLerp(right, v0, v1, std::min(float(link->bmax) / 255.0f, 1.0f));
    }
    return true;
}

void NavMeshQuery::ExpandNeighbour(const NavLink* link, PolyRef parentRef, PolyRef currentRef, NavNode* current, float currentCost)
{
    const QueryFilter& filter = *m_Query.filter;
    const PolyRef neighbour = link->ref;
    if (neighbour == 0 || neighbour == parentRef || !filter.PassFilter(neighbour, *m_Nav))
        return;
    NavNode* node = m_NodePool.GetNode(neighbour);
    if (node == nullptr)
    {
        // A full pool does not stop the search: the flag sticks in the status and the nodes
        // already known go on, so the result may be a detour or partial.
        m_Query.status |= kNavOutOfNodes;
        return;
    }
    // The position is fixed on first contact, at the point of the portal nearest to current->pos.
    // A later way in through another portal is still measured to this point, so only cost, total
    // and parent change then.
    if ((node->state & (kNavNodeOpen | kNavNodeClosed)) == 0)
    {
        float left[3];
        float right[3];
        if (!LinkPortal(link, currentRef, left, right))
            return;
        const float d[3] = {right[0] - left[0], right[1] - left[1], right[2] - left[2]};
        const float lengthSqr = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
        if (lengthSqr > 1e-4f)
        {
            const float e[3] = {current->pos[0] - left[0], current->pos[1] - left[1], current->pos[2] - left[2]};
            // The clamp keeps the crossing point off the portal ends: on a portal 10 units long it
            // lies between 0.5 and 9.5. Portals of about 0.01 units or less, the single points of
            // connections among them, use left.
            const float t = std::clamp((e[0] * d[0] + e[1] * d[1] + e[2] * d[2]) / lengthSqr, 0.05f, 0.95f);
            QLerp(node->pos, left, right, t);
        }
        else
            QCopy(node->pos, left);
    }
    // The stretch from current->pos to the portal lies in the current polygon, so it is charged at
    // that polygon's cost: 4 units at cost 2 add 8.
    float cost = current->cost + QDist(node->pos, current->pos) * currentCost;
    float heuristic = 0.0f;
    // The last leg inside the end polygon is real cost, not estimate, so the heuristic stays 0 and
    // ways into that polygon compare by full length.
    if (neighbour == m_Query.endRef)
        cost += QDist(m_Query.endPos, node->pos) * GetPolyCost(neighbour, *m_Nav, filter);
    else
    {
        float closest[3];
        if (NavStatusFailed(ClosestPointOnPolyBoundary(neighbour, m_Query.endPos, closest)))
            return;
        heuristic = QDist(m_Query.endPos, closest) * kHeuristicScale;
    }
    // May precede the cost test below: a fresh node always passes that test, and a rejected one
    // already has its place in the tree, so the chain from lastBestNode stays whole.
    if (heuristic < m_Query.lastBestNodeCost)
    {
        m_Query.lastBestNodeCost = heuristic;
        m_Query.lastBestNode = node;
    }
    const float total = cost + heuristic;
    // A known node changes only for a strictly lower total; equal totals keep the earlier parent.
    // A closed node that gets cheaper is opened again.
    if ((node->state & (kNavNodeOpen | kNavNodeClosed)) != 0 && node->total <= total)
        return;
    node->id = neighbour;
    node->SetParent(m_NodePool.GetNodeIndex(current));
    node->cost = cost;
    node->total = total;
    node->state &= ~kNavNodeClosed;
    // The list is ordered by total, so an open node whose total has just dropped has to be moved
    // to its new place; a closed or new one is not in the list and is pushed.
    if (node->state & kNavNodeOpen)
        m_OpenList.Modify(node);
    else
    {
        node->state |= kNavNodeOpen;
        m_OpenList.Push(node);
    }
}

NavStatus NavMeshQuery::UpdatePathSearch(int maxIterations, int* iterationsDone)
{
    if (iterationsDone != nullptr)
        *iterationsDone = 0;
    if (!(m_Query.status & kNavInProgress))
        return m_Query.status;
    if (!m_Nav->IsValidPolyRef(m_Query.startRef) || !m_Nav->IsValidPolyRef(m_Query.endRef))
        return m_Query.status = kNavFailure;
    // A removal since the last slice may have taken polygons that closed or
    // open nodes stand for, behind the front where no pop would notice.
    if (m_Query.removalStamp != m_Nav->GetRemovalStamp())
    {
        if (!SearchNodesValid())
            return m_Query.status = kNavFailure;
        m_Query.removalStamp = m_Nav->GetRemovalStamp();
    }
    int iterations = 0;
    while (iterations < maxIterations && !m_OpenList.Empty())
    {
        NavNode* best = m_OpenList.Pop();
        best->state = (best->state & ~kNavNodeOpen) | kNavNodeClosed;
        ++iterations;
        if (best->id == m_Query.endRef)
        {
            // Needed although ExpandNeighbour tracks the best node: another polygon may already
            // have reached an estimate of 0, and the strict comparison there would not replace it.
            m_Query.lastBestNode = best;
            m_Query.status = kNavSuccess | (m_Query.status & kNavStatusDetailMask);
            if (iterationsDone != nullptr)
                *iterationsDone = iterations;
            return m_Query.status;
        }
        // A tile removed since the last slice takes its polygons' links
        // with it; the node's own reference tells.
        if (!m_Nav->IsValidPolyRef(best->id))
        {
            m_Query.status = kNavFailure;
            if (iterationsDone != nullptr)
                *iterationsDone = iterations;
            return m_Query.status;
        }
        const NavNode* parent = m_NodePool.GetNodeAtIndex(best->Parent());
        const PolyRef parentRef = parent != nullptr ? parent->id : 0;
        const float cost = GetPolyCost(best->id, *m_Nav, *m_Query.filter);
        for (const NavLink* link = m_Nav->GetFirstLink(best->id); link != nullptr; link = QNextLink(*m_Nav, link))
            ExpandNeighbour(link, parentRef, best->id, best, cost);
    }
    // An empty list also ends in success: the goal was out of reach, and FinalizePathSearch adds
    // kNavPartialResult. Tested after the loop, so the last iteration of a slice can finish the
    // search.
    if (m_OpenList.Empty())
        m_Query.status = kNavSuccess | (m_Query.status & kNavStatusDetailMask);
    if (iterationsDone != nullptr)
        *iterationsDone = iterations;
    return m_Query.status;
}

bool NavMeshQuery::SearchNodesValid() const
{
    // Goes over the nodes handed out since the pool was last cleared, whether open or closed; the
    // + 1 turns the counter into a pool index.
    for (int i = 0; i < m_NodePool.GetNodeCount(); ++i)
        if (!m_Nav->IsValidPolyRef(m_NodePool.GetNodeAtIndex(uint32_t(i) + 1)->id))
            return false;
    return true;
}

int NavMeshQuery::ReverseChain(NavNode* from)
{
    NavNode* previous = nullptr;
    NavNode* node = from;
    int count = 0;
    // Turns each parent link round in place: C with parent B with parent A becomes A, B, C with
    // pathHead at A and count 3. The links are used up by this, so a second run from C would find
    // parent 0 and count 1. The bound on count ends the loop if the links ever formed a ring.
    do
    {
        NavNode* next = m_NodePool.GetNodeAtIndex(node->Parent());
        node->SetParent(m_NodePool.GetNodeIndex(previous));
        previous = node;
        node = next;
        ++count;
    } while (node != nullptr && count <= m_NodePool.GetMaxNodes());
    m_Query.pathHead = previous;
    return count;
}

NavStatus NavMeshQuery::FinalizePathSearch(int* pathCount)
{
    *pathCount = 0;
    if (NavStatusFailed(m_Query.status))
    {
        m_Query = SearchState();
        return kNavFailure;
    }
    if (m_Query.startRef == m_Query.endRef)
    {
        *pathCount = 1;
        return kNavSuccess;
    }
    if (m_Query.lastBestNode == nullptr)
    {
        m_Query = SearchState();
        return kNavFailure;
    }
    // The chain then ends at the polygon with the lowest estimate instead of the goal, and the
    // flag tells the caller. This also holds for a search stopped while still in progress.
    if (m_Query.lastBestNode->id != m_Query.endRef)
        m_Query.status |= kNavPartialResult;
    *pathCount = ReverseChain(m_Query.lastBestNode);
    return kNavSuccess | (m_Query.status & kNavStatusDetailMask);
}

NavStatus NavMeshQuery::FinalizePathSearchPartial(int* pathCount, const PolyRef* existing, int existingCount)
{
    *pathCount = 0;
    if (existingCount <= 0)
        return kNavFailure;
    if (NavStatusFailed(m_Query.status))
    {
        m_Query = SearchState();
        return kNavFailure;
    }
    if (m_Query.startRef == m_Query.endRef)
    {
        *pathCount = 1;
        return kNavSuccess;
    }
    NavNode* node = nullptr;
    // Looks from the far end of the old path for the last polygon this search has reached. With A,
    // B, C, D given and only A and B in the pool, the result is the path to B.
    for (int i = existingCount - 1; i >= 0 && node == nullptr; --i)
        node = m_NodePool.FindNode(existing[i]);
    if (node == nullptr)
        return kNavFailure;
    *pathCount = ReverseChain(node);
    return kNavSuccess | (m_Query.status & kNavStatusDetailMask);
}

NavStatus NavMeshQuery::CopyPathSearchResult(PolyRef* path, int* pathCount, int maxPath)
{
    *pathCount = 0;
    if (NavStatusFailed(m_Query.status))
    {
        m_Query = SearchState();
        return kNavFailure;
    }
    // Saved before the state is reset below, which would drop the partial and out-of-nodes
    // details.
    NavStatus details = m_Query.status & kNavStatusDetailMask;
    int count = 0;
    if (maxPath <= 0)
        details |= kNavBufferTooSmall;
    else if (m_Query.startRef == m_Query.endRef)
        path[count++] = m_Query.startRef;
    else
    {
        if (m_Query.pathHead == nullptr)
        {
            m_Query = SearchState();
            return kNavFailure;
        }
        for (const NavNode* node = m_Query.pathHead; node != nullptr; node = m_NodePool.GetNodeAtIndex(node->Parent()))
        {
            path[count++] = node->id;
            // Set when the buffer becomes full, so a path of 3 in a buffer of 3 carries the flag
            // too; the count from the finalize step tells whether anything was cut.
            if (count >= maxPath)
            {
                details |= kNavBufferTooSmall;
                break;
            }
        }
    }
    // The result can be fetched once: from here on pathHead is gone, and a new search has to begin
    // with InitPathSearch.
    m_Query = SearchState();
    *pathCount = count;
    return kNavSuccess | details;
}

NavStatus NavMeshQuery::GetPortalPoints(PolyRef from, PolyRef to, float left[3], float right[3]) const
{
    if (IsQConnection(from) || IsQConnection(to))
    {
        const NavLink* found = nullptr;
        // For a link at a connection, edge is the number of the end it attaches to, so values
        // above 1 are refused before they index endPoints.
        for (const NavLink* link = m_Nav->GetFirstLink(from); link != nullptr && found == nullptr; link = QNextLink(*m_Nav, link))
            if (link->ref == to)
                found = link;
        const OffMeshConnection* connection = m_Nav->GetOffMeshConnection(IsQConnection(from) ? from : to);
        if (found == nullptr || connection == nullptr || found->edge > 1)
            return kNavFailure;
        QCopy(left, connection->endPoints[found->edge].snappedPos);
        QCopy(right, left);
        return kNavSuccess;
    }
    const NavMeshTile* tile = nullptr;
    const NavPoly* poly = nullptr;
    const NavMeshTile* toTile = nullptr;
    const NavPoly* toPoly = nullptr;
    if (from == 0 || to == 0 || NavStatusFailed(m_Nav->GetTileAndPolyByRef(from, &tile, &poly)) ||
        NavStatusFailed(m_Nav->GetTileAndPolyByRef(to, &toTile, &toPoly)))
        return kNavFailure | kNavInvalidParam;
    // The first link to the target decides, and LinkPortal relies on that. Left is the start of
    // the edge in the winding of from, the side FindStraightPath expects.
    for (const NavLink* link = m_Nav->GetFirstLink(from); link != nullptr; link = QNextLink(*m_Nav, link))
    {
        if (link->ref != to || link->edge >= poly->vertCount)
            continue;
        const float* v0 = tile->verts + 3 * poly->verts[link->edge];
        const float* v1 = tile->verts + 3 * poly->verts[(link->edge + 1) % poly->vertCount];
        QCopy(left, v0);
        QCopy(right, v1);
        if (link->side != kNavLinkInternal && (link->bmin > 0 || link->bmax < 255))
        {
            QLerp(left, v0, v1, std::max(float(link->bmin) / 255.0f, 0.0f));
            QLerp(right, v0, v1, std::min(float(link->bmax) / 255.0f, 1.0f));
        }
        return kNavSuccess;
    }
    return kNavFailure | kNavInvalidParam;
}

NavStatus NavMeshQuery::FindStraightPath(const float startPos[3], const float endPos[3], const PolyRef* path, int pathSize, float* points,
                                         uint8_t* pointFlags, PolyRef* pointRefs, int* pointCount, int maxPoints) const
{
    *pointCount = 0;
    if (path == nullptr || pathSize <= 0 || path[0] == 0 || maxPoints <= 0 || !QFinite(startPos) || !QFinite(endPos))
        return kNavFailure | kNavInvalidParam;
    int count = 0;
    NavStatus stat = QAppendVertex(startPos, kNavStraightPathStart, path[0], points, pointFlags, pointRefs, count, maxPoints);
    if (stat != kNavInProgress)
    {
        *pointCount = count;
        return stat;
    }
    float closestEnd[3];
    QCopy(closestEnd, endPos);

    if (pathSize > 1)
    {
        float apex[3];
        float portalLeft[3];
        float portalRight[3];
        QCopy(apex, startPos);
        QCopy(portalLeft, apex);
        QCopy(portalRight, apex);
        int apexIndex = 0;
        int leftIndex = 0;
        int rightIndex = 0;
        PolyRef leftRef = path[0];
        PolyRef rightRef = path[0];
        uint32_t leftKind = 0;
        uint32_t rightKind = 0;
        // One side of the funnel crossed the other: its portal point becomes
        // the apex and a corner, and the funnel starts again from there.
        auto turn = [&](const float* side, int sideIndex, PolyRef ref, uint32_t kind) {
            QCopy(apex, side);
            apexIndex = sideIndex;
            uint8_t flags = 0;
            if (ref == 0)
                flags = kNavStraightPathEnd;
            else if (kind == kNavPolyKindOffMeshConnection)
                flags = kNavStraightPathOffMeshConnection;
            const NavStatus appended = QAppendVertex(apex, flags, ref, points, pointFlags, pointRefs, count, maxPoints);
            // Both sides collapse onto the apex; the VEqual tests below then accept the next
            // portal on either side.
            QCopy(portalLeft, apex);
            QCopy(portalRight, apex);
            leftIndex = apexIndex;
            rightIndex = apexIndex;
            return appended;
        };
        for (int i = 0; i < pathSize; ++i)
        {
            float left[3];
            float right[3];
            uint32_t kind = 0;
            if (i + 1 < pathSize)
            {
                if (NavStatusFailed(GetPortalPoints(path[i], path[i + 1], left, right)))
                {
                    // The corridor breaks here: end at the nearest point of
                    // the last polygon that could be followed.
                    if (NavStatusFailed(ClosestPointOnPolyBoundary(path[i], endPos, closestEnd)))
                        return kNavFailure | kNavInvalidParam;
                    if (count < maxPoints)
                        QAppendVertex(closestEnd, 0, path[i], points, pointFlags, pointRefs, count, maxPoints);
                    *pointCount = count;
                    return kNavSuccess | kNavPartialResult | (count >= maxPoints ? kNavBufferTooSmall : 0);
                }
                kind = DecodeNavPolyKind(path[i + 1]);
                if (i == 0)
                {
                    float t;
                    // The start lies within about 0.001 units of the first portal, where the
                    // funnel would have no direction, so the portal is skipped. If it leads into a
                    // connection, its corner is written here, as no later step would produce it.
                    if (DistancePtSegSqrXZ(apex, left, right, t) < 1.0000001e-6f)
                    {
                        if (DecodeNavPolyKind(path[1]) == kNavPolyKindOffMeshConnection)
                        {
                            stat = QAppendVertex(left, kNavStraightPathOffMeshConnection, path[1], points, pointFlags, pointRefs, count,
                                                 maxPoints);
                            if (stat != kNavInProgress)
                            {
                                *pointCount = count;
                                return stat;
                            }
                        }
                        continue;
                    }
                }
            }
            else
            {
                // The last round treats the goal as a portal without width, which forces any
                // remaining corner out before the end is appended.
                QCopy(left, closestEnd);
                QCopy(right, closestEnd);
            }
            const PolyRef nextRef = i + 1 < pathSize ? path[i + 1] : 0;

            // True when the new right point does not widen the funnel. Apex (0,0), old right (1,1)
            // and new right (0.5,1) in x and z give 1 * 0.5 - 1 * 1 = -0.5, so the side narrows
            // and is looked at further.
            if (TriArea2DXZ(apex, portalRight, right) <= 0.0f)
            {
                // The right side may move as long as it has not passed the left one, or when the
                // funnel was just reset. Otherwise the left point is a corner.
                if (VEqual(apex, portalRight) || TriArea2DXZ(apex, portalLeft, right) > 0.0f)
                {
                    QCopy(portalRight, right);
                    rightRef = nextRef;
                    rightKind = kind;
                    rightIndex = i;
                }
                else
                {
                    stat = turn(portalLeft, leftIndex, leftRef, leftKind);
                    if (stat != kNavInProgress)
                    {
                        *pointCount = count;
                        return stat;
                    }
                    // Goes back to the portal that gave the corner; the loop's increment then
                    // continues with the next one, so portals after it are scanned again from the
                    // new apex.
                    i = apexIndex;
                    continue;
                }
            }
            // Mirror image of the right side, and reached only when that side did not turn, as a
            // turn has moved the apex these values refer to.
            if (TriArea2DXZ(apex, portalLeft, left) >= 0.0f)
            {
                if (VEqual(apex, portalLeft) || TriArea2DXZ(apex, portalRight, left) < 0.0f)
                {
                    QCopy(portalLeft, left);
                    leftRef = nextRef;
                    leftKind = kind;
                    leftIndex = i;
                }
                else
                {
                    stat = turn(portalRight, rightIndex, rightRef, rightKind);
                    if (stat != kNavInProgress)
                    {
                        *pointCount = count;
                        return stat;
                    }
                    i = apexIndex;
                    continue;
                }
            }
        }
    }
    // There is a free slot here, since an append that fills the buffer has returned above. A
    // corner already at the goal is only relabelled as the end.
    QAppendVertex(closestEnd, kNavStraightPathEnd, 0, points, pointFlags, pointRefs, count, maxPoints);
    *pointCount = count;
    return kNavSuccess | (count >= maxPoints ? kNavBufferTooSmall : 0);
}

NavStatus NavMeshQuery::Raycast(PolyRef startRef, const float startPos[3], const float endPos[3], const QueryFilter* filter,
                                NavRaycastHit* hit, PolyRef* path, int* pathCount, int maxPath) const
{
    *hit = NavRaycastHit();
    if (pathCount != nullptr)
        *pathCount = 0;
    if (filter == nullptr || !QFinite(startPos) || !QFinite(endPos) || IsQConnection(startRef) || !m_Nav->IsValidPolyRef(startRef))
        return kNavFailure | kNavInvalidParam;
    NavStatus status = kNavSuccess;
    PolyRef cur = startRef;
    PolyRef hitRef = 0;
    float t = 0.0f;
    float cost = 0.0f;
    int n = 0;
    bool inside = false;
    for (int step = 0; step < kMaxRaycastSteps; ++step)
    {
        float verts[3 * kNavMaxVertsPerPoly];
        const int nv = m_Nav->GetPolyGeometry(cur, verts, nullptr, 0);
        if (nv == 0)
            break;
        float tmin;
        float tmax;
        int segMin;
        int segMax;
        // A segment that misses the polygon cannot go on through it.
        if (!IntersectSegmentPolyXZ(startPos, endPos, verts, nv, tmin, tmax, segMin, segMax))
            break;
        // Each polygon is clipped against the whole segment, so tmax is progress from startPos and
        // only the gain since t is charged. Over 10 units, cost 1 up to 0.4 and cost 3 up to 1 add
        // 0.4 + 1.8, which the end scales to 22.
        if (tmax > t)
        {
            cost += filter->areaCost[m_Nav->GetPolyArea(cur) & (kNavMaxAreas - 1)] * (tmax - t);
            t = tmax;
        }
        if (path != nullptr && n < maxPath)
            path[n++] = cur;
        else if (path != nullptr)
            status |= kNavBufferTooSmall;
        hit->lastRef = cur;
        // No leaving edge: the segment ends in this polygon, so the ray got through, and hitRef
        // will name cur.
        if (segMax == -1)
        {
            t = 1.0f;
            inside = true;
            break;
        }
        const float* v0 = verts + 3 * segMax;
        const float* v1 = verts + 3 * ((segMax + 1) % nv);
        PolyRef next = 0;
        bool found = false;
        for (const NavLink* link = m_Nav->GetFirstLink(cur); link != nullptr && !found; link = QNextLink(*m_Nav, link))
        {
            if (IsQConnection(link->ref) || link->edge != segMax)
                continue;
            if (link->side == kNavLinkInternal || (link->bmin == 0 && link->bmax == 255))
            {
                next = link->ref;
                found = true;
                continue;
            }
            int axis = -1;
            if (link->side == 0 || link->side == 4)
                axis = 2;
            else if (link->side == 2 || link->side == 6)
                axis = 0;
            if (axis < 0)
                continue;
            const float s = float(link->bmin) / 255.0f;
            const float e = float(link->bmax) / 255.0f;
            // The crossing is compared along the axis the border runs on, z for sides 0 and 4, x
            // for 2 and 6. The edge may run either way, hence the swap.
            float lo = v0[axis] + (v1[axis] - v0[axis]) * s;
            float hi = v0[axis] + (v1[axis] - v0[axis]) * e;
            if (lo > hi)
                std::swap(lo, hi);
            const float at = startPos[axis] + (endPos[axis] - startPos[axis]) * tmax;
            if (at >= lo && at <= hi)
            {
                next = link->ref;
                found = true;
            }
        }
        if (!found || next == 0 || !filter->PassFilter(next, *m_Nav))
        {
            const float dx = v1[0] - v0[0];
            const float dz = v1[2] - v0[2];
            const float length = std::sqrt(dx * dx + dz * dz);
            if (length > 0.0f)
            {
                // Turns the edge direction a quarter so the normal points into the polygon the ray
                // came through: an edge towards +z gives +x. A zero-length edge skips this and
                // avoids the division.
                hit->normal[0] = dz / length;
                hit->normal[1] = -dx / length;
            }
            // A neighbour refused by the filter is named in hitRef, while a plain wall leaves 0.
            hitRef = found ? next : 0;
            break;
        }
        cur = next;
    }
    hit->t = t;
    hit->pathCost = cost * QDist(startPos, endPos);
    hit->hitRef = inside ? cur : hitRef;
    if (pathCount != nullptr)
        *pathCount = n;
    return status;
}

NavStatus NavMeshQuery::MoveAlongSurface(PolyRef startRef, const float startPos[3], const float endPos[3], const QueryFilter* filter,
                                         float resultPos[3], PolyRef* visited, int* visitedCount, int maxVisited)
{
    *visitedCount = 0;
    if (filter == nullptr || !QFinite(startPos) || !QFinite(endPos) || IsQConnection(startRef) || !m_Nav->IsValidPolyRef(startRef))
        return kNavFailure | kNavInvalidParam;
    if (!filter->PassFilter(startRef, *m_Nav))
        return kNavFailure;
    NavStatus status = kNavSuccess;
    // The small pool is separate from the path search's nodes, so a move between two slices does
    // not disturb them.
    m_TinyPool.Clear();
    NavNode* queue[kLocalQueueSize];
    int head = 0;
    int tail = 0;
    NavNode* start = m_TinyPool.GetNode(startRef);
    start->SetParent(0);
    start->cost = 0.0f;
    start->total = 0.0f;
    start->id = startRef;
    start->state = kNavNodeClosed;
    queue[tail++] = start;

    float bestPos[3];
    QCopy(bestPos, startPos);
    float bestDist = FLT_MAX;
    NavNode* bestNode = nullptr;
    float searchPos[3];
    // Edges are crossed only if they touch a circle around the middle of the move: 2 units of
    // travel give a radius of 1.001. The slack keeps start and end inside it despite rounding.
    QLerp(searchPos, startPos, endPos, 0.5f);
    const float searchRad = QDist(startPos, endPos) / 2.0f + 0.001f;
    const float searchRadSqr = searchRad * searchRad;

    while (head < tail)
    {
        NavNode* cur = queue[head++];
        float verts[3 * kNavMaxVertsPerPoly];
        PolyRef neis[kNavMaxVertsPerPoly * kNeighboursPerEdge];
        const int nv = m_Nav->GetPolyGeometry(cur->id, verts, neis, kNeighboursPerEdge);
        // The goal lies over a polygon that was reached, so it is taken as it is, height included;
        // no surface height is looked up.
        if (nv > 0 && PointInConvexPolyXZ(endPos, verts, nv))
        {
            bestNode = cur;
            QCopy(bestPos, endPos);
            break;
        }
        for (int i = 0, j = nv - 1; i < nv; j = i++)
        {
            const float* vj = verts + 3 * j;
            const float* vi = verts + 3 * i;
            int counted = 0;
            for (int k = 0; k < kNeighboursPerEdge; ++k)
            {
                const PolyRef neighbour = neis[j * kNeighboursPerEdge + k];
                if (neighbour == 0)
                    break;
                NavNode* node = m_TinyPool.GetNode(neighbour);
                if (node == nullptr || (node->state & kNavNodeClosed) || !filter->PassFilter(neighbour, *m_Nav))
                    continue;
                float t;
                if (DistancePtSegSqrXZ(searchPos, vj, vi, t) > searchRadSqr)
                    continue;
                ++counted;
                // With the queue full the node stays unmarked, but the edge has already been
                // counted as open, so it is not taken for a wall.
                if (tail < kLocalQueueSize)
                {
                    node->SetParent(m_TinyPool.GetNodeIndex(cur));
                    node->state |= kNavNodeClosed;
                    queue[tail++] = node;
                }
            }
            // Only an edge without a counted neighbour offers a resting place: the point on it
            // nearest the goal in XZ. cur is remembered so that the visited chain ends in the
            // polygon of the result.
            if (counted == 0)
            {
                float t;
                const float d = DistancePtSegSqrXZ(endPos, vj, vi, t);
                if (d < bestDist)
                {
                    bestDist = d;
                    QLerp(bestPos, vj, vi, t);
                    bestNode = cur;
                }
            }
        }
    }
    // The position is complete even if the visited list below is cut; bestNode stays null only
    // when no polygon gave a usable edge, and then the result is startPos.
    QCopy(resultPos, bestPos);
    int n = 0;
    if (bestNode != nullptr)
    {
        // Reverse the parent chain so that it runs from the start.
        NavNode* previous = nullptr;
        NavNode* node = bestNode;
        while (node != nullptr)
        {
            NavNode* next = m_TinyPool.GetNodeAtIndex(node->Parent());
            node->SetParent(m_TinyPool.GetNodeIndex(previous));
            previous = node;
            node = next;
        }
        for (node = previous; node != nullptr; node = m_TinyPool.GetNodeAtIndex(node->Parent()))
        {
            if (n >= maxVisited)
            {
                status |= kNavBufferTooSmall;
                break;
            }
            visited[n++] = node->id;
            if (n >= maxVisited)
            {
                status |= kNavBufferTooSmall;
                break;
            }
        }
    }
    *visitedCount = n;
    return status;
}

NavStatus NavMeshQuery::FindLocalNeighbourhood(PolyRef startRef, const float centrePos[3], float radius, const QueryFilter* filter,
                                               PolyRef* refs, PolyRef* parents, int* count, int maxResult)
{
    *count = 0;
    if (filter == nullptr || !QFinite(centrePos) || !std::isfinite(radius) || IsQConnection(startRef) || !m_Nav->IsValidPolyRef(startRef))
        return kNavFailure | kNavInvalidParam;
    NavStatus status = kNavSuccess;
    m_TinyPool.Clear();
    NavNode* queue[kLocalQueueSize];
    int head = 0;
    int tail = 0;
    NavNode* start = m_TinyPool.GetNode(startRef);
    start->SetParent(0);
    start->id = startRef;
    start->state = kNavNodeClosed;
    queue[tail++] = start;
    const float radiusSqr = radius * radius;
    int n = 0;
    if (maxResult > 0)
    {
        refs[n] = startRef;
        if (parents != nullptr)
            parents[n] = 0;
        ++n;
    }
    else
        status |= kNavBufferTooSmall;

    while (head < tail)
    {
        NavNode* cur = queue[head++];
        const PolyRef curRef = cur->id;
        for (const NavLink* link = m_Nav->GetFirstLink(curRef); link != nullptr; link = QNextLink(*m_Nav, link))
        {
            const PolyRef neighbour = link->ref;
            if (neighbour == 0 || IsQConnection(neighbour))
                continue;
            NavNode* node = m_TinyPool.GetNode(neighbour);
            if (node == nullptr || (node->state & kNavNodeClosed) || !filter->PassFilter(neighbour, *m_Nav))
                continue;
            float left[3];
            float right[3];
            if (NavStatusFailed(GetPortalPoints(curRef, neighbour, left, right)))
                continue;
            float t;
            // The portal itself has to reach into the circle: with radius 2, a portal 3 units away
            // gives 9 > 4. The node is not marked yet at this point, so another polygon can still
            // lead to it.
            if (DistancePtSegSqrXZ(centrePos, left, right, t) > radiusSqr)
                continue;
            // Marked before the overlap test, so a polygon refused there is not tried again from
            // another side.
            node->state |= kNavNodeClosed;
            node->SetParent(m_TinyPool.GetNodeIndex(cur));

            float verts[3 * kNavMaxVertsPerPoly];
            const int nv = m_Nav->GetPolyGeometry(neighbour, verts, nullptr, 0);
            bool overlap = false;
            // Keeps the result flat: a polygon lying above or below one already listed, as under a
            // bridge, is refused and not searched further. Only stored references are compared, so
            // polygons cut off by maxResult take no part.
            for (int k = 0; k < n && !overlap; ++k)
            {
                // Polygons joined to the current one share an edge, not area.
                bool connected = false;
                for (const NavLink* l = m_Nav->GetFirstLink(curRef); l != nullptr && !connected; l = QNextLink(*m_Nav, l))
                    connected = l->ref == refs[k];
                if (connected)
                    continue;
                float past[3 * kNavMaxVertsPerPoly];
                const int np = m_Nav->GetPolyGeometry(refs[k], past, nullptr, 0);
                overlap = np > 0 && OverlapPolyPolyXZ(verts, nv, past, np);
            }
            if (overlap)
                continue;
            if (n < maxResult)
            {
                refs[n] = neighbour;
                if (parents != nullptr)
                    parents[n] = curRef;
                ++n;
            }
            else
                status |= kNavBufferTooSmall;
            if (tail < kLocalQueueSize)
                queue[tail++] = node;
        }
    }
    *count = n;
    return status;
}

NavStatus NavMeshQuery::GetPolyWallSegments(PolyRef ref, const QueryFilter* filter, float* segments, PolyRef* segmentRefs, int* count,
                                            int maxSegments) const
{
    *count = 0;
    const NavMeshTile* tile = nullptr;
    const NavPoly* poly = nullptr;
    if (filter == nullptr || ref == 0 || IsQConnection(ref) || NavStatusFailed(m_Nav->GetTileAndPolyByRef(ref, &tile, &poly)))
        return kNavFailure | kNavInvalidParam;
    const bool storePortals = segmentRefs != nullptr;
    const PolyRef base = m_Nav->GetTileRef(tile);
    NavStatus status = kNavSuccess;
    int n = 0;
    // Writes six floats for each segment, both end points as fractions t0 and t1 of the edge a-b;
    // the caller's array needs 6 * maxSegments. Segments that do not fit are dropped and flagged.
    auto write = [&](const float* a, const float* b, float t0, float t1, PolyRef segmentRef) {
        if (n >= maxSegments)
        {
            status |= kNavBufferTooSmall;
            return;
        }
        QLerp(segments + 6 * n, a, b, t0);
        QLerp(segments + 6 * n + 3, a, b, t1);
        if (storePortals)
            segmentRefs[n] = segmentRef;
        ++n;
    };
    const int nv = poly->vertCount;
    for (int i = 0, j = nv - 1; i < nv; j = i++)
    {
        const float* vj = tile->verts + 3 * poly->verts[j];
        const float* vi = tile->verts + 3 * poly->verts[i];
        const uint16_t code = poly->neis[j];
        // An edge inside the tile stores the neighbour's index plus one, 0 for none: code 5 is
        // polygon 4, combined with the tile's base reference.
        if (!(code & kNavExtLink))
        {
            PolyRef neighbour = code != 0 ? base | PolyRef(code - 1) : 0;
            // Without segmentRefs only walls are reported: a neighbour refused by the filter turns
            // into a wall, an accepted one removes the edge.
            if (!storePortals)
            {
                if (neighbour != 0 && !filter->PassFilter(neighbour, *m_Nav))
                    neighbour = 0;
                if (neighbour != 0)
                    continue;
            }
            write(vj, vi, 0.0f, 1.0f, neighbour);
            continue;
        }
        NavInterval intervals[kNavMaxIntervals];
        int intervalCount = 0;
        for (const NavLink* link = m_Nav->GetFirstLink(ref); link != nullptr; link = QNextLink(*m_Nav, link))
            if (link->edge == j && link->ref != 0 && !IsQConnection(link->ref) && filter->PassFilter(link->ref, *m_Nav))
                InsertInterval(intervals, intervalCount, int16_t(link->bmin), int16_t(link->bmax), link->ref);
        // The two sentinels close the range 0 to 255, so gaps before the first and after the last
        // link show up as well. One link over 64 to 128 yields walls 0..64 and 128..255, and with
        // segmentRefs the portal between them.
        InsertInterval(intervals, intervalCount, -1, 0, 0);
        InsertInterval(intervals, intervalCount, 255, 256, 0);
        for (int k = 1; k < intervalCount; ++k)
        {
            if (storePortals && intervals[k].ref != 0)
                write(vj, vi, float(intervals[k].tmin) / 255.0f, float(intervals[k].tmax) / 255.0f, intervals[k].ref);
            if (intervals[k - 1].tmax != intervals[k].tmin)
                write(vj, vi, float(intervals[k - 1].tmax) / 255.0f, float(intervals[k].tmin) / 255.0f, 0);
        }
    }
    *count = n;
    return status;
}

NavStatus NavMeshQuery::FindDistanceToWall(PolyRef startRef, const float centrePos[3], const QueryFilter* filter, float* distance,
                                           float hitPos[3], float hitNormal[3], uint32_t* hitFlags)
{
    // The search below clears the main pool and open list, whose nodes a sliced path search still
    // needs.
    AssertMsg(!IsSearchInProgress(), "FindDistanceToWall ran between the steps of a path search of the same query");
    if (filter == nullptr || !QFinite(centrePos) || IsQConnection(startRef) || !m_Nav->IsValidPolyRef(startRef) ||
        m_NodePool.GetMaxNodes() == 0)
        return kNavFailure | kNavInvalidParam;
    NavStatus status = kNavSuccess;
    m_NodePool.Clear();
    m_OpenList.Clear();
    NavNode* start = m_NodePool.GetNode(startRef);
    QCopy(start->pos, centrePos);
    start->SetParent(0);
    start->cost = 0.0f;
    start->total = 0.0f;
    start->id = startRef;
    start->state = kNavNodeOpen;
    m_OpenList.Push(start);
    // No wall is known yet, so the reach is unlimited; each nearer wall shrinks it. If the search
    // meets none, the distance comes out as the root of FLT_MAX and hitPos stays at the centre.
    float radiusSqr = FLT_MAX;
    QCopy(hitPos, centrePos);
    if (hitFlags != nullptr)
        *hitFlags = 0;

    while (!m_OpenList.Empty())
    {
        NavNode* best = m_OpenList.Pop();
        best->state = (best->state & ~kNavNodeOpen) | kNavNodeClosed;
        const NavNode* parent = m_NodePool.GetNodeAtIndex(best->Parent());
        const PolyRef parentRef = parent != nullptr ? parent->id : 0;
        float verts[3 * kNavMaxVertsPerPoly];
        PolyRef neis[kNavMaxVertsPerPoly * kNeighboursPerEdge];
        const int nv = m_Nav->GetPolyGeometry(best->id, verts, neis, kNeighboursPerEdge);
        // Walls first: the radius they leave decides which neighbours the second loop still
        // visits, so merging the loops could expand more polygons.
        for (int i = 0, j = nv - 1; i < nv; j = i++)
        {
            const float* vj = verts + 3 * j;
            const float* vi = verts + 3 * i;
            bool passable = false;
            for (int k = 0; k < kNeighboursPerEdge && neis[j * kNeighboursPerEdge + k] != 0 && !passable; ++k)
                passable = filter->PassFilter(neis[j * kNeighboursPerEdge + k], *m_Nav);
            if (passable)
                continue;
            float t;
            const float d = DistancePtSegSqrXZ(centrePos, vj, vi, t);
            if (d > radiusSqr)
                continue;
            radiusSqr = d;
            QLerp(hitPos, vj, vi, t);
            if (hitFlags != nullptr)
                *hitFlags = m_Nav->GetPolyFlags(best->id);
        }
        for (int i = 0, j = nv - 1; i < nv; j = i++)
        {
            const float* vj = verts + 3 * j;
            const float* vi = verts + 3 * i;
            for (int k = 0; k < kNeighboursPerEdge; ++k)
            {
                const PolyRef neighbour = neis[j * kNeighboursPerEdge + k];
                if (neighbour == 0)
                    break;
                if (neighbour == parentRef || IsQConnection(neighbour))
                    continue;
                float t;
                // An edge farther away than the nearest wall found so far is not crossed, which is
                // what ends the search early.
                if (DistancePtSegSqrXZ(centrePos, vj, vi, t) > radiusSqr || !filter->PassFilter(neighbour, *m_Nav))
                    continue;
                NavNode* node = m_NodePool.GetNode(neighbour);
                if (node == nullptr)
                {
                    status |= kNavOutOfNodes;
                    continue;
                }
                if (node->state & kNavNodeClosed)
                    continue;
                if (node->state == 0)
                    QLerp(node->pos, vj, vi, 0.5f);
                const float total = best->total + QDist(node->pos, best->pos);
                if ((node->state & kNavNodeOpen) && node->total <= total)
                    continue;
                node->id = neighbour;
                node->SetParent(m_NodePool.GetNodeIndex(best));
                node->total = total;
                if (node->state & kNavNodeOpen)
                    m_OpenList.Modify(node);
                else
                {
                    node->state |= kNavNodeOpen;
                    m_OpenList.Push(node);
                }
            }
        }
    }
    *distance = std::sqrt(radiusSqr);
    // Points from the wall to the centre, flattened to XZ. With the centre on the wall the length
    // is 0 and the normal stays zero instead of dividing.
    hitNormal[0] = centrePos[0] - hitPos[0];
    hitNormal[1] = 0.0f;
    hitNormal[2] = centrePos[2] - hitPos[2];
    const float length = std::sqrt(hitNormal[0] * hitNormal[0] + hitNormal[2] * hitNormal[2]);
    if (length > 0.0f)
    {
        hitNormal[0] /= length;
        hitNormal[2] /= length;
    }
    return status;
}
