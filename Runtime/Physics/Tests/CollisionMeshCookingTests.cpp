// Collision meshes: triangle extraction from every topology (strips
// unrolled, unsupported ones refused with their names), welding, the
// non-readable and index-less refusals with the mesh's identification, and
// cooking into convex hulls and triangle meshes through the physics layer.
#include "External/PhysX/PxCooking.h"
#include "External/PhysX/PxExtensions.h"
#include "External/PhysX/PxPhysics.h"
#include "Runtime/Physics/CollisionMeshData.h"
#include "Runtime/Physics/PhysicsMeshCooking.h"
#include "Runtime/Physics/PhysicsSDK.h"
#include "Runtime/Physics/Tests/PhysicsTestSupport.h"
#include "TestSupport/LogCapture.h"

namespace
{
// Runs small known meshes through triangle extraction and then through cooking, and compares the
// counts, bounds and log text with those of a cube of side 1. The fixture starts the physics layer
// once the base is set up, because cooking needs it. Extraction is tried alone first, then as the
// stage that can stop cooking. Cooking is followed along both its ways out: a finished mesh
// object, and bytes that the layer reads back.
class CollisionMeshTest : public PhysicsTest
{
protected:
    // The fatal assert matters: when the layer doesn't start, the test body is skipped instead of
    // cooking without an SDK.
    void SetUp() override
    {
        PhysicsTest::SetUp();
        ASSERT_TRUE(StartPhysicsSDK());
    }
    // The base goes first so that what it tears down still has a running layer. The stop must bear
    // being called twice, since one test has already stopped the layer by then.
    void TearDown() override
    {
        PhysicsTest::TearDown();
        StopPhysicsSDK();
    }
    static size_t CountTriangles(const CollisionMeshTriangles& t) { return t.indices.size() / 3; }
};

// Follows directly after the reason, hence the leading space. The messages are compared whole, so
// this text must match to the character.
const std::string kIdentity = " Mesh asset path \"\" Mesh name \"Collision\"";
} // namespace

TEST_F(CollisionMeshTest, TrianglesAndStripsGiveTheWeldedCube)
{
    // Three ways to store one cube, so one set of expected numbers serves them: a list, a strip,
    // and a list split over two submeshes that must merge.
    for (CollisionMeshShape shape : {CollisionMeshShape::kCubeTriangles, CollisionMeshShape::kCubeStrip, CollisionMeshShape::kTwoSubMeshes})
    {
        SCOPED_TRACE(int(shape));
        Mesh* mesh = MakeCollisionMesh(shape);
        CollisionMeshTriangles triangles;
        LogCapture log;
        ASSERT_TRUE(ExtractCollisionTriangles(*mesh, triangles));
        EXPECT_TRUE(log.Messages().empty());
        // 24 face vertices weld into the 8 corners; no degenerate triangle is kept.
        EXPECT_EQ(triangles.vertices.size(), 8u);
        // Six faces of two triangles each, which is 36 indices.
        EXPECT_EQ(CountTriangles(triangles), 12u);
        // Comparing the three pairs catches a triangle that welding or strip unrolling has
        // collapsed onto one edge or point.
        for (size_t i = 0; i < triangles.indices.size(); i += 3)
        {
            EXPECT_NE(triangles.indices[i], triangles.indices[i + 1]);
            EXPECT_NE(triangles.indices[i + 1], triangles.indices[i + 2]);
            EXPECT_NE(triangles.indices[i], triangles.indices[i + 2]);
        }
        for (const Vector3f& v : triangles.vertices)
        {
            // Exact equality works because 0.5 has an exact float form and welding must keep a
            // source position, not an average.
            EXPECT_EQ(std::fabs(v.x), 0.5f);
            EXPECT_EQ(std::fabs(v.y), 0.5f);
            EXPECT_EQ(std::fabs(v.z), 0.5f);
        }
    }
}

TEST_F(CollisionMeshTest, RefusedMeshesNameTheReasonAndTheMesh)
{
    struct Case
    {
        // The first case has a topology that would pass, so only the readable flag can cause its
        // refusal.
        CollisionMeshShape shape;
        bool readable;
        std::string error;
    } cases[] = {
        {CollisionMeshShape::kCubeTriangles, false,
         "CollisionMeshData couldn't be created because the mesh has been marked as non-accessible."},
        {CollisionMeshShape::kQuads, true,
         "Failed to extract collision data: Submesh 0 uses unsupported primitive type \"Quads\". Please use either \"TriangleStrip\" or "
         "\"Triangles\". Please make sure you have unchecked \"Keep Quads\" on your model's Import Settings."},
        {CollisionMeshShape::kLines, true,
         "Failed to extract collision data: Submesh 0 uses unsupported primitive type \"Lines\". Please use either \"TriangleStrip\" or "
         "\"Triangles\"."},
    };
    for (const Case& c : cases)
    {
        Mesh* mesh = MakeCollisionMesh(c.shape, c.readable);
        CollisionMeshTriangles triangles;
        LogCapture log;
        EXPECT_FALSE(ExtractCollisionTriangles(*mesh, triangles));
        // Comparing the whole list also proves that there was one error and no second one.
        EXPECT_EQ(log.Messages(LogType_Error), std::vector<std::string>{c.error + kIdentity});
        // Cooking stops at the same refusal.
        log.Clear();
        // Without the clear above, the extraction's error would still be counted and the next
        // check would see two.
        EXPECT_EQ(CreateCollisionMesh(*mesh, true, Matrix4x4f::CreateIdentity(), 0), nullptr);
        EXPECT_EQ(log.Messages(LogType_Error).size(), 1u);
    }
}

