// Contact and trigger messages at the end of the fixed step: the trigger
// enter, stay and exit sequence, stays promoted one step late, pairs that
// leave without an exit, ignored layers and bodies with collisions off,
// both sides of a collision, the delivery order of one dispatch, joint
// breaks, and destruction from inside the handlers.
#include <algorithm>
#include <cmath>

#include "External/PhysX/PxJoints.h"
#include "Runtime/Physics/PhysicsSDK.h"

#include "Runtime/Physics/Tests/PhysicsWorldTestSupport.h"
#include "Runtime/Scene/GameObjectDestruction.h"
#include "TestSupport/LogCapture.h"

namespace
{
const std::set<std::string> kTriggerMessages = {"OnTriggerEnter", "OnTriggerStay", "OnTriggerExit"};
const std::set<std::string> kCollisionMessages = {"OnCollisionEnter", "OnCollisionStay", "OnCollisionExit"};

class ContactsAndTriggersTest : public PhysicsWorldTest
{
protected:
    // A static trigger cube of side 2 at the origin and a floating sphere
    // body far from it.
    void MakeTriggerScene(uint32_t sphereMessages)
    {
        Velka::GameObject& zone = MakeObject("Zone", Vector3f(0, 0, 0));
        // Side 2 puts the faces at 1 from the origin, so the ball at x = 10 starts well outside.
        m_Zone = &AddBox(zone, Vector3f(2, 2, 2), true);
        Velka::GameObject& ball = MakeObject("Ball", Vector3f(10, 0, 0));
        m_Ball = &Add<SphereCollider>(ball);
        m_Body = &AddFloatingBody(ball);
        // Only the ball's mask varies between tests and the zone's stays 0. A stay bit on the ball
        // alone is enough for both sides to hear stays, and enters and exits arrive with both
        // masks at 0.
        m_BallScript = &AddScript(ball, sphereMessages, kTriggerMessages);
        AddScript(zone, 0, kTriggerMessages);
    }
    void MoveBall(const Vector3f& to)
    {
        m_Body->SetPosition(to);
        // Without this the ball could drift on from its new place and change the pair in a later
        // step.
        m_Body->SetVelocity(Vector3f(0, 0, 0));
    }
    // Steps once and answers the messages of that step.
    std::vector<std::string> StepMessages()
    {
        g_PhysicsMessages.clear();
        // Not a fatal assert, because those can't be used in a function that returns a value.
        EXPECT_TRUE(Step());
        return Journal();
    }

    // Filled by MakeTriggerScene and null in tests that don't call it. They point into scene
    // objects, so they dangle once those objects are destroyed.
    BoxCollider* m_Zone = nullptr;
    SphereCollider* m_Ball = nullptr;
    Rigidbody* m_Body = nullptr;
    PhysicsScriptStandIn* m_BallScript = nullptr;
};

using Lines = std::vector<std::string>;

// Looks for a part of the text, in messages of whatever type, so the rest of the wording may
// change.
bool Logged(const LogCapture& log, const std::string& part)
{
    const std::vector<std::string> messages = log.Messages();
    return std::any_of(messages.begin(), messages.end(), [&](const std::string& m) { return m.find(part) != std::string::npos; });
}
} // namespace

TEST_F(ContactsAndTriggersTest, TriggerPairEntersStaysEachStepAfterwardsAndExitsOnce)
{
    MakeTriggerScene(kHandlesTriggerStayBit);
    EXPECT_EQ(StepMessages(), Lines{});
    MoveBall(Vector3f(0, 0, 0));
    // The trigger collider hears first, then the other side's body.
    EXPECT_EQ(StepMessages(), (Lines{"Zone OnTriggerEnter Ball", "Ball OnTriggerEnter Zone"}));
    // The step that sent the enter sent no stay. Stays start with the next step and then repeat.
    EXPECT_EQ(StepMessages(), (Lines{"Zone OnTriggerStay Ball", "Ball OnTriggerStay Zone"}));
    EXPECT_EQ(StepMessages(), (Lines{"Zone OnTriggerStay Ball", "Ball OnTriggerStay Zone"}));
    MoveBall(Vector3f(10, 0, 0));
    // The step that finds the pair gone sends the exit alone, without a last stay.
    EXPECT_EQ(StepMessages(), (Lines{"Zone OnTriggerExit Ball", "Ball OnTriggerExit Zone"}));
    EXPECT_EQ(StepMessages(), Lines{});
    // The sum covers both lists, so the pair can't linger in the one it wasn't expected in.
    EXPECT_EQ(GetPhysicsContactsAndTriggers().GetStayPairCount() + GetPhysicsContactsAndTriggers().GetOtherPairCount(), 0u);
}

