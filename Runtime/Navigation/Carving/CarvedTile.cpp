/*
 * Rebuilds one baked navigation tile with obstacle shapes cut out of it. BuildCarvedTile parses
 * the tile, turns each shape into a volume and lets MakeCarveItems reduce that volume to vertical
 * prisms over the polygons it meets. The mesh builder cuts these out, after which heights are
 * restored, detail triangles are clipped to the new polygons and BuildCarvedTileData writes a new
 * tile blob. Work is done relative to the tile centre, which is added back on output. Polygons,
 * their sources and the detail pieces are matched by index, so the order of these stages matters.
 */
#include "Runtime/Navigation/Carving/CarvedTile.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/Navigation/Core/NavMeshAlloc.h"
#include "Runtime/Navigation/Core/NavMeshGeometry.h"

// The points stay in the caller's array, which construction empties and which must outlive the
// welder. The indices handed out are positions in that array.
VertexWelder64::VertexWelder64(float tolerance, dynamic_array<Vector3f>* points)
    : m_Tolerance(tolerance), m_Points(points), m_Next(kMemTempAlloc)
{
    Reset();
}

// Points, chain links and bucket heads are emptied together, because m_Next[i] belongs to point i
// and the heads hold point indices.
void VertexWelder64::Reset()
{
    m_Points->clear();
    m_Next.clear();
    std::fill(m_Heads, m_Heads + 64, -1);
}

int VertexWelder64::Cell(float v) const
{
    // The clamp to 2^30 keeps the conversion to int in range for far-off coordinates. The cast
    // truncates towards zero, so cell 0 spans both sides of the origin; with a tolerance of 0.01,
    // both 0.05 and -0.05 fall in it. Order is preserved, which is what the cell ranges in
    // FindOrAdd rely on.
    float c = std::clamp(v / (m_Tolerance * 10.0f), -1073741824.0f, 1073741824.0f);
    return int(c);
}

// Unsigned arithmetic lets negative cells wrap instead of overflowing. Cell (1, 2, 3) gives 93 + 3
// + 2 = 98, which is bucket 34.
int VertexWelder64::Bucket(int cx, int cy, int cz) { return int((uint32_t(cz) * 31u + uint32_t(cx) * 3u + uint32_t(cy)) & 63u); }

int VertexWelder64::Add(const Vector3f& p)
{
    int index = int(m_Points->size());
    m_Points->push_back(p);
    int bucket = Bucket(Cell(p.x), Cell(p.y), Cell(p.z));
    m_Next.push_back(m_Heads[bucket]);
    m_Heads[bucket] = index;
    return index;
}

// Looks through the cells touched by the box of one tolerance round p, at most two per axis
// because a cell is ten tolerances wide. The result is the first match met, not the nearest.
// Different cells can share a bucket, so a chain may be walked twice, which costs time but does
// not change the answer.
int VertexWelder64::FindOrAdd(const Vector3f& p)
{
    float e = m_Tolerance;
    int x0 = Cell(p.x - e), x1 = Cell(p.x + e);
    int y0 = Cell(p.y - e), y1 = Cell(p.y + e);
    int z0 = Cell(p.z - e), z1 = Cell(p.z + e);
    const dynamic_array<Vector3f>& pts = *m_Points;
    for (int cz = z0; cz <= z1; ++cz)
        for (int cy = y0; cy <= y1; ++cy)
            for (int cx = x0; cx <= x1; ++cx)
                for (int i = m_Heads[Bucket(cx, cy, cz)]; i != -1; i = m_Next[size_t(i)])
                    if (SqrMagnitude(pts[size_t(i)] - p) < e * e)
                        return i;
    return Add(p);
}

