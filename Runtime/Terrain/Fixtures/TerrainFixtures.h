/*
 * Writes a StoredTerrainData through the transfer protocol, section by section.
 * StoredTerrainData::Transfer wraps itself in three small structs that refer back to it, and each
 * of them lists the fields of one nested section. The order of the Transfer calls is the order of
 * the stored fields, so moving a call changes the layout. One piece of shared state exists: a
 * thread-local version, set while the detail prototypes are transferred. FillHillsHeightmap fills
 * the heightmap fields so that their sizes agree.
 */
#pragma once
// Test data for terrain: a TerrainData as any stored version holds it (the
// detail section at version 1 or 2, detail prototypes at version 1 or 2,
// with or without trees), written field by field through the transfer
// protocol, and heightmaps of generated hills. Used by the terrain tests,
// the fuzz seeds and the benchmarks, with the serialize fixtures' writers
// for both byte orders and with or without type trees.
// Threading: one fixture per thread.
#include <cmath>
#include <vector>

#include "Runtime/Core/Containers/VelkaStr.h"
#include "Runtime/Terrain/DetailDatabase.h"
#include "Runtime/Terrain/SplatDatabase.h"
#include "Runtime/Terrain/TreeDatabase.h"

// The fields are grouped by the section that stores them: splat, detail, heightmap. Nothing checks
// that they agree, so a test can store counts that contradict the arrays. A new instance has no
// samples and no patches.
struct StoredTerrainData
{
    VelkaStr name = "Terrain";
    // The detail section and its prototypes are versioned separately, so the two can be combined
    // freely.
    int detailDatabaseVersion = 2;
    int detailPrototypeVersion = 2;

    std::vector<SplatPrototype> splats;
    std::vector<int> alphaTextures; // instance IDs (fixture references)
    int alphamapResolution = 512;
    int baseMapResolution = 512;
    int colorSpace = -1;
    bool materialRequiresMetallic = true;
    bool materialRequiresSmoothness = true;

    std::vector<DetailPatch> patches;
    std::vector<DetailPrototype> detailPrototypes;
    // Patches per side, not in total: MakeTerrainFileData stores patchCount * patchCount patches.
    int patchCount = 0;
    int patchSamples = 8;
    std::vector<StoredVector3> randomRotations;
    ColorRGBAf wavingGrassTint{0.7f, 0.6f, 0.5f, 0.0f};
    float wavingGrassStrength = 0.5f;
    float wavingGrassAmount = 0.5f;
    float wavingGrassSpeed = 0.5f;
    std::vector<TreeInstance> treeInstances;
    std::vector<TreePrototype> treePrototypes;
    std::vector<int> preloadTextureAtlasData;

    std::vector<SInt16> heights;
    // One error per patch over all levels, and in minMaxPatchHeights a low and a high value per
    // patch.
    std::vector<float> precomputedError;
    std::vector<float> minMaxPatchHeights;
    int width = 0;
    int height = 0;
    float thickness = 1.0f;
    int levels = 0;
    Vector3f scale{1.0f, 1.0f, 1.0f};

