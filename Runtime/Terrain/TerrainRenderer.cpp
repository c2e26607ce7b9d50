/*
 * Draws a terrain heightmap as a quadtree of patches, each a 17 by 17 vertex grid, with coarser
 * levels covering more ground. Every frame runs in a fixed order: ChooseLOD picks the leaves,
 * SetNeighborRenderers and EnforceNeighbors keep bordering leaves at most one level apart, Render
 * queues one-frame renderers, and RenderNode later fills buffers and draws. A node's state is this
 * frame's choice and previousState the last rendered one; their difference decides which vertex
 * buffers are refilled or returned to the pool. Index lists depend only on which edges are
 * stitched, so they are built once per edge mask and shared.
 */
#include "Runtime/Terrain/TerrainRenderer.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Allocator/MemoryPool.h"
#include "Runtime/Core/Misc/InitializeAndCleanup.h"
#include "Runtime/GfxDevice/GfxBuffer.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Meshes/TriangleStrips.h"
#include "Runtime/Meshes/VertexFormat.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Terrain/Heightmap.h"
#include "Runtime/Terrain/TerrainData.h"

namespace
{
constexpr int kGrid = Heightmap::kPatchSize; // 17 vertices a side
constexpr int kCells = kGrid - 1;

// ---- stitch lists ----

struct GridVertex
{
    int i, j;
};

// Appends the triangle with its corners ordered so that it faces +y, with x
// along i and z along j.
void EmitUp(std::vector<uint32_t>& out, GridVertex p, GridVertex q, GridVertex r)
{
    // This is the y part of the triangle's normal; a negative value means it faces down, and
    // swapping two corners turns it over. For (0,0), (0,1), (1,1) it is 1 * 1 - 0 * 1 = 1, so the
    // order stays. Callers may therefore pass mirrored corners without minding the winding.
    const int cross = (q.j - p.j) * (r.i - p.i) - (q.i - p.i) * (r.j - p.j);
    if (cross < 0)
        std::swap(q, r);
    // Vertices are numbered with j running fastest, so (1, 2) is 1 * 17 + 2 = 19.
    out.push_back(uint32_t(p.i * kGrid + p.j));
    out.push_back(uint32_t(q.i * kGrid + q.j));
    out.push_back(uint32_t(r.i * kGrid + r.j));
}

// The cell with corners (i, j) and (i + 1, j + 1), split along that diagonal.
void EmitPlainCell(std::vector<uint32_t>& out, int i, int j)
{
    EmitUp(out, {i, j}, {i, j + 1}, {i + 1, j + 1});
    EmitUp(out, {i, j}, {i + 1, j + 1}, {i + 1, j});
}

// A point of an edge's strip: e along the edge, r away from it (0 on the edge).
GridVertex OnEdge(int edge, int e, int r)
{
    // Edges 0 to 3 lie at low x, high x, high z and low z. This must stay the order of the
    // directions in FindNeighbor, because ComputeEdgeMask uses a direction as the bit number of an
    // edge.
    switch (edge)
    {
    case 0: return {r, e};
    case 1: return {kCells - r, e};
    case 2: return {e, kCells - r};
    default: return {e, r};
    }
}

// A set bit in the mask keeps that edge at full detail; a clear bit drops the edge's odd vertices
// so that it meets a neighbour with half as many. The patch is built from the inner 14 by 14
// cells, the middles of the four edges, and the four corners. Mask 15 gives 512 triangles, the
// plain grid, and mask 0 gives 480.
std::vector<uint32_t> BuildStitchTriangles(int mask)
{
    std::vector<uint32_t> out;
    out.reserve(size_t(kCells) * kCells * 6);
    for (int i = 1; i < kCells - 1; ++i)
        for (int j = 1; j < kCells - 1; ++j)
            EmitPlainCell(out, i, j);

    // The edges' middles: cells 2 … 13 of the outer row.
    for (int edge = 0; edge < 4; ++edge)
    {
        if ((mask & (1 << edge)) != 0)
        {
            for (int e = 2; e < kCells - 2; ++e)
            {
                // Two opposite corners of the cell; their minimum is its low corner on whichever
                // edge it lies. On edge 1 with e = 2 the corners are (16, 2) and (15, 3), giving
                // cell (15, 2).
                const GridVertex a = OnEdge(edge, e, 0), b = OnEdge(edge, e + 1, 1);
                EmitPlainCell(out, std::min(a.i, b.i), std::min(a.j, b.j));
            }
            continue;
        }
        // Each step covers two cells with three triangles instead of four. For k = 1 the edge
        // keeps vertices 2 and 4 and skips 3, and all three triangles meet at inner vertex 3. The
        // six steps cover the edge from 2 to 14, leaving the ends to the corners.
        for (int k = 1; k <= 6; ++k)
        {
            const GridVertex inner0 = OnEdge(edge, 2 * k, 1), edge0 = OnEdge(edge, 2 * k, 0);
            const GridVertex inner1 = OnEdge(edge, 2 * k + 1, 1);
            const GridVertex inner2 = OnEdge(edge, 2 * k + 2, 1), edge2 = OnEdge(edge, 2 * k + 2, 0);
            EmitUp(out, inner0, edge0, inner1);
            EmitUp(out, edge0, edge2, inner1);
            EmitUp(out, edge2, inner2, inner1);
        }
    }

    // The corners: the three outer cells around each inner corner vertex,
    // fanned from it over the outline, skipping a stitched edge's odd vertex.
    for (int corner = 0; corner < 4; ++corner)
    {
        const bool highI = (corner & 1) != 0, highJ = (corner & 2) != 0;
        const int xEdge = highI ? 1 : 0; // the edge along j at this corner
        const int zEdge = highJ ? 2 : 3; // the edge along i
        // Describes each corner as if it were the one at (0, 0) and mirrors the result. Mirroring
        // would flip the winding, which EmitUp puts right.
        auto at = [&](int u, int v) { return GridVertex{highI ? kCells - u : u, highJ ? kCells - v : v}; };
        GridVertex outline[7];
        int count = 0;
        outline[count++] = at(2, 1);
        outline[count++] = at(2, 0);
        // Position 1 is the odd vertex of this edge, so it joins the outline only at full detail.
        // Seven outline points give 6 triangles, the three plain cells; with both edges stitched,
        // five points give 4.
        if ((mask & (1 << zEdge)) != 0)
            outline[count++] = at(1, 0);
        outline[count++] = at(0, 0);
        if ((mask & (1 << xEdge)) != 0)
            outline[count++] = at(0, 1);
        outline[count++] = at(0, 2);
        outline[count++] = at(1, 2);
        for (int k = 0; k + 1 < count; ++k)
            EmitUp(out, at(1, 1), outline[k], outline[k + 1]);
    }
    return out;
}

// One slot for each of the 16 edge masks, filled on first use. The mutex covers both the strips
// and the built flags.
struct StitchStrips
{
    std::mutex mutex;
    std::vector<uint16_t> strips[16];
    bool built[16] = {};
};

// The slots live for the process; start-up empties them and shutdown frees
// what they hold, so no list outlives the engine.
StitchStrips s_StitchStrips;

void ClearStitchStrips(void*)
{
    std::lock_guard<std::mutex> guard(s_StitchStrips.mutex);
    for (int mask = 0; mask < 16; ++mask)
    {
        // Swapping with an empty vector gives the memory back, which clear() would not promise to
        // do.
        std::vector<uint16_t>().swap(s_StitchStrips.strips[mask]);
        s_StitchStrips.built[mask] = false;
    }
}

InitAndCleanupRegistration s_StitchStripsRegistration(ProcessStatic::TerrainVertexSlots, &ClearStitchStrips, &ClearStitchStrips);

// ---- the one-frame renderer pool ----

MemoryPool* s_NodeRendererPool = nullptr;
// Guards the pool pointer, the pool itself and the live count together; the count decides whether
// the pool may be destroyed.
std::mutex s_NodeRendererPoolMutex;
size_t s_NodeRendererLiveCount = 0;

InitAndCleanupRegistration s_NodeRendererPoolRegistration(ProcessStatic::TerrainNodePool, &QuadTreeNodeRenderer::StaticInitialize,
                                                          &QuadTreeNodeRenderer::StaticDestroy);

constexpr float kInfiniteError = std::numeric_limits<float>::infinity();

// Squared distance from p to the box (0 inside), written out so the
// recursion keeps it inline.
inline float SqrDistanceToBox(const Vector3f& p, const AABB& box)
{
    float sum = 0.0f;
    for (int k = 0; k < 3; ++k)
    {
        // Negative while the point lies within the box on this axis, which then adds nothing. With
        // centre 0 and extent 5 on each axis, the point (8, 0, 9) gives 3 * 3 + 4 * 4 = 25.
        const float d = std::fabs(p[k] - box.m_Center[k]) - box.m_Extent[k];
        if (d > 0.0f)
            sum += d * d;
    }
    return sum;
}
} // namespace

