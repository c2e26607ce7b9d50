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
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/TestSupport/MonoTestRuntime.h"
#include "Runtime/Mono/TestSupport/OwnProcessTest.h"
#include "Runtime/Physics/EngineMaterials.h"
#include "Runtime/Physics/IPhysics.h"
#include "Runtime/Physics/MeshCollider.h"
#include "Runtime/Physics/PhysicMaterial.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/PhysicsQueries.h"
#include "Runtime/Physics/PhysicsSDK.h"
#include "Runtime/Physics/PhysicsScene.h"
#include "Runtime/Physics/PrimitiveColliders.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Scene/GameObjectDestruction.h"
#include "Runtime/Scene/GameObjectUtility.h"
#include "Runtime/Scene/Managers/ManagerContext.h"
#include "Runtime/Scene/MessageIdentifier.h"
#include "Runtime/Scene/TestSupport/SceneStarter.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Serialize/Fixtures/TransferFixtures.h"
#include "Runtime/Serialize/Interfaces/ModuleInterfaces.h"
#include "Runtime/Serialize/Transfer/AllowNameConversion.h"
#include "Runtime/Terrain/ITerrainPhysics.h"
#include "Runtime/Terrain/Physics/Fixtures/TerrainColliderFixtures.h"
#include "Runtime/Terrain/Physics/TerrainCollider.h"
#include "Runtime/Terrain/Physics/TerrainPhysicsModule.h"
#include "Runtime/Terrain/Terrain.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Terrain/TerrainManager.h"
#include "TestSupport/LogCapture.h"

namespace
{
// Seconds per fixed step: the 100 steps of the rolling test make 2 s.
constexpr float kStep = 0.02f;

// Height fields come from the running physics layer.
class LayerHeightFields : public IPhysics
{
public:
    void* CreateHeightField(const void* description) override
    {
        // The description arrives untyped; the cast holds only while the heightmap passes a
        // PxHeightFieldDesc.
        return GetPhysicsSDK()->createHeightField(*static_cast<const physx::PxHeightFieldDesc*>(description));
    }
    // The remaining calls do nothing or answer null, zero or false. A test that needs one of them
    // for real has to fill it in here first.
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
// The expected height above the terrain's foot at a local x, the same for every z: x = 25 gives 20
// * (1 - 0.25) = 15. Tests add the terrain's own y where it is not zero.
float SlopeHeight(float x) { return kRise * (1.0f - x / kLength); }

// Gives each test a fresh scene, a running physics layer and one slope in m_Data, not yet used by
// any collider. Tests add prototypes and trees to m_Data first and call MakeTerrain afterwards,
// because the tree shapes are made from the trees present at that moment.
class TerrainColliderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ResetObjectModel();
        StartScene({&RegisterSceneClasses, &RegisterClass_PhysicsManager, &RegisterClass_Collider, &RegisterClass_BoxCollider,
                    &RegisterClass_SphereCollider, &RegisterClass_CapsuleCollider, &RegisterClass_MeshCollider, &RegisterClass_Mesh,
                    &RegisterClass_PhysicMaterial, &RegisterClass_Rigidbody, &RegisterClass_TerrainData, &RegisterClass_Terrain,
                    &RegisterTerrainPhysicsModuleClasses});
        // The SDK has to run before the main scene is made in it, and both before a collider
        // builds its first shape.
        ASSERT_TRUE(StartPhysicsSDK());
        RecreateMainPhysicsScene(false);
        // The tests step the simulation through this manager, and other code finds it through the
        // manager context.
        m_Manager = static_cast<PhysicsManager*>(Object::Produce(CLASS_ID(PhysicsManager), 0, kMemBaseObject, kObjectCreationLocked));
        SetManagerPtrInContext(ManagerContext::kPhysicsManager, m_Manager);
        // Installed before the first TerrainData exists, so a heightmap that asks for a height
        // field finds the layer in place.
        SetIPhysics(&m_Layer);
        m_Data = MakeSlope();
    }
    void TearDown() override
    {
        // The objects go first, while the scene and the SDK that hold their actors still exist.
        // The interface and the manager are unhooked only when no object is left to use them, and
        // the SDK stops after its scene is released.
        ResetScene();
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
        // Heights are normalised and stored in rows along z, x running fastest. Sample 8 holds 1 -
        // 8 / 32 = 0.75, which the size's y of 20 turns into 15 at x = 25. Dividing by kSide - 1
        // puts the last sample at exactly 0 on the far edge.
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
        // The parent is set before the position, so attaching cannot alter the position the caller
        // asked for.
        if (parent != nullptr)
            go->QueryComponentTransform()->SetParent(parent->QueryComponentTransform());
        go->QueryComponentTransform()->SetPosition(position);
        return go;
    }
    template<class T>
    static T* Add(Velka::GameObject& go)
    {
        VelkaStr error;
        // The class ID is T's own, which is what makes the downcast valid. A failed add is
        // reported with its error text and returns null, since a function with a result cannot use
        // ASSERT.
        auto* component = static_cast<T*>(AddComponentWithRequirements(go, T::GetClassIDStatic(), nullptr, &error));
        EXPECT_NE(component, nullptr) << error.c_str();
        return component;
    }
    TerrainCollider* MakeTerrain(const Vector3f& position = Vector3f(0, 0, 0))
    {
        Velka::GameObject* go = MakeObject("Terrain", position);
        auto* collider = Add<TerrainCollider>(*go);
        // The collider was added without data, so it has no shape until this call. Trees added to
        // the data later do not reach its shapes.
        collider->SetTerrainData(PPtr<TerrainData>(m_Data));
        return collider;
    }
    // A tree prefab: a capsule of radius 0.5 and height 4 standing on the
    // root with its centre 2 up.
    static Velka::GameObject* MakeCapsuleTree()
    {
        Velka::GameObject* root = MakeObject("Tree", Vector3f(0, 0, 0));
        // With no rigidbody on the prefab, its own capsule is a static actor in the scene as well.
        // Tests that use it have to allow for one more actor in their counts.
        auto* capsule = Add<CapsuleCollider>(*root);
        capsule->SetHeight(4.0f);
        capsule->SetCenter(Vector3f(0, 2, 0));
        return root;
    }
    void AddPrototype(Velka::GameObject& prefab)
    {
        TreePrototype prototype;
        prototype.prefab = PPtr<Velka::GameObject>(&prefab);
        // Trees name their prototype by its index in this list, so the first prefab added is 0,
        // the second 1.
        m_Data->GetTreeDatabase().GetTreePrototypes().push_back(prototype);
    }
    void AddTree(float x, float z, float width = 1.0f, float height = 1.0f, int prototype = 0)
    {
        TreeInstance tree;
        // Positions are normalised to the terrain's size. The y of 1 - x sets the foot on the
        // slope: x = 0.45 gives 0.55, which is 11 units up.
        tree.position = Vector3f(x, 1.0f - x, z);
        tree.widthScale = width;
        tree.heightScale = height;
        tree.index = prototype;
        m_Data->GetTreeDatabase().GetInstances().push_back(tree);
    }
    // Counts the whole scene: height fields, tree actors and the colliders of the prefabs
    // themselves.
    static size_t StaticActors() { return GetMainPhysicsScene()->getNbActors(physx::PxActorTypeFlag::eRIGID_STATIC); }
    static size_t TreeActorCount(const TerrainCollider& collider)
    {
        // The list has one entry per grid cell with null for cells without trees, so its size
        // counts cells and only this loop counts actors.
        size_t n = 0;
        for (const physx::PxRigidStatic* actor : collider.GetTreeActors())
            n += actor != nullptr ? 1 : 0;
        return n;
    }
    bool Cast(const Vector3f& origin, const Vector3f& direction, RaycastHit& hit) const
    {
        // The mask lets through every layer and triggers are ignored, so a miss means that no
        // solid shape lies within 1000 units.
        return GetPhysicsQueries().Raycast(Ray(origin, direction), 1000.0f, hit, 0xFFFFFFFFu, kQueryTriggerIgnore);
    }