TEST_F(ContactsAndTriggersTest, StaysBeginOneStepAfterAStayHandlerAppears)
{
    MakeTriggerScene(0);
    MoveBall(Vector3f(0, 0, 0));
    EXPECT_EQ(StepMessages(), (Lines{"Zone OnTriggerEnter Ball", "Ball OnTriggerEnter Zone"}));
    EXPECT_EQ(StepMessages(), Lines{});
    // With no stay handler on either side the pair is still remembered, since its exit must be
    // reported later, but it waits in the other list.
    EXPECT_EQ(GetPhysicsContactsAndTriggers().GetOtherPairCount(), 1u);
    // Changing the mask alone isn't enough: the dirty call tells the object to look again. The
    // pair changes lists right there, as the count is read before another step runs.
    m_BallScript->wantedMessages = kHandlesTriggerStayBit;
    m_Ball->GetGameObject().SetSupportedMessagesDirty();
    EXPECT_EQ(GetPhysicsContactsAndTriggers().GetStayPairCount(), 1u);
    // A pair just moved to the stay list sits out one dispatch, so the first stay comes in the
    // second step.
    EXPECT_EQ(StepMessages(), Lines{});
    EXPECT_EQ(StepMessages(), (Lines{"Zone OnTriggerStay Ball", "Ball OnTriggerStay Zone"}));
}

TEST_F(ContactsAndTriggersTest, DisablingAColliderInsideATriggerSendsNoExit)
{
    // The two passes put the pair in the other list and then in the stay list, as removal has to
    // work from both.
    for (bool stays : {false, true})
    {
        SCOPED_TRACE(stays);
        MakeTriggerScene(stays ? kHandlesTriggerStayBit : 0);
        MoveBall(Vector3f(0, 0, 0));
        ASSERT_EQ(StepMessages().size(), 2u);
        // Done between steps while the pair is still touching, so the dispatcher has to forget the
        // pair without a message.
        m_Ball->SetEnabled(false);
        m_Ball->Cleanup();
        // Two silent steps are wanted, so that an exit sent one step late would show too.
        EXPECT_EQ(StepMessages(), Lines{});
        EXPECT_EQ(StepMessages(), Lines{});
        EXPECT_EQ(GetPhysicsContactsAndTriggers().GetStayPairCount() + GetPhysicsContactsAndTriggers().GetOtherPairCount(), 0u);
        // The world lives on through the loop. The next pass builds another Zone and Ball, and
        // leftovers would add pairs of their own.
        DestroyObjectHighLevel(&m_Ball->GetGameObject());
        DestroyObjectHighLevel(&m_Zone->GetGameObject());
    }
}

