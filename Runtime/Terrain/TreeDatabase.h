#pragma once
// The tree store of a TerrainData: tree prototypes and tree instances. Its
// two lists are streamed inside the detail section, instances first.
// Threading: main thread (loading fills it on the loading thread before the
// object is published).
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Math/Color/ColorRGBA.h"
#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Math/MathTransferFields.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Serialize/BaseClasses/PPtr.h"
#include "Runtime/Serialize/Transfer/SerializeTraits.h"
#include "Runtime/Terrain/TerrainStorage.h"

class TerrainData;
namespace Velka
{
class Material;
}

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
    // Not stored: the tree renderer's squared horizontal distance to the
    // camera, copied with the instance.
    float temporaryDistance = 0.0f;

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
    enum PrototypeKind
    {
        kPrototypeNotRenderable = 0,
        kPrototypeMesh = 1,
        kPrototypeLODGroup = 2,
    };

    // What the tree renderer and the collider use of one prototype. The
    // material pointers are the database's own copies; copying an entry
    // shares them.
    struct Prototype
    {
        int prefab = 0;
        int kind = kPrototypeNotRenderable;
        int lodGroup = 0;
        int billboardRenderer = 0;
        int mesh = 0;
        AABB bounds{Vector3f(0, 0, 0), Vector3f(0, 0, 0)};
        Vector3f scale{1.0f, 1.0f, 1.0f};
        dynamic_array<float> cutoffFactors{kMemDynamicArray};
        dynamic_array<Velka::Material*> materials{kMemDynamicArray};
        dynamic_array<ColorRGBAf> colors{kMemDynamicArray};
        dynamic_array<Velka::Material*> billboardMaterials{kMemDynamicArray};
        float treeHeight = 1.0f;
        float treeTop = 1.0f;
        float treeWidth = 1.0f;
        float treeAspectRatio = 1.0f;
        float bendFactor = 0.0f;

        // Builds the entry from the prefab, warning and leaving kind 0 when
        // the prefab cannot be drawn as a tree.
        void Set(Velka::GameObject* prefab, float bendFactor, bool ignoreScale);
        // Translation, the instance's turn for LOD-group trees, and the
        // prototype scale times the instance's.
        void GetInstanceMatrix(Matrix4x4f& out, const Vector3f& position, const TreeInstance& instance) const;
        // Destroys the owned material copies.
        void DestroyMaterials();

    private:
        bool SetupBillboardMaterial(int index, Velka::Material& material);
    };

    explicit TreeDatabase(TerrainData* owner) : m_TerrainData(owner) {}
    TreeDatabase(const TreeDatabase&) = delete;
    TreeDatabase& operator=(const TreeDatabase&) = delete;

    TerrainData* GetTerrainData() const { return m_TerrainData; }
    TerrainArray<TreePrototype>& GetTreePrototypes() { return m_TreePrototypes; }
    const TerrainArray<TreePrototype>& GetTreePrototypes() const { return m_TreePrototypes; }
    TerrainArray<TreeInstance>& GetInstances() { return m_Instances; }
    const TerrainArray<TreeInstance>& GetInstances() const { return m_Instances; }
    const TerrainArray<Prototype>& GetPrototypes() const { return m_Prototypes; }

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
    // prototype keeping the others' order; one error per such index,
    // ascending. No notification.
    void ValidateTrees();
    void UpdateTreeInstances();
    // False (with an error) for an invalid prototype index; else appended on
    // the heightmap.
    bool AddTree(const TreeInstance& tree);
    // Removes the instances of that prototype (-1: any) within the radius of
    // the normalised position, the circle included; returns how many.
    int RemoveTrees(const Vector2f& position, float radius, int prototypeIndex);
    void RecalculateTreePositions();
    // The caller checks the index.
    void SetTreeInstance(int index, const TreeInstance& tree);
    void SetTreePrototypes(const TreePrototype* prototypes, int count);
    // Rebuilds every prototype's render data and flushes the users.
    void RefreshPrototypes();
    void RemoveTreePrototype(int index);
    bool NeedUpgradeScaledPrototypes() const;
    void Cleanup();

private:
    void Notify(int flags);

    TerrainData* m_TerrainData;
    TerrainArray<TreePrototype> m_TreePrototypes;
    TerrainArray<TreeInstance> m_Instances;
    TerrainArray<Prototype> m_Prototypes;
    bool m_LegacyPrototypeScale = false;
};
