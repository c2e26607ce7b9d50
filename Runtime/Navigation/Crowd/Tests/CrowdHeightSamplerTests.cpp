// The height sampler over height meshes: the node walk against the plain
// loop over every triangle, the footprint clip, the raised query point,
// damaged meshes left out with their error, and surface registration.
#include <cmath>
#include <string>
#include <vector>

#include "Runtime/Navigation/Crowd/CrowdHeightSampler.h"
#include "Runtime/Navigation/Fixtures/HeightMeshFixtures.h"
#include "Runtime/Navigation/Fixtures/NavMeshDataFixtures.h"
#include "TestSupport/LogCapture.h"

namespace
{
// One triangle with its bounds.
HeightMeshData Triangle(StoredVector3 a, StoredVector3 b, StoredVector3 c)
{
    StoredHeightMesh stored;
    stored.vertices = {a, b, c};
    stored.indices = {0, 1, 2};
    const float lo[3] = {std::min({a.x, b.x, c.x}), std::min({a.y, b.y, c.y}), std::min({a.z, b.z, c.z})};
    const float hi[3] = {std::max({a.x, b.x, c.x}), std::max({a.y, b.y, c.y}), std::max({a.z, b.z, c.z})};
    // Bounds are stored as centre and half size: the flat triangle used below has centre (2, 1, 2)
    // and extent (2, 0, 2).
    stored.center = {(lo[0] + hi[0]) / 2, (lo[1] + hi[1]) / 2, (lo[2] + hi[2]) / 2};
    stored.extent = {(hi[0] - lo[0]) / 2, (hi[1] - lo[1]) / 2, (hi[2] - lo[2]) / 2};
    return ToHeightMeshData(stored);
}

// Passed wherever a test is about height meshes alone.
const NavVector<HeightmapData> kNoHeightmaps;
} // namespace

TEST(CrowdHeightSampler, TheNodeWalkFindsWhatEveryTriangleGives)
{
    // The leaf sizes vary how many triangles a node holds, and the heights must not depend on it.
    for (int leaf : {1, 2, 5})
    {
        SCOPED_TRACE(leaf);
        NavVector<HeightMeshData> withNodes;
        withNodes.push_back(ToHeightMeshData(MakeStoredBumpyHeightMesh(8, 0.5f, true, leaf)));
        NavVector<HeightMeshData> plain;
        plain.push_back(ToHeightMeshData(MakeStoredBumpyHeightMesh(8, 0.5f, false)));
        // Without nodes in the first mesh both samplers would run the same loop and the comparison
        // would prove nothing.
        ASSERT_FALSE(withNodes[0].m_Nodes.empty());
        CrowdHeightSampler walked;
        CrowdHeightSampler looped;
        walked.Init(0.42f, 0.1f);
        looped.Init(0.42f, 0.1f);
        walked.AddSurface(1, withNodes, kNoHeightmaps, "bumpy");
        looped.AddSurface(1, plain, kNoHeightmaps, "bumpy");
        int found = 0;
        for (int zi = 0; zi < 50; ++zi)
            for (int xi = 0; xi < 50; ++xi)
            {
                // Fifty points from -0.2 to 4.2 on each axis, so the grid reaches past the mesh,
                // which spans 0 to 4, on every side.
                const float x = -0.2f + 4.4f * float(xi) / 49.0f;
                const float z = -0.2f + 4.4f * float(zi) / 49.0f;
                Vector3f a(x, BumpyHeight(x, z), z);
                // SampleHeight writes the height into its argument, so each sampler gets its own
                // copy.
                Vector3f b = a;
                const bool hitA = walked.SampleHeight(a);
                const bool hitB = looped.SampleHeight(b);
                ASSERT_EQ(hitA, hitB) << x << ", " << z;
                // Compared exactly, without tolerance: both ways must pick the same height from
                // the same triangles, and a miss must leave both points alike.
                EXPECT_EQ(a.y, b.y) << x << ", " << z;
                found += hitA ? 1 : 0;
                // Inside the mesh the ground is found, at or a little above
                // the point's own height (the footprint's highest point).
                if (x >= 0.0f && x <= 4.0f && z >= 0.0f && z <= 4.0f)
                {
                    ASSERT_TRUE(hitA) << x << ", " << z;
                    EXPECT_GE(a.y, BumpyHeight(x, z) - 0.02f);
                    EXPECT_LE(a.y, BumpyHeight(x, z) + 0.1f);
                }
            }
        // On each axis 44 of the 50 values lie inside the mesh, which makes 1936 points. More than
        // 2000 hits therefore also needs points just outside whose footprint still touches it.
        EXPECT_GT(found, 2000);
    }
}

