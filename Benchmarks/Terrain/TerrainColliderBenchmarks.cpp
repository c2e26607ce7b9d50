// The terrain collider's Create for a 1025 heightmap with 10,000 trees of
// one capsule each (the shapes and actors of the height field and the tree
// cells; the height field itself is made once, as in a game), beside Bullet
// called directly building the same height-field shape and one static
// object per tree in a collision world of its own. The Bullet reference
// runs after the engine's world is gone, on Bullet's own allocator.
#include <benchmark/benchmark.h>

#include <BulletCollision/CollisionShapes/btHeightfieldTerrainShape.h>
#include <btBulletCollisionCommon.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "External/PhysX/PxPhysics.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Physics/EngineMaterials.h"
#include "Runtime/Physics/IPhysics.h"
#include "Runtime/Physics/MeshCollider.h"
#include "Runtime/Physics/PhysicMaterial.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/PhysicsSDK.h"
#include "Runtime/Physics/PhysicsScene.h"
#include "Runtime/Physics/PrimitiveColliders.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Scene/GameObjectDestruction.h"
#include "Runtime/Scene/GameObjectUtility.h"
#include "Runtime/Scene/Managers/ManagerContext.h"
#include "Runtime/Scene/TestSupport/SceneStarter.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Serialize/Interfaces/ModuleInterfaces.h"
#include "Runtime/Terrain/Physics/TerrainCollider.h"
#include "Runtime/Terrain/Physics/TerrainPhysicsModule.h"
#include "Runtime/Terrain/Terrain.h"
#include "Runtime/Terrain/TerrainData.h"

namespace
{
// Samples per side, not cells: 1025 samples span 1024 cells, which is why the Bullet side divides
// by kSide - 1.
constexpr int kSide = 1025;
// Exactly fills the 100 by 100 grid of TreePosition; a larger count would put trees past z = 1,
// outside the terrain.
constexpr int kTrees = 10000;
constexpr float kLength = 1000.0f;
constexpr float kRise = 100.0f;
// Read only by the Bullet reference. The engine's capsule sets just height and centre and keeps
// its component's default radius, so the shapes match only while that default equals this value.
constexpr float kRadius = 0.5f;
constexpr float kCapsuleHeight = 4.0f;

// Stays between 0.25 and 0.75, so heights lie between 25 and 75 units once scaled by kRise, and
// the Bullet samples fit in a short.
float Height01(int x, int z) { return 0.5f + 0.25f * std::sin(float(x) * 0.01f) * std::cos(float(z) * 0.013f); }

// Tree i on a 100 × 100 grid over the terrain's unit square.
Vector3f TreePosition(int i) { return Vector3f((float(i % 100) + 0.5f) / 100.0f, 0.0f, (float(i / 100) + 0.5f) / 100.0f); }

// Height fields come from the running physics layer.
class LayerHeightFields : public IPhysics
{
public:
    // The description arrives untyped, so the cast holds only for a physx::PxHeightFieldDesc. The
    // SDK must already run, which is why ColliderWorld starts it before installing this layer.
    void* CreateHeightField(const void* description) override
    {
        return GetPhysicsSDK()->createHeightField(*static_cast<const physx::PxHeightFieldDesc*>(description));
    }
    // The remaining overrides only satisfy the interface: they do nothing or return zero, null or
    // false.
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

// The scene, the layer's main scene, the terrain data with its trees and
// one collider over it; taken down with the benchmark.
struct ColliderWorld
{
    // Held by value because SetIPhysics is given its address; the destructor clears that pointer
    // before this member dies.
    LayerHeightFields layer;
    PhysicsManager* manager = nullptr;
    TerrainData* data = nullptr;
    Velka::GameObject* terrain = nullptr;
    TerrainCollider* collider = nullptr;

