/*
 * Checks how joints live in a world: which definitions are refused, how a joint is linked into the
 * world's list and its bodies' edge lists, and what else goes when a joint or body is destroyed.
 * Several tests read solver fields such as m_prev, m_flags and m_islandFlag directly, so they
 * depend on the solver's inner layout as well as its interface. Worlds are local to a test or a
 * loop turn, and joint and body pointers are borrowed from them. The dump tests compare printed
 * text character for character, and the closing test feeds in numbers that are not finite.
 */
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Physics2D/Solver/Common/b2BlockAllocator.h"
#include "Runtime/Physics2D/Solver/Tests/JointTestSupport.h"
#include "TestSupport/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace jointtest
{
using worldtest::AddBox;
using worldtest::MakeBody;

// Gear is left out because it is built from two existing joints, while the loop over this table
// makes each kind from a body alone.
const b2JointType kAllKinds[] = {e_revoluteJoint, e_prismaticJoint, e_distanceJoint, e_pulleyJoint, e_mouseJoint,
                                 e_wheelJoint,    e_weldJoint,      e_frictionJoint, e_ropeJoint,   e_motorJoint};

// The values 0 and 12 sit just outside the valid range of 1 to 11, and -1 tries a negative one. A
// refusal has to leave no trace in the world's count, its list or the body's edges.
TEST(SolverJointFactory, TypesWithoutAKindGiveNoJointAndTakeNoMemory)
{
    b2World world(b2Vec2(0.0f, 0.0f));
    b2Body* a = MakeBody(&world, b2_dynamicBody, b2Vec2(0.0f, 0.0f));
    b2Body* b = MakeBody(&world, b2_dynamicBody, b2Vec2(1.0f, 0.0f));
    // Taken after the bodies exist, so that their own allocations do not count as a change.
    const int32_t chunks = world.m_blockAllocator.GetChunkCount();
    for (int32_t type : {0, 12, -1})
    {
        b2JointDef def;
        def.type = static_cast<b2JointType>(type);
        def.bodyA = a;
        def.bodyB = b;
        EXPECT_EQ(world.CreateJoint(&def), nullptr) << type;

        // The world's allocator may already hold a chunk with free blocks, so a small block taken
        // there need not raise its count. A fresh allocator starts with no chunks and has to fetch
        // one for its first block, so here a single allocation shows.
        b2BlockAllocator allocator;
        EXPECT_EQ(b2Joint::Create(&def, &allocator), nullptr) << type;
        EXPECT_EQ(allocator.GetChunkCount(), 0) << type;
    }
    EXPECT_EQ(world.GetJointCount(), 0);
    EXPECT_EQ(world.GetJointList(), nullptr);
    EXPECT_EQ(a->GetJointList(), nullptr);
    EXPECT_EQ(world.m_blockAllocator.GetChunkCount(), chunks);
}

TEST(SolverJointFactory, GearNeedsTwoRevoluteOrPrismaticJoints)
{
    b2World world(b2Vec2(0.0f, 0.0f));
    b2Body* ground = MakeBody(&world, b2_staticBody, b2Vec2(0.0f, 0.0f));
    b2Body* a = MakeBody(&world, b2_dynamicBody, b2Vec2(0.0f, 1.0f));
    b2Body* b = MakeBody(&world, b2_dynamicBody, b2Vec2(2.0f, 1.0f));
    AddBox(a, 0.5f, 0.5f);
    AddBox(b, 0.5f, 0.5f);
    b2Joint* revolute = MakeJoint(&world, e_revoluteJoint, ground, a);
    b2Joint* prismatic = MakeJoint(&world, e_prismaticJoint, ground, b);
    b2Joint* distance = MakeJoint(&world, e_distanceJoint, ground, b);

    // A distance joint has neither a joint angle nor a translation along an axis for a gear to
    // couple, so the result is null and the world's count stays at three.
    EXPECT_EQ(MakeGear(&world, revolute, distance, 1.0f), nullptr);
    // Here joint2 keeps its default, so the definition names one partner where two are needed.
    b2GearJointDef def;
    def.joint1 = revolute;
    EXPECT_EQ(world.CreateJoint(&def), nullptr);
    EXPECT_EQ(world.GetJointCount(), 3);

    b2Joint* gear = MakeGear(&world, revolute, prismatic, 2.0f);
    ASSERT_NE(gear, nullptr);
    // The gear's bodies are its joints' bodies B.
    EXPECT_EQ(gear->GetBodyA(), a);
    EXPECT_EQ(gear->GetBodyB(), b);
    // Body C is body A of joint1. Through it the gear depends on the ground, although the ground
    // is neither its body A nor its body B.
    EXPECT_EQ(static_cast<b2GearJoint*>(gear)->GetBodyC(), ground);
}

TEST(SolverJointWorld, CreateLinksAtTheHeadsWithoutWakingAndDestroyUnlinksAndWakes)
{
    b2World world(b2Vec2(0.0f, 0.0f));
    b2Body* a = MakeBody(&world, b2_dynamicBody, b2Vec2(0.0f, 0.0f));
    b2Body* b = MakeBody(&world, b2_dynamicBody, b2Vec2(3.0f, 0.0f));
    b2Body* c = MakeBody(&world, b2_dynamicBody, b2Vec2(6.0f, 0.0f));
    for (b2Body* body : {a, b, c})
    {
        AddBox(body, 0.5f, 0.5f);
        // The bodies are put to sleep after their boxes are added, so that a wake caused by a
        // later joint call can be seen.
        body->SetAwake(false);
    }

    // The chain a, b, c makes b a member of both joints, once as body B and once as body A, so its
    // edge list has two entries to check.
    b2Joint* j1 = MakeJoint(&world, e_distanceJoint, a, b);
    b2Joint* j2 = MakeJoint(&world, e_ropeJoint, b, c);
    ASSERT_NE(j1, nullptr);
    ASSERT_NE(j2, nullptr);
    EXPECT_FALSE(a->IsAwake());
    EXPECT_FALSE(b->IsAwake());
    EXPECT_FALSE(c->IsAwake());

    EXPECT_EQ(world.GetJointCount(), 2);
    // New joints go in at the front, so the later one heads the list. The back pointer m_prev has
    // to mirror GetNext, or a joint could not be unlinked without a search.
    EXPECT_EQ(world.GetJointList(), j2);
    EXPECT_EQ(j2->GetNext(), j1);
    EXPECT_EQ(j1->m_prev, j2);

    // Body b is j1's body B and j2's body A: j2's edge A stands at its head.
    ASSERT_NE(b->GetJointList(), nullptr);
    EXPECT_EQ(b->GetJointList()->joint, j2);
    EXPECT_EQ(b->GetJointList()->other, c);
    ASSERT_NE(b->GetJointList()->next, nullptr);
    EXPECT_EQ(b->GetJointList()->next->joint, j1);
    EXPECT_EQ(b->GetJointList()->next->other, a);
    EXPECT_EQ(a->GetJointList()->other, b);
    EXPECT_EQ(c->GetJointList()->other, b);

    // j2 heads both the world's list and b's edge list, so removing it tests that each head moves
    // on and that the new head loses its back pointer.
    world.DestroyJoint(j2);
    EXPECT_EQ(world.GetJointCount(), 1);
    EXPECT_EQ(world.GetJointList(), j1);
    EXPECT_EQ(j1->m_prev, nullptr);
    EXPECT_EQ(c->GetJointList(), nullptr);
    ASSERT_NE(b->GetJointList(), nullptr);
    EXPECT_EQ(b->GetJointList()->joint, j1);
    EXPECT_EQ(b->GetJointList()->prev, nullptr);
    // Just the destroyed joint's bodies wake, as they may now be free to move. Body a sleeps on
    // although j1 still ties it to b, because no step has run to spread the waking.
    EXPECT_TRUE(b->IsAwake());
    EXPECT_TRUE(c->IsAwake());
    EXPECT_FALSE(a->IsAwake());
}

// Tries to create and destroy joints from inside the step.
struct JointMakingListener : b2ContactListener
{
    b2World* world = nullptr;
    b2Joint* victim = nullptr;
    b2Body* a = nullptr;
    b2Body* b = nullptr;
    int calls = 0;
    bool created = false;

    // Runs in the middle of Step, while the world is locked. Once created is true it stays true,
    // so a later refusal cannot hide an earlier success. The same victim is passed on each call,
    // which relies on the world refusing to destroy it.
    void BeginContact(b2Contact*) override
    {
        ++calls;
        b2DistanceJointDef def;
        def.bodyA = a;
        def.bodyB = b;
        created = created || world->CreateJoint(&def) != nullptr;
        world->DestroyJoint(victim);
    }
};

TEST(SolverJointWorld, ALockedWorldRefusesToCreateOrDestroyJoints)
{
    b2World world(b2Vec2(0.0f, -10.0f));
    worldtest::MakeGround(&world);
    // Set low enough to overlap the ground, so that the first step begins a contact and calls the
    // listener.
    b2Body* box = MakeBody(&world, b2_dynamicBody, b2Vec2(0.0f, 0.45f));
    AddBox(box, 0.5f, 0.5f);
    b2Body* other = MakeBody(&world, b2_dynamicBody, b2Vec2(5.0f, 3.0f));
    AddBox(other, 0.5f, 0.5f);

    JointMakingListener listener;
    listener.world = &world;
    listener.a = box;
    listener.b = other;
    listener.victim = MakeJoint(&world, e_ropeJoint, box, other);
    world.SetContactListener(&listener);

    world.Step(1.0f / 60.0f, 8, 3);
    // If the listener were never called, the checks below would pass with nothing tested.
    EXPECT_GT(listener.calls, 0);
    EXPECT_FALSE(listener.created);
    EXPECT_EQ(world.GetJointCount(), 1);
    EXPECT_EQ(world.GetJointList(), listener.victim);
    // The listener is declared after the world and is therefore destroyed before it. Clearing the
    // pointer keeps the world from holding a dead listener while it is torn down.
    world.SetContactListener(nullptr);
}

// The world's list also holds pairs whose enlarged broad-phase boxes overlap while the shapes are
// apart, so the length of the list would count too many.
int TouchingContacts(b2World* world)
{
    int n = 0;
    for (b2Contact* c = world->GetContactList(); c; c = c->GetNext())
        n += c->IsTouching() ? 1 : 0;
    return n;
}

// Follows one pair of overlapping boxes through four states: free, welded with collision on,
// welded with collision off, and free again. Contacts are brought up to date by a step, so one
// runs before each count.
TEST(SolverJointWorld, JoinedBodiesWithoutCollideConnectedStopTouchingUntilTheJointGoes)
{
    b2World world(b2Vec2(0.0f, 0.0f));
    b2Body* a = MakeBody(&world, b2_dynamicBody, b2Vec2(0.0f, 0.0f));
    b2Body* b = MakeBody(&world, b2_dynamicBody, b2Vec2(0.5f, 0.0f));
    AddBox(a, 0.5f, 0.5f);
    AddBox(b, 0.5f, 0.5f);
    world.Step(1.0f / 60.0f, 8, 3);
    ASSERT_EQ(TouchingContacts(&world), 1);

    // collideConnected true leaves the contact alone; the weld keeps the
    // contact from pushing the two apart.
    b2Joint* keeps = MakeJoint(&world, e_weldJoint, a, b, true);
    world.Step(1.0f / 60.0f, 8, 3);
    EXPECT_EQ(TouchingContacts(&world), 1);
    world.DestroyJoint(keeps);

    b2Joint* joint = MakeJoint(&world, e_weldJoint, a, b, false);
    ASSERT_NE(joint, nullptr);
    // Creating the joint does not remove the contact at once. It marks the contact for filtering,
    // and the next step applies the filter and drops it.
    EXPECT_TRUE((a->GetContactList()->contact->m_flags & b2Contact::e_filterFlag) != 0);
    world.Step(1.0f / 60.0f, 8, 3);
    EXPECT_EQ(TouchingContacts(&world), 0);
    EXPECT_FALSE(b->ShouldCollide(a));

    world.DestroyJoint(joint);
    // The filter's answer changes as soon as the joint is gone, but the old contact has been
    // destroyed and does not come back by itself.
    EXPECT_TRUE(b->ShouldCollide(a));
    // A move out of the fat box lets the broad-phase report the pair again.
    b->SetTransform(a->GetPosition() + b2Vec2(0.4f, 0.0f), a->GetAngle());
    world.Step(1.0f / 60.0f, 8, 3);
    EXPECT_EQ(TouchingContacts(&world), 1);
}

TEST(SolverJointWorld, DestroyingABodyDestroysItsJoints)
{
    b2World world(b2Vec2(0.0f, 0.0f));
    b2Body* hub = MakeBody(&world, b2_dynamicBody, b2Vec2(0.0f, 0.0f));
    AddBox(hub, 0.5f, 0.5f);
    std::vector<b2Body*> spokes;
    for (int i = 0; i < 4; ++i)
    {
        spokes.push_back(MakeBody(&world, b2_dynamicBody, b2Vec2(2.0f * static_cast<float>(i + 1), 0.0f)));
        AddBox(spokes.back(), 0.5f, 0.5f);
    }
    // The hub is body A of two joints and body B of the weld, so the teardown has to work from
    // either side of a joint. The rope does not touch the hub and has to survive.
    MakeJoint(&world, e_revoluteJoint, hub, spokes[0]);
    MakeJoint(&world, e_weldJoint, spokes[1], hub);
    MakeJoint(&world, e_distanceJoint, hub, spokes[2]);
    MakeJoint(&world, e_ropeJoint, spokes[2], spokes[3]);
    ASSERT_EQ(world.GetJointCount(), 4);

    world.DestroyBody(hub);
    EXPECT_EQ(world.GetJointCount(), 1);
    EXPECT_EQ(spokes[0]->GetJointList(), nullptr);
    EXPECT_EQ(spokes[1]->GetJointList(), nullptr);
    ASSERT_NE(spokes[2]->GetJointList(), nullptr);
    // The rope was made after the distance joint and so heads this list; the edge to the hub had
    // to be unlinked from behind it.
    EXPECT_EQ(spokes[2]->GetJointList()->other, spokes[3]);
    world.Step(1.0f / 60.0f, 8, 3);
}

// A gear reads its partner joints, so it has to be destroyed before they are. Each variant starts
// from three joints, and the count left over shows which ones were taken along.
TEST(SolverJointWorld, GearJointsGoBeforeTheJointsTheyCouple)
{
    // Each case destroys something a gear joint reads; ASan sees any read of
    // the freed joint in the steps after.
    for (int variant = 0; variant < 3; ++variant)
    {
        b2World world(b2Vec2(0.0f, -10.0f));
        b2Body* ground = MakeBody(&world, b2_staticBody, b2Vec2(0.0f, 0.0f));
        b2Body* wheel = MakeBody(&world, b2_dynamicBody, b2Vec2(0.0f, 2.0f));
        b2Body* slider = MakeBody(&world, b2_dynamicBody, b2Vec2(3.0f, 2.0f));
        AddBox(wheel, 0.5f, 0.5f);
        AddBox(slider, 0.5f, 0.5f);
        b2Joint* revolute = MakeJoint(&world, e_revoluteJoint, ground, wheel);
        b2Joint* prismatic = MakeJoint(&world, e_prismaticJoint, ground, slider);
        b2Joint* gear = MakeGear(&world, revolute, prismatic, 1.0f);
        ASSERT_NE(gear, nullptr);
        for (int i = 0; i < 10; ++i)
            world.Step(1.0f / 60.0f, 8, 3);

        if (variant == 0)
        {
            world.DestroyJoint(revolute);
            EXPECT_EQ(world.GetJointCount(), 1) << "the gear went with its revolute joint";
            // The wheel should have no joints by now, so destroying it tests that its edge list no
            // longer leads to the freed revolute joint or gear.
            world.DestroyBody(wheel);
        }
        else if (variant == 1)
        {
            // Takes the prismatic joint and, through it, the gear, which leaves the revolute joint
            // between ground and wheel.
            world.DestroyBody(slider);
            EXPECT_EQ(world.GetJointCount(), 1);
        }
        else
        {
            // Body C of the gear is the ground: its joints take the gear along.
            world.DestroyBody(ground);
            EXPECT_EQ(world.GetJointCount(), 0);
        }
        for (int i = 0; i < 10; ++i)
            world.Step(1.0f / 60.0f, 8, 3);
        // In variant 1 the slider has been freed. Testing the variant before GetPosition lets
        // short-circuit evaluation keep the freed body from being read.
        EXPECT_TRUE(slider == nullptr || variant == 1 || slider->GetPosition().IsValid());
    }
}

// An inactive body is not simulated, so a joint to it has to be passed over: a falls and b keeps
// its exact position.
TEST(SolverJointWorld, AJointToAnInactiveBodyStaysOutOfIslands)
{
    b2World world(b2Vec2(0.0f, -10.0f));
    b2Body* a = MakeBody(&world, b2_dynamicBody, b2Vec2(0.0f, 0.0f));
    b2Body* b = MakeBody(&world, b2_dynamicBody, b2Vec2(0.0f, 2.0f));
    AddBox(a, 0.5f, 0.5f);
    AddBox(b, 0.5f, 0.5f);
    b->SetActive(false);
    b2Joint* joint = MakeJoint(&world, e_distanceJoint, a, b);
    world.Step(1.0f / 60.0f, 8, 3);
    // The flag keeps the value from the last step, so reading it here tells whether that step took
    // the joint into an island.
    EXPECT_FALSE(joint->m_islandFlag);
    EXPECT_LT(a->GetLinearVelocity().y, 0.0f);
    EXPECT_EQ(b->GetPosition(), b2Vec2(0.0f, 2.0f));

    // The joint was made while b was inactive and is not made again; activating the body is enough
    // to bring it into the next step's island.
    b->SetActive(true);
    world.Step(1.0f / 60.0f, 8, 3);
    EXPECT_TRUE(joint->m_islandFlag);
}

// A joint whose two bodies are one body constrains nothing: the body moves
// exactly as its unjoined twin does.
TEST(SolverJointWorld, AJointFromABodyToItselfSolvesToNothing)
{
    for (b2JointType type : kAllKinds)
    {
        b2World world(b2Vec2(0.0f, -10.0f));
        // Both worlds get the same calls with the same values, so a body its joint leaves alone
        // matches its twin bit for bit. That is why the checks below compare exactly and not
        // within a tolerance.
        b2World twinWorld(b2Vec2(0.0f, -10.0f));
        b2Body* body = MakeBody(&world, b2_dynamicBody, b2Vec2(5.0f, 0.0f));
        b2Body* twin = MakeBody(&twinWorld, b2_dynamicBody, b2Vec2(5.0f, 0.0f));
        for (b2Body* x : {twin, body})
        {
            AddBox(x, 0.5f, 0.25f);
            // Spin and speed give limits, motors and springs something to act on, so a joint that
            // did push on the body would leave a difference.
            x->SetAngularVelocity(1.5f);
            x->SetLinearVelocity(b2Vec2(1.0f, 2.0f));
        }
        ASSERT_NE(MakeJoint(&world, type, body, body), nullptr) << type;
        for (int i = 0; i < 60; ++i)
        {
            world.Step(1.0f / 60.0f, 8, 3);
            twinWorld.Step(1.0f / 60.0f, 8, 3);
        }
        EXPECT_EQ(body->GetPosition(), twin->GetPosition()) << type;
        EXPECT_EQ(body->GetAngle(), twin->GetAngle()) << type;
    }

    // A gear whose two joints move the same body.
    b2World world(b2Vec2(0.0f, -10.0f));
    b2Body* ground = MakeBody(&world, b2_staticBody, b2Vec2(0.0f, 0.0f));
    b2Body* body = MakeBody(&world, b2_dynamicBody, b2Vec2(0.0f, 2.0f));
    AddBox(body, 0.5f, 0.5f);
    // Both partners have this body as their body B, and MakeGear takes its bodies from there, so
    // the gear's bodies A and B are one and the same.
    b2Joint* j1 = MakeJoint(&world, e_revoluteJoint, ground, body);
    b2Joint* j2 = MakeJoint(&world, e_prismaticJoint, ground, body);
    b2Joint* gear = MakeGear(&world, j1, j2, 1.0f);
    ASSERT_NE(gear, nullptr);
    for (int i = 0; i < 60; ++i)
        world.Step(1.0f / 60.0f, 8, 3);
    // The gear exists in the world, but the step did not take it into an island, so it was not
    // solved.
    EXPECT_FALSE(gear->m_islandFlag);
    EXPECT_TRUE(body->GetPosition().IsValid());
}

// Zero ratios and axes of zero length reach the kinds' zero guards.
TEST(SolverJointWorld, ZeroRatiosAndZeroAxesStayFinite)
{
    b2World world(b2Vec2(0.0f, -10.0f));
    b2Body* ground = MakeBody(&world, b2_staticBody, b2Vec2(0.0f, 0.0f));
    std::vector<b2Body*> bodies;
    for (int i = 0; i < 6; ++i)
    {
        bodies.push_back(MakeBody(&world, b2_dynamicBody, b2Vec2(2.0f * static_cast<float>(i), 1.0f)));
        AddBox(bodies.back(), 0.4f, 0.4f);
    }
    // With a ratio of 0 the constant sum is 4 + 0 * 4 = 4, and the length on B's side carries no
    // weight. A division by the ratio would give a value that is not finite.
    b2PulleyJointDef pulley;
    pulley.bodyA = bodies[0];
    pulley.bodyB = bodies[1];
    pulley.groundAnchorA = b2Vec2(0.0f, 5.0f);
    pulley.groundAnchorB = b2Vec2(2.0f, 5.0f);
    pulley.lengthA = 4.0f;
    pulley.lengthB = 4.0f;
    pulley.ratio = 0.0f;
    ASSERT_NE(world.CreateJoint(&pulley), nullptr);

    // Both partners are revolute this time, a pair a gear accepts as well. The ratio of 0 takes
    // the second joint's angle out of the coupled sum.
    b2Joint* r = MakeJoint(&world, e_revoluteJoint, ground, bodies[2]);
    b2Joint* p = MakeJoint(&world, e_revoluteJoint, ground, bodies[3]);
    ASSERT_NE(MakeGear(&world, r, p, 0.0f), nullptr);

    b2WheelJointDef wheel;
    // An axis of length zero has no direction; dividing it by its own length would give NaN and
    // spread into the body's position.
    wheel.Initialize(ground, bodies[4], bodies[4]->GetPosition(), b2Vec2(0.0f, 0.0f));
    ASSERT_NE(world.CreateJoint(&wheel), nullptr);
    b2PrismaticJointDef prismatic;
    prismatic.bodyA = ground;
    prismatic.bodyB = bodies[5];
    // The ground stands at the origin, so a world position serves as its local anchor unchanged.
    prismatic.localAnchorA = bodies[5]->GetPosition();
    prismatic.localAxisA = b2Vec2(0.0f, 0.0f);
    ASSERT_NE(world.CreateJoint(&prismatic), nullptr);

    for (int i = 0; i < 120; ++i)
        world.Step(1.0f / 60.0f, 8, 3);
    for (b2Body* body : bodies)
    {
        EXPECT_TRUE(body->GetPosition().IsValid());
        EXPECT_TRUE(std::isfinite(body->GetAngle()));
    }
    // The zero-axis wheel gives no line to keep to: the body falls freely.
    EXPECT_LT(bodies[4]->GetPosition().y, 0.0f);
}

// Dump texts: each kind's lines as the table gives them.
std::string L(const char* text) { return std::string("  ") + text + "\n"; }

// Dump prints C++ statements that would build the joint again. The comparison is for the full
// text, so a change in field order, number format or indent has to be made in the expected strings
// too.
TEST(SolverJointDump, EachKindPrintsItsDefinition)
{
    b2World world(b2Vec2(0.0f, 0.0f));
    b2Body* a = MakeBody(&world, b2_staticBody, b2Vec2(0.0f, 0.0f));
    b2Body* b = MakeBody(&world, b2_dynamicBody, b2Vec2(1.0f, 0.0f));
    AddBox(b, 0.5f, 0.5f);
    // The numbers 4, 9 and 7 are the indices given to the bodies and joints just before dumping at
    // the end of this test, and have to change together with them.
    const std::string head = L("jd.bodyA = bodies[4];") + L("jd.bodyB = bodies[9];");
    const std::string tail = L("joints[7] = m_world->CreateJoint(&jd);");

    // Pairs a joint with the text its dump has to give. The world owns the joint, and the table
    // can be filled before the indices are set because the text is printed later.
    struct Case
    {
        b2Joint* joint;
        std::string expected;
    };
    std::vector<Case> cases;

    {
        // The fractions here are exact in binary, so the 15 decimals carry no rounding: -0.25f is
        // expected as -2.500000000000000e-01f. This is also the case that expects bool(1) for
        // collideConnected.
        b2RevoluteJointDef d;
        d.bodyA = a;
        d.bodyB = b;
        d.collideConnected = true;
        d.localAnchorA = b2Vec2(1.0f, 0.5f);
        d.localAnchorB = b2Vec2(0.0f, -0.25f);
        d.referenceAngle = 0.25f;
        d.enableLimit = true;
        d.lowerAngle = -0.5f;
        d.upperAngle = 2.0f;
        // The motor is off, yet its speed and torque are still expected: settings are printed
        // whether or not they are in use.
        d.enableMotor = false;
        d.motorSpeed = 3.0f;
        d.maxMotorTorque = 4.0f;
        cases.push_back({world.CreateJoint(&d), L("b2RevoluteJointDef jd;") + head + L("jd.collideConnected = bool(1);") +
                                                    L("jd.localAnchorA.Set(1.000000000000000e+00f, 5.000000000000000e-01f);") +
                                                    L("jd.localAnchorB.Set(0.000000000000000e+00f, -2.500000000000000e-01f);") +
                                                    L("jd.referenceAngle = 2.500000000000000e-01f;") + L("jd.enableLimit = bool(1);") +
                                                    L("jd.lowerAngle = -5.000000000000000e-01f;") +
                                                    L("jd.upperAngle = 2.000000000000000e+00f;") + L("jd.enableMotor = bool(0);") +
                                                    L("jd.motorSpeed = 3.000000000000000e+00f;") +
                                                    L("jd.maxMotorTorque = 4.000000000000000e+00f;") + tail});
    }
    {
        b2PrismaticJointDef d;
        d.bodyA = a;
        d.bodyB = b;
        d.localAnchorA = b2Vec2(2.0f, 0.0f);
        d.localAnchorB = b2Vec2(0.0f, 1.0f);
        d.localAxisA = b2Vec2(0.0f, 3.0f); // normalised at creation
        d.referenceAngle = -0.5f;
        d.enableLimit = false;
        d.lowerTranslation = -1.0f;
        d.upperTranslation = 1.0f;
        d.enableMotor = true;
        d.maxMotorForce = 100.0f;
        // The text has motorSpeed before maxMotorForce, the reverse of the assignments here. The
        // order belongs to the dump and not to the way the definition was filled.
        d.motorSpeed = 0.5f;
        cases.push_back({world.CreateJoint(&d), L("b2PrismaticJointDef jd;") + head + L("jd.collideConnected = bool(0);") +
                                                    L("jd.localAnchorA.Set(2.000000000000000e+00f, 0.000000000000000e+00f);") +
                                                    L("jd.localAnchorB.Set(0.000000000000000e+00f, 1.000000000000000e+00f);") +
                                                    L("jd.localAxisA.Set(0.000000000000000e+00f, 1.000000000000000e+00f);") +
                                                    L("jd.referenceAngle = -5.000000000000000e-01f;") + L("jd.enableLimit = bool(0);") +
                                                    L("jd.lowerTranslation = -1.000000000000000e+00f;") +
                                                    L("jd.upperTranslation = 1.000000000000000e+00f;") + L("jd.enableMotor = bool(1);") +
                                                    L("jd.motorSpeed = 5.000000000000000e-01f;") +
                                                    L("jd.maxMotorForce = 1.000000000000000e+02f;") + tail});
    }
    {
        b2DistanceJointDef d;
        d.bodyA = a;
        d.bodyB = b;
        d.localAnchorA = b2Vec2(0.5f, 0.5f);
        d.localAnchorB = b2Vec2(-0.5f, 0.0f);
        // The anchors lie at (0.5, 0.5) and (0.5, 0) in the world, just 0.5 apart. Expecting 2
        // shows that the definition's length is printed and not a measured one.
        d.length = 2.0f;
        d.frequencyHz = 4.0f;
        d.dampingRatio = 0.5f;
        cases.push_back({world.CreateJoint(&d), L("b2DistanceJointDef jd;") + head + L("jd.collideConnected = bool(0);") +
                                                    L("jd.localAnchorA.Set(5.000000000000000e-01f, 5.000000000000000e-01f);") +
                                                    L("jd.localAnchorB.Set(-5.000000000000000e-01f, 0.000000000000000e+00f);") +
                                                    L("jd.length = 2.000000000000000e+00f;") +
                                                    L("jd.frequencyHz = 4.000000000000000e+00f;") +
                                                    L("jd.dampingRatio = 5.000000000000000e-01f;") + tail});
    }
    {
        b2FrictionJointDef d;
        d.bodyA = a;
        d.bodyB = b;
        d.localAnchorA = b2Vec2(1.0f, 1.0f);
        d.localAnchorB = b2Vec2(0.0f, 0.0f);
        d.maxForce = 10.0f;
        d.maxTorque = 0.125f;
        cases.push_back({world.CreateJoint(&d), L("b2FrictionJointDef jd;") + head + L("jd.collideConnected = bool(0);") +
                                                    L("jd.localAnchorA.Set(1.000000000000000e+00f, 1.000000000000000e+00f);") +
                                                    L("jd.localAnchorB.Set(0.000000000000000e+00f, 0.000000000000000e+00f);") +
                                                    L("jd.maxForce = 1.000000000000000e+01f;") +
                                                    L("jd.maxTorque = 1.250000000000000e-01f;") + tail});
    }
    {
        b2MotorJointDef d;
        d.bodyA = a;
        d.bodyB = b;
        // A motor joint is defined by offsets between the bodies, so its text has no anchor lines.
        d.linearOffset = b2Vec2(1.5f, -2.0f);
        d.angularOffset = 0.75f;
        d.maxForce = 8.0f;
        d.maxTorque = 16.0f;
        d.correctionFactor = 0.3f;
        cases.push_back({world.CreateJoint(&d), L("b2MotorJointDef jd;") + head + L("jd.collideConnected = bool(0);") +
                                                    L("jd.linearOffset.Set(1.500000000000000e+00f, -2.000000000000000e+00f);") +
                                                    L("jd.angularOffset = 7.500000000000000e-01f;") +
                                                    L("jd.maxForce = 8.000000000000000e+00f;") +
                                                    L("jd.maxTorque = 1.600000000000000e+01f;") +
                                                    // 0.3f widened to double
                                                    L("jd.correctionFactor = 3.000000119209290e-01f;") + tail});
    }
    {
        b2PulleyJointDef d;
        d.bodyA = a;
        d.bodyB = b;
        // Ground anchors are world points and are printed ahead of the local ones. Opposite signs
        // here and unequal lengths below would expose a swap of the two sides.
        d.groundAnchorA = b2Vec2(-1.0f, 5.0f);
        d.groundAnchorB = b2Vec2(1.0f, 5.0f);
        d.localAnchorA = b2Vec2(0.0f, 0.5f);
        d.localAnchorB = b2Vec2(0.0f, -0.5f);
        d.lengthA = 4.0f;
        d.lengthB = 6.0f;
        d.ratio = 2.0f;
        cases.push_back({world.CreateJoint(&d), L("b2PulleyJointDef jd;") + head + L("jd.collideConnected = bool(0);") +
                                                    L("jd.groundAnchorA.Set(-1.000000000000000e+00f, 5.000000000000000e+00f);") +
                                                    L("jd.groundAnchorB.Set(1.000000000000000e+00f, 5.000000000000000e+00f);") +
                                                    L("jd.localAnchorA.Set(0.000000000000000e+00f, 5.000000000000000e-01f);") +
                                                    L("jd.localAnchorB.Set(0.000000000000000e+00f, -5.000000000000000e-01f);") +
                                                    L("jd.lengthA = 4.000000000000000e+00f;") + L("jd.lengthB = 6.000000000000000e+00f;") +
                                                    L("jd.ratio = 2.000000000000000e+00f;") + tail});
    }
    {
        b2RopeJointDef d;
        d.bodyA = a;
        d.bodyB = b;
        d.localAnchorA = b2Vec2(0.0f, 0.0f);
        d.localAnchorB = b2Vec2(0.25f, 0.0f);
        d.maxLength = 5.0f;
        cases.push_back({world.CreateJoint(&d), L("b2RopeJointDef jd;") + head + L("jd.collideConnected = bool(0);") +
                                                    L("jd.localAnchorA.Set(0.000000000000000e+00f, 0.000000000000000e+00f);") +
                                                    L("jd.localAnchorB.Set(2.500000000000000e-01f, 0.000000000000000e+00f);") +
                                                    L("jd.maxLength = 5.000000000000000e+00f;") + tail});
    }
    {
        b2WeldJointDef d;
        d.bodyA = a;
        d.bodyB = b;
        d.localAnchorA = b2Vec2(1.0f, 0.0f);
        d.localAnchorB = b2Vec2(0.0f, 0.0f);
        d.referenceAngle = 1.0f;
        // A frequency of 0 makes the weld rigid, so the damping ratio has no effect, but both are
        // still expected in the text.
        d.frequencyHz = 0.0f;
        d.dampingRatio = 1.0f;
        cases.push_back({world.CreateJoint(&d), L("b2WeldJointDef jd;") + head + L("jd.collideConnected = bool(0);") +
                                                    L("jd.localAnchorA.Set(1.000000000000000e+00f, 0.000000000000000e+00f);") +
                                                    L("jd.localAnchorB.Set(0.000000000000000e+00f, 0.000000000000000e+00f);") +
                                                    L("jd.referenceAngle = 1.000000000000000e+00f;") +
                                                    L("jd.frequencyHz = 0.000000000000000e+00f;") +
                                                    L("jd.dampingRatio = 1.000000000000000e+00f;") + tail});
    }
    {
        b2WheelJointDef d;
        // Initialize takes world values and derives the local ones. With a at the origin and b at
        // (1, 0), the anchor (1, 0) becomes (1, 0) for a and (0, 0) for b.
        d.Initialize(a, b, b2Vec2(1.0f, 0.0f), b2Vec2(0.0f, 1.0f));
        d.enableMotor = true;
        d.maxMotorTorque = 20.0f;
        d.motorSpeed = -4.0f;
        d.frequencyHz = 2.0f;
        d.dampingRatio = 0.5f;
        cases.push_back({world.CreateJoint(&d),
                         L("b2WheelJointDef jd;") + head + L("jd.collideConnected = bool(0);") +
                             L("jd.localAnchorA.Set(1.000000000000000e+00f, 0.000000000000000e+00f);") +
                             L("jd.localAnchorB.Set(0.000000000000000e+00f, 0.000000000000000e+00f);") +
                             L("jd.localAxisA.Set(0.000000000000000e+00f, 1.000000000000000e+00f);") + L("jd.enableMotor = bool(1);") +
                             L("jd.motorSpeed = -4.000000000000000e+00f;") + L("jd.maxMotorTorque = 2.000000000000000e+01f;") +
                             L("jd.frequencyHz = 2.000000000000000e+00f;") + L("jd.dampingRatio = 5.000000000000000e-01f;") + tail});
    }
    {
        b2MouseJointDef d;
        d.bodyA = a;
        d.bodyB = b;
        d.target = b2Vec2(1.0f, 1.0f);
        d.maxForce = 10.0f;
        // The mouse joint answers with a message in place of a definition, so neither head and
        // tail nor the two-space indent applies.
        cases.push_back({world.CreateJoint(&d), "Mouse joint dumping is not supported.\n"});
    }

    // Set once the joints exist and with no step in between: Dump reads these indices when it is
    // called, and a step would number bodies for its own islands.
    a->m_islandIndex = 4;
    b->m_islandIndex = 9;
    for (const Case& c : cases)
    {
        ASSERT_NE(c.joint, nullptr);
        // Each joint gets the same index in turn, so one tail text serves the whole table.
        c.joint->m_index = 7;
        // A capture has to be closed by GetCapturedStdout before the next one starts, which the
        // comparison below does on each turn.
        testing::internal::CaptureStdout();
        c.joint->Dump();
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.expected) << c.joint->GetType();
    }
}

