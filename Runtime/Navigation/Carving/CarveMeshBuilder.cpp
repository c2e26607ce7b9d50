/*
 * Cuts convex volumes out of a polygon mesh and rebuilds what is left. The caller runs Init, adds
 * vertices and polygons, calls Carve and finally Compact. Carve clips each listed polygon against
 * an item's planes, tagging every edge of the intersection with its origin; the tags let
 * BuildOutsidePieces triangulate the remainder, which MergePieces joins into larger convex
 * polygons. New corners pass through the welder, so that pieces share vertex indices and
 * BuildAdjacency can link them. polys and sources run in parallel and must change together.
 */
#include "Runtime/Navigation/Carving/CarveMeshBuilder.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/Navigation/Core/NavMeshGeometry.h"

VertexWelder::VertexWelder() : m_Tolerance(0.0f), m_Vertices(nullptr), m_Next(kMemTempAlloc)
{
    std::fill(m_Heads, m_Heads + kBucketCount, -1);
}

void VertexWelder::Init(float tolerance, dynamic_array<Vector3f>* vertices)
{
    m_Tolerance = tolerance;
    m_Vertices = vertices;
    // Only the chains are reset. The vertex array has to be empty by now, because m_Next runs
    // parallel to it and new indices are taken from its size.
    m_Next.clear();
    std::fill(m_Heads, m_Heads + kBucketCount, -1);
}

int VertexWelder::Cell(float v) const
{
    // Truncation toward zero; far positions are clamped so that the cast
    // stays defined.
    float c = v / (m_Tolerance * 10.0f);
    c = std::clamp(c, -1073741824.0f, 1073741824.0f);
    return int(c);
}

int VertexWelder::Bucket(int cx, int cy, int cz) const
{
    // Unsigned arithmetic lets negative cells wrap, and the mask needs kBucketCount to be a power
    // of two. Different cells can share a bucket, so a search still has to compare distances.
    uint32_t h = uint32_t(cx) * 835u + uint32_t(cy) * 65u + uint32_t(cz) * 799u;
    return int(h & uint32_t(kBucketCount - 1));
}

int VertexWelder::Add(const Vector3f& position)
{
    int index = int(m_Vertices->size());
    m_Vertices->push_back(position);
    int bucket = Bucket(Cell(position.x), Cell(position.y), Cell(position.z));
    m_Next.push_back(m_Heads[bucket]);
    m_Heads[bucket] = index;
    return index;
}

int VertexWelder::FindOrAdd(const Vector3f& p)
{
    // The search spans two tolerances, so it meets at most two cells per axis. At a tolerance of
    // 0.1, x = 1.05 covers 0.95 to 1.15 and looks in cells 0 and 1; its own cell alone would miss
    // a twin across the border.
    float tolSq = m_Tolerance * m_Tolerance;
    int x0 = Cell(p.x - m_Tolerance), x1 = Cell(p.x + m_Tolerance);
    int y0 = Cell(p.y - m_Tolerance), y1 = Cell(p.y + m_Tolerance);
    int z0 = Cell(p.z - m_Tolerance), z1 = Cell(p.z + m_Tolerance);
    const dynamic_array<Vector3f>& verts = *m_Vertices;
    // Returns the first vertex found closer than the tolerance, which need not be the nearest.
    for (int cz = z0; cz <= z1; ++cz)
        for (int cy = y0; cy <= y1; ++cy)
            for (int cx = x0; cx <= x1; ++cx)
                for (int i = m_Heads[Bucket(cx, cy, cz)]; i != -1; i = m_Next[size_t(i)])
                    if (SqrMagnitude(verts[size_t(i)] - p) < tolSq)
                        return i;
    return Add(p);
}

CarveMeshBuilder::CarveMeshBuilder()
    : polys(kMemTempAlloc), vertices(kMemTempAlloc), sources(kMemTempAlloc), tolerance(0.0f), m_Overflowed(false)
{
}

void CarveMeshBuilder::Init(float tol)
{
    polys.clear();
    vertices.clear();
    sources.clear();
    tolerance = tol;
    welder.Init(tol, &vertices);
    m_Overflowed = false;
}