    // Owned by the fixture and installed as a plain pointer, which is why TearDown has to
    // uninstall it before the fixture dies.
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
    // The counts sit on both sides of each step. 64 trees still fit one cell, while 65 give a root
    // just above 1 and so 2 a side; 10000 / 64 = 156.25 has the root 12.5, which becomes 13. No
    // trees give side 0, hence no cells.
    for (const GridCase& c : {GridCase{0, 0}, GridCase{1, 1}, GridCase{64, 1}, GridCase{65, 2}, GridCase{100, 2}, GridCase{256, 2},
                              GridCase{257, 3}, GridCase{10000, 13}})
        EXPECT_EQ(TerrainCollider::TreeGridSide(c.trees), c.side) << c.trees;
    // Cells are numbered row by row, with z choosing the row. At 3 a side, (0.4, 0.6) falls in
    // column 1 of row 1, so 1 + 1 * 3 = 4. At 2 a side, (1, 1) would give 2 + 2 * 2 = 6 and is
    // held to the last cell, 3; x = -0.5 would give -1 and is raised to 0.
    struct CellCase
    {
        float x, z;
        int side, cell;
    };
    // Limited as a whole index: x = 1 spills into the next row.
    for (const CellCase& c :
         {CellCase{1.0f, 0.0f, 2, 2}, CellCase{0.0f, 0.0f, 2, 0}, CellCase{0.6f, 0.7f, 2, 3}, CellCase{1.0f, 1.0f, 2, 3},
          CellCase{-0.5f, 0.0f, 2, 0}, CellCase{0.4f, 0.6f, 3, 4}, CellCase{0.7f, 0.9f, 3, 8}})
        EXPECT_EQ(TerrainCollider::TreeCell(c.x, c.z, c.side), c.cell) << c.x << ", " << c.z;
}

TEST_F(TerrainColliderTest, RaysMeetTheSlopeWhereItsHeightsAreAndNameTheCollider)
{
    // No component is zero, so a shape left at the origin or a hit point given in local space
    // would show.
    const Vector3f at(10, 5, -3);
    TerrainCollider* collider = MakeTerrain(at);
    ASSERT_NE(collider->GetShape(), nullptr);
    EXPECT_TRUE(collider->IsLinked());
    // No trees were added, so the height field's actor is the only static one.
    EXPECT_EQ(StaticActors(), 1u);
    EXPECT_FLOAT_EQ(collider->GetReciprocalTerrainSize().y, 1.0f / kRise);
    // Samples lie 100 / 32 = 3.125 apart: x = 1 falls between the first two, the others on samples
    // 8, 16 and 28. The slope is a plane, so interpolated heights follow the same formula.
    for (const float x : {1.0f, 25.0f, 50.0f, 87.5f})
    {
        RaycastHit hit;
        ASSERT_TRUE(Cast(at + Vector3f(x, 100, 40), Vector3f(0, -1, 0), hit)) << x;
        EXPECT_EQ(hit.collider, collider);
        EXPECT_NEAR(hit.point.y, at.y + SlopeHeight(x), 0.01f) << x;
        // The surface normal leans toward +x, down the slope.
        EXPECT_GT(hit.normal.x, 0.1f);
    }
    // Beyond the terrain's extent there is nothing.
    RaycastHit miss;
    // The ray passes 5 units outside the far edge, at a z that is well within the terrain.
    EXPECT_FALSE(Cast(at + Vector3f(kLength + 5, 100, 40), Vector3f(0, -1, 0), miss));
}

