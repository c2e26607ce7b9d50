// The 2D world manager: the world and its ground body, the depth buckets and
// the write-back order, the interpolation list's rebuild, the effectors'
// per-step update, the recreation of an empty world after a scene unload,
// the module's set-up and clean-up and the player-loop hooks.
#include <algorithm>
#include <string>
#include <vector>

#include "Runtime/Physics2D/Solver/Collision/Shapes/b2CircleShape.h"
#include "Runtime/Physics2D/Tests/Physics2DTestSupport.h"
#include "Runtime/Scene/GameObjectDestruction.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"
#include "Runtime/Serialize/Interfaces/ModuleInterfaces.h"
#include "Runtime/Serialize/Misc/GlobalCallbacks.h"

namespace
{
using Physics2DManagerTest = Physics2DWorldTest;

// Records the order in which the write-back moves transforms.
std::vector<std::string> g_Written;

// Walks a depth bucket from front to back, so the names come out in the order the write-back would
// visit the bodies. The links are ListNode<Rigidbody2D> objects held by the bodies, hence the cast
// and GetData.
std::vector<std::string> BucketNames(Physics2DManager& manager, int bucket)
{
    std::vector<std::string> names;
    ListHead& list = manager.GetDepthBucket(bucket);
    for (ListElement* e = list.begin(); e != list.end(); e = e->GetNext())
        names.push_back(static_cast<ListNode<Rigidbody2D>*>(e)->GetData()->GetGameObject().GetName());
    return names;
}

// The interpolation list links the pose records themselves rather than ListNode wrappers, so the
// cast differs from the one in BucketNames and the body is reached through the record's owner.
std::vector<std::string> InterpolationNames(Physics2DManager& manager)
{
    std::vector<std::string> names;
    ListHead& list = manager.GetInterpolationList();
    for (ListElement* e = list.begin(); e != list.end(); e = e->GetNext())
        names.push_back(static_cast<Rigidbody2DPoseRecord*>(e)->owner->GetGameObject().GetName());
    return names;
}

// Logs the step length of every StepFixedUpdate call, while the contacts flag lets a test decide
// what HasCurrentContacts answers.
struct CountingEffector final : Physics2DStepEffector
{
    virtual ~CountingEffector() = default;
    bool contacts = false;
    std::vector<float> steps;
    bool HasCurrentContacts() const override { return contacts; }
    void StepFixedUpdate(float dt) override { steps.push_back(dt); }
};
} // namespace

TEST_F(Physics2DManagerTest, TheWorldHasAStaticGroundBodyAndTheManagersDefaults)
{
    b2Body* ground = GetGroundBody();
    ASSERT_NE(ground, nullptr);
    EXPECT_EQ(ground->GetType(), b2_staticBody);
    EXPECT_EQ(ground->GetPosition().x, 0.0f);
    EXPECT_EQ(ground->GetUserData(), nullptr);
    // The ground body counts as a body, so an otherwise empty world holds one. The later tests
    // build on this: 2000 rigidbodies give a count of 2001.
    EXPECT_EQ(World().GetBodyCount(), 1);
    EXPECT_EQ(World().GetGravity().y, -9.81f);
    EXPECT_EQ(GetPhysics2DWorldContext()->manager, GetIPhysics2D());
    EXPECT_TRUE(Manager().GetTransformMessagesEnabled());
    // The concrete collider classes, whose transform messages the step switches off.
    const std::vector<ClassIDType>& classes = Manager().GetColliderClasses();
    EXPECT_NE(std::find(classes.begin(), classes.end(), ClassIDType(61)), classes.end());
    EXPECT_NE(std::find(classes.begin(), classes.end(), ClassIDType(58)), classes.end());
    EXPECT_EQ(Manager().GetIgnoredPairs().bucket_count(), 32u);
}

// Builds a chain of 71 nested objects, where the index in the chain equals the depth. The last
// bucket is 63, and everything deeper shares it.
TEST_F(Physics2DManagerTest, DepthBucketsAreCappedAndKeepInsertionOrder)
{
    Velka::GameObject* parent = nullptr;
    std::vector<Velka::GameObject*> chain;
    for (int depth = 0; depth <= 70; ++depth)
    {
        parent = &MakeObject(("level" + std::to_string(depth)).c_str(), Vector3f(0, 0, 0), parent);
        chain.push_back(parent);
    }
    // The bodies are added out of depth order on purpose. Levels 70, 63 and 65 all land in bucket
    // 63 and stay in that order, so nothing sorts by true depth inside the capped bucket, while
    // level 2 gets a bucket of its own.
    AddBody(*chain[70]);
    AddBody(*chain[63]);
    AddBody(*chain[65]);
    AddBody(*chain[2]);
    EXPECT_EQ(BucketNames(Manager(), 63), (std::vector<std::string>{"level70", "level63", "level65"}));
    EXPECT_EQ(BucketNames(Manager(), 2), std::vector<std::string>{"level2"});
}

