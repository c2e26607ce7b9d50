/*
 * Copies a navigation mesh into arrays addressed by polygon number and runs A* on the copy. The
 * constructor numbers the polygons first and then fills costs, filter results and edges under the
 * same numbers, so Find does not touch the mesh, query or filter and sees no later change to them.
 * Find keeps its nodes and heap in members that it resets for each search, so two calls must not
 * overlap on one object. Polygon numbers and node numbers are separate index spaces, joined by
 * Node::poly and m_NodeOf.
 */
#pragma once
// A plain A* over a navigation mesh's polygons, for tests and benchmarks to
// hold the mesh query's search against: the adjacency, portals, costs and
// boundaries are copied once into flat arrays, and the search expands
// neighbours by the same rule with a binary heap of its own (the same
// bubble-up and trickle-down), so both give the same polygon lists.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "Runtime/Navigation/Core/NavMeshGeometry.h"
#include "Runtime/Navigation/Core/NavMeshQuery.h"
#include "Runtime/Navigation/Core/TiledNavMesh.h"

class ReferencePathSearch
{
public:
    ReferencePathSearch(const TiledNavMesh& mesh, const NavMeshQuery& query, const QueryFilter& filter)
    {
        // Every polygon of every tile, then every connection reached by a link.
        for (int t = 0; t < mesh.GetTileCapacity(); ++t)
        {
            const NavMeshTile* tile = mesh.GetTile(t);
            if (tile->header != nullptr)
                for (int p = 0; p < tile->header->polyCount; ++p)
                    AddPoly(mesh, mesh.GetTileRef(tile) | PolyRef(p));
        }
        // size() is read anew on each pass because AddPoly appends to m_Refs; an added connection
        // thus has its own links followed too.
        for (size_t i = 0; i < m_Refs.size(); ++i)
            for (const NavLink* link = mesh.GetFirstLink(m_Refs[i]); link != nullptr;
                 link = link->next >= 0 ? mesh.GetLink(link->next) : nullptr)
                if (m_Index.find(link->ref) == m_Index.end())
                    AddPoly(mesh, link->ref);
        // Edges are resolved only once the numbering is complete, so each non-zero link->ref is
        // found in m_Index. They keep the mesh's link order, which influences which of two equal
        // totals is expanded first.
        m_Edges.resize(m_Refs.size());
        for (size_t i = 0; i < m_Refs.size(); ++i)
        {
            m_Cost.push_back(GetPolyCost(m_Refs[i], mesh, filter));
            m_Pass.push_back(filter.PassFilter(m_Refs[i], mesh));
            for (const NavLink* link = mesh.GetFirstLink(m_Refs[i]); link != nullptr;
                 link = link->next >= 0 ? mesh.GetLink(link->next) : nullptr)
            {
                Edge edge;
                edge.to = link->ref != 0 ? m_Index[link->ref] : -1;
                edge.portal = !NavStatusFailed(query.GetPortalPoints(m_Refs[i], link->ref, edge.left, edge.right));
                m_Edges[i].push_back(edge);
            }
        }
    }

