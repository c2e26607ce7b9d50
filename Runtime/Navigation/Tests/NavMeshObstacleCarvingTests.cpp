// Obstacles carving the world's mesh through the two loop steps: a standing
// carving obstacle cuts its tile at the next update step, a moved one leaves
// carving until it stands still again, a removed or switched-off one gives
// the asset's own bytes back, new surfaces under a standing obstacle are
// cut, and loading or unloading waits for jobs in flight. Paths go round the
// hole. The thread-sanitizer suite runs the crowd while carving jobs run.
#include <algorithm>
#include <cmath>

#include "Runtime/Navigation/Carving/NavMeshCarving.h"
#include "Runtime/Navigation/Core/NavMeshQuery.h"
#include "Runtime/Navigation/Core/NavMeshTile.h"
#include "Runtime/Navigation/Tests/NavComponentTestSupport.h"
#include "Runtime/Scene/GameObjectDestruction.h"

namespace
{
// The floor is 4 x 4 tiles of 4 m; the obstacles stand in tile centres.
class NavMeshObstacleCarvingTest : public NavComponentTest
{
protected:
    NavMeshObstacle& MakeCarver(const Vector3f& position)
    {
        NavMeshObstacle& obstacle = Add<NavMeshObstacle>(MakeObject("carver", position));
        obstacle.SetCarving(true);
        return obstacle;
    }
    static const NavMeshTile* TileAt(int x, int y, int surface = 1) { return World().GetMesh()->GetTileAt(x, y, surface); }
    // The mesh's tile at the cell is the asset's own block.
    static bool Baked(int x, int y, int surface = 1)
    {
        const NavMeshTile* tile = TileAt(x, y, surface);
        const NavMeshTileData* baked = World().FindBakedTileData(surface, x, y);
        return tile != nullptr && baked != nullptr && tile->data == baked->m_MeshData.data();
    }
    static int CarvedTileCount(int surface = 1)
    {
        int carved = 0;
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
                carved += Baked(x, y, surface) ? 0 : 1;
        return carved;
    }
    static void Frame()
    {
        NavMeshUpdateHook();
        NavMeshObstacleHook();
    }
    static bool OnMesh(const Vector3f& p)
    {
        NavMeshQueryHit hit;
        return World().SamplePosition(hit, p, QueryFilter(), 0.1f);
    }
    static const NavMeshWorld::ObstacleRegistration& Registration(const NavMeshObstacle& obstacle)
    {
        return World().GetObstacles()[size_t(obstacle.GetRegistrationIndex())];
    }
};

float Chebyshev(const Vector3f& p, const Vector3f& centre) { return std::max(std::fabs(p.x - centre.x), std::fabs(p.z - centre.z)); }

// The smallest horizontal Chebyshev distance from centre along the corners' segments.
float ClosestApproach(const Vector3f* corners, int count, const Vector3f& centre)
{
    float closest = 1e9f;
    for (int i = 0; i + 1 < count; ++i)
        for (int s = 0; s <= 100; ++s)
        {
            const float t = float(s) / 100.0f;
            closest = std::min(closest, Chebyshev(corners[i] + (corners[i + 1] - corners[i]) * t, centre));
        }
    return closest;
}
} // namespace

