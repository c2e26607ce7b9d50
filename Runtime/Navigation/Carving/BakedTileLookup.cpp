/*
 * Turns the bytes of a navmesh tile into flat arrays for carving and answers box queries on them.
 * ParseTileView checks the bytes and points into them; BuildBakedTileLookup copies positions and
 * triangles out of that view, then adds trees for the larger polygons. QueryPolygonDetail walks
 * such a tree, or the plain triangle range where there is none. The view borrows the tile's bytes,
 * so they must stay in place until the lookup is built.
 */
#include "Runtime/Navigation/Carving/BakedTileLookup.h"

#include <algorithm>

bool ParseTileView(const unsigned char* data, int dataSize, TileView& view)
{
    // The size is tested first because the header is read in place; the layout comes last because
    // it is computed from the header's counts.
    if (data == nullptr || dataSize < int(sizeof(NavMeshTileHeader)))
        return false;
    const NavMeshTileHeader* header = reinterpret_cast<const NavMeshTileHeader*>(data);
    if (header->magic != kNavMeshMagic || header->version != kNavMeshVersion)
        return false;
    if (ValidateNavMeshTileData(data, dataSize) != kNavSuccess)
        return false;
    NavMeshTileLayout layout = ComputeNavMeshTileLayout(*header);
    view.header = header;
    view.verts = reinterpret_cast<const float*>(data + layout.verts);
    view.polys = reinterpret_cast<const NavPoly*>(data + layout.polys);
    view.detailMeshes = reinterpret_cast<const NavPolyDetail*>(data + layout.detailMeshes);
    view.detailVerts = reinterpret_cast<const float*>(data + layout.detailVerts);
    view.detailTris = reinterpret_cast<const NavDetailTri*>(data + layout.detailTris);
    view.bvNodes = header->bvNodeCount > 0 ? reinterpret_cast<const NavBVNode*>(data + layout.bvTree) : nullptr;
    return true;
}

BakedTileLookup::BakedTileLookup() : vertices(kMemTempAlloc), triangles(kMemTempAlloc), polygons(kMemTempAlloc), nodes(kMemTempAlloc) {}

namespace
{
struct BVItem
{
    Vector3f bmin;
    Vector3f bmax;
    int32_t triangle;
};

void SubdivideDetailBV(BVItem* items, int lo, int hi, dynamic_array<DetailBVNode>& nodes)
{
    // The node is remembered by index, since the recursive calls append to nodes and can move its
    // storage.
    int index = int(nodes.size());
    DetailBVNode node;
    node.bmin = items[lo].bmin;
    node.bmax = items[lo].bmax;
    for (int k = lo + 1; k < hi; ++k)
    {
        node.bmin = min(node.bmin, items[k].bmin);
        node.bmax = max(node.bmax, items[k].bmax);
    }
    node.i = 0;
    nodes.push_back(node);
    if (hi - lo < 2)
    {
        nodes[size_t(index)].i = items[lo].triangle;
        return;
    }
    Vector3f ext = node.bmax - node.bmin;
    int axis = ext.y > ext.x ? 1 : 0;
    if (ext.z > ext[axis])
        axis = 2;
    std::sort(items + lo, items + hi, [axis](const BVItem& a, const BVItem& b) {
        return (a.bmin[axis] + a.bmax[axis]) * 0.5f < (b.bmin[axis] + b.bmax[axis]) * 0.5f;
    });
    // With two or more items neither half is empty, so the recursion ends.
    int mid = lo + (hi - lo) / 2;
    SubdivideDetailBV(items, lo, mid, nodes);
    SubdivideDetailBV(items, mid, hi, nodes);
    // All nodes added since index belong to this subtree: two leaves under index 0 make the size
    // 3, giving 0 - 3 + 1 = -2. Leaves hold 0 or more, so the sign alone tells the two kinds
    // apart.
    nodes[size_t(index)].i = index - int(nodes.size()) + 1;
}

void BuildDetailBVTree(BakedTileLookup& lookup, PolygonDetailRecord& rec, dynamic_array<BVItem>& items)
{
    items.clear();
    for (int t = 0; t < rec.triCount; ++t)
    {
        const uint16_t* tri = &lookup.triangles[size_t(rec.triBase + t) * 4];
        BVItem item;
        item.bmin = item.bmax = lookup.vertices[size_t(rec.vertBase + tri[0])];
        for (int k = 1; k < 3; ++k)
        {
            const Vector3f& v = lookup.vertices[size_t(rec.vertBase + tri[k])];
            item.bmin = min(item.bmin, v);
            item.bmax = max(item.bmax, v);
        }
        item.triangle = t;
        items.push_back(item);
    }
    rec.bvStart = int32_t(lookup.nodes.size());
    SubdivideDetailBV(items.data(), 0, int(items.size()), lookup.nodes);
    rec.bvCount = int32_t(lookup.nodes.size()) - rec.bvStart;
}

Vector3f VertexAt(const float* v, int index, const Vector3f& centre)
{
    return Vector3f(v[index * 3 + 0], v[index * 3 + 1], v[index * 3 + 2]) - centre;
}
} // namespace

