// Mesh colliders: stored forms, the refusal of concave triggers from either
// side, the skew rule that decides between the shared and a private cooked
// mesh, and the private mesh with the Transform's scale baked in.
#include "External/PhysX/PxPhysics.h"
#include "Runtime/Physics/PhysicsSDK.h"
#include "Runtime/Physics/Tests/PhysicsTestSupport.h"
#include "Runtime/Scene/GameObjectUtility.h"
#include "Runtime/Scene/TestSupport/SceneStarter.h"
#include "Runtime/Scene/Transform.h"
#include "TestSupport/LogCapture.h"

namespace
{
// Two fixtures split the work: one loads collider files built in memory, the other runs a small
// scene with the physics SDK and makes its colliders through Make. The skew rule is checked alone
// on a hand-edited matrix, then end to end by asking a rotated child for its physics mesh.
// GetPhysicsMesh returns the cooked mesh and writes the scale still to be applied to it, so both
// results are checked together.
class StoredMeshColliderTest : public PhysicsTest
{
};

class MeshColliderSceneTest : public ::testing::Test
{
protected:
    // A fatal failure here makes GoogleTest skip the test body, but TearDown still runs.
    void SetUp() override
    {
        ResetObjectModel();
        StartScene({&RegisterSceneClasses, &RegisterClass_Collider, &RegisterClass_MeshCollider, &RegisterClass_Mesh});
        ASSERT_TRUE(StartPhysicsSDK());
    }
    void TearDown() override
    {
        // Reverse of SetUp: the scene's colliders go while the physics SDK is still running.
        ResetScene();
        StopPhysicsSDK();
    }
    static MeshCollider* Make(const char* name)
    {
        Velka::GameObject* go = CreateGameObject(name, "MeshCollider", nullptr);
        return go->QueryComponent<MeshCollider>();
    }
};

const std::string kConcaveTrigger = "Triggers on concave MeshColliders are not supported";
} // namespace

TEST_F(StoredMeshColliderTest, LoadsInEveryFileForm)
{
    for (const PhysicsFileForm& form : kPhysicsFileForms)
        for (bool convex : {false, true})
        {
            StoredCollider stored;
            stored.classID = 64;
            stored.convex = convex;
            // Trigger is paired with convex because a concave trigger is a refused combination;
            // the file holds either both flags or neither.
            stored.isTrigger = convex;
            stored.enabled = false;
            MeshCollider* collider = LoadDescription<MeshCollider>(MakeColliderFile(stored, form.bigEndian, form.typeTrees));
            ASSERT_NE(collider, nullptr);
            EXPECT_EQ(collider->GetConvex(), convex);
            EXPECT_EQ(collider->GetIsTrigger(), convex);
            EXPECT_FALSE(collider->GetEnabled());
            EXPECT_TRUE(collider->GetSharedMeshReference().IsNull());
        }
}

TEST_F(MeshColliderSceneTest, ConcaveTriggersAreRefusedFromEitherSide)
{
    MeshCollider* collider = Make("Concave");
    LogCapture log;
    collider->SetIsTrigger(true);
    // First refusal: the collider is still concave, so the flag stays false and one error is
    // logged.
    EXPECT_FALSE(collider->GetIsTrigger());
    collider->SetConvex(true);
    collider->SetIsTrigger(true);
    EXPECT_TRUE(collider->GetIsTrigger());
    // Second refusal, from the other side: clearing convex on a live trigger would leave a concave
    // trigger, so convex stays set.
    collider->SetConvex(false);
    EXPECT_TRUE(collider->GetConvex());
    // The trigger flag has to be cleared first; only then can the collider become concave again.
    collider->SetIsTrigger(false);
    collider->SetConvex(false);
    EXPECT_FALSE(collider->GetConvex());
    // Exactly two errors, so the accepted calls logged nothing.
    EXPECT_EQ(log.Messages(LogType_Error), std::vector<std::string>(2, kConcaveTrigger));
}