TEST_F(TerrainColliderTest, ABallRollsDownTheSlopeAndStaysOnItsSurface)
{
    MakeTerrain();
    // Has to match the radius of a newly added SphereCollider, because the ball's collider keeps
    // its defaults.
    constexpr float kRadius = 0.5f;
    const float startX = 30.0f;
    // The surface is 14 high here, so the centre starts at 14.55. On the tilted ground, contact
    // needs about 0.51 above the surface, not 0.5, which leaves a gap of some 0.04 to fall.
    Velka::GameObject* ball = MakeObject("Ball", Vector3f(startX, SlopeHeight(startX) + kRadius + 0.05f, 50));
    Add<SphereCollider>(*ball);
    Add<Rigidbody>(*ball);
    for (int i = 0; i < 100; ++i)
        ASSERT_TRUE(m_Manager->FixedStep(kStep));
    const Vector3f p = ball->QueryComponentTransform()->GetPosition();
    // Rolling without slipping: a = 5/7 g sin(slope); half of s = a t^2 / 2
    // over the 2 s leaves room for the first contact.
    const float sine = kRise / std::sqrt(kRise * kRise + kLength * kLength);
    // The last factor is the square of the 2 s. The result is about 2.75, so the ball has to
    // travel more than about 1.37 along x to pass.
    const float expected = 0.5f * (5.0f / 7.0f) * 9.81f * sine * 4.0f;
    EXPECT_GT(p.x - startX, 0.5f * expected);
    // The centre lies one radius above the slope, measured along its normal.
    const float cosine = kLength / std::sqrt(kRise * kRise + kLength * kLength);
    // The vertical distance is longer than the radius on a slope: 0.5 / 0.98 is about 0.51. A ball
    // that sank in or bounced off would miss this by more than the tolerance.
    EXPECT_NEAR(p.y, SlopeHeight(p.x) + kRadius / cosine, 0.05f);
    // The heights do not change along z, so nothing pushes the ball sideways.
    EXPECT_NEAR(p.z, 50.0f, 0.05f);
}

TEST_F(TerrainColliderTest, TreesBecomeGroupedShapesThatNameTheTerrain)
{
    Velka::GameObject* prefab = MakeCapsuleTree();
    // The terrain's own object is not given this layer, so finding 5 in a tree shape's filter data
    // shows that it came from the prefab.
    prefab->SetLayer(5);
    AddPrototype(*prefab);
    // 100 trees on a 10 x 10 grid: g = 2, one actor in each quarter.
    for (int i = 0; i < 100; ++i)
        AddTree(0.05f + 0.1f * float(i % 10), 0.05f + 0.1f * float(i / 10), 1.0f, 2.0f);
    const Vector3f at(0, 0, 0);
    TerrainCollider* collider = MakeTerrain(at);
    // The root of 100 / 64 is 1.25, which rounds up to 2 cells a side. Positions run from 0.05 to
    // 0.95 in steps of 0.1, so five on each axis lie below 0.5 and every cell gets 5 * 5 = 25
    // trees of one capsule each.
    ASSERT_EQ(collider->GetTreeActors().size(), 4u);
    EXPECT_EQ(TreeActorCount(*collider), 4u);
    // The prefab's own capsule is in the scene too.
    EXPECT_EQ(StaticActors(), 6u);
    for (const physx::PxRigidStatic* actor : collider->GetTreeActors())
        EXPECT_EQ(actor->getNbShapes(), 25u);
    physx::PxShape* shape = nullptr;
    collider->GetTreeActors()[0]->getShapes(&shape, 1);
    // A query finds its collider through the shape's user data, so equal pointers are what make a
    // hit on a tree name the terrain collider.
    EXPECT_EQ(shape->userData, collider->GetShape()->userData);
    // The low byte of word 0 holds the layer, here the prefab's. Word 1 has to equal the height
    // field's.
    EXPECT_EQ(shape->getQueryFilterData().word0 & 0xFFu, 5u);
    EXPECT_EQ(shape->getQueryFilterData().word1, collider->GetShape()->getQueryFilterData().word1);

    // A sideways ray toward the tree at (0.45, 0.45): the capsule's centre
    // is 2 × height scale up from the ground, its radius scaled by the width.
    const float tx = 0.45f * kLength, tz = 0.45f * kLength;
    const float ground = kRise * (1.0f - 0.45f);
    RaycastHit hit;
    // The ground is 11 high here and the height scale of 2 lifts the capsule's centre from 2 to 4,
    // so the ray runs at 15, straight at the centre. The width scale of 1 keeps the radius at 0.5,
    // so the hit lies at z = 44.5.
    ASSERT_TRUE(Cast(Vector3f(tx, ground + 4.0f, tz - 3.0f), Vector3f(0, 0, 1), hit));
    EXPECT_EQ(hit.collider, collider);
    EXPECT_NEAR(hit.point.z, tz - 0.5f, 1e-3f);
    EXPECT_NEAR(hit.point.x, tx, 1e-3f);
    // The height scale stretches the capsule: 2 × 4 tall above the ground.
    EXPECT_TRUE(Cast(Vector3f(tx, ground + 7.5f, tz - 3.0f), Vector3f(0, 0, 1), hit));
    // The capsule reaches from 0 to 8 above the ground. The trees behind it along z have the same
    // x and so the same ground height, which means a ray at 8.7 clears them too.
    EXPECT_FALSE(Cast(Vector3f(tx, ground + 8.7f, tz - 3.0f), Vector3f(0, 0, 1), hit));
}