TEST_F(Physics2DManagerTest, ReparentedBodiesAreWrittenBackInTheirNewDepthOrder)
{
    Velka::GameObject& root = MakeObject("root");
    Velka::GameObject& middle = MakeObject("middle", Vector3f(0, 0, 0), &root);
    Velka::GameObject& sibling = MakeObject("sibling", Vector3f(0, 0, 0), &root);
    Velka::GameObject& deep = MakeObject("deep", Vector3f(0, 0, 0), &middle);
    // All three bodies interpolate because the step collects only such bodies into the
    // interpolation list, which the test reads as a record of the write-back order.
    for (Velka::GameObject* go : {&middle, &sibling, &deep})
        AddBody(*go).SetInterpolation(kRigidbody2DInterpolate);
    Step();
    // Depth 1 comes before depth 2: middle and sibling keep their insertion order, and deep
    // follows as the child of middle.
    EXPECT_EQ(InterpolationNames(Manager()), (std::vector<std::string>{"middle", "sibling", "deep"}));
    EXPECT_FALSE(Manager().GetDepthListsChanged());

    // Without a parent, deep has depth 0. Its bucket changes at once, as the check before the next
    // step shows, but the interpolation list keeps its old order until a step sees the changed
    // flag and rebuilds it.
    deep.QueryComponentTransform()->SetParent(nullptr);
    EXPECT_TRUE(Manager().GetDepthListsChanged());
    EXPECT_EQ(BucketNames(Manager(), 0), std::vector<std::string>{"deep"});
    Step();
    EXPECT_EQ(InterpolationNames(Manager()), (std::vector<std::string>{"deep", "middle", "sibling"}));
}

TEST_F(Physics2DManagerTest, EffectorsWithoutContactsGetNoFixedUpdate)
{
    CountingEffector quiet, busy;
    busy.contacts = true;
    Manager().AddEffector(quiet);
    Manager().AddEffector(busy);
    Manager().AddEffector(quiet); // moves it to the newest end
    Step(0.02f);
    Step(0.01f);
    EXPECT_TRUE(quiet.steps.empty());
    // The step lengths are compared exactly, since the manager must hand on the value given to
    // Step without altering it.
    EXPECT_EQ(busy.steps, (std::vector<float>{0.02f, 0.01f}));
    // Both effectors live on the stack of this test, so each must leave the manager before the
    // function returns. The step in between shows that a removed effector hears nothing more, even
    // though its contacts flag is still set.
    Manager().RemoveEffector(busy);
    Step();
    EXPECT_EQ(busy.steps.size(), 2u);
    Manager().RemoveEffector(quiet);
}

TEST_F(Physics2DManagerTest, SleepingBodiesAreNotWrittenBack)
{
    Rigidbody2D& awake = AddBody(MakeObject("awake", Vector3f(0, 5, 0)));
    Rigidbody2D& asleep = AddBody(MakeObject("asleep", Vector3f(3, 5, 0)));
    asleep.SetSleeping(true);
    // Moved behind the manager's back, it stays where the test put it.
    asleep.GetBody()->SetTransform(b2Vec2(9, 9), 0.0f);
    Step();
    // The awake body falls under gravity, which proves that this step did write poses back.
    // Without it, the check on the sleeping body would also pass if nothing were written at all. A
    // write-back that ignored sleep would move the other transform to (9, 9).
    EXPECT_LT(TransformOf(awake).GetPosition().y, 5.0f);
    EXPECT_EQ(TransformOf(asleep).GetPosition(), Vector3f(3, 5, 0));
}

// Three unloads in turn: with a rigidbody present, with only a fixture on the ground body, and
// with neither. The first two must keep the world, because recreating it would destroy what it
// still holds.
TEST_F(Physics2DManagerTest, AWorldHoldingOnlyABareGroundBodyIsRecreatedAfterASceneUnload)
{
    m_Settings->SetGravity(Vector2f(1.0f, -2.0f));
    b2World* before = GetPhysics2DWorld();
    Rigidbody2D& body = AddBody(MakeObject("body"));
    GlobalCallbacks::Get().didUnloadScene.Invoke();
    EXPECT_EQ(GetPhysics2DWorld(), before);

    // Deactivating takes the rigidbody's solver body out of the world, so from here the ground's
    // fixture alone decides whether the world is kept.
    body.Deactivate(kNormalDeactivate);
    b2CircleShape circle;
    circle.m_radius = 1.0f;
    b2FixtureDef def;
    def.shape = &circle;
    // CreateFixture clones the shape, so the circle on the stack need not outlive the call.
    b2Fixture* fixture = GetGroundBody()->CreateFixture(&def);
    GlobalCallbacks::Get().didUnloadScene.Invoke();
    EXPECT_EQ(GetPhysics2DWorld(), before);

    GetGroundBody()->DestroyFixture(fixture);
    GlobalCallbacks::Get().didUnloadScene.Invoke();
    // The pointer is not compared with the old one here, since a new world may be allocated at the
    // address just freed.
    ASSERT_NE(GetPhysics2DWorld(), nullptr);
    EXPECT_EQ(World().GetBodyCount(), 1);
    // Gravity was set to (1, -2) at the start, so a new world that took the defaults instead of
    // the settings would show (0, -9.81).
    EXPECT_EQ(World().GetGravity().x, 1.0f);
    EXPECT_EQ(World().GetGravity().y, -2.0f);
    EXPECT_EQ(GetGroundBody()->GetType(), b2_staticBody);
}