// Only the low four bits of the mask count. The reference stays valid after the lock is released,
// because the slots never move and a built strip is not changed again until ClearStitchStrips runs
// at start-up or shutdown.
const std::vector<uint16_t>& GetTerrainStitchStrip(int edgeMask)
{
    edgeMask &= 15;
    StitchStrips& slots = s_StitchStrips;
    std::lock_guard<std::mutex> guard(slots.mutex);
    if (!slots.built[edgeMask])
    {
        const std::vector<uint32_t> triangles = BuildStitchTriangles(edgeMask);
        std::vector<uint32_t> strip;
        if (!Stripify(triangles.data(), int(triangles.size()), strip))
        {
            // One strip per triangle, bridged by repeating the ends: keeps
            // every triangle's winding without the joined form.
            strip.clear();
            // A strip flips the winding of every other triangle, so each triangle must begin at an
            // even place. After the first three indices the two bridging ones make 5, which is
            // odd, so the start is repeated once more and the next triangle begins at 6, the one
            // after at 12.
            for (size_t t = 0; t < triangles.size(); t += 3)
            {
                if (!strip.empty())
                {
                    strip.push_back(strip.back());
                    strip.push_back(triangles[t]);
                    if (strip.size() % 2 != 0)
                        strip.push_back(triangles[t]);
                }
                strip.insert(strip.end(), triangles.begin() + long(t), triangles.begin() + long(t) + 3);
            }
        }
        // Narrowing to 16 bits loses nothing, since the largest vertex number is 17 * 17 - 1 =
        // 288.
        slots.strips[edgeMask].assign(strip.begin(), strip.end());
        slots.built[edgeMask] = true;
    }
    return slots.strips[edgeMask];
}

std::vector<uint16_t> GetTerrainStitchTriangles(int edgeMask)
{
    // Gives the caller its own triangle list, made from the cached strip.
    const std::vector<uint16_t>& strip = GetTerrainStitchStrip(edgeMask);
    std::vector<uint16_t> triangles;
    Destripify(strip.data(), int(strip.size()), triangles);
    return triangles;
}

// ---- QuadTreeNodeRenderer ----

