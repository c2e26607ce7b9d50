// Emission from a mesh: the three placements over a triangle and a quad,
// a mesh without normals or colours, a modified, deleted and damaged mesh.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Particles/ParticleSystemModule.h"
#include "Runtime/Scene/GameObjectUtility.h"
#include "Runtime/Scene/MessageIdentifier.h"
#include "Runtime/Scene/TestSupport/SceneStarter.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"

namespace
{
// Large enough that the random checks below hold with a wide margin, for instance about 2,000 hits
// on a triangle with a fifth of the area.
constexpr size_t kMeshSamples = 10000;

// Projects p onto the line through a and b and clamps to the segment, so a point beyond an end is
// measured to that end. The two ends must differ, or the division is by zero.
float DistanceToMeshEdge(const Vector3f& p, const Vector3f& a, const Vector3f& b)
{
    const Vector3f ab = b - a;
    const float t = std::clamp(Dot(p - a, ab) / Dot(ab, ab), 0.0f, 1.0f);
    return Magnitude(p - (a + ab * t));
}

// Tests the mesh shape without running the simulation: UseMesh sets up the system's shape module,
// Sample passes the fixture's own particles through the module's Start, and Offset shows what
// Start added to the position.
class MeshShapeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The systems' renderers join the main thread's update lists.
        Thread::mainThreadId = Thread::GetCurrentThreadID();
        ResetObjectModel();
        StartScene({&RegisterSceneClasses, &RegisterClass_Mesh, &RegisterParticleSystemModuleClasses});
        Velka::GameObject* go = CreateGameObject("System", "Transform", nullptr);
        VelkaStr error;
        m_System = static_cast<ParticleSystem*>(AddComponentWithRequirements(*go, CLASS_ID(ParticleSystem), nullptr, &error));
        ASSERT_NE(m_System, nullptr) << error;
        m_System->Stop();
        m_System->Clear(false);
    }
    void TearDown() override { ResetScene(); }

    static Mesh* MakeMesh(const std::vector<Vector3f>& vertices, const std::vector<uint16_t>& indices)
    {
        auto* mesh = static_cast<Mesh*>(Object::Produce(CLASS_ID(Mesh), 0, kMemBaseObject, kObjectCreationLocked));
        mesh->Reset();
        mesh->SetVertices(vertices.data(), vertices.size());
        mesh->SetIndices(indices.data(), uint32_t(indices.size()), 0, kPrimitiveTriangles);
        return mesh;
    }
    static Mesh* Triangle() { return MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2}); }
    static Mesh* Quad() { return MakeMesh({{0, 0, 0}, {2, 0, 0}, {0, 1, 0}, {2, 1, 0}}, {0, 1, 2, 2, 1, 3}); }

    void UseMesh(Mesh* mesh, int placement)
    {
        ShapeModule& shape = m_System->GetShapeModule();
        shape.SetEnabled(true);
        shape.SetShape(ShapeModule::kShapeMesh, 1.0f, 25.0f, 5.0f, Vector3f(1, 1, 1), 360.0f, placement);
        // Random directions would hide the mesh normals, which the velocity checks rely on.
        shape.SetRandomDirection(false);
        shape.SetMesh(PPtr<Mesh>(mesh));
        // Comes after the settings, because waking the system makes the shape take up the mesh;
        // the tests read the triangle cache straight afterwards.
        m_System->AwakeFromLoad(kDefaultAwakeFromLoad);
    }

    // Starts kMeshSamples particles at the origin with unit velocity and white.
    void Sample()
    {
        ParticleSystemReadOnlyState ro;
        ParticleSystemState state;
        Matrix4x4f identity;
        identity.SetIdentity();
        // Emptied first, so a second Sample in the same test starts from fresh entries.
        m_Particles.Resize(0);
        ASSERT_TRUE(m_Particles.Resize(kMeshSamples));
        for (size_t i = 0; i < kMeshSamples; ++i)
        {
            // A start point away from the origin shows that the shape adds to the position rather
            // than overwriting it.
            m_Particles.position[i] = Vector3f(0.25f, 0.25f, 7.0f);
            m_Particles.velocity[i] = Vector3f(0, 0, 1);
            m_Particles.color[i] = ColorRGBA32(255, 255, 255, 255);
        }
        m_System->GetShapeModule().Start(ro, state, m_Particles, identity, 0);
    }
    // Positions relative to the start point.
    Vector3f Offset(size_t i) const { return m_Particles.position[i] - Vector3f(0.25f, 0.25f, 7.0f); }

    ParticleSystem* m_System = nullptr;
    ParticleSystemParticles m_Particles;
};
}