namespace
{
void ToFloats(const Vector3f& v, float out[3])
{
    out[0] = v.x;
    out[1] = v.y;
    out[2] = v.z;
}

// Finds the surface height at a point: that of the first triangle containing it in x and z, else
// that of the nearest triangle edge. best is the squared horizontal distance so far and drops to 0
// on a containing triangle, which also ends any later batch at once.
class ClosestDetailHeightQuery : public DetailTriangleQuery
{
public:
    // Starting from the point's own y leaves the height unchanged when no triangle is reported.
    ClosestDetailHeightQuery(const Vector3f& p) : height(p.y), best(3.4028235e38f) { ToFloats(p, point); }
    void Process(const BakedTileLookup& lookup, const PolygonDetailRecord& rec, const int* tris, int count) override
    {
        for (int k = 0; k < count && best > 0.0f; ++k)
        {
            // Triangles take four entries each, and the first three are vertex indices relative to
            // the record's vertBase.
            const uint16_t* t = &lookup.triangles[size_t(tris[k]) * 4];
            float v[3][3];
            for (int j = 0; j < 3; ++j)
                ToFloats(lookup.vertices[size_t(rec.vertBase + t[j])], v[j]);
            float h = 0.0f;
            if (ClosestHeightPointTriangle(point, v[0], v[1], v[2], h))
            {
                height = h;
                best = 0.0f;
                return;
            }
            float nearest = 0.0f;
            float nearestHeight = 0.0f;
            for (int j = 0; j < 3; ++j)
            {
                const float* a = v[j];
                const float* b = v[(j + 1) % 3];
                float s = 0.0f;
                float d = DistancePtSegSqrXZ(point, a, b, s);
                if (j == 0 || d < nearest)
                {
                    nearest = d;
                    // The height is interpolated at the closest point of the edge: ends at 1 and 3
                    // with s = 0.25 give 1.5.
                    nearestHeight = a[1] + (b[1] - a[1]) * s;
                }
            }
            if (nearest < best)
            {
                best = nearest;
                height = nearestHeight;
            }
        }
    }
    float point[3];
    float height;
    float best;
};

// Cuts source detail triangles down to one carved polygon and appends the remains to its piece. It
// keeps references to the planes, welder and piece, and the welder must write to that same piece's
// vertices for the triangle indices to fit.
class ClipDetailTriangles : public DetailTriangleQuery
{
public:
    ClipDetailTriangles(const dynamic_array<Vector4f>& planes, VertexWelder64& welder, DetailPiece& piece)
        : m_Planes(planes), m_Welder(welder), m_Piece(piece), m_Poly(kMemTempAlloc), m_Scratch(kMemTempAlloc)
    {
    }
    void Process(const BakedTileLookup& lookup, const PolygonDetailRecord& rec, const int* tris, int count) override
    {
        for (int k = 0; k < count; ++k)
        {
            const uint16_t* t = &lookup.triangles[size_t(tris[k]) * 4];
            m_Poly.clear();
            for (int j = 0; j < 3; ++j)
                m_Poly.push_back(lookup.vertices[size_t(rec.vertBase + t[j])]);
            ClipPolygonByPlanes(m_Poly, m_Planes, m_Scratch);
            // The fan needs its first two vertices. A remnant of exactly two still has them
            // welded, but adds no triangle.
            if (m_Poly.size() < 2)
                continue;
            int c = m_Welder.FindOrAdd(m_Poly[0]);
            int d = m_Welder.FindOrAdd(m_Poly[1]);
            for (size_t f = 2; f < m_Poly.size(); ++f)
            {
                int e = m_Welder.FindOrAdd(m_Poly[f]);
                // Welding can give two corners the same index, and such a collapsed triangle is
                // dropped. The fan still moves on to e, so a remnant of four vertices normally
                // yields (0, 1, 2) and (0, 2, 3).
                if (c != d && d != e && c != e)
                {
                    m_Piece.triangles.push_back(c);
                    m_Piece.triangles.push_back(d);
                    m_Piece.triangles.push_back(e);
                }
                d = e;
            }
        }
    }

private:
    const dynamic_array<Vector4f>& m_Planes;
    VertexWelder64& m_Welder;
    DetailPiece& m_Piece;
    dynamic_array<Vector3f> m_Poly;
    dynamic_array<Vector3f> m_Scratch;
};

// Gathers the corners of the surface parts inside the volume. The welder is shared by the polygons
// of an item, while anySurvived belongs to one instance, so MakeCarveItems creates a new one per
// polygon.
class CollectFootprintPoints : public DetailTriangleQuery
{
public:
    CollectFootprintPoints(const CarveVolume& volume, VertexWelder64& welder)
        : anySurvived(false), m_Volume(volume), m_Welder(welder), m_Poly(kMemTempAlloc), m_Scratch(kMemTempAlloc)
    {
    }
    void Process(const BakedTileLookup& lookup, const PolygonDetailRecord& rec, const int* tris, int count) override
    {
        for (int k = 0; k < count; ++k)
        {
            const uint16_t* t = &lookup.triangles[size_t(tris[k]) * 4];
            m_Poly.clear();
            for (int j = 0; j < 3; ++j)
                m_Poly.push_back(lookup.vertices[size_t(rec.vertBase + t[j])]);
            ClipPolygonByPlanes(m_Poly, m_Volume, m_Scratch);
            for (const Vector3f& v : m_Poly)
                m_Welder.FindOrAdd(v);
            // The clipped polygon is tested rather than the point count, since its corners may all
            // have welded to points of an earlier polygon.
            if (!m_Poly.empty())
                anySurvived = true;
        }
    }
    bool anySurvived;

private:
    const CarveVolume& m_Volume;
    VertexWelder64& m_Welder;
    dynamic_array<Vector3f> m_Poly;
    dynamic_array<Vector3f> m_Scratch;
};

bool Near(float a, float b) { return std::fabs(a - b) <= 0.01f; }

// Bit k: the point lies on edge k of the polygon (x, z within 1e-2).
uint32_t PolygonEdgeMask(const float* p, const float* verts, const NavPoly& poly)
{
    uint32_t mask = 0;
    int n = poly.vertCount;
    for (int k = 0; k < n; ++k)
    {
        float t = 0.0f;
        const float* a = &verts[poly.verts[k] * 3];
        const float* b = &verts[poly.verts[(k + 1) % n] * 3];
        // The distance is squared, so 1e-4 means 0.01. A corner gets the bits of both edges that
        // meet there, which lets the ends of an edge share that edge's bit.
        if (DistancePtSegSqrXZ(p, a, b, t) < 1e-4f)
            mask |= 1u << k;
    }
    return mask;
}
} // namespace