void BuildBakedTileLookup(const TileView& view, const Vector3f& tileCentre, BakedTileLookup& lookup)
{
    const NavMeshTileHeader& h = *view.header;
    // Vertices and polygons are appended without clearing, so the lookup must come in empty.
    lookup.vertices.reserve(size_t(h.vertCount + h.detailVertCount));
    lookup.triangles.resize_initialized(size_t(h.detailTriCount) * 4, 0);
    lookup.polygons.reserve(size_t(h.polyCount));
    if (h.polyCount <= 0)
        return;
    int treeTriangles = 0;
    for (int p = 0; p < h.polyCount; ++p)
    {
        const NavPoly& poly = view.polys[p];
        const NavPolyDetail& dm = view.detailMeshes[p];
        PolygonDetailRecord rec;
        rec.vertBase = int32_t(lookup.vertices.size());
        rec.vertCount = poly.vertCount + dm.vertCount;
        rec.triBase = int32_t(dm.triBase);
        rec.triCount = dm.triCount;
        rec.bvStart = 0;
        rec.bvCount = 0;
        // Own vertices go in before detail ones because triangle indices count through this run:
        // with 4 own vertices, index 5 is the second detail vertex.
        for (int k = 0; k < poly.vertCount; ++k)
            lookup.vertices.push_back(VertexAt(view.verts, poly.verts[k], tileCentre));
        for (int k = 0; k < dm.vertCount; ++k)
            lookup.vertices.push_back(VertexAt(view.detailVerts, int(dm.vertBase) + k, tileCentre));
        for (int t = 0; t < dm.triCount; ++t)
        {
            const NavDetailTri& tri = view.detailTris[dm.triBase + uint32_t(t)];
            uint16_t* out = &lookup.triangles[size_t(dm.triBase + uint32_t(t)) * 4];
            out[0] = tri.v[0];
            out[1] = tri.v[1];
            out[2] = tri.v[2];
            out[3] = tri.unused;
        }
        if (rec.triCount > 6)
            treeTriangles += rec.triCount;
        lookup.polygons.push_back(rec);
    }
    if (treeTriangles == 0)
        return;
    // A tree over n triangles has 2n - 1 nodes, 13 for 7 triangles, so this covers all the trees.
    lookup.nodes.reserve(size_t(treeTriangles) * 2);
    dynamic_array<BVItem> items(kMemTempAlloc);
    for (PolygonDetailRecord& rec : lookup.polygons)
        if (rec.triCount > 6)
            BuildDetailBVTree(lookup, rec, items);
}

int QueryPolygonDetail(const PolygonDetailRecord& polygon, const BakedTileLookup& lookup, const Vector3f& bmin, const Vector3f& bmax,
                       DetailTriangleQuery& query)
{
    int batch[32];
    int count = 0;
    auto Add = [&](int triangle) {
        // A full batch goes out before the next triangle is stored: 40 hits arrive as 32 and then
        // 8.
        if (count == 32)
        {
            query.Process(lookup, polygon, batch, count);
            count = 0;
        }
        batch[count++] = triangle;
    };
    int visited = 0;
    if (polygon.bvCount == 0)
    {
        // No box test is made without a tree, so Process can receive triangles that lie outside
        // the box.
        for (int t = 0; t < polygon.triCount; ++t)
            Add(polygon.triBase + t);
    }
    else
    {
        int d = 0;
        while (d < polygon.bvCount)
        {
            const DetailBVNode& node = lookup.nodes[size_t(polygon.bvStart + d)];
            ++visited;
            // Height is ignored, and boxes that merely touch count as overlapping.
            bool overlap = !(bmin.x > node.bmax.x || node.bmin.x > bmax.x || bmin.z > node.bmax.z || node.bmin.z > bmax.z);
            bool leaf = node.i >= 0;
            if (leaf && overlap)
                Add(polygon.triBase + node.i);
            // Rejecting an inner node whose subtree has m nodes moves d by m - 1, onto the
            // subtree's last node. That is a leaf inside the rejected box, so it fails as well,
            // and the next step leaves the subtree.
            if (leaf || overlap)
                ++d;
            else
                d += -node.i;
        }
    }
    if (count > 0)
        query.Process(lookup, polygon, batch, count);
    return visited;
}

MinMaxAABB PolygonDetailBounds(const BakedTileLookup& lookup, int polygon)
{
    const PolygonDetailRecord& rec = lookup.polygons[size_t(polygon)];
    MinMaxAABB box;
    // Covers own and detail vertices alike; the box is relative to the tile centre, as the stored
    // positions are.
    for (int k = 0; k < rec.vertCount; ++k)
    {
        const Vector3f& v = lookup.vertices[size_t(rec.vertBase + k)];
        box = MinMaxAABB(min(box.GetMin(), v), max(box.GetMax(), v));
    }
    return box;
}