TEST_F(ContactsAndTriggersTest, IgnoredLayersAndBodiesWithoutCollisionsReportNothing)
{
    struct Case
    {
        const char* what;
        bool ignoreLayers;
        bool detectCollisions;
    };
    // Each case switches off one thing and leaves the other working, so the silence has a single
    // cause.
    for (const Case& c : {Case{"layers 8 and 9 ignore each other", true, true}, Case{"collision detection off", false, false}})
    {
        SCOPED_TRACE(c.what);
        Velka::GameObject& zone = MakeObject("Zone", Vector3f(0, 0, 0), 9);
        AddBox(zone, Vector3f(2, 2, 2), true);
        // Handlers for stays, enters and exits are installed on purpose: an empty journal then
        // means that nothing was sent, not that nobody listened.
        AddScript(zone, kHandlesTriggerStayBit, kTriggerMessages);
        Velka::GameObject& ground = MakeObject("Ground", Vector3f(0, -3, 0), 9);
        AddBox(ground, Vector3f(10, 1, 10));
        AddScript(ground, kHandlesCollisionEnterExit | kHandlesCollisionStay, kCollisionMessages);
        Velka::GameObject& ball = MakeObject("Ball", Vector3f(0, 0, 0), 8);
        Add<SphereCollider>(ball);
        Rigidbody& body = Add<Rigidbody>(ball);
        AddScript(ball, kHandlesTriggerStayBit | kHandlesCollisionEnterExit | kHandlesCollisionStay, kTriggerMessages);
        // Set after the colliders exist, so the change has to reach shapes already in the scene.
        m_Manager->IgnoreLayerCollision(8, 9, c.ignoreLayers);
        body.SetDetectCollisions(c.detectCollisions);
        g_PhysicsMessages.clear();
        // Falls through the trigger and past the ground's top.
        for (int i = 0; i < 60; ++i)
            ASSERT_TRUE(Step());
        EXPECT_EQ(Journal(), Lines{});
        // The ground spans y from -3.5 to -2.5. A ball resting on it would have its centre above
        // -2.5, so below -3 proves that it went through.
        EXPECT_LT(body.GetPosition().y, -3.0f);
        DestroyObjectHighLevel(&zone);
        DestroyObjectHighLevel(&ground);
        DestroyObjectHighLevel(&ball);
        // The layer setting belongs to the manager and outlives the objects. Left on, it would
        // hide what the second case is meant to test.
        m_Manager->IgnoreLayerCollision(8, 9, false);
    }
}

TEST_F(ContactsAndTriggersTest, BothSidesOfACollisionSeeTheOtherWithOppositeNormalsAndVelocities)
{
    // Height 1 around -0.5 puts the top at y = 0. The cube's underside starts at 1.5, so it
    // gathers speed before it lands.
    Velka::GameObject& ground = MakeObject("Ground", Vector3f(0, -0.5f, 0));
    AddBox(ground, Vector3f(10, 1, 10));
    AddScript(ground, kHandlesCollisionEnterExit, kCollisionMessages);
    Velka::GameObject& cube = MakeObject("Cube", Vector3f(0, 2, 0));
    AddBox(cube, Vector3f(1, 1, 1));
    Rigidbody& body = Add<Rigidbody>(cube);
    PhysicsScriptStandIn& script = AddScript(cube, kHandlesCollisionEnterExit, kCollisionMessages);
    Vector3f velocityAtEnter(0, 0, 0);
    // Reads the body's velocity while the enter message is being delivered, which is the value the
    // reported relative velocities are compared with.
    script.onMessage = [&](const PhysicsMessage&) { velocityAtEnter = body.GetVelocity(); };
    // Stops at the first step that delivers something, so the list holds the enter messages of
    // that step alone. The limit of 100 keeps a missed contact from looping for ever.
    for (int i = 0; i < 100 && g_PhysicsMessages.empty(); ++i)
        ASSERT_TRUE(Step());
    ASSERT_EQ(g_PhysicsMessages.size(), 2u);
    const PhysicsMessage* onCube = &g_PhysicsMessages[0];
    const PhysicsMessage* onGround = &g_PhysicsMessages[1];
    // Which side hears first isn't part of this test, so the pointers are put in order by
    // receiver.
    if (onCube->receiver != "Cube")
        std::swap(onCube, onGround);
    EXPECT_EQ(onCube->receiver + " " + onCube->message + " " + onCube->other, "Cube OnCollisionEnter Ground");
    EXPECT_EQ(onGround->receiver + " " + onGround->message + " " + onGround->other, "Ground OnCollisionEnter Cube");
    // The ground has no body, which is reported as 0. In the other direction the cube's body is
    // named.
    EXPECT_EQ(onCube->otherBody, 0);
    EXPECT_EQ(onGround->otherBody, body.GetInstanceID());
    // What the cube sees is the ground relative to it: minus its own velocity.
    EXPECT_EQ(onCube->relativeVelocity, -velocityAtEnter);
    EXPECT_EQ(onGround->relativeVelocity, velocityAtEnter);
    // Guards the loop below: at least one contact so that something is checked, and no more than a
    // record can hold.
    ASSERT_GE(onCube->contacts, 1u);
    ASSERT_LE(onCube->contacts, ContactRecord::kMaxContacts);
    // Fatal because the loop uses one index for both records.
    ASSERT_EQ(onGround->contacts, onCube->contacts);
    for (size_t i = 0; i < onCube->contacts; ++i)
    {
        // Each side gets normals that point towards itself: up for the cube, down for the ground.
        EXPECT_NEAR(onCube->normals[i].y, 1.0f, 1e-4f) << i;
        EXPECT_EQ(onGround->normals[i], -onCube->normals[i]) << i;
    }
    // Resting: no further enter, and no stays without a stay handler.
    g_PhysicsMessages.clear();
    for (int i = 0; i < 10; ++i)
        ASSERT_TRUE(Step());
    // The ground and the cube handle enters but not stays, so lasting contact must be silent.
    EXPECT_EQ(Journal(), Lines{});
}