TEST(SolverJointDump, GearPrintsItsJointsByIndexAndTheBaseHasNoText)
{
    b2World world(b2Vec2(0.0f, 0.0f));
    b2Body* ground = MakeBody(&world, b2_staticBody, b2Vec2(0.0f, 0.0f));
    b2Body* a = MakeBody(&world, b2_dynamicBody, b2Vec2(0.0f, 1.0f));
    b2Body* b = MakeBody(&world, b2_dynamicBody, b2Vec2(2.0f, 1.0f));
    AddBox(a, 0.5f, 0.5f);
    AddBox(b, 0.5f, 0.5f);
    b2Joint* j1 = MakeJoint(&world, e_revoluteJoint, ground, a);
    b2Joint* j2 = MakeJoint(&world, e_prismaticJoint, ground, b);
    b2Joint* gear = MakeGear(&world, j1, j2, -2.0f);
    ASSERT_NE(gear, nullptr);
    // The gear's text names just its own bodies a and b, so the ground needs no index here.
    a->m_islandIndex = 1;
    b->m_islandIndex = 2;
    // The partners are printed as positions in a joints array. They get lower numbers than the
    // gear, in keeping with the order in which they were created.
    j1->m_index = 0;
    j2->m_index = 1;
    gear->m_index = 2;

    testing::internal::CaptureStdout();
    gear->Dump();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), L("b2GearJointDef jd;") + L("jd.bodyA = bodies[1];") + L("jd.bodyB = bodies[2];") +
                                                          L("jd.collideConnected = bool(0);") + L("jd.joint1 = joints[0];") +
                                                          L("jd.joint2 = joints[1];") + L("jd.ratio = -2.000000000000000e+00f;") +
                                                          L("joints[2] = m_world->CreateJoint(&jd);"));

    testing::internal::CaptureStdout();
    // The qualified name bypasses virtual dispatch and so reaches the base class's own text, which
    // the gear's override otherwise hides.
    gear->b2Joint::Dump();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "// Dump is not supported for this joint type.\n");
}
} // namespace jointtest

