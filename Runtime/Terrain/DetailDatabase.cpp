/*
 * Keeps, for a square grid of terrain patches, a count of detail objects per sample and layer, and
 * turns one patch at a time into a drawable mesh. Within a patch, layer slot k owns the k-th block
 * of counts, and the editing and loading code keeps these two arrays in step. Prototype geometry
 * has to be refreshed before a mesh is built: the refresh fills each prototype's arrays and moves
 * its uvs into one shared atlas. Building then counts the instances first, sizes the mesh from
 * that, and walks the same layers and samples again to write them.
 */
#include "Runtime/Terrain/DetailDatabase.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>
#include <vector>

#include "Runtime/Camera/Renderer.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/StringUtility.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/PerlinNoise.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/Renderers/MeshFilter.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"
#include "Runtime/Serialize/Misc/Rand.h"
#include "Runtime/Shaders/PropertyNames.h"
#include "Runtime/Sprites/TextureAtlas.h"
#include "Runtime/Terrain/TerrainData.h"

const UInt8 kDetailDitherTable[8][8] = {
    {1, 49, 13, 61, 4, 52, 16, 64}, {33, 17, 45, 29, 36, 20, 48, 32}, {9, 57, 5, 53, 12, 60, 8, 56},  {41, 25, 37, 21, 44, 28, 40, 24},
    {3, 51, 15, 63, 2, 50, 14, 62}, {35, 19, 47, 31, 34, 18, 46, 30}, {11, 59, 7, 55, 10, 58, 6, 54}, {43, 27, 39, 23, 42, 26, 38, 22},
};

namespace
{
constexpr int kDetailHideFlags = 61;
constexpr int kMaxAtlasSize = 2048;

// The low 23 bits over 2^23: never quite 1, so an instance stays inside its
// sample cell.
inline float NextUnit(Rand& rand) { return float(rand.Get() & 0x7FFFFFu) * (1.0f / 8388608.0f); }

// Clamping first keeps the result inside 0 to 255, and adding a half rounds to nearest: 0.5 gives
// 127.5, then 128.
inline UInt8 ToByte(float channel) { return UInt8(std::floor(std::clamp(channel, 0.0f, 1.0f) * 255.0f + 0.5f)); }

inline ColorRGBA32 Modulate(const ColorRGBA32& prototype, const ColorRGBA32& instance)
{
    // Adding one to the instance channel lets a shift stand in for a division by 255 while white
    // stays neutral: 160 * 256 >> 8 is 160 again, and an instance value of 0 gives 0.
    return ColorRGBA32(UInt8((prototype.r * (instance.r + 1)) >> 8), UInt8((prototype.g * (instance.g + 1)) >> 8),
                       UInt8((prototype.b * (instance.b + 1)) >> 8), UInt8((prototype.a * (instance.a + 1)) >> 8));
}

// The atlas is held by instance id and looked up at each use, so callers test the result for null
// before touching it.
Texture2D* TextureOf(int id, bool threaded = false)
{
    return static_cast<Texture2D*>(CheckedObjectOfClass(InstanceIDToObject(id, threaded), CLASS_ID(Texture2D)));
}

// An empty vertex array is the mark of a prototype that draws nothing: CountPatch and
// BuildPatchMesh both pass over it.
void ClearGenerated(DetailPrototype& prototype)
{
    prototype.vertices.clear();
    prototype.uvs.clear();
    prototype.colors.clear();
    prototype.triangles.clear();
}
} // namespace

DetailDatabase::DetailDatabase(TerrainData* owner, TreeDatabase* trees) : m_TerrainData(owner), m_TreeDatabase(trees) {}

DetailDatabase::~DetailDatabase() = default;

int DetailDatabase::OwnerID() const { return m_TerrainData != nullptr ? m_TerrainData->GetInstanceID() : 0; }

// Sets the grid and throws away all stored counts. The division drops a remainder: a resolution of
// 100 with 16 samples per patch gives 6 patches a side, covering 96 samples.
void DetailDatabase::SetDetailResolution(int resolution, int perPatch)
{
    // A per-patch value of zero or below would divide by zero: no patches.
    const int count = perPatch > 0 ? resolution / perPatch : 0;
    m_PatchCount = std::clamp(count, 0, 10000);
    m_PatchSamples = std::clamp(perPatch, 8, 1000);
    // Clearing before the resize makes every patch start empty. A resize alone would keep old
    // patches whose blocks were sized for the former sample count.
    m_Patches.clear();
    m_Patches.resize(size_t(m_PatchCount) * size_t(m_PatchCount));
}