    ColliderWorld()
    {
        ResetObjectModel();
        StartScene({&RegisterSceneClasses, &RegisterClass_PhysicsManager, &RegisterClass_Collider, &RegisterClass_BoxCollider,
                    &RegisterClass_SphereCollider, &RegisterClass_CapsuleCollider, &RegisterClass_MeshCollider, &RegisterClass_Mesh,
                    &RegisterClass_PhysicMaterial, &RegisterClass_Rigidbody, &RegisterClass_TerrainData, &RegisterClass_Terrain,
                    &RegisterTerrainPhysicsModuleClasses});
        // The SDK has to be up before the main physics scene and the collider are made. A failure
        // aborts, since the constructor has no benchmark state to report through.
        if (!StartPhysicsSDK())
        {
            fprintf(stderr, "the physics layer did not start\n");
            abort();
        }
        RecreateMainPhysicsScene(false);
        manager = static_cast<PhysicsManager*>(Object::Produce(CLASS_ID(PhysicsManager), 0, kMemBaseObject, kObjectCreationLocked));
        SetManagerPtrInContext(ManagerContext::kPhysicsManager, manager);
        SetIPhysics(&layer);

        data = static_cast<TerrainData*>(Object::Produce(CLASS_ID(TerrainData), 0, kMemBaseObject, kObjectCreationLocked));
        data->Reset();
        Heightmap& map = data->GetHeightmap();
        map.SetResolution(kSide);
        map.SetSize(Vector3f(kLength, kRise, kLength));
        std::vector<float> heights(size_t(kSide) * kSide);
        // Row by row along z: the sample at x = 3, z = 2 lands at 2 * 1025 + 3 = 2053.
        for (int z = 0; z < kSide; ++z)
            for (int x = 0; x < kSide; ++x)
                heights[size_t(z) * kSide + x] = Height01(x, z);
        map.SetHeights(0, 0, kSide, kSide, heights.data(), false);

        Velka::GameObject* prefab = CreateGameObject("Tree", "Transform", nullptr);
        VelkaStr error;
        auto* capsule = static_cast<CapsuleCollider*>(AddComponentWithRequirements(*prefab, CLASS_ID(CapsuleCollider), nullptr, &error));
        capsule->SetHeight(kCapsuleHeight);
        // With the centre at 2, an upright capsule of height 4 reaches from 0 to 4 above the
        // tree's origin, as in the Bullet reference.
        capsule->SetCenter(Vector3f(0, kCapsuleHeight / 2, 0));
        TreePrototype prototype;
        prototype.prefab = PPtr<Velka::GameObject>(prefab);
        data->GetTreeDatabase().GetTreePrototypes().push_back(prototype);
        for (int i = 0; i < kTrees; ++i)
        {
            TreeInstance tree;
            // Tree 250 is column 50 of row 2, so it gets (0.505, 0, 0.025), which is x = 505 and z
            // = 25 in terrain units.
            tree.position = TreePosition(i);
            data->GetTreeDatabase().GetInstances().push_back(tree);
        }
        // Runs once, after the heights are set and the instances have been pushed straight into
        // the list.
        data->GetTreeDatabase().RecalculateTreePositions();

        terrain = CreateGameObject("Terrain", "Transform", nullptr);
        collider = static_cast<TerrainCollider*>(AddComponentWithRequirements(*terrain, CLASS_ID(TerrainCollider), nullptr, &error));
        if (collider == nullptr)
        {
            fprintf(stderr, "no terrain collider: %s\n", error.c_str());
            abort();
        }
        collider->SetTerrainData(PPtr<TerrainData>(data));
        // Guards the measurement: a collider without trees would still run and report a
        // misleadingly short time.
        if (collider->GetTreeActors().empty())
        {
            fprintf(stderr, "the collider made no tree actors\n");
            abort();
        }
    }
    // Scene objects go first, while the SDK and main scene they were built in still exist. The
    // global pointers are cleared next, then the physics scene is released before the SDK stops.
    ~ColliderWorld()
    {
        ResetScene();
        SetIPhysics(nullptr);
        SetManagerPtrInContext(ManagerContext::kPhysicsManager, nullptr);
        ReleaseMainPhysicsScene();
        StopPhysicsSDK();
        ReleaseAllEngineMaterials();
    }
    // A copy would tear down the same global state a second time.
    ColliderWorld(const ColliderWorld&) = delete;
    ColliderWorld& operator=(const ColliderWorld&) = delete;
};

void BM_TerrainColliderCreate1025With10000Trees(benchmark::State& state)
{
    // Built outside the loop, so making the terrain, trees and first collider is not timed.
    auto world = std::make_unique<ColliderWorld>();
    for (auto _ : state)
    {
        // Drops what the constructor or the previous pass built, so Create starts from an empty
        // collider. The measured time therefore covers teardown as well as creation.
        world->collider->Cleanup();
        world->collider->Create();
    }
    state.counters["treeActors"] = double(world->collider->GetTreeActors().size());
    // One item is a whole rebuild, not one tree.
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TerrainColliderCreate1025With10000Trees)->Unit(benchmark::kMillisecond);

// The same heights, scales and trees built with Bullet's own classes.
void BM_TerrainColliderCreate1025With10000Trees_BulletReference(benchmark::State& state)
{
    // Bullet's height-field shape keeps a pointer to these samples instead of copying them, so the
    // vector must outlive the shapes made in the loop.
    std::vector<short> heights(size_t(kSide) * kSide);
    for (int z = 0; z < kSide; ++z)
        for (int x = 0; x < kSide; ++x)
            heights[size_t(z) * kSide + x] = short(std::lround(Height01(x, z) * 32766.0f));
    // Turns stored samples back into units: 0.5 is stored as 16383 and comes back as 50.
    const float heightScale = kRise / 32766.0f;
    const float spacing = kLength / float(kSide - 1);
    // The world keeps pointers to these three objects, so they are declared before it and
    // destroyed after it.
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher(&configuration);
    btDbvtBroadphase broadphase;
    btCollisionWorld world(&dispatcher, &broadphase, &configuration);
    for (auto _ : state)
    {
        auto field = std::make_unique<btHeightfieldTerrainShape>(kSide, kSide, heights.data(), heightScale, 0.0f, kRise, 1, false);
        // Bullet places samples one unit apart, so x and z are stretched to 1000 / 1024 =
        // 0.9765625. Height stays at 1 because heightScale has already been applied.
        field->setLocalScaling(btVector3(spacing, 1.0f, spacing));
        btCollisionObject ground;
        ground.setCollisionShape(field.get());
        // Bullet centres the shape on the middle of its extents, here height 50 between 0 and 100.
        // Moving it by (500, 50, 500) puts its corner at the origin.
        ground.setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(kLength / 2, kRise / 2, kLength / 2)));
        world.addCollisionObject(&ground);
        // Declared before the objects that point to them, so the shapes are destroyed last.
        std::vector<std::unique_ptr<btCapsuleShape>> shapes;
        std::vector<std::unique_ptr<btCollisionObject>> trees;
        shapes.reserve(kTrees);
        trees.reserve(kTrees);
        for (int i = 0; i < kTrees; ++i)
        {
            const Vector3f p = TreePosition(i);
            const float x = p.x * kLength, z = p.z * kLength;
            // Takes the sample at or below the tree without interpolating: tree 0 has p.x = 0.005,
            // and 0.005 * 1024 = 5.12 becomes sample 5.
            const float y = Height01(int(p.x * (kSide - 1)), int(p.z * (kSide - 1))) * kRise;
            // Bullet's capsule height excludes the round caps: 4 - 2 * 0.5 = 3.
            shapes.push_back(std::make_unique<btCapsuleShape>(kRadius, kCapsuleHeight - 2 * kRadius));
            trees.push_back(std::make_unique<btCollisionObject>());
            trees.back()->setCollisionShape(shapes.back().get());
            trees.back()->setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(x, y + kCapsuleHeight / 2, z)));
            world.addCollisionObject(trees.back().get());
        }
        // The world holds raw pointers, so objects must leave it before the pass ends and destroys
        // them. This removal is timed, like Cleanup on the engine's side.
        for (auto& tree : trees)
            world.removeCollisionObject(tree.get());
        world.removeCollisionObject(&ground);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TerrainColliderCreate1025With10000Trees_BulletReference)->Unit(benchmark::kMillisecond);
} // namespace
