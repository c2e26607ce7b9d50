// Colliders in the physics scene: static actors made when the component
// wakes on an active game object, their pose and geometry following the
// Transform and the setters, frames that are not finite never reaching the
// layer, the contact offset, bounds and a ray against the one collider.
#include <cmath>
#include <limits>

#include "External/PhysX/PxPhysics.h"
#include "External/PhysX/PxScene.h"
#include "Runtime/Physics/ContactsAndTriggers.h"
#include "Runtime/Physics/PhysicsSDK.h"
#include "Runtime/Physics/PhysicsScene.h"
#include "Runtime/Physics/Tests/PhysicsTestSupport.h"
#include "Runtime/Scene/GameObjectUtility.h"
#include "Runtime/Scene/TestSupport/SceneStarter.h"
#include "Runtime/Scene/Transform.h"
#include "TestSupport/LogCapture.h"

namespace
{
// Runs colliders against a real physics scene. SetUp brings up the object model, the classes, the
// SDK and the main scene in that order, because Make wakes a collider at once and the test then
// expects its shape in that scene.
class ColliderShapeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ResetObjectModel();
        StartScene({&RegisterSceneClasses, &RegisterClass_Collider, &RegisterClass_BoxCollider, &RegisterClass_SphereCollider,
                    &RegisterClass_CapsuleCollider, &RegisterClass_PhysicMaterial});
        // A fatal failure here ends SetUp and googletest skips the test body, so no test goes on
        // to dereference a missing main scene; TearDown still runs.
        ASSERT_TRUE(StartPhysicsSDK());
        RecreateMainPhysicsScene(false);
        ASSERT_NE(GetMainPhysicsScene(), nullptr);
    }
    void TearDown() override
    {
        // Takes things down in the reverse of SetUp: the colliders hold shapes in the physics
        // scene, so the objects go before the scene, and the scene before the SDK.
        ResetScene();
        ReleaseMainPhysicsScene();
        StopPhysicsSDK();
        ReleaseAllEngineMaterials();
    }
    // Places the Transform before the collider is added, so the component wakes at its final
    // position. A failed add is reported by EXPECT only, since a function that returns a value
    // can't use ASSERT; the caller then gets null.
    template<class T>
    static T* Make(const char* name, const Vector3f& position)
    {
        Velka::GameObject* go = CreateGameObject(name, "Transform", nullptr);
        go->QueryComponentTransform()->SetLocalPosition(position);
        VelkaStr error;
        auto* collider = static_cast<T*>(AddComponentWithRequirements(*go, T::GetClassIDStatic(), nullptr, &error));
        EXPECT_NE(collider, nullptr) << error;
        return collider;
    }
    static physx::PxU32 StaticActors() { return GetMainPhysicsScene()->getNbActors(physx::PxActorTypeFlag::eRIGID_STATIC); }
    // Reads the pose from the engine's actor, not from the Transform, so it shows what really
    // reached the layer. The collider must have a shape, so don't call it after Deactivate.
    static Vector3f ActorPosition(const Collider& c)
    {
        const physx::PxVec3 p = c.GetShape()->getActor()->getGlobalPose().p;
        return Vector3f(p.x, p.y, p.z);
    }
};
} // namespace

TEST_F(ColliderShapeTest, AwokenCollidersJoinTheSceneOnTheirOwnStaticActors)
{
    BoxCollider* box = Make<BoxCollider>("Box", Vector3f(0, 0, 5));
    SphereCollider* sphere = Make<SphereCollider>("Sphere", Vector3f(3, 0, 0));
    ASSERT_NE(box->GetShape(), nullptr);
    ASSERT_NE(sphere->GetShape(), nullptr);
    EXPECT_NE(box->GetShape()->getActor(), sphere->GetShape()->getActor());
    EXPECT_EQ(StaticActors(), 2u);
    EXPECT_EQ(ActorPosition(*box), Vector3f(0, 0, 5));
    // Word 0 the layer, word 1 the collider, word 2 a static actor.
    const physx::PxFilterData words = box->GetShape()->getSimulationFilterData();
    EXPECT_EQ(words.word0, 0u);
    // Word 1 has to lead back to its own collider through ColliderFromFilterWord, so it can't be
    // zero and has to differ between two colliders.
    EXPECT_NE(words.word1, 0u);
    EXPECT_EQ(ColliderFromFilterWord(words.word1), box);
    EXPECT_NE(sphere->GetShape()->getSimulationFilterData().word1, words.word1);
    EXPECT_EQ(words.word2, 1u);
    // Deactivating takes the static actor out along with the shape: the count falls from 2 to 1
    // and the sphere's actor stays.
    box->Deactivate(kNormalDeactivate);
    EXPECT_EQ(box->GetShape(), nullptr);
    EXPECT_EQ(StaticActors(), 1u);
}

