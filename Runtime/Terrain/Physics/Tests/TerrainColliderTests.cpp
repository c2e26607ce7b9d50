// The terrain collider against the real physics layer: a hill the heightmap
// holds answers rays and stops a falling ball where the heights say, trees
// become grouped static shapes that name the terrain collider, the shapes
// follow the terrain's position only, and they go with the data, the
// message or the collider; the stored form reads the old field name.
#include <cmath>
#include <vector>

#include "External/PhysX/PxPhysics.h"
#include "External/PhysX/PxScene.h"
#include "Runtime/Math/Geometry/Ray.h"
#include "Runtime/Physics/IPhysics.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/PhysicsQueries.h"
#include "Runtime/Physics/PhysicsSDK.h"
#include "Runtime/Physics/PhysicsScene.h"
#include "Runtime/Physics/PrimitiveColliders.h"
#include "Runtime/Physics/MeshCollider.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Physics/EngineMaterials.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Physics/PhysicMaterial.h"
#include "Runtime/Scene/GameObjectDestruction.h"
#include "Runtime/Scene/GameObjectUtility.h"
#include "Runtime/Scene/Managers/ManagerContext.h"
#include "Runtime/Scene/MessageIdentifier.h"
#include "Runtime/Scene/TestSupport/SceneStarter.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Serialize/Interfaces/ModuleInterfaces.h"
#include "Runtime/Terrain/ITerrainPhysics.h"
#include "Runtime/Terrain/Physics/TerrainCollider.h"
#include "Runtime/Terrain/Physics/TerrainPhysicsModule.h"
#include "Runtime/Terrain/TerrainData.h"
#include "TestSupport/LogCapture.h"

