// The physics manager's fixed step on the engine job queue: the layer's
// tasks run as jobs while the main thread helps until the step's completion
// task has run; with workers and without any, a dropped box follows the
// semi-implicit Euler values and gravity changes reach the scene.
#include "External/PhysX/PxPhysics.h"
#include "External/PhysX/PxScene.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Physics/PhysicsSDK.h"
#include "Runtime/Physics/PhysicsScene.h"
#include "Runtime/Physics/Tests/PhysicsTestSupport.h"

namespace
{
class PhysicsFixedStepThreadsTest : public PhysicsTest, public ::testing::WithParamInterface<int>
{
protected:
    void SetUp() override
    {
        PhysicsTest::SetUp();
        CreateJobQueue(GetParam());
        ASSERT_TRUE(StartPhysicsSDK());
        RecreateMainPhysicsScene(false);
        ASSERT_NE(GetMainPhysicsScene(), nullptr);
        m_Manager = static_cast<PhysicsManager*>(Object::Produce(CLASS_ID(PhysicsManager), 0, kMemBaseObject, kObjectCreationLocked));
        SetManagerPtrInContext(ManagerContext::kPhysicsManager, m_Manager);
    }
    void TearDown() override
    {
        if (m_Box != nullptr)
            m_Box->release();
        ReleaseMainPhysicsScene();
        if (m_Material != nullptr)
            m_Material->release();
        PhysicsTest::TearDown();
        StopPhysicsSDK();
        DestroyJobQueue();
    }
    physx::PxRigidDynamic* DropBox(float height)
    {
        physx::PxPhysics& physics = *GetPhysicsSDK();
        m_Material = physics.createMaterial(0.6f, 0.6f, 0.0f);
        m_Box = physics.createRigidDynamic(physx::PxTransform(physx::PxVec3(0.0f, height, 0.0f)));
        m_Box->createShape(physx::PxBoxGeometry(physx::PxVec3(0.5f, 0.5f, 0.5f)), *m_Material);
        GetMainPhysicsScene()->addActor(*m_Box);
        return m_Box;
    }

    PhysicsManager* m_Manager = nullptr;
    physx::PxRigidDynamic* m_Box = nullptr;
    physx::PxMaterial* m_Material = nullptr;
};
} // namespace

TEST_P(PhysicsFixedStepThreadsTest, StepsFollowSemiImplicitEulerWithTheMainThreadHelping)
{
    physx::PxRigidDynamic* box = DropBox(10.0f);
    double y = 10.0, v = 0.0;
    for (int step = 0; step < 60; ++step)
    {
        ASSERT_TRUE(m_Manager->FixedStep(0.02f));
        v += -9.81 * 0.02;
        y += v * 0.02;
        ASSERT_NEAR(box->getGlobalPose().p.y, y, 1e-4) << "step " << step;
    }
    EXPECT_NEAR(m_Manager->GetSimulatedTime(), 60 * double(0.02f), 1e-9);

    // A changed gravity reaches the scene; the unchanged one is no change.
    EXPECT_TRUE(m_Manager->SetGravity(Vector3f(0.0f, 0.0f, 0.0f)));
    EXPECT_EQ(GetMainPhysicsScene()->getGravity().y, 0.0f);
    const float before = box->getGlobalPose().p.y;
    const float speed = box->getLinearVelocity().y;
    ASSERT_TRUE(m_Manager->FixedStep(0.02f));
    EXPECT_NEAR(box->getGlobalPose().p.y, before + speed * 0.02f, 1e-4);
}

TEST_P(PhysicsFixedStepThreadsTest, RefusedStepsLeaveTheTimeAlone)
{
    DropBox(1.0f);
    EXPECT_FALSE(m_Manager->FixedStep(0.0f));
    EXPECT_FALSE(m_Manager->FixedStep(std::numeric_limits<float>::quiet_NaN()));
    EXPECT_EQ(m_Manager->GetSimulatedTime(), 0.0);
    EXPECT_TRUE(m_Manager->FixedStep(0.02f));
}

INSTANTIATE_TEST_SUITE_P(Workers, PhysicsFixedStepThreadsTest, ::testing::Values(0, 4));