// Calls visit for each patch the rectangle touches, with the covered samples as half-open ranges
// local to that patch. Parts of the rectangle outside the grid are not visited. There must be at
// least one patch, since the clamps below need N - 1 to be no less than 0; the callers check that
// first.
template<class Visit>
void DetailDatabase::ForEachPatchInRect(int xBase, int zBase, int width, int height, Visit&& visit) const
{
    const int S = m_PatchSamples, N = m_PatchCount;
    // With 16 samples a patch, xBase 10 and width 10 span patches 0 and 1: the first is visited
    // for samples 10 to 16, the second for 0 to 4, ends excluded. A rectangle ending exactly on a
    // border also names the next patch here, and the empty range test then skips it.
    const int x0 = std::clamp(xBase / S, 0, N - 1), x1 = std::clamp((xBase + width) / S, 0, N - 1);
    const int z0 = std::clamp(zBase / S, 0, N - 1), z1 = std::clamp((zBase + height) / S, 0, N - 1);
    for (int pz = z0; pz <= z1; ++pz)
    {
        // A rectangle past a patch's far edge covers none of it.
        const int fromZ = std::clamp(zBase - pz * S, 0, S), toZ = std::clamp(zBase + height - pz * S, 0, S);
        if (fromZ >= toZ)
            continue;
        for (int px = x0; px <= x1; ++px)
        {
            const int fromX = std::clamp(xBase - px * S, 0, S), toX = std::clamp(xBase + width - px * S, 0, S);
            if (fromX >= toX)
                continue;
            visit(px, pz, fromX, toX, fromZ, toZ);
        }
    }
}

// Returns the slot of the layer within this patch, which is also the number of its block in
// numberOfObjects, or -1 when the patch does not hold it.
int DetailDatabase::FindLayer(const DetailPatch& patch, int layer) const
{
    for (size_t k = 0; k < patch.layerIndices.size(); ++k)
        if (patch.layerIndices[k] == layer)
            return int(k);
    return -1;
}

// Writes the distinct layers in ascending order and returns how many there are. Passing null for
// layers only counts them, so a caller can size its array first. A layer counts as present if a
// touched patch holds it at all, even when its objects stand outside the rectangle.
int DetailDatabase::GetSupportedLayers(int xBase, int zBase, int width, int height, int* layers) const
{
    if (m_PatchCount <= 0)
    {
        ErrorString("Terrain has zero detail resolution");
        return 0;
    }
    // Stored layer indices are bytes, so the extra 256 entries keep every one of them in range,
    // even with no prototypes set.
    std::vector<bool> present(m_DetailPrototypes.size() + 256, false);
    ForEachPatchInRect(xBase, zBase, width, height, [&](int px, int pz, int, int, int, int) {
        for (UInt8 layer : m_Patches[size_t(px) + size_t(pz) * size_t(m_PatchCount)].layerIndices)
            present[layer] = true;
    });
    int count = 0;
    for (size_t layer = 0; layer < present.size(); ++layer)
        if (present[layer])
        {
            if (layers != nullptr)
                layers[count] = int(layer);
            ++count;
        }
    return count;
}

// Copies counts into output as rows of width ints. Cells over patches that lack the layer, or
// outside the grid, are not written, so a caller that wants zeros there must clear output
// beforehand.
void DetailDatabase::GetLayer(int xBase, int zBase, int width, int height, int layer, int* output) const
{
    if (m_PatchCount <= 0)
    {
        ErrorString("Terrain has zero detail resolution");
        return;
    }
    const int S = m_PatchSamples;
    ForEachPatchInRect(xBase, zBase, width, height, [&](int px, int pz, int fromX, int toX, int fromZ, int toZ) {
        const DetailPatch& patch = m_Patches[size_t(px) + size_t(pz) * size_t(m_PatchCount)];
        const int k = FindLayer(patch, layer);
        if (k < 0)
            return;
        const UInt8* block = patch.numberOfObjects.data() + size_t(k) * S * S;
        // Local samples are turned back into rectangle cells: with 16 samples a patch and xBase
        // 10, local x 2 of patch 1 lands in column 16 + 2 - 10 = 8.
        for (int z = fromZ; z < toZ; ++z)
            for (int x = fromX; x < toX; ++x)
                output[(px * S + x - xBase) + (pz * S + z - zBase) * width] = block[z * S + x];
    });
}

