#pragma once
// The detail store of a TerrainData: detail patches (per-patch layer counts)
// and detail prototypes. The tree store's section is streamed inside it.
// Threading: main thread (loading fills it on the loading thread before the
// object is published).
#include <cmath>
#include <memory>

#include "Runtime/Math/Color/ColorRGBA.h"
#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Math/MathTransferFields.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Serialize/BaseClasses/PPtr.h"
#include "Runtime/Serialize/Transfer/SerializeTraits.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Terrain/TerrainStorage.h"
#include "Runtime/Terrain/TreeDatabase.h"
#include "Runtime/Textures/Texture2D.h"

class Mesh;
class TerrainData;

// The most vertices one patch mesh holds, so that 16-bit indices suffice.
constexpr int kDetailPatchMaxVertices = 65000;

// The ordered dither threshold of a count sample, indexed [x & 7][z & 7].
extern const UInt8 kDetailDitherTable[8][8];

// Instances a sample with count c gives at density rho.
inline int DetailInstanceCount(int x, int z, int c, float density)
{
    return int(std::floor((float(kDetailDitherTable[x & 7][z & 7]) - 0.5f) / 64.0f + float(c) * density));
}

struct DetailPatch
{
    AABB bounds;
    // Not stored: counts changed since the last notification.
    bool dirty = false;
    TerrainArray<UInt8> layerIndices;
    TerrainArray<UInt8> numberOfObjects;

    static const char* GetTypeString() { return "DetailPatch"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        AABBField box{bounds};
        transfer.Transfer(box, "bounds");
        transfer.Transfer(layerIndices, "layerIndices");
        transfer.Align();
        transfer.Transfer(numberOfObjects, "numberOfObjects");
        transfer.Align();
    }

private:
    struct AABBField
    {
        AABB& box;
        static const char* GetTypeString() { return "AABB"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            Vector3fField center{box.m_Center};
            transfer.Transfer(center, "m_Center");
            Vector3fField extent{box.m_Extent};
            transfer.Transfer(extent, "m_Extent");
        }
    };
};

enum DetailRenderMode
{
    kDetailBillboard = 0,
    kDetailMeshLit = 1,
    kDetailMeshGrass = 2,
};

struct DetailPrototype
{
    PPtr<Velka::GameObject> prototype;
    PPtr<Texture2D> prototypeTexture;
    float minWidth = 1.0f;
    float maxWidth = 2.0f;
    float minHeight = 1.0f;
    float maxHeight = 2.0f;
    float noiseSpread = 10.0f;
    float bendFactor = 1.0f;
    ColorRGBAf healthyColor{67.0f / 255.0f, 249.0f / 255.0f, 42.0f / 255.0f, 1.0f};
    ColorRGBAf dryColor{205.0f / 255.0f, 188.0f / 255.0f, 26.0f / 255.0f, 1.0f};
    float lightmapFactor = 1.0f;
    int renderMode = kDetailMeshGrass;
    int usePrototypeMesh = 0;

    // Made from the prototype by the database's refresh; never stored. An
    // empty vertex list means the prototype draws nothing.
    TerrainArray<Vector3f> vertices;
    TerrainArray<Vector3f> normals;
    TerrainArray<Vector2f> uvs;
    TerrainArray<ColorRGBA32> colors;
    TerrainArray<UInt16> triangles;

    static const char* GetTypeString() { return "DetailPrototype"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(prototype, "prototype");
        transfer.Transfer(prototypeTexture, "prototypeTexture");
        transfer.Transfer(minWidth, "minWidth");
        transfer.Transfer(maxWidth, "maxWidth");
        transfer.Transfer(minHeight, "minHeight");
        transfer.Transfer(maxHeight, "maxHeight");
        transfer.Transfer(noiseSpread, "noiseSpread");
        transfer.Transfer(bendFactor, "bendFactor");
        transfer.Transfer(healthyColor, "healthyColor");
        transfer.Transfer(dryColor, "dryColor");
        transfer.Transfer(lightmapFactor, "lightmapFactor");
        transfer.Transfer(renderMode, "renderMode");
        transfer.Transfer(usePrototypeMesh, "usePrototypeMesh");
        // Old data has no meaningful mesh switch: a prototype that exists is a mesh.
        if (transfer.IsOldVersion(1))
            usePrototypeMesh = IsObjectLoadedOrLoadable(prototype.GetInstanceID()) ? 1 : 0;
    }
};

class DetailDatabase
{
public:
    DetailDatabase(TerrainData* owner, TreeDatabase* trees);
    ~DetailDatabase();
    DetailDatabase(const DetailDatabase&) = delete;
    DetailDatabase& operator=(const DetailDatabase&) = delete;