TEST_F(ColliderShapeTest, RaysAndBoundsUseTheShapesWorldFrame)
{
    BoxCollider* box = Make<BoxCollider>("Box", Vector3f(0, 0, 5));
    box->SetSize(Vector3f(2, 2, 2));
    ColliderRaycastHit hit;
    ASSERT_TRUE(box->Raycast(Vector3f(0, 0, 0), Vector3f(0, 0, 1), std::numeric_limits<float>::infinity(), hit));
    // The box has side 2 and its centre at z = 5, so its near face is at 5 - 1 = 4 and the normal
    // there points back at the ray. The 3.5 limit below stops short of that face.
    EXPECT_NEAR(hit.distance, 4.0f, 1e-5f);
    EXPECT_NEAR(hit.point.z, 4.0f, 1e-5f);
    EXPECT_NEAR(hit.normal.z, -1.0f, 1e-5f);
    EXPECT_FALSE(box->Raycast(Vector3f(0, 0, 0), Vector3f(0, 0, 1), 3.5f, hit));
    EXPECT_FALSE(box->Raycast(Vector3f(0, 0, 0), Vector3f(0, 1, 0), 100.0f, hit));
    // From inside: no hit.
    EXPECT_FALSE(box->Raycast(Vector3f(0, 0, 5), Vector3f(0, 0, 1), 100.0f, hit));
    const AABB bounds = box->GetBounds();
    EXPECT_NEAR(bounds.GetCenter().z, 5.0f, 1e-5f);
    EXPECT_NEAR(bounds.GetExtent().x, 1.0f, 1e-4f);

    // The centre moves the actor; a sphere's scaled radius is its geometry.
    box->SetCenter(Vector3f(0, 1, 0));
    // The game object stays at (0, 0, 5); the centre (0, 1, 0) is added to the actor's pose,
    // giving (0, 1, 5).
    EXPECT_EQ(ActorPosition(*box), Vector3f(0, 1, 5));
    SphereCollider* sphere = Make<SphereCollider>("Sphere", Vector3f(0, 0, -10));
    sphere->GetGameObject().QueryComponentTransform()->SetLocalScale(Vector3f(1, 3, 1));
    ASSERT_TRUE(sphere->Raycast(Vector3f(0, 0, 0), Vector3f(0, 0, -1), 100.0f, hit));
    // The largest scale axis counts: radius 0.5 times 3 is 1.5, so the ray meets the sphere at 10
    // - 1.5 = 8.5. The scale was set after the collider woke, so the geometry has to follow the
    // Transform.
    EXPECT_NEAR(hit.distance, 10.0f - 1.5f, 1e-4f);
}

TEST_F(ColliderShapeTest, NonFiniteTransformsNeverReachTheLayer)
{
    BoxCollider* box = Make<BoxCollider>("Crate", Vector3f(0, 0, 5));
    ASSERT_NE(box->GetShape(), nullptr);
    Transform& transform = *box->GetGameObject().QueryComponentTransform();
    LogCapture log;
    transform.SetLocalPosition(Vector3f(std::numeric_limits<float>::quiet_NaN(), 0, 0));
    const auto errors = log.Messages(LogType_Error);
    ASSERT_FALSE(errors.empty());
    EXPECT_EQ(errors[0], "Infinity or NaN floating point numbers appear when calculating the transform matrix for a Collider. "
                         "Scene hierarchy path \"Crate\"");
    // The shape stays where it was.
    EXPECT_EQ(ActorPosition(*box), Vector3f(0, 0, 5));
    log.Clear();
    // A refused frame must not leave the collider stuck: the next finite position is applied as
    // usual and logs no error.
    transform.SetLocalPosition(Vector3f(1, 2, 3));
    EXPECT_TRUE(log.Messages(LogType_Error).empty());
    EXPECT_EQ(ActorPosition(*box), Vector3f(1, 2, 3));
}

TEST_F(ColliderShapeTest, ContactOffsetNeedsAShapeAndAPositiveValue)
{
    BoxCollider* box = Make<BoxCollider>("Box", Vector3f(0, 0, 0));
    LogCapture log;
    // NaN is in the list because every ordered comparison with it is false, so a plain "value <=
    // 0" test would let it through. Each of the three values logs its own error.
    for (float bad : {0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN()})
        box->SetContactOffset(bad);
    EXPECT_EQ(log.Messages(LogType_Error), std::vector<std::string>(3, "Contact offset must be greater than zero"));
    box->SetContactOffset(0.05f);
    EXPECT_EQ(box->GetContactOffset(), 0.05f);
    EXPECT_EQ(box->GetShape()->getContactOffset(), 0.05f);
    box->Deactivate(kNormalDeactivate);
    // With no shape the setter changes nothing, not even the stored value: 0.05 remains although
    // 0.5 is a valid offset.
    box->SetContactOffset(0.5f);
    EXPECT_EQ(box->GetContactOffset(), 0.05f);
}