// Writes a rectangle of counts for one layer, creating the layer's block in a patch on demand and
// dropping it again when nothing is left in it. The layer must already have a prototype.
void DetailDatabase::SetLayers(int xBase, int zBase, int width, int height, int layer, const int* input)
{
    if (layer < 0 || layer >= int(m_DetailPrototypes.size()))
    {
        ErrorString("Detail index out of bounds in DetailDatabase.SetLayers");
        return;
    }
    if (m_PatchCount <= 0)
    {
        ErrorString("Terrain has zero detail resolution");
        return;
    }
    const int S = m_PatchSamples;
    const size_t block = size_t(S) * S;
    ForEachPatchInRect(xBase, zBase, width, height, [&](int px, int pz, int fromX, int toX, int fromZ, int toZ) {
        DetailPatch& patch = m_Patches[size_t(px) + size_t(pz) * size_t(m_PatchCount)];
        int k = FindLayer(patch, layer);
        if (k < 0)
        {
            k = int(patch.layerIndices.size());
            // The index and its zeroed block are appended together, so the new slot number fits
            // both arrays.
            patch.layerIndices.push_back(UInt8(layer));
            patch.numberOfObjects.resize(patch.numberOfObjects.size() + block, 0);
        }
        // Taken after the possible resize above, which may move the storage.
        UInt8* counts = patch.numberOfObjects.data() + size_t(k) * block;
        for (int z = fromZ; z < toZ; ++z)
            for (int x = fromX; x < toX; ++x)
            {
                // Counts are stored as bytes, so input is limited to 0 to 255: -3 becomes 0 and
                // 300 becomes 255.
                const UInt8 value = UInt8(std::clamp(input[(px * S + x - xBase) + (pz * S + z - zBase) * width], 0, 255));
                // Only a real change marks the patch, so writing the same values again leaves it
                // unmarked.
                if (counts[z * S + x] != value)
                {
                    counts[z * S + x] = value;
                    patch.dirty = true;
                }
            }
        // The whole block is tested, not just the rectangle, because samples outside it may still
        // hold objects. This also removes a block added above for input that was all zero. Both
        // arrays lose the same slot, which moves later layers down by one.
        if (std::all_of(counts, counts + block, [](UInt8 c) { return c == 0; }))
        {
            patch.layerIndices.erase(patch.layerIndices.begin() + k);
            patch.numberOfObjects.erase(patch.numberOfObjects.begin() + ptrdiff_t(k * block),
                                        patch.numberOfObjects.begin() + ptrdiff_t((k + 1) * block));
        }
    });
    // The dirty flags are still set while users are notified and are cleared right after, so
    // IsPatchDirty can tell the changed patches apart only during this call.
    if (m_TerrainData != nullptr)
        m_TerrainData->NotifyUsers(kTerrainChangedDetails);
    ResetDirtyDetails();
}

void DetailDatabase::ResetDirtyDetails()
{
    for (DetailPatch& patch : m_Patches)
        patch.dirty = false;
}

// The coordinates are not checked and must lie inside the grid. The answer rests on the list of
// layers, not on a scan of the counts.
bool DetailDatabase::IsPatchEmpty(int x, int z) const
{
    return m_Patches[size_t(x) + size_t(z) * size_t(m_PatchCount)].layerIndices.empty();
}

bool DetailDatabase::IsPatchDirty(int x, int z) const { return m_Patches[size_t(x) + size_t(z) * size_t(m_PatchCount)].dirty; }

// Replaces all prototypes; a negative count is taken as none. The patches keep their layer
// indices, which now refer to the new list. Geometry and atlas are refreshed before users are
// told, so that whoever rebuilds in response finds them ready.
void DetailDatabase::SetDetailPrototypes(const DetailPrototype* prototypes, int count)
{
    m_DetailPrototypes.assign(prototypes, prototypes + std::max(count, 0));
    RefreshPrototypes();
    if (m_TerrainData != nullptr)
        m_TerrainData->NotifyUsers(kTerrainChangedFlushAll);
}

// Drops layers that name no prototype or lack a full block of counts, packing the rest in place.
// With two prototypes, layers 0, 5, 1 become 0, 1, and the third block moves into the second slot.
void DetailDatabase::RemoveLayersWithoutPrototype()
{
    const size_t prototypes = m_DetailPrototypes.size();
    // A set, so that a bad layer found in many patches is reported once.
    std::set<int> removed;
    for (DetailPatch& patch : m_Patches)
    {
        const size_t layers = patch.layerIndices.size();
        // A stored patch may hold fewer counts than its layers need: the
        // blocks it lacks read as absent.
        const size_t block = size_t(m_PatchSamples) * size_t(m_PatchSamples);
        size_t kept = 0;
        for (size_t k = 0; k < layers; ++k)
        {
            const int layer = patch.layerIndices[k];
            // Slot k needs k + 1 whole blocks: with blocks of 64 and 100 counts stored, slot 0 is
            // complete and slot 1 is not.
            const bool hasCounts = (k + 1) * block <= patch.numberOfObjects.size();
            if (size_t(layer) >= prototypes || !hasCounts)
            {
                removed.insert(layer);
                continue;
            }
            if (kept != k)
            {
                patch.layerIndices[kept] = patch.layerIndices[k];
                // The target slot lies below the source, so whole blocks are copied without
                // overlap and no block still to be read is overwritten.
                std::copy_n(patch.numberOfObjects.begin() + ptrdiff_t(k * block), block,
                            patch.numberOfObjects.begin() + ptrdiff_t(kept * block));
            }
            ++kept;
        }
        patch.layerIndices.resize(kept);
        // Every kept layer had a full block, so this only trims, leaving exactly one block per
        // layer.
        patch.numberOfObjects.resize(kept * block);
    }
    for (int layer : removed)
        ErrorStringObject(Format("Detail removed: invalid detail layer %d", layer).c_str(), OwnerID());
}

