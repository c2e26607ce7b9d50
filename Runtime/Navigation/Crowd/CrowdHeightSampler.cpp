/*
 * Finds the ground height under a raised point from the height meshes and terrains of the
 * registered surfaces. AddSurface checks each mesh once and keeps pointers to those that pass, so
 * the sampling code can index vertices, triangles and nodes without range tests of its own.
 * SampleHeight raises the point, hands the same query to SampleHeightMeshes and SampleTerrains,
 * and picks between their answers. The mesh side walks the bounding-volume trees and clips
 * triangles to a square footprint; the terrain side calls one function pointer that all samplers
 * share.
 */
#include "Runtime/Navigation/Crowd/CrowdHeightSampler.h"

#include <cmath>
#include <limits>

#include "Runtime/Core/Logging/ErrorTiers.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Serialize/BaseClasses/Object.h"

namespace
{
NavTerrainHeightFunction s_TerrainHeight = nullptr;

// There is no minY: ground at any depth below the top still overlaps, and only maxY limits it from
// above. Bounds that merely touch count as overlapping.
struct Box
{
    float minX, maxX, minZ, maxZ, maxY;
    bool Overlaps(const StoredVector3& lo, const StoredVector3& hi) const
    {
        return lo.x <= maxX && hi.x >= minX && lo.z <= maxZ && hi.z >= minZ && lo.y <= maxY;
    }
};

// Clips the polygon by the plane sign * (p[axis] - at) >= 0.
int ClipPolygon(const Vector3f* in, int count, Vector3f* out, int axis, float at, float sign)
{
    // Each edge a to b writes a when a is inside, then the crossing point when the edge passes
    // through the plane, so a convex polygon gains at most one point per plane. The output must be
    // another array than the input. A count of 0 returns 0 without reaching the modulo.
    int written = 0;
    for (int i = 0; i < count; ++i)
    {
        const Vector3f& a = in[i];
        const Vector3f& b = in[(i + 1) % count];
        // Axis 0 reads x and axis 2 reads z, counting floats from x. A sign of 1 keeps the side
        // above at, -1 the side below.
        const float da = sign * ((&a.x)[axis] - at);
        const float db = sign * ((&b.x)[axis] - at);
        if (da >= 0.0f)
            out[written++] = a;
        // A point on the plane counts as inside, so a triangle touching the
        // footprint along an edge keeps that edge's points.
        if ((da >= 0.0f) != (db >= 0.0f))
        {
            // Just one of da and db is negative here, so the divisor is not 0. With at 1, sign 1,
            // a.x 3 and b.x -1, da is 2, db is -2 and t is 0.5, which puts the point at x 1.
            // Interpolating y too keeps the point on the triangle.
            const float t = da / (da - db);
            out[written++] = Vector3f(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t);
        }
    }
    return written;
}

// The highest point of the triangle inside the box's footprint.
bool TriangleHeight(const Box& box, const StoredVector3& a, const StoredVector3& b, const StoredVector3& c, float& height)
{
    // A triangle clipped by four planes has at most 7 points.
    Vector3f first[8] = {Vector3f(a.x, a.y, a.z), Vector3f(b.x, b.y, b.z), Vector3f(c.x, c.y, c.z)};
    // The two buffers swap roles at each clip; after the fourth the result is back in first.
    Vector3f second[8];
    int count = ClipPolygon(first, 3, second, 0, box.minX, 1.0f);
    count = ClipPolygon(second, count, first, 0, box.maxX, -1.0f);
    count = ClipPolygon(first, count, second, 2, box.minZ, 1.0f);
    count = ClipPolygon(second, count, first, 2, box.maxZ, -1.0f);
    if (count < 3)
        return false;
    // Height is linear over a triangle, so the highest point of the clipped polygon is one of its
    // corners.
    height = first[0].y;
    for (int i = 1; i < count; ++i)
        height = std::max(height, first[i].y);
    return true;
}

void TestTriangles(const Box& box, const HeightMeshData& mesh, int first, int count, float& best)
{
    // best carries over from earlier triangles and meshes, so a height counts only when it beats
    // them. A triangle that reaches box.maxY inside the footprint gives nothing, even if part of
    // it lies lower. Triangle 4 starts at index 12.
    for (int t = first; t < first + count; ++t)
    {
        float h;
        const size_t at = size_t(3 * t);
        if (TriangleHeight(box, mesh.m_Vertices[size_t(mesh.m_Indices[at])], mesh.m_Vertices[size_t(mesh.m_Indices[at + 1])],
                           mesh.m_Vertices[size_t(mesh.m_Indices[at + 2])], h) &&
            best < h && h < box.maxY)
            best = h;
    }
}
} // namespace

void SetNavTerrainHeightFunction(NavTerrainHeightFunction function) { s_TerrainHeight = function; }
NavTerrainHeightFunction GetNavTerrainHeightFunction() { return s_TerrainHeight; }

void CrowdHeightSampler::Init(float verticalOffset, float sampleRadius)
{
    m_VerticalOffset = verticalOffset;
    m_SampleRadius = sampleRadius < 0.001f ? 0.001f : sampleRadius;
}