TEST(CrowdHeightSampler, FootprintAndRaisedQueryPoint)
{
    const HeightMeshData flat = Triangle({0, 1, 0}, {0, 1, 4}, {4, 1, 0});
    // A wall-like triangle whose only points in the footprint lie on its edge
    // x = 2, rising from y 0 at z -1 to y 0.5 at z 1: 0.275 at z 0.1.
    const HeightMeshData edge = Triangle({2, 0, -1}, {2, 0.5f, 1}, {4, 3, 0});
    // For a miss, y repeats the height passed in, since the sampler must then leave the point as
    // it was.
    struct Case
    {
        const char* name;
        const HeightMeshData* mesh;
        Vector3f pos;
        bool found;
        float y;
    };
    // With an offset of 0.1, a point at 0.95 is raised to 1.05 and reaches the surface at 1, while
    // one at 0.85 gets only to 0.95 and misses it. The point (3.5, 3.5) is outside because the
    // slanted side runs along x + z = 4.
    const Case cases[] = {
        {"exactly on the triangle", &flat, Vector3f(1, 1, 1), true, 1.0f},
        {"below by less than the offset", &flat, Vector3f(1, 0.95f, 1), true, 1.0f},
        {"below by more than the offset", &flat, Vector3f(1, 0.85f, 1), false, 0.85f},
        {"high above", &flat, Vector3f(1, 7, 1), true, 1.0f},
        {"beside the triangle", &flat, Vector3f(3.5f, 1, 3.5f), false, 1.0f},
        {"touching along an edge", &edge, Vector3f(1.9f, 0.4f, 0.0f), true, 0.275f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        NavVector<HeightMeshData> meshes;
        meshes.push_back(*c.mesh);
        CrowdHeightSampler sampler;
        sampler.Init(0.1f, 0.1f);
        sampler.AddSurface(3, meshes, kNoHeightmaps, "case");
        Vector3f pos = c.pos;
        // The result has to be checked as well as the height: beside the triangle the expected y
        // is 1, the same as on it.
        EXPECT_EQ(sampler.SampleHeight(pos), c.found);
        EXPECT_NEAR(pos.y, c.y, 1e-5f);
        // Only the height may change, even when the ground was found at the rim of the footprint
        // and not under the point.
        EXPECT_EQ(pos.x, c.pos.x);
        EXPECT_EQ(pos.z, c.pos.z);
    }
}

TEST(CrowdHeightSampler, DamagedHeightMeshesAreLeftOutWithOneError)
{
    // Has nodes, so that the cases can damage the tree as well as the indices.
    const HeightMeshData good = ToHeightMeshData(MakeStoredBumpyHeightMesh(2, 1.0f, true, 2));
    struct Case
    {
        const char* name;
        // A plain function pointer is enough, because the lambdas below capture nothing.
        void (*damage)(HeightMeshData&);
    };
    const Case cases[] = {
        {"indices not in threes", [](HeightMeshData& m) { m.m_Indices.pop_back(); }},
        {"an index beyond the vertices", [](HeightMeshData& m) { m.m_Indices[4] = int32_t(m.m_Vertices.size()); }},
        {"a negative index", [](HeightMeshData& m) { m.m_Indices[0] = -1; }},
        {"a leaf beyond the triangles", [](HeightMeshData& m) { m.m_Nodes.back().n += 1; }},
        {"a skip beyond the nodes", [](HeightMeshData& m) { m.m_Nodes[0].i -= 1; }},
    };
    // The last case lowers this value by one to push the skip past the nodes, which only works if
    // the first node holds a negative skip and not a leaf's index.
    ASSERT_LT(good.m_Nodes[0].i, 0);
    // Meshes are counted from 0, so the damaged second one is number 1.
    const std::string error = "Height mesh 1 of the NavMesh data 'Level' is damaged (indices or nodes outside its arrays) and is left out.";
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        NavVector<HeightMeshData> meshes;
        // The first copy stays intact, to show that one damaged mesh doesn't take the others of
        // its surface with it.
        meshes.push_back(good);
        meshes.push_back(good);
        c.damage(meshes[1]);
        // The damaged mesh lies higher, so that using it would show.
        for (StoredVector3& v : meshes[1].m_Vertices)
            v.y += 0.05f;
        // The centre rises with the vertices so that the bounds still fit, and the damage of the
        // case remains the only reason to reject the mesh.
        meshes[1].m_Center.y += 0.05f;
        EXPECT_FALSE(CrowdHeightSampler::IsHeightMeshUsable(meshes[1]));
        CrowdHeightSampler sampler;
        // The offset of 0.5 is far more than the 0.05 the damaged copy was raised by, so that copy
        // would be within reach if it were used.
        sampler.Init(0.5f, 0.01f);
        LogCapture log;
        sampler.AddSurface(1, meshes, kNoHeightmaps, "Level");
        // The first check demands exactly this one message, the second that it was logged as an
        // error.
        EXPECT_EQ(log.Messages(), std::vector<std::string>{error});
        EXPECT_EQ(log.Messages(LogType_Error).size(), 1u);
        Vector3f pos(0.5f, BumpyHeight(0.5f, 0.5f), 0.5f);
        ASSERT_TRUE(sampler.SampleHeight(pos));
        // The limit of 0.04 lies below the raised copy's 0.05, so a height taken from the damaged
        // mesh would exceed it.
        EXPECT_LT(pos.y, BumpyHeight(0.5f, 0.5f) + 0.04f);

        NavVector<HeightMeshData> onlyDamaged;
        onlyDamaged.push_back(meshes[1]);
        CrowdHeightSampler alone;
        // When its only mesh is left out, the surface has no data and must not be registered.
        alone.AddSurface(2, onlyDamaged, kNoHeightmaps, "Level");
        EXPECT_FALSE(alone.HasData());
    }
    // The cases damaged copies, so the source mesh must still pass.
    EXPECT_TRUE(CrowdHeightSampler::IsHeightMeshUsable(good));
}