TEST_F(NavMeshObstacleCarvingTest, AStandingCarverCutsItsTileAtTheNextUpdateAndPathsGoRoundTheHole)
{
    LoadFloor();
    ASSERT_NE(World().GetCarving(), nullptr);
    const Vector3f centre(6, 0, 6);
    NavMeshPath path;
    Vector3f corners[16];
    ASSERT_GT(World().CalculatePolygonPath(path, Vector3f(4.5f, 0, 6), Vector3f(7.5f, 0, 6), QueryFilter()), 0);
    // Before the cut the path runs straight through where the box will stand.
    EXPECT_LT(ClosestApproach(corners, World().CalculatePathCorners(corners, 16, path), centre), 0.1f);

    NavMeshObstacle& carver = MakeCarver(centre);
    NavMeshObstacleHook();
    // In play the rebuilt tile waits for the next update step; the crowd
    // no longer holds the obstacle.
    EXPECT_NE(Registration(carver).carvingHandle, -1);
    EXPECT_EQ(Registration(carver).crowdHandle, -1);
    EXPECT_TRUE(World().GetCarving()->HasJobsInFlight());
    EXPECT_TRUE(Baked(1, 1));
    NavMeshUpdateHook();
    EXPECT_FALSE(Baked(1, 1));
    EXPECT_EQ(CarvedTileCount(), 1);
    EXPECT_FALSE(OnMesh(centre));
    EXPECT_TRUE(OnMesh(Vector3f(4.5f, 0, 6)));

    ASSERT_GT(World().CalculatePolygonPath(path, Vector3f(4.5f, 0, 6), Vector3f(7.5f, 0, 6), QueryFilter()), 0);
    EXPECT_EQ(path.status, NavMeshPath::kComplete);
    const int count = World().CalculatePathCorners(corners, 16, path);
    ASSERT_GE(count, 3);
    // Round the box (half size 0.5), the corners on its outline widened by
    // the agent radius 0.5 (the bevels come no closer than 0.85).
    EXPECT_GT(ClosestApproach(corners, count, centre), 0.5f);
    for (int i = 1; i + 1 < count; ++i)
    {
        EXPECT_GT(Chebyshev(corners[i], centre), 0.8f) << i;
        EXPECT_LT(Chebyshev(corners[i], centre), 1.05f) << i;
    }
    // Standing on, or moved less than its threshold of 0.1, it is not rebuilt again.
    const PolyRef carved = World().GetMesh()->GetTileRefAt(1, 1, 1);
    Frame();
    EXPECT_FALSE(World().GetCarving()->HasJobsInFlight());
    carver.GetGameObject().QueryComponentTransform()->SetPosition(centre + Vector3f(0.05f, 0, 0));
    Frame();
    EXPECT_FALSE(carver.IsMoving());
    EXPECT_FALSE(World().GetCarving()->HasJobsInFlight());
    EXPECT_EQ(World().GetMesh()->GetTileRefAt(1, 1, 1), carved);
}

TEST_F(NavMeshObstacleCarvingTest, AMovedCarverLeavesCarvingAndCutsAgainAfterItsStationaryTime)
{
    LoadFloor();
    NavMeshObstacle& carver = MakeCarver(Vector3f(6, 0, 6));
    Frame();
    Frame();
    ASSERT_FALSE(Baked(1, 1));

    carver.GetGameObject().QueryComponentTransform()->SetPosition(Vector3f(10, 0, 10));
    Frame();
    // Moving: avoided by the crowd, not carving.
    ASSERT_TRUE(carver.IsMoving());
    EXPECT_EQ(Registration(carver).carvingHandle, -1);
    EXPECT_NE(Registration(carver).crowdHandle, -1);
    const int32_t version = carver.GetCarveVersion();
    // The tile it left goes back to the asset's bytes at the next update.
    NavMeshUpdateHook();
    EXPECT_TRUE(Baked(1, 1));
    EXPECT_TRUE(Baked(2, 2));
    NavMeshObstacleHook();

    // Still for more than 0.5 s of 0.05 s frames: carving again, in the new tile only.
    const int frames = RunFramesUntil([&] { return !Baked(2, 2); }, 40);
    EXPECT_GT(frames, 9);
    EXPECT_LE(frames, 12);
    EXPECT_FALSE(carver.IsMoving());
    EXPECT_EQ(carver.GetCarveVersion(), version + 1);
    EXPECT_EQ(Registration(carver).crowdHandle, -1);
    EXPECT_EQ(CarvedTileCount(), 1);
    EXPECT_FALSE(OnMesh(Vector3f(10, 0, 10)));
    EXPECT_TRUE(OnMesh(Vector3f(6, 0, 6)));

    // Without carve-only-stationary a move past the threshold re-cuts at once.
    carver.SetCarveOnlyStationary(false);
    Frame();
    Frame();
    carver.GetGameObject().QueryComponentTransform()->SetPosition(Vector3f(10, 0, 9));
    Frame();
    EXPECT_NE(Registration(carver).carvingHandle, -1);
    NavMeshUpdateHook();
    EXPECT_FALSE(OnMesh(Vector3f(10, 0, 9)));
    EXPECT_TRUE(OnMesh(Vector3f(10, 0, 10.8f)));
}