bool CrowdHeightSampler::IsHeightMeshUsable(const HeightMeshData& mesh)
{
    if (mesh.m_Indices.size() % 3 != 0)
        return false;
    for (int32_t index : mesh.m_Indices)
        if (index < 0 || size_t(index) >= mesh.m_Vertices.size())
            return false;
    // 64-bit counts keep node.i + node.n from overflowing when damaged data holds huge values.
    const int64_t triangles = int64_t(mesh.m_Indices.size() / 3);
    const int64_t nodes = int64_t(mesh.m_Nodes.size());
    for (int64_t at = 0; at < nodes; ++at)
    {
        const HeightMeshBVNode& node = mesh.m_Nodes[size_t(at)];
        // A negative i is a skip that may land exactly on the end but not past it: with 10 nodes,
        // node 4 may hold -6 but not -7. Since i is below 0 here, each skip moves forward, so the
        // tree walk ends.
        if (node.i >= 0)
        {
            if (node.n < 0 || int64_t(node.i) + node.n > triangles)
                return false;
        }
        else if (at - int64_t(node.i) > nodes)
            return false;
    }
    return true;
}

void CrowdHeightSampler::AddSurface(int32_t id, const NavVector<HeightMeshData>& heightMeshes, const NavVector<HeightmapData>& heightmaps,
                                    const char* assetName)
{
    Surface surface;
    surface.heightmaps = &heightmaps;
    for (size_t i = 0; i < heightMeshes.size(); ++i)
        if (IsHeightMeshUsable(heightMeshes[i]))
            surface.heightMeshes.push_back(&heightMeshes[i]);
        else
            DebugStringToFileFormatted(
                __FILE__, __LINE__, kError, 0,
                "Height mesh %d of the NavMesh data '%s' is damaged (indices or nodes outside its arrays) and is left out.", int(i),
                assetName != nullptr ? assetName : "");
    if (surface.heightMeshes.empty() && heightmaps.empty())
        return;
    // An entry already stored under this id is replaced. The surface holds pointers into the
    // caller's vectors, so these must not move or be freed before RemoveSurface.
    m_Surfaces[id] = std::move(surface);
}

void CrowdHeightSampler::RemoveSurface(int32_t id) { m_Surfaces.erase(id); }

bool CrowdHeightSampler::SampleHeightMeshes(const Vector3f& query, float& height) const
{
    const float r = m_SampleRadius;
    const Box box = {query.x - r, query.x + r, query.z - r, query.z + r, query.y};
    // Heights may be negative, so minus infinity, not 0, stands for nothing found.
    float best = -std::numeric_limits<float>::infinity();
    for (const auto& [id, surface] : m_Surfaces)
        for (const HeightMeshData* mesh : surface.heightMeshes)
        {
            const StoredVector3& c = mesh->m_Center;
            const StoredVector3& e = mesh->m_Extent;
            if (!box.Overlaps({c.x - e.x, c.y - e.y, c.z - e.z}, {c.x + e.x, c.y + e.y, c.z + e.z}))
                continue;
            if (mesh->m_Nodes.empty())
            {
                TestTriangles(box, *mesh, 0, int(mesh->m_Indices.size() / 3), best);
                continue;
            }
            // The tree is walked as a flat array without a stack. An entered node is followed by
            // the next one; an inner node that is not entered jumps over its subtree: node 2 with
            // i -5 leads to node 7. A leaf steps by 1 even when missed, because its i is a
            // triangle number, not a skip.
            for (size_t at = 0; at < mesh->m_Nodes.size();)
            {
                const HeightMeshBVNode& node = mesh->m_Nodes[at];
                const bool overlap = box.Overlaps(node.min, node.max);
                const bool leaf = node.i >= 0;
                if (leaf && overlap)
                    TestTriangles(box, *mesh, node.i, node.n, best);
                at += (overlap || leaf) ? 1 : size_t(-int64_t(node.i));
            }
        }
    if (best == -std::numeric_limits<float>::infinity())
        return false;
    height = best;
    return true;
}

bool CrowdHeightSampler::SampleTerrains(const Vector3f& query, float& height) const
{
    const NavTerrainHeightFunction terrainHeight = s_TerrainHeight;
    if (terrainHeight == nullptr)
        return false;
    float best = -std::numeric_limits<float>::infinity();
    for (const auto& [id, surface] : m_Surfaces)
        for (const HeightmapData& record : *surface.heightmaps)
        {
            // Only what is loaded already: the lookup never reads a file.
            const int instanceID = record.terrainData.GetInstanceID();
            const Object* terrainData = instanceID != 0 ? Object::IDToPointerThreadSafe(instanceID) : nullptr;
            // Unset until terrainHeight answers true; the order of the && terms keeps it from
            // being read before that.
            float h;
            if (terrainData != nullptr &&
                terrainHeight(*terrainData, Vector3f(record.position.x, record.position.y, record.position.z), query, h) && best < h &&
                h < query.y)
                best = h;
        }
    if (best == -std::numeric_limits<float>::infinity())
        return false;
    height = best;
    return true;
}

bool CrowdHeightSampler::SampleHeight(Vector3f& pos) const
{
    if (m_Surfaces.empty())
        return false;
    // Both samples lie below query.y, so the nearer one is also the higher one. With pos.y 1 and
    // an offset of 0.5 the query is at 1.5; a mesh at 1.2 and a terrain at 0.9 give 1.2. When
    // neither is found, pos stays unchanged.
    const Vector3f query(pos.x, pos.y + m_VerticalOffset, pos.z);
    float mesh;
    float terrain;
    const bool fromMesh = SampleHeightMeshes(query, mesh);
    const bool fromTerrain = SampleTerrains(query, terrain);
    if (fromMesh && fromTerrain)
        pos.y = std::fabs(query.y - terrain) > std::fabs(query.y - mesh) ? mesh : terrain;
    else if (fromMesh || fromTerrain)
        pos.y = fromMesh ? mesh : terrain;
    else
        return false;
    return true;
}