// Puts the vertices of cut polygons back on the baked surface, since cutting places them on the
// flat polygon rather than on its detail. Vertices used by uncut polygons alone keep their height.
void SnapCarvedVertexHeights(CarveMeshBuilder& builder, const BakedTileLookup& lookup)
{
    dynamic_array<int32_t> source(builder.vertices.size(), -1, kMemTempAlloc);
    if (source.size() != builder.vertices.size())
        return;
    for (size_t k = 0; k < builder.polys.size(); ++k)
    {
        const CarvePoly& poly = builder.polys[k];
        if (!poly.carved)
            continue;
        for (int i = 0; i < poly.vertCount; ++i)
            source[poly.verts[i]] = builder.sources[k];
    }
    for (size_t v = 0; v < builder.vertices.size(); ++v)
    {
        int32_t src = source[v];
        if (src < 0 || size_t(src) >= lookup.polygons.size())
            continue;
        Vector3f& p = builder.vertices[v];
        ClosestDetailHeightQuery query(p);
        // The search window reaches 0.1 to each side in x and z, so a vertex slightly off its
        // source polygon can still find a triangle.
        QueryPolygonDetail(lookup.polygons[size_t(src)], lookup, Vector3f(p.x - 0.1f, p.y, p.z - 0.1f),
                           Vector3f(p.x + 0.1f, p.y, p.z + 0.1f), query);
        p.y = query.height;
    }
}