TEST_F(NavMeshObstacleCarvingTest, ACarverSwitchedOffDisabledOrDestroyedGivesTheBakedTileBack)
{
    LoadFloor();
    enum Way
    {
        kCarveOff,
        kDisable,
        kDestroyComponent,
        kDestroyObject
    };
    for (Way way : {kCarveOff, kDisable, kDestroyComponent, kDestroyObject})
    {
        SCOPED_TRACE(int(way));
        NavMeshObstacle& carver = MakeCarver(Vector3f(10, 0, 6));
        Frame();
        Frame();
        ASSERT_FALSE(Baked(2, 1));
        switch (way)
        {
        case kCarveOff: carver.SetCarving(false); break;
        case kDisable: carver.SetEnabled(false); break;
        case kDestroyComponent: DestroyObjectHighLevel(&carver); break;
        case kDestroyObject: DestroyObjectHighLevel(&carver.GetGameObject()); break;
        }
        Frame();
        Frame();
        EXPECT_TRUE(Baked(2, 1));
        EXPECT_EQ(CarvedTileCount(), 0);
        // Restored once: further frames leave the same tile in place.
        const PolyRef ref = World().GetMesh()->GetTileRefAt(2, 1, 1);
        Frame();
        Frame();
        EXPECT_EQ(World().GetMesh()->GetTileRefAt(2, 1, 1), ref);
        if (way == kCarveOff)
        {
            EXPECT_EQ(Registration(carver).carvingHandle, -1);
            EXPECT_NE(Registration(carver).crowdHandle, -1);
        }
        if (way <= kDisable)
            DestroyObjectHighLevel(&carver.GetGameObject());
    }
    EXPECT_TRUE(World().GetObstacles().empty());
}

TEST_F(NavMeshObstacleCarvingTest, ASurfaceLoadedUnderAStandingCarverIsCutWhereItStands)
{
    LoadFloor();
    MakeCarver(Vector3f(6, 0, 6));
    Frame();
    Frame();
    ASSERT_FALSE(Baked(1, 1));
    ASSERT_NE(LoadFloor(), nullptr);
    ASSERT_EQ(World().GetSurfaces().size(), 2u);
    EXPECT_TRUE(Baked(1, 1, 2));
    Frame();
    Frame();
    EXPECT_FALSE(Baked(1, 1, 2));
    EXPECT_EQ(CarvedTileCount(2), 1);
    EXPECT_EQ(CarvedTileCount(1), 1);
}

TEST_F(NavMeshObstacleCarvingTest, LoadingAndUnloadingWaitForJobsInFlightAndApplyThemFirst)
{
    NavMeshData* first = LoadFloor();
    MakeCarver(Vector3f(6, 0, 6));
    NavMeshObstacle& other = MakeCarver(Vector3f(14, 0, 2));
    Frame();
    NavMeshCarving& carving = *World().GetCarving();
    ASSERT_TRUE(carving.HasJobsInFlight());
    ASSERT_EQ(carving.GetRequestCount(), 2u);
    // A second surface loads while the jobs read the first one's bytes.
    NavMeshData* second = LoadFloor();
    EXPECT_FALSE(carving.HasJobsInFlight());
    EXPECT_EQ(carving.GetRequestCount(), 0u);
    EXPECT_FALSE(Baked(1, 1));
    EXPECT_FALSE(Baked(3, 0));

    // The second surface's two tiles are cut; the first's are restored when
    // the other obstacle goes, and the first surface unloads while that
    // request is in flight.
    Frame();
    Frame();
    ASSERT_EQ(CarvedTileCount(2), 2);
    DestroyObjectHighLevel(&other.GetGameObject());
    NavMeshObstacleHook();
    ASSERT_TRUE(carving.HasJobsInFlight());
    World().UnloadData(*second);
    EXPECT_FALSE(carving.HasJobsInFlight());
    EXPECT_EQ(carving.GetRequestCount(), 0u);
    EXPECT_TRUE(Baked(3, 0));
    EXPECT_FALSE(Baked(1, 1));
    // Twice: the second does nothing.
    World().UnloadData(*second);
    EXPECT_EQ(World().GetSurfaces().size(), 1u);
    World().UnloadData(*first);
    EXPECT_EQ(World().GetMesh(), nullptr);
    // The carving object outlives the reset and carves the next floor.
    NavMeshCarving* kept = World().GetCarving();
    LoadFloor();
    EXPECT_EQ(World().GetCarving(), kept);
    Frame();
    Frame();
    EXPECT_FALSE(Baked(1, 1));
    EXPECT_EQ(CarvedTileCount(), 1);
}

