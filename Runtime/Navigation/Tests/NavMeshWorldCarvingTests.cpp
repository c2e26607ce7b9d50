// The carving over the world's own tile services: an obstacle carves a loaded
// surface's tile in the world's mesh, and its removal gives the asset's own
// bytes back.
#include <gtest/gtest.h>

#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Navigation/NavMeshData.h"
#include "Runtime/Navigation/NavMeshWorld.h"
#include "Runtime/Navigation/NavMeshWorldCarving.h"
#include "Runtime/Navigation/Tests/NavigationTestSupport.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"

namespace
{
class StandingBox : public CarveObstacle
{
public:
    int32_t GetCarveVersion() const override { return 1; }
    void GetCarveShape(CarveShape& shape) const override
    {
        shape.kind = kCarveShapeBox;
        shape.centre = Vector3f(15, 0.5f, 5);
        shape.extents = Vector3f(0.5f, 0.5f, 0.5f);
        shape.xAxis = Vector3f(1, 0, 0);
        shape.yAxis = Vector3f(0, 1, 0);
        shape.zAxis = Vector3f(0, 0, 1);
        shape.bounds = MinMaxAABB(shape.centre - shape.extents, shape.centre + shape.extents);
    }
    int32_t handle = -1;
};

class NavMeshWorldCarvingTest : public NavMeshDataTest
{
protected:
    void SetUp() override
    {
        NavMeshDataTest::SetUp();
        CreateJobQueue(2);
    }
    void TearDown() override
    {
        DestroyJobQueue();
        NavMeshDataTest::TearDown();
    }
};
} // namespace

TEST_F(NavMeshWorldCarvingTest, ObstacleCarvesTheWorldsTileAndItsRemovalRestoresTheAssetsBytes)
{
    NavMeshWorld world;
    NavMeshData* data = Load(MakeNavMeshDataFile(MakeStoredFloorNavMesh(3, 1, 10.0f, 2), false, true));
    ASSERT_NE(data, nullptr);
    ASSERT_EQ(world.LoadAdditionalData(*data), 1);
    const unsigned char* baked = world.FindBakedTileData(1, 1, 0)->m_MeshData.data();
    // The two lookups order their arguments differently: surface, x, y for the baked record, but
    // x, y, surface for the mesh.
    ASSERT_EQ(world.GetMesh()->GetTileAt(1, 0, 1)->data, baked);
    {
        NavMeshWorldCarveServices services(world);
        NavMeshCarving carving(services);
        StandingBox box;
        carving.AddObstacle(&box, &box.handle);
        carving.CollectRequests();
        ASSERT_EQ(carving.GetRequestCount(), 1u);
        carving.ScheduleRebuild();
        carving.ApplyResults();
        const NavMeshTile* carved = world.GetMesh()->GetTileAt(1, 0, 1);
        ASSERT_NE(carved, nullptr);
        EXPECT_NE(carved->data, baked);
        // A floor with a hole in its middle cannot be covered by two convex polygons.
        EXPECT_GT(carved->header->polyCount, 2);
        EXPECT_EQ(world.GetMesh()->GetTileAt(0, 0, 1)->data, world.FindBakedTileData(1, 0, 0)->m_MeshData.data());

        carving.RemoveObstacle(&box.handle);
        carving.CollectRequests();
        carving.ScheduleRebuild();
        carving.ApplyResults();
        EXPECT_EQ(world.GetMesh()->GetTileAt(1, 0, 1)->data, baked);
    }
    // The baked tiles point into the asset's buffers, so the world lets go of them before the
    // asset is destroyed.
    world.Reset();
    DestroySingleObject(data);
}
