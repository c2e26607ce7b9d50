/*
 * Runs whole b2World scenes at 60 steps a second and judges them by their state after many steps:
 * stacks that must rest and sleep, bounces, penetration, heavy body churn and bit-exact
 * repeatability. Tuning values live in the global b2_runtimeSettings, so a test that changes them
 * creates a SettingsGuard first and builds its world after the write. The repeatability tests
 * share one seeded scene whose bodies and contacts are copied into a word array for comparison.
 * Several tests also check that the world's scratch allocator is empty between steps.
 */
#include "Runtime/Physics2D/Solver/Tests/WorldTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

namespace worldtest
{
constexpr float kSceneDt = 1.0f / 60.0f;

// Steps until every non-static body sleeps; returns the steps taken, or
// maxSteps + 1 when some body was still awake.
int StepUntilAsleep(b2World* world, int maxSteps)
{
    // Counting from 1 makes the result a number of steps. Falling asleep on the very last step
    // returns maxSteps, which stays distinct from the failure value. At least one step is taken
    // even if everything already sleeps.
    for (int i = 1; i <= maxSteps; ++i)
    {
        world->Step(kSceneDt, 8, 3);
        if (CountAwake(world) == 0)
            return i;
    }
    return maxSteps + 1;
}

TEST(SolverWorldScenes, ColumnOfTenBoxesComesToRestAndSleeps)
{
    b2World world(b2Vec2(0.0f, -10.0f));
    MakeGround(&world);
    b2Body* top = nullptr;
    for (int i = 0; i < 10; ++i)
    {
        // The first box starts 0.02 above the ground, the thickness of two 0.01 skins, so it just
        // rests. The 1.04 pitch leaves 0.04 between neighbours, twice that, so the column drops a
        // little as it settles: the tenth box starts at 9.88 and must end at 9.7 or lower.
        top = MakeBody(&world, b2_dynamicBody, b2Vec2(0.0f, 0.52f + 1.04f * static_cast<float>(i)));
        AddBox(top, 0.5f, 0.5f);
    }
    const int steps = StepUntilAsleep(&world, 300);
    EXPECT_LE(steps, 300);
    EXPECT_LT(std::fabs(top->GetPosition().x), 0.01f);
    EXPECT_LT(std::fabs(top->GetAngle()), 0.01f);
    // Ten contacts, each resting between no overlap of the two skins (0.02)
    // and the deepest accepted separation.
    EXPECT_LE(top->GetPosition().y, 9.5f + 10.0f * 0.02f);
    // If all ten contacts sit at the deepest accepted separation, each still leaves 0.005 between
    // the faces, so the lowest allowed height is 9.55.
    EXPECT_GE(top->GetPosition().y, 9.5f + 10.0f * (0.02f - 0.015f));
    EXPECT_GE(DeepestSeparation(&world), -0.015f);
}

TEST(SolverWorldScenes, PyramidOfTwentyBoxesComesToRestAndSleeps)
{
    b2World world(b2Vec2(0.0f, -10.0f));
    MakeGround(&world);
    std::vector<b2Body*> boxes;
    // These add up to 20. The top row has two boxes, so boxes.back() is the right-hand one of that
    // pair and not a lone box on the axis.
    const int rows[] = {6, 5, 4, 3, 2};
    for (int row = 0; row < 5; ++row)
    {
        for (int i = 0; i < rows[row]; ++i)
        {
            // Centres the row on x = 0. Six boxes run from -2.75 to 2.75 and five from -2.2 to
            // 2.2, so each row is shifted by half a pitch and its boxes bridge the gaps below.
            const float x = 1.1f * (static_cast<float>(i) - 0.5f * static_cast<float>(rows[row] - 1));
            b2Body* b = MakeBody(&world, b2_dynamicBody, b2Vec2(x, 0.52f + 1.04f * static_cast<float>(row)));
            AddBox(b, 0.5f, 0.5f);
            boxes.push_back(b);
        }
    }
    ASSERT_EQ(boxes.size(), 20u);
    b2Body* top = boxes.back();
    // The top box starts at x = 0.55, not at zero, so sideways drift has to be measured from here.
    const b2Vec2 start = top->GetPosition();
    const int steps = StepUntilAsleep(&world, 300);
    EXPECT_LE(steps, 300);
    EXPECT_LT(std::fabs(top->GetPosition().x - start.x), 0.01f);
    EXPECT_LT(std::fabs(top->GetAngle()), 0.01f);
    EXPECT_GE(DeepestSeparation(&world), -0.015f);
    EXPECT_EQ(world.GetStackAllocator().GetAllocation(), 0);
}

TEST(SolverWorldScenes, IslandSleepWaitsForEveryBodyAndTheTuningValue)
{
    struct Row
    {
        float timeToSleep;
        bool autoSleepOnNeighbour;
        int awakeAtStep; // still awake after this many steps
        int asleepBy;    // asleep after this many, or 0 for never within 240
    };
    // At 60 steps a second, 0.5 s is 30 steps and 2 s is 120. Checking at 20 and 110 falls before
    // the timer can run out, while 90 and 200 leave time for the boxes to settle first.
    const Row rows[] = {
        {0.5f, true, 20, 90},
        {2.0f, true, 110, 200},
        // A neighbour that may not sleep keeps the whole island awake.
        {0.5f, false, 240, 0},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(testing::Message() << row.timeToSleep << (row.autoSleepOnNeighbour ? "" : " no auto-sleep"));
        SettingsGuard guard;
        b2RuntimeSettings s = b2_runtimeSettings;
        s.timeToSleep = row.timeToSleep;
        b2WriteRuntimeSettings(s);
        b2World world(b2Vec2(0.0f, -10.0f));
        MakeGround(&world);
        b2Body* a = MakeBody(&world, b2_dynamicBody, b2Vec2(0.0f, 0.52f));
        AddBox(a, 0.5f, 0.5f);
        b2Body* b = MakeBody(&world, b2_dynamicBody, b2Vec2(0.0f, 1.56f));
        AddBox(b, 0.5f, 0.5f);
        // Applied to the upper box only. The lower one is still allowed to sleep, so if it stays
        // awake the reason is the island they share.
        b->SetSleepingAllowed(row.autoSleepOnNeighbour);
        int fellAsleep = 0;
        for (int i = 1; i <= 240 && fellAsleep == 0; ++i)
        {
            world.Step(kSceneDt, 8, 3);
            if (i == row.awakeAtStep)
            {
                EXPECT_TRUE(a->IsAwake());
            }
            // The two boxes touch, so they form one island and must change state in the same step.
            EXPECT_EQ(a->IsAwake(), b->IsAwake()) << i;
            if (!a->IsAwake())
                fellAsleep = i;
        }
        if (row.asleepBy == 0)
        {
            EXPECT_EQ(fellAsleep, 0);
        }
        else
        {
            // If the pair slept too early, the loop ended before reaching awakeAtStep and the
            // check inside it never ran. This comparison catches that case.
            EXPECT_GT(fellAsleep, row.awakeAtStep);
            EXPECT_LE(fellAsleep, row.asleepBy);
            // Falling asleep clears the velocity and the sleep timer, hence the exact comparisons
            // with zero.
            EXPECT_EQ(a->GetLinearVelocity(), b2Vec2(0.0f, 0.0f));
            EXPECT_EQ(a->m_sleepTime, 0.0f);
        }
    }
}

TEST(SolverWorldScenes, StaticBodiesOfAnIslandKeepTheirTransform)
{
    b2World world(b2Vec2(0.0f, -10.0f));
    // A definition may hand a static body a velocity; the island still must
    // not move it.
    b2BodyDef def;
    // The type is left at its default, which is static.
    def.position.Set(0.25f, -0.5f);
    def.linearVelocity.Set(1.0f, 0.5f);
    def.angularVelocity = 0.25f;
    b2Body* ground = world.CreateBody(&def);
    AddBox(ground, 20.0f, 0.5f, 0.0f);
    ground->SetTransform(b2Vec2(0.25f, -0.5f), 0.1f);
    // Taken after SetTransform, so it holds the tilted pose that every later step must reproduce.
    const b2Transform xf = ground->GetTransform();
    b2Body* box = MakeBody(&world, b2_dynamicBody, b2Vec2(0.0f, 1.0f));
    AddBox(box, 0.5f, 0.5f);
    int stepsInIsland = 0;
    for (int i = 0; i < 60; ++i)
    {
        // A touching contact puts the ground into the box's island.
        if (world.GetContactCount() == 1 && world.GetContactList()->IsTouching())
            ++stepsInIsland;
        world.Step(kSceneDt, 8, 3);
        // A byte comparison also catches a transform that was recomputed from the angle and came
        // back only nearly equal.
        ASSERT_EQ(std::memcmp(&ground->GetTransform(), &xf, sizeof(xf)), 0) << i;
    }
    // Without enough steps in which the ground really was part of an island, the checks above
    // would pass without testing anything.
    EXPECT_GT(stepsInIsland, 10);
    // Equal start and end values show that no step left the ground with a motion to interpolate.
    EXPECT_EQ(ground->m_sweep.c0, ground->m_sweep.c);
    EXPECT_EQ(ground->m_sweep.a0, ground->m_sweep.a);
}

TEST(SolverWorldScenes, BounceFollowsRestitutionAndTheThreshold)
{
    struct Row
    {
        float threshold;
        float speed;
        float restitution;
        float rebound;
    };
    // At 1.5 against a threshold of 1 the ball returns at 1.5 * 0.5 = 0.75. Raising the threshold
    // to 2 removes the bounce, and 0.9 stays below 1, so even full restitution gives none.
    const Row rows[] = {
        {1.0f, 1.5f, 0.5f, 0.75f},
        {2.0f, 1.5f, 0.5f, 0.0f},
        {1.0f, 0.9f, 1.0f, 0.0f},
    };
    for (const Row& row : rows)
    {
        SettingsGuard guard;
        b2RuntimeSettings s = b2_runtimeSettings;
        s.velocityThreshold = row.threshold;
        b2WriteRuntimeSettings(s);
        // Without gravity the ball meets the ground at exactly row.speed. Gravity would add to it
        // before the contact is solved.
        b2World world(b2Vec2(0.0f, 0.0f));
        MakeGround(&world);
        // The 0.5 radius plus the 0.01 skin of the ground puts the ball exactly at touching
        // distance.
        b2Body* ball = MakeBody(&world, b2_dynamicBody, b2Vec2(0.0f, 0.51f));
        AddCircle(ball, 0.5f, 1.0f, 0.0f, row.restitution);
        ball->SetLinearVelocity(b2Vec2(0.0f, -row.speed));
        // A step of zero length runs the contact pass without moving the ball, so the contact is
        // in place before the step that solves the bounce.
        world.Step(0.0f, 8, 3);
        world.Step(kSceneDt, 8, 3);
        EXPECT_NEAR(ball->GetLinearVelocity().y, row.rebound, 1e-4f) << row.threshold << " " << row.speed;
    }
}

TEST(SolverWorldScenes, ZeroBaumgarteLeavesPenetrationUncorrected)
{
    for (const float baumgarte : {0.0f, 0.2f})
    {
        SettingsGuard guard;
        b2RuntimeSettings s = b2_runtimeSettings;
        s.baumgarte = baumgarte;
        b2WriteRuntimeSettings(s);
        b2World world(b2Vec2(0.0f, 0.0f));
        MakeGround(&world);
        // The bottom face starts 0.1 below the ground surface. With no gravity and no velocity,
        // position correction is the only thing that can move the box.
        b2Body* box = MakeBody(&world, b2_dynamicBody, b2Vec2(0.0f, 0.4f));
        AddBox(box, 0.5f, 0.5f);
        for (int i = 0; i < 30; ++i)
            world.Step(kSceneDt, 8, 3);
        if (baumgarte == 0.0f)
        {
            // Exact, because a factor of zero scales the correction to nothing.
            EXPECT_EQ(box->GetPosition().y, 0.4f);
        }
        else
        {
            // Correction stops at the accepted separation of -0.015, which with skins of 0.02
            // leaves the centre near 0.505, just above 0.5.
            EXPECT_GT(box->GetPosition().y, 0.5f);
        }
    }
}

TEST(SolverWorldScenes, NewPolygonRadiusReachesOnlyNewShapes)
{
    SettingsGuard guard;
    b2World world(b2Vec2(0.0f, 0.0f));
    b2Body* body = MakeBody(&world, b2_dynamicBody, b2Vec2(0.0f, 0.0f));
    b2Fixture* before = AddBox(body, 0.5f, 0.5f);
    b2RuntimeSettings s = b2_runtimeSettings;
    s.polygonRadius = 0.05f;
    b2WriteRuntimeSettings(s);
    b2Fixture* after = AddBox(body, 0.5f, 0.5f);
    // A shape takes the radius when it is made and keeps it, so one body can carry fixtures with
    // different skins.
    EXPECT_EQ(before->GetShape()->m_radius, 0.01f);
    EXPECT_EQ(after->GetShape()->m_radius, 0.05f);
}

// Determinism: every float of every body and every contact impulse, as bits.
struct SceneSnapshot
{
    // Whole words compare bits, so 0 and -0 count as different and equal NaN patterns as the same.
    std::vector<uint32_t> words;
    void Add(const void* p, size_t bytes)
    {
        const size_t n = words.size();
        // Rounds up to whole words and fills with zeros, so a 2-byte field takes one word whose
        // spare bytes are always the same. The resize must come before words.data() is read,
        // because it may move the storage.
        words.resize(n + (bytes + 3) / 4, 0u);
        std::memcpy(words.data() + n, p, bytes);
    }
};

// scattered: that many inactive bodies with a box each (no broad-phase
// proxies) made and destroyed in a scattered order first, so that the
// world's free blocks are put back in address order before the scene's.
// madeBodies: the scene's bodies in the order they were made.
SceneSnapshot RunSeededScene(int bodies, int steps, int scattered = 0, std::vector<const b2Body*>* madeBodies = nullptr)
{
    b2World world(b2Vec2(0.0f, -10.0f));
    {
        std::vector<b2Body*> prelude;
        for (int i = 0; i < scattered; ++i)
        {
            b2BodyDef def;
            def.type = b2_dynamicBody;
            def.active = false;
            prelude.push_back(world.CreateBody(&def));
            AddBox(prelude.back(), 0.5f, 0.5f);
        }
        // 7919 is prime and does not divide the count, so multiplying by it modulo the size visits
        // each index once: with 600 bodies the order is 0, 119, 238 and so on. A count that is a
        // multiple of 7919 would pick index 0 again and again and destroy it twice.
        for (size_t i = 0; i < prelude.size(); ++i)
            world.DestroyBody(prelude[(i * 7919u) % prelude.size()]);
    }
    MakeGround(&world);
    // The two walls have their inner faces at x = -10 and 10 and reach from y = 0 to 40. Bodies
    // start with x in [-9, 9) and y in [1, 31), so they begin between them.
    AddBox(MakeBody(&world, b2_staticBody, b2Vec2(-10.5f, 20.0f)), 0.5f, 20.0f, 0.0f);
    AddBox(MakeBody(&world, b2_staticBody, b2Vec2(10.5f, 20.0f)), 0.5f, 20.0f, 0.0f);

    uint32_t seed = 12345u;
    // Yields values in [0, 1) from a fixed seed, which gives the same scene on each call.
    const auto next = [&seed]() {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<float>(seed >> 8) / 16777216.0f;
    };
    for (int i = 0; i < bodies; ++i)
    {
        b2Body* b = MakeBody(&world, b2_dynamicBody, b2Vec2(-9.0f + 18.0f * next(), 1.0f + 30.0f * next()));
        if (i % 2)
            AddBox(b, 0.2f + 0.3f * next(), 0.2f + 0.3f * next());
        else
            AddCircle(b, 0.2f + 0.3f * next(), 1.0f, 0.6f, 0.3f);
        b->SetAngularVelocity(next() - 0.5f);
        // Picks bodies 0, 17, 34 and so on, so the time-of-impact pass takes part in the
        // comparison too.
        b->SetBullet(i % 17 == 0);
        // The world is local to this function, so these pointers dangle once it returns. A caller
        // may compare their addresses but must not dereference them.
        if (madeBodies != nullptr)
            madeBodies->push_back(b);
    }
    for (int i = 0; i < steps; ++i)
        world.Step(kSceneDt, 8, 3);

    SceneSnapshot snap;
    // Values are stored in list order, so a change in the order of the list counts as a difference
    // even if every body ends in the same place.
    for (b2Body* b = world.GetBodyList(); b; b = b->GetNext())
    {
        snap.Add(&b->m_xf, sizeof(b->m_xf));
        snap.Add(&b->m_sweep, sizeof(b->m_sweep));
        snap.Add(&b->m_linearVelocity, sizeof(b->m_linearVelocity));
        snap.Add(&b->m_angularVelocity, sizeof(b->m_angularVelocity));
        // Flags and sleep time do not show in the pose, but they decide how later steps go.
        snap.Add(&b->m_flags, sizeof(b->m_flags));
        snap.Add(&b->m_sleepTime, sizeof(b->m_sleepTime));
    }
    for (b2Contact* c = world.GetContactList(); c; c = c->GetNext())
    {
        snap.Add(&c->m_flags, sizeof(c->m_flags));
        const b2Manifold* m = c->GetManifold();
        snap.Add(&m->pointCount, sizeof(m->pointCount));
        // Stops at pointCount, because entries beyond it hold nothing meaningful and could differ
        // between runs.
        for (int32_t j = 0; j < m->pointCount; ++j)
        {
            snap.Add(&m->points[j].normalImpulse, sizeof(float));
            snap.Add(&m->points[j].tangentImpulse, sizeof(float));
            snap.Add(&m->points[j].id.key, sizeof(uint32_t));
        }
    }
    return snap;
}

TEST(SolverWorldScenes, SeededSceneIsBitIdenticalRunToRun)
{
    const SceneSnapshot first = RunSeededScene(200, 600);
    const SceneSnapshot second = RunSeededScene(200, 600);
    EXPECT_EQ(first.words, second.words);

    // Another world made, stepped and destroyed first shifts every address.
    {
        b2World other(b2Vec2(0.0f, -10.0f));
        MakeGround(&other);
        for (int i = 0; i < 37; ++i)
            AddCircle(MakeBody(&other, b2_dynamicBody, b2Vec2(0.1f * static_cast<float>(i), 2.0f)), 0.3f);
        for (int i = 0; i < 20; ++i)
            other.Step(kSceneDt, 8, 3);
    }
    // Keeps one more heap block alive during the third run, so its allocations need not land where
    // the earlier ones did.
    std::vector<char> padding(777, 1);
    const SceneSnapshot third = RunSeededScene(200, 600);
    EXPECT_EQ(first.words, third.words);
    // Guards against an almost empty snapshot that would match trivially: 200 bodies must give
    // more than 14 words each.
    EXPECT_GT(first.words.size(), 200u * 14u);
}

// The scene's bodies, fixtures and shapes taken from free blocks put back in
// address order, not in the order a torn-down scene left them: the same
// bits, the bodies lying in the order they are made.
TEST(SolverWorldScenes, SceneAfterATearDownIsBitIdenticalAndLiesInOrder)
{
    const SceneSnapshot fresh = RunSeededScene(200, 300);
    std::vector<const b2Body*> made;
    // 600 freed bodies leave more blocks than the 200 bodies of the scene and its static ones
    // need.
    const SceneSnapshot afterTearDown = RunSeededScene(200, 300, 600, &made);
    EXPECT_EQ(fresh.words, afterTearDown.words);
    ASSERT_EQ(made.size(), 200u);
    // std::less gives a total order over pointers, which the built-in operator does not promise
    // for separate allocations.
    EXPECT_TRUE(std::is_sorted(made.begin(), made.end(), std::less<const b2Body*>()));
}

// Reliability: many bodies of every shape made and destroyed while contacts
// begin and end, and worlds destroyed with live contacts.
TEST(SolverWorldScenes, ChurnOfTenThousandBodiesLeavesNothingBehind)
{
    // Stands outside the rounds, so its counts add up over all the worlds.
    TestListener listener;
    int made = 0;
    // Each round makes 10 waves of 50 bodies, so 20 rounds reach 10000.
    for (int round = 0; made < 10000; ++round)
    {
        b2World world(b2Vec2(0.0f, -10.0f));
        world.SetContactListener(&listener);
        b2Body* ground = MakeGround(&world);
        AddChain(ground, {b2Vec2(-10.0f, 3.0f), b2Vec2(-5.0f, 0.5f), b2Vec2(0.0f, 0.2f), b2Vec2(5.0f, 0.5f), b2Vec2(10.0f, 3.0f)});
        std::vector<b2Body*> live;
        for (int wave = 0; wave < 10; ++wave)
        {
            for (int i = 0; i < 50; ++i, ++made)
            {
                b2Body* b =
                    MakeBody(&world, b2_dynamicBody, b2Vec2(-8.0f + 0.33f * static_cast<float>(i), 1.0f + 0.2f * static_cast<float>(wave)));
                // Adding the round shifts the pattern, so a given starting place gets a different
                // kind of body in the next world.
                switch ((i + round) % 4)
                {
                case 0: AddCircle(b, 0.15f); break;
                case 1: AddBox(b, 0.15f, 0.1f); break;
                case 2:
                    AddEdge(b, b2Vec2(-0.2f, 0.0f), b2Vec2(0.2f, 0.0f));
                    AddCircle(b, 0.1f);
                    break;
                default:
                    AddChain(b, {b2Vec2(-0.2f, 0.0f), b2Vec2(0.0f, 0.1f), b2Vec2(0.2f, 0.0f)});
                    AddBox(b, 0.1f, 0.1f);
                    break;
                }
                b->SetBullet(i % 9 == 0);
                live.push_back(b);
            }
            for (int s = 0; s < 3; ++s)
                world.Step(kSceneDt, 8, 3);
            // Destroy every other live body, touching or not.
            std::vector<b2Body*> kept;
            for (size_t i = 0; i < live.size(); ++i)
            {
                // Removing the odd positions keeps 25 of the first 50 bodies, then 38 of 75. The
                // carried-over number levels off at 50 while old and new bodies keep mixing.
                if (i % 2)
                    world.DestroyBody(live[i]);
                else
                    kept.push_back(live[i]);
            }
            live.swap(kept);
            ASSERT_EQ(world.GetStackAllocator().GetAllocation(), 0);
        }
        // Makes sure the world that goes out of scope here still has contacts to tear down.
        ASSERT_GT(world.GetContactCount(), 0);
    }
    EXPECT_GT(listener.begins, 1000);
    EXPECT_GT(listener.ends, 1000);
}

// More touching pairs than the time-of-impact island holds (64 bodies, 32
// contacts): the island stops filling, every contact takes at most
// b2_maxSubSteps + 1 sub-steps and the scratch is returned.
TEST(SolverWorldScenes, TimeOfImpactIslandStopsFillingAtItsCapacity)
{
    b2World world(b2Vec2(0.0f, 0.0f));
    TestListener listener;
    world.SetContactListener(&listener);
    for (int i = 0; i < 100; ++i)
    {
        const bool fixed = i % 2 != 0;
        // Centres are 0.5 apart and the boxes 0.4 wide, so neighbours leave a gap of 0.1 and do
        // not touch by themselves. Static and dynamic bodies alternate, 50 of each.
        b2Body* b = MakeBody(&world, fixed ? b2_staticBody : b2_dynamicBody, b2Vec2(-24.75f + 0.5f * static_cast<float>(i), 0.0f));
        AddBox(b, 0.2f, 0.2f, fixed ? 0.0f : 1.0f);
    }
    b2Body* bullet = MakeBody(&world, b2_dynamicBody, b2Vec2(0.0f, 3.0f));
    // A plank 50 wide covers the whole row, so it reaches all 100 boxes at about the same moment.
    AddBox(bullet, 25.0f, 0.1f);
    bullet->SetBullet(true);
    // 600 units a second is 10 a step, while the plank starts 2.7 above the boxes. The first step
    // therefore crosses them and has to be cut short by a time of impact.
    bullet->SetLinearVelocity(b2Vec2(0.0f, -600.0f));
    for (int step = 0; step < 30; ++step)
    {
        world.Step(kSceneDt, 8, 3);
        ASSERT_EQ(world.GetStackAllocator().GetAllocation(), 0);
        for (b2Contact* c = world.GetContactList(); c; c = c->GetNext())
            ASSERT_LE(c->m_toiCount, b2_maxSubSteps + 1);
        // Positions and angles must stay finite even when the island had no room for all the pairs
        // that touch.
        for (b2Body* b = world.GetBodyList(); b; b = b->GetNext())
            ASSERT_TRUE(b->GetPosition().IsValid() && b2IsValid(b->GetAngle()));
    }
    // Far more pairs touched than one island could hold.
    EXPECT_GT(listener.begins, 64);
}
} // namespace worldtest