namespace jointtest
{
// A non-finite definition is reported in checked builds; its joint can spoil
// only its own island.
TEST(SolverJointWorld, NonFiniteDefinitionsAreReportedAndStayInTheirIsland)
{
#if VELKA_ASSERTS
    const float nan = std::numeric_limits<float>::quiet_NaN();
    b2World world(b2Vec2(0.0f, -10.0f));
    // Makes two pairs with 38 units between them, from x = -18 to x = 20. No contact or joint
    // links the pairs, so they are solved as separate islands.
    b2Body* a = MakeBody(&world, b2_dynamicBody, b2Vec2(-20.0f, 5.0f));
    b2Body* b = MakeBody(&world, b2_dynamicBody, b2Vec2(-18.0f, 5.0f));
    b2Body* c = MakeBody(&world, b2_dynamicBody, b2Vec2(20.0f, 5.0f));
    b2Body* d = MakeBody(&world, b2_dynamicBody, b2Vec2(22.0f, 5.0f));
    for (b2Body* x : {a, b, c, d})
        AddBox(x, 0.5f, 0.5f);

    LogCapture capture;
    b2DistanceJointDef bad;
    bad.bodyA = a;
    bad.bodyB = b;
    bad.length = nan;
    // The definition is reported but not refused: a joint comes back and takes part in the steps
    // below with its NaN length.
    ASSERT_NE(world.CreateJoint(&bad), nullptr);
    b2RevoluteJointDef badAngle;
    badAngle.bodyA = a;
    badAngle.bodyB = b;
    // Infinity counts as non-finite just as NaN does, and it is reported although this test does
    // not switch the limit on.
    badAngle.upperAngle = std::numeric_limits<float>::infinity();
    world.CreateJoint(&badAngle);
    // Expects one message for each of the two definitions, so a repeat of the same text must not
    // be merged with the first.
    EXPECT_EQ(capture.Messages(LogType_Assert),
              (std::vector<std::string>{"b2World: non-finite joint definition", "b2World: non-finite joint definition"}));

    // Empties the capture so that the next check speaks for the good joint alone.
    capture.Clear();
    b2DistanceJoint* good = static_cast<b2DistanceJoint*>(MakeJoint(&world, e_distanceJoint, c, d));
    EXPECT_TRUE(capture.Messages(LogType_Assert).empty());
    for (int i = 0; i < 60; ++i)
        world.Step(1.0f / 60.0f, 8, 3);
    EXPECT_TRUE(c->GetPosition().IsValid());
    EXPECT_TRUE(d->GetPosition().IsValid());
    // Bodies c and d start 2 apart, so the good joint's length is 2. Both fall under the same
    // gravity, which leaves the spring almost nothing to correct.
    EXPECT_NEAR(b2Distance(c->GetPosition(), d->GetPosition()), good->m_length, 0.05f);
#else
    // Makes the test show up as skipped, not as passed, in a build that could not have reported
    // anything.
    GTEST_SKIP() << "assertions are compiled out of this build";
#endif
}
} // namespace jointtest
