/*
 * Builds small meshes whose positions, uvs and bone indices follow from the vertex number, runs
 * them through CombineMeshes and checks the target and the logged messages. Source fills a mesh,
 * Instance wraps it with a sub-mesh and a transform, and Triangles reads the result back. The
 * first flag after the target merges all instances into one sub-mesh, the second applies the
 * transforms to the positions. Vertices are appended in input order, so each expected index is a
 * source index plus the vertex count of the instances kept before it.
 */
#include "Runtime/Meshes/Renderers/MeshCombiner.h"
#include "Runtime/Meshes/Renderers/Tests/MeshRendererTestSupport.h"
#include "TestSupport/LogCapture.h"

namespace
{
// A triangle mesh of count vertices at (x0 + v, v, 0) with sub-mesh s
// holding (s, s + 1, s + 2), uv set 0 of the given dimension (v / 10 in
// every component) and the skin given, if any.
Mesh* Source(const char* name, uint32_t count, int subMeshes, float x0, int uvDimension = 2, int bindposes = 0)
{
    Mesh* mesh = static_cast<Mesh*>(Object::Produce(CLASS_ID(Mesh), 0, kMemBaseObject, kObjectCreationLocked));
    mesh->SetName(name);
    std::vector<Vector3f> positions;
    std::vector<float> uv;
    for (uint32_t v = 0; v < count; ++v)
    {
        positions.emplace_back(x0 + float(v), float(v), 0.0f);
        for (int k = 0; k < uvDimension; ++k)
            uv.push_back(float(v) / 10.0f);
    }
    mesh->SetVertices(positions.data(), positions.size());
    // With uvDimension 0 the mesh gets no uv set at all, and the uv vector stays empty.
    if (uvDimension > 0)
        mesh->SetUv(0, uv.data(), uvDimension, count);
    mesh->SetSubMeshCount(uint32_t(subMeshes), false);
    // Sub-mesh s reaches up to vertex s + 2, so count must be at least subMeshes + 2. Four
    // vertices and two sub-meshes just fit: (0, 1, 2) and (1, 2, 3).
    for (int s = 0; s < subMeshes; ++s)
    {
        const uint32_t tri[3] = {uint32_t(s), uint32_t(s + 1), uint32_t(s + 2)};
        mesh->SetIndices(tri, 3, uint32_t(s), kPrimitiveTriangles);
    }
    if (bindposes > 0)
    {
        // Identity poses are enough, as the tests count the poses and never compare their
        // matrices.
        std::vector<Matrix4x4f> poses(static_cast<size_t>(bindposes), Matrix4x4f::identity);
        mesh->SetBindposes(poses.data(), poses.size());
        std::vector<BoneInfluence> skin;
        // Each vertex hangs with full weight on one bone, v % bindposes, so every index stays
        // below the pose count: three poses give 0, 1, 2.
        for (uint32_t v = 0; v < count; ++v)
            skin.push_back(BoneInfluence{{1, 0, 0, 0}, {int(v) % bindposes, 0, 0, 0}});
        mesh->SetBoneWeights(skin.data(), skin.size());
    }
    return mesh;
}

// The lightmap scale and offset stay as CombineInstance sets them; a test that needs them assigns
// them on the returned value.
CombineInstance Instance(Mesh* mesh, int subMesh = 0, const Matrix4x4f& transform = Matrix4x4f::identity)
{
    CombineInstance c;
    c.mesh = mesh;
    c.subMeshIndex = subMesh;
    c.transform = transform;
    return c;
}

std::vector<uint32_t> Triangles(const Mesh& mesh, uint32_t subMesh)
{
    std::vector<uint32_t> out;
    mesh.GetTriangles(out, subMesh);
    return out;
}
} // namespace