    // The polygon list from startRef towards endRef (partial when the goal
    // cannot be reached).
    std::vector<PolyRef> Find(PolyRef startRef, PolyRef endRef, const float startPos[3], const float endPos[3])
    {
        const int start = m_Index.count(startRef) ? m_Index[startRef] : -1;
        const int goal = m_Index.count(endRef) ? m_Index[endRef] : -1;
        // A start that fails the filter gives an empty path. A goal that fails it is merely never
        // entered, so the search then ends in a partial path.
        if (start < 0 || goal < 0 || !m_Pass[size_t(start)])
            return {};
        if (start == goal)
            return {startRef};
        m_Nodes.clear();
        m_NodeOf.assign(m_Refs.size(), -1);
        m_Heap.clear();
        float closest[3];
        Boundary(start, endPos, closest);
        // The estimate starts at the polygon's nearest point to the goal, not at the node's
        // position, so it is the same however the polygon is reached. The factor keeps it just
        // below the straight distance: 10 becomes 9.99.
        const float h = Dist(endPos, closest) * 0.999f;
        const int first = NewNode(start);
        std::memcpy(m_Nodes[size_t(first)].pos, startPos, sizeof(float) * 3);
        m_Nodes[size_t(first)].total = h;
        m_Nodes[size_t(first)].open = true;
        Push(first);
        int lastBest = first;
        float lastBestCost = h;
        while (!m_Heap.empty())
        {
            const int bestIndex = Pop();
            // NewNode below can reallocate m_Nodes and invalidate this reference, so the edge loop
            // goes through bestIndex and takes its references again after NewNode.
            Node& best = m_Nodes[size_t(bestIndex)];
            best.open = false;
            best.closed = true;
            if (best.poly == goal)
            {
                lastBest = bestIndex;
                break;
            }
            const int parentPoly = best.parent >= 0 ? m_Nodes[size_t(best.parent)].poly : -1;
            for (const Edge& edge : m_Edges[size_t(m_Nodes[size_t(bestIndex)].poly)])
            {
                const int n = edge.to;
                if (n < 0 || n == parentPoly || !m_Pass[size_t(n)])
                    continue;
                int nodeIndex = m_NodeOf[size_t(n)];
                const bool fresh = nodeIndex < 0;
                if (fresh)
                {
                    // left and right are to be read only when the portal lookup succeeded, so no
                    // new node is opened without it. A node that already has a position does not
                    // need them.
                    if (!edge.portal)
                        continue;
                    nodeIndex = NewNode(n);
                    Node& node = m_Nodes[size_t(nodeIndex)];
                    const Node& cur = m_Nodes[size_t(bestIndex)];
                    const float d[3] = {edge.right[0] - edge.left[0], edge.right[1] - edge.left[1], edge.right[2] - edge.left[2]};
                    const float lengthSqr = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
                    if (lengthSqr > 1e-4f)
                    {
                        const float e[3] = {cur.pos[0] - edge.left[0], cur.pos[1] - edge.left[1], cur.pos[2] - edge.left[2]};
                        float t = (e[0] * d[0] + e[1] * d[1] + e[2] * d[2]) / lengthSqr;
                        // The entry is the portal point nearest to the current position, kept 5%
                        // away from either end. For a portal from (0, 0, 0) to (10, 0, 0) and a
                        // position of (-3, 0, 4), t = -30 / 100 = -0.3 becomes 0.05 and the entry
                        // lies at x = 0.5. It is set once per search: a cheaper route found later
                        // through another portal keeps it.
                        t = t < 0.05f ? 0.05f : t > 0.95f ? 0.95f : t;
                        for (int k = 0; k < 3; ++k)
                            node.pos[k] = edge.left[k] + (edge.right[k] - edge.left[k]) * t;
                    }
                    else
                        std::memcpy(node.pos, edge.left, sizeof(node.pos));
                }
                Node& node = m_Nodes[size_t(nodeIndex)];
                const Node& cur = m_Nodes[size_t(bestIndex)];
                float cost = cur.cost + Dist(node.pos, cur.pos) * m_Cost[size_t(cur.poly)];
                float heuristic = 0.0f;
                // The last stretch to endPos is added at the goal's own cost and no estimate
                // remains, so the goal's total is the full cost of its route.
                if (n == goal)
                    cost += Dist(endPos, node.pos) * m_Cost[size_t(n)];
                else
                {
                    Boundary(n, endPos, closest);
                    heuristic = Dist(endPos, closest) * 0.999f;
                }
                // Tracks the polygon estimated closest to the goal, where a partial path ends if
                // the goal is never popped.
                if (heuristic < lastBestCost)
                {
                    lastBestCost = heuristic;
                    lastBest = nodeIndex;
                }
                const float total = cost + heuristic;
                // A fresh node is neither open nor closed and passes. Any other needs a strictly
                // lower total, which may also reopen a closed node.
                if ((node.open || node.closed) && node.total <= total)
                    continue;
                node.parent = bestIndex;
                node.cost = cost;
                node.total = total;
                node.closed = false;
                if (node.open)
                    Modify(nodeIndex);
                else
                {
                    node.open = true;
                    Push(nodeIndex);
                }
            }
        }
        std::vector<PolyRef> path;
        // The walk ends at the start, whose parent is -1. A route back into the start has the same
        // estimate plus its cost, so as long as costs are not negative it is rejected above and
        // the start never gains a parent.
        for (int i = lastBest; i >= 0; i = m_Nodes[size_t(i)].parent)
            path.insert(path.begin(), m_Refs[size_t(m_Nodes[size_t(i)].poly)]);
        return path;
    }

private:
    struct Edge
    {
        int to;
        bool portal;
        float left[3];
        float right[3];
    };
    struct Node
    {
        float pos[3] = {};
        float cost = 0.0f;
        float total = 0.0f;
        int parent = -1;
        int poly = -1;
        bool open = false;
        bool closed = false;
    };