TEST(MeshShapeBarycentric, WeightsSumToOneAndEdgesDropOneCorner)
{
    // A fixed seed keeps the sequence, and so the counts below, the same on each run.
    Rand r(7);
    int edges[3] = {0, 0, 0};
    for (int i = 0; i < 3000; ++i)
    {
        const Vector3f w = RandomBarycentricCoordinates(r);
        EXPECT_NEAR(w.x + w.y + w.z, 1.0f, 1e-6f);
        EXPECT_TRUE(w.x >= 0 && w.y >= 0 && w.z >= -1e-6f) << w.x << " " << w.y << " " << w.z;
        const Vector3f e = RandomBarycentricOnEdge(r);
        EXPECT_NEAR(e.x + e.y + e.z, 1.0f, 1e-6f);
        // The first weight that is exactly zero names the corner left out, and with it the edge.
        // The check for -1 also keeps the index into edges valid.
        const int zero = e.x == 0.0f ? 0 : e.y == 0.0f ? 1 : e.z == 0.0f ? 2 : -1;
        ASSERT_NE(zero, -1);
        ++edges[zero];
    }
    // 3,000 draws over three edges average 1,000 each with a spread of about 26, so 800 fails only
    // if the choice is clearly uneven.
    for (int k : edges)
        EXPECT_GT(k, 800);
}

TEST_F(MeshShapeTest, EveryPlacementSamplesItsPartOfTheMesh)
{
    Mesh* triangle = Triangle();
    const Vector3f v[3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    struct Case
    {
        int placement;
        const char* name;
    } cases[] = {
        {ShapeModule::kPlacementVertex, "vertex"}, {ShapeModule::kPlacementEdge, "edge"}, {ShapeModule::kPlacementTriangle, "triangle"}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        UseMesh(triangle, c.placement);
        ASSERT_EQ(m_System->GetShapeModule().GetTriangleCache().size(), 1u);
        Sample();
        // Counts by corner for the vertex placement and by edge for the edge placement. The
        // triangle placement uses only entry 0, for points well inside.
        int reached[3] = {0, 0, 0};
        for (size_t i = 0; i < kMeshSamples; ++i)
        {
            const Vector3f p = Offset(i);
            ASSERT_NEAR(p.z, 0.0f, 1e-5f);
            if (c.placement == ShapeModule::kPlacementVertex)
            {
                // An exact comparison works because the start point and these corners add without
                // rounding: 0.25 + 1 - 0.25 is exactly 1.
                const int k = p == v[0] ? 0 : p == v[1] ? 1 : p == v[2] ? 2 : -1;
                ASSERT_NE(k, -1) << p.x << " " << p.y;
                ++reached[k];
            }
            else if (c.placement == ShapeModule::kPlacementEdge)
            {
                // A point at a corner lies on two edges and is counted for the first one found.
                int k = -1;
                for (int e = 0; e < 3 && k < 0; ++e)
                    if (DistanceToMeshEdge(p, v[e], v[(e + 1) % 3]) <= 1e-5f)
                        k = e;
                ASSERT_NE(k, -1) << p.x << " " << p.y;
                ++reached[k];
            }
            else
            {
                ASSERT_TRUE(p.x >= -1e-5f && p.y >= -1e-5f && p.x + p.y <= 1.0f + 1e-5f) << p.x << " " << p.y;
                // Not only on the edges.
                if (p.x > 0.01f && p.y > 0.01f && p.x + p.y < 0.99f)
                    ++reached[0];
                // Filled in so that the shared check after the loop passes; for this placement
                // only entry 0 means anything.
                reached[1] = reached[2] = 1;
            }
            // No normals: no direction. No colours: white keeps white.
            ASSERT_EQ(m_Particles.velocity[i], Vector3f(0, 0, 0));
            ASSERT_EQ(m_Particles.color[i].r, 255);
            ASSERT_EQ(m_Particles.color[i].a, 255);
        }
        for (int k : reached)
            EXPECT_GT(k, 0);
    }
}

TEST_F(MeshShapeTest, TrianglesAreChosenByAreaWithNormalsAndColours)
{
    // The quad's two triangles have area 1 each and the separate one 0.5, which gives the total of
    // 2.5. The small one stands apart at (5, 5), so a sample can be assigned to it by position
    // alone.
    Mesh* quad = MakeMesh({{0, 0, 0}, {2, 0, 0}, {0, 1, 0}, {2, 1, 0}, {5, 5, 0}, {6, 5, 0}, {5, 6, 0}}, {0, 1, 2, 2, 1, 3, 4, 5, 6});
    const Vector3f normals[7] = {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}};
    quad->SetNormals(normals, 7);
    const ColorRGBA32 grey(128, 128, 128, 255);
    const ColorRGBA32 colors[7] = {grey, grey, grey, grey, grey, grey, grey};
    quad->SetColors(colors, 7);
    UseMesh(quad, ShapeModule::kPlacementTriangle);
    const ShapeModule& shape = m_System->GetShapeModule();
    ASSERT_EQ(shape.GetTriangleCache().size(), 3u);
    EXPECT_FLOAT_EQ(shape.GetTotalArea(), 2.5f);
    EXPECT_FLOAT_EQ(shape.GetTriangleCache()[2].area, 0.5f);
    Sample();
    size_t small = 0;
    for (size_t i = 0; i < kMeshSamples; ++i)
    {
        const Vector3f p = Offset(i);
        const bool inQuad = p.x >= -1e-5f && p.x <= 2.0f + 1e-5f && p.y >= -1e-5f && p.y <= 1.0f + 1e-5f;
        const bool inSmall = p.x >= 5.0f - 1e-5f && p.y >= 5.0f - 1e-5f && (p.x - 5.0f) + (p.y - 5.0f) <= 1.0f + 1e-5f;
        ASSERT_TRUE(inQuad || inSmall) << p.x << " " << p.y;
        small += inSmall;
        ASSERT_LT(Magnitude(m_Particles.velocity[i] - Vector3f(0, 0, 1)), 1e-5f);
        // The expected value comes from the same multiply function, so its rounding does not have
        // to be written out here.
        ASSERT_EQ(m_Particles.color[i].r, MultiplyColor32(ColorRGBA32(255, 255, 255, 255), grey).r);
    }
    // The small triangle holds a fifth of the area.
    EXPECT_GT(small, kMeshSamples / 5 - 300);
    // The expected 2,000 have a spread of about 40, so 300 either way leaves room for chance.
    // Picking triangles evenly would give about 3,333 and fail.
    EXPECT_LT(small, kMeshSamples / 5 + 300);
}