namespace
{
// Every job group to the workers, however small.
class NavMeshCarvingThreads : public NavMeshObstacleCarvingTest
{
protected:
    void SetUp() override
    {
        NavMeshObstacleCarvingTest::SetUp();
        m_SavedLimit = JobQueue::SetInlineWorkLimitForTests(0);
    }
    void TearDown() override
    {
        JobQueue::SetInlineWorkLimitForTests(m_SavedLimit);
        NavMeshObstacleCarvingTest::TearDown();
    }
    uint32_t m_SavedLimit = 0;
};
} // namespace

// Carving jobs scheduled in the obstacle step run on while the main thread
// moves the crowd (its write-back on the workers too) and queries the mesh;
// the next update step waits for them.
TEST_F(NavMeshCarvingThreads, TheCrowdMovesAndTheMeshIsQueriedWhileCarvingJobsRun)
{
    LoadFloor();
    std::vector<NavMeshAgent*> agents;
    for (int i = 0; i < 40; ++i)
    {
        const Vector3f start(0.5f + float(i % 10) * 1.5f, 0, 0.5f + float(i / 10) * 0.5f);
        NavMeshAgent& agent = MakeAgent("agent", start);
        ASSERT_TRUE(agent.InCrowd());
        ASSERT_TRUE(agent.SetDestination(Vector3f(15.5f - start.x, 0, 15.5f)));
        agents.push_back(&agent);
    }
    std::vector<NavMeshObstacle*> carvers;
    for (int i = 0; i < 8; ++i)
    {
        NavMeshObstacle* carver = &MakeCarver(Vector3f(2.0f + float(i % 4) * 4.0f, 0, 6.0f + float(i / 4) * 4.0f));
        carver->SetCarveOnlyStationary(false);
        carvers.push_back(carver);
    }
    int inFlight = 0;
    for (int frame = 0; frame < 60; ++frame)
    {
        NavMeshUpdateHook();
        for (size_t i = 0; i < carvers.size(); ++i)
            if ((frame + int(i)) % 3 == 0)
            {
                Transform& transform = *carvers[i]->GetGameObject().QueryComponentTransform();
                const float dx = (frame / 3) % 2 == 0 ? 0.3f : -0.3f;
                transform.SetPosition(transform.GetPosition() + Vector3f(dx, 0, 0));
            }
        NavMeshObstacleHook();
        inFlight += World().GetCarving()->HasJobsInFlight() ? 1 : 0;
        World().UpdateCrowdAndTransforms();
        NavMeshPath path;
        World().CalculatePolygonPath(path, Vector3f(0.5f, 0, 0.5f), Vector3f(15.5f, 0, 15.5f), QueryFilter());
        NavMeshQueryHit hit;
        World().SamplePosition(hit, Vector3f(float(frame % 16), 0, 7.0f), QueryFilter(), 1.0f);
    }
    NavMeshUpdateHook();
    EXPECT_GT(inFlight, 30);
    for (NavMeshObstacle* carver : carvers)
    {
        Vector3f centre = carver->GetGameObject().QueryComponentTransform()->GetPosition();
        EXPECT_FALSE(OnMesh(centre)) << centre.x << ", " << centre.z;
    }
    for (NavMeshAgent* agent : agents)
    {
        const float* npos = TheCrowd()->GetAgent(agent->GetCrowdHandle())->npos;
        const Vector3f p = agent->GetTransform().GetPosition();
        EXPECT_NEAR(p.x, npos[0], 1e-4f);
        EXPECT_NEAR(p.z, npos[2], 1e-4f);
    }
    EXPECT_EQ(CarvedTileCount(), 8);
}