TEST(CrowdHeightSampler, SurfacesWithoutHeightDataAreNeverRegistered)
{
    CrowdHeightSampler sampler;
    sampler.Init(0.2f, 0.0f);
    // A radius of 0 is lifted to a small minimum.
    EXPECT_EQ(sampler.GetSampleRadius(), 0.001f);
    EXPECT_FLOAT_EQ(sampler.GetVerticalOffset(), 0.2f);
    const NavVector<HeightMeshData> none;
    sampler.AddSurface(1, none, kNoHeightmaps, "empty");
    EXPECT_FALSE(sampler.HasData());
    Vector3f pos(1, 2, 3);
    EXPECT_FALSE(sampler.SampleHeight(pos));
    // Without data the point keeps its height.
    EXPECT_EQ(pos.y, 2.0f);

    // A single default heightmap is enough for the surface to count as having data, with no height
    // mesh beside it.
    NavVector<HeightmapData> heightmaps(1);
    sampler.AddSurface(2, none, heightmaps, "terrain only");
    EXPECT_TRUE(sampler.HasData());
    NavVector<HeightMeshData> meshes;
    meshes.push_back(Triangle({0, 1, 0}, {0, 1, 4}, {4, 1, 0}));
    sampler.AddSurface(3, meshes, kNoHeightmaps, "mesh");
    pos = Vector3f(1, 1, 1);
    EXPECT_TRUE(sampler.SampleHeight(pos));
    sampler.RemoveSurface(3);
    // Removing an id that is already gone must do no harm.
    sampler.RemoveSurface(3);
    // Raised by 0.2 this point would reach 1.1, above the triangle at 1, so a miss shows that
    // surface 3 has really gone.
    pos = Vector3f(1, 0.9f, 1);
    EXPECT_FALSE(sampler.SampleHeight(pos));
    EXPECT_EQ(pos.y, 0.9f);
    // HasData turns false only now, with the last registered surface removed.
    sampler.RemoveSurface(2);
    EXPECT_FALSE(sampler.HasData());
}
