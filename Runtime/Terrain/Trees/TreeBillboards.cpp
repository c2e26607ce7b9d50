/*
 * Turns tree instances into camera-facing quads whose size and picture travel in the vertex data.
 * BuildTreeBillboardMesh writes four vertices per tree in list order, and index order alone
 * decides which quad is drawn first. For a cell, GetCellCameraRegion reduces the camera position
 * to one of nine regions and SortCellBillboards rewrites the indices for it, leaving the vertices
 * untouched. Build and sort cap the list at the same length, so quad q stays the tree at position
 * q of the list.
 */
#include "Runtime/Terrain/Trees/TreeBillboards.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "Runtime/Math/Color/ColorSpace.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Terrain/TreeDatabase.h"
#include "Runtime/Terrain/Trees/TreeCellTree.h"

namespace
{
// Sizes of one vertex: 12 + 4 + 8 + 8 = 32 bytes. The writer itself goes through the mesh's
// channel pointers and strides.
struct TreeBillboardVertex
{
    Vector3f position;
    ColorRGBA32 color;
    Vector2f uv0;
    Vector2f uv1;
};
static_assert(sizeof(TreeBillboardVertex) == 32);

// Rounds to the nearest byte, so 0.5 gives 128. The clamp comes first because converting a float
// outside the byte's range is undefined.
uint8_t PackUnit(float value) { return uint8_t(std::clamp(value, 0.0f, 1.0f) * 255.0f + 0.5f); }

// Multiplies the tree's tint by its lightmap colour: two bytes of 128 give about 0.252, packed as
// 64. Conversion to linear space happens before packing, and the swizzle swaps red and blue for
// meshes that store them that way.
ColorRGBA32 BillboardColor(const TreeInstance& tree, bool linear, bool swizzle)
{
    ColorRGBAf c(float(tree.color.r) / 255.0f * (float(tree.lightmapColor.r) / 255.0f),
                 float(tree.color.g) / 255.0f * (float(tree.lightmapColor.g) / 255.0f),
                 float(tree.color.b) / 255.0f * (float(tree.lightmapColor.b) / 255.0f),
                 float(tree.color.a) / 255.0f * (float(tree.lightmapColor.a) / 255.0f));
    if (linear)
        c = GammaToLinearSpace(c);
    const uint8_t r = PackUnit(c.r), g = PackUnit(c.g), b = PackUnit(c.b), a = PackUnit(c.a);
    return swizzle ? ColorRGBA32(b, g, r, a) : ColorRGBA32(r, g, b, a);
}

// Quad 3 starts at vertex 12 and gives 12, 13, 14 and 14, 13, 15, two triangles sharing the
// diagonal. With the cap of 16384 quads the last index is 16383 * 4 + 3 = 65535, the largest a
// 16-bit index holds. The flag about covering all vertices holds when order names each quad of the
// mesh once.
void WriteQuadIndices(Mesh& mesh, const int* order, size_t count)
{
    std::vector<uint16_t> indices(count * 6);
    for (size_t q = 0; q < count; ++q)
    {
        const uint16_t base = uint16_t(order[q] * 4);
        const uint16_t quad[6] = {base, uint16_t(base + 1), uint16_t(base + 2), uint16_t(base + 2), uint16_t(base + 1), uint16_t(base + 3)};
        std::copy_n(quad, 6, indices.begin() + long(q * 6));
    }
    mesh.SetSubMeshCount(1, false);
    mesh.SetIndicesComplex(indices.data(), uint32_t(count * 6), 0, kPrimitiveTriangles,
                           Mesh::kIndices16Bit | Mesh::kIndicesCoverAllVertices);
}

// Far-to-near directions of the nine regions.
constexpr float kRegionDirections[9][2] = {{-1, 1}, {0, 1}, {1, 1}, {-1, 0}, {0, 0}, {1, 0}, {-1, -1}, {0, -1}, {1, -1}};
} // namespace