// Brings loaded data back to the rules the other methods index by. The limits come first, because
// the block size and the grid size are derived from them.
void DetailDatabase::CheckConsistency()
{
    // A stored grid that does not match its patch list shrinks to the
    // patches the file holds: never more memory than the file brought.
    m_PatchCount = std::clamp(m_PatchCount, 0, 10000);
    m_PatchSamples = std::clamp(m_PatchSamples, 8, 1000);
    if (m_Patches.size() != size_t(m_PatchCount) * size_t(m_PatchCount))
    {
        // Takes the largest square grid the stored patches can fill: 10 patches with a stated side
        // of 4 give a side of 3, and one patch is dropped. The loop corrects a root that was
        // rounded up.
        int side = int(std::sqrt(double(m_Patches.size())));
        while (size_t(side) * size_t(side) > m_Patches.size())
            --side;
        m_PatchCount = std::min(side, m_PatchCount);
        m_Patches.resize(size_t(m_PatchCount) * size_t(m_PatchCount));
    }
    const size_t block = size_t(m_PatchSamples) * size_t(m_PatchSamples);
    // Surplus counts are cut here; blocks that are too short are left for
    // RemoveLayersWithoutPrototype, which drops their layers.
    for (DetailPatch& patch : m_Patches)
        if (patch.numberOfObjects.size() > patch.layerIndices.size() * block)
            patch.numberOfObjects.resize(patch.layerIndices.size() * block);
    RemoveLayersWithoutPrototype();
}

void DetailDatabase::RemoveDetailPrototype(int) { ErrorString("only implemented in editor"); }

// SetupPreloadedAtlas leaves the flag set, and the refresh clears it, so repeated calls cost
// nothing more.
void DetailDatabase::RefreshPrototypesIfDirty()
{
    if (m_PrototypesDirty)
        RefreshPrototypes();
}

// Fills the prototype's geometry from its mesh or, without one, as a textured quad, with uvs still
// in the source texture's own range. On failure the geometry is emptied and texture stays null. A
// mesh whose material has no suitable main texture keeps its geometry and also reports null.
void DetailDatabase::RefreshPrototypeMesh(DetailPrototype& prototype, Texture2D*& texture)
{
    texture = nullptr;
    if (prototype.usePrototypeMesh)
    {
        // The failed check's reason is not shown by the player; the
        // prototype just draws nothing.
        Velka::GameObject* go = prototype.prototype;
        Renderer* renderer = go != nullptr ? go->QueryComponent<Renderer>() : nullptr;
        // Exactly one material is accepted, since a patch mesh has a single sub-mesh and one atlas
        // for all its prototypes.
        if (renderer == nullptr || renderer->GetMaterialCount() != 1)
            return ClearGenerated(prototype);
        Velka::Material* material = renderer->GetMaterial(0);
        MeshFilter* filter = go->QueryComponent<MeshFilter>();
        Mesh* mesh = filter != nullptr ? filter->GetSharedMesh() : nullptr;
        if (material == nullptr || mesh == nullptr || mesh->GetVertexCount() == 0 || !mesh->HasChannel(kShaderChannelTexCoord0))
            return ClearGenerated(prototype);
        std::vector<uint32_t> triangles;
        mesh->GetTriangles(triangles);
        if (triangles.empty())
            return ClearGenerated(prototype);
        const size_t n = mesh->GetVertexCount();
        prototype.vertices.resize(n);
        mesh->ExtractVertexArray(prototype.vertices.data());
        // Channels the mesh lacks get a default, white here and straight up for normals, so these
        // arrays stay as long as the vertex array.
        prototype.colors.assign(n, ColorRGBA32(255, 255, 255, 255));
        if (mesh->HasChannel(kShaderChannelColor))
            mesh->ExtractColorArray(prototype.colors.data());
        prototype.normals.assign(n, Vector3f(0, 1, 0));
        if (mesh->HasChannel(kShaderChannelNormal))
            mesh->ExtractNormalArray(prototype.normals.data());
        prototype.uvs.resize(n);
        // Taking the address of the first element is valid because a mesh without vertices was
        // turned away above.
        mesh->ExtractUvArray(0, &prototype.uvs[0].x, 2);
        prototype.triangles.resize(triangles.size());
        std::transform(triangles.begin(), triangles.end(), prototype.triangles.begin(), [](uint32_t i) { return UInt16(i); });
        texture = dynamic_cast<Texture2D*>(material->GetTexture(Corvex::FastPropertyName("_MainTex")));
        return;
    }
    Texture2D* quadTexture = prototype.prototypeTexture;
    if (quadTexture == nullptr)
        return ClearGenerated(prototype);
    // The quad is one unit wide, centred on its base, and one unit high, so an instance's width
    // and height work directly as scales. The order is bottom left, top left, top right, bottom
    // right; colours, uvs and the billboard corners in BuildPatchMesh follow it.
    prototype.vertices = {Vector3f(-0.5f, 0, 0), Vector3f(-0.5f, 1, 0), Vector3f(0.5f, 1, 0), Vector3f(0.5f, 0, 0)};
    prototype.colors = {ColorRGBA32(160, 160, 160, 0), ColorRGBA32(255, 255, 255, 255), ColorRGBA32(255, 255, 255, 255),
                        ColorRGBA32(160, 160, 160, 0)};
    prototype.uvs = {Vector2f(0, 0), Vector2f(0, 1), Vector2f(1, 1), Vector2f(1, 0)};
    prototype.triangles = {0, 1, 2, 2, 3, 0};
    texture = quadTexture;
}