TEST_F(TerrainColliderTest, OnlyEnabledActiveBoxSphereAndCapsuleCollidersOfAPrefabCount)
{
    Velka::GameObject* prefab = MakeObject("Tree", Vector3f(0, 0, 0));
    Add<BoxCollider>(*prefab);
    Add<MeshCollider>(*prefab);
    // Disabled but on an active object: the component's own flag is enough to leave a collider
    // out.
    Add<SphereCollider>(*prefab)->SetEnabled(false);
    Velka::GameObject* child = MakeObject("Branch", Vector3f(0, 3, 0), prefab);
    Add<SphereCollider>(*child);
    Velka::GameObject* hidden = MakeObject("Hidden", Vector3f(0, 5, 0), prefab);
    Add<CapsuleCollider>(*hidden);
    Add<MeshCollider>(*hidden);
    // Switching off the object leaves out both of its colliders, though each is still enabled. Its
    // mesh collider must not cause a second warning either.
    hidden->SetSelfActive(false);
    AddPrototype(*prefab);
    // A prototype without any collider adds nothing.
    AddPrototype(*MakeObject("Bush", Vector3f(0, 0, 0)));
    AddTree(0.5f, 0.5f);
    // This tree uses prototype 1, the bush without colliders, so it takes part in the tree count
    // but yields no shape.
    AddTree(0.2f, 0.2f, 1.0f, 1.0f, 1);

    // The capture has to start before the terrain is made, because the warning comes while the
    // prefab's colliders are collected.
    LogCapture log;
    TerrainCollider* collider = MakeTerrain();
    // Two trees need only a single cell, so the box and the sphere share one actor.
    ASSERT_EQ(collider->GetTreeActors().size(), 1u);
    ASSERT_NE(collider->GetTreeActors()[0], nullptr);
    // The root's box and the child's sphere; one warning, for the active
    // mesh collider.
    EXPECT_EQ(collider->GetTreeActors()[0]->getNbShapes(), 2u);
    // Only messages with this text are counted, so other log lines do not upset the result.
    int warnings = 0;
    for (const std::string& m : log.Messages())
        warnings += m.find("TerrainCollider: MeshCollider is not supported on terrain at the moment.") != std::string::npos ? 1 : 0;
    EXPECT_EQ(warnings, 1);
    // The child's sphere sits 3 up from the tree's foot.
    RaycastHit hit;
    // The ground at x = 50 is 10 high, so the ray runs at 13. The sphere round z = 50 with radius
    // 0.5 is met at 49.5, which shows that the child's offset from the root was kept.
    ASSERT_TRUE(Cast(Vector3f(50, kRise * 0.5f + 3.0f, 45), Vector3f(0, 0, 1), hit));
    EXPECT_NEAR(hit.point.z, 49.5f, 1e-3f);
}

TEST_F(TerrainColliderTest, NoTreeShapesWithoutTreesOrWithTheFlagOff)
{
    AddPrototype(*MakeCapsuleTree());
    // Taken before any terrain exists, so later counts can be read as this number plus the actors
    // the colliders add.
    const size_t prefabs = StaticActors();
    TerrainCollider* bare = MakeTerrain();
    // A prototype alone gives no shapes; only instances do.
    EXPECT_TRUE(bare->GetTreeActors().empty());
    AddTree(0.5f, 0.5f);
    Velka::GameObject* go = MakeObject("Off", Vector3f(0, 0, 0));
    auto* off = Add<TerrainCollider>(*go);
    // The setter only stores the flag, so it has to come before the data, whose arrival builds the
    // shapes.
    off->SetEnableTreeColliders(false);
    off->SetTerrainData(PPtr<TerrainData>(m_Data));
    ASSERT_NE(off->GetShape(), nullptr);
    EXPECT_TRUE(off->GetTreeActors().empty());
    // The two extra actors are the height fields of the two terrains. The tree added in between
    // did not reach the first one, whose shapes were already made.
    EXPECT_EQ(StaticActors(), prefabs + 2);
}

TEST_F(TerrainColliderTest, ShapesFollowThePositionOnly)
{
    AddPrototype(*MakeCapsuleTree());
    AddTree(0.5f, 0.5f);
    TerrainCollider* collider = MakeTerrain();
    Transform& t = *collider->GetGameObject().QueryComponentTransform();
    // Kept to tell a move from a rebuild: after the transform changes, the collider has to show
    // these same actors.
    physx::PxRigidActor* field = collider->GetShape()->getActor();
    physx::PxRigidStatic* trees = collider->GetTreeActors()[0];
    t.SetPosition(Vector3f(3, -2, 7));
    for (const physx::PxRigidActor* actor : {field, static_cast<physx::PxRigidActor*>(trees)})
    {
        EXPECT_EQ(actor->getGlobalPose().p, physx::PxVec3(3, -2, 7));
        // For a unit quaternion, w = 1 leaves no room for the other parts, so this alone proves
        // the identity rotation.
        EXPECT_EQ(actor->getGlobalPose().q.w, 1.0f);
    }
    // Neither change may reach the actors: a height field that was turned or scaled would no
    // longer match the terrain.
    t.SetRotation(EulerToQuaternion(Vector3f(0.3f, 1.0f, 0.2f)));
    t.SetLocalScale(Vector3f(2, 3, 4));
    EXPECT_EQ(collider->GetShape()->getActor(), field);
    EXPECT_EQ(collider->GetTreeActors()[0], trees);
    for (const physx::PxRigidActor* actor : {field, static_cast<physx::PxRigidActor*>(trees)})
    {
        EXPECT_EQ(actor->getGlobalPose().p, physx::PxVec3(3, -2, 7));
        EXPECT_EQ(actor->getGlobalPose().q.w, 1.0f);
    }
    RaycastHit hit;
    // Local x = 25 is 15 high, so with the terrain at y = -2 the hit has to lie at 13.
    ASSERT_TRUE(Cast(Vector3f(3 + 25, 100, 7 + 50), Vector3f(0, -1, 0), hit));
    EXPECT_NEAR(hit.point.y, -2 + SlopeHeight(25), 0.01f);
}

