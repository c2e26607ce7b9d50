// The height sampler's terrain sample: the terrain height function asked
// for loaded terrain data only, the nearer of the height-mesh and terrain
// heights to the raised query point, and nothing without the function.
#include <map>
#include <string>
#include <vector>

#include "Runtime/Navigation/Crowd/CrowdHeightSampler.h"
#include "Runtime/Navigation/Tests/NavigationTestSupport.h"
#include "Runtime/Serialize/Persistent/PersistentManager.h"

namespace
{
// Flat terrains at their height above the record's position.
std::map<const Object*, float> g_TerrainHeights;
// Each call of the fake function records the terrain position it was given, even when it then
// answers false. An empty vector therefore proves that the function was not called.
std::vector<Vector3f> g_AskedPositions;
bool FlatTerrainHeight(const Object& terrainData, const Vector3f& terrainPosition, const Vector3f&, float& height)
{
    g_AskedPositions.push_back(terrainPosition);
    const auto found = g_TerrainHeights.find(&terrainData);
    // Terrain data without an entry in the map has no height here. The out parameter is left
    // untouched in that case.
    if (found == g_TerrainHeights.end())
        return false;
    // The height is returned in world space: a record at y 0 with an entry of 0.8 answers 0.8.
    height = terrainPosition.y + found->second;
    return true;
}

// A flat height-mesh square at height y over [0, 4] x [0, 4].
HeightMeshData FlatMesh(float y)
{
    HeightMeshData mesh;
    mesh.m_Vertices = {{0, y, 0}, {0, y, 4}, {4, y, 0}, {4, y, 4}};
    // The two triangles share the edge from (0, 4) to (4, 0) in x and z, so the query point at x
    // 2, z 2 lies exactly on that shared edge.
    mesh.m_Indices = {0, 1, 2, 2, 1, 3};
    mesh.m_Center = {2, y, 2};
    // Half sizes around the centre: 2 plus or minus 2 gives 0 to 4, and a flat mesh has no extent
    // in y.
    mesh.m_Extent = {2, 0, 2};
    return mesh;
}

class HeightSamplerTerrainTest : public NavMeshDataTest
{
protected:
    void SetUp() override
    {
        NavMeshDataTest::SetUp();
        g_TerrainHeights.clear();
        g_AskedPositions.clear();
        SetNavTerrainHeightFunction(&FlatTerrainHeight);
    }
    void TearDown() override
    {
        // The function is global state, so it is taken back here and does not reach tests of other
        // fixtures.
        SetNavTerrainHeightFunction(nullptr);
        NavMeshDataTest::TearDown();
    }
    // Any loaded object serves as a terrain's data here.
    NavMeshData* TerrainData(float height)
    {
        NavMeshData* data = Load(MakeNavMeshDataFile(StoredNavMeshData{}, false, true));
        g_TerrainHeights[data] = height;
        return data;
    }
};
} // namespace

TEST_F(HeightSamplerTerrainTest, TheNearerOfMeshAndTerrainToTheRaisedPointWins)
{
    // The agent at y 1, the query point raised by 0.5 to 1.5.
    struct Case
    {
        const char* name;
        bool mesh;
        float meshY;
        bool terrain;
        float terrainY;
        bool found;
        float expected;
    };
    // Distances are taken to the raised point at 1.5. In the first case the mesh at 1.3 is 0.2
    // away and the terrain at 0.8 is 0.7 away, so the mesh wins. In the second the mesh at 0.5 is
    // 1.0 away and the terrain at 1.2 only 0.3. In the last, 1.6 lies above 1.5 and is refused, so
    // y keeps its 1.0.
    const Case cases[] = {
        {"mesh 0.3 above, terrain 0.2 below: the mesh is nearer", true, 1.3f, true, 0.8f, true, 1.3f},
        {"terrain nearer than the mesh", true, 0.5f, true, 1.2f, true, 1.2f},
        {"terrain only", false, 0.0f, true, 0.9f, true, 0.9f},
        {"mesh only", true, 0.7f, false, 0.0f, true, 0.7f},
        {"a terrain above the raised point is no ground", false, 0.0f, true, 1.6f, false, 1.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        g_TerrainHeights.clear();
        NavVector<HeightMeshData> meshes;
        if (c.mesh)
            meshes.push_back(FlatMesh(c.meshY));
        NavVector<HeightmapData> heightmaps;
        if (c.terrain)
        {
            HeightmapData record;
            record.position = {-10.0f, 0.0f, -10.0f};
            record.terrainData = TerrainData(c.terrainY);
            heightmaps.push_back(record);
        }
        CrowdHeightSampler sampler;
        sampler.Init(0.5f, 0.1f);
        sampler.AddSurface(1, meshes, heightmaps, "level");
        ASSERT_TRUE(sampler.HasData());
        Vector3f pos(2.0f, 1.0f, 2.0f);
        EXPECT_EQ(sampler.SampleHeight(pos), c.found);
        EXPECT_FLOAT_EQ(pos.y, c.expected);
    }
    ASSERT_FALSE(g_AskedPositions.empty());
    // The position reaches the function as the record holds it, without the query point mixed in.
    EXPECT_EQ(g_AskedPositions.back(), Vector3f(-10.0f, 0.0f, -10.0f));
}

TEST_F(HeightSamplerTerrainTest, UnloadedTerrainDataIsNeverLoadedAndWithoutTheFunctionNoTerrainIsSampled)
{
    // Terrain data that a file holds but nothing loaded yet.
    SerializeByteArray bytes;
    WriteSerializedFile(MakeNavMeshDataFile(StoredNavMeshData{}, false, true), bytes);
    const std::string path = m_Files.PathOf("unloaded");
    ASSERT_TRUE(WriteBytesToFile(path.c_str(), bytes));
    // Asking for the instance ID makes the object known to the manager without reading it, which
    // gives a reference to something not in memory.
    const int unloaded = GetPersistentManager().GetInstanceIDFromPathAndFileID(path.c_str(), 1);
    ASSERT_NE(unloaded, 0);
    NavVector<HeightmapData> heightmaps(2);
    heightmaps[0].terrainData = PPtr<Object>(unloaded);
    // A null reference beside the unloaded one: it must be passed over as well, without a call to
    // the height function.
    heightmaps[1].terrainData = PPtr<Object>(0);
    CrowdHeightSampler sampler;
    sampler.Init(0.5f, 0.1f);
    sampler.AddSurface(1, NavVector<HeightMeshData>(), heightmaps, "level");
    Vector3f pos(2.0f, 1.0f, 2.0f);
    EXPECT_FALSE(sampler.SampleHeight(pos));
    EXPECT_EQ(Object::IDToPointer(unloaded), nullptr);
    EXPECT_TRUE(g_AskedPositions.empty());

    NavVector<HeightmapData> loaded(1);
    loaded[0].terrainData = TerrainData(0.4f);
    sampler.AddSurface(2, NavVector<HeightMeshData>(), loaded, "other");
    EXPECT_TRUE(sampler.SampleHeight(pos));
    EXPECT_FLOAT_EQ(pos.y, 0.4f);
    // The sampler already holds its surfaces, so the failure below shows that the function is
    // looked up at sampling time and not kept by AddSurface.
    SetNavTerrainHeightFunction(nullptr);
    // The successful sample wrote 0.4 into y, so the point is put back before the next one.
    pos = Vector3f(2.0f, 1.0f, 2.0f);
    EXPECT_FALSE(sampler.SampleHeight(pos));
    EXPECT_FLOAT_EQ(pos.y, 1.0f);
}
