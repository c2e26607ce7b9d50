// The physics manager's operations on its scenes: gravity waking the bodies
// only on a change, the bounce threshold, ignore pairs refiltering contacts
// already touching, and the cloth scene made on demand, released by the
// first cloth update that finds no cloth in it and gone with the main scene,
// and the engine's default material following the project's.
#include "Runtime/Physics/Tests/PhysicsWorldTestSupport.h"
#include "TestSupport/LogCapture.h"

namespace
{
const std::set<std::string> kPairCollisionMessages = {"OnCollisionEnter", "OnCollisionStay", "OnCollisionExit"};

class PhysicsManagerSceneTest : public PhysicsWorldTest
{
protected:
    std::vector<std::string> StepMessages()
    {
        g_PhysicsMessages.clear();
        EXPECT_TRUE(Step());
        return Journal();
    }
};

using JournalLines = std::vector<std::string>;
} // namespace

TEST_F(PhysicsManagerSceneTest, GravityWakesTheBodiesOnlyWhenItChanges)
{
    Velka::GameObject& go = MakeObject("Body", Vector3f(0, 5, 0));
    Add<BoxCollider>(go);
    Rigidbody& body = Add<Rigidbody>(go);
    ASSERT_TRUE(Step());
    body.Sleep();
    ASSERT_TRUE(body.IsSleeping());

    EXPECT_FALSE(m_Manager->SetGravity(m_Manager->GetGravity()));
    EXPECT_TRUE(body.IsSleeping());

    EXPECT_TRUE(m_Manager->SetGravity(Vector3f(0, -3, 0)));
    EXPECT_FALSE(body.IsSleeping());
    const physx::PxVec3 scene = GetMainPhysicsScene()->getGravity();
    EXPECT_EQ(Vector3f(scene.x, scene.y, scene.z), Vector3f(0, -3, 0));
}

TEST_F(PhysicsManagerSceneTest, BounceThresholdReachesTheScene)
{
    m_Manager->SetBounceThreshold(5.5f);
    EXPECT_EQ(m_Manager->GetBounceThreshold(), 5.5f);
    EXPECT_EQ(GetMainPhysicsScene()->getBounceThresholdVelocity(), 5.5f);
}

TEST_F(PhysicsManagerSceneTest, IgnoringAPairAlreadyTouchingEndsItsContactAndUnignoringFindsItAgain)
{
    Velka::GameObject& wall = MakeObject("Wall", Vector3f(0, 0, 0));
    BoxCollider& wallBox = AddBox(wall, Vector3f(2, 2, 2));
    Velka::GameObject& ball = MakeObject("Ball", Vector3f(1.2f, 0, 0));
    SphereCollider& sphere = Add<SphereCollider>(ball);
    AddFloatingBody(ball);
    AddScript(ball, kHandlesCollisionEnterExit, kPairCollisionMessages);

    EXPECT_EQ(StepMessages(), (JournalLines{"Ball OnCollisionEnter Wall"}));
    EXPECT_EQ(StepMessages(), JournalLines{});

    m_Manager->IgnoreCollision(sphere, wallBox, true);
    EXPECT_TRUE(sphere.IsIgnoring(wallBox));
    EXPECT_TRUE(wallBox.IsIgnoring(sphere));
    EXPECT_EQ(StepMessages(), (JournalLines{"Ball OnCollisionExit Wall"}));
    EXPECT_EQ(StepMessages(), JournalLines{});

    // Keep the ball touching: the ignored pair pushed nothing apart.
    ball.QueryComponentTransform()->SetPosition(Vector3f(1.2f, 0, 0));
    m_Manager->IgnoreCollision(sphere, wallBox, false);
    EXPECT_FALSE(sphere.IsIgnoring(wallBox));
    EXPECT_EQ(StepMessages(), (JournalLines{"Ball OnCollisionEnter Wall"}));
}