void CarveMeshBuilder::Reserve(int vertexCapacity, int polygonCapacity)
{
    vertices.reserve(size_t(std::max(vertexCapacity, 0)));
    polys.reserve(size_t(std::max(polygonCapacity, 0)));
    sources.reserve(size_t(std::max(polygonCapacity, 0)));
}

uint16_t CarveMeshBuilder::CheckedIndex(int index)
{
    // The flag stays set until Init. An index of 65536 comes back as 0, so results mean something
    // only while the flag is clear.
    if (index < 0 || index > 0xFFFF)
        m_Overflowed = true;
    return uint16_t(index);
}

// Never welds, so vertices are numbered in the order they are added, duplicates included.
int CarveMeshBuilder::AddVertex(const Vector3f& position)
{
    int index = welder.Add(position);
    CheckedIndex(index);
    return index;
}

void CarveMeshBuilder::AddPolygon(const uint16_t* verts, int count, int32_t source)
{
    CarvePoly poly;
    // The zeroed neighbour slots matter: BuildAdjacency writes only the edges it can match.
    std::memset(&poly, 0, sizeof(poly));
    count = std::clamp(count, 0, 6);
    for (int i = 0; i < count; ++i)
        poly.verts[i] = verts[i];
    poly.vertCount = uint8_t(count);
    polys.push_back(poly);
    sources.push_back(source);
}

void CarveMeshBuilder::GetPolygonPositions(int polygon, dynamic_array<Vector3f>& out) const
{
    const CarvePoly& poly = polys[size_t(polygon)];
    out.clear();
    for (int i = 0; i < poly.vertCount; ++i)
        out.push_back(vertices[poly.verts[i]]);
}

void CarveMeshBuilder::ReplaceVertex(uint16_t from, uint16_t to)
{
    // Goes through the whole mesh so that polygons sharing the vertex follow it. This can leave an
    // index twice in a row, which RemoveRepeatedVertices cleans up.
    for (CarvePoly& poly : polys)
        for (int i = 0; i < poly.vertCount; ++i)
            if (poly.verts[i] == from)
                poly.verts[i] = to;
}

void CarveMeshBuilder::RemovePolygon(int polygon)
{
    // The last polygon takes the freed slot, so order is lost and a loop that removes must visit
    // the same index again.
    size_t k = size_t(polygon);
    polys[k] = polys[polys.size() - 1];
    sources[k] = sources[sources.size() - 1];
    polys.pop_back();
    sources.pop_back();
}

bool IsThinPolygon(const Vector3f* v, int count, float tolerance)
{
    if (count < 3)
        return true;
    // Twice the signed area in the xz plane, summed as a fan from v[0]: (0, 0), (0, 1), (1, 1)
    // gives 1. The opposite winding gives a negative sum and counts as thin.
    float area2 = 0.0f;
    for (int i = 2; i < count; ++i)
        area2 += (v[i].x - v[0].x) * (v[i - 1].z - v[0].z) - (v[i].z - v[0].z) * (v[i - 1].x - v[0].x);
    float maxSq = 0.0f;
    for (int i = 1; i < count; ++i)
        maxSq = std::max(maxSq, SqrMagnitude(v[i] - v[0]));
    // The area is weighed against the polygon's reach from v[0], squared to spare a root. At a
    // tolerance of 0.1, eps is 0.001, so a polygon reaching 10 units is thin when twice its area
    // is 0.01 or less.
    float eps = 0.01f * tolerance;
    return area2 <= 0.0f || area2 * area2 <= eps * eps * maxSq;
}

void CarveMeshBuilder::RemoveThinPolygons()
{
    size_t k = 0;
    Vector3f positions[6];
    while (k < polys.size())
    {
        const CarvePoly& poly = polys[k];
        for (int i = 0; i < poly.vertCount; ++i)
            positions[i] = vertices[poly.verts[i]];
        // A collapse can also move vertices of polygons already passed; those are not tested for
        // thinness again.
        if (IsThinPolygon(positions, poly.vertCount, tolerance))
            CollapsePolygon(int(k));
        else
            ++k;
    }
}

