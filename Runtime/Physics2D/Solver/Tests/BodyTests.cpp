/*
 * Pins down how a body derives its mass, how its contacts and proxies follow its type and
 * activity, and how it reports bad input. The tests build fresh worlds, add bodies and fixtures
 * through helpers, call a setter or a reset and read the result from accessors and raw members.
 * Where an owner is attached, its recorded applyConstraintsCalls show how often the body called
 * back. The contact tests first run a step of zero length, which finds the pairs without moving
 * anything, so that later counts start from a known state.
 */
#include "Runtime/Physics2D/Solver/Tests/WorldTestSupport.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "TestSupport/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace worldtest
{

// A unit box of density 1 has mass 1 and inertia (1 + 1) / 12 = 1/6. An owner of mass 2 scales
// both, giving 1/3; without an owner the summed values stand. When no fixture contributes mass the
// expected inertia is 1, at mass 2 and at mass 1 alike.
TEST(SolverBodyMass, OwnerDecidesMassAndInertia)
{
    struct Row
    {
        const char* name;
        bool hasOwner;
        bool fixture;
        bool trigger;
        float density;
        bool customInertia;
        float mass;
        float inertia;
    };
    const Row rows[] = {
        {"box scaled to owner mass 2", true, true, false, 1.0f, false, 2.0f, 1.0f / 3.0f},
        {"trigger box adds nothing", true, true, true, 1.0f, false, 2.0f, 1.0f},
        {"zero-density box adds nothing", true, true, false, 0.0f, false, 2.0f, 1.0f},
        {"custom inertia wins", true, true, false, 1.0f, true, 2.0f, 5.0f},
        {"no owner keeps the summed mass", false, true, false, 1.0f, false, 1.0f, 1.0f / 6.0f},
        {"no owner, no fixtures", false, false, false, 1.0f, false, 1.0f, 1.0f},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        b2World world(b2Vec2(0.0f, 0.0f));
        TestOwner owner;
        owner.mass = 2.0f;
        owner.customInertia = row.customInertia;
        // Set in every row but expected in only one, so a body that took it without customInertia
        // would show 5 instead of 1/3 or 1.
        owner.inertia = 5.0f;
        TestCollider collider;
        collider.trigger = row.trigger;
        b2Body* body = MakeBody(&world, b2_dynamicBody, b2Vec2(1.0f, 2.0f), row.hasOwner ? &owner : nullptr);
        if (row.fixture)
            AddBox(body, 0.5f, 0.5f, row.density, 0.6f, 0.0f, &collider);
        // The row without fixtures depends on a reset: a new dynamic body starts with inertia 0,
        // as the constructor test below expects, not with 1.
        body->ResetMassData();
        EXPECT_FLOAT_EQ(body->GetMass(), row.mass);
        EXPECT_FLOAT_EQ(body->m_invMass, 1.0f / row.mass);
        EXPECT_NEAR(body->m_I, row.inertia, 1e-6f);
        // Taking the inverse magnifies rounding: at inertia 1/6 an error of 1e-6 grows about 36
        // times, which the wider tolerance leaves room for.
        EXPECT_NEAR(body->m_invI, 1.0f / row.inertia, 1e-4f);
        // The box is centred on the body's origin, so the centre of mass stays at the body's
        // position.
        EXPECT_EQ(body->GetWorldCenter(), b2Vec2(1.0f, 2.0f));
        if (row.hasOwner)
        {
            // Every reset ends with the owner's constraints, never remove-only.
            ASSERT_FALSE(owner.applyConstraintsCalls.empty());
            // The assertion above matters here, since an empty list would let this loop pass
            // without checking anything.
            for (bool removeOnly : owner.applyConstraintsCalls)
                EXPECT_FALSE(removeOnly);
        }
    }
}

// The linear velocity is that of the centre of mass, so moving the centre of a spinning body has
// to add w x shift to it. The starting velocity (1, 0) cancels the added (-1, 0) exactly.
TEST(SolverBodyMass, CustomCentreShiftsAndTurnsTheVelocity)
{
    b2World world(b2Vec2(0.0f, 0.0f));
    TestOwner owner;
    owner.mass = 2.0f;
    b2Body* body = MakeBody(&world, b2_dynamicBody, b2Vec2(3.0f, 0.0f), &owner);
    AddBox(body, 0.5f, 0.5f);
    body->SetTransform(b2Vec2(3.0f, 0.0f), 0.5f * b2_pi);
    body->SetAngularVelocity(2.0f);
    body->SetLinearVelocity(b2Vec2(1.0f, 0.0f));

    // Switched on only after the velocities are set. Until then the centre lies at the body's
    // origin, which gives the reset below a real shift to account for.
    owner.customCenter = true;
    owner.center = b2Vec2(0.5f, 0.0f);
    body->ResetMassData();

    // Turned by 90 degrees the local offset (0.5, 0) is (0, 0.5) in the world;
    // w x (0, 0.5) = (-1, 0).
    EXPECT_NEAR(body->GetWorldCenter().x, 3.0f, 1e-6f);
    EXPECT_NEAR(body->GetWorldCenter().y, 0.5f, 1e-6f);
    EXPECT_EQ(body->GetLocalCenter(), b2Vec2(0.5f, 0.0f));
    EXPECT_NEAR(body->GetLinearVelocity().x, 0.0f, 1e-6f);
    EXPECT_NEAR(body->GetLinearVelocity().y, 0.0f, 1e-6f);
    // The start of the sweep must follow its end, or the change of centre would look like a motion
    // the body never made.
    EXPECT_EQ(body->m_sweep.c0, body->m_sweep.c);
}

TEST(SolverBodyMass, FixedRotationStopsTheSpinAndKeepsTheOwnerMass)
{
    b2World world(b2Vec2(0.0f, 0.0f));
    TestOwner owner;
    owner.mass = 3.0f;
    b2Body* body = MakeBody(&world, b2_dynamicBody, b2Vec2(0.0f, 0.0f), &owner);
    AddBox(body, 0.5f, 0.5f);
    body->SetAngularVelocity(4.0f);
    // Adding the box has already called the owner, so the later checks count from here.
    const size_t calls = owner.applyConstraintsCalls.size();

    body->SetFixedRotation(true);
    EXPECT_EQ(body->GetAngularVelocity(), 0.0f);
    EXPECT_EQ(body->GetMass(), 3.0f);
    EXPECT_EQ(body->m_I, 0.0f);
    // With a zero inverse inertia, no torque or off-centre impulse can turn the body.
    EXPECT_EQ(body->m_invI, 0.0f);
    EXPECT_EQ(owner.applyConstraintsCalls.size(), calls + 1);

    // An unchanged flag does nothing, which ends the owner's recursion.
    body->SetFixedRotation(true);
    EXPECT_EQ(owner.applyConstraintsCalls.size(), calls + 1);
}

// Adding a fixture recomputes the mass only if the fixture has density, while destroying one does
// so regardless. The owner's call count tells the two apart.
TEST(SolverBodyMass, ZeroDensityFixtureKeepsMassDataButDestroyingAnyFixtureResetsIt)
{
    b2World world(b2Vec2(0.0f, 0.0f));
    TestOwner owner;
    owner.mass = 2.0f;
    b2Body* body = MakeBody(&world, b2_dynamicBody, b2Vec2(0.0f, 0.0f), &owner);
    AddBox(body, 0.5f, 0.5f);
    const size_t afterDense = owner.applyConstraintsCalls.size();
    // Creating the body does not call the owner; the one call comes from the dense box.
    EXPECT_EQ(afterDense, 1u);

    b2Fixture* light = AddBox(body, 2.0f, 2.0f, 0.0f);
    EXPECT_EQ(owner.applyConstraintsCalls.size(), afterDense);
    EXPECT_EQ(body->GetFixtureCount(), 2);
    // New fixtures go to the head of the body's list.
    EXPECT_EQ(body->GetFixtureList(), light);
    EXPECT_TRUE(world.m_flags & b2World::e_newFixture);

    body->DestroyFixture(light);
    EXPECT_EQ(owner.applyConstraintsCalls.size(), afterDense + 1);
    EXPECT_EQ(body->GetFixtureCount(), 1);
    // Only the dense box counts: its 1/6 times the owner's mass 2.
    EXPECT_NEAR(body->m_I, 1.0f / 3.0f, 1e-6f);
}

TEST(SolverBody, ConstructorTakesTheDefinition)
{
    b2World world(b2Vec2(0.0f, 0.0f));
    b2BodyDef def;
    def.type = b2_kinematicBody;
    def.position = b2Vec2(1.0f, -2.0f);
    def.angle = 0.25f;
    def.linearVelocity = b2Vec2(3.0f, 4.0f);
    def.angularVelocity = 1.5f;
    def.allowSleep = false;
    def.bullet = true;
    def.gravityScale = 0.5f;
    b2Body* body = world.CreateBody(&def);
    // The whole flag word is compared, so a sleep flag left set despite allowSleep = false would
    // fail here as well.
    EXPECT_EQ(body->m_flags, b2Body::e_awakeFlag | b2Body::e_bulletFlag | b2Body::e_activeFlag);
    EXPECT_EQ(body->GetMass(), 0.0f);
    EXPECT_EQ(body->m_sweep.c0, def.position);
    EXPECT_EQ(body->m_sweep.a0, 0.25f);
    // Both ends of the sweep start at the definition's pose, with no part of a step used up.
    EXPECT_EQ(body->m_sweep.alpha0, 0.0f);
    EXPECT_EQ(body->GetLinearVelocity(), def.linearVelocity);
    EXPECT_EQ(body->GetGravityScale(), 0.5f);

    // The same definition serves again with only its type changed, so any difference in mass comes
    // from the type.
    def.type = b2_dynamicBody;
    b2Body* dynamic = world.CreateBody(&def);
    // A dynamic body has mass 1 before it gets any fixture, and its inertia stays 0 until the mass
    // data are reset.
    EXPECT_EQ(dynamic->GetMass(), 1.0f);
    EXPECT_EQ(dynamic->m_invMass, 1.0f);
    EXPECT_EQ(dynamic->m_I, 0.0f);
    // Bodies are linked in at the head, so the newest one comes first and leads to the older one.
    EXPECT_EQ(world.GetBodyList(), dynamic);
    EXPECT_EQ(dynamic->GetNext(), body);
    EXPECT_EQ(world.GetBodyCount(), 2);
}

TEST(SolverBody, OnlyTwoStaticBodiesAreKeptApart)
{
    struct Row
    {
        b2BodyType a, b;
        bool collide;
    };
    const Row rows[] = {
        {b2_staticBody, b2_staticBody, false},    {b2_staticBody, b2_kinematicBody, true}, {b2_kinematicBody, b2_kinematicBody, true},
        {b2_kinematicBody, b2_dynamicBody, true}, {b2_staticBody, b2_dynamicBody, true},   {b2_dynamicBody, b2_dynamicBody, true},
    };
    for (const Row& row : rows)
    {
        b2World world(b2Vec2(0.0f, 0.0f));
        b2Body* a = MakeBody(&world, row.a, b2Vec2(0.0f, 0.0f));
        b2Body* b = MakeBody(&world, row.b, b2Vec2(0.0f, 0.0f));
        // Asked from both sides, because the answer must not depend on which body is the caller.
        EXPECT_EQ(a->ShouldCollide(b), row.collide) << row.a << " " << row.b;
        EXPECT_EQ(b->ShouldCollide(a), row.collide) << row.a << " " << row.b;
    }
}

TEST(SolverBody, MadeStaticItStopsEndsItsContactsAndItsPairsAreFoundAgain)
{
    b2World world(b2Vec2(0.0f, 0.0f));
    TestListener listener;
    world.SetContactListener(&listener);
    b2Body* a = MakeBody(&world, b2_dynamicBody, b2Vec2(0.0f, 0.0f));
    AddBox(a, 0.5f, 0.5f);
    // The boxes of a and b overlap by 0.1, and both reach 0.05 into the ground, whose top is at
    // -0.45. That makes three touching pairs.
    b2Body* b = MakeBody(&world, b2_dynamicBody, b2Vec2(0.9f, 0.0f));
    AddBox(b, 0.5f, 0.5f);
    b2Body* ground = MakeBody(&world, b2_staticBody, b2Vec2(0.0f, -0.95f));
    AddBox(ground, 2.0f, 0.5f, 0.0f);
    world.Step(0.0f, 8, 3);
    ASSERT_EQ(world.GetContactCount(), 3);
    ASSERT_EQ(listener.begins, 3);

    // Gives the body velocity, spin and force, so that SetType has something to clear.
    a->SetLinearVelocity(b2Vec2(1.0f, 2.0f));
    a->SetAngularVelocity(3.0f);
    a->ApplyForceToCenter(b2Vec2(5.0f, 0.0f), true);
    a->SetType(b2_staticBody);
    EXPECT_EQ(a->GetLinearVelocity(), b2Vec2(0.0f, 0.0f));
    EXPECT_EQ(a->GetAngularVelocity(), 0.0f);
    EXPECT_EQ(a->m_force, b2Vec2(0.0f, 0.0f));
    EXPECT_EQ(a->GetMass(), 0.0f);
    EXPECT_EQ(a->GetContactList(), nullptr);
    // The a-b and a-ground contacts end at once, inside SetType; b and the ground keep theirs.
    EXPECT_EQ(listener.ends, 2);
    EXPECT_EQ(world.GetContactCount(), 1);

    // The a-b pair comes back at the next pair update; a and the ground are
    // both static now.
    world.Step(1.0f / 60.0f, 8, 3);
    EXPECT_EQ(world.GetContactCount(), 2);
    // Three begins from the first step plus one for the renewed a-b contact.
    EXPECT_EQ(listener.begins, 4);
}

TEST(SolverBody, SetTransformNeitherWakesNorSearchesPairs)
{
    b2World world(b2Vec2(0.0f, 0.0f));
    b2Body* a = MakeBody(&world, b2_dynamicBody, b2Vec2(0.0f, 0.0f));
    AddBox(a, 0.5f, 0.5f);
    b2Body* b = MakeBody(&world, b2_dynamicBody, b2Vec2(5.0f, 0.0f));
    AddBox(b, 0.5f, 0.5f);
    world.Step(0.0f, 8, 3);
    // Put to sleep first, so that any waking by SetTransform would show.
    b->SetAwake(false);

    b->SetTransform(b2Vec2(0.5f, 0.0f), 0.5f);
    EXPECT_FALSE(b->IsAwake());
    // The boxes overlap by now, but a new contact has to wait for the pair search of the next
    // step.
    EXPECT_EQ(world.GetContactCount(), 0);
    EXPECT_EQ(b->GetPosition(), b2Vec2(0.5f, 0.0f));
    // Both ends of the sweep jump to the new pose, so a teleport leaves no path to sweep along.
    EXPECT_EQ(b->m_sweep.a0, 0.5f);
    EXPECT_EQ(b->m_sweep.c0, b->m_sweep.c);

    world.Step(1.0f / 60.0f, 8, 3);
    EXPECT_EQ(world.GetContactCount(), 1);
}

TEST(SolverBody, DeactivatingDropsProxiesAndContactsAndActivatingBringsThemBack)
{
    b2World world(b2Vec2(0.0f, 0.0f));
    b2Body* a = MakeBody(&world, b2_dynamicBody, b2Vec2(0.0f, 0.0f));
    b2Fixture* fa = AddBox(a, 0.5f, 0.5f);
    b2Body* b = MakeBody(&world, b2_dynamicBody, b2Vec2(0.5f, 0.0f));
    AddBox(b, 0.5f, 0.5f);
    world.Step(0.0f, 8, 3);
    ASSERT_EQ(world.GetContactCount(), 1);

    a->SetActive(false);
    EXPECT_EQ(fa->GetProxyCount(), 0);
    // Only b's proxy remains in the world; the fixture of a still exists without one.
    EXPECT_EQ(world.GetProxyCount(), 1);
    EXPECT_EQ(world.GetContactCount(), 0);
    EXPECT_EQ(b->GetContactList(), nullptr);

    // Fixtures made on an inactive body get no proxies.
    b2Fixture* extra = AddCircle(a, 0.2f);
    EXPECT_EQ(extra->GetProxyCount(), 0);

    a->SetActive(true);
    EXPECT_EQ(fa->GetProxyCount(), 1);
    // Activation also gives a proxy to the circle added meanwhile: two for a and one for b.
    EXPECT_EQ(world.GetProxyCount(), 3);
    world.Step(0.0f, 8, 3);
    // The box and the circle of a both overlap b's box, and fixtures of one body make no contact
    // with each other.
    EXPECT_EQ(world.GetContactCount(), 2);
}

TEST(SolverBody, NonFiniteSettersAreReportedInCheckedBuilds)
{
#if VELKA_ASSERTS
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    b2World world(b2Vec2(0.0f, -10.0f));
    b2Body* body = MakeBody(&world, b2_dynamicBody, b2Vec2(0.0f, 0.0f));
    AddBox(body, 0.5f, 0.5f);

    // Starts after the set-up, so it holds only messages from the calls below.
    LogCapture capture;
    // Ten bad calls follow. An assertion only logs here and lets the test run on, so the order of
    // the messages has to match the order of the calls.
    body->SetTransform(b2Vec2(nan, 0.0f), 0.0f);
    body->SetTransform(b2Vec2(0.0f, 0.0f), inf);
    body->SetLinearVelocity(b2Vec2(0.0f, nan));
    body->SetAngularVelocity(inf);
    body->ApplyForce(b2Vec2(nan, 0.0f), b2Vec2(0.0f, 0.0f), true);
    body->ApplyForceToCenter(b2Vec2(0.0f, -inf), true);
    body->ApplyTorque(nan, true);
    body->ApplyLinearImpulse(b2Vec2(nan, 0.0f), b2Vec2(0.0f, 0.0f), true);
    body->ApplyAngularImpulse(nan, true);
    world.SetGravity(b2Vec2(0.0f, nan));
    const std::vector<std::string> asserts = capture.Messages(LogType_Assert);
    const std::vector<std::string> expected = {
        "b2Body: non-finite transform",        "b2Body: non-finite transform", "b2Body: non-finite linear velocity",
        "b2Body: non-finite angular velocity", "b2Body: non-finite force",     "b2Body: non-finite force",
        "b2Body: non-finite torque",           "b2Body: non-finite impulse",   "b2Body: non-finite impulse",
        "b2World: non-finite gravity",
    };
    // Comparing the full lists also rules out a second message from the same call.
    EXPECT_EQ(asserts, expected);

    // Finite values pass silently.
    capture.Clear();
    body->SetTransform(b2Vec2(1.0f, 2.0f), 0.5f);
    body->SetLinearVelocity(b2Vec2(1.0f, 0.0f));
    world.SetGravity(b2Vec2(0.0f, -9.81f));
    EXPECT_TRUE(capture.Messages(LogType_Assert).empty());
#else
    GTEST_SKIP() << "assertions are compiled out of this build";
#endif
}
} // namespace worldtest