void* QuadTreeNodeRenderer::operator new(size_t size) noexcept
{
    std::lock_guard<std::mutex> guard(s_NodeRendererPoolMutex);
    // Covers an allocation made before start-up has created the pool, or after StaticDestroy has
    // removed it.
    if (s_NodeRendererPool == nullptr)
        StaticInitialize(nullptr);
    void* block = s_NodeRendererPool->Allocate(size);
    // Only successful allocations are counted. As this operator is noexcept, a null result makes
    // the new expression yield null without running the constructor, which AddNodeRenderers tests
    // for.
    if (block != nullptr)
        ++s_NodeRendererLiveCount;
    return block;
}

void QuadTreeNodeRenderer::operator delete(void* block)
{
    if (block == nullptr)
        return;
    std::lock_guard<std::mutex> guard(s_NodeRendererPoolMutex);
    s_NodeRendererPool->Deallocate(block);
    --s_NodeRendererLiveCount;
}

// Takes no lock, because operator new calls it with the mutex already held and std::mutex cannot
// be locked twice by one thread. Calling it again while a pool exists changes nothing.
void QuadTreeNodeRenderer::StaticInitialize(void*)
{
    if (s_NodeRendererPool == nullptr)
        s_NodeRendererPool =
            VELKA_NEW(MemoryPool, kMemTerrain)(false, "QuadTreeNodeRenderer", int(sizeof(QuadTreeNodeRenderer)), s_PoolSize, kMemTerrain);
}

void QuadTreeNodeRenderer::StaticDestroy(void*)
{
    std::lock_guard<std::mutex> guard(s_NodeRendererPoolMutex);
    // Blocks still out would dangle: the pool stays until they are back.
    if (s_NodeRendererPool != nullptr && s_NodeRendererLiveCount == 0)
    {
        VELKA_DELETE(s_NodeRendererPool, kMemTerrain);
        s_NodeRendererPool = nullptr;
    }
}

size_t QuadTreeNodeRenderer::GetLiveCount()
{
    std::lock_guard<std::mutex> guard(s_NodeRendererPoolMutex);
    return s_NodeRendererLiveCount;
}

void QuadTreeNodeRenderer::Render(int, const ChannelAssigns& channels)
{
    if (m_Owner == nullptr || m_Node == nullptr)
        return;
    // Per-renderer properties have to reach the device before the node's draw call, or they would
    // not apply to it.
    if (const MaterialPropertyBlock* block = GetCustomProperties())
        GetGfxDevice().SetShaderProperties(*block);
    m_Owner->RenderNode(*m_Node, channels);
}

// ---- TerrainRenderer ----

TerrainRenderer::TerrainRenderer(PPtr<TerrainData> terrainData, const Vector3f& position)
    : m_Nodes(kMemTerrain)
    , m_TerrainPosition(position)
    , m_CameraPosition(0.0f, 0.0f, 0.0f)
    , m_TerrainData(terrainData)
    , m_VertexBufferPool(kMemTerrain)
{
    // Without terrain data the members keep their initial values; BuildNodes still lays out a
    // tree, but its nodes get no bounds or errors.
    if (Heightmap* heightmap = GetHeightmap())
    {
        m_ScaleX = heightmap->GetScale().x;
        m_ScaleZ = heightmap->GetScale().z;
        m_Levels = heightmap->GetLevels();
    }
    BuildNodes();
}

TerrainRenderer::~TerrainRenderer() { ReleaseGraphicsResources(); }

Heightmap* TerrainRenderer::GetHeightmap() const
{
    // The data is resolved through its PPtr on every call and no heightmap pointer is kept, so
    // each user tests for null at the time of use.
    TerrainData* data = m_TerrainData;
    return data != nullptr ? &data->GetHeightmap() : nullptr;
}

// Level 0 is the finest and m_Levels the single root. With m_Levels = 2 there are 16, 4 and 1
// nodes, so the level starts are 0, 16, 20, and 21 for the end. GetNodeIndex and every parent or
// child step rely on this layout.
void TerrainRenderer::BuildNodes()
{
    Heightmap* heightmap = GetHeightmap();
    // An unusable level count falls back to a tree of one patch, which keeps the shifts and the
    // m_LevelStart entries within range.
    if (m_Levels < 0 || m_Levels >= Heightmap::kMaxLevels)
        m_Levels = 0;
    m_LevelStart[0] = 0;
    for (int level = 1; level <= m_Levels + 1; ++level)
        m_LevelStart[level] = m_LevelStart[level - 1] + (1 << (2 * (m_Levels - level + 1)));
    m_Nodes.clear();
    m_Nodes.resize_initialized(size_t(Heightmap::GetPatchCount(m_Levels)));
    for (int level = 0; level <= m_Levels; ++level)
    {
        const int n = 1 << (m_Levels - level);
        for (int z = 0; z < n; ++z)
            for (int x = 0; x < n; ++x)
            {
                QuadTreeNode& node = m_Nodes[size_t(GetNodeIndex(x, z, level))];
                node.x = x;
                node.z = z;
                node.level = level;
                if (heightmap != nullptr)
                {
                    node.maxError = heightmap->GetMaximumHeightError(x, z, level);
                    node.worldBounds = heightmap->GetPatchBounds(x, z, level);
                    // Patch bounds come relative to the terrain, while the distance tests use
                    // world space.
                    node.worldBounds.GetCenter() += m_TerrainPosition;
                }
            }
    }
}


QuadTreeNode* TerrainRenderer::GetParent(const QuadTreeNode& node)
{
    // The root has no parent. Otherwise halving the coordinates finds it: node (5, 2) on level 0
    // lies under (2, 1) on level 1.
    if (node.level >= m_Levels)
        return nullptr;
    return &m_Nodes[size_t(GetNodeIndex(node.x / 2, node.z / 2, node.level + 1))];
}