TEST_F(ContactsAndTriggersTest, OneDispatchDeliversTriggersThenStaysThenCollisionsThenJointBreaks)
{
    // Real colliders on real shapes; the layer's reports are made by hand so
    // that everything lands in one step, a pair even found and lost at once.
    Velka::GameObject& zone = MakeObject("Zone", Vector3f(0, 0, 0));
    BoxCollider& trigger = AddBox(zone, Vector3f(2, 2, 2), true);
    AddScript(zone, 0, kTriggerMessages);
    Velka::GameObject& stayer = MakeObject("Stayer", Vector3f(20, 0, 0));
    SphereCollider& stayerBall = Add<SphereCollider>(stayer);
    AddScript(stayer, kHandlesTriggerStayBit, kTriggerMessages);
    Velka::GameObject& a = MakeObject("A", Vector3f(40, 0, 0));
    BoxCollider& boxA = AddBox(a, Vector3f(1, 1, 1));
    AddScript(a, kHandlesCollisionEnterExit | kHandlesCollisionStay, kCollisionMessages);
    Velka::GameObject& b = MakeObject("B", Vector3f(60, 0, 0));
    BoxCollider& boxB = AddBox(b, Vector3f(1, 1, 1));
    AddScript(b, kHandlesCollisionEnterExit | kHandlesCollisionStay, kCollisionMessages);
    Velka::GameObject& jointOwner = MakeObject("Jointed", Vector3f(80, 0, 0));
    PhysicsScriptStandIn& joint = AddScript(jointOwner, 0, {"OnJointBreak"});
    // A hook shared by the whole program. It takes a plain function, and the fixed 12.5 is easy to
    // recognise in the joint message.
    SetJointBreakForceFunction([](Object&) { return 12.5f; });

    Velka::GameObject& leaver = MakeObject("Leaver", Vector3f(30, 0, 0));
    SphereCollider& leaverBall = Add<SphereCollider>(leaver);
    AddScript(leaver, 0, kTriggerMessages);

    PhysicsContactsAndTriggers& reports = GetPhysicsContactsAndTriggers();
    // The zone is the trigger side in each pair made here; only the other shape and the status
    // change.
    auto triggerPair = [&](Collider& other, physx::PxPairFlag::Enum status) {
        physx::PxTriggerPair p;
        p.triggerShape = trigger.GetShape();
        p.otherShape = other.GetShape();
        p.status = status;
        return p;
    };
    // A stay pair from earlier steps, past its first step.
    physx::PxTriggerPair entered = triggerPair(stayerBall, physx::PxPairFlag::eNOTIFY_TOUCH_FOUND);
    // The first dispatch sends the enter and the second takes the pair past its first step. The
    // clear below drops those lines, leaving a pair that is ready for an ordinary stay.
    reports.onTrigger(&entered, 1);
    reports.Dispatch();
    reports.Dispatch();
    g_PhysicsMessages.clear();

    physx::PxContactPairHeader header;
    // The header has to name the actors that own the two shapes, so they are taken from the shapes
    // themselves.
    header.actors[0] = boxA.GetShape()->getActor();
    header.actors[1] = boxB.GetShape()->getActor();
    physx::PxContactPair pair;
    pair.shapes[0] = boxA.GetShape();
    pair.shapes[1] = boxB.GetShape();
    // One report carries the three events as bits, so it says nothing about their order. The
    // dispatcher decides it: enter, exit, then stay.
    pair.events =
        physx::PxPairFlag::eNOTIFY_TOUCH_PERSISTS | physx::PxPairFlag::eNOTIFY_TOUCH_LOST | physx::PxPairFlag::eNOTIFY_TOUCH_FOUND;
    reports.onContact(header, &pair, 1);
    // Found and lost come as two records, and their order in the array matters: the enter must be
    // sent before the exit.
    physx::PxTriggerPair inAndOut[] = {triggerPair(leaverBall, physx::PxPairFlag::eNOTIFY_TOUCH_FOUND),
                                       triggerPair(leaverBall, physx::PxPairFlag::eNOTIFY_TOUCH_LOST)};
    reports.onTrigger(inAndOut, 2);
    // Queued by ID instead of by pointer, so the joint is looked up again when the dispatch
    // reaches it.
    reports.QueueJointBreak(joint.GetInstanceID());
    reports.Dispatch();
    // The contact was reported before the triggers, yet the trigger lines come first. The order is
    // that of the kinds, not of arrival.
    EXPECT_EQ(Journal(),
              (Lines{"Zone OnTriggerEnter Leaver", "Leaver OnTriggerEnter Zone", "Zone OnTriggerExit Leaver", "Leaver OnTriggerExit Zone",
                     "Zone OnTriggerStay Stayer", "Stayer OnTriggerStay Zone", "A OnCollisionEnter B", "B OnCollisionEnter A",
                     "A OnCollisionExit B", "B OnCollisionExit A", "A OnCollisionStay B", "B OnCollisionStay A", "Jointed OnJointBreak "}));
    // The joint break is delivered last, so the back of the list is its message.
    EXPECT_EQ(g_PhysicsMessages.back().force, 12.5f);
    // The broken joint goes in the same step.
    EXPECT_EQ(jointOwner.QueryComponentImplementation(CLASS_ID(MonoBehaviour)), nullptr);
    // Put back because the hook would otherwise stay in force for later tests.
    SetJointBreakForceFunction(nullptr);
}