    static const char* GetTypeString() { return "DetailDatabase"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    TerrainData* GetTerrainData() const { return m_TerrainData; }
    TerrainArray<DetailPatch>& GetPatches() { return m_Patches; }
    const TerrainArray<DetailPatch>& GetPatches() const { return m_Patches; }
    TerrainArray<DetailPrototype>& GetDetailPrototypes() { return m_DetailPrototypes; }
    const TerrainArray<DetailPrototype>& GetDetailPrototypes() const { return m_DetailPrototypes; }
    TerrainArray<PPtr<Texture2D>>& GetPreloadTextureAtlasData() { return m_PreloadTextureAtlasData; }
    int GetPatchCount() const { return m_PatchCount; }
    int GetPatchSamples() const { return m_PatchSamples; }
    const TerrainArray<StoredVector3>& GetRandomRotations() const { return m_RandomRotations; }
    const ColorRGBAf& GetWavingGrassTint() const { return m_WavingGrassTint; }
    float GetWavingGrassStrength() const { return m_WavingGrassStrength; }
    float GetWavingGrassAmount() const { return m_WavingGrassAmount; }
    float GetWavingGrassSpeed() const { return m_WavingGrassSpeed; }
    void SetWavingGrassTint(const ColorRGBAf& tint) { m_WavingGrassTint = tint; }
    void SetWavingGrassStrength(float value) { m_WavingGrassStrength = value; }
    void SetWavingGrassAmount(float value) { m_WavingGrassAmount = value; }
    void SetWavingGrassSpeed(float value) { m_WavingGrassSpeed = value; }

    // Patch count = resolution / perPatch (0 when perPatch is not positive),
    // clamped to 0 ... 10000; samples = perPatch clamped to 8 ... 1000. All
    // detail layers go.
    void SetDetailResolution(int resolution, int perPatch);
    // Rectangles are in detail samples; layers receives the distinct layers
    // the touched patches hold, ascending. Returns their number.
    int GetSupportedLayers(int xBase, int zBase, int width, int height, int* layers) const;
    // output[(x - xBase) + (z - zBase) * width]; patches without the layer
    // leave their part unwritten.
    void GetLayer(int xBase, int zBase, int width, int height, int layer, int* output) const;
    // Counts clamped to 0 ... 255; a layer left all zero in a patch leaves
    // it. Notifies the owner with the details flag, then clears the dirty
    // flags.
    void SetLayers(int xBase, int zBase, int width, int height, int layer, const int* input);
    void ResetDirtyDetails();
    bool IsPatchEmpty(int x, int z) const;
    bool IsPatchDirty(int x, int z) const;

    // Replaces the prototypes, refreshes them and flushes every user.
    void SetDetailPrototypes(const DetailPrototype* prototypes, int count);
    // Rebuilds the prototypes' mesh lists and the atlas.
    void RefreshPrototypes();
    void RefreshPrototypesIfDirty();
    bool ArePrototypesDirty() const { return m_PrototypesDirty; }
    // Drops stored layers whose index has no prototype, one error per index.
    void RemoveLayersWithoutPrototype();
    // Stored data made consistent before use: counts in range, one patch per
    // grid cell, whole count blocks per layer; then the layers without a
    // prototype go.
    void CheckConsistency();
    // Loading thread: packs the stored atlas texture list without uploading;
    // the next refresh finishes it on the main thread.
    void SetupPreloadedAtlas();
    void RemoveDetailPrototype(int index);
    Texture2D* GetAtlasTexture() const;
    // Destroys the atlas (the owner's main-thread cleanup).
    void Cleanup();

    // Vertex and index counts of the patch's mesh for that mode, warning and
    // cutting a layer at the vertex limit.
    void CountPatch(int patchX, int patchZ, int renderMode, float density, int& vertexCount, int& indexCount) const;
    // A new mesh (owned by the caller) of every instance of that render
    // mode in the patch, or null when there is none.
    Mesh* BuildPatchMesh(int patchX, int patchZ, const Vector3f& terrainSize, int renderMode, float density);

private:
    // The patch range and the covered samples of a rectangle, patch by patch.
    template<class Visit>
    void ForEachPatchInRect(int xBase, int zBase, int width, int height, Visit&& visit) const;
    int FindLayer(const DetailPatch& patch, int layer) const;
    void RefreshPrototypeMesh(DetailPrototype& prototype, Texture2D*& texture);
    int OwnerID() const;

    bool m_PrototypesDirty = true;
    int m_AtlasID = 0;
    // Rectangles of an atlas packed while loading, until the next refresh.
    std::unique_ptr<Rectf[]> m_PreloadedRects;
    int m_PreloadedCount = 0;

private:
    TerrainData* m_TerrainData;
    TreeDatabase* m_TreeDatabase;
    TerrainArray<DetailPatch> m_Patches;
    TerrainArray<DetailPrototype> m_DetailPrototypes;
    int m_PatchCount = 0;
    int m_PatchSamples = 8;
    TerrainArray<StoredVector3> m_RandomRotations;
    ColorRGBAf m_WavingGrassTint{0.7f, 0.6f, 0.5f, 0.0f};
    float m_WavingGrassStrength = 0.5f;
    float m_WavingGrassAmount = 0.5f;
    float m_WavingGrassSpeed = 0.5f;
    TerrainArray<PPtr<Texture2D>> m_PreloadTextureAtlasData;
};

template<class TransferFunction>
void DetailDatabase::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    transfer.Transfer(m_Patches, "m_Patches");
    transfer.Transfer(m_DetailPrototypes, "m_DetailPrototypes");
    transfer.Transfer(m_PatchCount, "m_PatchCount");
    transfer.Transfer(m_PatchSamples, "m_PatchSamples");
    transfer.Transfer(m_RandomRotations, "m_RandomRotations");
    transfer.Transfer(m_WavingGrassTint, "WavingGrassTint");
    transfer.Transfer(m_WavingGrassStrength, "m_WavingGrassStrength");
    transfer.Transfer(m_WavingGrassAmount, "m_WavingGrassAmount");
    transfer.Transfer(m_WavingGrassSpeed, "m_WavingGrassSpeed");
    m_TreeDatabase->TransferSection(transfer);
    transfer.Transfer(m_PreloadTextureAtlasData, "m_PreloadTextureAtlasData");
    if (transfer.IsReading())
        m_TreeDatabase->SetLegacyPrototypeScale(transfer.IsVersionSmallerOrEqual(1));
}