void TerrainRenderer::SetNeighborRenderers(TerrainRenderer* top, TerrainRenderer* right, TerrainRenderer* bottom, TerrainRenderer* left)
{
    // The links are borrowed pointers, null where nothing adjoins. CullAllTerrains sets them anew
    // in every cull, since they belong to one camera's renderer sets.
    m_TopNeighbor = top;
    m_RightNeighbor = right;
    m_BottomNeighbor = bottom;
    m_LeftNeighbor = left;
}

void TerrainRenderer::SetTerrainPosition(const Vector3f& position)
{
    m_TerrainPosition = position;
    // The stored bounds include the position, so moving the terrain makes them stale.
    UpdateBounds();
}

// ---- level of detail ----

void TerrainRenderer::ChooseLOD(const Camera& camera, int maximumLOD, float pixelError, float nearDistance)
{
    ChooseLOD(camera.GetPosition(), camera.GetFov(), camera.GetScreenViewportRect().height, maximumLOD, pixelError, nearDistance);
}

void TerrainRenderer::ChooseLOD(const Vector3f& cameraPosition, float fieldOfView, float viewportHeight, int maximumLOD, float pixelError,
                                float nearDistance)
{
    if (m_Nodes.empty())
        return;
    // A value outside 0..m_Levels is clamped, so the lowest limit is level 0 and
    // RecursiveChooseLOD never asks for children below it.
    m_MaximumLOD = maximumLOD < 0 ? 0 : (maximumLOD > m_Levels ? m_Levels : maximumLOD);
    m_CameraPosition = cameraPosition;
    m_NearDistanceSqr = nearDistance * nearDistance;
    const float halfFov = fieldOfView * 0.5f * float(M_PI / 180.0);
    // Turns a height error into the distance at which it shrinks to pixelError pixels on screen.
    // With a field of view of 60 degrees, a pixel error of 5 and a viewport 1000 high, this is
    // 1.732 / 0.01 = 173.2, so a patch with an error of 0.5 splits when the camera is nearer than
    // about 86.6.
    m_ErrorScale = (1.0f / std::fabs(std::tan(halfFov))) / (2.0f * pixelError / viewportHeight);
    RecursiveChooseLOD(GetRootNode());
}

// Changes state only. previousState stays as it was, so the next Render can still tell which of
// these nodes hold buffers and collect them.
void TerrainRenderer::MarkChildrenUnused(QuadTreeNode& node)
{
    if (node.level == 0)
        return;
    for (int c = 0; c < 4; ++c)
    {
        QuadTreeNode& child = *GetChild(node, c);
        // Below a leaf or an unused node everything is unused already.
        const bool wasSplit = child.state == QuadTreeNode::kStateSplit;
        child.state = QuadTreeNode::kStateUnused;
        if (wasSplit)
            MarkChildrenUnused(child);
    }
}

// Used by ForceSplit for nodes that ChooseLOD did not reach this frame, so the near flag has to be
// worked out here; a stale one would pick the wrong materials.
void TerrainRenderer::MakeLeaf(QuadTreeNode& node)
{
    const float distanceSqr = SqrDistanceToBox(m_CameraPosition, node.worldBounds);
    // Only a split node has used descendants: a leaf's and an unused node's
    // are all unused already.
    const bool wasSplit = node.state == QuadTreeNode::kStateSplit;
    node.state = QuadTreeNode::kStateLeaf;
    node.flags = uint8_t((node.flags & ~QuadTreeNode::kFlagNear) | (distanceSqr < m_NearDistanceSqr ? QuadTreeNode::kFlagNear : 0));
    if (wasSplit)
        MarkChildrenUnused(node);
}

void TerrainRenderer::RecursiveChooseLOD(QuadTreeNode& node)
{
    const float distanceSqr = SqrDistanceToBox(m_CameraPosition, node.worldBounds);
    const float tolerance = node.maxError * m_ErrorScale;
    // The maximum LOD is the finest level allowed: with 1, patches of level 1 are never split.
    // Comparing squares avoids a square root, and a camera inside the box has distance 0, so any
    // patch with a height error splits down to that limit.
    if (distanceSqr > tolerance * tolerance || node.level <= m_MaximumLOD)
    {
        const bool wasSplit = node.state == QuadTreeNode::kStateSplit;
        node.state = QuadTreeNode::kStateLeaf;
        node.flags = uint8_t((node.flags & ~QuadTreeNode::kFlagNear) | (distanceSqr < m_NearDistanceSqr ? QuadTreeNode::kFlagNear : 0));
        if (wasSplit)
            MarkChildrenUnused(node);
        return;
    }
    node.state = QuadTreeNode::kStateSplit;
    for (int c = 0; c < 4; ++c)
        RecursiveChooseLOD(*GetChild(node, c));
}

// ---- neighbours and stitching ----