void CarveMeshBuilder::CollapsePolygon(int polygon)
{
    const CarvePoly& poly = polys[size_t(polygon)];
    int n = poly.vertCount;
    uint16_t verts[6];
    float e[6];
    // Works on copies, because ReplaceVertex rewrites this polygon's own entry too.
    for (int i = 0; i < n; ++i)
        verts[i] = poly.verts[i];
    for (int i = 0; i < n; ++i)
        e[i] = SqrMagnitude(vertices[verts[i]] - vertices[verts[(i + 1) % n]]);
    float tolSq = tolerance * tolerance;
    while (n > 2)
    {
        int shortest = 0;
        for (int i = 1; i < n; ++i)
            if (e[i] < e[shortest])
                shortest = i;
        // Only edges within the tolerance are welded. At 0.1, a needle with edges 5, 5 and 0.05
        // has its short edge closed, so its neighbours meet in one vertex; a flat polygon with
        // long edges alone is removed without moving anything.
        if (e[shortest] > tolSq)
            break;
        uint16_t a = verts[shortest];
        uint16_t b = verts[(shortest + 1) % n];
        if (a != b)
            ReplaceVertex(a, b);
        for (int i = shortest; i + 1 < n; ++i)
        {
            verts[i] = verts[i + 1];
            e[i] = e[i + 1];
        }
        --n;
    }
    RemovePolygon(polygon);
}

void CarveMeshBuilder::RemoveRepeatedVertices()
{
    size_t k = 0;
    while (k < polys.size())
    {
        CarvePoly& poly = polys[k];
        int l = 0;
        // l stays put after a removal to catch longer runs, and the last vertex is compared with
        // the first: {5, 8, 8, 5} becomes {5, 8, 5}, then {8, 5}, which is too short and is
        // dropped.
        while (l < poly.vertCount && poly.vertCount > 0)
        {
            int n = poly.vertCount;
            int next = (l + 1) % n;
            if (n > 1 && poly.verts[l] == poly.verts[next])
            {
                for (int i = next; i + 1 < n; ++i)
                    poly.verts[i] = poly.verts[i + 1];
                poly.vertCount = uint8_t(n - 1);
            }
            else
            {
                ++l;
            }
        }
        if (poly.vertCount < 3)
            RemovePolygon(int(k));
        else
            ++k;
    }
}

void CarveMeshBuilder::CompactVertices()
{
    dynamic_array<int32_t> remap(vertices.size(), -1, kMemTempAlloc);
    dynamic_array<Vector3f> used(kMemTempAlloc);
    used.reserve(vertices.size());
    for (CarvePoly& poly : polys)
        for (int i = 0; i < poly.vertCount; ++i)
        {
            // New indices follow the order of first use; vertices that no polygon uses get none
            // and disappear.
            int32_t& to = remap[poly.verts[i]];
            if (to < 0)
            {
                to = int32_t(used.size());
                used.push_back(vertices[poly.verts[i]]);
            }
            poly.verts[i] = uint16_t(to);
        }
    // The welder's chains still hold the old indices, so Init must run before vertices are added
    // or welded again.
    vertices.swap(used);
}