    static float DistSqr(const float a[3], const float b[3])
    {
        const float d[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
        return d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
    }
    static float Dist(const float a[3], const float b[3]) { return std::sqrt(DistSqr(a, b)); }

    void AddPoly(const TiledNavMesh& mesh, PolyRef ref)
    {
        m_Index[ref] = int(m_Refs.size());
        m_Refs.push_back(ref);
        std::vector<float> verts;
        bool connection = DecodeNavPolyKind(ref) == kNavPolyKindOffMeshConnection;
        if (connection)
        {
            const OffMeshConnection* record = mesh.GetOffMeshConnection(ref);
            verts.assign(record->endPoints[0].snappedPos, record->endPoints[0].snappedPos + 3);
            verts.insert(verts.end(), record->endPoints[1].snappedPos, record->endPoints[1].snappedPos + 3);
        }
        else
        {
            // Makes room for the largest polygon, then shrinks to the vertex count returned by
            // GetPolyGeometry; Boundary derives its count from this size.
            verts.resize(3 * kNavMaxVertsPerPoly);
            verts.resize(3 * size_t(mesh.GetPolyGeometry(ref, verts.data(), nullptr, 0)));
        }
        m_Verts.push_back(verts);
        m_IsConnection.push_back(connection);
    }

    // The point itself inside the polygon in x/z, else the nearest point of
    // its edges; for a connection the nearer snapped end (the end on ties).
    void Boundary(int poly, const float p[3], float out[3]) const
    {
        const std::vector<float>& v = m_Verts[size_t(poly)];
        if (m_IsConnection[size_t(poly)])
        {
            const float* s = v.data();
            const float* e = v.data() + 3;
            std::memcpy(out, DistSqr(p, e) > DistSqr(p, s) ? s : e, sizeof(float) * 3);
            return;
        }
        const int n = int(v.size() / 3);
        float ed[kNavMaxVertsPerPoly];
        float et[kNavMaxVertsPerPoly];
        if (DistancePtPolyEdgesSqr(p, v.data(), n, ed, et))
        {
            std::memcpy(out, p, sizeof(float) * 3);
            return;
        }
        int best = 0;
        for (int i = 1; i < n; ++i)
            if (ed[i] < ed[best])
                best = i;
        const float* a = v.data() + 3 * best;
        const float* b = v.data() + 3 * ((best + 1) % n);
        for (int k = 0; k < 3; ++k)
            out[k] = a[k] + (b[k] - a[k]) * et[best];
    }

    int NewNode(int poly)
    {
        m_Nodes.push_back(Node());
        m_Nodes.back().poly = poly;
        m_NodeOf[size_t(poly)] = int(m_Nodes.size()) - 1;
        return int(m_Nodes.size()) - 1;
    }

    float Total(int node) const { return m_Nodes[size_t(node)].total; }
    // Moves a hole up from i and writes node once at the end. Totals are read from m_Nodes, so the
    // node's total must be set before the call. Equal totals do not swap.
    void BubbleUp(int i, int node)
    {
        int parent = (i - 1) / 2;
        while (i > 0 && Total(m_Heap[size_t(parent)]) > Total(node))
        {
            m_Heap[size_t(i)] = m_Heap[size_t(parent)];
            i = parent;
            parent = (i - 1) / 2;
        }
        m_Heap[size_t(i)] = node;
    }
    // Sends the hole to the bottom along the smaller child, the left one on ties, then lets node
    // rise from there. Popping from totals [1, 3, 2, 7] lifts 2 to the root and leaves [2, 3, 7].
    // Another way of sifting could order equal totals differently and so change the path.
    void TrickleDown(int i, int node)
    {
        const int size = int(m_Heap.size());
        int child = 2 * i + 1;
        while (child < size)
        {
            if (child + 1 < size && Total(m_Heap[size_t(child)]) > Total(m_Heap[size_t(child + 1)]))
                ++child;
            m_Heap[size_t(i)] = m_Heap[size_t(child)];
            i = child;
            child = 2 * i + 1;
        }
        BubbleUp(i, node);
    }
    void Push(int node)
    {
        m_Heap.push_back(node);
        BubbleUp(int(m_Heap.size()) - 1, node);
    }
    int Pop()
    {
        const int result = m_Heap[0];
        const int last = m_Heap.back();
        m_Heap.pop_back();
        if (!m_Heap.empty())
            TrickleDown(0, last);
        return result;
    }
    // Find calls this only after lowering the total of an open node, so moving up is enough.
    void Modify(int node)
    {
        for (size_t i = 0; i < m_Heap.size(); ++i)
            if (m_Heap[i] == node)
            {
                BubbleUp(int(i), node);
                return;
            }
    }

    std::vector<PolyRef> m_Refs;
    std::unordered_map<PolyRef, int> m_Index;
    std::vector<std::vector<Edge>> m_Edges;
    std::vector<std::vector<float>> m_Verts;
    std::vector<bool> m_IsConnection;
    std::vector<float> m_Cost;
    std::vector<bool> m_Pass;
    std::vector<Node> m_Nodes;
    std::vector<int> m_NodeOf;
    std::vector<int> m_Heap;
};
