/*
 * Plain structs that mirror the stored layout of a Terrain and a Tree, so a test can set fields
 * and pass them through a transfer. Each Transfer lists its fields in stored order, and that
 * order, the names and the alignment calls together form the layout. Object references are held as
 * integer instance IDs and wrapped in a PPtr just for the call. In StoredTerrain the version field
 * selects which fields take part.
 */
#pragma once
// Test data for the Terrain component (class 218): its stored form at
// version 3, and at version 2, which has no material family and no realtime
// UV rectangles (a reader derives the family from the template). Written
// with the Behaviour head (m_GameObject none, m_Enabled, alignment) through
// the transfer fixtures, in either byte order, with or without a type tree.
// Main thread; never linked into the engine.
#include <cstdint>

#include "Runtime/Math/Vector4.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Serialize/BaseClasses/PPtr.h"
#include "Runtime/Serialize/Transfer/SerializeTypes.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Terrain/TerrainData.h"

struct StoredTerrain
{
    // Set this before the transfer, for reading as well as writing: it is passed to SetVersion and
    // picks the layout, but is not updated from the data.
    int version = 3;
    int32_t gameObject = 0; // the owner, stored first
    uint8_t enabled = 1;
    // An instance ID, as gameObject and materialTemplate are.
    int32_t terrainData = 0;
    float treeDistance = 5000.0f, treeBillboardDistance = 50.0f, treeCrossFadeLength = 5.0f;
    int treeMaximumFullLODCount = 50;
    float detailObjectDistance = 80.0f, detailObjectDensity = 1.0f, heightmapPixelError = 5.0f, splatMapDistance = 1000.0f;
    int heightmapMaximumLOD = 0;
    bool castShadows = true, drawHeightmap = true, drawTreesAndFoliage = true;
    int reflectionProbeUsage = 1;
    int materialType = 0; // not stored at version 2
    uint32_t legacySpecular = 0xFF7F7F7Fu;
    float legacyShininess = 0.078125f;
    int32_t materialTemplate = 0;
    uint16_t lightmapIndex = 0xFFFF, lightmapIndexDynamic = 0xFFFF;
    Vector4f lightmapTilingOffset{1, 1, 0, 0}, lightmapTilingOffsetDynamic{1, 1, 0, 0};
    bool bakeLightProbesForTrees = true;
    Vector4f dynamicUVST{1, 1, 0, 0}, chunkDynamicUVST{1, 1, 0, 0}; // not stored at version 2

    static constexpr const char* GetTypeString() { return "Terrain"; }

    // Holds a reference, so a read lands directly in the StoredTerrain member and needs no copy
    // back. The type string and the four names describe the vector in a type tree.
    struct Vector4Field
    {
        Vector4f& v;
        static constexpr const char* GetTypeString() { return "Vector4f"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(v.x, "x");
            transfer.Transfer(v.y, "y");
            transfer.Transfer(v.z, "z");
            transfer.Transfer(v.w, "w");
        }
    };
    // Stores the colour as one packed 32-bit value under its own version 2, which is separate from
    // the terrain's version.
    struct Color
    {
        uint32_t& rgba;
        static constexpr const char* GetTypeString() { return "ColorRGBA"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.SetVersion(2);
            transfer.Transfer(rgba, "rgba");
        }
    };

