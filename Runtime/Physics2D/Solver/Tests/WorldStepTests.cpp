/*
 * Steps small worlds and compares the result with values worked out by hand: one-step integration,
 * clamping, the zero-length step, locking during callbacks, bullets and sensors. Ray casts and box
 * queries are tested through logging callbacks whose return value steers the search. Tests that
 * change the global settings create a SettingsGuard first and write the settings before they step.
 * The last tests watch the scratch allocator, which must be empty whenever a step ends, and finish
 * with a death test that leaves a block behind on purpose.
 */
#include "Runtime/Physics2D/Solver/Tests/WorldTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include <unistd.h>

namespace worldtest
{

TEST(SolverWorldStep, FreeFallOneStep)
{
    b2World world(b2Vec2(0.0f, -9.81f));
    b2Body* body = MakeBody(&world, b2_dynamicBody, b2Vec2(0.0f, 0.0f));
    AddCircle(body, 0.5f);
    world.Step(0.02f, 8, 3);
    // Velocity is updated first: -9.81 * 0.02 = -0.1962. Position then uses the new velocity,
    // giving -0.1962 * 0.02 = -0.003924. Using the old velocity would leave the body at 0.
    EXPECT_FLOAT_EQ(body->GetLinearVelocity().y, -0.1962f);
    EXPECT_EQ(body->GetLinearVelocity().x, 0.0f);
    EXPECT_FLOAT_EQ(body->GetPosition().y, -0.003924f);
    EXPECT_FLOAT_EQ(world.GetInvDt0(), 50.0f);
}

TEST(SolverWorldStep, GravityScaleForceAndDampingIntegrate)
{
    b2World world(b2Vec2(0.0f, -10.0f));
    b2Body* body = MakeBody(&world, b2_dynamicBody, b2Vec2(0.0f, 0.0f));
    AddCircle(body, 0.5f); // mass pi / 4
    body->SetGravityScale(0.5f);
    body->SetLinearDamping(2.0f);
    // Scaling by the mass makes the acceleration exactly 4, whatever the circle weighs.
    body->ApplyForceToCenter(b2Vec2(body->GetMass() * 4.0f, 0.0f), true);
    world.Step(0.1f, 8, 3);
    // v = dt (scale g + F / m) / (1 + dt d) = 0.1 (4, -5) / 1.2
    EXPECT_NEAR(body->GetLinearVelocity().x, 0.4f / 1.2f, 1e-6f);
    EXPECT_NEAR(body->GetLinearVelocity().y, -0.5f / 1.2f, 1e-6f);
    // The force lasts for one step. If it were kept, it would be applied again in the next.
    EXPECT_EQ(body->m_force, b2Vec2(0.0f, 0.0f));
}

TEST(SolverWorldStep, TranslationIsClampedPerStep)
{
    struct Row
    {
        float dt;
        float maxTranslation;
        float speed;
        float expected;
    };
    // The limit applies to the distance covered in a step. 6000 * 0.02 = 120 exceeds 100, so the
    // speed drops to 100 / 0.02 = 5000, while at 0.01 the distance is 60 and the speed stays. A
    // limit of 10 gives 10 / 0.02 = 500.
    const Row rows[] = {
        {0.02f, 100.0f, 6000.0f, 5000.0f},
        {0.01f, 100.0f, 6000.0f, 6000.0f},
        // A lower limit written between steps clamps the next one.
        {0.02f, 10.0f, 6000.0f, 500.0f},
    };
    for (const Row& row : rows)
    {
        SettingsGuard guard;
        b2RuntimeSettings s = b2_runtimeSettings;
        s.maxTranslation = row.maxTranslation;
        b2WriteRuntimeSettings(s);
        b2World world(b2Vec2(0.0f, 0.0f));
        b2Body* body = MakeBody(&world, b2_dynamicBody, b2Vec2(0.0f, 0.0f));
        AddCircle(body, 0.5f);
        body->SetLinearVelocity(b2Vec2(row.speed, 0.0f));
        world.Step(row.dt, 8, 3);
        EXPECT_FLOAT_EQ(body->GetLinearVelocity().x, row.expected) << row.dt;
        // The position must follow the clamped speed, so the limit has to act before the body is
        // moved.
        EXPECT_NEAR(body->GetPosition().x, row.dt * row.expected, 1e-3f);
    }
}

TEST(SolverWorldStep, RotationIsClampedPerStepBeforeAndAfterTheSettingsLoad)
{
    SettingsGuard guard;
    struct Row
    {
        bool settingsLoaded;
        float omega;
        float perStep;
    };
    // 400 * 0.02 = 8 radians pass untouched under the settings in force when the guard was made,
    // and 10000 * 0.02 = 200 is cut to about 157.08. With the written defaults the same 8 radians
    // are cut to about 6.28.
    const Row rows[] = {
        {false, 400.0f, 8.0f},
        {false, 10000.0f, 157.079636f},
        {true, 400.0f, 6.2831855f},
    };
    for (const Row& row : rows)
    {
        // Starts each row from the saved values, so what an earlier row wrote cannot leak into
        // this one.
        b2_runtimeSettings = guard.saved;
        if (row.settingsLoaded)
            b2WriteRuntimeSettings(SettingsDefaults());
        b2World world(b2Vec2(0.0f, 0.0f));
        b2Body* body = MakeBody(&world, b2_dynamicBody, b2Vec2(0.0f, 0.0f));
        AddCircle(body, 0.5f);
        body->SetAngularVelocity(row.omega);
        world.Step(0.02f, 8, 3);
        EXPECT_NEAR(body->GetAngle(), row.perStep, 1e-4f) << row.omega;
        // The angular velocity itself is scaled down. If only the angle were limited, the excess
        // spin would carry over into later steps.
        EXPECT_NEAR(body->GetAngularVelocity() * 0.02f, row.perStep, 1e-4f) << row.omega;
    }
}

TEST(SolverWorldStep, ZeroStepMovesNothingClearsForcesAndKeepsInvDt0)
{
    b2World world(b2Vec2(0.0f, -10.0f));
    TestListener listener;
    world.SetContactListener(&listener);
    MakeGround(&world);
    // At 0.4 the box overlaps the ground, so the contact begins in the first step.
    b2Body* body = MakeBody(&world, b2_dynamicBody, b2Vec2(0.0f, 0.4f));
    AddBox(body, 0.5f, 0.5f);
    world.Step(1.0f / 60.0f, 8, 3);
    const b2Vec2 position = body->GetPosition();
    const b2Vec2 velocity = body->GetLinearVelocity();

    // The force acts at (0, 1), above the centre of the box, so it produces a torque as well and
    // both accumulators have something to clear.
    body->ApplyForce(b2Vec2(10.0f, 0.0f), b2Vec2(0.0f, 1.0f), true);
    world.Step(0.0f, 8, 3);
    EXPECT_EQ(body->GetPosition(), position);
    EXPECT_EQ(body->GetLinearVelocity(), velocity);
    EXPECT_EQ(body->m_force, b2Vec2(0.0f, 0.0f));
    EXPECT_EQ(body->m_torque, 0.0f);
    // Still the 60 of the step before. A zero-length step has no usable inverse and must not
    // overwrite it.
    EXPECT_FLOAT_EQ(world.GetInvDt0(), 60.0f);
    // The contact passes still ran.
    EXPECT_EQ(listener.begins, 1);
    // The touching pair gets one call in the normal step and one in the zero-length step.
    EXPECT_GE(listener.preSolves, 2);
}

// Tries from inside a callback to create and destroy a body, add a fixture and move a body, and
// keeps what the calls returned for the test to inspect.
struct CreatingListener : b2ContactListener
{
    b2World* world = nullptr;
    b2Body* victim = nullptr;
    // Starts as a non-null dummy that is never dereferenced. Finding nullptr afterwards proves
    // that the call ran and was refused, not that the callback was skipped.
    b2Body* created = reinterpret_cast<b2Body*>(1);
    b2Fixture* fixture = reinterpret_cast<b2Fixture*>(1);
    bool lockedSeen = false;