    static const char* GetTypeString() { return "TerrainData"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

// A heightmap of 2^levels * 16 + 1 samples a side holding smooth hills
// (sample (x, z) at element z + x * side), with the error and range tables
// sized for its patches (all zero).
inline void FillHillsHeightmap(StoredTerrainData& data, int levels, Vector3f scale);

namespace terrainfixtures
{
// The sections as stored, each a field list of its own.
template<class TransferFunction>
void TransferDetailPrototype(TransferFunction& transfer, DetailPrototype& p, int version)
{
    // The field list is the same at either version; only the version number handed to the transfer
    // differs.
    transfer.SetVersion(version);
    transfer.Transfer(p.prototype, "prototype");
    transfer.Transfer(p.prototypeTexture, "prototypeTexture");
    transfer.Transfer(p.minWidth, "minWidth");
    transfer.Transfer(p.maxWidth, "maxWidth");
    transfer.Transfer(p.minHeight, "minHeight");
    transfer.Transfer(p.maxHeight, "maxHeight");
    transfer.Transfer(p.noiseSpread, "noiseSpread");
    transfer.Transfer(p.bendFactor, "bendFactor");
    transfer.Transfer(p.healthyColor, "healthyColor");
    transfer.Transfer(p.dryColor, "dryColor");
    transfer.Transfer(p.lightmapFactor, "lightmapFactor");
    transfer.Transfer(p.renderMode, "renderMode");
    transfer.Transfer(p.usePrototypeMesh, "usePrototypeMesh");
}

// The element layout of an array is described from a new element, so the
// version the section writes is handed over here.
inline thread_local int t_StoredDetailPrototypeVersion = 2;

// Pairs a prototype with the version it is written at. An element made with no arguments takes the
// thread's current version, while the section passes the version explicitly for real elements.
struct StoredDetailPrototype
{
    DetailPrototype value;
    int version = t_StoredDetailPrototypeVersion;
    static const char* GetTypeString() { return "DetailPrototype"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferDetailPrototype(transfer, value, version);
    }
};

// Holds a reference, so it must not outlive the data it was made from. That is enough here, since
// the sections are locals of StoredTerrainData::Transfer.
struct StoredSplatSection
{
    StoredTerrainData& d;
    static const char* GetTypeString() { return "SplatDatabase"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(1);
        transfer.Transfer(d.splats, "m_Splats");
        // The IDs are kept as plain ints and wrapped here, so they are stored as texture
        // references and not as numbers.
        std::vector<PPtr<Texture2D>> alpha(d.alphaTextures.begin(), d.alphaTextures.end());
        transfer.Transfer(alpha, "m_AlphaTextures");
        transfer.Transfer(d.alphamapResolution, "m_AlphamapResolution");
        transfer.Transfer(d.baseMapResolution, "m_BaseMapResolution");
        transfer.Transfer(d.colorSpace, "m_ColorSpace");
        transfer.Transfer(d.materialRequiresMetallic, "m_MaterialRequiresMetallic");
        transfer.Transfer(d.materialRequiresSmoothness, "m_MaterialRequiresSmoothness");
        transfer.Align();
    }
};

struct StoredDetailSection
{
    StoredTerrainData& d;
    static const char* GetTypeString() { return "DetailDatabase"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(d.detailDatabaseVersion);
        transfer.Transfer(d.patches, "m_Patches");
        // Has to be set before the array is transferred, as its element layout may come from a
        // newly made element. With version 1 and an empty list this is the only place the 1 comes
        // from.
        t_StoredDetailPrototypeVersion = d.detailPrototypeVersion;
        // The prototypes are copied, so this transfer leaves d.detailPrototypes unchanged.
        std::vector<StoredDetailPrototype> prototypes;
        for (const DetailPrototype& p : d.detailPrototypes)
            prototypes.push_back({p, d.detailPrototypeVersion});
        transfer.Transfer(prototypes, "m_DetailPrototypes");
        // Back to the default, so a version of 1 does not leak into the next description made on
        // this thread.
        t_StoredDetailPrototypeVersion = 2;
        transfer.Transfer(d.patchCount, "m_PatchCount");
        transfer.Transfer(d.patchSamples, "m_PatchSamples");
        transfer.Transfer(d.randomRotations, "m_RandomRotations");
        transfer.Transfer(d.wavingGrassTint, "WavingGrassTint");
        transfer.Transfer(d.wavingGrassStrength, "m_WavingGrassStrength");
        transfer.Transfer(d.wavingGrassAmount, "m_WavingGrassAmount");
        transfer.Transfer(d.wavingGrassSpeed, "m_WavingGrassSpeed");
        transfer.Transfer(d.treeInstances, "m_TreeInstances");
        transfer.Transfer(d.treePrototypes, "m_TreePrototypes");
        std::vector<PPtr<Texture2D>> preload(d.preloadTextureAtlasData.begin(), d.preloadTextureAtlasData.end());
        transfer.Transfer(preload, "m_PreloadTextureAtlasData");
    }
};

struct StoredHeightmapSection
{
    StoredTerrainData& d;
    static const char* GetTypeString() { return "Heightmap"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(1);
        transfer.Transfer(d.heights, "m_Heights");
        // Samples take two bytes and a side is odd, so padding is needed: 33 * 33 = 1089 samples
        // are 2178 bytes, two short of a multiple of four. Without it the float tables would start
        // off their boundary.
        transfer.Align();
        transfer.Transfer(d.precomputedError, "m_PrecomputedError");
        transfer.Transfer(d.minMaxPatchHeights, "m_MinMaxPatchHeights");
        transfer.Transfer(d.width, "m_Width");
        transfer.Transfer(d.height, "m_Height");
        transfer.Transfer(d.thickness, "m_Thickness");
        transfer.Transfer(d.levels, "m_Levels");
        Vector3fField scale{d.scale};
        transfer.Transfer(scale, "m_Scale");
    }
};
} // namespace terrainfixtures

template<class TransferFunction>
void StoredTerrainData::Transfer(TransferFunction& transfer)
{
    // The name comes first, then the splat, detail and heightmap sections.
    transfer.SetVersion(1);
    transfer.Transfer(name, "m_Name");
    terrainfixtures::StoredSplatSection splat{*this};
    transfer.Transfer(splat, "m_SplatDatabase", TransferMetaFlags(kHideInEditorMask));
    terrainfixtures::StoredDetailSection detail{*this};
    transfer.Transfer(detail, "m_DetailDatabase", TransferMetaFlags(kHideInEditorMask));
    terrainfixtures::StoredHeightmapSection heightmap{*this};
    transfer.Transfer(heightmap, "m_Heightmap", TransferMetaFlags(kHideInEditorMask));
}

inline void FillHillsHeightmap(StoredTerrainData& data, int levels, Vector3f scale)
{
    // One level gives 2 * 16 + 1 = 33. Heightmap::RepairLoadedData expects this same side for the
    // stored level count and resets the heights if it differs.
    const int side = (1 << levels) * 16 + 1;
    data.width = data.height = side;
    data.levels = levels;
    data.scale = scale;
    data.heights.resize(size_t(side) * side);
    for (int x = 0; x < side; ++x)
        for (int z = 0; z < side; ++z)
        {
            const double u = double(x) / (side - 1), v = double(z) / (side - 1);
            // Two waves along x and one and a half along z. The result stays between 0.25 and
            // 0.75, so the samples run from about 8192 to 24575 and fit SInt16.
            const double h = 0.5 + 0.25 * std::sin(u * 6.2831853 * 2.0) * std::cos(v * 6.2831853 * 1.5);
            data.heights[size_t(z) + size_t(x) * side] = SInt16(std::lround(h * 32766.0));
        }
    size_t patches = 0;
    // Level l has 2^(levels - l) patches a side. One level gives 4 + 1 = 5 patches, three give 64
    // + 16 + 4 + 1 = 85.
    for (int l = 0; l <= levels; ++l)
        patches += size_t(1) << (2 * (levels - l));
    data.precomputedError.assign(patches, 0.0f);
    data.minMaxPatchHeights.assign(patches * 2, 0.0f);
}