TEST_F(TerrainColliderTest, TheSameDataKeepsTheShapesAndOtherDataRebuildsThem)
{
    TerrainCollider* collider = MakeTerrain();
    physx::PxShape* first = collider->GetShape();
    collider->SetTerrainData(PPtr<TerrainData>(m_Data));
    EXPECT_EQ(collider->GetShape(), first);
    TerrainData* other = MakeSlope();
    // Twice as high as the first slope: at x = 50 the ray meets 20 instead of 10, which tells
    // whose heights the new shape holds.
    other->GetHeightmap().SetSize(Vector3f(kLength, 2 * kRise, kLength));
    collider->SetTerrainData(PPtr<TerrainData>(other));
    ASSERT_NE(collider->GetShape(), nullptr);
    RaycastHit hit;
    ASSERT_TRUE(Cast(Vector3f(50, 100, 50), Vector3f(0, -1, 0), hit));
    EXPECT_NEAR(hit.point.y, 2 * SlopeHeight(50), 0.01f);
    // The first data's height field has to be gone, not merely covered by the higher one.
    EXPECT_EQ(StaticActors(), 1u);
    // An empty reference counts as other data: the shape goes and no new one takes its place.
    collider->SetTerrainData(PPtr<TerrainData>());
    EXPECT_EQ(collider->GetShape(), nullptr);
    EXPECT_FALSE(collider->IsLinked());
    EXPECT_EQ(StaticActors(), 0u);
    DestroyObjectHighLevel(other);
}

// A height edit of the same size keeps the shape, its actor and the tree
// actors; rays meet the new heights inside the block and the old ones
// outside it.
TEST_F(TerrainColliderTest, HeightEditsUpdateTheShapeInPlace)
{
    // A block of samples, given by its first sample and its extent, that is set to one normalised
    // height.
    struct Case
    {
        const char* name;
        int x, z, width, height;
        float value;
    };
    const Case cases[] = {
        {"one sample", 16, 16, 1, 1, 0.9f},
        {"corner block", 0, 0, 8, 6, 1.0f},
        {"whole map", 0, 0, kSide, kSide, 0.25f},
    };
    Velka::GameObject* prefab = MakeCapsuleTree();
    // Each case makes a fresh slope and destroys it at its end, so no edit carries over. The
    // fixture's own slope is not needed; the prefab is shared by the cases.
    DestroyObjectHighLevel(m_Data);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        m_Data = MakeSlope();
        AddPrototype(*prefab);
        // Stands at (90, 90), out of the way of the rays cast below.
        AddTree(0.9f, 0.9f);
        TerrainCollider* collider = MakeTerrain();
        physx::PxShape* shape = collider->GetShape();
        ASSERT_NE(shape, nullptr);
        physx::PxRigidActor* actor = shape->getActor();
        // The filter data and the list of tree actors are copies, so they still hold the old state
        // when the shape is compared after the edit.
        const physx::PxFilterData filter = shape->getSimulationFilterData();
        const std::vector<physx::PxRigidStatic*> trees = collider->GetTreeActors();
        ASSERT_EQ(TreeActorCount(*collider), 1u);
        const size_t actors = StaticActors();
        // Marks a rebuild would not carry over, whatever addresses it reuses.
        shape->setContactOffset(0.125f);
        physx::PxShape* treeShape = nullptr;
        ASSERT_EQ(trees[0]->getShapes(&treeShape, 1), 1u);
        treeShape->setContactOffset(0.25f);

        const std::vector<float> block(size_t(c.width) * c.height, c.value);
        m_Data->GetHeightmap().SetHeights(c.x, c.z, c.width, c.height, block.data(), false);
        // An equal address alone could be a new shape in reused memory, so the contact offsets set
        // above are checked as well.
        EXPECT_EQ(collider->GetShape(), shape);
        EXPECT_EQ(shape->getActor(), actor);
        EXPECT_EQ(shape->getSimulationFilterData().word0, filter.word0);
        EXPECT_EQ(shape->getContactOffset(), 0.125f);
        EXPECT_EQ(collider->GetTreeActors(), trees);
        physx::PxShape* treeShapeAfter = nullptr;
        ASSERT_EQ(collider->GetTreeActors()[0]->getShapes(&treeShapeAfter, 1), 1u);
        EXPECT_EQ(treeShapeAfter->getContactOffset(), 0.25f);
        EXPECT_EQ(StaticActors(), actors);
        EXPECT_TRUE(collider->IsLinked());

        // The distance between samples, 100 / 32 = 3.125, turns sample indices into positions.
        const float cell = kLength / float(kSide - 1);
        // On a sample inside the block, and on one beside it.
        RaycastHit hit;
        // Two of the cases cast at the origin, where the prefab's own capsule stands with its top
        // at 4. The edited ground there is 20 or 5 high, so the ray coming down meets the terrain
        // first.
        const Vector3f inside(float(c.x) * cell, 100, float(c.z) * cell);
        ASSERT_TRUE(Cast(inside, Vector3f(0, -1, 0), hit));
        EXPECT_NEAR(hit.point.y, c.value * kRise, 0.01f);
        // An edit of the whole map leaves no old sample to look at.
        if (c.x + c.width < kSide)
        {
            // One sample further than the first one outside the block, so the cells next to the
            // ray hold old heights only. For the single sample at 16 this is sample 18, x = 56.25,
            // with a height of 8.75.
            const float x = float(c.x + c.width + 1) * cell;
            ASSERT_TRUE(Cast(Vector3f(x, 100, inside.z), Vector3f(0, -1, 0), hit));
            EXPECT_NEAR(hit.point.y, SlopeHeight(x), 0.01f);
        }
        // The collider goes before its data in every round, so the next slope starts with no users
        // and the actor count starts level.
        DestroyObjectHighLevel(&collider->GetGameObject());
        DestroyObjectHighLevel(m_Data);
    }
}