void CarveMeshBuilder::BuildAdjacency()
{
    struct EdgeRecord
    {
        uint16_t v[2];
        uint16_t poly[2];
        uint16_t edge[2];
    };
    dynamic_array<EdgeRecord> edges(kMemTempAlloc);
    edges.reserve(polys.size() * 6);
    dynamic_array<int32_t> first(vertices.size(), -1, kMemTempAlloc);
    dynamic_array<int32_t> next(kMemTempAlloc);
    next.reserve(polys.size() * 6);
    // An edge is recorded by the polygon that walks it from the lower to the higher index, chained
    // under the lower one. With equal winding the neighbour walks it the other way. Its turn may
    // come earlier in polys, hence a separate second pass.
    for (size_t j = 0; j < polys.size(); ++j)
    {
        const CarvePoly& poly = polys[j];
        int n = poly.vertCount;
        for (int i = 0; i < n; ++i)
        {
            int prev = (i + n - 1) % n;
            uint16_t p = poly.verts[prev];
            uint16_t q = poly.verts[i];
            if (p < q)
            {
                EdgeRecord r = {{p, q}, {uint16_t(j), 0xFFFF}, {uint16_t(prev), 0xFFFF}};
                next.push_back(first[p]);
                first[p] = int32_t(edges.size());
                edges.push_back(r);
            }
        }
    }
    // Edge k runs from vertex k to the next. For {0, 1, 2} and {2, 1, 3}, the first triangle
    // recorded 1-2 as its edge 1, and the second matches it here as its edge 0.
    for (size_t j = 0; j < polys.size(); ++j)
    {
        const CarvePoly& poly = polys[j];
        int n = poly.vertCount;
        for (int i = 0; i < n; ++i)
        {
            int prev = (i + n - 1) % n;
            uint16_t p = poly.verts[prev];
            uint16_t q = poly.verts[i];
            if (p > q)
                for (int32_t e = first[q]; e != -1; e = next[size_t(e)])
                    if (edges[size_t(e)].v[1] == p)
                    {
                        edges[size_t(e)].poly[1] = uint16_t(j);
                        edges[size_t(e)].edge[1] = uint16_t(prev);
                        break;
                    }
        }
    }
    // Neighbours are stored plus one, leaving 0 for none: in that example polygon 0 gets neis[1] =
    // 2 and polygon 1 gets neis[0] = 1.
    for (const EdgeRecord& r : edges)
        if (r.poly[1] != 0xFFFF)
        {
            polys[r.poly[0]].neis[r.edge[0]] = uint16_t(r.poly[1] + 1);
            polys[r.poly[1]].neis[r.edge[1]] = uint16_t(r.poly[0] + 1);
        }
}

void CarveMeshBuilder::Compact()
{
    // The order matters: collapsing creates repeated indices, dropping polygons leaves vertices
    // unused, and adjacency needs final vertex and polygon indices.
    RemoveThinPolygons();
    RemoveRepeatedVertices();
    CompactVertices();
    BuildAdjacency();
}

// Positive distances are outside the volume. Returns 1 for a polygon wholly outside the plane, -1
// for one that needs no cut, both leaving out and tags alone, and 0 when the part to keep is in
// out.
int ClassifyAndClipPolygon(const Vector4f& plane, CarvePolygon& out, const CarvePolygon& in, float tolerance, dynamic_array<uint16_t>& tags,
                           int planeIndex)
{
    size_t n = in.size();
    float local[32];
    dynamic_array<float> heap(kMemTempAlloc);
    float* d = local;
    if (n > 32)
    {
        heap.resize_uninitialized(n);
        if (heap.size() != n)
            return -1;
        d = heap.data();
    }
    float lo = 0.0f;
    float hi = 0.0f;
    for (size_t k = 0; k < n; ++k)
    {
        float s = plane.x * in[k].x + plane.y * in[k].y + plane.z * in[k].z + plane.w;
        // A vertex nearly on the plane counts as on it, so the cut does not create another one
        // right beside it.
        if (std::fabs(s) < tolerance)
            s = 0.0f;
        d[k] = s;
        lo = k == 0 ? s : std::min(lo, s);
        hi = k == 0 ? s : std::max(hi, s);
    }
    if (hi <= 0.0f)
        return -1;
    if (lo > 0.0f)
        return 1;
    if (n == 1)
        return -1;
    ClipPolygonWithEdgeTags(out, in, d, tags, planeIndex);
    return 0;
}