QuadTreeNode* TerrainRenderer::Find(int x, int z, int level, TerrainRenderer** owner)
{
    if (level < 0)
        return nullptr;
    TerrainRenderer* renderer = this;
    while (renderer != nullptr && level <= renderer->m_Levels && !renderer->m_Nodes.empty())
    {
        const int n = 1 << (renderer->m_Levels - level);
        if (x >= 0 && x < n && z >= 0 && z < n)
        {
            if (owner != nullptr)
                *owner = renderer;
            return &renderer->m_Nodes[size_t(renderer->GetNodeIndex(x, z, level))];
        }
        TerrainRenderer* next = nullptr;
        enum
        {
            kNone,
            kLeft,
            kRight,
            kTop,
            kBottom
        } move = kNone;
        if (x == -1 && renderer->m_LeftNeighbor != nullptr)
            next = renderer->m_LeftNeighbor, move = kLeft;
        else if (x == n && renderer->m_RightNeighbor != nullptr)
            next = renderer->m_RightNeighbor, move = kRight;
        else if (z == n && renderer->m_TopNeighbor != nullptr)
            next = renderer->m_TopNeighbor, move = kTop;
        else if (z == -1 && renderer->m_BottomNeighbor != nullptr)
            next = renderer->m_BottomNeighbor, move = kBottom;
        else
            return nullptr;
        // Checked before the shift below, whose count would otherwise be negative. Only the
        // coordinate that crossed the border is rewritten; the other is tested against the
        // neighbour's own grid when the loop comes round.
        if (level > next->m_Levels)
            return nullptr;
        const int nextN = 1 << (next->m_Levels - level);
        if (move == kLeft)
            x = nextN - 1;
        else if (move == kRight)
            x = 0;
        else if (move == kTop)
            z = 0;
        else
            z = nextN - 1;
        renderer = next;
    }
    return nullptr;
}

QuadTreeNode* TerrainRenderer::FindNeighbor(const QuadTreeNode& node, int direction, TerrainRenderer** owner)
{
    static constexpr int kDx[4] = {-1, 1, 0, 0};
    static constexpr int kDz[4] = {0, 0, 1, -1};
    const int x = node.x + kDx[direction], z = node.z + kDz[direction];
    // The casts to unsigned in the next test turn -1 into a huge number, so one comparison per
    // axis checks both ends.
    const int n = 1 << (m_Levels - node.level);
    // Inside this terrain: no walk across the neighbours.
    if (unsigned(x) < unsigned(n) && unsigned(z) < unsigned(n))
    {
        if (owner != nullptr)
            *owner = this;
        return &m_Nodes[size_t(GetNodeIndex(x, z, node.level))];
    }
    return Find(x, z, node.level, owner);
}

void TerrainRenderer::EnforceNeighbors()
{
    if (!m_Nodes.empty())
        RecursiveEnforceNeighbors(GetRootNode());
}

// Goes down through split nodes only, since a leaf's descendants are all unused. Each split node
// first deals with its leaf children together, then passes on to its split ones.
void TerrainRenderer::RecursiveEnforceNeighbors(QuadTreeNode& node)
{
    if (node.state != QuadTreeNode::kStateSplit)
        return;
    EnforceNeighborsOfLeafChildren(node);
    for (int c = 0; c < 4; ++c)
    {
        QuadTreeNode& child = *GetChild(node, c);
        if (child.state == QuadTreeNode::kStateSplit)
            RecursiveEnforceNeighbors(child);
    }
}

// A leaf's neighbour at its own level is unused, with an unused parent, only
// where that parent is the neighbour of the leaf's own parent: a sibling is
// always in use, and below an unused node every node is unused. So the four
// leaves of one split node share its four lookups, made only for the sides
// where a leaf child lies.
void TerrainRenderer::EnforceNeighborsOfLeafChildren(QuadTreeNode& node)
{
    // Children 0 … 3 are (x, z) = (0, 0), (1, 0), (0, 1), (1, 1).
    static constexpr int kSideChildren[4][2] = {{0, 2}, {1, 3}, {2, 3}, {0, 1}};
    bool leaf[4];
    for (int c = 0; c < 4; ++c)
        leaf[c] = GetChild(node, c)->state == QuadTreeNode::kStateLeaf;
    if (!(leaf[0] || leaf[1] || leaf[2] || leaf[3]))
        return;
    for (int direction = 0; direction < 4; ++direction)
    {
        // The low x side, direction 0, is touched by children 0 and 2. If neither is a leaf, the
        // lookup is left to the deeper nodes on that side.
        if (!leaf[kSideChildren[direction][0]] && !leaf[kSideChildren[direction][1]])
            continue;
        TerrainRenderer* owner = nullptr;
        // The node found may belong to another terrain, so the split has to run on its owner,
        // which has its own node array and links.
        QuadTreeNode* neighbor = FindNeighbor(node, direction, &owner);
        // Two or more levels coarser there: split until one level apart.
        if (neighbor != nullptr && neighbor->state == QuadTreeNode::kStateUnused)
            owner->ForceSplit(*neighbor);
    }
}

// Brings an unused node into use by splitting its ancestors from the top down. If a level 3 leaf
// covers an unused level 1 node, the call first recurses to split level 3 into four level 2
// leaves, then splits the right one of those into four of level 1.
void TerrainRenderer::ForceSplit(QuadTreeNode& node)
{
    QuadTreeNode* parent = GetParent(node);
    if (parent == nullptr)
        return;
    if (parent->state == QuadTreeNode::kStateUnused)
        ForceSplit(*parent);
    // When the parent is already split the node is in use and nothing is left to do.
    if (parent->state != QuadTreeNode::kStateLeaf)
        return;
    for (int c = 0; c < 4; ++c)
        MakeLeaf(*GetChild(*parent, c));
    parent->state = QuadTreeNode::kStateSplit;
    // The new leaves are finer than the one they replace and may now be two levels from their own
    // neighbours, so the rule is applied around them as well. The chain ends because every step
    // only refines a tree of limited depth.
    EnforceNeighborsOfLeafChildren(*parent);
}