// Fills one entry per builder polygon, in the same order, so the builder's polygons must not
// change between this call and BuildCarvedTileData. If the array cannot be sized the function
// returns early, and the size check there then refuses to write the tile.
void BuildDetailPieces(dynamic_array<DetailPiece>& pieces, const CarveMeshBuilder& builder, const BakedTileLookup& lookup,
                       const Vector3f& tileCentre, float tolerance)
{
    pieces.clear();
    pieces.resize_initialized(builder.polys.size());
    if (pieces.size() != builder.polys.size())
        return;
    dynamic_array<Vector3f> poly(kMemTempAlloc);
    dynamic_array<Vector4f> planes(kMemTempAlloc);
    for (size_t k = 0; k < builder.polys.size(); ++k)
    {
        const CarvePoly& cp = builder.polys[k];
        const PolygonDetailRecord& src = lookup.polygons[size_t(builder.sources[k])];
        // Uncut polygons, and cut ones whose vertex count equals that of the source record, get no
        // clipped detail.
        if (!cp.carved || cp.vertCount == src.vertCount)
            continue;
        builder.GetPolygonPositions(int(k), poly);
        planes.clear();
        PolygonEdgePlanes(poly, planes);
        Vector3f bmin = poly[0];
        Vector3f bmax = poly[0];
        for (const Vector3f& v : poly)
        {
            bmin = min(bmin, v);
            bmax = max(bmax, v);
        }
        // The margin of two tolerances in x and z keeps triangles that merely touch the polygon's
        // border in the query.
        bmin.x -= 2.0f * tolerance;
        bmin.z -= 2.0f * tolerance;
        bmax.x += 2.0f * tolerance;
        bmax.z += 2.0f * tolerance;
        DetailPiece& piece = pieces[k];
        piece.polygon = int32_t(k);
        VertexWelder64 welder(tolerance, &piece.vertices);
        ClipDetailTriangles clip(planes, welder, piece);
        QueryPolygonDetail(src, lookup, bmin, bmax, clip);
        // The centre is added only now, because the planes, the clipping and the welding all work
        // relative to it.
        for (Vector3f& v : piece.vertices)
            v += tileCentre;
    }
}

// Marks edges without a neighbour that lie on the tile's border as links to the next tile: the
// high bit plus 0, 2, 4 or 6 for +x, +z, -x and -z. The direction of the edge is tested too, so
// only an edge facing outwards is marked. verts and the bounds must both be in world space.
void SetBorderPortals(NavPoly* polys, int polyCount, const float* verts, const float bmin[3], const float bmax[3])
{
    for (int p = 0; p < polyCount; ++p)
    {
        NavPoly& poly = polys[p];
        int n = poly.vertCount;
        for (int j = 0; j < n; ++j)
        {
            if (poly.neis[j] != 0)
                continue;
            const float* a = &verts[poly.verts[j] * 3];
            const float* b = &verts[poly.verts[(j + 1) % n] * 3];
            if (b[2] < a[2] && Near(a[0], bmax[0]) && Near(b[0], bmax[0]))
                poly.neis[j] = 0x8000;
            else if (b[0] > a[0] && Near(a[2], bmax[2]) && Near(b[2], bmax[2]))
                poly.neis[j] = 0x8002;
            else if (b[2] > a[2] && Near(a[0], bmin[0]) && Near(b[0], bmin[0]))
                poly.neis[j] = 0x8004;
            else if (b[0] < a[0] && Near(a[2], bmin[2]) && Near(b[2], bmin[2]))
                poly.neis[j] = 0x8006;
        }
    }
}