    void BeginContact(b2Contact* contact) override
    {
        lockedSeen = world->IsLocked();
        b2BodyDef def;
        created = world->CreateBody(&def);
        world->DestroyBody(victim);
        b2PolygonShape box;
        box.SetAsBox(1.0f, 1.0f);
        b2FixtureDef fd;
        fd.shape = &box;
        fixture = contact->GetFixtureA()->GetBody()->CreateFixture(&fd);
        contact->GetFixtureA()->GetBody()->SetTransform(b2Vec2(100.0f, 100.0f), 0.0f);
    }
};

TEST(SolverWorldStep, CallbacksCannotCreateOrDestroyWhileLocked)
{
    b2World world(b2Vec2(0.0f, -10.0f));
    CreatingListener listener;
    listener.world = &world;
    MakeGround(&world);
    // At 0.45 the box overlaps the ground from the start, so BeginContact fires in the single step
    // taken.
    b2Body* body = MakeBody(&world, b2_dynamicBody, b2Vec2(0.0f, 0.45f));
    AddBox(body, 0.5f, 0.5f);
    // Placed away from the colliding pair, so it has no contact of its own.
    listener.victim = MakeBody(&world, b2_dynamicBody, b2Vec2(5.0f, 5.0f));
    world.SetContactListener(&listener);
    world.Step(1.0f / 60.0f, 8, 3);

    EXPECT_TRUE(listener.lockedSeen);
    EXPECT_EQ(listener.created, nullptr);
    EXPECT_EQ(listener.fixture, nullptr);
    // The ground, the box and the victim are all still there and nothing was added.
    EXPECT_EQ(world.GetBodyCount(), 3);
    EXPECT_NEAR(body->GetPosition().x, 0.0f, 1e-3f);
    EXPECT_FALSE(world.IsLocked());
    // The same call succeeds once the step has ended, so the refusal came from the lock and not
    // from the body.
    world.DestroyBody(listener.victim);
    EXPECT_EQ(world.GetBodyCount(), 2);
}

// A 0.2 box crossing a thin static edge at 300 units/s (5 units a step).
float FinalHeightCrossingAnEdge(bool bullet)
{
    b2World world(b2Vec2(0.0f, 0.0f));
    b2Body* ground = MakeBody(&world, b2_staticBody, b2Vec2(0.0f, 0.0f));
    AddEdge(ground, b2Vec2(-10.0f, 0.0f), b2Vec2(10.0f, 0.0f));
    b2Body* body = MakeBody(&world, b2_dynamicBody, b2Vec2(0.0f, 2.0f));
    AddBox(body, 0.1f, 0.1f);
    body->SetBullet(bullet);
    body->SetLinearVelocity(b2Vec2(0.0f, -300.0f));
    // Ten steps would take an unhindered body from 2 down to -48. The first one already goes from
    // 2 to -3, straight over the edge.
    for (int i = 0; i < 10; ++i)
        world.Step(1.0f / 60.0f, 8, 3);
    return body->GetPosition().y;
}

TEST(SolverWorldStep, OnlyBulletsStopAtTheirTimeOfImpact)
{
    // A body without the bullet flag passes even a static edge here, so fast bodies that must not
    // tunnel need the flag.
    EXPECT_LT(FinalHeightCrossingAnEdge(false), -10.0f);
    const float bulletHeight = FinalHeightCrossingAnEdge(true);
    EXPECT_GT(bulletHeight, 0.0f);
    // A box with half height 0.1 stopped on the edge has its centre slightly above 0.1.
    EXPECT_LT(bulletHeight, 0.2f);
}

TEST(SolverWorldStep, BulletStopsOnAFallingBodyButTwoPlainBodiesPass)
{
    // Two dynamic bodies get continuous collision only when one is a bullet.
    for (const bool bullet : {false, true})
    {
        b2World world(b2Vec2(0.0f, 0.0f));
        b2Body* wall = MakeBody(&world, b2_dynamicBody, b2Vec2(0.0f, 0.0f));
        AddBox(wall, 5.0f, 0.05f, 100.0f);
        b2Body* body = MakeBody(&world, b2_dynamicBody, b2Vec2(0.0f, 2.0f));
        AddBox(body, 0.1f, 0.1f);
        body->SetBullet(bullet);
        body->SetLinearVelocity(b2Vec2(0.0f, -300.0f));
        // One step is enough: unhindered, the body goes from 2 to -3, well below the wall at 0.
        world.Step(1.0f / 60.0f, 8, 3);
        if (bullet)
            EXPECT_GT(body->GetPosition().y, 0.0f);
        else
            EXPECT_LT(body->GetPosition().y, -2.0f);
    }
}

// A sensor body on a static box, stepped until it sleeps in contact.
b2Body* SensorBodyRestingOnGround(b2World& world)
{
    b2Body* ground = MakeBody(&world, b2_staticBody, b2Vec2(0.0f, 0.0f));
    AddBox(ground, 1.0f, 1.0f, 0.0f);
    // The body starts overlapping the static box. A sensor is not pushed out, and the callers use
    // worlds without gravity, so it stays in place until it sleeps.
    b2Body* body = MakeBody(&world, b2_dynamicBody, b2Vec2(0.5f, 0.0f));
    AddBox(body, 0.5f, 0.5f, 1.0f, 0.6f, 0.0f, nullptr, true);
    // Gives up after 120 steps, so callers must check that the body really sleeps before relying
    // on it.
    for (int steps = 0; body->IsAwake() && steps < 120; ++steps)
        world.Step(1.0f / 60.0f, 8, 3);
    return body;
}

TEST(SolverWorldStep, RestingSensorEndsItsContactInTheStepItIsMovedAway)
{
    b2World world(b2Vec2(0.0f, 0.0f));
    TestListener listener;
    world.SetContactListener(&listener);
    b2Body* body = SensorBodyRestingOnGround(world);
    ASSERT_FALSE(body->IsAwake());
    ASSERT_EQ(listener.begins, 1);
    ASSERT_EQ(listener.ends, 0);
    // A sensor contact reports begin and end but is never solved, so PreSolve is not called for
    // it.
    EXPECT_EQ(listener.preSolves, 0);

    // Moving the body does not wake it. The end of the contact must therefore be noticed while
    // both bodies are inactive, a state in which ordinary contacts are not updated.
    body->SetTransform(b2Vec2(50.0f, 0.0f), 0.0f);
    world.Step(1.0f / 60.0f, 8, 3);
    EXPECT_EQ(listener.ends, 1);
    EXPECT_FALSE(body->IsAwake());
    // The contact object outlives the touch. It stays in the list and merely reports that it no
    // longer touches.
    ASSERT_EQ(world.GetContactCount(), 1);
    EXPECT_FALSE(world.GetContactList()->IsTouching());
}

// Other sensors and solid fixtures that come and go leave the world knowing
// it still has a sensor to refresh.
TEST(SolverWorldStep, RestingSensorStillEndsItsContactAfterOtherFixturesGo)
{
    enum Going
    {
        kSensorFixture,
        kBodyWithSensors,
        kSolidFixtures,
    };
    // Each way of leaving gets a fresh world, so the three cannot influence one another.
    for (Going going : {kSensorFixture, kBodyWithSensors, kSolidFixtures})
    {
        SCOPED_TRACE(int(going));
        b2World world(b2Vec2(0.0f, 0.0f));
        TestListener listener;
        world.SetContactListener(&listener);
        // This body and the wall stand 20 away on either side, so the resting sensor's contact is
        // the only one that can add to the counts.
        b2Body* other = MakeBody(&world, b2_dynamicBody, b2Vec2(20.0f, 0.0f));
        b2Fixture* otherSensor = AddBox(other, 0.5f, 0.5f, 1.0f, 0.6f, 0.0f, nullptr, true);
        // The same body also carries a solid fixture, so destroying the whole body removes a
        // sensor and a non-sensor together.
        b2Fixture* solid = AddBox(other, 0.5f, 0.5f, 1.0f);
        b2Body* wall = MakeBody(&world, b2_staticBody, b2Vec2(-20.0f, 0.0f));
        b2Fixture* wallSolid = AddBox(wall, 1.0f, 1.0f, 0.0f);
        b2Body* body = SensorBodyRestingOnGround(world);
        ASSERT_FALSE(body->IsAwake());
        ASSERT_EQ(listener.ends, 0);

        if (going == kSensorFixture)
            other->DestroyFixture(otherSensor);
        else if (going == kBodyWithSensors)
            world.DestroyBody(other);
        else
        {
            // Removing solid fixtures must not be mistaken for the loss of a sensor.
            other->DestroyFixture(solid);
            wall->DestroyFixture(wallSolid);
        }
        body->SetTransform(b2Vec2(50.0f, 0.0f), 0.0f);
        world.Step(1.0f / 60.0f, 8, 3);
        EXPECT_EQ(listener.ends, 1);
        EXPECT_FALSE(body->IsAwake());
    }
}

struct RayLog : b2RayCastCallback
{
    float answer = -1.0f; // < -1 means "clip to the hit"
    std::vector<float> fractions;
    std::vector<b2Vec2> points, normals;
    float ReportFixture(b2Fixture*, const b2Vec2& point, const b2Vec2& normal, float fraction) override
    {
        fractions.push_back(fraction);
        points.push_back(point);
        normals.push_back(normal);
        // The return value steers the cast: -1 skips the fixture and goes on, 0 ends the cast, and
        // the hit's own fraction shortens the ray to that point.
        return answer < -1.0f ? fraction : answer;
    }
};

TEST(SolverWorldQueries, RayCastAnswersSteerTheCast)
{
    b2World world(b2Vec2(0.0f, 0.0f));
    // The boxes sit at x = 2, 4 and 6, so the near faces are at 1.5, 3.5 and 5.5, or fractions
    // 0.15, 0.35 and 0.55 of the ray.
    for (int i = 1; i <= 3; ++i)
    {
        b2Body* b = MakeBody(&world, b2_staticBody, b2Vec2(2.0f * static_cast<float>(i), 0.0f));
        AddBox(b, 0.5f, 0.5f, 0.0f);
    }
    const b2Vec2 p1(0.0f, 0.0f), p2(10.0f, 0.0f);

    RayLog all;
    world.RayCast(&all, p1, p2);
    ASSERT_EQ(all.fractions.size(), 3u);
    // Hits need not arrive from near to far, so each one is checked against its own fraction and
    // not against a fixed box.
    for (size_t i = 0; i < all.fractions.size(); ++i)
    {
        const float f = all.fractions[i];
        EXPECT_NEAR(all.points[i].x, 10.0f * f, 1e-5f);
        EXPECT_EQ(all.normals[i], b2Vec2(-1.0f, 0.0f));
    }

    RayLog first;
    first.answer = 0.0f;
    world.RayCast(&first, p1, p2);
    EXPECT_EQ(first.fractions.size(), 1u);

    RayLog clip;
    clip.answer = -2.0f;
    world.RayCast(&clip, p1, p2);
    ASSERT_FALSE(clip.fractions.empty());
    // Clipping to each hit ends on the nearest face; polygon casts ignore the skin.
    EXPECT_NEAR(clip.points.back().x, 1.5f, 1e-5f);
    // How many hits are reported depends on the order in which the boxes are visited, but once the
    // ray is clipped a later hit can only be nearer.
    for (size_t i = 1; i < clip.fractions.size(); ++i)
        EXPECT_LT(clip.fractions[i], clip.fractions[i - 1]);
}

struct QueryLog : b2QueryCallback
{
    bool answer = true;
    std::vector<b2Fixture*> fixtures;
    bool ReportFixture(b2Fixture* fixture) override
    {
        fixtures.push_back(fixture);
        return answer;
    }
};

TEST(SolverWorldQueries, QueryAABBReportsFatBoxesUntilFalse)
{
    b2World world(b2Vec2(0.0f, 0.0f));
    std::vector<b2Fixture*> made;
    for (int i = 0; i < 4; ++i)
    {
        b2Body* b = MakeBody(&world, b2_staticBody, b2Vec2(3.0f * static_cast<float>(i), 0.0f));
        made.push_back(AddCircle(b, 0.5f, 0.0f));
    }
    b2AABB box;
    box.lowerBound.Set(-1.0f, -1.0f);
    // The circles stand at x = 0, 3, 6 and 9. A box ending at x = 3 reaches the first two and
    // stays clear of the third.
    box.upperBound.Set(3.0f, 1.0f);
    QueryLog two;
    world.QueryAABB(&two, box);
    ASSERT_EQ(two.fixtures.size(), 2u);
    EXPECT_NE(two.fixtures[0], two.fixtures[1]);

    // The fat box (0.1 margin) is what counts: x = 2.45 reaches the second circle.
    box.upperBound.Set(2.45f, 1.0f);
    // The second circle begins at 2.5 and its fat box at 2.4, so 2.45 lies between the two.
    // Callers that need exact overlap have to test the shape themselves.
    QueryLog fat;
    world.QueryAABB(&fat, box);
    EXPECT_EQ(fat.fixtures.size(), 2u);

    box.upperBound.Set(20.0f, 1.0f);
    QueryLog stop;
    // All four circles lie in the box now, so a single report shows that returning false ended the
    // query.
    stop.answer = false;
    world.QueryAABB(&stop, box);
    EXPECT_EQ(stop.fixtures.size(), 1u);
}

TEST(SolverWorldStep, ScratchIsEmptyAfterEveryStep)
{
    b2World world(b2Vec2(0.0f, -10.0f));
    MakeGround(&world);
    std::vector<b2Body*> bodies;
    int32_t highWater = 0;
    for (int step = 0; step < 1000; ++step)
    {
        // Adds a body on every seventh step, 143 in total, with box or circle and bullet or not
        // depending on the step number.
        if (step % 7 == 0)
        {
            b2Body* b = MakeBody(&world, b2_dynamicBody, b2Vec2(static_cast<float>(step % 13) - 6.0f, 3.0f));
            if (step % 2)
                AddBox(b, 0.4f, 0.3f);
            else
                AddCircle(b, 0.35f);
            b->SetBullet(step % 3 == 0);
            bodies.push_back(b);
        }
        // Removes the oldest body, but only while more than four exist, so the first removal comes
        // at step 46.
        if (step % 23 == 0 && bodies.size() > 4)
        {
            world.DestroyBody(bodies.front());
            bodies.erase(bodies.begin());
        }
        // Puts the newest body to sleep by force, so steps also run with sleeping and awake bodies
        // mixed.
        if (step % 50 == 0 && !bodies.empty())
            bodies.back()->SetAwake(false);
        world.Step(1.0f / 60.0f, 8, 3);
        const b2StackAllocator& scratch = world.GetStackAllocator();
        // Bytes, entries and buffer position are checked separately, because a mismatched free
        // could reset one of them and leave another behind.
        ASSERT_EQ(scratch.GetAllocation(), 0) << step;
        ASSERT_EQ(scratch.GetEntryCount(), 0) << step;
        ASSERT_EQ(scratch.GetIndex(), 0) << step;
        // The allocator keeps a running maximum, so the value read last is the peak of the whole
        // run.
        highWater = scratch.GetMaxAllocation();
    }
    // Small scenes never leave the 100 KiB buffer.
    EXPECT_LT(highWater, b2_stackSize);
    EXPECT_GT(CountAwake(&world) + static_cast<int>(bodies.size()), 0);
}
TEST(SolverWorldStep, WorksWithoutAContactListener)
{
    b2World world(b2Vec2(0.0f, -10.0f));
    world.SetContactListener(nullptr);
    MakeGround(&world);
    b2Body* box = MakeBody(&world, b2_dynamicBody, b2Vec2(0.0f, 0.6f));
    AddBox(box, 0.5f, 0.5f);
    // A sensor in the same place as the box adds the sensor path. Nothing holds it up, so it falls
    // through the ground.
    b2Body* sensor = MakeBody(&world, b2_dynamicBody, b2Vec2(0.0f, 0.6f));
    AddCircle(sensor, 0.5f, 1.0f, 0.6f, 0.0f, true);
    b2Body* bullet = MakeBody(&world, b2_dynamicBody, b2Vec2(3.0f, 5.0f));
    AddCircle(bullet, 0.1f);
    bullet->SetBullet(true);
    // 400 units a second is about 6.7 a step from a height of 5, so the bullet needs the
    // time-of-impact path to stay above the ground.
    bullet->SetLinearVelocity(b2Vec2(0.0f, -400.0f));
    for (int i = 0; i < 60; ++i)
        world.Step(1.0f / 60.0f, 8, 3);
    EXPECT_GT(world.GetContactCount(), 0);
    EXPECT_NEAR(box->GetPosition().y, 0.5f, 0.03f);
    EXPECT_GT(bullet->GetPosition().y, 0.0f);
    // The box still rests on the ground, so this also ends a live contact with no listener to
    // tell.
    world.DestroyBody(box);
    world.DestroyBody(bullet);
    // The ground and the sensor body remain.
    EXPECT_EQ(world.GetBodyCount(), 2);
}

TEST(SolverWorldStepDeathTest, ScratchLeftAtTheEndOfAStepIsFatal)
{
    // In this style the child process runs the test binary again from the start instead of
    // continuing from a fork of the current process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // EXPECT_DEATH matches its pattern against standard error, so the child first points standard
    // output there. The 16 bytes taken before the step are never freed, and the check at the end
    // of the step must abort and name them.
    EXPECT_DEATH(
        {
            dup2(2, 1); // the fatal message goes to the log on standard output
            b2World world(b2Vec2(0.0f, -10.0f));
            AddCircle(MakeBody(&world, b2_dynamicBody, b2Vec2(0.0f, 0.0f)), 0.5f);
            world.m_stackAllocator.Allocate(16);
            world.Step(1.0f / 60.0f, 8, 3);
        },
        "16 bytes in 1 blocks of scratch left at the end of the step");
}
} // namespace worldtest