// An unused neighbour on the same level means that coarser ground lies there, so the bit stays
// clear and the edge is stitched. If only the low x side is coarser, the mask is 14. At an open
// border the bit is set, as there is nothing to match. Correct only after EnforceNeighbors has
// run, because stitching bridges a single level.
int TerrainRenderer::ComputeEdgeMask(const QuadTreeNode& node)
{
    int mask = 0;
    for (int direction = 0; direction < 4; ++direction)
    {
        const QuadTreeNode* neighbor = FindNeighbor(node, direction, nullptr);
        if (neighbor == nullptr || neighbor->state != QuadTreeNode::kStateUnused)
            mask |= 1 << direction;
    }
    return mask;
}

// ---- the frame's renderers ----

void TerrainRenderer::Render(Camera& camera, int layer, bool castShadows, int reflectionProbeUsage, Transform* probeAnchor,
                             const dynamic_array<PPtr<Velka::Material>>& splatMaterials, PPtr<Velka::Material> basemapMaterial)
{
    Render(GetCameraIntermediateRenderers(camera), layer, castShadows, reflectionProbeUsage, probeAnchor, splatMaterials, basemapMaterial);
}

void TerrainRenderer::Render(IntermediateRenderers& output, int layer, bool castShadows, int reflectionProbeUsage, Transform* probeAnchor,
                             const dynamic_array<PPtr<Velka::Material>>& splatMaterials, PPtr<Velka::Material> basemapMaterial)
{
    if (m_Nodes.empty() || GetHeightmap() == nullptr)
        return;
    // These settings are kept in members because AddNodeRenderers reads them for every patch
    // further down the recursion.
    m_Layer = layer;
    m_CastShadows = castShadows;
    m_ReflectionProbeUsage = reflectionProbeUsage;
    m_ProbeAnchorID = probeAnchor != nullptr ? probeAnchor->GetInstanceID() : 0;
    RecursiveRender(GetRootNode(), output, splatMaterials, basemapMaterial);
}

// Compares the state chosen this frame with the last rendered one and updates buffers to suit.
// Vertex buffers are not created here but in RenderNode, so whatever this walk returns to the pool
// can be reused when the same frame is drawn.
void TerrainRenderer::RecursiveRender(QuadTreeNode& node, IntermediateRenderers& output,
                                      const dynamic_array<PPtr<Velka::Material>>& splatMaterials, PPtr<Velka::Material> basemapMaterial)
{
    switch (node.state)
    {
    case QuadTreeNode::kStateLeaf:
    {
        // A patch that has just become a leaf needs its vertices. One with infinite error is
        // refreshed on every Render, whether or not it was a leaf before.
        if (node.previousState != QuadTreeNode::kStateLeaf || node.maxError == kInfiniteError)
        {
            AABB bounds = GetHeightmap()->GetPatchBounds(node.x, node.z, node.level);
            node.localBounds = bounds;
            node.flags |= QuadTreeNode::kFlagVerticesDirty;
        }
        const int mask = ComputeEdgeMask(node);
        // A changed neighbour alters only which shared index list fits, so the vertices are kept.
        if (mask != node.edgeMask)
        {
            node.edgeMask = mask;
            node.flags |= QuadTreeNode::kFlagIndicesDirty;
        }
        AddNodeRenderers(node, output, splatMaterials, basemapMaterial);
        // The patch was split last time, so its former descendants may still hold buffers that are
        // no longer drawn.
        if (node.previousState == QuadTreeNode::kStateSplit)
            ReleaseSubtree(node);
        break;
    }
    case QuadTreeNode::kStateSplit:
        // The children take over the drawing, so the buffer this node used as a leaf goes back to
        // the pool.
        if (node.previousState == QuadTreeNode::kStateLeaf)
            ReturnVertexBuffer(node);
        for (int c = 0; c < 4; ++c)
            RecursiveRender(*GetChild(node, c), output, splatMaterials, basemapMaterial);
        break;
    default:
        if (node.previousState == QuadTreeNode::kStateSplit)
            ReleaseSubtree(node);
        else if (node.previousState == QuadTreeNode::kStateLeaf)
            ReturnVertexBuffer(node);
        break;
    }
    // Comes last, because the cases above need the old value.
    node.previousState = node.state;
}

// A near patch gets one renderer per splat pass material, so two materials draw its geometry
// twice; a far one gets a single renderer with the base map. Each renderer keeps a pointer to the
// node, so m_Nodes must not be rebuilt between here and the draw.
void TerrainRenderer::AddNodeRenderers(QuadTreeNode& node, IntermediateRenderers& output,
                                       const dynamic_array<PPtr<Velka::Material>>& splatMaterials, PPtr<Velka::Material> basemapMaterial)
{
    Matrix4x4f matrix;
    matrix.SetTranslate(m_TerrainPosition);
    LightmapIndices indices;
    indices.Set(m_LightmapIndex, m_DynamicLightmapIndex);
    auto add = [&](PPtr<Velka::Material> material) {
        QuadTreeNodeRenderer* renderer = new QuadTreeNodeRenderer(this, &node);
        // The pool's operator new can give null; the patch then lacks this pass for one frame.
        if (renderer == nullptr)
            return;
        renderer->Initialize(matrix, node.localBounds, material, m_Layer, m_CastShadows ? kShadowCastingTwoSided : kShadowCastingOff, true);
        renderer->SetReflectionProbeUsage(m_ReflectionProbeUsage);
        renderer->SetProbeAnchor(PPtr<Transform>(m_ProbeAnchorID));
        renderer->SetLightmapIndices(indices);
        renderer->SetLightmapSTNoDirty(m_LightmapScaleOffset, kStaticLightmap);
        renderer->SetLightmapSTNoDirty(m_DynamicLightmapScaleOffset, kDynamicLightmap);
        output.Add(renderer);
    };
    if ((node.flags & QuadTreeNode::kFlagNear) != 0)
    {
        for (const PPtr<Velka::Material>& material : splatMaterials)
            add(material);
    }
    else
        add(basemapMaterial);
}