// Writes the tile in two passes: the first adds up detail vertices and triangles, the second fills
// the block allocated from those sums. Both must choose the same case for each polygon, or the
// second would run past its arrays. The caller receives the block from NavAlloc, or null with
// outSize 0.
unsigned char* BuildCarvedTileData(const Vector3f& tileCentre, const CarveMeshBuilder& builder, int& outSize,
                                   const dynamic_array<DetailPiece>& pieces, const TileView& view)
{
    outSize = 0;
    int64_t polyCount = int64_t(builder.polys.size());
    int64_t vertCount = int64_t(builder.vertices.size());
    // The format's polygon and vertex indices are 16-bit: a tile past them
    // is not written rather than truncated.
    if (builder.Overflowed() || vertCount > 0xFFFF || polyCount > 0x7FFF || pieces.size() != builder.polys.size())
        return nullptr;
    int64_t detailVerts = 0;
    int64_t detailTris = 0;
    for (size_t k = 0; k < builder.polys.size(); ++k)
    {
        const CarvePoly& cp = builder.polys[k];
        const DetailPiece& piece = pieces[k];
        if (cp.carved && piece.polygon >= 0)
        {
            // Detail triangles number the polygon's own vertices first and the piece's after them,
            // in 16 bits, so the sum of both is limited.
            if (piece.vertices.size() + cp.vertCount > 0xFFFF)
                return nullptr;
            detailVerts += int64_t(piece.vertices.size());
            detailTris += int64_t(piece.triangles.size() / 3);
        }
        else if (cp.carved)
        {
            detailTris += cp.vertCount - 2;
        }
        else
        {
            const NavPolyDetail& dm = view.detailMeshes[builder.sources[k]];
            detailVerts += dm.vertCount;
            detailTris += dm.triCount;
        }
    }
    // The factors are the record sizes: 12 bytes per vertex, 32 per polygon, 12 per detail mesh,
    // 12 per detail vertex and 8 per detail triangle. They must agree with the structs and with
    // ComputeNavMeshTileLayout. The sum is 64-bit so that the limit below can be tested before
    // narrowing to int.
    int64_t size =
        int64_t(sizeof(NavMeshTileHeader)) + vertCount * 12 + polyCount * 32 + polyCount * 12 + detailVerts * 12 + detailTris * 8;
    if (size > 0x7FFFFFFF)
        return nullptr;
    unsigned char* data = static_cast<unsigned char*>(NavAlloc(size_t(size)));
    if (data == nullptr)
        return nullptr;
    // Fields that are not assigned below stay zero.
    std::memset(data, 0, size_t(size));

    NavMeshTileHeader* header = reinterpret_cast<NavMeshTileHeader*>(data);
    // Starts from the baked header, so the bounds and other settings carry over. All counts have
    // to be set before the layout is computed from them. The node count becomes 0 because the size
    // above reserves no room for a tree.
    std::memcpy(header, view.header, sizeof(NavMeshTileHeader));
    header->polyCount = int32_t(polyCount);
    header->detailMeshCount = int32_t(polyCount);
    header->vertCount = int32_t(vertCount);
    header->detailVertCount = int32_t(detailVerts);
    header->detailTriCount = int32_t(detailTris);
    header->bvNodeCount = 0;
    NavMeshTileLayout layout = ComputeNavMeshTileLayout(*header);
    float* verts = reinterpret_cast<float*>(data + layout.verts);
    NavPoly* polys = reinterpret_cast<NavPoly*>(data + layout.polys);
    NavPolyDetail* meshes = reinterpret_cast<NavPolyDetail*>(data + layout.detailMeshes);
    float* dverts = reinterpret_cast<float*>(data + layout.detailVerts);
    NavDetailTri* dtris = reinterpret_cast<NavDetailTri*>(data + layout.detailTris);

    for (size_t v = 0; v < builder.vertices.size(); ++v)
    {
        Vector3f p = builder.vertices[v] + tileCentre;
        verts[v * 3 + 0] = p.x;
        verts[v * 3 + 1] = p.y;
        verts[v * 3 + 2] = p.z;
    }
    for (size_t k = 0; k < builder.polys.size(); ++k)
    {
        const CarvePoly& cp = builder.polys[k];
        NavPoly& poly = polys[k];
        std::memcpy(poly.verts, cp.verts, sizeof(poly.verts));
        std::memcpy(poly.neis, cp.neis, sizeof(poly.neis));
        poly.area = view.polys[builder.sources[k]].area;
        // The flag is one bit chosen by the area: area 3 gives 8.
        poly.flags = 1u << (poly.area & 31);
        poly.vertCount = cp.vertCount;
    }
    // Runs once the world positions and the neighbours are in place, since it reads both and fills
    // only the edges still at 0.
    SetBorderPortals(polys, int(polyCount), verts, view.header->bmin, view.header->bmax);

    // V and T are the next free detail vertex and triangle; each case advances them by what it
    // wrote.
    uint32_t V = 0;
    uint32_t T = 0;
    for (size_t k = 0; k < builder.polys.size(); ++k)
    {
        const CarvePoly& cp = builder.polys[k];
        const DetailPiece& piece = pieces[k];
        NavPolyDetail& dm = meshes[k];
        int n = cp.vertCount;
        if (cp.carved && piece.polygon >= 0)
        {
            dm.vertBase = V;
            dm.triBase = T;
            dm.vertCount = uint16_t(piece.vertices.size());
            dm.triCount = uint16_t(piece.triangles.size() / 3);
            dynamic_array<uint32_t> masks(piece.vertices.size(), 0u, kMemTempAlloc);
            for (size_t i = 0; i < piece.vertices.size(); ++i)
            {
                float p[3] = {piece.vertices[i].x, piece.vertices[i].y, piece.vertices[i].z};
                std::memcpy(&dverts[(V + i) * 3], p, sizeof(p));
                if (i < masks.size())
                    masks[i] = PolygonEdgeMask(p, verts, polys[k]);
            }
            for (size_t t = 0; t + 2 < piece.triangles.size(); t += 3)
            {
                int i0 = piece.triangles[t], i1 = piece.triangles[t + 1], i2 = piece.triangles[t + 2];
                NavDetailTri& tri = dtris[T + t / 3];
                // Indices below n mean the polygon's own vertices, so the piece's are shifted by
                // n: with n = 5, piece vertex 2 becomes 7.
                tri.v[0] = uint16_t(n + i0);
                tri.v[1] = uint16_t(n + i1);
                tri.v[2] = uint16_t(n + i2);
                uint16_t flags = 0;
                if (masks.size() == piece.vertices.size())
                {
                    // Both ends on the same polygon edge mean that this triangle edge lies on the
                    // polygon's border. Masks 3 and 6 share bit 1, so they do. Each triangle edge
                    // has two bits in the flags, hence 1, 4 and 16.
                    if (masks[size_t(i0)] & masks[size_t(i1)])
                        flags |= 1;
                    if (masks[size_t(i1)] & masks[size_t(i2)])
                        flags |= 4;
                    if (masks[size_t(i2)] & masks[size_t(i0)])
                        flags |= 16;
                }
                tri.unused = flags;
            }
            V += uint32_t(piece.vertices.size());
            T += uint32_t(piece.triangles.size() / 3);
        }
        else if (cp.carved)
        {
            // A fan over the polygon's own vertices.
            dm.vertBase = 0;
            dm.triBase = T;
            dm.vertCount = 0;
            dm.triCount = uint16_t(n - 2);
            for (int i = 2; i < n; ++i)
            {
                NavDetailTri& tri = dtris[T + uint32_t(i - 2)];
                tri.v[0] = 0;
                tri.v[1] = uint16_t(i - 1);
                tri.v[2] = uint16_t(i);
                // The edge from i - 1 to i is always a polygon edge. The first triangle adds the
                // edge leaving vertex 0 and the last one the edge returning to it, so five
                // vertices give the flags 5, 4 and 20.
                uint16_t flags = 4;
                if (i == 2)
                    flags |= 1;
                if (i == n - 1)
                    flags |= 16;
                tri.unused = flags;
            }
            T += uint32_t(n - 2);
        }
        else
        {
            const NavPolyDetail& src = view.detailMeshes[builder.sources[k]];
            // Only the two bases are new; the baked vertices and triangles are copied byte for
            // byte.
            dm.vertBase = V;
            dm.triBase = T;
            dm.vertCount = src.vertCount;
            dm.triCount = src.triCount;
            std::memcpy(&dverts[size_t(V) * 3], &view.detailVerts[size_t(src.vertBase) * 3], size_t(src.vertCount) * 12);
            std::memcpy(&dtris[T], &view.detailTris[src.triBase], size_t(src.triCount) * 8);
            V += src.vertCount;
            T += src.triCount;
        }
    }
    outSize = int(size);
    return data;
}