// Regenerates all geometry, settles the atlas, then maps the uvs into it. The geometry has to be
// rebuilt each time because the last step rewrites the uvs in place: mapping them twice would
// shrink them into a part of their own rectangle.
void DetailDatabase::RefreshPrototypes()
{
    const size_t count = m_DetailPrototypes.size();
    std::vector<Texture2D*> textures(count, nullptr);
    for (size_t i = 0; i < count; ++i)
        RefreshPrototypeMesh(m_DetailPrototypes[i], textures[i]);

    std::vector<Rectf> rects(count);
    Texture2D* atlas = TextureOf(m_AtlasID);
    // The preloaded rectangles are matched to prototypes by position, so they are used only if
    // their number agrees; otherwise the atlas is packed anew.
    const bool preloaded = atlas != nullptr && m_PreloadedRects != nullptr && size_t(m_PreloadedCount) == count;
    if (preloaded)
    {
        std::copy_n(m_PreloadedRects.get(), count, rects.begin());
        atlas->SetWrapMode(kTexWrapClamp);
        atlas->UpdateImageData();
    }
    else
    {
        // An existing atlas object is packed into again, which keeps its instance id unchanged.
        if (atlas == nullptr)
        {
            atlas = static_cast<Texture2D*>(Object::Produce(CLASS_ID(Texture2D), 0, kMemBaseObject, kObjectCreationLocked));
            atlas->Reset();
            atlas->InitTexture(2, 2, kTexFormatARGB32);
            atlas->SetHideFlags(kDetailHideFlags);
            atlas->SetWrapMode(kTexWrapClamp);
            m_AtlasID = atlas->GetInstanceID();
        }
        // The atlas has one colour space for all its contents: a single sRGB source is enough to
        // make it sRGB.
        const bool srgb = std::any_of(textures.begin(), textures.end(),
                                      [](Texture2D* t) { return t != nullptr && t->GetStoredColorSpace() == kTexColorSpaceSRGB; });
        atlas->SetStoredColorSpaceNoDirtyNoApply(srgb ? kTexColorSpaceSRGB : kTexColorSpaceLinear);
        if (count > 0)
            PackTextureAtlasSimple(atlas, kMaxAtlasSize, int(count), textures.data(), rects.data(), 0, true, false);
    }
    // The preloaded rectangles serve one refresh only. A later one packs from the current
    // textures.
    m_PreloadedRects.reset();
    m_PreloadedCount = 0;

    for (size_t i = 0; i < count; ++i)
    {
        const Rectf& r = rects[i];
        // For a rectangle at x 0.25, y 0 with width and height 0.5, the uv (1, 0.5) becomes (0.75,
        // 0.25).
        for (Vector2f& uv : m_DetailPrototypes[i].uvs)
            uv = Vector2f(uv.x * r.width + r.x, uv.y * r.height + r.y);
    }
    m_PrototypesDirty = false;
}

// Packs the atlas ahead of the first refresh, which then only has to adopt it. It is all or
// nothing: if a texture is missing or packing fails, the previous atlas and rectangles stay in
// place.
void DetailDatabase::SetupPreloadedAtlas()
{
    // Set before the early returns, so that a refresh follows even when nothing could be
    // preloaded.
    m_PrototypesDirty = true;
    const size_t count = m_PreloadTextureAtlasData.size();
    if (count == 0)
        return;
    std::vector<Texture2D*> textures(count);
    for (size_t i = 0; i < count; ++i)
        if ((textures[i] = TextureOf(m_PreloadTextureAtlasData[i].GetInstanceID(), true)) == nullptr)
            return;
    auto* atlas = static_cast<Texture2D*>(Object::Produce(CLASS_ID(Texture2D), 0, kMemBaseObject, kObjectCreationLocked));
    if (atlas == nullptr)
        return;
    atlas->Reset();
    atlas->SetHideFlags(kDetailHideFlags);
    const bool srgb =
        std::any_of(textures.begin(), textures.end(), [](Texture2D* t) { return t->GetStoredColorSpace() == kTexColorSpaceSRGB; });
    atlas->SetStoredColorSpaceNoDirtyNoApply(srgb ? kTexColorSpaceSRGB : kTexColorSpaceLinear);
    std::unique_ptr<Rectf[]> rects(new Rectf[count]);
    if (!PackTextureAtlasSimple(atlas, kMaxAtlasSize, int(count), textures.data(), rects.get(), 0, false, false))
    {
        DestroySingleObject(atlas);
        return;
    }
    // The old atlas goes only after the new one is packed, and before its id is overwritten, which
    // would leave no way to find it.
    if (Texture2D* previous = TextureOf(m_AtlasID, true))
        DestroySingleObject(previous);
    m_AtlasID = atlas->GetInstanceID();
    m_PreloadedRects = std::move(rects);
    m_PreloadedCount = int(count);
}

