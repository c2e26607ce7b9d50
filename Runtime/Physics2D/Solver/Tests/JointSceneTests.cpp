/*
 * Runs joints inside whole worlds, from single joints with a known answer to crowds where mainly
 * the bookkeeping can be checked. The early tests step a small world and compare positions, angles
 * or sleep with geometry worked out beforehand. JointedScene builds one fixed mixture of bodies
 * and joints, and two copies stepped side by side must end with the same bits. The last test keeps
 * lists of raw pointers beside the world, which owns the objects, so those lists are renewed after
 * each destroy before another pick.
 */
#include "Runtime/Physics2D/Solver/Tests/JointTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace jointtest
{
using worldtest::AddBox;
using worldtest::AddCircle;
using worldtest::CountAwake;
using worldtest::MakeBody;

namespace
{
constexpr float kSceneStep = 1.0f / 60.0f;

// Code below indexes this with the literal 11, so the two must change together. Revolute and
// prismatic stand before gear, so a walk in order has both partners ready when it first reaches a
// gear at index 5.
const b2JointType kEveryKind[] = {e_revoluteJoint, e_prismaticJoint, e_distanceJoint, e_pulleyJoint, e_mouseJoint, e_gearJoint,
                                  e_wheelJoint,    e_weldJoint,      e_frictionJoint, e_ropeJoint,   e_motorJoint};

// Converts one world point into each body's frame, so both anchors coincide and the joint starts
// with no position error. The bodies must already stand where they are to be joined.
b2RevoluteJoint* Pin(b2World* world, b2Body* a, b2Body* b, b2Vec2 worldPoint)
{
    b2RevoluteJointDef d;
    d.bodyA = a;
    d.bodyB = b;
    d.localAnchorA = a->GetLocalPoint(worldPoint);
    d.localAnchorB = b->GetLocalPoint(worldPoint);
    return static_cast<b2RevoluteJoint*>(world->CreateJoint(&d));
}
} // namespace

TEST(SolverJointScenes, RevolutePendulumKeepsItsLength)
{
    b2World world(b2Vec2(0.0f, -10.0f));
    b2Body* ground = MakeBody(&world, b2_staticBody, b2Vec2(0.0f, 0.0f));
    b2Body* bob = MakeBody(&world, b2_dynamicBody, b2Vec2(5.0f, 10.0f));
    AddCircle(bob, 0.25f);
    // The bob starts level with the pivot and 5 to its right, so its anchor is (-5, 0) in its own
    // frame and its lowest height is 10 - 5 = 5.
    Pin(&world, ground, bob, b2Vec2(0.0f, 10.0f));
    float lowest = 10.0f;
    for (int i = 0; i < 600; ++i)
    {
        world.Step(kSceneStep, 8, 3);
        ASSERT_NEAR(b2Distance(bob->GetPosition(), b2Vec2(0.0f, 10.0f)), 5.0f, 0.01f) << "step " << i;
        lowest = b2Min(lowest, bob->GetPosition().y);
    }
    EXPECT_NEAR(lowest, 5.0f, 0.05f); // it did swing through the bottom
}

TEST(SolverJointScenes, HangingChainOfTwentyLinksComesToRestAndSleeps)
{
    b2World world(b2Vec2(0.0f, -10.0f));
    b2Body* ceiling = MakeBody(&world, b2_staticBody, b2Vec2(0.0f, 30.0f));
    AddBox(ceiling, 2.0f, 0.25f, 0.0f);
    b2Body* previous = ceiling;
    std::vector<b2Body*> links;
    for (int i = 0; i < 20; ++i)
    {
        // Link i is pinned at height 30 - i and centred half a unit lower: link 0 at 29.5, link 19
        // at 10.5.
        const float top = 30.0f - static_cast<float>(i);
        b2Body* link = MakeBody(&world, b2_dynamicBody, b2Vec2(0.0f, top - 0.5f));
        AddBox(link, 0.125f, 0.5f, 20.0f, 0.2f);
        Pin(&world, previous, link, b2Vec2(0.0f, top));
        links.push_back(link);
        previous = link;
    }
    // Every pin starts 0.02 apart, so the joints have work to do before the
    // chain can rest.
    for (size_t i = 0; i < links.size(); ++i)
        links[i]->SetTransform(links[i]->GetPosition() - b2Vec2(0.0f, 0.02f * static_cast<float>(i + 1)), 0.0f);

    int steps = 0;
    while (steps < 3000 && CountAwake(&world) > 0)
    {
        world.Step(kSceneStep, 8, 3);
        ++steps;
    }
    // Fails when the loop ran into its cap, 50 simulated seconds, instead of ending because
    // nothing was awake.
    EXPECT_LT(steps, 3000);
    EXPECT_EQ(CountAwake(&world), 0);
    // At rest it hangs straight down, each link stretched by no more than the slop.
    EXPECT_NEAR(links.back()->GetPosition().x, 0.0f, 0.05f);
    EXPECT_NEAR(links.back()->GetPosition().y, 10.5f, 0.05f);
}

TEST(SolverJointScenes, BodyOnAVerticalWheelAxisKeepsItsXExactly)
{
    b2World world(b2Vec2(0.0f, -10.0f));
    b2Body* ground = MakeBody(&world, b2_staticBody, b2Vec2(0.0f, 0.0f));
    b2Body* body = MakeBody(&world, b2_dynamicBody, b2Vec2(1.25f, 20.0f));
    AddBox(body, 0.5f, 0.5f);
    body->SetAngularVelocity(3.0f);
    b2WheelJointDef d;
    d.Initialize(ground, body, body->GetPosition(), b2Vec2(0.0f, 1.0f));
    ASSERT_NE(world.CreateJoint(&d), nullptr);
    for (int i = 0; i < 120; ++i)
    {
        world.Step(kSceneStep, 8, 3);
        // Exact equality is meant: 1.25 has an exact float value, and a rounding error from a
        // sideways correction would show.
        ASSERT_EQ(body->GetWorldCenter().x, 1.25f) << "step " << i;
    }
    EXPECT_LT(body->GetPosition().y, 5.0f);
    EXPECT_NE(body->GetAngle(), 0.0f); // rotation stays free
}

namespace
{
// 200 boxes over a ground with 150 joints of every kind among them.
struct JointedScene
{
    b2World world{b2Vec2(0.0f, -10.0f)};
    std::vector<b2Body*> bodies;

    JointedScene()
    {
        b2Body* ground = MakeBody(&world, b2_staticBody, b2Vec2(0.0f, -0.5f));
        AddBox(ground, 60.0f, 0.5f, 0.0f);
        for (int i = 0; i < 200; ++i)
        {
            // Fills rows of 20 from the bottom up: i = 45 is column 5 of row 2, at x = -30 + 15 =
            // -15 and y = 1 + 4 = 5.
            const float x = -30.0f + 3.0f * static_cast<float>(i % 20);
            const float y = 1.0f + 2.0f * static_cast<float>(i / 20);
            b2Body* b = MakeBody(&world, b2_dynamicBody, b2Vec2(x, y));
            AddBox(b, 0.4f, 0.4f);
            bodies.push_back(b);
        }
        b2Joint* lastRevolute = nullptr;
        b2Joint* lastPrismatic = nullptr;
        int made = 0;
        for (int i = 0; made < 150; ++i)
        {
            const b2JointType type = kEveryKind[i % 11];
            b2Body* a = bodies[static_cast<size_t>(i % 200)];
            // Scatters partners over the grid in a repeatable way: i = 3 joins body 3 to body (111
            // + 11) % 200 = 122.
            b2Body* b = bodies[static_cast<size_t>((i * 37 + 11) % 200)];
            if (a == b)
                continue;
            if (type == e_mouseJoint)
                a = ground;
            b2Joint* j = nullptr;
            if (type == e_gearJoint)
            {
                if (lastRevolute == nullptr || lastPrismatic == nullptr)
                    continue;
                j = MakeGear(&world, lastRevolute, lastPrismatic, 0.5f);
            }
            else
            {
                j = MakeJoint(&world, type, a, b, (i % 3) == 0);
            }
            // A gtest ASSERT returns from its function and cannot be used in a constructor, hence
            // EXPECT followed by an explicit skip.
            EXPECT_NE(j, nullptr);
            if (j == nullptr)
                continue;
            if (type == e_revoluteJoint)
                lastRevolute = j;
            if (type == e_prismaticJoint)
                lastPrismatic = j;
            ++made;
        }
    }

    std::vector<float> State() const
    {
        std::vector<float> s;
        for (const b2Body* b : bodies)
        {
            s.push_back(b->GetPosition().x);
            s.push_back(b->GetPosition().y);
            s.push_back(b->GetAngle());
            s.push_back(b->GetLinearVelocity().x);
            s.push_back(b->GetLinearVelocity().y);
            s.push_back(b->GetAngularVelocity());
        }
        return s;
    }
};
} // namespace

TEST(SolverJointScenes, TwoRunsWithEveryKindAreBitIdentical)
{
    JointedScene first;
    JointedScene second;
    ASSERT_EQ(first.world.GetJointCount(), 150);
    for (int i = 0; i < 600; ++i)
    {
        first.world.Step(kSceneStep, 8, 3);
        second.world.Step(kSceneStep, 8, 3);
        EXPECT_EQ(first.world.GetStackAllocator().GetAllocation(), 0);
    }
    const std::vector<float> a = first.State();
    const std::vector<float> b = second.State();
    ASSERT_EQ(a.size(), b.size());
    // This compares bits, so 0.0 and -0.0 would differ while two equal NaN patterns would match;
    // the finite check below covers that second case.
    EXPECT_EQ(std::memcmp(a.data(), b.data(), a.size() * sizeof(float)), 0);
    for (float v : a)
        ASSERT_TRUE(std::isfinite(v));
}

// Joints of every kind made and destroyed, with their bodies, in random
// order while contacts begin and end; the world goes with joints still live.
// The sanitizers watch for any use of a freed joint, edge or gear partner.
TEST(SolverJointScenes, TenThousandJointsComeAndGoWithTheirBodies)
{
    // The fixed seed repeats the same sequence on each run of a build. pick needs n above zero;
    // for bodies that holds because the first round adds one and removal needs more than ten.
    std::mt19937 random(1234u);
    auto pick = [&](size_t n) { return static_cast<size_t>(random() % n); };

    b2World world(b2Vec2(0.0f, -10.0f));
    b2Body* ground = MakeBody(&world, b2_staticBody, b2Vec2(0.0f, -0.5f));
    AddBox(ground, 30.0f, 0.5f, 0.0f);
    std::vector<b2Body*> bodies;
    std::vector<b2Joint*> joints;
    int created = 0;
    int destroyedWithBodies = 0;

    // The world's own list is the truth: bodies and gears take joints along.
    auto refreshJoints = [&] {
        joints.clear();
        for (b2Joint* j = world.GetJointList(); j; j = j->GetNext())
            joints.push_back(j);
    };

    while (created < 10000)
    {
        // Above 50 bodies a round adds one with chance 1/4 and removes one with chance 1/3, so the
        // population hovers near 50 while bodies keep turning over.
        if (bodies.size() < 50 || pick(4) == 0)
        {
            b2Body* b = MakeBody(&world, b2_dynamicBody,
                                 b2Vec2(-10.0f + 20.0f * static_cast<float>(pick(1000)) / 1000.0f, 1.0f + static_cast<float>(pick(8))));
            AddBox(b, 0.3f + 0.1f * static_cast<float>(pick(4)), 0.3f);
            bodies.push_back(b);
        }
        for (int k = 0; k < 8; ++k)
        {
            const b2JointType type = kEveryKind[pick(11)];
            b2Body* a = pick(5) == 0 ? ground : bodies[pick(bodies.size())];
            b2Body* b = bodies[pick(bodies.size())];
            b2Joint* j = nullptr;
            if (type == e_gearJoint)
            {
                std::vector<b2Joint*> gearable;
                for (b2Joint* x : joints)
                {
                    if (x->GetType() == e_revoluteJoint || x->GetType() == e_prismaticJoint)
                        gearable.push_back(x);
                }
                if (gearable.size() >= 2)
                    j = MakeGear(&world, gearable[pick(gearable.size())], gearable[pick(gearable.size())], 1.0f);
            }
            else
            {
                j = MakeJoint(&world, type, a, b, pick(2) == 0);
            }
            if (j != nullptr)
            {
                ++created;
                joints.push_back(j);
            }
        }
        // The refresh belongs inside the loop: destroying a revolute or prismatic joint also
        // removes gears built on it, and a stale pointer could be picked next.
        while (joints.size() > 120)
        {
            world.DestroyJoint(joints[pick(joints.size())]);
            refreshJoints();
        }
        if (pick(3) == 0 && bodies.size() > 10)
        {
            const size_t victim = pick(bodies.size());
            const int before = world.GetJointCount();
            world.DestroyBody(bodies[victim]);
            // Counts joints that went without a DestroyJoint call, so the check after the loop can
            // prove that this path was taken.
            destroyedWithBodies += before - world.GetJointCount();
            bodies.erase(bodies.begin() + static_cast<std::ptrdiff_t>(victim));
            refreshJoints();
        }
        world.Step(kSceneStep, 8, 3);
        ASSERT_EQ(world.GetJointCount(), static_cast<int32_t>(joints.size()));
    }
    EXPECT_GT(destroyedWithBodies, 0);
    EXPECT_GT(world.GetContactCount(), 0);
    // Random joints pin bodies in ways no pose satisfies, so the bodies' state
    // is not checked here: what counts is the joint and memory bookkeeping.
}
} // namespace jointtest