// Appends one item per connected group of polygons that the volume may touch. Polygons are picked
// by bounding box, grouped through their links, then clipped against the volume; the hull of what
// remains gives the item's planes. False means that nothing was appended. True can still come with
// items whose polys are empty.
bool MakeCarveItems(dynamic_array<CarveItem>& items, const CarveVolume& volume, const Vector3f& bmin, const Vector3f& bmax,
                    const BakedTileLookup& lookup, const TileView& view)
{
    int polyCount = view.header->polyCount;
    dynamic_array<uint8_t> flagged(size_t(polyCount), 0, kMemTempAlloc);
    if (flagged.size() != size_t(polyCount))
        return false;
    bool any = false;
    for (int p = 0; p < polyCount; ++p)
    {
        MinMaxAABB b = PolygonDetailBounds(lookup, p);
        // Boxes that merely touch count as overlapping, and the exact clipping later removes
        // polygons that do not belong.
        bool overlap = !(b.GetMin().x > bmax.x || b.GetMax().x < bmin.x || b.GetMin().y > bmax.y || b.GetMax().y < bmin.y ||
                         b.GetMin().z > bmax.z || b.GetMax().z < bmin.z);
        flagged[size_t(p)] = overlap ? 1 : 0;
        any = any || overlap;
    }
    if (!any)
        return false;

    // Connected groups of flagged polygons through internal links.
    dynamic_array<uint8_t> visited(size_t(polyCount), 0, kMemTempAlloc);
    dynamic_array<int32_t> stack(kMemTempAlloc);
    size_t firstItem = items.size();
    for (int seed = 0; seed < polyCount; ++seed)
    {
        if (!flagged[size_t(seed)] || visited[size_t(seed)])
            continue;
        CarveItem item;
        stack.clear();
        stack.push_back(seed);
        // Marking a polygon when it is pushed, not when it is popped, keeps it from entering the
        // stack twice. Grouping by links separates surfaces that are not joined within the flagged
        // set, such as two floors, so that each gets its own footprint.
        visited[size_t(seed)] = 1;
        while (!stack.empty())
        {
            int p = stack[stack.size() - 1];
            stack.pop_back();
            item.polys.push_back(p);
            const NavPoly& poly = view.polys[p];
            for (int j = 0; j < poly.vertCount; ++j)
            {
                uint16_t nei = poly.neis[j];
                // Links are stored as index + 1 with 0 for none, and external ones lead out of
                // this tile, so neither can be followed here.
                if (nei == 0 || (nei & kNavExtLink))
                    continue;
                int q = nei - 1;
                if (q < polyCount && flagged[size_t(q)] && !visited[size_t(q)])
                {
                    visited[size_t(q)] = 1;
                    stack.push_back(q);
                }
            }
        }
        items.push_back(std::move(item));
    }

    dynamic_array<Vector3f> points(kMemTempAlloc);
    VertexWelder64 welder(0.01f, &points);
    dynamic_array<Vector2f> footprint(kMemTempAlloc);
    dynamic_array<Vector2f> hull(kMemTempAlloc);
    for (size_t it = firstItem; it < items.size(); ++it)
    {
        CarveItem& item = items[it];
        // This also empties points, which the welder fills, so each item starts with its own
        // footprint.
        welder.Reset();
        size_t i = 0;
        while (i < item.polys.size())
        {
            CollectFootprintPoints collect(volume, welder);
            QueryPolygonDetail(lookup.polygons[size_t(item.polys[i])], lookup, bmin, bmax, collect);
            if (!collect.anySurvived)
            {
                // The last polygon takes the freed slot and i stays put, so that the moved one is
                // tested as well. The order of polys is not kept.
                item.polys[i] = item.polys[item.polys.size() - 1];
                item.polys.pop_back();
            }
            else
            {
                ++i;
            }
        }
        if (points.empty())
        {
            item.polys.clear();
            continue;
        }
        footprint.clear();
        for (const Vector3f& p : points)
            footprint.push_back(Vector2f(p.x, p.z));
        // The volume's slab and caps have already done their work in the clipping, so the hull of
        // the surviving points in x and z is enough and the item needs only vertical planes.
        ConvexHull2D(footprint, hull);
        SimplifyPolygon2D(hull, 0.01f);
        // A footprint that shrinks to a line or a point encloses no area, so the item is emptied.
        if (hull.size() < 3)
        {
            item.polys.clear();
            continue;
        }
        dynamic_array<Vector3f> outline(kMemTempAlloc);
        // The y is a filler, as the edge planes use only x and z. The hull is already clockwise,
        // so the normals point outwards.
        for (const Vector2f& h : hull)
            outline.push_back(Vector3f(h.x, 0.0f, h.y));
        item.planes.clear();
        PolygonEdgePlanes(outline, item.planes);
    }
    return true;
}