// A ball resting on the slope follows the ground when a script lowers the
// block under it between fixed steps.
TEST_F(TerrainColliderTest, ABallRestingOnAnEditedBlockFollowsTheNewSurface)
{
    // Half of the 20 units everywhere, so the ground is level at 10 and the ball has no reason to
    // roll.
    std::vector<float> flat(size_t(kSide) * kSide, 0.5f);
    m_Data->GetHeightmap().SetHeights(0, 0, kSide, kSide, flat.data(), false);
    MakeTerrain();
    constexpr float kRadius = 0.5f;
    const Vector3f start(50, 0.5f * kRise + kRadius + 0.02f, 50);
    Velka::GameObject* ball = MakeObject("Ball", start);
    Add<SphereCollider>(*ball);
    Add<Rigidbody>(*ball);
    // One second lets the ball drop the last 0.02 and come to rest. A body at rest may fall
    // asleep, so the edit below also has to set it moving again.
    for (int i = 0; i < 50; ++i)
        ASSERT_TRUE(m_Manager->FixedStep(kStep));
    EXPECT_NEAR(ball->QueryComponentTransform()->GetPosition().y, 0.5f * kRise + kRadius, 0.05f);

    // Samples 12 to 20 each way: the middle fifth of the map, now 4 lower.
    const std::vector<float> lower(size_t(9) * 9, 0.3f);
    // The block spans 37.5 to 62.5 on both axes, with the ball at its centre, far from the slopes
    // at the rim.
    m_Data->GetHeightmap().SetHeights(12, 12, 9, 9, lower.data(), false);
    // Falling 4 units takes about 0.9 s, so the 1.5 s of these steps leave time to land and
    // settle.
    for (int i = 0; i < 75; ++i)
        ASSERT_TRUE(m_Manager->FixedStep(kStep));
    const Vector3f p = ball->QueryComponentTransform()->GetPosition();
    EXPECT_NEAR(p.y, 0.3f * kRise + kRadius, 0.05f);
    // The lowered ground is level too, so the ball has to come straight down.
    EXPECT_NEAR(p.x, start.x, 0.05f);
    EXPECT_NEAR(p.z, start.z, 0.05f);
}

TEST_F(TerrainColliderTest, OnlyTheGoingAwayMessageDestroysTheShapes)
{
    AddPrototype(*MakeCapsuleTree());
    AddTree(0.5f, 0.5f);
    const size_t prefabs = StaticActors();
    TerrainCollider* collider = MakeTerrain();
    // The last value is 256 and 1 together. It must leave the shapes alone as well: the message
    // counts as going away only when it is exactly 256.
    for (const int flags : {1, 2, 8, 257})
    {
        MessageData data;
        data.SetInt(flags, kTerrainChanged.m_DataType);
        collider->GetGameObject().SendMessageAny(kTerrainChanged, data);
        EXPECT_NE(collider->GetShape(), nullptr) << flags;
        // The two extra actors are the height field and the single tree cell.
        EXPECT_EQ(StaticActors(), prefabs + 2) << flags;
    }
    MessageData going;
    going.SetInt(256, kTerrainChanged.m_DataType);
    collider->GetGameObject().SendMessageAny(kTerrainChanged, going);
    EXPECT_EQ(collider->GetShape(), nullptr);
    EXPECT_TRUE(collider->GetTreeActors().empty());
    EXPECT_FALSE(collider->IsLinked());
    // Back to the prefab's own capsule, so neither the field nor the tree actor is left in the
    // scene.
    EXPECT_EQ(StaticActors(), prefabs);
}