// Follows previousState and not state, because ChooseLOD has already overwritten the latter. The
// node's own previousState is left for the caller to update.
void TerrainRenderer::ReleaseSubtree(QuadTreeNode& node)
{
    if (node.level == 0)
        return;
    for (int c = 0; c < 4; ++c)
    {
        QuadTreeNode& child = *GetChild(node, c);
        if (child.previousState == QuadTreeNode::kStateLeaf)
            ReturnVertexBuffer(child);
        else if (child.previousState == QuadTreeNode::kStateSplit)
            ReleaseSubtree(child);
        child.previousState = QuadTreeNode::kStateUnused;
    }
}

// The vertex buffer goes to the pool for another patch. The index buffer is shared by all patches
// with the same edge mask, so it is only let go and never deleted here. Clearing the dirty flags
// loses nothing, since RenderNode also refills a patch that has no buffer.
void TerrainRenderer::ReturnVertexBuffer(QuadTreeNode& node)
{
    if (node.vertexBuffer != nullptr)
        m_VertexBufferPool.push_back(node.vertexBuffer);
    node.vertexBuffer = nullptr;
    node.indexBuffer = nullptr;
    node.vertexStride = 0;
    node.firstIndex = node.indexCount = node.firstVertex = node.vertexCount = 0;
    node.flags &= uint8_t(~(QuadTreeNode::kFlagVerticesDirty | QuadTreeNode::kFlagIndicesDirty));
}

// ---- drawing ----

VertexFormat* TerrainRenderer::GetVertexFormat()
{
    if (m_VertexFormat == nullptr)
    {
        // Position at byte 0, normal at 12 and coordinates at 24 make 32 bytes per vertex. Both
        // texture channels read the same pair, so lightmap coordinates take no extra room.
        // TakeVertexBuffer writes this exact layout, and the two must change together.
        ChannelInfoArray channels;
        std::memset(&channels, 0, sizeof(channels));
        channels.channels[kShaderChannelVertex] = {0, 0, kChannelFormatFloat, 3};
        channels.channels[kShaderChannelNormal] = {0, 12, kChannelFormatFloat, 3};
        channels.channels[kShaderChannelTexCoord0] = {0, 24, kChannelFormatFloat, 2};
        channels.channels[kShaderChannelTexCoord1] = {0, 24, kChannelFormatFloat, 2};
        m_VertexFormat = GetVertexFormatCache().GetVertexFormat(channels);
    }
    return m_VertexFormat;
}

VertexBuffer* TerrainRenderer::TakeVertexBuffer(QuadTreeNode& node)
{
    GfxDevice& device = GetGfxDevice();
    VertexBuffer* buffer = nullptr;
    if (!m_VertexBufferPool.empty())
    {
        // A pooled buffer still holds another patch's vertices; the update further down overwrites
        // all of them, as every patch has the same size.
        buffer = m_VertexBufferPool[0];
        m_VertexBufferPool.erase(m_VertexBufferPool.begin());
    }
    else
        buffer = device.CreateVertexBuffer();
    if (buffer == nullptr)
        return nullptr;

    constexpr size_t kBytes = size_t(Heightmap::kPatchVertexCount) * kVertexStride;
    // 289 × 32 bytes is far over a stack budget of 2000: always the heap.
    void* block = VELKA_MALLOC_ALIGNED(kMemTempAlloc, kBytes, 32);
    auto* bytes = static_cast<unsigned char*>(block);
    Heightmap* heightmap = GetHeightmap();
    HeightmapNeighbors sides[4];
    HeightmapNeighbors self;
    self.heightmap = heightmap;
    // This order differs from the direction numbers used elsewhere, but it matches the links array
    // below, which is all that matters here. The neighbour records live on the stack and serve
    // only the call that fills the vertices.
    TerrainRenderer* neighbors[4] = {m_LeftNeighbor, m_RightNeighbor, m_BottomNeighbor, m_TopNeighbor};
    const HeightmapNeighbors** links[4] = {&self.left, &self.right, &self.bottom, &self.top};
    for (int k = 0; k < 4; ++k)
        if (neighbors[k] != nullptr && neighbors[k]->GetHeightmap() != nullptr)
        {
            sides[k].heightmap = neighbors[k]->GetHeightmap();
            *links[k] = &sides[k];
        }
    heightmap->FillPatchVertices(reinterpret_cast<Vector3f*>(bytes), kVertexStride, reinterpret_cast<Vector3f*>(bytes + 12), kVertexStride,
                                 reinterpret_cast<float*>(bytes + 24), kVertexStride, node.x, node.z, node.level, self);
    device.UpdateVertexBuffer(buffer, kGfxBufferModeStatic, 0, int(kBytes), block, 0);
    VELKA_FREE(kMemTempAlloc, block);
    return buffer;
}

// At most 16 buffers exist per renderer, one for each edge mask. On failure the result is null and
// indexCount is not written.
IndexBuffer* TerrainRenderer::GetIndexBuffer(int edgeMask, int& indexCount)
{
    IndexBufferEntry& entry = m_IndexBuffers[edgeMask & 15];
    // After a device reset the shared buffer is made again too.
    if (entry.buffer != nullptr && entry.buffer->IsLost())
    {
        GetGfxDevice().DeleteIndexBuffer(entry.buffer);
        entry = IndexBufferEntry();
    }
    if (entry.buffer == nullptr)
    {
        const std::vector<uint16_t>& strip = GetTerrainStitchStrip(edgeMask);
        std::vector<uint16_t> triangles;
        // The patches are drawn as separate triangles, so the cached strip is unrolled before it
        // is uploaded.
        Destripify(strip.data(), int(strip.size()), triangles);
        GfxDevice& device = GetGfxDevice();
        entry.buffer = device.CreateIndexBuffer();
        if (entry.buffer == nullptr)
            return nullptr;
        device.UpdateIndexBuffer(entry.buffer, kGfxBufferModeStatic, 0, int(triangles.size() * sizeof(uint16_t)), triangles.data(), 0);
        entry.indexCount = int(triangles.size());
    }
    indexCount = entry.indexCount;
    return entry.buffer;
}