TEST_F(ContactsAndTriggersTest, ABrokenJointOnAnInactiveObjectIsOnlyDestroyed)
{
    Velka::GameObject& owner = MakeObject("Jointed", Vector3f(0, 0, 0));
    PhysicsScriptStandIn& joint = AddScript(owner, 0, {"OnJointBreak"});
    // The object is inactive before the dispatch, so the handler must not be called although the
    // joint is still removed.
    owner.Deactivate(kNormalDeactivate);
    GetPhysicsContactsAndTriggers().QueueJointBreak(joint.GetInstanceID());
    // An ID that names nothing any more is passed over.
    GetPhysicsContactsAndTriggers().QueueJointBreak(987654);
    GetPhysicsContactsAndTriggers().Dispatch();
    EXPECT_EQ(Journal(), Lines{});
    EXPECT_EQ(owner.QueryComponentImplementation(CLASS_ID(MonoBehaviour)), nullptr);
}

TEST_F(ContactsAndTriggersTest, DestroyingInsideTheHandlersWaitsAndNeverCrashes)
{
    Velka::GameObject& ground = MakeObject("Ground", Vector3f(0, -0.5f, 0));
    AddBox(ground, Vector3f(10, 1, 10));
    // Asking for enters and exits here makes the silence at the end meaningful: this script could
    // still hear an exit.
    PhysicsScriptStandIn& groundScript = AddScript(ground, kHandlesCollisionEnterExit, kCollisionMessages);
    Velka::GameObject& cube = MakeObject("Cube", Vector3f(0, 1, 0));
    AddBox(cube, Vector3f(1, 1, 1));
    Rigidbody& body = Add<Rigidbody>(cube);
    PhysicsScriptStandIn& cubeScript = AddScript(cube, kHandlesCollisionEnterExit, kCollisionMessages);
    // Each side tries to destroy the cube's body and collider at once.
    auto destroy = [&](const PhysicsMessage&) {
        DestroyObjectHighLevel(&body);
        DestroyObjectHighLevel(cube.QueryComponentImplementation(CLASS_ID(BoxCollider)));
        DestroyObjectHighLevel(&cube);
    };
    // Both sides run the same three attempts. The first must leave the objects alive, because the
    // second still uses the same references.
    groundScript.onMessage = destroy;
    cubeScript.onMessage = destroy;
    LogCapture log;
    for (int i = 0; i < 100 && g_PhysicsMessages.empty(); ++i)
        ASSERT_TRUE(Step());
    Lines delivered = Journal();
    // Sorted because the order of the two sides isn't being tested.
    std::sort(delivered.begin(), delivered.end());
    ASSERT_EQ(delivered, (Lines{"Cube OnCollisionEnter Ground", "Ground OnCollisionEnter Cube"}));
    // Components and whole objects are refused with different texts, so both have to appear.
    EXPECT_TRUE(Logged(log, "Destroying components immediately is not permitted during physics trigger/contact"));
    EXPECT_TRUE(Logged(log, "Destroying GameObjects immediately is not permitted during physics trigger/contact"));
    // The ban must end with the dispatch, or the destruction below would be refused as well.
    EXPECT_FALSE(GetDisableImmediateDestruction());
    // After the dispatch the same destruction goes through, and the next
    // steps report the pair's end without touching freed objects.
    groundScript.onMessage = nullptr;
    DestroyObjectHighLevel(&cube);
    g_PhysicsMessages.clear();
    // The body is gone while the pair was still touching. The ground keeps its script, and it must
    // not be sent an exit.
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(Step());
    EXPECT_EQ(Journal(), Lines{});
}