TEST_F(CollisionMeshTest, PrimitiveTypeNames)
{
    const char* names[] = {"Triangles", "TriangleStrip", "Quads", "Lines", "LineStrip", "Points", "Unknown type", "Unknown type"};
    // Values 0 to 5 have names. 6 tests one past the end, and the last pass swaps 7 for -1 to test
    // below the start.
    for (int t = 0; t < 8; ++t)
        EXPECT_STREQ(PrimitiveTypeName(t == 7 ? -1 : t), names[t]) << t;
}

TEST_F(CollisionMeshTest, CooksConvexHullsAndTriangleMeshes)
{
    Mesh* mesh = MakeCollisionMesh(CollisionMeshShape::kCubeTriangles);
    // The second argument picks the kind of mesh. The cast is unchecked, so it has to agree with
    // that flag: true for a hull, false for a triangle mesh.
    auto* hull = static_cast<physx::PxConvexMesh*>(CreateCollisionMesh(*mesh, true, Matrix4x4f::CreateIdentity(), 0));
    ASSERT_NE(hull, nullptr);
    EXPECT_EQ(hull->getNbVertices(), 8u);
    EXPECT_LE(hull->getNbPolygons(), physx::kPxMaxHullPolygons);
    const physx::PxBounds3 bounds = hull->getLocalBounds();
    EXPECT_NEAR(bounds.maximum.x, 0.5f, 1e-5f);
    // The caller owns the returned mesh and has to release it.
    hull->release();

    // The scale baked in by the matrix.
    Matrix4x4f scale;
    // Half sides of 0.5 become 1, 2 and 3. If the offset of 9 leaked in, the upper x bound would
    // be 10 instead of 1.
    scale.SetTRS(Vector3f(9, 9, 9), Quaternionf(0, 0, 0, 1), Vector3f(2, 4, 6));
    auto* scaled = static_cast<physx::PxConvexMesh*>(CreateCollisionMesh(*mesh, true, scale, 1));
    ASSERT_NE(scaled, nullptr);
    const physx::PxBounds3 scaledBounds = scaled->getLocalBounds();
    // The translation is not applied: only the upper 3 x 3.
    EXPECT_NEAR(scaledBounds.maximum.x, 1.0f, 1e-5f);
    EXPECT_NEAR(scaledBounds.maximum.y, 2.0f, 1e-5f);
    EXPECT_NEAR(scaledBounds.minimum.z, -3.0f, 1e-5f);
    scaled->release();

    auto* triangles = static_cast<physx::PxTriangleMesh*>(CreateCollisionMesh(*mesh, false, Matrix4x4f::CreateIdentity(), 0));
    ASSERT_NE(triangles, nullptr);
    EXPECT_EQ(triangles->getNbTriangles(), 12u);
    EXPECT_EQ(triangles->getNbVertices(), 8u);
    triangles->release();

    std::vector<uint8_t> bytes;
    EXPECT_TRUE(CookCollisionMesh(*mesh, false, false, bytes));
    EXPECT_FALSE(bytes.empty());
    // The input reads straight from the vector's memory, so the bytes must stay alive and
    // unchanged until the mesh is created.
    physx::PxDefaultMemoryInputData input(bytes.data(), physx::PxU32(bytes.size()));
    physx::PxTriangleMesh* fromBytes = GetPhysicsSDK()->createTriangleMesh(input);
    ASSERT_NE(fromBytes, nullptr);
    EXPECT_EQ(fromBytes->getNbTriangles(), 12u);
    fromBytes->release();

    Mesh* lines = MakeCollisionMesh(CollisionMeshShape::kLines);
    LogCapture log;
    // The vector still holds the cooked cube here, so finding it empty shows that a failure clears
    // old output.
    EXPECT_FALSE(CookCollisionMesh(*lines, true, true, bytes));
    EXPECT_TRUE(bytes.empty());
}

TEST_F(CollisionMeshTest, WithoutThePhysicsLayerNothingIsCooked)
{
    StopPhysicsSDK();
    Mesh* mesh = MakeCollisionMesh(CollisionMeshShape::kCubeTriangles);
    EXPECT_EQ(CreateCollisionMesh(*mesh, true, Matrix4x4f::CreateIdentity(), 0), nullptr);
    // Filled beforehand so that the empty check can tell clearing from leaving the output alone.
    std::vector<uint8_t> bytes{1, 2, 3};
    EXPECT_FALSE(CookCollisionMesh(*mesh, false, false, bytes));
    EXPECT_TRUE(bytes.empty());
}

TEST(PhysicsLayerErrorsTest, CodesReachTheLogAsTheirKind)
{
    LogCapture log;
    ReportPhysicsLayerError(1, "info", "layer.cpp", 3);
    ReportPhysicsLayerError(2, "debug warning", "layer.cpp", 4);
    ReportPhysicsLayerError(128, "performance", "layer.cpp", 5);
    ReportPhysicsLayerError(4, "bad parameter", "layer.cpp", 6);
    // A null file name must be accepted.
    ReportPhysicsLayerError(8, "bad operation", nullptr, 7);
    // The exact lists show that codes 2 and 128 land neither here nor among the errors, and the
    // last check shows that they don't become warnings either.
    EXPECT_EQ(log.Messages(LogType_Log), std::vector<std::string>{"info"});
    EXPECT_EQ(log.Messages(LogType_Error), (std::vector<std::string>{"bad parameter", "bad operation"}));
    EXPECT_TRUE(log.Messages(LogType_Warning).empty());
}