void ClipPolygonWithEdgeTags(CarvePolygon& out, const CarvePolygon& in, const float* d, dynamic_array<uint16_t>& tags, int planeIndex)
{
    size_t n = in.size();
    // A tag describes the edge arriving at its vertex: an original edge number, or this value for
    // an edge lying on the plane.
    uint16_t t = uint16_t(kCarvePlaneTag | uint16_t(planeIndex));
    dynamic_array<uint16_t> outTags(kMemTempAlloc);
    outTags.reserve(n + 1);
    out.clear();
    size_t prev = n - 1;
    for (size_t k = 0; k < n; ++k)
    {
        float dp = d[prev];
        float dc = d[k];
        if (dp > 0.0f && dc < 0.0f)
        {
            // Both crossings weight the outer end by m. With dp = 1 and dc = -3, m is 0.75, a
            // point a quarter of the way from prev. Polygons walking a shared edge in opposite
            // directions thus do the same arithmetic and get the same point.
            float m = -dc / (dp - dc);
            out.push_back(in[prev] * m + in[k] * (1.0f - m));
            outTags.push_back(t);
        }
        else if (dp < 0.0f && dc > 0.0f)
        {
            float m = -dp / (dc - dp);
            out.push_back(in[k] * m + in[prev] * (1.0f - m));
            outTags.push_back(tags[k]);
        }
        if (dc <= 0.0f)
        {
            out.push_back(in[k]);
            // Coming from outside onto the plane, the arriving edge is the cut itself, so it takes
            // the plane's tag.
            outTags.push_back(dp > 0.0f && dc == 0.0f ? t : tags[k]);
        }
        prev = k;
    }
    tags.swap(outTags);
}

void IntersectPolygonWithVolume(CarvePolygon& polygon, const CarveItem& item, CarvePolygon& scratch, dynamic_array<uint16_t>& tags,
                                float tolerance)
{
    tags.clear();
    for (size_t k = 0; k < polygon.size(); ++k)
        tags.push_back(uint16_t(k));
    for (size_t p = 0; p < item.planes.size(); ++p)
    {
        int side = ClassifyAndClipPolygon(item.planes[p], scratch, polygon, tolerance, tags, int(p));
        if (side == 1)
        {
            // Being outside one plane is being outside the volume; Carve reads the empty result as
            // "leave this polygon alone".
            polygon.clear();
            tags.clear();
            return;
        }
        if (side == 0)
            polygon.swap(scratch);
    }
}

// Only an exact zero counts, so slivers pass here and are left to RemoveThinPolygons.
bool IsDegenerateTriangle(const Vector3f& a, const Vector3f& b, const Vector3f& c) { return SqrMagnitude(Cross(b - a, c - a)) == 0.0f; }

namespace
{
// Appends the triangle unless it is degenerate; false when it was.
bool AddTriangle(CarvePieces& pieces, const Vector3f& a, const Vector3f& b, const Vector3f& c)
{
    if (IsDegenerateTriangle(a, b, c))
        return false;
    CarvePolygon tri(kMemTempAlloc);
    tri.reserve(12);
    tri.push_back(a);
    tri.push_back(b);
    tri.push_back(c);
    pieces.push_back(std::move(tri));
    return true;
}
} // namespace