TEST_F(MeshRendererTest, CombiningReportsAndSkipsUnusableInstances)
{
    Mesh* a = Source("A", 3, 1, 0);
    Mesh* b = Source("B", 4, 2, 10);
    Mesh* locked = Source("Locked", 3, 1, 0);
    // Turned off only after Source has filled the mesh, so its three vertices are there for the
    // last check of this test.
    locked->SetIsReadable(false);
    Mesh* target = MakeMesh("Target");
    LogCapture log;
    // Instances 1, 2 and 3 are unusable: no mesh, sub-mesh 5 of a mesh that has two, and a mesh
    // closed to reading. The usable one after them shows that a skipped instance doesn't end the
    // combine.
    CombineMeshes({Instance(a), Instance(nullptr), Instance(b, 5), Instance(locked), Instance(b, 1)}, *target, false, false);
    EXPECT_EQ(log.Messages(LogType_Warning),
              (std::vector<std::string>{"Combine mesh instance 1 is null.", "Submesh index 5 is invalid for mesh B.",
                                        "Cannot combine mesh that does not allow access: Locked"}));
    EXPECT_TRUE(log.Messages(LogType_Error).empty());
    // Three vertices of a plus all four of b, although b's sub-mesh 1 uses only three of them.
    EXPECT_EQ(target->GetVertexCount(), 7u);
    EXPECT_STREQ(target->GetName(), "Target");
    // One sub-mesh per kept instance, in input order; b's indices after a's vertices.
    ASSERT_EQ(target->GetSubMeshCount(), 2u);
    EXPECT_EQ(Triangles(*target, 0), (std::vector<uint32_t>{0, 1, 2}));
    // b's sub-mesh 1 is (1, 2, 3), raised by a's three vertices.
    EXPECT_EQ(Triangles(*target, 1), (std::vector<uint32_t>{4, 5, 6}));

    // The target among the inputs cancels everything.
    log.Clear();
    CombineMeshes({Instance(a), Instance(target)}, *target, true, false);
    EXPECT_EQ(log.Messages(LogType_Error),
              (std::vector<std::string>{"Cannot combine into a mesh that is also in the CombineInstances input: Target"}));
    // Still the 7 vertices and 2 sub-meshes of the first combine: the target is checked before
    // anything in it is replaced.
    EXPECT_EQ(target->GetVertexCount(), 7u);
    EXPECT_EQ(target->GetSubMeshCount(), 2u);

    log.Clear();
    CombineMeshes({Instance(a)}, *locked, true, false);
    // An unreadable target is an error and stops the combine, where an unreadable source was a
    // warning and cost only its own instance.
    EXPECT_EQ(log.Messages(LogType_Error), (std::vector<std::string>{"Cannot combine into mesh that does not allow access: Locked"}));
    EXPECT_EQ(locked->GetVertexCount(), 3u);
}

TEST_F(MeshRendererTest, CombiningTransformsMergesAndTurnsMirroredTrianglesBack)
{
    Mesh* a = Source("A", 3, 1, 0);
    Mesh* b = Source("B", 3, 1, 0);
    Matrix4x4f moved = Matrix4x4f::identity;
    // Element 12 of the column-major matrix is the x translation.
    moved.GetPtr()[12] = 100.0f;
    Matrix4x4f mirrored;
    // A negative scale on one axis makes the determinant negative, which turns the triangles'
    // winding round.
    mirrored.SetScale(Vector3f(-1, 1, 1));
    Mesh* target = MakeMesh("Target");
    CombineMeshes({Instance(a, 0, moved), Instance(b, 0, mirrored)}, *target, true, true);
    ASSERT_EQ(target->GetSubMeshCount(), 1u);
    // b's (0, 1, 2) becomes (3, 4, 5) behind a's three vertices, then is reversed to (5, 4, 3) so
    // that it still faces the same way once mirrored.
    EXPECT_EQ(Triangles(*target, 0), (std::vector<uint32_t>{0, 1, 2, 5, 4, 3}));
    // Sized for both meshes' vertices, since the extraction gets only a pointer and can't check
    // the room.
    std::vector<Vector3f> positions(6);
    target->ExtractVertexArray(positions.data());
    EXPECT_EQ(positions[1], Vector3f(101, 1, 0));
    // Vertex 4 is b's vertex 1, which lay at (1, 1, 0) before the mirroring.
    EXPECT_EQ(positions[4], Vector3f(-1, 1, 0));

    // Without matrices the positions stay, but the mirrored winding still follows the transform.
    CombineMeshes({Instance(a, 0, moved), Instance(b, 0, mirrored)}, *target, true, false);
    target->ExtractVertexArray(positions.data());
    EXPECT_EQ(positions[1], Vector3f(1, 1, 0));
    EXPECT_EQ(Triangles(*target, 0), (std::vector<uint32_t>{0, 1, 2, 5, 4, 3}));
}

