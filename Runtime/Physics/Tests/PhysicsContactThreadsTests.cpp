// Contacts and queries with job workers: the fixed step runs the layer's
// tasks on the workers while the main thread helps, then extracts the
// step's contacts and delivers them; rays from several threads at once read
// the same scene through IRaycast.
#include <atomic>
#include <thread>

#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Math/Geometry/Ray.h"
#include "Runtime/Physics/PhysicsQueries.h"
#include "Runtime/Physics/Tests/PhysicsWorldTestSupport.h"

namespace
{
// Each test runs once without workers and once with four, on the same row of falling cubes. The
// contact test steps the world and reads the messages that the collision scripts leave in
// g_PhysicsMessages. The ray test first records the main thread's answers, then has plain threads
// repeat the queries while no step is running, so any difference comes from concurrent reading.
class PhysicsContactThreadsTest : public PhysicsWorldTest, public ::testing::WithParamInterface<int>
{
protected:
    void SetUp() override
    {
        // The queue must exist before the world is set up and outlive it, so TearDown runs in the
        // opposite order.
        CreateJobQueue(GetParam());
        PhysicsWorldTest::SetUp();
    }
    void TearDown() override
    {
        PhysicsWorldTest::TearDown();
        DestroyJobQueue();
    }
    static constexpr int kCubes = 12;
    // A row of cubes above a ground, every one with a collision handler.
    void DropCubes()
    {
        // The centre is half the box's height below zero, which puts the ground's top at y = 0.
        Velka::GameObject& ground = MakeObject("Ground", Vector3f(0, -0.5f, 0));
        AddBox(ground, Vector3f(40, 1, 4));
        for (int i = 0; i < kCubes; ++i)
        {
            const std::string name = "Cube" + std::to_string(i);
            // Centres run from x = -12 to 10 in steps of 2, so unit cubes keep a gap of 1 and
            // touch only the ground. Start heights rise from 1.0 to 2.1, which spreads the
            // landings over several steps.
            Velka::GameObject& cube = MakeObject(name.c_str(), Vector3f(float(i * 2 - kCubes), 1.0f + 0.1f * float(i), 0));
            AddBox(cube, Vector3f(1, 1, 1));
            Add<Rigidbody>(cube);
            AddScript(cube, kHandlesCollisionEnterExit, {"OnCollisionEnter"});
        }
    }
};
} // namespace

TEST_P(PhysicsContactThreadsTest, ContactsFoundOnWorkersReachEveryCubeOnce)
{
    DropCubes();
    std::set<std::string> landed;
    // Stops once every cube has landed; 200 steps bound the wait if one never does.
    for (int step = 0; step < 200 && landed.size() < size_t(kCubes); ++step)
    {
        // Cleared before each step, or messages already handled would look like second entries.
        g_PhysicsMessages.clear();
        ASSERT_TRUE(Step());
        for (const PhysicsMessage& m : g_PhysicsMessages)
        {
            EXPECT_EQ(m.message, "OnCollisionEnter");
            EXPECT_EQ(m.other, "Ground");
            EXPECT_GE(m.contacts, 1u);
            // insert reports false for a name already in the set, which reveals a repeated enter
            // message.
            EXPECT_TRUE(landed.insert(m.receiver).second) << m.receiver << " entered twice";
        }
    }
    EXPECT_EQ(landed.size(), size_t(kCubes));
}

TEST_P(PhysicsContactThreadsTest, RaysFromSeveralThreadsSeeTheSameScene)
{
    DropCubes();
    for (int step = 0; step < 5; ++step)
        ASSERT_TRUE(Step());
    PhysicsRaycastInterface raycast;
    // What the main thread sees, ray by ray (one per cube, straight down).
    std::vector<Ray> rays;
    std::vector<RaycastHit> expected(kCubes);
    for (int i = 0; i < kCubes; ++i)
    {
        rays.emplace_back(Vector3f(float(i * 2 - kCubes), 10.0f, 0), Vector3f(0, -1, 0));
        ASSERT_TRUE(raycast.Raycast(rays.back(), 100.0f, 0xFFFFFFFFu, 0, expected[size_t(i)]));
    }
    std::atomic<int> mismatches{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < 20; ++round)
                for (int i = 0; i < kCubes; ++i)
                {
                    // Each thread starts at a different ray, so at i = 0 the four threads cast
                    // rays 0, 1, 2 and 3 at the same time.
                    const int r = (i + t) % kCubes;
                    RaycastHit hit;
                    std::vector<RaycastHit> all;
                    // The batch form takes a start and an end point, so the 100 unit reach is
                    // turned into a point on the ray.
                    BatchedRaycast batched{r, rays[size_t(r)].GetOrigin(), rays[size_t(r)].GetPoint(100.0f)};
                    BatchedRaycastResult result;
                    const bool any = raycast.Raycast(rays[size_t(r)], 100.0f, 0xFFFFFFFFu, 0, hit);
                    raycast.RaycastAll(rays[size_t(r)], 100.0f, 0xFFFFFFFFu, 0, all);
                    const size_t batchCount = raycast.BatchIntersect(&batched, 1, &result, 0xFFFFFFFFu, false, 0);
                    // Distances are compared exactly because the scene has not moved. RaycastAll
                    // must find two hits, the cube and the ground beneath it.
                    if (!any || hit.collider != expected[size_t(r)].collider || hit.distance != expected[size_t(r)].distance ||
                        all.size() != 2 || batchCount != 1 || result.colliderInstanceID != expected[size_t(r)].collider->GetInstanceID())
                        ++mismatches;
                }
        });
    // Joining comes before the counter is read and before the locals captured by reference go
    // away.
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(mismatches.load(), 0);
}

// With 0 workers the main thread has to finish the step's tasks alone.
INSTANTIATE_TEST_SUITE_P(Workers, PhysicsContactThreadsTest, ::testing::Values(0, 4));