void BuildOutsidePieces(CarvePieces& pieces, const CarvePolygon& P, const CarvePolygon& C, const dynamic_array<uint16_t>& tags,
                        const CarveItem& item, float tolerance)
{
    int n = int(P.size());
    int m = int(C.size());
    if (n == 0 || m == 0)
        return;
    // Builder polygons hold at most 6 vertices.
    bool cov[32] = {};
    if (n > 32)
        return;
    // cov[i] marks the edge arriving at P[i] as shared with the intersection. What remains of it
    // is in line with the intersection's corners on it, so the fans below stop there.
    for (int k = 0; k < m; ++k)
        if (tags[size_t(k)] < kCarvePlaneTag && tags[size_t(k)] < n)
            cov[tags[size_t(k)]] = true;

    if (m == 1)
    {
        for (int i = 0; i < n; ++i)
            if (!cov[i])
                AddTriangle(pieces, C[0], P[size_t(i)], P[size_t((i + 1) % n)]);
        return;
    }

    dynamic_array<int32_t> apexIn(size_t(m), -1, kMemTempAlloc);
    dynamic_array<int32_t> apexOut(size_t(m), -1, kMemTempAlloc);
    // Each edge of C that lies on a plane is joined to the vertex of P farthest outside that
    // plane. Starting from the tolerance means a plane with nothing clearly beyond it gets no
    // triangle.
    for (int j = 0; j < m; ++j)
    {
        uint16_t tag = tags[size_t(j)];
        if (!(tag & kCarvePlaneTag))
            continue;
        const Vector4f& pl = item.planes[size_t(tag & ~kCarvePlaneTag)];
        int e = -1;
        float best = tolerance;
        for (int k = 0; k < n; ++k)
        {
            float s = pl.x * P[size_t(k)].x + pl.y * P[size_t(k)].y + pl.z * P[size_t(k)].z + pl.w;
            if (s > best)
            {
                best = s;
                e = k;
            }
        }
        if (e != -1)
        {
            int jPrev = (j + m - 1) % m;
            apexIn[size_t(j)] = e;
            apexOut[size_t(jPrev)] = e;
            // C's edge is taken backwards, so the piece has P's winding and runs opposite to C
            // along their common edge.
            AddTriangle(pieces, C[size_t(j)], C[size_t(jPrev)], P[size_t(e)]);
        }
    }
    // Fills the gaps around each corner of C, walking P's edges forward from the apex of its
    // arriving edge and back from that of its leaving edge. A centred, aligned square hole in a
    // square gives four apex triangles and four of these. cov keeps an edge from being used twice.
    for (int j = 0; j < m; ++j)
    {
        int a = apexIn[size_t(j)];
        int b = apexOut[size_t(j)];
        if (a != -1)
        {
            for (int guard = 0; a != b && guard < n; ++guard)
            {
                int e = (a + 1) % n;
                if (cov[e] || !AddTriangle(pieces, C[size_t(j)], P[size_t(a)], P[size_t(e)]))
                    break;
                cov[e] = true;
                a = e;
            }
        }
        if (b != -1)
        {
            for (int guard = 0; b != apexIn[size_t(j)] && guard < n; ++guard)
            {
                int f = (b + n - 1) % n;
                if (cov[b] || !AddTriangle(pieces, C[size_t(j)], P[size_t(f)], P[size_t(b)]))
                    break;
                cov[b] = true;
                b = f;
            }
        }
    }
}

bool IsStrictlyConvexXZ(const CarvePolygon& poly)
{
    size_t n = poly.size();
    for (size_t i = 0; i < n; ++i)
    {
        const Vector3f& prev = poly[(i + n - 1) % n];
        const Vector3f& v = poly[i];
        const Vector3f& next = poly[(i + 1) % n];
        // The value is twice the area of the corner's triangle, so the limit is absolute: legs of
        // 1 and 1 pass with 1, while legs of 0.05 give 0.0025 and fail. The negated form also
        // rejects NaN.
        if (!((v.z - prev.z) * (next.x - prev.x) - (next.z - prev.z) * (v.x - prev.x) > 0.01f))
            return false;
    }
    return true;
}

bool MergeConvexPair(CarvePolygon& merged, const CarvePolygon& A, const CarvePolygon& B)
{
    int a = int(A.size());
    int b = int(B.size());
    // The shared edge's two corners are counted once, so two quads just fit the limit with 4 + 4 -
    // 2 = 6.
    if (a <= 2 || b <= 2 || a + b - 2 > 6)
        return false;
    int si = -1;
    int sj = -1;
    // With equal winding a common edge runs in opposite directions in the two polygons, so start
    // is compared with end.
    for (int i = 0; i < a && si < 0; ++i)
        for (int j = 0; j < b; ++j)
            if (A[size_t(i)] == B[size_t((j + 1) % b)] && A[size_t((i + 1) % a)] == B[size_t(j)])
            {
                si = i;
                sj = j;
                break;
            }
    if (si < 0)
        return false;
    auto At = [&](int k) -> const Vector3f& { return A[size_t(((k % a) + a) % a)]; };
    auto Bt = [&](int k) -> const Vector3f& { return B[size_t(((k % b) + b) % b)]; };
    const Vector3f& ai = At(si);
    const Vector3f& ap = At(si - 1);
    const Vector3f& bn = Bt(sj + 2);
    // Only the two corners where the polygons join can turn inward, so both are tested before the
    // merged outline is built.
    if (!((ai.z - ap.z) * (bn.x - ap.x) - (bn.z - ap.z) * (ai.x - ap.x) > 0.0f))
        return false;
    float c1[3] = {At(si + 1).x, At(si + 1).y, At(si + 1).z};
    float c2[3] = {At(si + 2).x, At(si + 2).y, At(si + 2).z};
    float c3[3] = {Bt(sj - 1).x, Bt(sj - 1).y, Bt(sj - 1).z};
    if (!(TriArea2DXZ(c1, c2, c3) > 0.0f))
        return false;
    // Starts after the shared edge in A and goes round to its far side, then does the same in B,
    // so each shared corner enters once. merged is usable only when the result is true.
    merged.clear();
    for (int k = 1; k < a; ++k)
        merged.push_back(At(si + k));
    for (int k = 1; k < b; ++k)
        merged.push_back(Bt(sj + k));
    return IsStrictlyConvexXZ(merged);
}