TEST_F(MeshRendererTest, CombiningMakesLightmapCoordinatesAndWidensTexCoords)
{
    Mesh* flat = Source("Flat", 3, 1, 0, 2);
    Mesh* deep = Source("Deep", 3, 1, 0, 3);
    CombineInstance lit = Instance(flat);
    // x and y scale the coordinates, z and w are added: u * 0.5 + 0.25 and v * 0.5 + 0.
    lit.lightmapScaleOffset = Vector4f(0.5f, 0.5f, 0.25f, 0.0f);
    Mesh* target = MakeMesh("Target");
    CombineMeshes({lit, Instance(deep)}, *target, true, false);
    // Set 0 widened to 3 for both; set 1 follows it (no set narrower than the one before).
    EXPECT_EQ(target->GetVertexData().GetChannel(kShaderChannelTexCoord0).dimension, 3);
    // Three floats a vertex, so component k of vertex v is at v * 3 + k. The flat mesh has
    // vertices 0 to 2, the deep one 3 to 5.
    std::vector<float> uv0(6 * 3);
    target->ExtractUvArray(0, uv0.data(), 3);
    EXPECT_EQ(uv0[2 * 3 + 2], 0.0f);       // the flat mesh's third component
    EXPECT_FLOAT_EQ(uv0[5 * 3 + 2], 0.2f); // the deep mesh's own
    // Neither source has a uv set 1, so the combine itself must have made it.
    ASSERT_TRUE(target->HasChannel(kShaderChannelTexCoord1));

    CombineMeshes({lit}, *target, true, false);
    // With the two-component mesh alone nothing is widened. The extraction below relies on two
    // floats a vertex, hence the assert.
    ASSERT_EQ(target->GetVertexData().GetChannel(kShaderChannelTexCoord1).dimension, 2);
    std::vector<float> uv1(3 * 2);
    target->ExtractUvArray(1, uv1.data(), 2);
    // Set 1 is set 0 put through the scale and offset: vertex 2 has 0.2 in both components and
    // ends at (0.35, 0.1).
    for (int v = 0; v < 3; ++v)
    {
        EXPECT_FLOAT_EQ(uv1[size_t(v) * 2], float(v) / 10.0f * 0.5f + 0.25f);
        EXPECT_FLOAT_EQ(uv1[size_t(v) * 2 + 1], float(v) / 10.0f * 0.5f);
    }
}

TEST_F(MeshRendererTest, CombiningSkinsOffsetsBoneIndicesByTheBindPosesBefore)
{
    Mesh* three = Source("Three", 3, 1, 0, 2, 3);
    Mesh* plain = Source("Plain", 3, 1, 0);
    Mesh* two = Source("Two", 3, 1, 0, 2, 2);
    Mesh* unnamed = Source("Unnamed", 3, 1, 0, 2, 2);
    const uint32_t threeHashes[3] = {11, 12, 13};
    three->SetBoneNameHashes(threeHashes, 3);
    const uint32_t twoHashes[2] = {21, 22};
    two->SetBoneNameHashes(twoHashes, 2);
    // One hash for two bind poses names nothing reliably.
    unnamed->SetBoneNameHashes(twoHashes, 1);
    three->SetRootBonePathHash(99);
    two->SetRootBonePathHash(98);
    Mesh* target = MakeMesh("Target");
    CombineMeshes({Instance(three), Instance(plain), Instance(two), Instance(unnamed)}, *target, false, false);
    // One hash for each bind pose, in the order of the poses. The mesh without poses adds none,
    // and the one whose hash count doesn't match its poses gets a zero for each.
    EXPECT_EQ(std::vector<uint32_t>(target->GetBoneNameHashes().begin(), target->GetBoneNameHashes().end()),
              (std::vector<uint32_t>{11, 12, 13, 21, 22, 0, 0}));
    // The root bone hash is taken from the first skinned mesh, not from the later one with 98.
    EXPECT_EQ(target->GetRootBonePathHash(), 99u);
    ASSERT_EQ(target->GetBindposeCount(), 7u);
    // Vertex 9 is the last mesh's first. Its bone 0 is raised by the 3 + 2 poses before it; the
    // unskinned mesh raises nothing.
    EXPECT_EQ(target->GetSkin()[9].boneIndex[0], 5);
    CombineMeshes({Instance(three), Instance(plain), Instance(two)}, *target, false, false);
    EXPECT_EQ(target->GetBindposeCount(), 5u);
    // The skin covers every target vertex, 3 * 3, the unskinned mesh's included.
    ASSERT_EQ(target->GetSkin().size(), 9u);
    // No poses come before the first mesh, so its indices stay as they were.
    EXPECT_EQ(target->GetSkin()[2].boneIndex[0], 2);
    // The unskinned mesh adds zero weights.
    EXPECT_EQ(target->GetSkin()[4].weight[0], 0.0f);
    // Two's vertices 0, 1, 2 name bones 0, 1, 0, raised by three's 3 poses.
    EXPECT_EQ(target->GetSkin()[6].boneIndex[0], 3);
    EXPECT_EQ(target->GetSkin()[7].boneIndex[0], 4);
    EXPECT_EQ(target->GetSkin()[8].boneIndex[0], 3);
}