Texture2D* DetailDatabase::GetAtlasTexture() const { return TextureOf(m_AtlasID); }

// The rectangles are dropped together with the atlas they describe, and the id is zeroed so that a
// later refresh creates a new atlas.
void DetailDatabase::Cleanup()
{
    if (Texture2D* atlas = TextureOf(m_AtlasID))
        DestroySingleObject(atlas);
    m_AtlasID = 0;
    m_PreloadedRects.reset();
    m_PreloadedCount = 0;
}

// Gives the vertex and index totals BuildPatchMesh allocates for one render mode. Its choice of
// layers and samples must match the writing loop there, or the mesh would be sized for other
// instances than those written.
void DetailDatabase::CountPatch(int patchX, int patchZ, int renderMode, float density, int& vertexCount, int& indexCount) const
{
    vertexCount = 0;
    indexCount = 0;
    const DetailPatch& patch = m_Patches[size_t(patchX) + size_t(patchZ) * size_t(m_PatchCount)];
    const int S = m_PatchSamples;
    for (size_t k = 0; k < patch.layerIndices.size(); ++k)
    {
        if (patch.layerIndices[k] >= m_DetailPrototypes.size())
            continue;
        const DetailPrototype& prototype = m_DetailPrototypes[patch.layerIndices[k]];
        const int pv = int(prototype.vertices.size());
        if (prototype.renderMode != renderMode || pv == 0)
            continue;
        const UInt8* counts = patch.numberOfObjects.data() + k * size_t(S) * S;
        // Summed in 64 bits, because the total is held to the vertex limit only after the whole
        // layer is counted.
        int64_t n = 0;
        for (int z = 0; z < S; ++z)
            for (int x = 0; x < S; ++x)
                if (const int c = counts[z * S + x]; c > 0)
                    n += std::max(DetailInstanceCount(x, z, c, density), 0);
        // Earlier layers have first claim on the vertex limit: with 10 vertices left and 4 per
        // instance, this layer gets 2 instances. Only whole instances are counted.
        const int room = (kDetailPatchMaxVertices - vertexCount) / pv;
        if (n > room)
        {
            WarningString("The combined number of detail object vertices in one single patch is exceeding the limit (65k). Try "
                          "decreasing detail density or detail resolution per patch.");
            n = room;
        }
        vertexCount += int(n) * pv;
        indexCount += int(n) * int(prototype.triangles.size());
    }
}

namespace
{
// One vertex channel of a mesh, written in place.
struct ChannelWriter
{
    // Points into the mesh's own storage, so a writer must be made after ResizeVertices and not
    // used once the vertices are resized again.
    uint8_t* base = nullptr;
    size_t stride = 0;
    ChannelWriter(Mesh& mesh, ShaderChannel channel) : base(mesh.GetChannelPointer(channel)), stride(mesh.GetStride(channel)) {}
    template<class T>
    void Put(int vertex, const T& value) const
    {
        // The value's size must match the channel's format, as nothing is converted; copying bytes
        // makes no demand on alignment.
        std::memcpy(base + size_t(vertex) * stride, &value, sizeof(T));
    }
};
} // namespace