TEST_F(Physics2DManagerTest, HooksCallTheContextsManagerAndCleanupLeavesNoneBehind)
{
    Rigidbody2D& body = AddBody(MakeObject("body", Vector3f(0, 5, 0)));
    // The hooks take no step length, unlike Step, so a reset time manager is put in the context
    // before they run.
    TimeManager* time = static_cast<TimeManager*>(Object::Produce(CLASS_ID(TimeManager), 0, kMemBaseObject, kObjectCreationLocked));
    time->Reset();
    SetManagerPtrInContext(ManagerContext::kTimeManager, time);
    Physics2DFixedUpdateHook();
    Physics2DPostStepHook();
    const float fallen = TransformOf(body).GetPosition().y;
    EXPECT_LT(fallen, 5.0f);

    // The rigidbody gives up its solver body while the module still exists; the clean-up then has
    // only the world and the manager to take down.
    body.Deactivate(kNormalDeactivate);
    CleanupPhysics2DModule();
    EXPECT_EQ(GetIPhysics2D(), nullptr);
    EXPECT_EQ(GetPhysics2DManager(), nullptr);
    // The loop's entries now do nothing.
    Physics2DFixedUpdateHook();
    Physics2DPostStepHook();
    SetManagerPtrInContext(ManagerContext::kTimeManager, nullptr);
}

// Looks the classes up by literal numbers instead of CLASS_ID, so a class registered under a
// different number fails here.
TEST_F(Physics2DManagerTest, ModuleRegistersItsCallbacksAndClasses)
{
    EXPECT_NE(Object::ClassIDToRTTI(19), nullptr);
    EXPECT_NE(Object::ClassIDToRTTI(50), nullptr);
    EXPECT_NE(Object::ClassIDToRTTI(62), nullptr);
    EXPECT_STREQ(Object::ClassIDToRTTI(19)->className, "Physics2DSettings");
    EXPECT_EQ(Object::ClassIDToRTTI(62)->base->classID, 130);
    EXPECT_TRUE(Object::ClassIDToRTTI(50)->isSealed);
}

// Five rounds of 2000 bodies. Each round ends in an empty world that the unload recreates, so a
// list link or a body left over from one round would show in its closing checks.
TEST_F(Physics2DManagerTest, TenThousandRigidbodiesComeAndGoAcrossWorldRecreations)
{
    for (int round = 0; round < 5; ++round)
    {
        std::vector<Velka::GameObject*> objects;
        for (int i = 0; i < 2000; ++i)
        {
            // Lays the bodies out one unit apart, 50 to a row: number 1999 stands at (49, 39).
            objects.push_back(&MakeObject("body", Vector3f(float(i % 50), float(i / 50), 0)));
            AddBody(*objects.back());
        }
        ASSERT_EQ(World().GetBodyCount(), 2001);
        Step();
        for (Velka::GameObject* go : objects)
            DestroyObjectHighLevel(go);
        // Destroying the objects must remove their solver bodies at once, not at the next step, or
        // the unload below would find the world occupied and keep it.
        EXPECT_EQ(World().GetBodyCount(), 1);
        GlobalCallbacks::Get().didUnloadScene.Invoke();
        EXPECT_EQ(World().GetBodyCount(), 1);
        for (int bucket = 0; bucket < kPhysics2DDepthBuckets; ++bucket)
            ASSERT_TRUE(Manager().GetDepthBucket(bucket).empty());
        EXPECT_TRUE(Manager().GetInterpolationList().empty());
    }
}

TEST_F(Physics2DManagerTest, RigidbodiesLetGoOfTheirBodiesWhenTheWorldGoesFirst)
{
    Rigidbody2D& body = AddBody(MakeObject("body"));
    body.SetInterpolation(kRigidbody2DInterpolate);
    // Only a step fills the interpolation list. Without it the list would be empty from the start,
    // and the check after the world is gone would prove nothing.
    Step();
    Physics2DManager& manager = Manager();
    ASSERT_FALSE(manager.GetInterpolationList().empty());
    DestroyPhysics2DWorld();
    EXPECT_EQ(body.GetBody(), nullptr);
    EXPECT_FALSE(body.GetDepthListNode().IsInList());
    EXPECT_TRUE(manager.GetInterpolationList().empty());
    // The rigidbody has no solver body by now, so deactivating it must cope with a null one.
    // Create then builds a fresh body in the new world.
    body.Deactivate(kNormalDeactivate);
    CreatePhysics2DWorld();
    ASSERT_NE(GetPhysics2DWorld(), nullptr);
    body.Create();
    EXPECT_NE(body.GetBody(), nullptr);
}