namespace
{
// Vertices go in first and in baked order, because the polygons bring the baked vertex indices
// with them. The polygon's own index p becomes its source, by which later steps find its area and
// detail.
void AddTileToBuilder(const Vector3f& tileCentre, const TileView& view, CarveMeshBuilder& builder)
{
    const NavMeshTileHeader& h = *view.header;
    builder.Reserve(h.vertCount, h.polyCount);
    for (int v = 0; v < h.vertCount; ++v)
        builder.AddVertex(Vector3f(view.verts[v * 3], view.verts[v * 3 + 1], view.verts[v * 3 + 2]) - tileCentre);
    for (int p = 0; p < h.polyCount; ++p)
        builder.AddPolygon(view.polys[p].verts, view.polys[p].vertCount, p);
}
} // namespace

// The result is unchanged when there are no shapes or nothing was cut, and invalid when the baked
// data does not parse. A built status can come with a null outData: no polygon is left, or
// BuildCarvedTileData returned null. baked must stay readable throughout, since the view is used
// until the end.
CarveStatus BuildCarvedTile(unsigned char*& outData, int& outSize, const unsigned char* baked, int bakedSize, int shapeCount,
                            const CarveShape* shapes, float a, float r, float tileSize)
{
    outData = nullptr;
    outSize = 0;
    if (shapeCount <= 0)
        return kCarveStatusUnchanged;
    TileView view;
    if (!ParseTileView(baked, bakedSize, view))
        return kCarveStatusInvalid;
    const NavMeshTileHeader& h = *view.header;
    Vector3f centre((h.bmin[0] + h.bmax[0]) * 0.5f, (h.bmin[1] + h.bmax[1]) * 0.5f, (h.bmin[2] + h.bmax[2]) * 0.5f);
    BakedTileLookup lookup;
    BuildBakedTileLookup(view, centre, lookup);

    dynamic_array<CarveItem> items(kMemTempAlloc);
    CarveVolume volume(kMemTempAlloc);
    for (int s = 0; s < shapeCount; ++s)
    {
        const CarveShape& shape = shapes[s];
        bool built = false;
        if (shape.kind == kCarveShapeCapsule)
            built = BuildCapsuleCarveVolume(volume, shape, centre, a, r);
        else if (shape.kind == kCarveShapeBox)
            built = BuildBoxCarveVolume(volume, shape, centre, a, r);
        // A shape that is degenerate or of another kind is skipped, and the remaining ones still
        // carve.
        if (!built)
            continue;
        Vector3f bmin = shape.bounds.GetMin() - centre;
        Vector3f bmax = shape.bounds.GetMax() - centre;
        // 1.415 is just above the square root of 2, the factor by which widening by r moves a
        // right-angled corner; r = 0.5 gives 0.7075. In y only the lower side grows, because the
        // volume reaches down by a but not above the shape.
        bmin.x -= r * 1.415f;
        bmin.z -= r * 1.415f;
        bmax.x += r * 1.415f;
        bmax.z += r * 1.415f;
        bmin.y -= a * 1.415f;
        dynamic_array<CarveItem> shapeItems(kMemTempAlloc);
        if (MakeCarveItems(shapeItems, volume, bmin, bmax, lookup, view))
            for (CarveItem& item : shapeItems)
                items.push_back(std::move(item));
    }

    // One tolerance serves both the mesh and the detail welding and grows with the tile: a size of
    // 64 gives about 0.0039.
    float t = tileSize / 16384.0f;
    CarveMeshBuilder builder;
    builder.Init(t);
    AddTileToBuilder(centre, view, builder);
    if (!builder.Carve(items))
        return kCarveStatusUnchanged;
    if (!builder.polys.empty())
    {
        SnapCarvedVertexHeights(builder, lookup);
        // Compact can drop polygons, so it has to come before the detail pieces, which are matched
        // to the polygons by index.
        builder.Compact();
        dynamic_array<DetailPiece> pieces(kMemTempAlloc);
        BuildDetailPieces(pieces, builder, lookup, centre, t);
        outData = BuildCarvedTileData(centre, builder, outSize, pieces, view);
    }
    return kCarveStatusBuilt;
}