TEST_F(TerrainColliderTest, DestroyingTheDataOrTheColliderFirstLeavesNoActor)
{
    AddPrototype(*MakeCapsuleTree());
    AddTree(0.5f, 0.5f);
    size_t prefabs = StaticActors();
    // The data first: its heightmap takes the shapes over its field along.
    TerrainCollider* first = MakeTerrain();
    ASSERT_EQ(StaticActors(), prefabs + 2);
    // The collider still refers to this data and its shape uses the heightmap's field, so the
    // shape has to go before the field does.
    DestroyObjectHighLevel(m_Data);
    m_Data = nullptr;
    EXPECT_EQ(first->GetShape(), nullptr);
    EXPECT_TRUE(first->GetTreeActors().empty());
    EXPECT_EQ(StaticActors(), prefabs);
    // A later create finds no data.
    first->Create();
    EXPECT_EQ(first->GetShape(), nullptr);

    // The collider first: the data's list no longer holds it, so a height
    // edit afterwards touches nothing that is gone.
    m_Data = MakeSlope();
    AddPrototype(*MakeCapsuleTree());
    AddTree(0.5f, 0.5f);
    // Counted again because a second prefab now stands in the scene beside the first.
    prefabs = StaticActors();
    TerrainCollider* second = MakeTerrain();
    ASSERT_EQ(StaticActors(), prefabs + 2);
    DestroyObjectHighLevel(&second->GetGameObject());
    EXPECT_EQ(StaticActors(), prefabs);
    // With the link left in the list, this edit would reach through a pointer to the destroyed
    // collider.
    std::vector<float> flat(size_t(kSide) * kSide, 0.5f);
    m_Data->GetHeightmap().SetHeights(0, 0, kSide, kSide, flat.data(), false);
    EXPECT_EQ(StaticActors(), prefabs);
}

TEST_F(TerrainColliderTest, TriggersAreRefusedWithAWarning)
{
    TerrainCollider* collider = MakeTerrain();
    // Started after the terrain is made, so the one message expected below can only come from the
    // refused trigger.
    LogCapture log;
    collider->SetIsTrigger(true);
    EXPECT_FALSE(collider->GetIsTrigger());
    EXPECT_EQ(collider->GetShape()->getFlags() & physx::PxShapeFlag::eTRIGGER_SHAPE, 0u);
    ASSERT_EQ(log.Messages().size(), 1u);
    EXPECT_NE(log.Messages()[0].find("TerrainColliders can no longer act as triggers since Velka 5.0"), std::string::npos);

    // A stored trigger flag leaves the shape solid too.
    Velka::GameObject* go = MakeObject("Stored", Vector3f(0, 0, 0));
    auto* stored = Add<TerrainCollider>(*go);
    StoredTerrainCollider record;
    record.isTrigger = true;
    // Reading overwrites the component's reference to its game object, so the record has to name
    // the real one. Otherwise the collider would be cut off from its object and its transform.
    record.gameObject = go->GetInstanceID();
    SerializeByteArray bytes;
    WriteToBytes(record, bytes);
    ReadFromBytes(*stored, bytes);
    ASSERT_EQ(&stored->GetGameObject(), go);
    // The data is set only after the read, which would replace it with the record's reference.
    stored->SetTerrainData(PPtr<TerrainData>(m_Data));
    ASSERT_NE(stored->GetShape(), nullptr);
    EXPECT_FALSE(stored->GetIsTrigger());
    EXPECT_EQ(stored->GetShape()->getFlags() & physx::PxShapeFlag::eTRIGGER_SHAPE, 0u);
    // Not being a trigger is not enough: the shape must also take part in the simulation.
    EXPECT_NE(stored->GetShape()->getFlags() & physx::PxShapeFlag::eSIMULATION_SHAPE, 0u);
}

TEST_F(TerrainColliderTest, TheModuleInstallsTheInterfaceThatAddsACollider)
{
    // The fixture registers the module's classes but does not run its set-up, so the slot starts
    // out empty.
    ASSERT_EQ(GetITerrainPhysics(), nullptr);
    SetupTerrainPhysicsModule();
    ITerrainPhysics* physics = GetITerrainPhysics();
    ASSERT_NE(physics, nullptr);
    Velka::GameObject* go = MakeObject("Terrain", Vector3f(0, 0, 0));
    physics->CreateTerrainCollider(*go, m_Data);
    auto* collider = go->QueryComponent<TerrainCollider>();
    ASSERT_NE(collider, nullptr);
    EXPECT_EQ(collider->GetTerrainData(), m_Data);
    EXPECT_NE(collider->GetShape(), nullptr);
    Velka::GameObject* empty = MakeObject("Empty", Vector3f(0, 0, 0));
    physics->CreateTerrainCollider(*empty, nullptr);
    ASSERT_NE(empty->QueryComponent<TerrainCollider>(), nullptr);
    // Null data still adds the component; it only stays without a shape.
    EXPECT_EQ(empty->QueryComponent<TerrainCollider>()->GetShape(), nullptr);
    CleanupTerrainPhysicsModule();
    EXPECT_EQ(GetITerrainPhysics(), nullptr);
}

TEST_F(TerrainColliderTest, ATerrainTheManagerCreatesCollidesUntilItsDataGoes)
{
    // The manager's terrain gets its collider through the installed interface, so the set-up has
    // to come before the terrain is created.
    SetupTerrainPhysicsModule();
    TerrainManager manager;
    Velka::GameObject* go = manager.CreateTerrainGameObject(m_Data);
    ASSERT_NE(go, nullptr);
    auto* collider = go->QueryComponent<TerrainCollider>();
    ASSERT_NE(collider, nullptr);
    ASSERT_NE(collider->GetShape(), nullptr);
    RaycastHit hit;
    ASSERT_TRUE(Cast(Vector3f(75, 100, 10), Vector3f(0, -1, 0), hit));
    EXPECT_EQ(hit.collider, collider);
    EXPECT_NEAR(hit.point.y, SlopeHeight(75), 0.01f);
    // The data tells its users it is going: the collider lets its shape go.
    DestroyObjectHighLevel(m_Data);
    m_Data = nullptr;
    EXPECT_EQ(collider->GetShape(), nullptr);
    EXPECT_EQ(StaticActors(), 0u);
    // The same ray that hit before now meets nothing, so the scene has let the shape go too.
    EXPECT_FALSE(Cast(Vector3f(75, 100, 10), Vector3f(0, -1, 0), hit));
    CleanupTerrainPhysicsModule();
}