TEST_F(ContactsAndTriggersTest, AJointTheLayerBreaksIsReportedWithItsForceThenDestroyed)
{
    Velka::GameObject& hanging = MakeObject("Hanging", Vector3f(0, 5, 0));
    AddBox(hanging, Vector3f(1, 1, 1));
    Rigidbody& body = Add<Rigidbody>(hanging);
    // The stand-in plays the joint component the layer's joint belongs to.
    PhysicsScriptStandIn& jointComponent = AddScript(hanging, 0, {"OnJointBreak"});
    // Static because the hook below takes a plain function, whose lambda can't capture a local
    // variable.
    static physx::PxJoint* s_Joint = nullptr;
    // A null first actor ties the body to the world. The world frame at (0, 5, 0) matches the
    // body's starting place, so the joint begins without strain.
    s_Joint = physx::PxFixedJointCreate(*GetPhysicsSDK(), nullptr, physx::PxTransform(physx::PxVec3(0, 5, 0)), body.GetActor(),
                                        physx::PxTransform(physx::PxIdentity));
    ASSERT_NE(s_Joint, nullptr);
    // This is how the break report finds its way from the layer's joint back to the component.
    s_Joint->userData = &jointComponent;
    s_Joint->setBreakForce(1000.0f, physx::PX_MAX_F32);
    // Reads the force from the layer's joint during the dispatch, so that joint must still exist
    // when the message is sent.
    SetJointBreakForceFunction([](Object&) {
        physx::PxVec3 linear, angular;
        s_Joint->getConstraintForce(linear, angular);
        return linear.magnitude();
    });
    // Strong enough to hold the unit mass up.
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(Step());
    EXPECT_EQ(Journal(), Lines{});
    EXPECT_NEAR(body.GetPosition().y, 5.0f, 0.01f);
    EXPECT_FALSE(s_Joint->isBroken());
    // Weaker than the weight: it goes in the next step.
    s_Joint->setBreakForce(1.0f, physx::PX_MAX_F32);
    ASSERT_TRUE(Step());
    EXPECT_TRUE(s_Joint->isBroken());
    // Fatal because the next line reads the first message.
    ASSERT_EQ(Journal(), Lines{"Hanging OnJointBreak "});
    // A joint breaks only when its force exceeds the limit, so the reported value can't be below
    // 1.
    EXPECT_GE(g_PhysicsMessages[0].force, 1.0f);
    EXPECT_EQ(hanging.QueryComponentImplementation(CLASS_ID(MonoBehaviour)), nullptr);
    // Free now, and reported only once.
    for (int i = 0; i < 10; ++i)
        ASSERT_TRUE(Step());
    // The journal wasn't cleared after the break, so a single line proves that no second report
    // came in these ten steps.
    EXPECT_EQ(Journal(), Lines{"Hanging OnJointBreak "});
    EXPECT_LT(body.GetPosition().y, 4.9f);
    // The component's destruction left the layer's joint alone, so the test releases it here and
    // then drops the hook that read it.
    s_Joint->release();
    s_Joint = nullptr;
    SetJointBreakForceFunction(nullptr);
}