TEST_F(MeshShapeTest, AModifiedMeshIsResampledAndADeletedOneStopsEmitting)
{
    Mesh* quad = Quad();
    UseMesh(quad, ShapeModule::kPlacementTriangle);
    // Moved ten units along x after the shape was set up, with no second UseMesh. Samples from the
    // old corners would lie between 0 and 2 and fail.
    const Vector3f moved[4] = {{10, 0, 0}, {12, 0, 0}, {10, 1, 0}, {12, 1, 0}};
    quad->SetVertices(moved, 4);
    Sample();
    for (size_t i = 0; i < kMeshSamples; ++i)
        ASSERT_GE(Offset(i).x, 10.0f - 1e-5f);

    DestroySingleObject(quad);
    // The shape must drop its pointer when the mesh is destroyed, or the next Start would read
    // freed memory.
    EXPECT_EQ(m_System->GetShapeModule().GetCachedMesh(), nullptr);
    Sample();
    for (size_t i = 0; i < kMeshSamples; ++i)
    {
        // Without a mesh Start leaves the particles alone, so position and velocity are exactly
        // what Sample wrote.
        ASSERT_EQ(Offset(i), Vector3f(0, 0, 0));
        ASSERT_EQ(m_Particles.velocity[i], Vector3f(0, 0, 1));
    }
}

TEST_F(MeshShapeTest, ADamagedMeshSkipsTrianglesBeyondItsVertices)
{
    Mesh* quad = Quad();
    UseMesh(quad, ShapeModule::kPlacementEdge);
    ASSERT_EQ(m_System->GetShapeModule().GetTriangleCache().size(), 2u);
    // Overwrite the stored indices behind the mesh's checks.
    auto& buffer = quad->GetSharedData().m_IndexBuffer;
    // Six 16-bit indices take 12 bytes. The copies below write that many, so the size is asserted
    // before the first.
    ASSERT_EQ(buffer.size(), 12u);
    // 900 is beyond the four vertices, so the second triangle is dropped and the first stays.
    const uint16_t damaged[6] = {0, 1, 2, 2, 1, 900};
    std::memcpy(buffer.data(), damaged, sizeof(damaged));
    // Writing the bytes directly tells nobody; this message makes the shape rebuild its triangle
    // cache.
    quad->NotifyObjectUsers(kDidModifyMesh);
    ASSERT_EQ(m_System->GetShapeModule().GetTriangleCache().size(), 1u);
    Sample();
    const Vector3f v[3] = {{0, 0, 0}, {2, 0, 0}, {0, 1, 0}};
    for (size_t i = 0; i < kMeshSamples; ++i)
    {
        // The nearest of the intact triangle's three edges must hold the point, since the edge
        // placement may use that triangle alone.
        float best = 1e30f;
        for (int e = 0; e < 3; ++e)
            best = std::min(best, DistanceToMeshEdge(Offset(i), v[e], v[(e + 1) % 3]));
        ASSERT_LE(best, 1e-5f);
    }

    // Nothing usable left: the particles keep where they started.
    const uint16_t broken[6] = {0, 1, 700, 800, 1, 900};
    std::memcpy(buffer.data(), broken, sizeof(broken));
    quad->NotifyObjectUsers(kDidModifyMesh);
    EXPECT_TRUE(m_System->GetShapeModule().GetTriangleCache().empty());
    Sample();
    for (size_t i = 0; i < kMeshSamples; ++i)
        ASSERT_EQ(Offset(i), Vector3f(0, 0, 0));
}
