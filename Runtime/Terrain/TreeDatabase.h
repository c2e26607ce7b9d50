#pragma once
// The tree store of a TerrainData: tree prototypes and tree instances. Its
// two lists are streamed inside the detail section, instances first.
// Threading: main thread (loading fills it on the loading thread before the
// object is published).
#include "Runtime/Math/Color/ColorRGBA.h"
#include "Runtime/Math/MathTransferFields.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Serialize/BaseClasses/PPtr.h"
#include "Runtime/Serialize/Transfer/SerializeTraits.h"
#include "Runtime/Terrain/TerrainStorage.h"

class TerrainData;

struct TreeInstance
{
    // In the terrain's unit cube, each component 0 ... 1.
    Vector3f position;
    float widthScale = 1.0f;
    float heightScale = 1.0f;
    float rotation = 0.0f;
    ColorRGBA32 color{255, 255, 255, 255};
    ColorRGBA32 lightmapColor{255, 255, 255, 255};
    int index = 0;

    static const char* GetTypeString() { return "TreeInstance"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        Vector3fField p{position};
        transfer.Transfer(p, "position");
        transfer.Transfer(widthScale, "widthScale");
        transfer.Transfer(heightScale, "heightScale");
        transfer.Transfer(rotation, "rotation");
        transfer.Transfer(color, "color");
        transfer.Transfer(lightmapColor, "lightmapColor");
        transfer.Transfer(index, "index");
    }
};

struct TreePrototype
{
    PPtr<Velka::GameObject> prefab;
    float bendFactor = 1.0f;

    static const char* GetTypeString() { return "TreePrototype"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(prefab, "prefab");
        transfer.Transfer(bendFactor, "bendFactor");
    }
};

class TreeDatabase
{
public:
    explicit TreeDatabase(TerrainData* owner) : m_TerrainData(owner) {}
    TreeDatabase(const TreeDatabase&) = delete;
    TreeDatabase& operator=(const TreeDatabase&) = delete;

    TerrainData* GetTerrainData() const { return m_TerrainData; }
    TerrainArray<TreePrototype>& GetTreePrototypes() { return m_TreePrototypes; }
    const TerrainArray<TreePrototype>& GetTreePrototypes() const { return m_TreePrototypes; }
    TerrainArray<TreeInstance>& GetInstances() { return m_Instances; }
    const TerrainArray<TreeInstance>& GetInstances() const { return m_Instances; }

    // Set when the enclosing detail section was stored with version 1 or
    // lower: such prototypes take their prefab's world scale as one.
    bool HasLegacyPrototypeScale() const { return m_LegacyPrototypeScale; }
    void SetLegacyPrototypeScale(bool legacy) { m_LegacyPrototypeScale = legacy; }

    // The tree section, at its place inside the detail section's transfer.
    template<class TransferFunction>
    void TransferSection(TransferFunction& transfer)
    {
        transfer.Transfer(m_Instances, "m_TreeInstances");
        transfer.Transfer(m_TreePrototypes, "m_TreePrototypes");
    }

    // Clamps positions to [0, 1] and removes instances of an invalid
    // prototype, once logged per such index.
    void CheckConsistency();

private:
    TerrainData* m_TerrainData;
    TerrainArray<TreePrototype> m_TreePrototypes;
    TerrainArray<TreeInstance> m_Instances;
    bool m_LegacyPrototypeScale = false;
};