// Runs when the queued renderer is drawn, after Render has set the flags. With several splat
// passes the first one fills the buffers and clears the flags, and the others reuse them.
void TerrainRenderer::RenderNode(QuadTreeNode& node, const ChannelAssigns& channels)
{
    if (GetHeightmap() == nullptr)
        return;
    // Vertices come before indices, because ReturnVertexBuffer also resets the index fields. The
    // other way round, a freshly chosen index buffer would be dropped again.
    if ((node.flags & QuadTreeNode::kFlagVerticesDirty) != 0 || node.vertexBuffer == nullptr || node.vertexBuffer->IsLost())
    {
        ReturnVertexBuffer(node);
        node.vertexBuffer = TakeVertexBuffer(node);
        node.vertexStride = kVertexStride;
        node.vertexCount = Heightmap::kPatchVertexCount;
        node.flags &= uint8_t(~QuadTreeNode::kFlagVerticesDirty);
        // The index fields went with the old buffer.
        node.flags |= QuadTreeNode::kFlagIndicesDirty;
    }
    if ((node.flags & QuadTreeNode::kFlagIndicesDirty) != 0 || node.indexBuffer == nullptr || node.indexBuffer->IsLost())
    {
        node.indexBuffer = GetIndexBuffer(node.edgeMask, node.indexCount);
        node.firstIndex = 0;
        node.flags &= uint8_t(~QuadTreeNode::kFlagIndicesDirty);
    }
    // A buffer that could not be created skips this draw only: the missing pointer makes the next
    // one try again.
    if (node.vertexBuffer == nullptr || node.indexBuffer == nullptr)
        return;
    VertexDeclaration* declaration = GetVertexFormat()->GetVertexDeclaration(channels.sourceMap, nullptr);
    const VertexStreamSource stream{node.vertexBuffer, uint32_t(node.vertexStride)};
    DrawBuffersRange range{};
    range.topology = kPrimitiveTriangles;
    // The device wants a byte offset, two bytes for each index.
    range.firstIndexByte = uint32_t(node.firstIndex) * sizeof(uint16_t);
    range.indexCount = uint32_t(node.indexCount);
    range.firstVertex = uint32_t(node.firstVertex);
    range.vertexCount = uint32_t(node.vertexCount);
    GetGfxDevice().DrawBuffers(node.indexBuffer, &stream, 1, &range, 1, declaration, channels);
}

// ---- changes and resources ----

void TerrainRenderer::RecomputeNodeErrors()
{
    Heightmap* heightmap = GetHeightmap();
    if (heightmap == nullptr)
        return;
    for (QuadTreeNode& node : m_Nodes)
    {
        node.maxError = heightmap->GetMaximumHeightError(node.x, node.z, node.level);
        node.flags |= QuadTreeNode::kFlagVerticesDirty;
    }
}

void TerrainRenderer::UpdateBounds()
{
    Heightmap* heightmap = GetHeightmap();
    if (heightmap == nullptr)
        return;
    for (QuadTreeNode& node : m_Nodes)
    {
        // Built afresh from the heightmap and not shifted from the old box, so repeated calls do
        // not add the position twice.
        node.worldBounds = heightmap->GetPatchBounds(node.x, node.z, node.level);
        node.worldBounds.GetCenter() += m_TerrainPosition;
    }
}

void TerrainRenderer::Reload()
{
    for (QuadTreeNode& node : m_Nodes)
    {
        // Buffers must go to the pool before BuildNodes clears the node array, which would lose
        // the only pointers to them.
        ReturnVertexBuffer(node);
        node.state = node.previousState = QuadTreeNode::kStateUnused;
    }
    // Drops the old depth first, so that without a heightmap the tree shrinks to a single node.
    m_Levels = 0;
    if (Heightmap* heightmap = GetHeightmap())
    {
        m_ScaleX = heightmap->GetScale().x;
        m_ScaleZ = heightmap->GetScale().z;
        m_Levels = heightmap->GetLevels();
    }
    BuildNodes();
}

void TerrainRenderer::ReleaseGraphicsResources()
{
    for (QuadTreeNode& node : m_Nodes)
    {
        // Gathers the buffers held by patches into the pool, so that the one loop below deletes
        // them all. The flags are set after this call because it clears them.
        ReturnVertexBuffer(node);
        node.flags |= QuadTreeNode::kFlagVerticesDirty | QuadTreeNode::kFlagIndicesDirty;
    }
    // Without a device its buffers are gone with it.
    const bool device = IsGfxDeviceCreated();
    for (VertexBuffer* buffer : m_VertexBufferPool)
        if (device)
            GetGfxDevice().DeleteVertexBuffer(buffer);
    m_VertexBufferPool.clear();
    for (IndexBufferEntry& entry : m_IndexBuffers)
    {
        if (entry.buffer != nullptr && device)
            GetGfxDevice().DeleteIndexBuffer(entry.buffer);
        // Resets the entry even without a device, so that a later draw makes a new buffer instead
        // of using a dead pointer.
        entry = IndexBufferEntry();
    }
    m_VertexFormat = nullptr;
}