void MergePieces(CarvePieces& pieces)
{
    CarvePolygon merged(kMemTempAlloc);
    for (size_t i = 0; i < pieces.size(); ++i)
    {
        CarvePolygon current(pieces[i]);
        // Going downwards, an erase shifts only pieces already tried. Each j is tried once per i,
        // so a piece refused early is not retried after current has grown.
        for (size_t j = pieces.size() - 1; j > i; --j)
        {
            if (MergeConvexPair(merged, current, pieces[j]))
            {
                current.swap(merged);
                pieces.erase(pieces.begin() + j);
            }
        }
        pieces[i].swap(current);
    }
}

bool CarveMeshBuilder::Carve(const dynamic_array<CarveItem>& items)
{
    bool cut = false;
    CarvePolygon uncut(kMemTempAlloc);
    CarvePolygon clipped(kMemTempAlloc);
    CarvePolygon scratch(kMemTempAlloc);
    dynamic_array<uint16_t> tags(kMemTempAlloc);
    CarvePieces pieces(kMemTempAlloc);
    for (const CarveItem& item : items)
    {
        // n is fixed before pieces are appended, so this item skips its own output, while later
        // items reach it through the inherited source.
        size_t n = polys.size();
        size_t removed = 0;
        for (size_t i = 0; i < n; ++i)
        {
            int32_t source = sources[i];
            if (std::find(item.polys.begin(), item.polys.end(), source) == item.polys.end())
                continue;
            GetPolygonPositions(int(i), uncut);
            clipped.assign(uncut.begin(), uncut.end());
            IntersectPolygonWithVolume(clipped, item, scratch, tags, tolerance);
            if (clipped.empty())
                continue;
            cut = true;
            pieces.clear();
            BuildOutsidePieces(pieces, uncut, clipped, tags, item, tolerance);
            MergePieces(pieces);
            // Cut polygons gather at the front: the survivor at removed moves into slot i. With 1
            // and 3 cut out of 0 to 3, slots 2 and 3 end up holding 2 and 0, and the first two are
            // erased.
            if (i != removed)
            {
                polys[i] = polys[removed];
                sources[i] = sources[removed];
            }
            ++removed;
            for (const CarvePolygon& piece : pieces)
            {
                CarvePoly poly;
                std::memset(&poly, 0, sizeof(poly));
                int count = std::min(int(piece.size()), 6);
                // Welding gives pieces the indices of vertices already there, which is what lets
                // adjacency connect them to each other and to uncut neighbours.
                for (int k = 0; k < count; ++k)
                    poly.verts[k] = CheckedIndex(welder.FindOrAdd(piece[size_t(k)]));
                poly.vertCount = uint8_t(count);
                poly.carved = 1;
                polys.push_back(poly);
                sources.push_back(source);
            }
        }
        if (removed > 0)
        {
            polys.erase(polys.begin(), polys.begin() + removed);
            sources.erase(sources.begin(), sources.begin() + removed);
        }
    }
    return cut;
}