// Each listed index must be a valid instance with a valid prototype index, as neither is checked.
// Without withIndices the mesh gets no indices here and needs SetTreeBillboardQuadOrder before it
// can draw.
void BuildTreeBillboardMesh(Mesh& mesh, const TreeBillboardSource& source, const int* indices, size_t count, bool withIndices)
{
    const TreeDatabase& trees = *source.trees;
    count = std::min(count, kTreeBillboardMaxQuads);
    mesh.ResizeVertices(uint32_t(count * 4), kTreeBillboardChannels);
    uint8_t* const positions = mesh.GetChannelPointer(kShaderChannelVertex);
    uint8_t* const colors = mesh.GetChannelPointer(kShaderChannelColor);
    uint8_t* const uv0 = mesh.GetChannelPointer(kShaderChannelTexCoord0);
    uint8_t* const uv1 = mesh.GetChannelPointer(kShaderChannelTexCoord1);
    const size_t ps = mesh.GetStride(kShaderChannelVertex), cs = mesh.GetStride(kShaderChannelColor),
                 u0s = mesh.GetStride(kShaderChannelTexCoord0), u1s = mesh.GetStride(kShaderChannelTexCoord1);
    const bool swizzle = mesh.GetVertexColorsSwizzled();
    const auto& prototypes = trees.GetPrototypes();
    const auto& instances = trees.GetInstances();
    MinMaxAABB box;
    for (size_t k = 0; k < count; ++k)
    {
        const TreeInstance& tree = instances[size_t(indices[k])];
        const TreeDatabase::Prototype& p = prototypes[size_t(tree.index)];
        const Rectf area =
            source.areas != nullptr && size_t(tree.index) < source.areas->size() ? (*source.areas)[size_t(tree.index)] : Rectf();
        const Vector3f w = TreeInstanceWorldPosition(tree, source.terrainPosition, source.terrainSize);
        const float sx = p.scale.x * tree.widthScale, sy = p.scale.y * tree.heightScale;
        // S is the side of the view RenderPrototype used, so the quad must include the same blank
        // margin. B 12, H 8 and T 8 at scale 1 give S 12, bottom -2 and top 10: 12 units high for
        // an 8 unit tree.
        const float B = p.treeWidth, H = p.treeHeight, T = p.treeTop, S = std::max(B, H);
        const float r = S * sx * 0.5f, W = B * sx * 0.5f;
        const float bottom = -((H - T) + (S - H) * 0.5f) * sy, top = (T + (S - H) * 0.5f) * sy;
        const ColorRGBA32 color = BillboardColor(tree, source.linear, swizzle);
        const Vector2f corners0[4] = {Vector2f(area.x, -r), Vector2f(area.x + area.width, -r), Vector2f(area.x, r),
                                      Vector2f(area.x + area.width, r)};
        const Vector2f corners1[4] = {Vector2f(-W, bottom), Vector2f(W, bottom), Vector2f(-W, top), Vector2f(W, top)};
        // The four vertices share the tree's base position; only the two texture coordinates tell
        // the corners apart.
        for (size_t j = 0; j < 4; ++j)
        {
            const size_t v = k * 4 + j;
            std::memcpy(positions + v * ps, &w, sizeof(w));
            std::memcpy(colors + v * cs, &color, sizeof(color));
            std::memcpy(uv0 + v * u0s, &corners0[j], sizeof(Vector2f));
            std::memcpy(uv1 + v * u1s, &corners1[j], sizeof(Vector2f));
        }
        // Covers the tree itself without the blank margin, and uses W along both x and z because
        // the quad turns with the camera.
        const Vector3f centre(w.x, w.y + (T - H * 0.5f) * sy, w.z), extent(W, H * sy * 0.5f, W);
        box.Encapsulate(centre - extent);
        box.Encapsulate(centre + extent);
    }
    // With no quads nothing was added to the box, so default bounds are used.
    const AABB bounds = count > 0 ? AABB(box) : AABB();
    mesh.SetChannelsDirty(kTreeBillboardChannels, false);
    if (withIndices)
    {
        std::vector<int> order(count);
        for (size_t q = 0; q < count; ++q)
            order[q] = int(q);
        WriteQuadIndices(mesh, order.data(), count);
        mesh.SetBounds(0, bounds);
    }
    mesh.SetBounds(bounds);
}

// The bounds are read first and put back afterwards: the vertices are just tree bases, so bounds
// worked out from them would miss the trees' size.
void SetTreeBillboardQuadOrder(Mesh& mesh, const int* order, size_t count)
{
    count = std::min(count, kTreeBillboardMaxQuads);
    const AABB bounds = mesh.GetLocalAABB();
    WriteQuadIndices(mesh, order, count);
    mesh.SetBounds(0, bounds);
    mesh.SetBounds(bounds);
}

// For a box from 0 to 10 on both axes, a camera at x 20, z 5 is in column 2, row 1, which is
// region 5. Height is ignored.
int GetCellCameraRegion(const MinMaxAABB& bounds, const Vector3f& camera)
{
    const int column = camera.x <= bounds.m_Min.x ? 0 : (camera.x <= bounds.m_Max.x ? 1 : 2);
    const int row = camera.z > bounds.m_Max.z ? 0 : (camera.z > bounds.m_Min.z ? 1 : 2);
    return column + 3 * row;
}

// The direction points from the cell to the camera, so a larger key is nearer and is drawn later.
// In region 5 trees at x 0.2, 0.9 and 0.5 are drawn in the order 0, 2, 1. Equal keys keep list
// order, as does a region outside 0 to 8, whose keys are zero.
void SortCellBillboards(TreeCell& cell, int region)
{
    if (cell.billboardMesh == nullptr)
        return;
    const size_t n = std::min(cell.indices.size(), kTreeBillboardMaxQuads);
    std::vector<std::pair<float, int>> keys(n);
    const auto& instances = cell.database->GetInstances();
    const float dx = region >= 0 && region < 9 ? kRegionDirections[region][0] : 0.0f;
    const float dz = region >= 0 && region < 9 ? kRegionDirections[region][1] : 0.0f;
    for (size_t q = 0; q < n; ++q)
    {
        const Vector3f& p = instances[size_t(cell.indices[q])].position;
        keys[q] = {p.x * dx + p.z * dz, int(q)};
    }
    if (region != 4)
        std::stable_sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<int> order(n);
    for (size_t q = 0; q < n; ++q)
        order[q] = keys[q].second;
    SetTreeBillboardQuadOrder(*cell.billboardMesh, order.data(), n);
}