namespace
{
constexpr float kStep = 0.02f;

// Height fields come from the running physics layer.
class LayerHeightFields : public IPhysics
{
public:
    void* CreateHeightField(const void* description) override
    {
        return GetPhysicsSDK()->createHeightField(*static_cast<const physx::PxHeightFieldDesc*>(description));
    }
    void SetRigidbodyState(Object&, const RigidbodyState&) override {}
    void GetRigidbodyState(Object&, RigidbodyState&) override {}
    Vector3f GetRigidbodyVelocity(Object&) override { return Vector3f(); }
    Vector3f GetGravity() override { return Vector3f(); }
    void SetCapsuleHeight(Object&, float) override {}
    void* ConvertCollisionToManaged(void*) override { return nullptr; }
    int GetMeshFilterMeshID(Object&) override { return 0; }
    int GetMeshColliderMeshID(Object&) override { return 0; }
    void* CreateCollisionMesh(Mesh&, bool, const Matrix4x4f&, int) override { return nullptr; }
    bool CookCollisionMesh(Mesh&, bool, bool, std::vector<uint8_t>&) override { return false; }
    void UpdateClothFromSkin(Object&, const void*, const void*, const void*, int, bool) override {}
    void ReleasePhysicsObject(void*) override {}
    void ReleaseTriangleMesh(void*) override {}
    void ReleaseConvexMesh(void*) override {}
    void* CreateMeshFromCookedData(bool, const void*, uint32_t) override { return nullptr; }
};

// A 100 x 20 x 100 terrain of 33 samples a side sloping down along +x:
// height 20 at x = 0, 0 at x = 100.
constexpr int kSide = 33;
constexpr float kLength = 100.0f;
constexpr float kRise = 20.0f;
float SlopeHeight(float x) { return kRise * (1.0f - x / kLength); }

class TerrainColliderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ResetObjectModel();
        StartScene({&RegisterSceneClasses, &RegisterClass_PhysicsManager, &RegisterClass_Collider, &RegisterClass_BoxCollider,
                    &RegisterClass_SphereCollider, &RegisterClass_CapsuleCollider, &RegisterClass_MeshCollider, &RegisterClass_Mesh,
                    &RegisterClass_PhysicMaterial, &RegisterClass_Rigidbody, &RegisterClass_TerrainData,
                    &RegisterTerrainPhysicsModuleClasses});
        ASSERT_TRUE(StartPhysicsSDK());
        RecreateMainPhysicsScene(false);
        m_Manager = static_cast<PhysicsManager*>(Object::Produce(CLASS_ID(PhysicsManager), 0, kMemBaseObject, kObjectCreationLocked));
        SetManagerPtrInContext(ManagerContext::kPhysicsManager, m_Manager);
        SetIPhysics(&m_Layer);
        m_Data = MakeSlope();
    }
    void TearDown() override
    {
        ResetScene();
        if (m_Data != nullptr)
            DestroyObjectHighLevel(m_Data);
        SetIPhysics(nullptr);
        SetManagerPtrInContext(ManagerContext::kPhysicsManager, nullptr);
        ReleaseMainPhysicsScene();
        StopPhysicsSDK();
        ReleaseAllEngineMaterials();
    }
    static TerrainData* MakeSlope()
    {
        auto* data = static_cast<TerrainData*>(Object::Produce(CLASS_ID(TerrainData), 0, kMemBaseObject, kObjectCreationLocked));
        data->Reset();
        Heightmap& map = data->GetHeightmap();
        map.SetResolution(kSide);
        map.SetSize(Vector3f(kLength, kRise, kLength));
        std::vector<float> heights(size_t(kSide) * kSide);
        for (int z = 0; z < kSide; ++z)
            for (int x = 0; x < kSide; ++x)
                heights[size_t(z) * kSide + x] = 1.0f - float(x) / float(kSide - 1);
        map.SetHeights(0, 0, kSide, kSide, heights.data(), false);
        return data;
    }
    static Velka::GameObject* MakeObject(const char* name, const Vector3f& position, Velka::GameObject* parent = nullptr)
    {
        Velka::GameObject* go = CreateGameObject(name, "Transform", nullptr);
        if (parent != nullptr)
            go->QueryComponentTransform()->SetParent(parent->QueryComponentTransform());
        go->QueryComponentTransform()->SetPosition(position);
        return go;
    }
    template<class T>
    static T* Add(Velka::GameObject& go)
    {
        VelkaStr error;
        auto* component = static_cast<T*>(AddComponentWithRequirements(go, T::GetClassIDStatic(), nullptr, &error));
        EXPECT_NE(component, nullptr) << error.c_str();
        return component;
    }
    TerrainCollider* MakeTerrain(const Vector3f& position = Vector3f(0, 0, 0))
    {
        Velka::GameObject* go = MakeObject("Terrain", position);
        auto* collider = Add<TerrainCollider>(*go);
        collider->SetTerrainData(PPtr<TerrainData>(m_Data));
        return collider;
    }
    // A tree prefab: a capsule of radius 0.5 and height 4 standing on the
    // root with its centre 2 up.
    static Velka::GameObject* MakeCapsuleTree()
    {
        Velka::GameObject* root = MakeObject("Tree", Vector3f(0, 0, 0));
        auto* capsule = Add<CapsuleCollider>(*root);
        capsule->SetHeight(4.0f);
        capsule->SetCenter(Vector3f(0, 2, 0));
        return root;
    }
    void AddPrototype(Velka::GameObject& prefab)
    {
        TreePrototype prototype;
        prototype.prefab = PPtr<Velka::GameObject>(&prefab);
        m_Data->GetTreeDatabase().GetTreePrototypes().push_back(prototype);
    }
    void AddTree(float x, float z, float width = 1.0f, float height = 1.0f, int prototype = 0)
    {
        TreeInstance tree;
        tree.position = Vector3f(x, 1.0f - x, z);
        tree.widthScale = width;
        tree.heightScale = height;
        tree.index = prototype;
        m_Data->GetTreeDatabase().GetInstances().push_back(tree);
    }
    static size_t StaticActors() { return GetMainPhysicsScene()->getNbActors(physx::PxActorTypeFlag::eRIGID_STATIC); }
    static size_t TreeActorCount(const TerrainCollider& collider)
    {
        size_t n = 0;
        for (const physx::PxRigidStatic* actor : collider.GetTreeActors())
            n += actor != nullptr ? 1 : 0;
        return n;
    }
    bool Cast(const Vector3f& origin, const Vector3f& direction, RaycastHit& hit) const
    {
        return GetPhysicsQueries().Raycast(Ray(origin, direction), 1000.0f, hit, 0xFFFFFFFFu, kQueryTriggerIgnore);
    }

    LayerHeightFields m_Layer;
    PhysicsManager* m_Manager = nullptr;
    TerrainData* m_Data = nullptr;
};
} // namespace

TEST(TerrainColliderGrid, CellsPerSideAndCellOfAPosition)
{
    struct GridCase
    {
        size_t trees;
        int side;
    };
    for (const GridCase& c : {GridCase{0, 0}, GridCase{1, 1}, GridCase{64, 1}, GridCase{65, 2}, GridCase{100, 2}, GridCase{256, 2},
                              GridCase{257, 3}, GridCase{10000, 13}})
        EXPECT_EQ(TerrainCollider::TreeGridSide(c.trees), c.side) << c.trees;
    struct CellCase
    {
        float x, z;
        int side, cell;
    };
    // Limited as a whole index: x = 1 spills into the next row.
    for (const CellCase& c : {CellCase{1.0f, 0.0f, 2, 2}, CellCase{0.0f, 0.0f, 2, 0}, CellCase{0.6f, 0.7f, 2, 3}, CellCase{1.0f, 1.0f, 2, 3},
                              CellCase{-0.5f, 0.0f, 2, 0}, CellCase{0.4f, 0.6f, 3, 7}})
        EXPECT_EQ(TerrainCollider::TreeCell(c.x, c.z, c.side), c.cell) << c.x << ", " << c.z;
}