TEST_F(PhysicsManagerSceneTest, IgnoringNeedsBothShapes)
{
    Velka::GameObject& a = MakeObject("A", Vector3f(0, 0, 0));
    BoxCollider& first = Add<BoxCollider>(a);
    Velka::GameObject& b = MakeObject("B", Vector3f(5, 0, 0));
    BoxCollider& second = Add<BoxCollider>(b);
    second.SetEnabled(false);
    second.Cleanup();
    ASSERT_EQ(second.GetShape(), nullptr);

    LogCapture log;
    m_Manager->IgnoreCollision(first, second, true);
    EXPECT_EQ(log.Messages(LogType_Error),
              std::vector<std::string>{"Ignore collision failed. Both colliders need to be activated when calling IgnoreCollision"});
    EXPECT_FALSE(first.IsIgnoring(second));
    EXPECT_FALSE(second.IsIgnoring(first));
}

TEST_F(PhysicsManagerSceneTest, ClothSceneComesOnDemandAndGoesWithoutCloth)
{
    // No cloth scene: the cloth update does nothing.
    PhysicsManager::UpdateCloth();
    EXPECT_EQ(GetClothPhysicsScene(), nullptr);

    ASSERT_TRUE(m_Manager->SetGravity(Vector3f(0, -2, 1)));
    physx::PxScene* cloth = m_Manager->GetClothScene();
    ASSERT_NE(cloth, nullptr);
    EXPECT_NE(cloth, GetMainPhysicsScene());
    EXPECT_EQ(m_Manager->GetClothScene(), cloth);
    physx::PxVec3 gravity = cloth->getGravity();
    EXPECT_EQ(Vector3f(gravity.x, gravity.y, gravity.z), Vector3f(0, -2, 1));
    // A gravity change reaches the cloth scene too.
    ASSERT_TRUE(m_Manager->SetGravity(Vector3f(0, -4, 0)));
    gravity = cloth->getGravity();
    EXPECT_EQ(Vector3f(gravity.x, gravity.y, gravity.z), Vector3f(0, -4, 0));

    // No cloth actor in it: the next cloth update releases it.
    PhysicsManager::UpdateCloth();
    EXPECT_EQ(GetClothPhysicsScene(), nullptr);
    EXPECT_NE(m_Manager->GetClothScene(), nullptr);

    // A new main scene forgets the cloth scene of the old one.
    RecreateMainPhysicsScene(false);
    EXPECT_EQ(GetClothPhysicsScene(), nullptr);
    EXPECT_NE(m_Manager->GetClothScene(), nullptr);
}

TEST_F(PhysicsManagerSceneTest, TheEngineDefaultMaterialFollowsTheProjectsDefaultMaterial)
{
    // Without a default material: friction 0.6 and no bounce.
    const EngineMaterial& engine = GetDefaultEngineMaterial();
    EXPECT_EQ(engine.dynamicFriction, 0.6f);
    EXPECT_EQ(engine.staticFriction, 0.6f);
    EXPECT_EQ(engine.restitution, 0.0f);

    PhysicMaterial* material = PhysicMaterial::CreateFromCode("Ice");
    ASSERT_NE(material, nullptr);
    material->SetDynamicFriction(0.2f);
    material->SetStaticFriction(0.3f);
    material->SetBounciness(0.5f);
    m_Manager->SetDefaultMaterialReference(PPtr<PhysicMaterial>(material));
    m_Manager->AwakeFromLoad(kDefaultAwakeFromLoad);
    EXPECT_EQ(engine.dynamicFriction, 0.2f);
    EXPECT_EQ(engine.staticFriction, 0.3f);
    EXPECT_EQ(engine.restitution, 0.5f);

    // Gone again: back to the plain values.
    m_Manager->SetDefaultMaterialReference(PPtr<PhysicMaterial>());
    m_Manager->AwakeFromLoad(kDefaultAwakeFromLoad);
    EXPECT_EQ(engine.dynamicFriction, 0.6f);
    EXPECT_EQ(engine.restitution, 0.0f);
}