    // One body serves reading and writing, so a field added or moved here changes both. Fields
    // skipped at version 2 keep the values they had before the call.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        constexpr TransferMetaFlags kLightmap = TransferMetaFlags(0x800001);
        transfer.SetVersion(version);
        PPtr<Velka::GameObject> owner(gameObject);
        transfer.Transfer(owner, "m_GameObject", TransferMetaFlags(0x10041));
        // The PPtr is a local copy, so the ID is taken back after the transfer; without this a
        // read would leave the member unchanged. The other two references follow the same pattern.
        gameObject = owner.GetInstanceID();
        transfer.Transfer(enabled, "m_Enabled", TransferMetaFlags(0x101));
        // The enabled flag is a single byte, so padding is needed before the reference that
        // follows.
        transfer.Align();
        PPtr<TerrainData> data(terrainData);
        transfer.Transfer(data, "m_TerrainData");
        terrainData = data.GetInstanceID();
        transfer.Transfer(treeDistance, "m_TreeDistance");
        transfer.Transfer(treeBillboardDistance, "m_TreeBillboardDistance");
        transfer.Transfer(treeCrossFadeLength, "m_TreeCrossFadeLength");
        transfer.Transfer(treeMaximumFullLODCount, "m_TreeMaximumFullLODCount");
        transfer.Transfer(detailObjectDistance, "m_DetailObjectDistance");
        transfer.Transfer(detailObjectDensity, "m_DetailObjectDensity");
        transfer.Transfer(heightmapPixelError, "m_HeightmapPixelError");
        transfer.Transfer(splatMapDistance, "m_SplatMapDistance");
        transfer.Transfer(heightmapMaximumLOD, "m_HeightmapMaximumLOD");
        transfer.Transfer(castShadows, "m_CastShadows");
        transfer.Transfer(drawHeightmap, "m_DrawHeightmap");
        transfer.Transfer(drawTreesAndFoliage, "m_DrawTreesAndFoliage");
        // Placed after the run of three flags rather than after each one, so they are stored side
        // by side and padded once.
        transfer.Align();
        transfer.Transfer(reflectionProbeUsage, "m_ReflectionProbeUsage");
        // Sits in the middle of the layout, so at version 2 the specular colour directly follows
        // the probe usage. Transferring it there would shift the fields after it.
        if (version >= 3)
            transfer.Transfer(materialType, "m_MaterialType");
        Color specular{legacySpecular};
        transfer.Transfer(specular, "m_LegacySpecular");
        transfer.Transfer(legacyShininess, "m_LegacyShininess");
        PPtr<Velka::Material> material(materialTemplate);
        transfer.Transfer(material, "m_MaterialTemplate");
        materialTemplate = material.GetInstanceID();
        // The two 16-bit indices fill four bytes together, so no alignment call stands between
        // them and the vectors.
        transfer.Transfer(lightmapIndex, "m_LightmapIndex", kLightmap);
        transfer.Transfer(lightmapIndexDynamic, "m_LightmapIndexDynamic", kLightmap);
        Vector4Field tiling{lightmapTilingOffset};
        transfer.Transfer(tiling, "m_LightmapTilingOffset", kLightmap);
        Vector4Field tilingDynamic{lightmapTilingOffsetDynamic};
        transfer.Transfer(tilingDynamic, "m_LightmapTilingOffsetDynamic", kLightmap);
        transfer.Transfer(bakeLightProbesForTrees, "m_BakeLightProbesForTrees");
        transfer.Align();
        // The second version test, for the rectangles at the end. A version 2 record ends with the
        // padded light probe flag.
        if (version >= 3)
        {
            Vector4Field uvst{dynamicUVST};
            transfer.Transfer(uvst, "m_DynamicUVST", kLightmap);
            Vector4Field chunk{chunkDynamicUVST};
            transfer.Transfer(chunk, "m_ChunkDynamicUVST", kLightmap);
        }
    }
};

// A stored Tree (class 193): the component head (m_GameObject) then the
// SpeedTree wind asset reference.
struct StoredTree
{
    int32_t gameObject = 0;
    int32_t windAsset = 0; // an instance ID (0: none)

    static const char* GetTypeString() { return "Tree"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // Unlike StoredTerrain, no enabled flag or alignment follows the owner, and no version is
        // set.
        PPtr<Velka::GameObject> owner(gameObject);
        transfer.Transfer(owner, "m_GameObject", TransferMetaFlags(0x10041));
        PPtr<Object> asset(windAsset);
        // The reference is typed as a plain Object here, so the stored type name is given
        // explicitly; otherwise a type tree would not name the wind asset type.
        transfer.TransferWithTypeString(asset, "m_SpeedTreeWindAsset", "PPtr<SpeedTreeWindAsset>");
    }
};