// Returns null for a patch outside the grid, without an owning terrain, or with nothing to draw in
// this mode. The same inputs give the same mesh, since all the randomness comes from seeds derived
// from patch, layer slot and sample.
Mesh* DetailDatabase::BuildPatchMesh(int patchX, int patchZ, const Vector3f& size, int renderMode, float density)
{
    if (patchX < 0 || patchZ < 0 || patchX >= m_PatchCount || patchZ >= m_PatchCount || m_TerrainData == nullptr)
        return nullptr;
    int V = 0, I = 0;
    CountPatch(patchX, patchZ, renderMode, density, V, I);
    if (V == 0 || I == 0)
        return nullptr;

    const bool billboard = renderMode == kDetailBillboard;
    // The vertices go straight into the mesh's channels; only the indices
    // take an array of their own.
    auto* mesh = static_cast<Mesh*>(Object::Produce(CLASS_ID(Mesh), 0, kMemBaseObject, kObjectCreationLocked));
    mesh->Reset();
    mesh->SetHideFlags(kDetailHideFlags);
    const uint32_t channels = (1u << kShaderChannelVertex) | (1u << kShaderChannelNormal) | (1u << kShaderChannelColor) |
                              (1u << kShaderChannelTexCoord0) | (1u << kShaderChannelTexCoord1) |
                              (billboard ? (1u << kShaderChannelTangent) : 0u);
    mesh->ResizeVertices(uint32_t(V), channels);
    const ChannelWriter positions(*mesh, kShaderChannelVertex), normals(*mesh, kShaderChannelNormal), colors(*mesh, kShaderChannelColor),
        uv0(*mesh, kShaderChannelTexCoord0), uv1(*mesh, kShaderChannelTexCoord1);
    // Without billboards there is no tangent channel; the writer then points at the positions
    // merely to be valid, and is not used.
    const ChannelWriter tangents = billboard ? ChannelWriter(*mesh, kShaderChannelTangent) : ChannelWriter(*mesh, kShaderChannelVertex);
    const bool swizzle = gGraphicsCaps.needsToSwizzleVertexColors;
    std::vector<UInt16> indices(static_cast<size_t>(I));
    MinMaxAABB box;

    const Heightmap& heightmap = m_TerrainData->GetHeightmap();
    const DetailPatch& patch = m_Patches[size_t(patchX) + size_t(patchZ) * size_t(m_PatchCount)];
    const int N = m_PatchCount, S = m_PatchSamples;
    // One sample's width as a fraction of the terrain's side: 64 patches of 16 samples give
    // 1/1024.
    const float invNS = 1.0f / float(N * S);
    const float baseU = float(patchX) / float(N), baseW = float(patchZ) / float(N);
    Rand rand;
    int v = 0, ii = 0;
    float largestH = 0, largestHW = 0;
    for (size_t k = 0; k < patch.layerIndices.size(); ++k)
    {
        if (patch.layerIndices[k] >= m_DetailPrototypes.size())
            continue;
        const DetailPrototype& prototype = m_DetailPrototypes[patch.layerIndices[k]];
        const int pv = int(prototype.vertices.size());
        const int pi = int(prototype.triangles.size());
        if (prototype.renderMode != renderMode || pv == 0)
            continue;
        const UInt8* counts = patch.numberOfObjects.data() + k * size_t(S) * S;
        const bool ownNormals = renderMode == kDetailMeshLit && prototype.normals.size() == size_t(pv);
        for (int z = 0; z < S; ++z)
            for (int x = 0; x < S; ++x)
            {
                const int c = counts[z * S + x];
                if (c == 0)
                    continue;
                // Reseeding per sample keeps each sample's objects in place when its neighbours'
                // counts change. An instance takes a fixed number of draws, so a higher count adds
                // objects after the existing ones. The seed includes the slot k, so removing an
                // earlier layer from the patch moves the objects of the later ones.
                rand.SetSeed(uint32_t((N * patchX + patchZ) * 1013 + (int(k) * S * S + z * S + x)));
                const int instances = DetailInstanceCount(x, z, std::min(c, (kDetailPatchMaxVertices - v) / pv), density);
                for (int n = 0; n < instances; ++n)
                {
                    // The count pass sized the mesh; never write past it.
                    if (v + pv > V || ii + pi > I)
                        break;
                    // The random part stays within one sample: patch 2, sample 3, with 64 patches
                    // of 16, gives u from 35/1024 to just under 36/1024. The order of the draws,
                    // u, w and later the angle, decides the layout, so changing it moves every
                    // object.
                    const float u = NextUnit(rand) * invNS + (float(x) * invNS + baseU);
                    const float w = NextUnit(rand) * invNS + (float(z) * invNS + baseW);
                    const Vector3f P(size.x * u, heightmap.GetInterpolatedHeight(u, w), size.z * w);
                    // Maps noise from -0.69 to 0.793 onto 0 to 1. It depends on the terrain
                    // position alone, so the pattern runs on across patch borders. Noise outside
                    // that range is not clamped here: ToByte limits the colours, but height and
                    // width can go past their minimum and maximum.
                    const float t = (PerlinNoise2D(P.x * prototype.noiseSpread, P.z * prototype.noiseSpread) + 0.69f) / 1.483f;
                    const ColorRGBAf& dry = prototype.dryColor;
                    const ColorRGBAf& healthy = prototype.healthyColor;
                    ColorRGBA32 tint(ToByte(dry.r * (1 - t) + healthy.r * t), ToByte(dry.g * (1 - t) + healthy.g * t),
                                     ToByte(dry.b * (1 - t) + healthy.b * t), ToByte(dry.a * (1 - t) + healthy.a * t));
                    // The same t blends the colour, so objects nearer the healthy colour are also
                    // nearer the maximum size.
                    const float h = prototype.minHeight + t * (prototype.maxHeight - prototype.minHeight);
                    const float width = prototype.minWidth + t * (prototype.maxWidth - prototype.minWidth);
                    const Vector2f place(u, w);
                    for (int j = 0; j < pv; ++j)
                    {
                        ColorRGBA32 color = Modulate(prototype.colors[j], tint);
                        if (swizzle)
                            std::swap(color.r, color.b);
                        // All vertices of an instance share its place on the terrain, given as
                        // fractions of the terrain's sides.
                        uv1.Put(v + j, place);
                        uv0.Put(v + j, prototype.uvs[j]);
                        colors.Put(v + j, color);
                    }
                    if (billboard)
                    {
                        const float hw = width * 0.5f;
                        const Vector3f normal = heightmap.GetInterpolatedNormal(u, w);
                        // All four vertices of a billboard sit at its base point, and the tangent
                        // carries each one's offset from there. A width of 2 and height of 1 give
                        // (-1, 0), (-1, 1), (1, 1) and (1, 0).
                        const Vector4f corners[4] = {Vector4f(-hw, 0, 0, 0), Vector4f(-hw, h, 0, 0), Vector4f(hw, h, 0, 0),
                                                     Vector4f(hw, 0, 0, 0)};
                        for (int j = 0; j < pv; ++j)
                        {
                            positions.Put(v + j, P);
                            normals.Put(v + j, normal);
                            tangents.Put(v + j, j < 4 ? corners[j] : Vector4f(0, 0, 0, 0));
                        }
                        // Only base points enter the box here; the largest height and half width
                        // are kept to grow it at the end.
                        box.Encapsulate(P);
                        largestH = std::max(largestH, h);
                        largestHW = std::max(largestHW, hw);
                    }
                    else
                    {
                        const float theta = 2.0f * float(M_PI) * NextUnit(rand);
                        // A turn about the vertical axis, which a quaternion stores by its half
                        // angle: half a turn gives (0, 1, 0, 0).
                        const Quaternionf rotation(0, std::sin(theta * 0.5f), 0, std::cos(theta * 0.5f));
                        Matrix4x4f m;
                        m.SetTRS(P, rotation, Vector3f(width, h, width));
                        for (int j = 0; j < pv; ++j)
                        {
                            const Vector3f q = m.MultiplyPoint3(prototype.vertices[j]);
                            positions.Put(v + j, q);
                            box.Encapsulate(q);
                        }
                        if (ownNormals)
                        {
                            // Normals get the rotation without the scale or position, so they keep
                            // their length.
                            Matrix4x4f r;
                            r.SetTRS(Vector3f(0, 0, 0), rotation, Vector3f(1, 1, 1));
                            for (int j = 0; j < pv; ++j)
                                normals.Put(v + j, r.MultiplyVector3(prototype.normals[j]));
                        }
                        else
                        {
                            // Quad prototypes have no normals of their own: they take the terrain's.
                            const Vector3f normal = heightmap.GetInterpolatedNormal(u, w);
                            for (int j = 0; j < pv; ++j)
                                normals.Put(v + j, normal);
                        }
                    }
                    // Prototype indices start at 0, so they are moved up by the vertices already
                    // written: with v at 8, the triangle 0, 1, 2 becomes 8, 9, 10. This has to
                    // come before v advances.
                    for (int j = 0; j < pi; ++j)
                        indices[size_t(ii + j)] = UInt16(prototype.triangles[j] + v);
                    v += pv;
                    ii += pi;
                }
            }
    }

    // If fewer instances were written than counted, the unused tail is cut off. The channel
    // writers are finished with by this point.
    if (v != V)
        mesh->ResizeVertices(uint32_t(v), channels);
    // Tells the mesh whether red and blue were swapped above, so the stored order can be read
    // correctly.
    mesh->SetVertexColorsSwizzled(swizzle);
    mesh->SetChannelsDirty(channels, false);
    mesh->SetSubMeshCount(1, false);
    // Every index names a vertex: the box of the vertices is the sub-mesh's.
    mesh->SetIndicesComplex(indices.data(), uint32_t(ii), 0, kPrimitiveTriangles,
                            Mesh::kIndicesDefault | Mesh::kIndices16Bit | Mesh::kIndicesDontRecalculateBounds);
    AABB bounds((box.GetMin() + box.GetMax()) * 0.5f, (box.GetMax() - box.GetMin()) * 0.5f);
    // The sub-mesh keeps the box of the written positions; for billboards only the mesh's own box
    // is grown below.
    mesh->SetBounds(0, bounds);
    if (billboard)
    {
        // Billboards turn to face the camera: the box must hold them every way.
        const float grow = std::max(largestH, largestHW);
        bounds.m_Center.y += largestH * 0.5f;
        bounds.m_Extent += Vector3f(grow, largestH * 0.5f, grow);
    }
    mesh->SetBounds(bounds);
    return mesh;
}