TEST(MeshColliderSkewTest, OnlyNonUniformScaleWithShearOrMirroringIsSkewed)
{
    Matrix4x4f m = Matrix4x4f::CreateIdentity();
    // Scale of 2 along x alone is non-uniform but has no shear, so the shared mesh can still
    // serve.
    m.Get(0, 0) = 2.0f;
    EXPECT_FALSE(IsSkewedScaleDelta(m, kNonUniformScaleTransform));
    m.Get(0, 1) = 0.01f;
    EXPECT_FALSE(IsSkewedScaleDelta(m, kNonUniformScaleTransform));
    // The shear tolerance lies between the two values tried: 0.01 is still ignored, 0.02 counts.
    m.Get(0, 1) = 0.02f;
    EXPECT_TRUE(IsSkewedScaleDelta(m, kNonUniformScaleTransform));
    // Without the non-uniform bit nothing counts.
    EXPECT_FALSE(IsSkewedScaleDelta(m, 0));
    m.Get(0, 1) = 0.0f;
    // With the shear gone, a negative diagonal entry is enough by itself.
    m.Get(2, 2) = -1.0f;
    EXPECT_TRUE(IsSkewedScaleDelta(m, kNonUniformScaleTransform));
    m.Get(2, 2) = 1.0f;
    m.Get(3, 0) = 5.0f; // outside the upper 3 x 3
    EXPECT_FALSE(IsSkewedScaleDelta(m, kNonUniformScaleTransform));
}

TEST_F(MeshColliderSceneTest, RotatedUnderNonUniformScaleCooksAPrivateMeshWithTheScaleBakedIn)
{
    Velka::GameObject* parent = CreateGameObject("Parent", "Transform", nullptr);
    Transform& parentTransform = *parent->QueryComponentTransform();
    parentTransform.SetLocalScale(Vector3f(1, 4, 1));
    MeshCollider* collider = Make("Child");
    Transform& child = *collider->GetGameObject().QueryComponentTransform();
    // The order of transforms matters: the child turns first and the parent stretches the result,
    // which no scale along the child's own axes can express.
    child.SetParentInternal(&parentTransform);
    collider->GetGameObject().TransformParentHasChanged();
    // 45 degrees about z: the parent's y stretch shears the child.
    child.SetLocalRotation(Quaternionf(0, 0, std::sin(0.3926991f), std::cos(0.3926991f)));
    Mesh* mesh = MakeCollisionMesh(CollisionMeshShape::kCubeTriangles);
    collider->SetSharedMesh(PPtr<Mesh>(mesh));
    // Convex makes the cooked result a PxConvexMesh, which the cast below relies on.
    collider->SetConvex(true);
    Vector3f scale;
    auto* hull = static_cast<physx::PxConvexMesh*>(collider->GetPhysicsMesh(scale));
    ASSERT_NE(hull, nullptr);
    EXPECT_FALSE(collider->UsesSharedPhysicsMesh());
    // Nothing is left to apply, since a second scaling would stretch the points twice. For
    // example, the child's point (0.5, 0.5) turns to (0, 0.707), stretches to (0, 2.83) and,
    // turned back into the child's axes, is (2, 2).
    EXPECT_EQ(scale, Vector3f(1, 1, 1));
    // The hull is taller than the unit cube: the stretch is in the points.
    EXPECT_GT(hull->getLocalBounds().maximum.y, 1.0f);

    // Baking needs the mesh's own points, so an unreadable mesh yields null and one error, and the
    // earlier hull is not handed out in its place.
    mesh->SetIsReadable(false);
    LogCapture log;
    EXPECT_EQ(collider->GetPhysicsMesh(scale), nullptr);
    EXPECT_EQ(log.Messages(LogType_Error).size(), 1u);
}

TEST_F(MeshColliderSceneTest, NoUsableMeshGivesNoPhysicsMesh)
{
    MeshCollider* collider = Make("Empty");
    Vector3f scale;
    EXPECT_EQ(collider->GetPhysicsMesh(scale), nullptr);
    Mesh* mesh = MakeCollisionMesh(CollisionMeshShape::kCubeTriangles);
    // A mesh that is assigned but emptied is treated like no mesh at all.
    mesh->Clear(false);
    collider->SetSharedMesh(PPtr<Mesh>(mesh));
    EXPECT_EQ(collider->GetPhysicsMesh(scale), nullptr);
}