TEST_F(TerrainColliderTest, StoredFormsReadInBothByteOrdersAndTheOldTreeFlagName)
{
    AllowNameConversions renames;
    TerrainCollider::RegisterNameConversions(renames);
    // Eight forms: both byte orders, both names of the flag, with and without a type tree.
    for (const bool swap : {false, true})
        for (const bool oldName : {false, true})
            for (const bool withTree : {false, true})
            {
                StoredTerrainCollider stored;
                // Both flags are stored as false. The tree flag starts as true in a new collider,
                // so a field that was lost or not matched by name would show.
                stored.enabled = false;
                stored.enableTreeColliders = false;
                stored.oldTreeFlagName = oldName;
                stored.terrainData = m_Data->GetInstanceID();
                SerializedFixture fixture;
                MakeFixtureInForm(stored, fixture, swap, withTree);
                auto* collider =
                    static_cast<TerrainCollider*>(Object::Produce(CLASS_ID(TerrainCollider), 0, kMemBaseObject, kObjectCreationLocked));
                // Field names come with the type tree, so only the tolerant reader needs the table
                // of renames. The plain reader is told the byte order instead.
                if (withTree)
                    SafeReadFixture(*collider, fixture, &renames);
                else
                    ReadFromBytes(*collider, fixture.data, swap);
                const std::string form = FixtureFormName(oldName ? "old" : "new", swap, withTree);
                EXPECT_FALSE(collider->GetEnabled()) << form;
                EXPECT_FALSE(collider->GetEnableTreeColliders()) << form;
                EXPECT_EQ(collider->GetTerrainDataReference(), PPtr<TerrainData>(m_Data)) << form;
                // Written back, it gives the same bytes under the current name.
                StoredTerrainCollider current = stored;
                // Writing knows only the current name, so the expected bytes are built from a
                // record with the old name switched off.
                current.oldTreeFlagName = false;
                SerializeByteArray expected, written;
                WriteToBytes(current, expected, swap);
                WriteToBytes(*collider, written, swap);
                EXPECT_EQ(written, expected) << form;
                DestroyObjectHighLevel(collider);
            }
    // The class's initialisation registered the rename for every reader.
    StoredTerrainCollider old;
    old.enableTreeColliders = false;
    old.oldTreeFlagName = true;
    SerializedFixture fixture;
    MakeFixture(old, fixture);
    auto* collider = static_cast<TerrainCollider*>(Object::Produce(CLASS_ID(TerrainCollider), 0, kMemBaseObject, kObjectCreationLocked));
    SafeReadFixture(*collider, fixture);
    EXPECT_FALSE(collider->GetEnableTreeColliders());
    DestroyObjectHighLevel(collider);
}

namespace
{
// The scripting runtime loads once per process: these run in their own.
class TerrainColliderScriptTest : public TerrainColliderTest
{
protected:
    // Only the new process runs the test's body, so the scene and the SDK are not started in the
    // one that launches it.
    void SetUp() override
    {
        if (IsInNewTestProcess())
            TerrainColliderTest::SetUp();
    }
    void TearDown() override
    {
        // The same condition as in SetUp, so nothing is torn down that was not set up.
        if (IsInNewTestProcess())
            TerrainColliderTest::TearDown();
    }
};
} // namespace

TEST_F(TerrainColliderScriptTest, ScriptsReadAndSetTheTerrainData)
{
    // The text repeats the suite and test name and has to change with them.
    VELKA_IN_A_PROCESS_OF_ITS_OWN("TerrainColliderScriptTest.ScriptsReadAndSetTheTerrainData");
    // Registered before the runtime starts, so the two calls are known by the time a script uses
    // them.
    AddInternalCallRegistration([] { RegisterInternalCallTable(kTerrainColliderBindings); });
    ASSERT_TRUE(MonoTestRuntime::Start());
    TerrainCollider* collider = MakeTerrain();
    TerrainData* other = MakeSlope();
    other->GetHeightmap().SetSize(Vector3f(kLength, 2 * kRise, kLength));
    // The test runtime has no class table: the data's wrapper is made here,
    // and the getter answers it.
    ASSERT_NE(MonoTestRuntime::WrapInEngineClass(*m_Data, "TerrainData"), nullptr);
    // The probe receives the collider first and the other data second, and both calls below share
    // this array.
    void* arguments[] = {MonoTestRuntime::WrapInEngineClass(*collider, "TerrainCollider"),
                         MonoTestRuntime::WrapInEngineClass(*other, "TerrainData")};
    EXPECT_EQ(MonoTestRuntime::CallStaticString("TerrainColliderProbe", "ReadAndSet", arguments), "True True True True");
    // Back on the first data, with its shape.
    EXPECT_EQ(collider->GetTerrainData(), m_Data);
    // The slope of the first data is 10 high here and the other one 20, so the hit shows that the
    // shape was rebuilt along with the reference.
    RaycastHit hit;
    ASSERT_TRUE(Cast(Vector3f(50, 100, 50), Vector3f(0, -1, 0), hit));
    EXPECT_NEAR(hit.point.y, SlopeHeight(50), 0.01f);

    EXPECT_EQ(MonoTestRuntime::CallStaticString("TerrainColliderProbe", "UseDestroyed", arguments), "2 of 2");
    // The native side is checked besides the script's answer: no height field is left in the
    // scene.
    EXPECT_EQ(StaticActors(), 0u);
    DestroyObjectHighLevel(other);
    FinishNewTestProcess();
}
