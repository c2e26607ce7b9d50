/*
 * Checks what a mesh derives from its vertices and indices: bounds for the mesh and its
 * sub-meshes, area-weighted normals, and one box per bind pose for skinning. The tests build tiny
 * meshes whose results can be worked out by hand, trigger the calculation and read the result back
 * through the mesh. Two shared records are compared by exact content or count, so their state
 * matters: g_MeshMessages is cleared before the messages of interest, and taking entries from
 * m_Log also empties it. The last two tests also settle which edits discard the cached bone boxes
 * and which leave them stale.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshBounds.h"
#include "Runtime/Meshes/Tests/MeshLogRecorder.h"
#include "Runtime/Meshes/Tests/MeshTestSupport.h"

namespace
{
class MeshBoundsTest : public MeshTest
{
protected:
    // An empty triangle list leaves the indices unset, so a test can add its own topologies
    // afterwards. The check is an EXPECT because gtest's ASSERT macros cannot be used in a
    // function that returns a value.
    Mesh* MakeShape(const std::vector<Vector3f>& positions, const std::vector<uint32_t>& triangles)
    {
        Mesh* mesh = MakeMesh();
        mesh->SetVertices(positions.data(), positions.size());
        if (!triangles.empty())
        {
            EXPECT_TRUE(mesh->SetIndices(triangles.data(), uint32_t(triangles.size()), 0, kPrimitiveTriangles));
        }
        return mesh;
    }
    // Gives the mesh a single shape that moves one vertex by delta at full weight 100, with no
    // change to normal or tangent. The index is not checked here, so it must name an existing
    // vertex.
    static void AddShapeVertex(Mesh& mesh, uint32_t index, const Vector3f& delta)
    {
        BlendShapeData data;
        data.vertices.push_back(BlendShapeVertex{delta, Vector3f::zero, Vector3f::zero, index});
        data.shapes.push_back(MeshBlendShape{0, 1, false, false});
        data.channels.push_back(MeshBlendShapeChannel{"shape", 1, 0, 1});
        data.fullWeights.push_back(100.0f);
        mesh.SwapBlendShapeData(data);
    }
    std::vector<Vector3f> Normals(const Mesh& mesh)
    {
        std::vector<Vector3f> out(mesh.GetVertexCount());
        mesh.ExtractNormalArray(out.data());
        return out;
    }
    MeshLogRecorder m_Log;
};
} // namespace

TEST_F(MeshBoundsTest, MeshAndSubMeshBounds)
{
    Mesh* mesh = MakeShape({Vector3f(0, 0, 0), Vector3f(2, 4, 6), Vector3f(1, 1, 1)}, {0, 1, 2});
    // The positions span (0, 0, 0) to (2, 4, 6), and an AABB is written as centre and half size,
    // so both arguments happen to be (1, 2, 3).
    const AABB box(Vector3f(1, 2, 3), Vector3f(1, 2, 3));
    EXPECT_EQ(mesh->GetBounds(), box);
    EXPECT_EQ(mesh->GetSubMeshFast(0).localAABB, box);

    // A shape frame widens the mesh's bounds, not the sub-mesh's.
    AddShapeVertex(*mesh, 0, Vector3f(-2, 0, 0));
    mesh->SetSubMeshCount(2, false);
    Object* user = MakeUser();
    // Messages reach the objects on the mesh's user list, so without this entry there would be
    // nothing to count.
    ListNode<Object> node(user);
    mesh->AddObjectUser(node);
    g_MeshMessages.clear();
    mesh->RecalculateBounds();
    // The shape takes vertex 0 to x = -2, so x now spans -2 to 2: the centre moves from 1 to 0 and
    // the half size grows from 1 to 2, with y and z as before.
    EXPECT_EQ(mesh->GetBounds(), AABB(Vector3f(0, 2, 3), Vector3f(2, 2, 3)));
    EXPECT_EQ(mesh->GetSubMeshFast(0).localAABB, box);
    EXPECT_EQ(mesh->GetSubMeshFast(1).localAABB, AABB::zero); // no indices
    // One message covers the whole recalculation, although two sub-meshes were updated along with
    // the mesh.
    ASSERT_EQ(g_MeshMessages.size(), 1u);
    EXPECT_EQ(g_MeshMessages[0].message, "OnDidModifyMeshBounds");

    // Set bounds are taken as they are and announced.
    const AABB given(Vector3f(5, 5, 5), Vector3f(1, 2, 3));
    mesh->SetBounds(given);
    mesh->SetBounds(1, given);
    EXPECT_EQ(mesh->GetBounds(), given);
    EXPECT_EQ(mesh->GetSubMeshFast(1).localAABB, given);
    // One message from the recalculation and one from each SetBounds call, the sub-mesh overload
    // included.
    EXPECT_EQ(g_MeshMessages.size(), 3u);
    // A single sub-mesh recalculated leaves the others.
    mesh->RecalculateSubmeshBounds(0);
    EXPECT_EQ(mesh->GetSubMeshFast(1).localAABB, given);
    EXPECT_EQ(mesh->GetSubMeshFast(0).localAABB, box);
    node.RemoveFromList();

    // No vertices: zero bounds, not an inverted box.
    Mesh* empty = MakeMesh();
    // A box other than zero is put in first, so the zero found afterwards must have been written
    // by the recalculation.
    empty->SetLocalAABB(given);
    empty->RecalculateBounds();
    EXPECT_EQ(empty->GetBounds(), AABB::zero);
    EXPECT_EQ(empty->GetSubMeshFast(0).localAABB, AABB::zero);
}

TEST_F(MeshBoundsTest, AreaWeightedNormalsTable)
{
    struct Case
    {
        const char* name;
        std::vector<Vector3f> positions;
        std::vector<uint32_t> triangles;
        std::vector<Vector3f> normals;
    };
    // Two triangles sharing the edge 0-1 with areas 1 and 3, facing +z and +x:
    // the shared vertices get (3, 0, 1) / sqrt(10).
    const float s = 1.0f / std::sqrt(10.0f);
    // The cross product of two edges is twice the area long, which supplies the weighting. In the
    // last case the triangles give (0, 0, 2) and (6, 0, 0); their sum (6, 0, 2) normalises to (3,
    // 0, 1) / sqrt(10). A sum of zero, from a degenerate triangle or an unused vertex, has to stay
    // zero and not turn into NaN.
    const Case cases[] = {
        {"one triangle",
         {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0)},
         {0, 1, 2},
         {Vector3f(0, 0, 1), Vector3f(0, 0, 1), Vector3f(0, 0, 1)}},
        {"degenerate",
         {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(2, 0, 0)},
         {0, 1, 2},
         {Vector3f::zero, Vector3f::zero, Vector3f::zero}},
        {"untouched vertex",
         {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(9, 9, 9)},
         {0, 1, 2},
         {Vector3f(0, 0, 1), Vector3f(0, 0, 1), Vector3f(0, 0, 1), Vector3f::zero}},
        {"areas 1 and 3",
         {Vector3f(0, 0, 0), Vector3f(0, 1, 0), Vector3f(-2, 0, 0), Vector3f(0, 0, 6)},
         {0, 1, 2, 0, 1, 3},
         {Vector3f(3 * s, 0, s), Vector3f(3 * s, 0, s), Vector3f(0, 0, 1), Vector3f(1, 0, 0)}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The kernel on a strided array, every normal overwritten.
        const size_t n = c.positions.size();
        // The value 7 stands in for stale memory: vertices that no triangle uses must be reset to
        // zero too, not skipped.
        std::vector<Vector3f> normals(n, Vector3f(7, 7, 7));
        CalculateAreaWeightedNormals(reinterpret_cast<const uint8_t*>(c.positions.data()), sizeof(Vector3f),
                                     reinterpret_cast<uint8_t*>(normals.data()), sizeof(Vector3f), uint32_t(n), c.triangles.data(),
                                     c.triangles.size());
        for (size_t v = 0; v < n; ++v)
        {
            EXPECT_NEAR(normals[v].x, c.normals[v].x, 1e-6f) << v;
            EXPECT_NEAR(normals[v].y, c.normals[v].y, 1e-6f) << v;
            EXPECT_NEAR(normals[v].z, c.normals[v].z, 1e-6f) << v;
        }
        // The mesh makes its normal channel and fills it the same way.
        Mesh* mesh = MakeShape(c.positions, c.triangles);
        EXPECT_FALSE(mesh->HasChannel(kShaderChannelNormal));
        mesh->RecalculateNormals();
        ASSERT_TRUE(mesh->HasChannel(kShaderChannelNormal));
        // The comparison is with the kernel's own output, not the table, so no tolerance is
        // allowed between the two routes.
        EXPECT_EQ(Normals(*mesh), normals);
    }
}

TEST_F(MeshBoundsTest, NormalsOfStripsQuadsAndLines)
{
    Mesh* mesh = MakeShape({Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(1, 1, 0), Vector3f(5, 5, 5)}, {});
    // The strip's second triangle must have its winding reversed. Taken as 1, 2, 3 it would face
    // -z, and with equal areas it would cancel the first triangle at vertices 1 and 2 and turn
    // vertex 3 the wrong way.
    const uint32_t strip[] = {0, 1, 2, 3};
    const uint32_t line[] = {3, 4};
    mesh->SetSubMeshCount(2, false);
    ASSERT_TRUE(mesh->SetIndices(strip, 4, 0, kPrimitiveTriangleStrip));
    ASSERT_TRUE(mesh->SetIndices(line, 2, 1, kPrimitiveLines));
    mesh->RecalculateNormals();
    // The line sub-mesh is skipped with its error and adds nothing.
    EXPECT_EQ(m_Log.Take(),
              (std::vector<LoggedEntry>{{"Failed getting triangles. Submesh topology is lines or points.", mesh->GetInstanceID()}}));
    const std::vector<Vector3f> normals = Normals(*mesh);
    for (int v = 0; v < 4; ++v)
        EXPECT_EQ(normals[v], Vector3f(0, 0, 1)) << v;
    // Vertex 4 is used by the line alone, so it gathers no normal.
    EXPECT_EQ(normals[4], Vector3f::zero);
    EXPECT_TRUE(mesh->AreVerticesDirty());
}

TEST_F(MeshBoundsTest, BoneBoundsPerBindPose)
{
    Mesh* mesh = MakeShape({Vector3f(1, 0, 0), Vector3f(0, 2, 0), Vector3f(0, 0, 3)}, {0, 1, 2});
    const int id = mesh->GetInstanceID();
    Matrix4x4f poses[2];
    poses[0].SetIdentity();
    poses[1].SetTranslate(Vector3f(10, 0, 0));
    mesh->SetBindposes(poses, 2);
    // Vertex 2's only influence has weight 0: it reaches no box.
    const BoneInfluence skin[3] = {{{1, 0, 0, 0}, {0, 1, 0, 0}}, {{0.5f, 0.5f, 0, 0}, {0, 1, 0, 0}}, {{0, 0, 0, 0}, {1, 0, 0, 0}}};
    ASSERT_TRUE(mesh->SetBoneWeights(skin, 3));
    const dynamic_array<MinMaxAABB>& bones = mesh->GetCachedBonesBounds();
    ASSERT_EQ(bones.size(), 2u);
    // A weight decides whether a vertex counts for a bone, not how much: vertex 1 at 0.5 enters
    // both boxes in full. Bone 1 holds just that vertex, moved by its pose from (0, 2, 0) to (10,
    // 2, 0), so its box is a single point. Vertex 0 names bone 1 too, but with weight 0.
    EXPECT_EQ(bones[0], MinMaxAABB(Vector3f(0, 0, 0), Vector3f(1, 2, 0)));
    EXPECT_EQ(bones[1], MinMaxAABB(Vector3f(10, 2, 0), Vector3f(10, 2, 0)));

    // With a shape frame each vertex's box of shape positions is carried over.
    AddShapeVertex(*mesh, 1, Vector3f(0, 0, -4));
    // The positions are the same as before; setting them again discards the cached boxes so that
    // the shape is taken into account.
    mesh->SetVertices(std::vector<Vector3f>{Vector3f(1, 0, 0), Vector3f(0, 2, 0), Vector3f(0, 0, 3)}.data(), 3);
    const dynamic_array<MinMaxAABB>& shaped = mesh->GetCachedBonesBounds();
    ASSERT_EQ(shaped.size(), 2u);
    // Vertex 1 can now lie anywhere from z = 0 to z = -4, so both bones that it influences reach
    // down to -4.
    EXPECT_EQ(shaped[0], MinMaxAABB(Vector3f(0, 0, -4), Vector3f(1, 2, 0)));
    EXPECT_EQ(shaped[1], MinMaxAABB(Vector3f(10, 2, -4), Vector3f(10, 2, 0)));
    EXPECT_TRUE(m_Log.Take().empty());

    // A bone past the bind poses: logged on every call, nothing cached.
    BoneInfluence bad[3];
    std::copy(skin, skin + 3, bad);
    // The influence has weight 0 and would not touch any box, yet its index is still checked: with
    // two poses, 2 is one too many. SetBoneWeights accepts it, and the error appears when the
    // boxes are worked out.
    bad[2].boneIndex[0] = 2;
    ASSERT_TRUE(mesh->SetBoneWeights(bad, 3));
    for (int call = 0; call < 2; ++call)
    {
        EXPECT_TRUE(mesh->GetCachedBonesBounds().empty()) << call;
        EXPECT_EQ(m_Log.Take(), (std::vector<LoggedEntry>{{"Bone influences index is not within the number of bones.", id}})) << call;
    }
    // A third bind pose makes the index valid.
    Matrix4x4f three[3] = {poses[0], poses[1], poses[1]};
    mesh->SetBindposes(three, 3);
    // New bind poses do not discard cached boxes, as the next test shows, so changing them is
    // followed by an explicit clear.
    mesh->ClearSkinCache();
    EXPECT_EQ(mesh->GetCachedBonesBounds().size(), 3u);
    EXPECT_TRUE(m_Log.Take().empty());
}

TEST_F(MeshBoundsTest, BoneBoundsStayCachedUntilPositionsOrIndicesChange)
{
    Mesh* mesh = MakeShape({Vector3f(1, 0, 0), Vector3f(0, 2, 0), Vector3f(0, 0, 3)}, {0, 1, 2});
    const Matrix4x4f pose = Matrix4x4f::identity;
    mesh->SetBindposes(&pose, 1);
    const BoneInfluence skin[3] = {{{1, 0, 0, 0}, {0, 0, 0, 0}}, {{1, 0, 0, 0}, {0, 0, 0, 0}}, {{1, 0, 0, 0}, {0, 0, 0, 0}}};
    ASSERT_TRUE(mesh->SetBoneWeights(skin, 3));
    const MinMaxAABB first(Vector3f(0, 0, 0), Vector3f(1, 2, 3));
    // This first call also fills the cache that the following steps try to disturb.
    ASSERT_EQ(mesh->GetCachedBonesBounds()[0], first);

    // A position written behind the mesh's back: the cached box stays until
    // an edit of positions or indices empties it.
    const Vector3f far(50, 0, 0);
    std::memcpy(mesh->GetChannelPointer(kShaderChannelVertex, 0), &far, sizeof(far));
    const Vector3f normals[3] = {};
    // Neither normals nor bind poses count as a change of positions or indices, so after these two
    // calls the box is still the old one, although vertex 0 already lies at x = 50.
    mesh->SetNormals(normals, 3);
    mesh->SetBindposes(&pose, 1);
    EXPECT_EQ(mesh->GetCachedBonesBounds()[0], first);
    const uint32_t triangle[] = {0, 1, 2};
    // The triangle is identical to the old one; the call itself discards the boxes, without
    // comparing contents. The new box then picks up the moved vertex, and its maximum x goes from
    // 1 to 50.
    ASSERT_TRUE(mesh->SetIndices(triangle, 3, 0, kPrimitiveTriangles));
    EXPECT_EQ(mesh->GetCachedBonesBounds()[0], MinMaxAABB(Vector3f(0, 0, 0), Vector3f(50, 2, 3)));

    // Normals of another format are made float x 3.
    mesh->CreateCustomFormatChannel(kShaderChannelNormal, kChannelFormatByte, 4);
    // A normal of four bytes has no room for the three floats that are written per vertex, so the
    // channel has to be converted before it is filled.
    mesh->RecalculateNormals();
    EXPECT_EQ(mesh->GetVertexData().GetChannel(kShaderChannelNormal).format, kChannelFormatFloat);
    EXPECT_EQ(mesh->GetVertexData().GetChannel(kShaderChannelNormal).dimension, 3);
}
