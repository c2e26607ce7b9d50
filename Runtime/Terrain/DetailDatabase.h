#pragma once
// The detail store of a TerrainData: detail patches (per-patch layer counts)
// and detail prototypes. The tree store's section is streamed inside it.
// Threading: main thread (loading fills it on the loading thread before the
// object is published).
#include "Runtime/Math/Color/ColorRGBA.h"
#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Math/MathTransferFields.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Serialize/BaseClasses/PPtr.h"
#include "Runtime/Serialize/Transfer/SerializeTraits.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Terrain/TerrainStorage.h"
#include "Runtime/Terrain/TreeDatabase.h"
#include "Runtime/Textures/Texture2D.h"

class TerrainData;

struct DetailPatch
{
    AABB bounds;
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
    DetailDatabase(TerrainData* owner, TreeDatabase* trees) : m_TerrainData(owner), m_TreeDatabase(trees) {}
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
